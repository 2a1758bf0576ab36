#pragma once
// How the thread-safe factories keep, copy and compare the values of each kind: texts (const char*)
// and objects handed around by reference (curves, surfaces, custom-property values).

#include <cstring>

#include "core/CharString.h"
#include "core/Ownership.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/CaptureObjectFactory.h"

namespace Tarsk::Audio::Plugin
{

template <class T>
struct TMTCaptureValueTraits;

template <>
struct TMTCaptureValueTraits<const char*>
{
    // What a factory points to, and the copy a reader owns (a new[] text).
    using TStored = const char*;
    using TCopy = char*;
    // An input item: a text of its own, "" when empty.
    using TCopyItem = Core::MTRefCountItem<const char*, Core::CCharString>;
    using TAdoptedItem = TCopyItem;

    static TStored AddressOf(const char* value) { return value; }
    static const char* ValueOf(TStored stored) { return stored; }
    static TCopy CreateCopy(TStored stored)
    {
        if (!stored)
            return nullptr;
        const size_t length = std::strlen(stored);
        char* copy = new char[length + 1];
        std::memcpy(copy, stored, length + 1);
        return copy;
    }
    static TStored CreateOwned(const char* value) { return CreateCopy(value); }
    static void DeleteOwned(TStored stored) { delete[] stored; }
    static Core::IRefCountItem<const char*>* CreateCopyItem(const char* value) { return new TCopyItem(value); }
    // The item's string takes the array over; a null text gives an empty one.
    static Core::IRefCountItem<const char*>* CreateAdoptedItem(TCopy value) { return new TAdoptedItem(value, true); }
    // An item always holds a text, so a null value is never the current one.
    static bool IsHeldObject(const Core::IRefCountItem<const char*>& item, TCopy value)
    {
        return value && item.Get() == value;
    }
};

template <class X>
struct TMTCaptureValueTraits<const X&>
{
    using TStored = const X*;
    using TCopy = X*;
    using TCopyItem = Core::MTRefCountItem<const X&, Core::OwnedPtr<X>>;
    using TAdoptedItem = Core::MTRefCountItem<const X&, Core::OwnedPtr<const X>>;

    static TStored AddressOf(const X& value) { return &value; }
    static const X& ValueOf(TStored stored) { return *stored; }
    static TCopy CreateCopy(TStored stored) { return stored ? stored->Clone() : nullptr; }
    static TStored CreateOwned(const X& value) { return value.Clone(); }
    static void DeleteOwned(TStored stored) { delete stored; }
    static Core::IRefCountItem<const X&>* CreateCopyItem(const X& value) { return new TCopyItem(value.Clone()); }
    static Core::IRefCountItem<const X&>* CreateAdoptedItem(TCopy value) { return new TAdoptedItem(value); }
    static bool IsHeldObject(const Core::IRefCountItem<const X&>& item, TCopy value) { return &item.Get() == value; }
};

}  // namespace Tarsk::Audio::Plugin

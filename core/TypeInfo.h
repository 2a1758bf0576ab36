#pragma once
// Run-time identity of classes and interfaces: GUID strings of 38 chars compared byte for byte (their mixed
// case is part of the id; saved data holds them, so they never change).
//
// A class or interface declares its identity as static members:
//     static constexpr const char* kTypeId = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
//     static constexpr const char* kTypeName = "IShortName";   // interfaces with a type record only
// Types that cannot hold members (plain values, template instances) specialize TTypeTraits instead.

#include "core/NeverDestroyed.h"

namespace Tarsk::Core
{
class IEventProvider;
}

namespace Tarsk::Runtime
{

template <class T>
struct TTypeTraits
{
    static const char* GetId() { return T::kTypeId; }
    static const char* GetName() { return T::kTypeName; }
};

// Plain values created by id alone.
template <>
struct TTypeTraits<float>
{
    static const char* GetId() { return "{D7393EC0-18C1-4733-B0B0-26C5E5CBFBE9}"; }
    static const char* GetName() { return "float"; }
};

template <>
struct TTypeTraits<double>
{
    static const char* GetId() { return "{78341601-E4A6-4c98-88F4-79B2619C9AE1}"; }
    static const char* GetName() { return "double"; }
};

template <>
struct TTypeTraits<char>
{
    static const char* GetId() { return "{48317915-FFB3-43b3-BE98-21A9441D79C3}"; }
    static const char* GetName() { return "char"; }
};

template <>
struct TTypeTraits<Core::IEventProvider>
{
    static const char* GetId() { return "{BC06277B-720E-490E-A863-C52138618F0B}"; }
    static const char* GetName() { return "IEventProvider"; }
};

// The short name and id of an interface.
class IRTTypeInfo
{
public:
    virtual const char* GetName() const = 0;
    virtual const char* GetId() const = 0;
    virtual ~IRTTypeInfo() {}
};

// The single type record of an interface, created on first use in static storage (see TNeverDestroyed).
template <class T>
class TTypeInfo : public virtual IRTTypeInfo
{
public:
    static const TTypeInfo& GetInstance()
    {
        static const Core::TNeverDestroyed<TTypeInfo> instance;
        return instance.Get();
    }

    const char* GetName() const override { return TTypeTraits<T>::GetName(); }
    const char* GetId() const override { return TTypeTraits<T>::GetId(); }

private:
    friend class Core::TNeverDestroyed<TTypeInfo>;
    TTypeInfo() = default;
};

}  // namespace Tarsk::Runtime

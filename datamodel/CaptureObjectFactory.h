#pragma once
// Model objects whose value is only reachable as a copy: every read makes a new copy that the caller owns,
// taken under the object's own lock, so that a reader on another thread never holds a value that a writer
// frees. The plug-in keeps its thread-shared strings, curves, surfaces and custom properties behind these
// interfaces.

#include "core/Capture.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/Value.h"

namespace Tarsk::Core
{

// The type of an owned copy of a value handed around as T: a text as a new character array (freed with
// delete[]), an object as a clone (freed through its virtual deletion), a plain value as itself.
template <class T>
struct TValueCopy
{
    using TCopy = T;
};

template <>
struct TValueCopy<const char*>
{
    using TCopy = char*;
};

template <class X>
struct TValueCopy<const X&>
{
    using TCopy = X*;
};

template <class T>
class TIConstValueFactory : public virtual IValueChangedEventProvider
{
public:
    using TCopy = typename TValueCopy<T>::TCopy;

    // A new copy of the current value owned by the caller; null when the object holds none.
    virtual TCopy CreateValue() const = 0;
};

template <class T>
class TIValueFactory : public virtual TIConstValueFactory<T>
{
public:
    // Stores a copy; the caller keeps its own.
    virtual void SetValue(T value) = 0;
};

}  // namespace Tarsk::Core

namespace Tarsk::DataModel
{

template <class T>
class TIConstCaptureValueFactory : public virtual Core::TIConstValueFactory<T>, public virtual Core::IConstCapture
{
};

template <class T>
class TICaptureValueFactory : public virtual Core::TIValueFactory<T>,
                              public virtual TIConstCaptureValueFactory<T>,
                              public virtual Core::ICapture
{
};

template <class T, class IConstInfo>
class TIConstCaptureObjectFactory : public virtual TIConstCaptureValueFactory<T>
{
public:
    virtual const IConstInfo& GetInfo() const = 0;
};

template <class T, class IConstInfo>
class TICaptureObjectFactory : public virtual TIConstCaptureObjectFactory<T, IConstInfo>,
                               public virtual TICaptureValueFactory<T>
{
};

}  // namespace Tarsk::DataModel

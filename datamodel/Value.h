#pragma once
// Observable values: a value with a value-changed event, and the holder that stores a value and notifies
// only when it really changes by the value kind's equality rule.

#include <cstring>
#include <type_traits>

#include "core/EventProvider.h"
#include "core/Ownership.h"

namespace Tarsk::Core
{

class IValueChangedEventProvider
{
public:
    static constexpr const char* kTypeId = "{DC3A7CEB-F679-4717-9E05-43AA308C0208}";
    static constexpr const char* kTypeName = "IValueChangedEventProvider";

    // Notified after the value changed; never null.
    virtual IEventProvider* GetValueChangedEventProvider() const = 0;
    virtual ~IValueChangedEventProvider() {}
};

template <class T>
class TIConstValue : public virtual IValueChangedEventProvider
{
public:
    virtual T GetValue() const = 0;
};

template <class T>
class TIValue : public virtual TIConstValue<T>
{
public:
    virtual void SetValue(T value) = 0;
};

// operator ==, for plain bool, int and double values.
struct DefaultEqualFunctor
{
    template <class T>
    bool operator()(const T& a, const T& b) const
    {
        return a == b;
    }
};

// How a holder keeps a value of type T. Plain values are kept by value with a "has value" flag (the
// equality test is skipped until the first value arrives).
template <class T>
class TValueStorage
{
public:
    using TStored = T;

    T Get() const { return m_value; }
    bool HasValue() const { return m_hasValue; }
    template <class TEqual>
    bool IsEqual(T value) const
    {
        return m_hasValue && TEqual()(m_value, value);
    }
    void Set(T value)
    {
        m_value = value;
        m_hasValue = true;
    }

private:
    T m_value{};
    bool m_hasValue = false;
};

// Texts are kept as an owned copy, or null.
template <>
class TValueStorage<const char*>
{
public:
    TValueStorage() = default;
    TValueStorage(const TValueStorage&) = delete;
    TValueStorage& operator=(const TValueStorage&) = delete;
    ~TValueStorage() { Free(); }

    const char* Get() const { return m_text; }
    bool HasValue() const { return m_text != nullptr; }
    template <class TEqual>
    bool IsEqual(const char* value) const
    {
        return TEqual()(m_text, value);
    }
    // The new copy is made before the old text is freed, so the argument may point into it.
    void Set(const char* value)
    {
        char* copy = nullptr;
        if (value)
        {
            const size_t length = std::strlen(value);
            copy = new char[length + 1];
            std::memcpy(copy, value, length + 1);
        }
        Free();
        m_text = copy;
        m_owned = true;
    }

private:
    void Free()
    {
        if (m_owned)
            delete[] m_text;
        m_text = nullptr;
    }

    char* m_text = nullptr;
    bool m_owned = true;
};

// Objects handed in by reference (functions, property values) are kept as owned clones; an adopted object
// may also be borrowed.
template <class X>
class TValueStorage<const X&>
{
public:
    const X& Get() const { return *m_object.Get(); }
    const X* GetPointer() const { return m_object.Get(); }
    bool HasValue() const { return m_object.IsSet(); }
    template <class TEqual>
    bool IsEqual(const X& value) const
    {
        return TEqual()(m_object.Get(), value);
    }
    // The clone is made before the previous object is released, so the argument may be part of it.
    void Set(const X& value) { m_object.Set(value.Clone(), true); }
    void Adopt(const X* object, bool owned) { m_object.Set(object, owned); }

private:
    TOwnershipWithClone<const X> m_object;
};

// The value holder: SetValue stores the value and notifies the value-changed event unless the value is
// equal to the held one by TEqual.
template <class T, class TEventProvider, class TEqual = DefaultEqualFunctor>
class TValue : public virtual TIValue<T>
{
public:
    TValue() = default;
    TValue(const TValue&) = delete;
    TValue& operator=(const TValue&) = delete;
    ~TValue() override = default;

    IEventProvider* GetValueChangedEventProvider() const override { return &m_event; }
    T GetValue() const override { return m_storage.Get(); }
    void SetValue(T value) override
    {
        if (IsEqual(value))
            return;
        m_storage.Set(value);
        m_event.Notify();
    }
    virtual bool IsEqual(T value) const { return m_storage.template IsEqual<TEqual>(value); }

    bool HasValue() const { return m_storage.HasValue(); }

    // Reference kinds only: takes the object itself (owned or borrowed) instead of a clone; notifies
    // unless it is the object already held.
    template <class X>
    void Adopt(const X* object, bool owned)
    {
        static_assert(std::is_same_v<T, const X&>, "only objects held by reference can be adopted");
        if (object == m_storage.GetPointer())
            return;
        m_storage.Adopt(object, owned);
        m_event.Notify();
    }

    TEventProvider& GetEvent() const { return m_event; }

private:
    mutable TEventProvider m_event;
    TValueStorage<T> m_storage;
};

}  // namespace Tarsk::Core

#pragma once
// Holders that own or borrow an object, and reference-counted items that share one value.

#include <atomic>
#include <cstdint>
#include <utility>

namespace Tarsk
{
namespace Core
{

// An empty interface with a virtual tear-down: lets holders of any type be kept and deleted alike.
class IVoid
{
public:
    virtual ~IVoid() = default;
};

// A pointer and an explicit ownership flag (1: the holder owns the object, 0: it only borrows it). An owned
// object is deleted through its virtual deletion when the holder dies or is given a different object.
template <class T>
class TOwnership : public virtual IVoid
{
public:
    TOwnership() = default;
    TOwnership(T* object, bool owned) : m_object(object), m_owned(owned ? 1 : 0) {}
    TOwnership(const TOwnership&) = delete;
    TOwnership& operator=(const TOwnership&) = delete;
    TOwnership(TOwnership&& other) noexcept : m_object(other.m_object), m_owned(other.m_owned)
    {
        other.m_object = nullptr;
        other.m_owned = 1;
    }
    TOwnership& operator=(TOwnership&& other) noexcept
    {
        if (this != &other)
        {
            Set(other.m_object, other.m_owned != 0);
            other.m_object = nullptr;
            other.m_owned = 1;
        }
        return *this;
    }

    ~TOwnership() override { Set(nullptr, true); }

    virtual T* Get() { return m_object; }
    virtual const T* Get() const { return m_object; }

    // Frees the held object first when it is owned and is not the new one.
    void Set(T* object, bool owned)
    {
        if (m_owned && m_object && m_object != object)
            delete m_object;
        m_object = object;
        m_owned = owned ? 1 : 0;
    }

    // Gives up the object without deleting it; the holder is left empty.
    T* Detach()
    {
        T* object = m_object;
        m_object = nullptr;
        m_owned = 1;
        return object;
    }

    bool IsSet() const { return m_object != nullptr; }
    bool IsOwned() const { return m_owned != 0; }

    T* m_object = nullptr;
    int32_t m_owned = 1;
};

// The same holder for objects with a Clone operation (function objects): an object handed in by reference
// is stored as an owned clone, and copying the holder clones the held object.
template <class T>
class TOwnershipWithClone : public TOwnership<T>
{
public:
    using TOwnership<T>::Set;

    TOwnershipWithClone() = default;
    TOwnershipWithClone(T* object, bool owned) : TOwnership<T>(object, owned) {}
    explicit TOwnershipWithClone(const T& object) : TOwnership<T>(object.Clone(), true) {}
    TOwnershipWithClone(const TOwnershipWithClone& other)
        : TOwnership<T>(other.m_object ? other.m_object->Clone() : nullptr, true)
    {
    }
    TOwnershipWithClone& operator=(const TOwnershipWithClone& other)
    {
        if (this != &other)
            Set(other.m_object ? other.m_object->Clone() : nullptr, true);
        return *this;
    }

    void Set(const T& object) { Set(object.Clone(), true); }
};

// Holder policies of the reference-counted items.

// Owns one object and deletes it through its virtual deletion.
template <class T>
class OwnedPtr
{
public:
    explicit OwnedPtr(T* object = nullptr) : m_object(object) {}
    OwnedPtr(const OwnedPtr&) = delete;
    OwnedPtr& operator=(const OwnedPtr&) = delete;
    ~OwnedPtr() { delete m_object; }

    T* GetPointer() const { return m_object; }
    operator T*() const { return m_object; }   // NOLINT: items hand out the value by conversion
    operator T&() const { return *m_object; }  // NOLINT

private:
    T* m_object;
};

// Borrows one object.
template <class T>
class WrappedPtr
{
public:
    explicit WrappedPtr(T* object = nullptr) : m_object(object) {}

    T* GetPointer() const { return m_object; }
    operator T*() const { return m_object; }   // NOLINT
    operator T&() const { return *m_object; }  // NOLINT

private:
    T* m_object;
};

// A shared, immutable value with a reference count. Items are created with a count of 1 and delete
// themselves (and the value their holder keeps) when Release brings the count to 0.
template <class V>
class IRefCountItem
{
public:
    virtual int32_t AddRef() = 0;
    virtual int32_t Release() = 0;
    virtual int32_t GetRefCount() const = 0;
    virtual V Get() const = 0;
    virtual ~IRefCountItem() = default;
};

// Plain counter, for items used by one thread at a time. V is the value as handed out (for example
// `const char*` with a CCharString holder, `T*` or `T&` with OwnedPtr<T>).
template <class V, class THolderPolicy>
class RefCountItem : public virtual IRefCountItem<V>
{
public:
    template <class... TArgs>
    explicit RefCountItem(TArgs&&... args) : m_holder(std::forward<TArgs>(args)...)
    {
    }
    RefCountItem(const RefCountItem&) = delete;
    RefCountItem& operator=(const RefCountItem&) = delete;

    int32_t AddRef() override { return ++m_count; }
    int32_t Release() override
    {
        int32_t count = --m_count;
        if (count == 0)
            delete this;
        return count;
    }
    int32_t GetRefCount() const override { return m_count; }
    V Get() const override { return m_holder; }

protected:
    ~RefCountItem() override = default;

    THolderPolicy m_holder;
    int32_t m_count = 1;
};

// Atomic counter (full barrier on every change), for items shared between threads.
template <class V, class THolderPolicy>
class MTRefCountItem : public virtual IRefCountItem<V>
{
public:
    template <class... TArgs>
    explicit MTRefCountItem(TArgs&&... args) : m_holder(std::forward<TArgs>(args)...)
    {
    }
    MTRefCountItem(const MTRefCountItem&) = delete;
    MTRefCountItem& operator=(const MTRefCountItem&) = delete;

    int32_t AddRef() override { return m_count.fetch_add(1, std::memory_order_seq_cst) + 1; }
    int32_t Release() override
    {
        int32_t count = m_count.fetch_sub(1, std::memory_order_seq_cst) - 1;
        if (count == 0)
            delete this;
        return count;
    }
    int32_t GetRefCount() const override { return m_count.load(std::memory_order_seq_cst); }
    V Get() const override { return m_holder; }

protected:
    ~MTRefCountItem() override = default;

    THolderPolicy m_holder;
    std::atomic<int32_t> m_count{1};
};

}  // namespace Core
}  // namespace Tarsk

#pragma once
// Holders through which an owner keeps objects of unrelated types in one list and destroys them alike.

namespace Tarsk::Core
{

// Only a virtual tear-down: destroying the holder releases what it holds.
class IDestroy
{
public:
    virtual ~IDestroy() {}
};

}  // namespace Tarsk::Core

namespace Tarsk::CoreUtilities
{

// Owns one object (may be null) and destroys it through its own virtual deletion.
template <class T>
class TDestroyAdapter : public virtual Core::IDestroy
{
public:
    explicit TDestroyAdapter(T* object) : m_object(object) {}
    ~TDestroyAdapter() override { delete m_object; }

    TDestroyAdapter(const TDestroyAdapter&) = delete;
    TDestroyAdapter& operator=(const TDestroyAdapter&) = delete;

    T* Get() const { return m_object; }

private:
    T* m_object;
};

// Convenience for owners: a new adapter over the object, owned by the caller.
template <class T>
Core::IDestroy* MakeDestroyAdapter(T* object)
{
    return new TDestroyAdapter<T>(object);
}

}  // namespace Tarsk::CoreUtilities

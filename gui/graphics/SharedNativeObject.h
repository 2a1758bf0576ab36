#pragma once
// The reference-counted record around a native handle (bitmap context, native image, cursor, native
// font), shared by the bitmaps, images, cursors and the font manager that hold it.

#include <cstdint>

#include "core/EventProvider.h"

namespace Tarsk::Graphics
{

template <class THandle>
class TSharedNativeObject
{
public:
    typedef void (*TReleaseFunction)(THandle handle);

    // Count 1, owned. The release function frees the handle when the last reference of an owned
    // record goes; it is not called for a null handle.
    TSharedNativeObject(THandle handle, TReleaseFunction release) : m_pRelease(release), m_Handle(handle) {}

    TSharedNativeObject(const TSharedNativeObject&) = delete;
    TSharedNativeObject& operator=(const TSharedNativeObject&) = delete;

    THandle Get() const { return m_Handle; }
    // Forgets the handle without releasing it.
    THandle Detach()
    {
        THandle handle = m_Handle;
        m_Handle = THandle();
        return handle;
    }

    bool IsOwned() const { return m_bOwned; }
    void SetOwned(bool owned) { m_bOwned = owned; }

    int32_t GetRefCount() const { return m_nCount; }
    // Notified after every change of the count, up and down.
    Core::CEventProvider& GetCountChangedEvent() { return m_CountChanged; }

    void AddRef()
    {
        ++m_nCount;
        m_CountChanged.Notify();
    }

    // The new count; at 0 the handle is released (when owned) and the record deleted.
    int32_t Release()
    {
        const int32_t count = --m_nCount;
        m_CountChanged.Notify();
        if (count == 0)
        {
            if (m_bOwned && m_Handle && m_pRelease)
                m_pRelease(m_Handle);
            delete this;
        }
        return count;
    }

private:
    ~TSharedNativeObject() = default;

    bool m_bOwned = true;
    Core::CEventProvider m_CountChanged;
    TReleaseFunction m_pRelease;
    THandle m_Handle;
    int32_t m_nCount = 1;
};

}  // namespace Tarsk::Graphics

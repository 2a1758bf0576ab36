#pragma once
// Mouse cursors: a shared record around the platform facade's native cursor.

#include "gui/graphics/SharedNativeObject.h"

namespace Tarsk::GUI
{

class ICursor
{
public:
    virtual const void* GetNativeCursor() const = 0;
    virtual void* GetNativeCursor() = 0;
    virtual ICursor* Clone() const = 0;
    virtual ICursor* Clone() = 0;
    virtual ~ICursor() {}
    // Takes over the caller's reference of the native cursor (may be null).
    virtual void SetNativeCursor(void* cursor) = 0;
};

class CCursor : public virtual ICursor
{
public:
    // Takes over the caller's reference of the native cursor (may be null).
    explicit CCursor(void* cursor = nullptr);
    ~CCursor() override;

    CCursor(const CCursor&) = delete;
    CCursor& operator=(const CCursor&) = delete;

    const void* GetNativeCursor() const override { return m_pCursor->Get(); }
    void* GetNativeCursor() override { return m_pCursor->Get(); }
    ICursor* Clone() const override;
    ICursor* Clone() override;
    void SetNativeCursor(void* cursor) override;

    int32_t GetRefCount() const { return m_pCursor->GetRefCount(); }

private:
    typedef Graphics::TSharedNativeObject<void*> TSharedCursor;

    explicit CCursor(TSharedCursor* record);

    TSharedCursor* m_pCursor;
};

}  // namespace Tarsk::GUI

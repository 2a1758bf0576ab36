/*
 * Clones share one counted record, and the native cursor is released through the function that
 * record was given.
 */
#include "gui/Cursor.h"

#include "gui/GUIUtils.h"

namespace Tarsk::GUI
{

namespace
{

void ReleaseNativeCursor(void* cursor) { GUIUtils::ReleaseCursor(cursor); }

}  // namespace

CCursor::CCursor(void* cursor) : m_pCursor(new TSharedCursor(cursor, &ReleaseNativeCursor)) {}

CCursor::CCursor(TSharedCursor* record) : m_pCursor(record) { m_pCursor->AddRef(); }

CCursor::~CCursor() { m_pCursor->Release(); }

ICursor* CCursor::Clone() const { return new CCursor(m_pCursor); }

ICursor* CCursor::Clone() { return new CCursor(m_pCursor); }

void CCursor::SetNativeCursor(void* cursor)
{
    // Only this object moves to a new record; its clones keep the old native cursor.
    m_pCursor->Release();
    m_pCursor = new TSharedCursor(cursor, &ReleaseNativeCursor);
}

}  // namespace Tarsk::GUI

/*
 * Appends records in order of arrival and filters by level twice: on adding, where a message above
 * the threshold is lost, and on counting, where a threshold lowered later hides records that are
 * still held.
 */
#include "core/MemMessageLog.h"

namespace Tarsk::CoreUtilities
{

void CMemMessageLog::AddMessage(int32_t kind, const char* text, int32_t level)
{
    if (!IsWithinThreshold(level))
        return;
    const int32_t count = m_Records.GetSize();
    // Grow geometrically: the step-1 vector alone would copy every record on each message.
    if (count == m_Records.GetCapacity())
    {
        // Sizing up only reserves room, in steps of 8, 16, 32 and so on; the next call returns to
        // the true count.
        m_Records.SetSize(count < 8 ? 8 : count * 2, false);
        m_Records.SetSize(count, false);
    }
    m_Records.SetSize(count + 1, false);
    SRecord& record = m_Records[count];
    record.kind = kind;
    record.text.AssignCString(text);
    record.level = level;
}

void CMemMessageLog::Clear()
{
    m_Records.SetSize(0, true);
}

// Closes the gaps in one pass and keeps the order, whatever the levels: removing kind 2 from kinds
// 1, 2, 1 moves the third record to index 1 and leaves two.
void CMemMessageLog::RemoveKind(int32_t kind)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < m_Records.GetSize(); ++i)
    {
        if (m_Records[i].kind == kind)
            continue;
        if (kept != i)
            m_Records[kept] = m_Records[i];
        ++kept;
    }
    m_Records.SetSize(kept, false);
}

int32_t CMemMessageLog::GetCount() const
{
    int32_t count = 0;
    for (int32_t i = 0; i < m_Records.GetSize(); ++i)
    {
        if (IsWithinThreshold(m_Records[i].level))
            ++count;
    }
    return count;
}

int32_t CMemMessageLog::GetCountOfKind(int32_t kind) const
{
    int32_t count = 0;
    for (int32_t i = 0; i < m_Records.GetSize(); ++i)
    {
        if (m_Records[i].kind == kind && IsWithinThreshold(m_Records[i].level))
            ++count;
    }
    return count;
}

}  // namespace Tarsk::CoreUtilities

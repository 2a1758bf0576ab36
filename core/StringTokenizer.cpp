/*
 * Splits a string one step at a time, keeping only the position of the delimiter that bounds the
 * current token on the side the walk is heading. In "a,b" a forward walk stops at 1 for "a" and at
 * 3, the length, for "b"; the step after that ends it.
 */
#include "core/StringTokenizer.h"

namespace Tarsk::Core
{

CStringTokenizer::CStringTokenizer(const CCharString& source, char delimiter)
    : m_pSource(&source), m_cDelimiter(delimiter)
{
}

void CStringTokenizer::EndWalk()
{
    m_bDone = true;
    Clear(false);
    m_nDirection = 0;
    m_nPosition = m_pSource->GetLength() + 1;
}

void CStringTokenizer::SetToken(int32_t first, int32_t last)
{
    // Never pass last == -1 on: to AssignSubString that means "up to the end".
    if (last < first)
        Clear(false);
    else
        AssignSubString(*m_pSource, first, last, false);
}

void CStringTokenizer::StepForward()
{
    const int32_t length = m_pSource->GetLength();
    if (m_nPosition >= length)
    {
        EndWalk();
        return;
    }
    const int32_t start = m_nPosition + 1;
    const int32_t next = m_pSource->FindChar(m_cDelimiter, start);
    // The terminator never counts as a delimiter.
    m_nPosition = (next < 0 || next > length) ? length : next;
    SetToken(start, m_nPosition - 1);
}

void CStringTokenizer::StepBackward()
{
    if (m_nPosition < 0)
    {
        EndWalk();
        return;
    }
    // A delimiter at 0 gives end -1: the token before it is empty, and position -1 makes the next
    // step back end the walk.
    const int32_t end = m_nPosition - 1;
    if (end < 0)
        m_nPosition = -1;
    else
    {
        const int32_t previous = m_pSource->ReverseFindChar(m_cDelimiter, end);
        m_nPosition = previous <= end ? previous : -1;
    }
    SetToken(m_nPosition + 1, end);
}

bool CStringTokenizer::First()
{
    if (m_pSource->GetLength() == 0)
    {
        EndWalk();
        return false;
    }
    m_nDirection = 1;
    m_bDone = false;
    Clear(false);
    if (*m_pSource->GetCharAt(0) == m_cDelimiter)
    {
        m_nPosition = 0;
        return true;
    }
    m_nPosition = -1;
    return Next();
}

bool CStringTokenizer::Next()
{
    // A finished walk stays finished until First or Last; one never started starts here.
    if (m_bDone)
        return false;
    if (m_nDirection == 0)
        return First();
    if (m_nDirection < 0)
    {
        // The position still bounds the token on its left, so the first step only yields the same
        // token again and moves to its right end; the second reaches the neighbour.
        m_nDirection = 1;
        StepForward();
    }
    StepForward();
    return !m_bDone;
}

bool CStringTokenizer::Last()
{
    if (m_pSource->GetLength() == 0)
    {
        EndWalk();
        return false;
    }
    // Direction and done flag are set before Previous: with direction 0 it would call Last again
    // without end, and with the flag set it would return false at once.
    m_nDirection = -1;
    m_nPosition = m_pSource->GetLength();
    m_bDone = false;
    Clear(false);
    return Previous();
}

bool CStringTokenizer::Previous()
{
    if (m_bDone)
        return false;
    if (m_nDirection == 0)
        return Last();
    if (m_nDirection > 0)
    {
        m_nDirection = -1;
        StepBackward();
    }
    StepBackward();
    return !m_bDone;
}

}  // namespace Tarsk::Core

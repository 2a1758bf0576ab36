#pragma once

#include <cstdint>

#include "core/CharString.h"

namespace Tarsk::Core
{

// Walks the fields of a string separated by one delimiter char, forwards or backwards. The tokenizer
// is itself the current token. Consecutive delimiters give empty tokens, a leading or trailing one an
// empty first or last token; an empty source gives no token. Changing direction moves to the
// neighbouring token instead of returning the current one again.
// The source is not copied: it must outlive the walk and stay unchanged during it.
class CStringTokenizer : public CCharString
{
public:
    CStringTokenizer(const CCharString& source, char delimiter);

    CStringTokenizer(const CStringTokenizer&) = delete;
    CStringTokenizer& operator=(const CStringTokenizer&) = delete;

    // Each returns true while a token is current. Next and Previous keep a finished walk finished;
    // First and Last start a new one.
    bool First();
    bool Next();
    bool Last();
    bool Previous();

    bool IsDone() const { return m_bDone; }
    const CCharString& GetToken() const { return *this; }

private:
    void EndWalk();
    void StepForward();
    void StepBackward();
    // The source's chars first .. last, or the empty token when last < first.
    void SetToken(int32_t first, int32_t last);

    const CCharString* m_pSource;
    char m_cDelimiter;
    int32_t m_nPosition = 0;   // the delimiter bounding the current token, -1, or length + 1 when done
    int32_t m_nDirection = 0;  // 1 forward, -1 backward, 0 none
    bool m_bDone = false;
};

}  // namespace Tarsk::Core

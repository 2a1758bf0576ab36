#pragma once
// The lexical ground both measures of a script's text stand on (its nesting and its shape): a cursor that
// passes white space, comments, string literals and the script builder's preprocessor lines, and counts
// the lines it passes for the messages that name one.

#include <cstddef>
#include <cstdint>

namespace Tarsk::AngelScriptEngine
{

class CScriptTextCursor
{
protected:
    CScriptTextCursor(const char* code, size_t length) : m_code(code), m_end(code + length), m_at(code) {}

    static bool IsWordCharacter(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    }

    // The first place at or after at that is neither white space nor inside a comment.
    const char* SkipSpaceAndComments(const char* at) const
    {
        while (at < m_end)
        {
            if (*at == ' ' || *at == '\t' || *at == '\r' || *at == '\n')
                ++at;
            else if (at + 1 < m_end && at[0] == '/' && at[1] == '/')
                while (at < m_end && *at != '\n')
                    ++at;
            else if (at + 1 < m_end && at[0] == '/' && at[1] == '*')
            {
                at += 2;
                while (at + 1 < m_end && !(at[0] == '*' && at[1] == '/'))
                    ++at;
                at = at + 1 < m_end ? at + 2 : m_end;
            }
            else
                break;
        }
        return at;
    }

    // Moves the cursor forward to to, counting the lines it passes.
    void Advance(const char* to)
    {
        for (; m_at < to; ++m_at)
            if (*m_at == '\n')
                ++m_line;
    }

    // Passes white space and comments; false when there were none at the cursor.
    bool PassSpaceAndComments()
    {
        const char* next = SkipSpaceAndComments(m_at);
        if (next == m_at)
            return false;
        Advance(next);
        return true;
    }

    // Passes the string literal whose opening quote is at the cursor; """heredoc""" strings have no escapes.
    void SkipQuoted(char quote)
    {
        if (quote == '"' && m_at + 2 < m_end && m_at[1] == '"' && m_at[2] == '"')
        {
            const char* at = m_at + 3;
            while (at + 2 < m_end && !(at[0] == '"' && at[1] == '"' && at[2] == '"'))
                ++at;
            Advance(at + 2 < m_end ? at + 3 : m_end);
            return;
        }
        const char* at = m_at + 1;
        while (at < m_end && *at != quote && *at != '\n')
            at += (*at == '\\' && at + 1 < m_end) ? 2 : 1;
        Advance(at < m_end ? at + 1 : m_end);
    }

    // Passes a preprocessor line of the script builder ('#' first on its line); false when the cursor is at
    // none.
    bool PassPreprocessorLine()
    {
        if (*m_at != '#' || (m_at != m_code && m_at[-1] != '\n'))
            return false;
        const char* at = m_at;
        while (at < m_end && *at != '\n')
            ++at;
        Advance(at);
        return true;
    }

    const char* const m_code;
    const char* const m_end;
    const char* m_at;
    int32_t m_line = 1;
};

}  // namespace Tarsk::AngelScriptEngine

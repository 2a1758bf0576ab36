#include "scripting/ScriptNesting.h"

#include "scripting/ScriptTextCursor.h"

#include <cstring>
#include <vector>

namespace Tarsk::AngelScriptEngine
{

namespace
{

// Costs in the engine's stack per unit: a parenthesis or bracket level takes about four units, a
// chained condition three, a statement nested by a keyword two, a block or a chained assignment one.
constexpr int32_t kBracketCost = 4;
constexpr int32_t kBlockCost = 1;
constexpr int32_t kConditionCost = 3;
constexpr int32_t kStatementCost = 2;
constexpr int32_t kAssignmentCost = 1;

class CNestingScan : CScriptTextCursor
{
public:
    CNestingScan(const char* code, size_t length, int32_t limit) : CScriptTextCursor(code, length), m_limit(limit)
    {
        m_levels.push_back({0, 0});
    }

    bool Run(int32_t& line)
    {
        while (m_at < m_end)
        {
            if (!Step())
            {
                line = m_line;
                return false;
            }
        }
        return true;
    }

private:
    struct SLevel
    {
        int32_t opening;  // the cost of the bracket that opened it
        int32_t chain;    // conditions, keyword statements and assignments since the last statement end
    };

    bool Add(int32_t cost)
    {
        m_levels.back().chain += cost;
        m_total += cost;
        return m_total <= m_limit;
    }

    bool Open(int32_t cost)
    {
        m_levels.push_back({cost, 0});
        m_total += cost;
        return m_total <= m_limit;
    }

    // A closed block ends the statement that holds it; a closed bracket ends nothing but itself.
    void Close(bool block)
    {
        if (m_levels.size() > 1)
        {
            m_total -= m_levels.back().opening + m_levels.back().chain;
            m_levels.pop_back();
        }
        if (block)
            EndChainUnlessElse();
    }

    // A statement ends the chain of its level, except where an "else" continues the same statement.
    void EndChainUnlessElse()
    {
        const char* next = SkipSpaceAndComments(m_at);
        if (next + 4 <= m_end && std::strncmp(next, "else", 4) == 0 && (next + 4 == m_end || !IsWordCharacter(next[4])))
            return;
        EndChain();
    }

    void EndChain()
    {
        m_total -= m_levels.back().chain;
        m_levels.back().chain = 0;
    }

    bool Step()
    {
        if (PassSpaceAndComments() || PassPreprocessorLine())
            return true;
        const char c = *m_at;
        if (c == '"' || c == '\'')
        {
            SkipQuoted(c);
            return true;
        }
        if (IsWordCharacter(c))
        {
            const char* at = m_at;
            while (at < m_end && IsWordCharacter(*at))
                ++at;
            const size_t size = size_t(at - m_at);
            auto is = [&](const char* word) { return std::strlen(word) == size && std::strncmp(m_at, word, size) == 0; };
            const bool statement = is("if") || is("else") || is("while") || is("for") || is("do") || is("switch");
            Advance(at);
            return !statement || Add(kStatementCost);
        }
        ++m_at;
        switch (c)
        {
            case '(':
            case '[':
                return Open(kBracketCost);
            case '{':
                return Open(kBlockCost);
            case ')':
            case ']':
                Close(false);
                return true;
            case '}':
                Close(true);
                return true;
            case ';':
                EndChainUnlessElse();
                return true;
            case ',':
                EndChain();
                return true;
            case '?':
                return Add(kConditionCost);
            case '=':
            {
                // "==" and the comparisons ending in '=' are no assignments.
                if (m_at < m_end && *m_at == '=')
                {
                    ++m_at;
                    return true;
                }
                const char before = m_at - 2 >= m_code ? m_at[-2] : '\0';
                if (before == '=' || before == '!' || ((before == '<' || before == '>') && !IsShiftAssignment()))
                    return true;
                return Add(kAssignmentCost);
            }
            default:
                return true;
        }
    }

    // "<<=", ">>=" and ">>>=" assign; "<=" and ">=" compare.
    bool IsShiftAssignment() const
    {
        const char* at = m_at - 2;
        const char shift = *at;
        int32_t count = 0;
        while (at >= m_code && *at == shift)
        {
            ++count;
            --at;
        }
        return count >= 2;
    }

    int32_t m_limit;
    int32_t m_total = 0;
    std::vector<SLevel> m_levels;
};

}  // namespace

bool CheckScriptNesting(const char* code, size_t length, int32_t limit, int32_t& line)
{
    line = 0;
    if (!code)
        return true;
    CNestingScan scan(code, length, limit);
    return scan.Run(line);
}

}  // namespace Tarsk::AngelScriptEngine

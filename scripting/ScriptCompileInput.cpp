#include "scripting/ScriptCompileInput.h"

#include "scripting/ScriptTextCursor.h"

#include <cstring>
#include <vector>

namespace Tarsk::AngelScriptEngine
{

namespace
{

class CShapeScan : CScriptTextCursor
{
public:
    CShapeScan(const char* code, size_t length, bool functionBody, const SScriptShapeLimits& limits)
        : CScriptTextCursor(code, length), m_limits(limits)
    {
        m_scopes.push_back({functionBody ? kCode : kDeclarations, 0});
    }

    EScriptShape Run(SScriptMeasure& measure, int32_t& line)
    {
        for (; m_at < m_end && m_result == EScriptShape::kWithin;)
            Step();
        if (m_result == EScriptShape::kWithin)
            EndStatement();
        measure = m_measure;
        line = m_result == EScriptShape::kWithin ? 0 : m_line;
        return m_result;
    }

private:
    enum EScope
    {
        kDeclarations,  // a section's top level, a class, interface, namespace or enumeration
        kCode,          // a function's body and every block inside it
        kList           // an initialisation list
    };
    struct SScope
    {
        EScope kind;
        int32_t count;  // statements or declarations directly inside
    };

    void Fail(EScriptShape result)
    {
        if (m_result == EScriptShape::kWithin)
            m_result = result;
    }

    void Token(char first)
    {
        ++m_measure.tokens;
        if (m_limits.tokens > 0 && m_measure.tokens > m_limits.tokens)
            Fail(EScriptShape::kTokens);
        if (++m_statementTokens > m_limits.statementTokens)
            Fail(EScriptShape::kStatementTokens);
        if (m_depth == 0)
        {
            if (first == '(')
                m_statementHasParenthesis = true;
            else if (first == '=')
                m_statementAssigns = true;
        }
        m_previous = first;
    }

    // One more statement or declaration in the innermost scope.
    void Count()
    {
        SScope& scope = m_scopes.back();
        if (scope.kind == kList)
            return;
        ++scope.count;
        if (scope.kind == kCode && scope.count > m_limits.blockStatements)
            Fail(EScriptShape::kBlockStatements);
        if (scope.kind == kDeclarations)
        {
            // A section's top level is the module's: the declarations in all bound it.
            if (m_scopes.size() > 1 && scope.count > m_limits.scopeDeclarations)
                Fail(EScriptShape::kScopeDeclarations);
            ++m_measure.declarations;
            if (m_limits.declarations > 0 && m_measure.declarations > m_limits.declarations)
                Fail(EScriptShape::kDeclarations);
        }
    }

    // A statement ends (a ';', or a block that closes it); empty ones count for nothing.
    void EndStatement()
    {
        if (m_statementTokens > 0)
            Count();
        m_statementTokens = 0;
        m_statementHasParenthesis = false;
        m_statementAssigns = false;
        m_depth = 0;
    }

    // before: the sign before the brace.
    void OpenBrace(char before)
    {
        const SScope& outer = m_scopes.back();
        EScope kind = kCode;
        if (outer.kind == kList)
            kind = kList;
        else if (outer.kind == kDeclarations)
            kind = m_statementHasParenthesis ? kCode : m_statementAssigns ? kList : kDeclarations;
        else if (m_statementAssigns && (before == '=' || before == ','))
            kind = kList;
        if (kind == kList)
        {
            // The list belongs to the statement around it; its elements are bounded one by one.
            m_scopes.push_back({kList, 0});
            m_statementTokens = 0;
            m_depth = 0;
            return;
        }
        // The header before the brace is one declaration of a declaration scope (a function, a class); in code
        // a block is no statement of its own: its statements count where they stand.
        if (outer.kind == kDeclarations)
            Count();
        m_statementTokens = 0;
        m_statementHasParenthesis = false;
        m_statementAssigns = false;
        m_depth = 0;
        m_scopes.push_back({kind, 0});
    }

    void CloseBrace()
    {
        if (m_scopes.size() <= 1)
        {
            EndStatement();
            return;
        }
        const bool list = m_scopes.back().kind == kList;
        // A last element, value or statement without its ';'.
        if (m_statementTokens > 0)
            Count();
        m_scopes.pop_back();
        m_statementTokens = 0;
        m_depth = 0;
        if (list)
        {
            // The statement that holds the list goes on after it.
            m_statementTokens = 1;
            m_statementAssigns = true;
            return;
        }
        m_statementHasParenthesis = false;
        m_statementAssigns = false;
    }

    void Comma()
    {
        const EScope kind = m_scopes.back().kind;
        if (m_depth > 0)
            return;
        // Declarators of one declaration, enumeration values and list elements are each one item.
        if (kind == kList)
        {
            m_statementTokens = 0;
            return;
        }
        Count();
        m_statementTokens = 0;
    }

    void Step()
    {
        if (PassSpaceAndComments() || PassPreprocessorLine())
            return;
        const char c = *m_at;
        if (c == '"' || c == '\'')
        {
            Token(c);
            SkipQuoted(c);
            return;
        }
        if (IsWordCharacter(c))
        {
            // Words and numbers (with their fractions and exponents) are one token each.
            const char* at = m_at;
            while (at < m_end && (IsWordCharacter(*at) || (*at == '.' && c >= '0' && c <= '9')))
                ++at;
            Token(c);
            m_at = at;
            return;
        }
        ++m_at;
        switch (c)
        {
            case '{':
            {
                const char before = m_previous;
                Token(c);
                OpenBrace(before);
                return;
            }
            case '}':
                CloseBrace();
                m_previous = c;
                return;
            case ';':
                if (m_depth > 0)
                    Token(c);  // inside the parentheses of a "for"
                else
                    EndStatement();
                return;
            case ',':
                Comma();
                m_previous = c;
                return;
            case '(':
            case '[':
                Token(c);
                ++m_depth;
                return;
            case ')':
            case ']':
                Token(c);
                if (m_depth > 0)
                    --m_depth;
                return;
            default:
                // An operator of several signs ("&&", "<<=", "!is") is one token.
                while (m_at < m_end && IsOperatorSign(*m_at))
                    ++m_at;
                Token(c);
                return;
        }
    }

    static bool IsOperatorSign(char c)
    {
        return std::strchr("+-*/%=<>!&|^~?:.@#$", c) != nullptr && c != '\0';
    }

    const SScriptShapeLimits& m_limits;
    std::vector<SScope> m_scopes;
    SScriptMeasure m_measure;
    int32_t m_statementTokens = 0;
    bool m_statementHasParenthesis = false;
    bool m_statementAssigns = false;
    int32_t m_depth = 0;  // parentheses and brackets inside the statement
    char m_previous = 0;
    EScriptShape m_result = EScriptShape::kWithin;
};

}  // namespace

EScriptShape MeasureScript(const char* code, size_t length, bool functionBody, const SScriptShapeLimits& limits,
                           SScriptMeasure& measure, int32_t& line)
{
    measure = SScriptMeasure();
    line = 0;
    if (!code)
        return EScriptShape::kWithin;
    CShapeScan scan(code, length, functionBody, limits);
    return scan.Run(measure, line);
}

}  // namespace Tarsk::AngelScriptEngine

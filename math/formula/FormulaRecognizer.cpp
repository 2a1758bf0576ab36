#include "math/formula/FormulaRecognizer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "math/formula/FormulaToken.h"

// The generated headers define one macro per token name (PARAM, OR, STRING, ...): include them last.
#include <antlr3.h>

#include "FormulaLexer.h"
#include "FormulaParser.h"

namespace Tarsk::Math
{

static_assert(FormulaToken::Param == PARAM && FormulaToken::Negate == NEGATE && FormulaToken::String == STRING);
static_assert(FormulaToken::Or == OR && FormulaToken::And == AND && FormulaToken::Equals == EQUALS);
static_assert(FormulaToken::NotEquals == NOTEQUALS && FormulaToken::Lth == LTH && FormulaToken::LtEq == LTEQ);
static_assert(FormulaToken::Gt == GT && FormulaToken::GtEq == GTEQ && FormulaToken::Plus == PLUS);
static_assert(FormulaToken::Minus == MINUS && FormulaToken::Mult == MULT && FormulaToken::Div == DIV);
static_assert(FormulaToken::Mod == MOD && FormulaToken::Pow == POW && FormulaToken::Not == NOT);
static_assert(FormulaToken::Integer == INTEGER && FormulaToken::Float == FLOAT && FormulaToken::DateTime == DATETIME);
static_assert(FormulaToken::Boolean == BOOLEAN && FormulaToken::Ident == IDENT && FormulaToken::WhiteSpace == WS);
static_assert(FormulaToken::LeftParen == T__31 && FormulaToken::RightParen == T__32 && FormulaToken::Comma == T__33);

namespace
{

// Errors go to the runtime's own display (standard error), but only the first few of one recognition: a
// long text of stray bytes would otherwise print one message, naming the stream, per byte.
constexpr int kMaxShownErrors = 8;
// The stream is named after the formula; long texts are cut in that name.
constexpr size_t kMaxStreamNameLength = 60;

using DisplayFunction = void (*)(pANTLR3_BASE_RECOGNIZER, pANTLR3_UINT8*);

thread_local int t_shownErrors = 0;
thread_local DisplayFunction t_lexerDisplay = nullptr;
thread_local DisplayFunction t_parserDisplay = nullptr;

void DisplayLexerError(pANTLR3_BASE_RECOGNIZER recognizer, pANTLR3_UINT8* tokenNames)
{
    if (++t_shownErrors <= kMaxShownErrors && t_lexerDisplay != nullptr)
        t_lexerDisplay(recognizer, tokenNames);
}

void DisplayParserError(pANTLR3_BASE_RECOGNIZER recognizer, pANTLR3_UINT8* tokenNames)
{
    if (++t_shownErrors <= kMaxShownErrors && t_parserDisplay != nullptr)
        t_parserDisplay(recognizer, tokenNames);
}

}  // namespace

int CFormulaNode::GetType() const
{
    return m_tree != nullptr ? int(m_tree->getType(m_tree)) : 0;
}

const char* CFormulaNode::GetText() const
{
    if (m_tree == nullptr)
        return nullptr;
    pANTLR3_STRING text = m_tree->getText(m_tree);
    return text != nullptr && text->chars != nullptr ? reinterpret_cast<const char*>(text->chars) : nullptr;
}

int CFormulaNode::GetChildCount() const
{
    return m_tree != nullptr ? int(m_tree->getChildCount(m_tree)) : 0;
}

CFormulaNode CFormulaNode::GetChild(int index) const
{
    if (index < 0 || index >= GetChildCount())
        return CFormulaNode();
    return CFormulaNode(static_cast<pANTLR3_BASE_TREE>(m_tree->getChild(m_tree, ANTLR3_UINT32(index))));
}

CFormulaRecognizer::CFormulaRecognizer(const char* formula)
{
    if (formula == nullptr)
        return;
    size_t length = std::strlen(formula);
    if (length > kMaxFormulaLength)
        return;
    t_shownErrors = 0;
    m_accepted = Parse(formula, length);
}

CFormulaRecognizer::~CFormulaRecognizer()
{
    Release();
}

bool CFormulaRecognizer::Parse(const char* formula, size_t length)
{
    std::string name(formula, std::min(length, kMaxStreamNameLength));
    if (length > kMaxStreamNameLength)
        name += "...";

    // The runtime reads the text in place and never writes to it.
    m_input = antlr3StringStreamNew(reinterpret_cast<pANTLR3_UINT8>(const_cast<char*>(formula)), ANTLR3_ENC_8BIT,
                                    ANTLR3_UINT32(length),
                                    reinterpret_cast<pANTLR3_UINT8>(const_cast<char*>(name.c_str())));
    if (m_input == nullptr)
        return false;
    m_lexer = FormulaLexerNew(m_input);
    if (m_lexer == nullptr)
        return false;
    m_tokens = antlr3CommonTokenStreamSourceNew(ANTLR3_SIZE_HINT, TOKENSOURCE(m_lexer));
    if (m_tokens == nullptr)
        return false;
    m_parser = FormulaParserNew(m_tokens);
    if (m_parser == nullptr)
        return false;

    pANTLR3_BASE_RECOGNIZER lexerRecognizer = m_lexer->pLexer->rec;
    if (lexerRecognizer->displayRecognitionError != &DisplayLexerError)
    {
        t_lexerDisplay = lexerRecognizer->displayRecognitionError;
        lexerRecognizer->displayRecognitionError = &DisplayLexerError;
    }
    pANTLR3_BASE_RECOGNIZER parserRecognizer = m_parser->pParser->rec;
    if (parserRecognizer->displayRecognitionError != &DisplayParserError)
    {
        t_parserDisplay = parserRecognizer->displayRecognitionError;
        parserRecognizer->displayRecognitionError = &DisplayParserError;
    }

    if (GetMaxNesting() > kMaxNesting)
        return false;

    FormulaParser_expression_return result = m_parser->expression(m_parser);
    m_root = result.tree;
    m_errorCount = int(parserRecognizer->state->errorCount);
    if (m_errorCount != 0 || m_root == nullptr)
        return false;
    return GetTreeDepth(GetRoot(), kMaxTreeDepth) <= kMaxTreeDepth;
}

int CFormulaRecognizer::GetMaxNesting() const
{
    // Lexes the whole text (the token stream would do so on the parser's first look-ahead anyway).
    pANTLR3_VECTOR tokens = m_tokens->getTokens(m_tokens);
    if (tokens == nullptr)
        return 0;
    int depth = 0;
    int maxDepth = 0;
    ANTLR3_UINT32 count = tokens->size(tokens);
    for (ANTLR3_UINT32 i = 0; i < count; ++i)
    {
        auto token = static_cast<pANTLR3_COMMON_TOKEN>(tokens->get(tokens, i));
        if (token == nullptr || token->getChannel(token) != ANTLR3_TOKEN_DEFAULT_CHANNEL)
            continue;
        ANTLR3_UINT32 type = token->getType(token);
        if (type == ANTLR3_UINT32(FormulaToken::LeftParen))
            maxDepth = std::max(maxDepth, ++depth);
        else if (type == ANTLR3_UINT32(FormulaToken::RightParen) && depth > 0)
            --depth;
    }
    return maxDepth;
}

int CFormulaRecognizer::GetTreeDepth(CFormulaNode root, int limit)
{
    if (root.IsNull())
        return 0;
    std::vector<std::pair<CFormulaNode, int>> pending{{root, 1}};
    int maxDepth = 0;
    while (!pending.empty())
    {
        auto [node, depth] = pending.back();
        pending.pop_back();
        maxDepth = std::max(maxDepth, depth);
        if (maxDepth > limit)
            break;
        int count = node.GetChildCount();
        for (int i = 0; i < count; ++i)
            pending.emplace_back(node.GetChild(i), depth + 1);
    }
    return maxDepth;
}

void CFormulaRecognizer::Release()
{
    // The tree lives in the parser's tree factory: it goes with the parser.
    m_root = nullptr;
    if (m_parser != nullptr)
        m_parser->free(m_parser);
    if (m_tokens != nullptr)
        m_tokens->free(m_tokens);
    if (m_lexer != nullptr)
        m_lexer->free(m_lexer);
    if (m_input != nullptr)
        m_input->close(m_input);
    m_parser = nullptr;
    m_tokens = nullptr;
    m_lexer = nullptr;
    m_input = nullptr;
}

}  // namespace Tarsk::Math

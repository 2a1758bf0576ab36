#include "math/formula/FormulaRecognizer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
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

struct CFormulaRuntime
{
    pANTLR3_INPUT_STREAM input = nullptr;
    pFormulaLexer lexer = nullptr;
    pANTLR3_COMMON_TOKEN_STREAM tokens = nullptr;
    pFormulaParser parser = nullptr;

    CFormulaRuntime() = default;
    CFormulaRuntime(const CFormulaRuntime&) = delete;
    CFormulaRuntime& operator=(const CFormulaRuntime&) = delete;

    ~CFormulaRuntime()
    {
        if (parser != nullptr)
            parser->free(parser);
        if (tokens != nullptr)
            tokens->free(tokens);
        if (lexer != nullptr)
            lexer->free(lexer);
        if (input != nullptr)
            input->close(input);
    }

    // The runtime reads the text in place and never writes to it.
    static pANTLR3_UINT8 AsText(const char* text) { return reinterpret_cast<pANTLR3_UINT8>(const_cast<char*>(text)); }

    bool Build(const char* formula, size_t length, const char* name)
    {
        input = antlr3StringStreamNew(AsText(formula), ANTLR3_ENC_8BIT, ANTLR3_UINT32(length), AsText(name));
        if (input == nullptr)
            return false;
        lexer = FormulaLexerNew(input);
        if (lexer == nullptr)
            return false;
        tokens = antlr3CommonTokenStreamSourceNew(ANTLR3_SIZE_HINT, TOKENSOURCE(lexer));
        if (tokens == nullptr)
            return false;
        parser = FormulaParserNew(tokens);
        return parser != nullptr;
    }

    // Points every stage at a new text and clears what the last recognition left in them.
    void Restart(const char* formula, size_t length, const char* name)
    {
        input->reuse(input, AsText(formula), ANTLR3_UINT32(length), AsText(name));
        lexer->reset(lexer);
        tokens->reset(tokens);
        parser->reset(parser);
        // The lexer's reset rewinds its token factory; the parser's (PARAM and NEGATE tokens) is its own.
        pANTLR3_TOKEN_FACTORY parserTokens = parser->adaptor->tokenFactory;
        if (parserTokens != nullptr)
            parserTokens->reset(parserTokens);
    }

    // The tree factory has no reset of its own and keeps every node it made. Once it has grown past its
    // first pool of nodes, or a few of its smaller pools of child lists, it is replaced (the trees it made
    // died with their recognizers). Making one costs about as much as a few recognitions.
    static constexpr ANTLR3_INT32 kKeptListPools = 4;
    bool TrimTreeFactory()
    {
        pANTLR3_COMMON_TREE_ADAPTOR adaptor = GetTreeAdaptor();
        if (adaptor == nullptr)
            return false;
        pANTLR3_ARBORETUM trees = adaptor->arboretum;
        if (trees->thisPool == 0 && (trees->vFactory == nullptr || trees->vFactory->thisPool < kKeptListPools))
            return true;
        pANTLR3_ARBORETUM fresh = antlr3ArboretumNew(parser->adaptor->strFactory);
        if (fresh == nullptr)
            return false;
        trees->close(trees);
        adaptor->arboretum = fresh;
        return true;
    }

    pANTLR3_COMMON_TREE_ADAPTOR GetTreeAdaptor() const
    {
        auto adaptor = static_cast<pANTLR3_COMMON_TREE_ADAPTOR>(parser->adaptor->super);
        return adaptor != nullptr && adaptor->arboretum != nullptr ? adaptor : nullptr;
    }

    // The runtime's resets rewind positions, error counts and token pools, but the string factory only
    // grows. A set is kept while its pools still fit in their first one and its strings in a budget (a
    // bounded size per thread), and only after a recognition that left no error state behind; otherwise
    // it is freed and the next recognition builds a fresh one.
    bool PrepareToKeep()
    {
        for (pANTLR3_BASE_RECOGNIZER recognizer : {lexer->pLexer->rec, parser->pParser->rec})
        {
            pANTLR3_RECOGNIZER_SHARED_STATE state = recognizer->state;
            if (state->error || state->failed || state->exception != nullptr || state->errorCount != 0)
                return false;
        }
        pANTLR3_TOKEN_FACTORY lexerTokens = lexer->pLexer->rec->state->tokFactory;
        if (lexerTokens != nullptr && lexerTokens->thisPool > 0)
            return false;
        if (parser->adaptor->tokenFactory != nullptr && parser->adaptor->tokenFactory->thisPool > 0)
            return false;
        if (!TrimTreeFactory())
            return false;
        pANTLR3_VECTOR strings = input->strFactory != nullptr ? input->strFactory->strings : nullptr;
        return strings == nullptr || strings->count <= kMaxKeptStrings;
    }

    static constexpr ANTLR3_UINT32 kMaxKeptStrings = 4096;
};

namespace
{

// One spare set for the whole module, taken and given back by whichever thread compiles. Plain atomics,
// which need no exit handler and can be read at any time; the closer below frees the spare when the module's
// static objects go and stops anything from being kept after that. (Not one per thread: a thread-local
// object with a destructor would keep the module loaded for as long as a host's thread that compiled a
// formula lives.)
std::atomic<CFormulaRuntime*> s_spareRuntime{nullptr};
std::atomic<bool> s_spareClosed{false};

struct CSpareRuntimeCloser
{
    ~CSpareRuntimeCloser()
    {
        s_spareClosed.store(true);
        delete s_spareRuntime.exchange(nullptr);
    }
} s_spareCloser;

CFormulaRuntime* AcquireRuntime(const char* formula, size_t length, const char* name)
{
    if (CFormulaRuntime* spare = s_spareRuntime.exchange(nullptr))
    {
        spare->Restart(formula, length, name);
        return spare;
    }
    auto runtime = new (std::nothrow) CFormulaRuntime;
    if (runtime != nullptr && !runtime->Build(formula, length, name))
    {
        delete runtime;
        runtime = nullptr;
    }
    return runtime;
}

void RecycleRuntime(CFormulaRuntime* runtime)
{
    if (runtime == nullptr)
        return;
    if (!s_spareClosed.load() && runtime->PrepareToKeep())
    {
        CFormulaRuntime* empty = nullptr;
        if (s_spareRuntime.compare_exchange_strong(empty, runtime))
        {
            // The closer may have run in between: then nothing may stay.
            if (s_spareClosed.load())
                delete s_spareRuntime.exchange(nullptr);
            return;
        }
    }
    delete runtime;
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
    // The tree lives in the parser's tree factory: it goes with the runtime.
    m_root = nullptr;
    RecycleRuntime(m_runtime);
    m_runtime = nullptr;
}

bool CFormulaRecognizer::Parse(const char* formula, size_t length)
{
    std::string name(formula, std::min(length, kMaxStreamNameLength));
    if (length > kMaxStreamNameLength)
        name += "...";

    m_runtime = AcquireRuntime(formula, length, name.c_str());
    if (m_runtime == nullptr)
        return false;
    pFormulaParser parser = m_runtime->parser;

    pANTLR3_BASE_RECOGNIZER lexerRecognizer = m_runtime->lexer->pLexer->rec;
    if (lexerRecognizer->displayRecognitionError != &DisplayLexerError)
    {
        t_lexerDisplay = lexerRecognizer->displayRecognitionError;
        lexerRecognizer->displayRecognitionError = &DisplayLexerError;
    }
    pANTLR3_BASE_RECOGNIZER parserRecognizer = parser->pParser->rec;
    if (parserRecognizer->displayRecognitionError != &DisplayParserError)
    {
        t_parserDisplay = parserRecognizer->displayRecognitionError;
        parserRecognizer->displayRecognitionError = &DisplayParserError;
    }

    if (GetMaxNesting() > kMaxNesting)
        return false;

    FormulaParser_expression_return result = parser->expression(parser);
    m_root = result.tree;
    m_errorCount = int(parserRecognizer->state->errorCount);
    if (m_errorCount != 0 || m_root == nullptr)
        return false;
    return GetTreeDepth(GetRoot(), kMaxTreeDepth) <= kMaxTreeDepth;
}

int CFormulaRecognizer::GetMaxNesting() const
{
    // Lexes the whole text (the token stream would do so on the parser's first look-ahead anyway).
    pANTLR3_COMMON_TOKEN_STREAM stream = m_runtime->tokens;
    pANTLR3_VECTOR tokens = stream->getTokens(stream);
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

}  // namespace Tarsk::Math

#pragma once
// One recognition of a formula text: the generated lexer and tree-building parser run over the text in
// place. The tree belongs to the recognizer and lives exactly as long as it. The ANTLR runtime stays out of
// this header: its macros would leak into every includer.
//
// Building the runtime's objects costs far more than recognizing a short formula (their token and tree
// pools are large), so each thread keeps one set and resets it between recognitions; a recognizer that
// starts while another lives on the same thread builds its own set.

#include <cstddef>

struct ANTLR3_BASE_TREE_struct;

namespace Tarsk::Math
{

// The runtime's objects of one recognition (input stream, lexer, token stream, parser).
struct CFormulaRuntime;

// A node of a recognized formula tree, a plain view valid while its recognizer lives.
class CFormulaNode
{
public:
    CFormulaNode() = default;
    explicit CFormulaNode(ANTLR3_BASE_TREE_struct* tree) : m_tree(tree) {}

    bool IsNull() const { return m_tree == nullptr; }
    // A FormulaToken type; 0 for a null node.
    int GetType() const;
    // The text as written ("PARAM" and "NEGATE" for the parser's own nodes); null when the node has none.
    const char* GetText() const;
    int GetChildCount() const;
    // A null node for an index out of range.
    CFormulaNode GetChild(int index) const;

private:
    ANTLR3_BASE_TREE_struct* m_tree = nullptr;
};

class CFormulaRecognizer
{
public:
    // Longer texts are rejected before lexing: a formula is one skin attribute, and every token costs the
    // runtime a few hundred bytes.
    static constexpr size_t kMaxFormulaLength = 64 * 1024;
    // The generated parser recurses about ten rules deep per parenthesis; deeper nesting is rejected before
    // parsing so that no text can exhaust the stack.
    static constexpr int kMaxNesting = 64;
    // Deeper trees are rejected before they are built: building, evaluating, cloning and freeing the
    // function objects all recurse once per level, and a long operator chain leans its tree to the left.
    static constexpr int kMaxTreeDepth = 1000;

    // Recognizes formula (zero-terminated; null is rejected).
    explicit CFormulaRecognizer(const char* formula);
    ~CFormulaRecognizer();
    CFormulaRecognizer(const CFormulaRecognizer&) = delete;
    CFormulaRecognizer& operator=(const CFormulaRecognizer&) = delete;

    // True when the parser reported no syntax error and the text stayed within the bounds above.
    bool IsAccepted() const { return m_accepted; }
    // The syntax errors the parser counted (lexer errors are not counted).
    int GetErrorCount() const { return m_errorCount; }
    // The root of the tree; null when the text was not parsed at all.
    CFormulaNode GetRoot() const { return CFormulaNode(m_root); }

    // The depth of a tree (a single node is 1), computed without recursion; stops counting past limit.
    static int GetTreeDepth(CFormulaNode root, int limit);

private:
    bool Parse(const char* formula, size_t length);
    int GetMaxNesting() const;

    CFormulaRuntime* m_runtime = nullptr;
    ANTLR3_BASE_TREE_struct* m_root = nullptr;
    int m_errorCount = 0;
    bool m_accepted = false;
};

}  // namespace Tarsk::Math

#pragma once
// Builders turn a recognized formula tree into function objects, one object per node: constants for a
// formula without variables, curves for one variable, surfaces for two. There is no folding: the result
// is evaluated by walking the object tree. Every result belongs to the caller; a failure anywhere in the
// tree gives null and leaves nothing behind.

#include "core/CharString.h"
#include "math/Function.h"
#include "math/formula/FormulaRecognizer.h"

namespace Tarsk::Math
{

// The base of the builders, over the result interface T (IConstant, IFunction or IBinaryFunction).
// Builders live on the stack of one compile operation.
template <class T>
class TLocalFormulaBuilder
{
public:
    // The object of a PARAM node.
    virtual T* BuildParameter(const CFormulaNode& node) = 0;
    // Applies function (owned; freed on failure) to the object built from the node's only child.
    virtual T* BuildComposition(const CFormulaNode& node, IFunction* function) = 0;
    // Calls with one, two and three arguments.
    virtual T* BuildUnaryCall(const CFormulaNode& node) = 0;
    virtual T* BuildBinaryCall(const CFormulaNode& node) = 0;
    virtual T* BuildTernaryCall(const CFormulaNode& node) = 0;

    // Dispatch on the node's token type.
    T* Build(const CFormulaNode& node);
    // Combines the objects built from the node's two children with function (owned; freed on failure).
    T* BuildCombination(const CFormulaNode& node, IBinaryFunction* function);

protected:
    ~TLocalFormulaBuilder() = default;

    // Helpers shared by the concrete builders.
    T* ComposeBuiltIn(const CFormulaNode& node);
    T* CombineBuiltIn(const CFormulaNode& node);
    static T* MakeConstant(double value);
};

extern template class TLocalFormulaBuilder<IConstant>;
extern template class TLocalFormulaBuilder<IFunction>;
extern template class TLocalFormulaBuilder<IBinaryFunction>;

// A formula without variables; "pi" is the only name it knows.
class CConstantFormulaBuilder : public TLocalFormulaBuilder<IConstant>
{
public:
    IConstant* BuildParameter(const CFormulaNode& node) override;
    IConstant* BuildComposition(const CFormulaNode& node, IFunction* function) override;
    IConstant* BuildUnaryCall(const CFormulaNode& node) override;
    IConstant* BuildBinaryCall(const CFormulaNode& node) override;
    IConstant* BuildTernaryCall(const CFormulaNode& node) override;
};

// A function of the variable variableName (null: the empty name, which no identifier matches).
class CFunctionFormulaBuilder : public TLocalFormulaBuilder<IFunction>
{
public:
    explicit CFunctionFormulaBuilder(const char* variableName);

    IFunction* BuildParameter(const CFormulaNode& node) override;
    IFunction* BuildComposition(const CFormulaNode& node, IFunction* function) override;
    IFunction* BuildUnaryCall(const CFormulaNode& node) override;
    IFunction* BuildBinaryCall(const CFormulaNode& node) override;
    IFunction* BuildTernaryCall(const CFormulaNode& node) override;

    const char* GetVariableName() const { return m_variableName.GetCString(); }

protected:
    Core::CCharString m_variableName;
};

// A function of the variables named "x" and "y" unless the derived builder renames them.
class CBinaryFunctionFormulaBuilder : public TLocalFormulaBuilder<IBinaryFunction>
{
public:
    CBinaryFunctionFormulaBuilder();

    IBinaryFunction* BuildParameter(const CFormulaNode& node) override;
    IBinaryFunction* BuildComposition(const CFormulaNode& node, IFunction* function) override;
    IBinaryFunction* BuildUnaryCall(const CFormulaNode& node) override;
    IBinaryFunction* BuildBinaryCall(const CFormulaNode& node) override;
    IBinaryFunction* BuildTernaryCall(const CFormulaNode& node) override;

    const char* GetXName() const { return m_xName.GetCString(); }
    const char* GetYName() const { return m_yName.GetCString(); }

protected:
    Core::CCharString m_xName;
    Core::CCharString m_yName;
};

// The built-in calls: a new clone of the library function of that name and argument count, or null.
IFunction* CreateBuiltInUnaryFunction(const char* name);
IBinaryFunction* CreateBuiltInBinaryFunction(const char* name);
bool IsBuiltInUnaryFunction(const char* name);
bool IsBuiltInBinaryFunction(const char* name);

// π as the formulas know it.
constexpr double kFormulaPi = 3.141592653589793;

}  // namespace Tarsk::Math

#pragma once
// Builders of parametrized formulas: like their bases, but a name that is neither "pi" nor a variable
// becomes a parameter, and a call of one or two arguments that is not a built-in of that arity a function
// parameter. Every use is recorded in the target parametrized function while the tree is built.

#include "math/formula/FormulaBuilder.h"
#include "math/formula/ParametrizedFunction.h"

namespace Tarsk::Math
{

template <class T>
struct TFormulaBuilderBase;
template <>
struct TFormulaBuilderBase<IConstant>
{
    using Type = CConstantFormulaBuilder;
};
template <>
struct TFormulaBuilderBase<IFunction>
{
    using Type = CFunctionFormulaBuilder;
};
template <>
struct TFormulaBuilderBase<IBinaryFunction>
{
    using Type = CBinaryFunctionFormulaBuilder;
};

template <class T>
class TParametrizedFunctionFormulaBuilder : public TFormulaBuilderBase<T>::Type
{
public:
    using Base = typename TFormulaBuilderBase<T>::Type;

    template <class... TArgs>
    explicit TParametrizedFunctionFormulaBuilder(TArgs... args) : Base(args...)
    {
    }

    // The parametrized function that records the uses (not owned; null records nothing and fails names).
    void SetTarget(TParametrizedFunction<T>* target) { m_target = target; }
    TParametrizedFunction<T>* GetTarget() const { return m_target; }

    T* BuildParameter(const CFormulaNode& node) override;
    T* BuildUnaryCall(const CFormulaNode& node) override;
    T* BuildBinaryCall(const CFormulaNode& node) override;

protected:
    TParametrizedFunction<T>* m_target = nullptr;
};

extern template class TParametrizedFunctionFormulaBuilder<IConstant>;
extern template class TParametrizedFunctionFormulaBuilder<IFunction>;
extern template class TParametrizedFunctionFormulaBuilder<IBinaryFunction>;

class CParametrizedFunctionFormulaBuilder : public TParametrizedFunctionFormulaBuilder<IFunction>
{
public:
    // A null name is the empty name, which no identifier matches.
    explicit CParametrizedFunctionFormulaBuilder(const char* variableName)
        : TParametrizedFunctionFormulaBuilder<IFunction>(variableName)
    {
    }
};

class CParametrizedBinaryFunctionFormulaBuilder : public TParametrizedFunctionFormulaBuilder<IBinaryFunction>
{
public:
    // Null names are empty names.
    CParametrizedBinaryFunctionFormulaBuilder(const char* xName, const char* yName)
    {
        m_xName = xName;
        m_yName = yName;
    }
};

}  // namespace Tarsk::Math

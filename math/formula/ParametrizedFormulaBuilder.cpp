#include "math/formula/ParametrizedFormulaBuilder.h"

#include <memory>

namespace Tarsk::Math
{

template <class T>
T* TParametrizedFunctionFormulaBuilder<T>::BuildParameter(const CFormulaNode& node)
{
    if (T* known = Base::BuildParameter(node))
        return known;
    const char* name = node.GetChildCount() == 1 ? node.GetChild(0).GetText() : nullptr;
    if (m_target == nullptr || name == nullptr || *name == '\0')
        return nullptr;
    auto occurrence = std::make_unique<typename TParametrizedFunction<T>::ParameterObject>(0.0);
    m_target->AddParameter(name, occurrence.get());
    return occurrence.release();
}

template <class T>
T* TParametrizedFunctionFormulaBuilder<T>::BuildUnaryCall(const CFormulaNode& node)
{
    const char* name = node.GetText();
    if (node.GetChildCount() != 1 || name == nullptr)
        return nullptr;
    // A built-in is never retried as a parameter when its argument fails: the argument would fail again,
    // and nested calls would be built once per way of failing.
    if (IsBuiltInUnaryFunction(name))
        return Base::BuildUnaryCall(node);
    if (m_target == nullptr || *name == '\0')
        return nullptr;
    // Recorded before the argument is built: an outer use comes first in the name's list.
    auto proxy = std::make_unique<CFunctionProxy>();
    m_target->AddFunctionParameter(name, proxy.get());
    return this->BuildComposition(node, proxy.release());
}

template <class T>
T* TParametrizedFunctionFormulaBuilder<T>::BuildBinaryCall(const CFormulaNode& node)
{
    const char* name = node.GetText();
    if (node.GetChildCount() != 2 || name == nullptr)
        return nullptr;
    if (IsBuiltInBinaryFunction(name))
        return Base::BuildBinaryCall(node);
    if (m_target == nullptr || *name == '\0')
        return nullptr;
    auto proxy = std::make_unique<CBinaryFunctionProxy>();
    m_target->AddBinaryFunctionParameter(name, proxy.get());
    return this->BuildCombination(node, proxy.release());
}

template class TParametrizedFunctionFormulaBuilder<IConstant>;
template class TParametrizedFunctionFormulaBuilder<IFunction>;
template class TParametrizedFunctionFormulaBuilder<IBinaryFunction>;

}  // namespace Tarsk::Math

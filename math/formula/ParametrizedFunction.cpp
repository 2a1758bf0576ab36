/*
 * Keeps, for each name in a compiled formula, the list of tree objects that stand for it, and
 * writes a new value or function to all of them at once. Three maps hold the lists, one per kind
 * of parameter, filled through the Add methods while the tree is built. The setters look a name up
 * and walk its list; the iterators only expose the keys. The lists borrow pointers from the tree
 * in m_function, so they are emptied whenever that tree is deleted.
 */
#include "math/formula/ParametrizedFunction.h"

#include <memory>

namespace Tarsk::Math
{

namespace
{

template <class TMap>
Containers::IConstValueIterator<const char*>* CreateNamesIterator(const TMap& map)
{
    return new Containers::TStdConstValueIterator<TMap, const char*, TCharStringKeyAccess>(map);
}

template <class TMap, class TObject>
void AddOccurrence(TMap& map, const char* name, TObject* occurrence)
{
    // Such a use is silently left out, so no setter can reach it later.
    if (name == nullptr || *name == '\0' || occurrence == nullptr)
        return;
    // The first use of a name creates its list and later uses append to it: a name used three
    // times ends up with one key and three pointers.
    map[Core::CCharString(name)].push_back(occurrence);
}

// Gives every proxy of a name one clone of function: the first proxy owns it, the others borrow it.
template <class TMap, class TFunction>
bool SetProxies(const TMap& map, const char* name, const TFunction& function)
{
    if (name == nullptr)
        return false;
    auto found = map.find(Core::CCharString(name));
    if (found == map.end() || found->second.empty())
        return false;
    // The proxies get a copy, so the caller's function need not outlive this call. If cloning
    // yields null, the proxies keep what they had.
    std::unique_ptr<TFunction> clone(function.Clone());
    if (clone == nullptr)
        return false;
    const TFunction* shared = clone.get();
    bool first = true;
    for (auto* proxy : found->second)
    {
        // For three uses the flag goes true, false, false, so the clone has exactly one owner. The
        // unique_ptr lets go only after that owner has taken it.
        proxy->SetFunction(shared, first);
        if (first)
            clone.release();
        first = false;
    }
    return true;
}

}  // namespace

template <class T>
TParametrizedFunction<T>::~TParametrizedFunction()
{
    m_parameters.clear();
    m_functionParameters.clear();
    m_binaryFunctionParameters.clear();
    delete m_function;
}

template <class T>
bool TParametrizedFunction<T>::SetParameter(const char* name, double value)
{
    // Checked first because the key is built from the name.
    if (name == nullptr)
        return false;
    auto found = m_parameters.find(Core::CCharString(name));
    if (found == m_parameters.end())
        return false;
    bool set = false;
    for (ParameterObject* occurrence : found->second)
    {
        occurrence->SetValue(value);
        set = true;
    }
    return set;
}

template <class T>
bool TParametrizedFunction<T>::SetFunctionParameter(const char* name, const IFunction& function)
{
    return SetProxies(m_functionParameters, name, function);
}

template <class T>
bool TParametrizedFunction<T>::SetBinaryFunctionParameter(const char* name, const IBinaryFunction& function)
{
    return SetProxies(m_binaryFunctionParameters, name, function);
}

template <class T>
Containers::IConstValueIterator<const char*>* TParametrizedFunction<T>::CreateParametersIterator() const
{
    return CreateNamesIterator(m_parameters);
}

template <class T>
Containers::IConstValueIterator<const char*>* TParametrizedFunction<T>::CreateFunctionParametersIterator() const
{
    return CreateNamesIterator(m_functionParameters);
}

template <class T>
Containers::IConstValueIterator<const char*>* TParametrizedFunction<T>::CreateBinaryFunctionParametersIterator() const
{
    return CreateNamesIterator(m_binaryFunctionParameters);
}

template <class T>
void TParametrizedFunction<T>::SetFunction(T* function)
{
    // Without this test, passing the current tree again would delete it and then store the
    // dangling pointer.
    if (function == m_function)
        return;
    // The recorded uses point into the tree being released: forget them rather than let a setter write
    // into freed objects.
    if (m_function != nullptr)
    {
        // Skipped when the first tree is set, so the uses recorded while it was being built
        // survive.
        m_parameters.clear();
        m_functionParameters.clear();
        m_binaryFunctionParameters.clear();
    }
    delete m_function;
    m_function = function;
}

template <class T>
void TParametrizedFunction<T>::AddParameter(const char* name, ParameterObject* occurrence)
{
    AddOccurrence(m_parameters, name, occurrence);
}

template <class T>
void TParametrizedFunction<T>::AddFunctionParameter(const char* name, CFunctionProxy* occurrence)
{
    AddOccurrence(m_functionParameters, name, occurrence);
}

template <class T>
void TParametrizedFunction<T>::AddBinaryFunctionParameter(const char* name, CBinaryFunctionProxy* occurrence)
{
    AddOccurrence(m_binaryFunctionParameters, name, occurrence);
}

// These match the extern template declarations in the header; another T also needs its own
// TParameterConstant specialisation.
template class TParametrizedFunction<IConstant>;
template class TParametrizedFunction<IFunction>;
template class TParametrizedFunction<IBinaryFunction>;

}  // namespace Tarsk::Math

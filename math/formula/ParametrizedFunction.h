#pragma once
// A compiled formula whose free names are parameters set by name after compilation: plain names hold a
// number (0 until set), names called with one argument a function of one variable (the identity until
// set), names called with two arguments a function of two variables (their average until set). Each use
// of a name in the formula is its own object in the compiled tree; the parametrized function keeps, per
// name, the list of those objects and sets them together.
//
// Nothing is locked: setting a parameter changes objects that evaluation reads, so a caller evaluating on
// one thread and setting on another serializes the two.

#include <vector>

#include <boost/unordered_map.hpp>

#include "core/CharString.h"
#include "core/Iterator.h"
#include "core/StringHash.h"
#include "math/BinaryFunctionProxy.h"
#include "math/Constant.h"
#include "math/Function.h"
#include "math/FunctionProxy.h"

namespace Tarsk::Math
{

template <class T>
class TIParametrizedFunction
{
public:
    // The compiled formula, owned by the parametrized function.
    virtual const T* GetFunction() const = 0;
    // Each answers false for a null name or a name the formula does not use as that kind of parameter.
    virtual bool SetParameter(const char* name, double value) = 0;
    // The function is only cloned, once for all the uses of the name.
    virtual bool SetFunctionParameter(const char* name, const IFunction& function) = 0;
    virtual bool SetBinaryFunctionParameter(const char* name, const IBinaryFunction& function) = 0;
    // Name iterators, owned by the caller; they must not outlive the parametrized function. Every name is
    // listed once, in no particular order.
    virtual Containers::IConstValueIterator<const char*>* CreateParametersIterator() const = 0;
    virtual Containers::IConstValueIterator<const char*>* CreateFunctionParametersIterator() const = 0;
    virtual Containers::IConstValueIterator<const char*>* CreateBinaryFunctionParametersIterator() const = 0;
    virtual ~TIParametrizedFunction() {}
};

// The constant object that stands for a plain-name parameter in a formula of each kind.
template <class T>
struct TParameterConstant;
template <>
struct TParameterConstant<IConstant>
{
    using Type = CConstant;
};
template <>
struct TParameterConstant<IFunction>
{
    using Type = CConstantFunction;
};
template <>
struct TParameterConstant<IBinaryFunction>
{
    using Type = CConstantBinaryFunction;
};

// Hands out a map entry's name as a C string (valid while the map lives).
struct TCharStringKeyAccess
{
    template <class TPair>
    static const char* Get(const TPair& entry)
    {
        return entry.first.GetCString();
    }
};

template <class T>
class TParametrizedFunction : public virtual TIParametrizedFunction<T>
{
public:
    using ParameterObject = typename TParameterConstant<T>::Type;
    template <class TObject>
    using TOccurrences = boost::unordered_map<Core::CCharString, std::vector<TObject*>, CoreUtilities::CCharStringHash,
                                              CoreUtilities::CCharStringEquals>;
    using ParametersMap = TOccurrences<ParameterObject>;
    using FunctionParametersMap = TOccurrences<CFunctionProxy>;
    using BinaryFunctionParametersMap = TOccurrences<CBinaryFunctionProxy>;

    TParametrizedFunction() = default;
    TParametrizedFunction(const TParametrizedFunction&) = delete;
    TParametrizedFunction& operator=(const TParametrizedFunction&) = delete;
    // The lists go first (they only point into the tree), then the compiled tree with every occurrence.
    ~TParametrizedFunction() override;

    const T* GetFunction() const override { return m_function; }
    bool SetParameter(const char* name, double value) override;
    bool SetFunctionParameter(const char* name, const IFunction& function) override;
    bool SetBinaryFunctionParameter(const char* name, const IBinaryFunction& function) override;
    Containers::IConstValueIterator<const char*>* CreateParametersIterator() const override;
    Containers::IConstValueIterator<const char*>* CreateFunctionParametersIterator() const override;
    Containers::IConstValueIterator<const char*>* CreateBinaryFunctionParametersIterator() const override;

    // Takes ownership of the compiled tree, releasing the previous one unless it is the same object. The
    // uses recorded for a replaced tree are dropped with it.
    virtual void SetFunction(T* function);

    // Used by the builders while they build the tree: records one more use of a name.
    void AddParameter(const char* name, ParameterObject* occurrence);
    void AddFunctionParameter(const char* name, CFunctionProxy* occurrence);
    void AddBinaryFunctionParameter(const char* name, CBinaryFunctionProxy* occurrence);

private:
    ParametersMap m_parameters;
    FunctionParametersMap m_functionParameters;
    BinaryFunctionParametersMap m_binaryFunctionParameters;
    T* m_function = nullptr;
};

extern template class TParametrizedFunction<IConstant>;
extern template class TParametrizedFunction<IFunction>;
extern template class TParametrizedFunction<IBinaryFunction>;

}  // namespace Tarsk::Math

#pragma once
// The compile operations of formula text. Every result belongs to the caller; every failure (null text, a
// text the grammar rejects, a literal or name without meaning, a call of the wrong arity) gives null and
// reports nothing: callers say it in their own words.

#include "math/Function.h"
#include "math/formula/FormulaBuilder.h"
#include "math/formula/ParametrizedFunction.h"

namespace Tarsk::Math
{

class CFormulaCompiler
{
public:
    // A formula without variables.
    static IConstant* CompileConstant(const char* formula);
    // A function of variableName (null: no variable).
    static IFunction* CompileFunction(const char* formula, const char* variableName);

    // Free names become parameters set by name; null names mean no variable.
    static TIParametrizedFunction<IConstant>* CompileParametrizedConstant(const char* formula);
    static TIParametrizedFunction<IFunction>* CompileParametrizedFunction(const char* formula,
                                                                          const char* variableName);
    static TIParametrizedFunction<IBinaryFunction>* CompileParametrizedBinaryFunction(const char* formula,
                                                                                      const char* xName,
                                                                                      const char* yName);

    // The step they share: recognizes formula and, when accepted, builds its tree with builder.
    template <class T>
    static T* CompileWithBuilder(TLocalFormulaBuilder<T>& builder, const char* formula);
};

extern template IConstant* CFormulaCompiler::CompileWithBuilder<IConstant>(TLocalFormulaBuilder<IConstant>&,
                                                                           const char*);
extern template IFunction* CFormulaCompiler::CompileWithBuilder<IFunction>(TLocalFormulaBuilder<IFunction>&,
                                                                           const char*);
extern template IBinaryFunction* CFormulaCompiler::CompileWithBuilder<IBinaryFunction>(
    TLocalFormulaBuilder<IBinaryFunction>&, const char*);

}  // namespace Tarsk::Math

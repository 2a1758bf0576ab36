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
    // A compiled function is stored in documents as a typed object: its class id and, nested, its own
    // values, which nest its operands in turn. A document is read back only when no element nests deeper
    // than kMaxXmlElementDepth, so the compiler refuses a formula whose stored form, written as a typed
    // object, nests more levels than this; the levels that remain are room for the documents that hold
    // one (a plug-in state keeps its input curves two levels below its root).
    static constexpr int kMaxStoredDepth = 80;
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

    // The levels the typed-object form of the function nests (the typed object's own element counts as one);
    // stops counting past limit.
    static int GetStoredDepth(const Serialization::ITypeSerializable& function, int limit);

    // The step they share: recognizes formula and, when accepted, builds its tree with builder; a tree
    // whose stored form nests deeper than kMaxStoredDepth gives null.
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

#include "math/formula/FormulaCompiler.h"

#include <memory>
#include <new>

#include "math/formula/FormulaRecognizer.h"
#include "math/formula/ParametrizedFormulaBuilder.h"

namespace Tarsk::Math
{

namespace
{

template <class T, class TBuilder>
TIParametrizedFunction<T>* CompileParametrized(TBuilder& builder, const char* formula)
{
    try
    {
        auto parametrized = std::make_unique<TParametrizedFunction<T>>();
        builder.SetTarget(parametrized.get());
        T* function = CFormulaCompiler::CompileWithBuilder<T>(builder, formula);
        builder.SetTarget(nullptr);
        if (function == nullptr)
            return nullptr;
        parametrized->SetFunction(function);
        return parametrized.release();
    }
    catch (...)
    {
        return nullptr;
    }
}

}  // namespace

template <class T>
T* CFormulaCompiler::CompileWithBuilder(TLocalFormulaBuilder<T>& builder, const char* formula)
{
    if (formula == nullptr)
        return nullptr;
    try
    {
        CFormulaRecognizer recognizer(formula);
        if (!recognizer.IsAccepted())
            return nullptr;
        return builder.Build(recognizer.GetRoot());
    }
    catch (...)
    {
        return nullptr;
    }
}

template IConstant* CFormulaCompiler::CompileWithBuilder<IConstant>(TLocalFormulaBuilder<IConstant>&, const char*);
template IFunction* CFormulaCompiler::CompileWithBuilder<IFunction>(TLocalFormulaBuilder<IFunction>&, const char*);
template IBinaryFunction* CFormulaCompiler::CompileWithBuilder<IBinaryFunction>(TLocalFormulaBuilder<IBinaryFunction>&,
                                                                                const char*);

IConstant* CFormulaCompiler::CompileConstant(const char* formula)
{
    CConstantFormulaBuilder builder;
    return CompileWithBuilder<IConstant>(builder, formula);
}

IFunction* CFormulaCompiler::CompileFunction(const char* formula, const char* variableName)
{
    CFunctionFormulaBuilder builder(variableName);
    return CompileWithBuilder<IFunction>(builder, formula);
}

TIParametrizedFunction<IConstant>* CFormulaCompiler::CompileParametrizedConstant(const char* formula)
{
    TParametrizedFunctionFormulaBuilder<IConstant> builder;
    return CompileParametrized<IConstant>(builder, formula);
}

TIParametrizedFunction<IFunction>* CFormulaCompiler::CompileParametrizedFunction(const char* formula,
                                                                                const char* variableName)
{
    CParametrizedFunctionFormulaBuilder builder(variableName);
    return CompileParametrized<IFunction>(builder, formula);
}

TIParametrizedFunction<IBinaryFunction>* CFormulaCompiler::CompileParametrizedBinaryFunction(const char* formula,
                                                                                            const char* xName,
                                                                                            const char* yName)
{
    CParametrizedBinaryFunctionFormulaBuilder builder(xName, yName);
    return CompileParametrized<IBinaryFunction>(builder, formula);
}

}  // namespace Tarsk::Math

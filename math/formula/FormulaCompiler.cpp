/*
 * Turns formula text into function objects. The text is recognized into a tree, a builder walks
 * that tree, and the result is kept only if its stored form does not nest too deeply. The public
 * operations differ in the builder they put on the stack; all of them pass through
 * CompileWithBuilder, where an exception becomes null like any other failure. The parametrized
 * ones first create the object that collects the formula's free names, since the builder fills it
 * during the walk, and attach the finished function afterwards.
 */
#include "math/formula/FormulaCompiler.h"

#include <cstdint>
#include <memory>
#include <new>

#include "core/TypeSerializer.h"
#include "core/XmlDataObject.h"
#include "math/formula/FormulaRecognizer.h"
#include "math/formula/ParametrizedFormulaBuilder.h"

namespace Tarsk::Math
{

namespace
{

static_assert(CFormulaCompiler::kMaxStoredDepth < Serialization::kMaxXmlElementDepth,
              "a stored formula must fit in a document");

// Writes nothing: follows the nested objects a writer would store and counts how deep they go. Past the
// limit it refuses to go deeper, so that measuring never recurses further than storing could.
class CStoredDepthProbe : public virtual Serialization::IWriteDataStream
{
public:
    explicit CStoredDepthProbe(int limit) : m_limit(limit) {}

    // Plain values add no level; they report success so that a serializer that stops at a failed
    // write still reaches its nested objects.
    bool WriteBool(const char*, const bool&) override { return true; }
    bool WriteInt(const char*, const int32_t&) override { return true; }
    bool WriteInt64(const char*, const int64_t&) override { return true; }
    bool WriteFloat(const char*, const float&) override { return true; }
    bool WriteDouble(const char*, const double&) override { return true; }
    bool WriteString(const char*, const char*) override { return true; }
    bool WriteData(const char*, const void*, uint64_t) override { return true; }
    bool WriteObject(const char*, const Serialization::ISerialize& writer) override
    {
        // With a limit of 2, objects at levels 1 and 2 are entered; a third finds m_depth at 2,
        // sets m_deepest to 3 and is not visited.
        if (m_depth >= m_limit)
        {
            m_deepest = m_limit + 1;
            return false;
        }
        ++m_depth;
        if (m_depth > m_deepest)
            m_deepest = m_depth;
        const bool written = writer.Serialize(*this);
        // Undone after a failed write too, so that a sibling is counted from its parent's level.
        --m_depth;
        return written;
    }
    const Containers::IConstNamedAttributes* GetContext() const override { return nullptr; }

    int GetDeepest() const { return m_deepest; }

private:
    int m_limit;
    int m_depth = 0;
    int m_deepest = 0;
};

template <class T, class TBuilder>
TIParametrizedFunction<T>* CompileParametrized(TBuilder& builder, const char* formula)
{
    try
    {
        auto parametrized = std::make_unique<TParametrizedFunction<T>>();
        // Must precede the build: without a target the builder rejects every free name.
        builder.SetTarget(parametrized.get());
        T* function = CFormulaCompiler::CompileWithBuilder<T>(builder, formula);
        // The builder outlives this call, so it must not keep a pointer to an object that is about
        // to be handed out or destroyed.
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
        // Must stay alive through Build, because the nodes are views into its tree.
        CFormulaRecognizer recognizer(formula);
        if (!recognizer.IsAccepted())
            return nullptr;
        std::unique_ptr<T> function(builder.Build(recognizer.GetRoot()));
        // The recognizer's own bound is on the formula tree and is far looser (1000 levels), so
        // the stored form is measured separately. A refused function is freed by its unique_ptr.
        if (function && GetStoredDepth(*function, kMaxStoredDepth) > kMaxStoredDepth)
            return nullptr;
        return function.release();
    }
    catch (...)
    {
        return nullptr;
    }
}

int CFormulaCompiler::GetStoredDepth(const Serialization::ITypeSerializable& function, int limit)
{
    CStoredDepthProbe probe(limit);
    const Serialization::CTypeSerializer writer(&function);
    // The outermost call counts the typed object itself as level 1. Its result can be ignored
    // because exceeding the limit shows in GetDeepest.
    probe.WriteObject("f", writer);
    return probe.GetDeepest();
}

// The template's body is visible only here, so another result interface needs its own
// instantiation.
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

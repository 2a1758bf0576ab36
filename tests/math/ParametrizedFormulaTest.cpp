/*
 * Checks formulas compiled with free names. Names the compiler does not know become parameters for
 * a number, a one-argument function or a two-argument function, which the caller sets by name
 * before evaluating the tree behind GetFunction. Small helpers drain the name iterators into
 * sorted vectors, so that expectations do not depend on listing order. A curve with a
 * live-instance counter shows when parameter clones appear and vanish. The later tests turn to
 * formulas that must not compile, to swapping the compiled tree and to the iterator calls
 * themselves.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "math/Constant.h"
#include "math/TBinaryFunction.h"
#include "math/TFunction.h"
#include "math/formula/FormulaCompiler.h"

using namespace Tarsk::Math;

namespace
{

using NameIterator = Tarsk::Containers::IConstValueIterator<const char*>;

// The names an iterator lists, sorted (the map's order is no order).
std::vector<std::string> Names(NameIterator* created)
{
    // Takes ownership of the iterator, so callers can pass the result of a Create call directly
    // and need not delete it.
    std::unique_ptr<NameIterator> iterator(created);
    std::vector<std::string> names;
    // First must come before IsDone, as it sets the position. Each name is copied into a
    // std::string, so the result outlives the iterator.
    for (iterator->First(); !iterator->IsDone(); iterator->Next())
        names.emplace_back(iterator->GetCurrent());
    std::sort(names.begin(), names.end());
    return names;
}

// T only selects what the formula evaluates to, so the same helper serves constants, curves and
// surfaces.
template <class T>
std::vector<std::string> Parameters(const TIParametrizedFunction<T>& f)
{
    return Names(f.CreateParametersIterator());
}
template <class T>
std::vector<std::string> FunctionParameters(const TIParametrizedFunction<T>& f)
{
    return Names(f.CreateFunctionParametersIterator());
}
template <class T>
std::vector<std::string> BinaryFunctionParameters(const TIParametrizedFunction<T>& f)
{
    return Names(f.CreateBinaryFunctionParametersIterator());
}

using Strings = std::vector<std::string>;

// A curve that counts its live instances, to see clones made and freed.
class CParametrizedFormulaCountedFunction : public virtual IFunction
{
public:
    // Counts constructor calls minus destructor calls. New instances have to come from the
    // counting constructor or from Clone, which uses it; otherwise a destructor would lower the
    // count for an object that never raised it.
    static inline int s_live = 0;
    explicit CParametrizedFormulaCountedFunction(double factor) : m_factor(factor) { ++s_live; }
    ~CParametrizedFormulaCountedFunction() override { --s_live; }
    bool Serialize(Tarsk::Serialization::IWriteDataStream& /*stream*/) const override { return true; }
    bool DeSerialize(const Tarsk::Serialization::IReadDataStream& /*stream*/) override { return true; }
    const char* GetTypeId() const override { return "{00000000-0000-0000-0000-000000000001}"; }
    // Being linear, nested calls multiply their factors: with 2, f(f(3)) is 12. This makes the
    // number of applications visible in the result.
    double Evaluate(double x) const override { return x * m_factor; }
    IFunction* Clone() const override { return new CParametrizedFormulaCountedFunction(m_factor); }

private:
    double m_factor;
};

TEST(ParametrizedFormula, NamedNumbers)
{
    std::unique_ptr<TIParametrizedFunction<IConstant>> f(CFormulaCompiler::CompileParametrizedConstant("a * 2 + a"));
    ASSERT_NE(f, nullptr);
    // The formula uses a twice but lists it once.
    EXPECT_EQ(Parameters(*f), Strings{"a"});
    EXPECT_TRUE(FunctionParameters(*f).empty());
    EXPECT_TRUE(BinaryFunctionParameters(*f).empty());
    // An unset number parameter evaluates as 0. With a = 3 the same tree gives 3 * 2 + 3 = 9,
    // without compiling again.
    EXPECT_EQ(f->GetFunction()->Evaluate(), 0.0);
    EXPECT_TRUE(f->SetParameter("a", 3.0));
    EXPECT_EQ(f->GetFunction()->Evaluate(), 9.0);
    // Setters report failure by returning false: for an unknown name, for null, for a different
    // case, and for a name known only as a number when a function is offered. The value 9
    // afterwards shows that the rejected calls changed nothing.
    EXPECT_FALSE(f->SetParameter("b", 1.0));
    EXPECT_FALSE(f->SetParameter(nullptr, 1.0));
    EXPECT_FALSE(f->SetParameter("A", 1.0));
    EXPECT_FALSE(f->SetFunctionParameter("a", *GetSquare()));
    EXPECT_EQ(f->GetFunction()->Evaluate(), 9.0);

    // A dot is part of a name, so gain.db is one parameter, while pi is built in and not listed.
    // The result is 4 * 0.5 - 1 + 0 = 1.
    std::unique_ptr<TIParametrizedFunction<IConstant>> several(
        CFormulaCompiler::CompileParametrizedConstant("gain.db * ratio - offset + pi * 0"));
    ASSERT_NE(several, nullptr);
    EXPECT_EQ(Parameters(*several), (Strings{"gain.db", "offset", "ratio"}));
    several->SetParameter("gain.db", 4.0);
    several->SetParameter("ratio", 0.5);
    several->SetParameter("offset", 1.0);
    EXPECT_EQ(several->GetFunction()->Evaluate(), 1.0);
}

TEST(ParametrizedFormula, VariablesAndPiAreNotParameters)
{
    std::unique_ptr<TIParametrizedFunction<IFunction>> f(CFormulaCompiler::CompileParametrizedFunction("x * pi + k", "x"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Parameters(*f), Strings{"k"});
    f->SetParameter("k", 1.0);
    EXPECT_DOUBLE_EQ(f->GetFunction()->Evaluate(2.0), 2.0 * 3.141592653589793 + 1.0);

    // Without a variable name, x is an ordinary parameter. It is still 0, so the argument 5 has no
    // effect and the result is 0 + 1.
    std::unique_ptr<TIParametrizedFunction<IFunction>> noVariable(
        CFormulaCompiler::CompileParametrizedFunction("x + 1", nullptr));
    ASSERT_NE(noVariable, nullptr);
    EXPECT_EQ(Parameters(*noVariable), Strings{"x"});
    EXPECT_EQ(noVariable->GetFunction()->Evaluate(5.0), 1.0);

    std::unique_ptr<TIParametrizedFunction<IBinaryFunction>> surface(
        CFormulaCompiler::CompileParametrizedBinaryFunction("u * v + w", "u", "v"));
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(Parameters(*surface), Strings{"w"});
    surface->SetParameter("w", 1.0);
    EXPECT_EQ(surface->GetFunction()->Evaluate(2.0, 3.0), 7.0);

    // A null name means no variable; equal names mean x.
    std::unique_ptr<TIParametrizedFunction<IBinaryFunction>> onlyX(
        CFormulaCompiler::CompileParametrizedBinaryFunction("x - y", "x", nullptr));
    ASSERT_NE(onlyX, nullptr);
    EXPECT_EQ(Parameters(*onlyX), Strings{"y"});
    // Here y is an unset parameter and not the second variable, so the 3 is ignored: 5 - 0 = 5.
    EXPECT_EQ(onlyX->GetFunction()->Evaluate(5.0, 3.0), 5.0);
    std::unique_ptr<TIParametrizedFunction<IBinaryFunction>> same(
        CFormulaCompiler::CompileParametrizedBinaryFunction("t * 10 + t", "t", "t"));
    ASSERT_NE(same, nullptr);
    // Both uses of t read the first argument: 2 * 10 + 2 = 22. Reading the second would give 77.
    EXPECT_EQ(same->GetFunction()->Evaluate(2.0, 7.0), 22.0);
}

TEST(ParametrizedFormula, FunctionParameters)
{
    std::unique_ptr<TIParametrizedFunction<IFunction>> gain(CFormulaCompiler::CompileParametrizedFunction("gain(x)", "x"));
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(FunctionParameters(*gain), Strings{"gain"});
    EXPECT_TRUE(Parameters(*gain).empty());
    EXPECT_EQ(gain->GetFunction()->Evaluate(2.0), 2.0);  // the identity until set
    EXPECT_TRUE(gain->SetFunctionParameter("gain", *GetSquare()));
    EXPECT_EQ(gain->GetFunction()->Evaluate(2.0), 4.0);
    // Setting again replaces (and frees) the first clone.
    EXPECT_TRUE(gain->SetFunctionParameter("gain", *GetNegate()));
    EXPECT_EQ(gain->GetFunction()->Evaluate(2.0), -2.0);
    // Besides unknown and null names, a mismatch in argument count is refused: gain was used with
    // one argument, so it cannot take a binary function.
    EXPECT_FALSE(gain->SetFunctionParameter("other", *GetSquare()));
    EXPECT_FALSE(gain->SetFunctionParameter(nullptr, *GetSquare()));
    EXPECT_FALSE(gain->SetBinaryFunctionParameter("gain", *GetProduct()));

    std::unique_ptr<TIParametrizedFunction<IFunction>> mix(CFormulaCompiler::CompileParametrizedFunction("mix(x, 1)", "x"));
    ASSERT_NE(mix, nullptr);
    EXPECT_EQ(BinaryFunctionParameters(*mix), Strings{"mix"});
    EXPECT_EQ(mix->GetFunction()->Evaluate(3.0), 2.0);  // the average until set
    EXPECT_TRUE(mix->SetBinaryFunctionParameter("mix", *GetDifference()));
    // The difference 3 - 1 equals the earlier average (3 + 1) / 2, so this value alone proves
    // nothing. The next one does: 5 - 1 = 4, where the average would be 3.
    EXPECT_EQ(mix->GetFunction()->Evaluate(3.0), 2.0);
    EXPECT_EQ(mix->GetFunction()->Evaluate(5.0), 4.0);

    // Built-in names with the wrong number of arguments are parameters.
    std::unique_ptr<TIParametrizedFunction<IFunction>> misused(
        CFormulaCompiler::CompileParametrizedFunction("min(x) + sin(x, 1)", "x"));
    ASSERT_NE(misused, nullptr);
    EXPECT_EQ(FunctionParameters(*misused), Strings{"min"});
    EXPECT_EQ(BinaryFunctionParameters(*misused), Strings{"sin"});
    // Both parameters still have their defaults: min(3) is the identity, 3, and sin(3, 1) is the
    // average, 2.
    EXPECT_EQ(misused->GetFunction()->Evaluate(3.0), 5.0);

    // One name may be a number and a function at once.
    std::unique_ptr<TIParametrizedFunction<IFunction>> both(CFormulaCompiler::CompileParametrizedFunction("a + a(x)", "x"));
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(Parameters(*both), Strings{"a"});
    EXPECT_EQ(FunctionParameters(*both), Strings{"a"});
    both->SetParameter("a", 10.0);
    both->SetFunctionParameter("a", *GetSquare());
    // The two kinds of parameter are kept apart even under one name: the number gives 10 and the
    // function gives 3 * 3 = 9.
    EXPECT_EQ(both->GetFunction()->Evaluate(3.0), 19.0);

    // Function parameters in a constant and in a surface.
    std::unique_ptr<TIParametrizedFunction<IConstant>> constant(
        CFormulaCompiler::CompileParametrizedConstant("curve(2) + blend(1, 3)"));
    ASSERT_NE(constant, nullptr);
    // Defaults apply to constant arguments too: curve(2) = 2 and blend(1, 3) = 2. Once set, they
    // give 4 and 3.
    EXPECT_EQ(constant->GetFunction()->Evaluate(), 4.0);
    constant->SetFunctionParameter("curve", *GetSquare());
    constant->SetBinaryFunctionParameter("blend", *GetMax());
    EXPECT_EQ(constant->GetFunction()->Evaluate(), 7.0);
    std::unique_ptr<TIParametrizedFunction<IBinaryFunction>> surface(
        CFormulaCompiler::CompileParametrizedBinaryFunction("shape(x) * blend(x, y)", "x", "y"));
    ASSERT_NE(surface, nullptr);
    surface->SetFunctionParameter("shape", *GetNegate());
    surface->SetBinaryFunctionParameter("blend", *GetY());
    // The negated x is multiplied by a blend that returns its second argument: -2 * 5 = -10.
    EXPECT_EQ(surface->GetFunction()->Evaluate(2.0, 5.0), -10.0);
}

TEST(ParametrizedFormula, OneCloneForAllUsesOfAName)
{
    CParametrizedFormulaCountedFunction twice(2.0);
    ASSERT_EQ(CParametrizedFormulaCountedFunction::s_live, 1);
    {
        std::unique_ptr<TIParametrizedFunction<IFunction>> f(
            CFormulaCompiler::CompileParametrizedFunction("gain(x) + 1 * gain(gain(x))", "x"));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->GetFunction()->Evaluate(3.0), 3.0 + 3.0);
        EXPECT_TRUE(f->SetFunctionParameter("gain", twice));
        // One instance is the local object, the other a single clone shared by all three uses of
        // gain.
        EXPECT_EQ(CParametrizedFormulaCountedFunction::s_live, 2);
        // gain(3) is 6 and gain(gain(3)) is 12.
        EXPECT_EQ(f->GetFunction()->Evaluate(3.0), 6.0 + 12.0);
        // A replacement frees the previous clone and makes one new one.
        EXPECT_TRUE(f->SetFunctionParameter("gain", CParametrizedFormulaCountedFunction(3.0)));
        // The temporary argument is already destroyed at the end of the previous statement, so
        // only the local object and the new clone are left.
        EXPECT_EQ(CParametrizedFormulaCountedFunction::s_live, 2);
        EXPECT_EQ(f->GetFunction()->Evaluate(1.0), 3.0 + 9.0);
        // Clones of the compiled tree own their own copies.
        std::unique_ptr<IFunction> clone(f->GetFunction()->Clone());
        // Only a lower bound is checked, as the number of copies inside a cloned tree is left
        // open. The count must fall back to 2 once that clone is gone.
        EXPECT_GT(CParametrizedFormulaCountedFunction::s_live, 2);
        clone.reset();
        EXPECT_EQ(CParametrizedFormulaCountedFunction::s_live, 2);
    }
    // Destroying the parametrized function also frees the parameter clone it held.
    EXPECT_EQ(CParametrizedFormulaCountedFunction::s_live, 1);
}

TEST(ParametrizedFormula, FailuresLeaveNothingBehind)
{
    // Every formula must fail for all three kinds of result. Unknown calls become parameters with
    // one or two arguments, so f() and m(a, b, c) cannot compile. Failure is reported as a null
    // pointer.
    const char* failing[] = {"if(1, 2, 3)", "f()", "'s'", "a + #d#", "g(h(k('s')))", "m(a, b, c)", "", "a +"};
    for (const char* formula : failing)
    {
        EXPECT_EQ(CFormulaCompiler::CompileParametrizedConstant(formula), nullptr) << formula;
        EXPECT_EQ(CFormulaCompiler::CompileParametrizedFunction(formula, "x"), nullptr) << formula;
        EXPECT_EQ(CFormulaCompiler::CompileParametrizedBinaryFunction(formula, "x", "y"), nullptr) << formula;
    }
    EXPECT_EQ(CFormulaCompiler::CompileParametrizedConstant(nullptr), nullptr);

    // A failing argument deep inside nested calls fails once, not once per way of failing.
    std::string nested;
    // Built-in and unknown names alternate, 30 of each. If each level compiled its argument again
    // for a second attempt, 60 levels would mean about 2^60 attempts and the test would not
    // finish.
    for (int i = 0; i < 60; ++i)
        nested += (i % 2 == 0) ? "sin(" : "f(";
    nested += "'s'" + std::string(60, ')');
    EXPECT_EQ(CFormulaCompiler::CompileParametrizedFunction(nested.c_str(), "x"), nullptr);
    std::string nestedPairs;
    // The same check for calls with two arguments, where the first compiles and the failure sits
    // in the second.
    for (int i = 0; i < 60; ++i)
        nestedPairs += (i % 2 == 0) ? "min(1, " : "g(1, ";
    nestedPairs += "#d#" + std::string(60, ')');
    EXPECT_EQ(CFormulaCompiler::CompileParametrizedConstant(nestedPairs.c_str()), nullptr);
}

TEST(ParametrizedFormula, ReplacingTheCompiledTreeDropsItsParameters)
{
    std::unique_ptr<TIParametrizedFunction<IConstant>> f(CFormulaCompiler::CompileParametrizedConstant("a + g(1)"));
    ASSERT_NE(f, nullptr);
    // The cast also checks the concrete class the compiler returns, as the SetFunction calls below
    // go through it.
    auto* implementation = dynamic_cast<TParametrizedFunction<IConstant>*>(f.get());
    ASSERT_NE(implementation, nullptr);
    implementation->SetFunction(new CConstant(5.0));
    // The names belonged to the old tree, so setting them must fail instead of writing to nodes
    // that are gone.
    EXPECT_FALSE(f->SetParameter("a", 1.0));
    EXPECT_FALSE(f->SetFunctionParameter("g", *GetSquare()));
    EXPECT_TRUE(Parameters(*f).empty());
    EXPECT_EQ(f->GetFunction()->Evaluate(), 5.0);
    // Handing in the tree it already holds changes nothing.
    implementation->SetFunction(const_cast<IConstant*>(f->GetFunction()));
    EXPECT_EQ(f->GetFunction()->Evaluate(), 5.0);
}

TEST(ParametrizedFormula, IteratorProtocol)
{
    std::unique_ptr<TIParametrizedFunction<IConstant>> f(CFormulaCompiler::CompileParametrizedConstant("a + b"));
    ASSERT_NE(f, nullptr);
    std::unique_ptr<NameIterator> names(f->CreateParametersIterator());
    EXPECT_TRUE(names->First());
    EXPECT_FALSE(names->IsDone());
    // Next tells whether it reached another name: true on moving to the second of two, false on
    // stepping past it, after which IsDone holds.
    EXPECT_TRUE(names->Next());
    EXPECT_FALSE(names->Next());
    EXPECT_TRUE(names->IsDone());
    // First rewinds even after the end was reached. Close then ends the iteration although names
    // remain.
    names->First();
    names->Close();
    EXPECT_TRUE(names->IsDone());
    std::unique_ptr<NameIterator> none(f->CreateFunctionParametersIterator());
    // On an empty list First itself returns false, and IsDone holds at once.
    EXPECT_FALSE(none->First());
    EXPECT_TRUE(none->IsDone());
}

}  // namespace

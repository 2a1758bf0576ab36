/*
 * Checks parameters, curves and surfaces computed from a formula, first built from markup and then
 * as objects on their own. Build wraps the elements in a model, optionally pre-parses them, and
 * connects the free names of each formula to the model's parameters of the same identifiers. A
 * change of such a source then changes the formula object and notifies its listeners. The last two
 * tests make those connections by hand, without a model, to check gestures, replaced sources and
 * the number of notifications.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SkinEngine/ParametrizedCaptureObject.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelFactory.h"
#include "SkinEngine/SkinParser.h"
#include "core/Command.h"
#include "core/MemMessageLog.h"
#include "datamodel/CaptureObjects.h"
#include "math/formula/FormulaCompiler.h"

namespace
{

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using DataModel::Objects::CCaptureParam;
using Strings = std::vector<std::string>;

// Counts the notifications of one provider.
struct CSkinModelFormulasCounter
{
    // Members are initialised before this body runs, so command is complete when it is added as a
    // listener.
    explicit CSkinModelFormulasCounter(Core::IEventProvider* provider) : provider(provider) { provider->AddListener(&command); }
    // Unhooks the command before it is destroyed, so the provider must outlive the counter. The
    // tests declare each counter after the object it watches.
    ~CSkinModelFormulasCounter() { provider->RemoveAllListeners(&command); }
    void Add() { ++count; }
    Core::IEventProvider* provider;
    int count = 0;
    Core::TCommand<CSkinModelFormulasCounter> command{this, &CSkinModelFormulasCounter::Add};
};

class SkinModelFormulas : public ::testing::Test
{
protected:
    CCaptureParam* AddParam(const char* id, double value)
    {
        auto* param = new CCaptureParam;
        // The maximum is raised first, so that the value set next lies within the range.
        param->GetInfo().SetMax(10);
        param->SetValue(value);
        EXPECT_TRUE(model.ExposeParam(id, param, nullptr, 1));
        return param;
    }

    bool Build(const char* content, bool preParse)
    {
        log.Clear();
        // Parser and factory end with this call. What they built has to keep working without them,
        // since the tests change sources and evaluate formulas afterwards.
        CSkinParser parser(&log);
        CSkinModelFactory factory(&log, &parser, &model, nullptr);
        const std::string text = std::string("<MODEL>") + content + "</MODEL>";
        if (preParse)
        {
            // The handlers for both passes go into the same parser, so each set is cleared before
            // the other is registered. Without a pre-parse, those in place since the factory was
            // constructed are used.
            parser.ResetElementHandlers();
            factory.RegisterPreParseHandlers();
            // Stops here on failure, so the log then holds only the errors of the pre-parse.
            if (!parser.ParseString(text.c_str()))
                return false;
            parser.ResetElementHandlers();
            factory.RegisterElementHandlers();
        }
        return parser.ParseString(text.c_str());
    }

    Strings Errors() const
    {
        Strings texts;
        for (int32_t i = 0; i < log.GetRecords().GetSize(); ++i)
            if (log.GetRecords()[i].kind == Core::IMessageLog::kError)
                texts.push_back(log.GetRecords()[i].text.GetCString());
        return texts;
    }

    // Declared before model, which keeps its address, so the log is destroyed last.
    CoreUtilities::CMemMessageLog log;
    CSkinModel model{nullptr, nullptr, nullptr, &log};
};

TEST_F(SkinModelFormulas, AFormulaCurveFollowsItsParameterUnderItsOwnVariable)
{
    CCaptureParam* g = AddParam("g", 2);
    model.GetReferencedIds().Add("shape");
    ASSERT_TRUE(Build(R"(<FORMULA_CURVE id="shape" formula="g*t" variable="t" x_max="4"/>)", true));
    // With x as the variable, the t in g*t looks like the name of a parameter and is collected.
    // The full pass uses the declared variable, so no object named t is needed.
    EXPECT_TRUE(model.GetReferencedIds().Contains("t")) << "the pre-parse compiles with x";
    auto* shape = Runtime::QueryInterface<DataModel::IConstCaptureCurve>(model.GetObjects().Find("shape"));
    ASSERT_NE(shape, nullptr);
    // With g at 2 the curve gives 2 * 3 = 6; once g is 5 it gives 15, after a single notification.
    EXPECT_DOUBLE_EQ(shape->GetValue().Evaluate(3), 6.0);
    EXPECT_EQ(shape->GetInfo().GetXInfo().GetMax(), 4.0);
    CSkinModelFormulasCounter changes(shape->GetValueChangedEventProvider());
    g->SetValue(5);
    EXPECT_EQ(changes.count, 1);
    EXPECT_DOUBLE_EQ(shape->GetValue().Evaluate(3), 15.0);
}

TEST_F(SkinModelFormulas, FormulaElementsReportTheirFaults)
{
    AddParam("a", 1);
    const struct
    {
        const char* element;
        Strings errors;
    } cases[] = {
        {R"(<FORMULA_PARAM id="unreferenced" formula="a+("/>)", {"Cannot create param, invalid formula."}},
        {R"(<FORMULA_PARAM formula="a"/>)", {"Cannot create param, id field is empty."}},
        {R"(<FORMULA_CURVE id="c" formula="x*"/>)", {"Cannot create curve, invalid formula."}},
        {R"(<FORMULA_SURFACE id="s" formula="x*y*"/>)", {"Cannot create surface, invalid formula."}},
        {R"(<FORMULA_PARAM id="p" formula="a+missing"/>)", {"missing: Unknown identifier (object does not exist)."}},
    };
    model.GetReferencedIds().Add("p");
    for (const auto& c : cases)
    {
        EXPECT_FALSE(Build(c.element, false)) << c.element;
        EXPECT_EQ(Errors(), c.errors) << c.element;
    }
    // The pre-parse words the same fault differently and names the object. The full pass is not
    // reached, so this is the only error.
    EXPECT_FALSE(Build(R"(<FORMULA_PARAM id="q" formula="a+("/>)", true));
    EXPECT_EQ(Errors(), Strings{"q: cannot create object (invalid formula)"});
}

TEST_F(SkinModelFormulas, AFormulaSurfaceAndAFormulaParamReadTheirSources)
{
    AddParam("k", 3);
    // There is no pre-parse here to collect identifiers, so everything is marked as referenced.
    model.GetReferencedIds().Add("*");
    ASSERT_TRUE(Build(R"(<FORMULA_SURFACE id="s" formula="k*u+v" x_variable="u" y_variable="v"/>
                         <FORMULA_PARAM id="p" formula="k*2" max="10"/>)",
                      false));
    auto* surface = Runtime::QueryInterface<DataModel::IConstCaptureSurface>(model.GetObjects().Find("s"));
    auto* param = Runtime::QueryInterface<DataModel::IConstCaptureParam>(model.GetObjects().Find("p"));
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(param, nullptr);
    // k is 3, so the surface gives 3 * 2 + 1 = 7 at u = 2, v = 1, and the parameter gives 3 * 2 =
    // 6.
    EXPECT_DOUBLE_EQ(surface->GetValue().Evaluate(2, 1), 7.0);
    EXPECT_DOUBLE_EQ(param->GetValue(), 6.0);
    EXPECT_EQ(param->GetInfo().GetMax(), 10.0);
}

// The full pass reuses what the pre-parse compiled: elements of one text still get a formula each.
TEST_F(SkinModelFormulas, ElementsOfTheSameFormulaTextEachHaveTheirOwnFormula)
{
    CCaptureParam* k = AddParam("k", 3);
    // No element refers to these three, so the pre-parse would not collect them and they are added
    // by hand.
    for (const char* id : {"p", "q", "c"})
        model.GetReferencedIds().Add(id);
    ASSERT_TRUE(Build(R"(<FORMULA_PARAM id="p" formula="k*2" max="100"/>
                         <FORMULA_PARAM id="q" formula="k*2" max="100"/>
                         <FORMULA_CURVE id="c" formula="k*x"/>)",
                      true));
    auto* p = Runtime::QueryInterface<DataModel::IConstCaptureParam>(model.GetObjects().Find("p"));
    auto* q = Runtime::QueryInterface<DataModel::IConstCaptureParam>(model.GetObjects().Find("q"));
    auto* c = Runtime::QueryInterface<DataModel::IConstCaptureCurve>(model.GetObjects().Find("c"));
    ASSERT_NE(p, nullptr);
    ASSERT_NE(q, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(p, q);
    // Changed after the build, to show that each object is connected to k in its own right: both
    // parameters give 4 * 2 = 8, and the curve gives 4 * 2 = 8 at x = 2.
    k->SetValue(4);
    EXPECT_DOUBLE_EQ(p->GetValue(), 8.0);
    EXPECT_DOUBLE_EQ(q->GetValue(), 8.0);
    EXPECT_DOUBLE_EQ(c->GetValue().Evaluate(2), 8.0);
}

// The formula object itself: gestures relayed once, a name bound once, nothing after Disconnect.
TEST(ParametrizedCaptureObject, RelaysGesturesAndFollowsOneSourcePerName)
{
    using DataModel::Objects::CFormulaParam;
    CCaptureParam a;  // sources outlive what follows them
    CCaptureParam b;
    CCaptureParam other;
    CFormulaParam sum(Math::CFormulaCompiler::CompileParametrizedConstant("a+b"));
    for (CCaptureParam* p : {&a, &b, &other})
        p->GetInfo().SetMax(10);
    a.SetValue(1);
    b.SetValue(2);
    other.SetValue(7);
    sum.ConnectParameter("a", &a);
    sum.ConnectParameter("b", &b);
    EXPECT_EQ(sum.GetValue(), 3.0);

    CSkinModelFormulasCounter begins(sum.GetBeginCaptureEventProvider());
    CSkinModelFormulasCounter ends(sum.GetEndCaptureEventProvider());
    // Two overlapping gestures come out as one. The first begin opens it and the first end closes
    // it, so sum is no longer captured while b still is; the later end of b then has nothing to
    // close.
    a.BeginCapture();
    b.BeginCapture();
    a.EndCapture();
    EXPECT_FALSE(sum.IsCaptured());
    b.EndCapture();
    EXPECT_EQ(begins.count, 1);
    EXPECT_EQ(ends.count, 1);

    // An end without a begin is ignored: the next gesture is relayed.
    a.BeginCapture();
    CFormulaParam late(Math::CFormulaCompiler::CompileParametrizedConstant("a"));
    // Connected while a is already captured, so the next end reaches late without a begin.
    late.ConnectParameter("a", &a);
    CSkinModelFormulasCounter lateBegins(late.GetBeginCaptureEventProvider());
    a.EndCapture();
    a.BeginCapture();
    EXPECT_EQ(lateBegins.count, 1);
    a.EndCapture();

    // Connecting a name again replaces its source instead of adding one: there are still two
    // bindings, and the sum becomes 7 + 2 = 9.
    sum.ConnectParameter("a", &other);
    EXPECT_EQ(sum.GetBindingsCount(), 2u);
    EXPECT_EQ(sum.GetValue(), 9.0);
    CSkinModelFormulasCounter changes(sum.GetValueChangedEventProvider());
    a.SetValue(4);
    EXPECT_EQ(changes.count, 0) << "the replaced source is no longer followed";
    sum.Disconnect();
    // Still connected, the sum would fall to 1 + 1 = 2; it stays at 9 and nothing is notified.
    other.SetValue(1);
    b.SetValue(1);
    EXPECT_EQ(changes.count, 0);
    EXPECT_EQ(sum.GetValue(), 9.0) << "the last values stay";
}

TEST(ParametrizedCaptureObject, AFormulaCurveNotifiesOncePerSourceChange)
{
    using DataModel::Objects::CFormulaCurve;
    CCaptureParam g;  // sources outlive what follows them
    CFormulaCurve curve(Math::CFormulaCompiler::CompileParametrizedFunction("g*x", "x"));
    g.GetInfo().SetMax(10);
    g.SetValue(2);
    curve.ConnectParameter("g", &g);
    // Created after connecting, so only the changes made below are counted.
    CSkinModelFormulasCounter changes(curve.GetValueChangedEventProvider());
    // Three calls but two notifications, because setting 3 again changes nothing. At the end the
    // curve gives 4 * 2 = 8 at x = 2.
    g.SetValue(3);
    g.SetValue(3);
    g.SetValue(4);
    EXPECT_EQ(changes.count, 2);
    EXPECT_DOUBLE_EQ(curve.GetValue().Evaluate(2), 8.0);
}

}  // namespace

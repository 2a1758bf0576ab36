/*
 * Exercises the proxies through which AngelScript code reads and writes a C++ object model, and
 * the block that holds them. Most tests add objects to a test model, build it, run short script
 * snippets and then check the C++ objects, so data is followed across the boundary in both
 * directions. Order matters: objects are added before the build, and a forced disconnection comes
 * while scripts or handles still refer to the proxies, to show that use then raises a script
 * exception. The last two tests need no script: they check how a proxy kind is chosen and where a
 * block agrees to construct a proxy.
 */
#include <gtest/gtest.h>

#include <angelscript.h>

#include <functional>
#include <memory>
#include <string>

#include "math/TFunction.h"
#include "tests/scripting/AppScriptTestSupport.h"

using namespace Tarsk;
using namespace Tarsk::AppScriptTests;
using namespace Tarsk::AppEngineAngelScript;
using Tarsk::CoreUtilities::CMemMessageLog;

namespace
{

// Adapts a callable to the command interface, so a test can observe an action by counting or by
// notifying an event from a lambda.
class CFunctionCommand : public Core::ICommand
{
public:
    explicit CFunctionCommand(std::function<void()> body) : m_body(std::move(body)) {}
    void Execute() override { m_body(); }

private:
    std::function<void()> m_body;
};

// A text object whose text is null, as a model object may hand out.
class CNullText : public DataModel::Objects::CCaptureString
{
public:
    const char* GetValue() const override { return nullptr; }
};

class ProxiesTest : public ::testing::Test
{
protected:
    // A fatal assertion in SetUp makes the test framework skip the test body, so no test runs on
    // an engine that failed to start.
    void SetUp() override { ASSERT_TRUE(model.engine.Init()); }

    std::string AllMessages() const
    {
        std::string all;
        for (int32_t i = 0; i < log.GetRecords().GetSize(); ++i)
            all += std::string(log.GetRecords()[i].text.GetCString()) + "\n";
        return all;
    }

    // Runs code expected to compile; answers whether it ended with the exception.
    bool RunRaises(const std::string& code, const char* exception)
    {
        // Clearing first means a matching exception text must come from this run and not from an
        // earlier one.
        log.Clear();
        // Run returns true even when the script ends with an exception, so the log is what tells
        // the two outcomes apart.
        EXPECT_TRUE(model.Run(code)) << code << "\n" << AllMessages();
        return HasMessage(log, std::string("Exception: ") + exception);
    }

    // Declared before the model, which keeps a pointer to it: members are destroyed in reverse
    // order, so the log outlives the model.
    CMemMessageLog log;
    CTestModel model{&log};
};

TEST_F(ProxiesTest, ParamOperatorsReadAndWriteTheModel)
{
    DataModel::Objects::CCaptureParam* p = model.AddParam("p", 0.25);
    DataModel::Objects::CCaptureParam* result = model.AddParam("result");
    ASSERT_TRUE(model.Build());

    // Each row gives the values expected in both objects after the snippet. Both start at 0.25, so
    // "p += 0.5;" must leave p at 0.75 and result at its starting 0.25.
    struct
    {
        const char* code;
        double p;
        double result;
    } cases[] = {
        {"result = p + 1;", 0.25, 1.25},
        {"result = p - 1;", 0.25, -0.75},
        {"result = p * 4;", 0.25, 1.0},
        {"result = p / 0.5;", 0.25, 0.5},
        {"double v = p; result = v;", 0.25, 0.25},
        {"p = true;", 1.0, 0.25},
        {"p = false;", 0.0, 0.25},
        {"p++;", 1.25, 0.25},
        {"p--;", -0.75, 0.25},
        {"p += 0.5;", 0.75, 0.25},
        {"p -= 0.5;", -0.25, 0.25},
        {"p *= 2;", 0.5, 0.25},
        {"p /= 0.25;", 1.0, 0.25},
        {"p = 3;", 3.0, 0.25},
        {"Ts::ConstParam@ c = p; result = c + 0;", 0.25, 0.25},
    };
    for (const auto& c : cases)
    {
        // Rows are independent because both values are reset here; without this "p++;" would start
        // from the 0.0 left by "p = false;".
        p->SetValue(0.25);
        result->SetValue(0.25);
        log.Clear();
        ASSERT_TRUE(model.Run(c.code)) << c.code << "\n" << AllMessages();
        EXPECT_DOUBLE_EQ(p->GetValue(), c.p) << c.code;
        EXPECT_DOUBLE_EQ(result->GetValue(), c.result) << c.code;
    }
}

TEST_F(ProxiesTest, DisconnectedProxiesRaiseDeadObjectAccessAndWriteNothing)
{
    DataModel::Objects::CCaptureParam* p = model.AddParam("p", 0.25);
    DataModel::Objects::CCaptureString* s = model.AddString("s", "text");
    DataModel::Objects::CCaptureParam* result = model.AddParam("result", 7.0);
    ASSERT_TRUE(model.Build());
    // Both commands are created and compiled while the model is still connected, so what they meet
    // later is a proxy that died under finished code, not a compile error.
    std::unique_ptr<Core::ICommand> read(model.engine.CreateCommand("result = p + 1;", "", nullptr, 0));
    std::unique_ptr<Core::ICommand> write(model.engine.CreateCommand("s = \"other\";", "", nullptr, 0));
    ASSERT_TRUE(model.engine.Compile(nullptr));

    // Cuts the proxies off while p, s and result stay alive, which lets the test read them
    // directly afterwards and see that nothing was written.
    model.engine.GetBlock()->DisconnectAll();
    log.Clear();
    read->Execute();
    EXPECT_TRUE(HasMessage(log, "Exception: Dead object access")) << AllMessages();
    EXPECT_DOUBLE_EQ(result->GetValue(), 7.0);  // the exception ended the script before the write
    log.Clear();
    write->Execute();
    EXPECT_TRUE(HasMessage(log, "Exception: Dead object access")) << AllMessages();
    EXPECT_STREQ(s->GetValue(), "text");
    EXPECT_DOUBLE_EQ(p->GetValue(), 0.25);
}

TEST_F(ProxiesTest, AKeptHandleKeepsTheBlockAliveUntilReleased)
{
    model.AddParam("p", 0.25);
    ASSERT_TRUE(model.Build());
    ASSERT_TRUE(model.engine.AddScriptSection("kept", "Ts::Param@ kept;", nullptr));
    ASSERT_TRUE(model.engine.Compile(nullptr)) << AllMessages();
    // A raw pointer that adds no reference, so the count of 1 below shows that a declared but null
    // script handle holds nothing.
    CASProxyBlock* block = model.engine.GetBlock();
    ASSERT_EQ(block->GetRefCount(), 1);
    ASSERT_TRUE(model.Run("@kept = p;"));
    // The handle refers to a proxy inside the block, yet it is the block's count that rises, from
    // 1 to 2.
    EXPECT_EQ(block->GetRefCount(), 2);

    // The model goes; the block stays while the script holds the handle, and every use is refused.
    block->DisconnectAll();
    EXPECT_TRUE(RunRaises("kept += 1;", "Dead object access"));
    // Dropping the handle works after the disconnection too, and brings the count back to 1.
    ASSERT_TRUE(model.Run("@kept = null;"));
    EXPECT_EQ(block->GetRefCount(), 1);

    // Held across the engine's disconnection: released with the module, without a leak or a stale access.
    ASSERT_TRUE(model.Run("@kept = p;"));
    // From here the test asks the engine for its block and no longer touches the raw pointer,
    // since the last reference may be gone.
    model.engine.Disconnect();
    EXPECT_EQ(model.engine.GetBlock(), nullptr);
}

TEST_F(ProxiesTest, StringsReadNullAsEmptyAndConcatenate)
{
    auto* nullText = new CNullText;
    model.objects.Add("n", model.builder.CreateConstStringDynamicObject(nullText, true), true);
    model.AddString("s", "ab");
    DataModel::Objects::CCaptureString* result = model.AddString("result", "start");
    ASSERT_TRUE(model.Build());

    // Only result is reset between rows, as no row writes n or s. The last two rows read and write
    // the same object: the text must survive being its own source, so "start" added to itself
    // gives "startstart".
    struct
    {
        const char* code;
        const char* expected;
    } cases[] = {
        {"result = n;", ""},
        {"string t = n; result = t + \"|\";", "|"},
        {"result = n + \"abc\";", "abc"},
        {"result = s + \"c\";", "abc"},
        {"result = s + s;", "abab"},
        {"result = s; result += s;", "abab"},
        {"result += \"!\";", "start!"},
        {"result = result;", "start"},
        {"result += result;", "startstart"},
    };
    for (const auto& c : cases)
    {
        result->SetValue("start");
        log.Clear();
        ASSERT_TRUE(model.Run(c.code)) << c.code << "\n" << AllMessages();
        EXPECT_STREQ(result->GetValue(), c.expected) << c.code;
    }
}

TEST_F(ProxiesTest, CurvesEvaluateAndCopyFunctions)
{
    auto* curve = new DataModel::Objects::CCaptureCurve();  // identity
    auto* target = new DataModel::Objects::CCaptureCurve(Math::GetSquare()->Clone(), 1);
    model.objects.Add("curve", model.builder.CreateCurveDynamicObject(curve, true), true);
    model.objects.Add("target", model.builder.CreateCurveDynamicObject(target, true), true);
    DataModel::Objects::CCaptureParam* result = model.AddParam("result");
    ASSERT_TRUE(model.Build());
    // The identity gives 0.5 and the square gives 0.25, hence 0.75; swapping or ignoring either
    // curve would change the sum.
    ASSERT_TRUE(model.Run("result = curve(0.5) + target(0.5);")) << AllMessages();
    EXPECT_DOUBLE_EQ(result->GetValue(), 0.75);
    // The second statement copies a curve onto itself, which must not lose the function just taken
    // over. At 0.25 the identity gives 0.25, where the old square would give 0.0625.
    ASSERT_TRUE(model.Run("target = curve; target = target;")) << AllMessages();
    EXPECT_DOUBLE_EQ(target->GetValue().Evaluate(0.25), 0.25);
}

TEST_F(ProxiesTest, ActionCallExecutesOnlyWhileEnabled)
{
    int runs = 0;
    DataModel::Objects::CAction action(new CFunctionCommand([&] { ++runs; }), true);
    model.AddBorrowed<DataModel::Objects::IConstAction>("act", &action);
    ASSERT_TRUE(model.Build());
    ASSERT_TRUE(model.Run("act();")) << AllMessages();
    EXPECT_EQ(runs, 1);
    action.SetEnabled(false);
    // Calling a disabled action is not a script error: the snippet still runs, and the counter
    // simply stays at 1.
    ASSERT_TRUE(model.Run("act();"));
    EXPECT_EQ(runs, 1);
    // The action is a local that the model only borrows, and it is destroyed before the fixture's
    // model, so the engine lets go of it first.
    model.engine.Disconnect();
}

// Adds an event and an action that fires it, so a single script can register callbacks and trigger
// them. Script functions bump the hits parameter, which carries the number of calls back to C++.
class EventProxiesTest : public ProxiesTest
{
protected:
    void SetUp() override
    {
        ProxiesTest::SetUp();
        // The action notifies the event while the calling script runs.
        action.SetCommand(new CFunctionCommand([this] { event.Notify(); }), true);
        model.AddBorrowed<DataModel::Objects::IConstAction>("fire", &action);
        model.AddBorrowed<Core::IEventProvider>("ev", &event,
                                                Runtime::TTypeTraits<Core::IEventProvider>::GetId());
        hits = model.AddParam("hits");
    }
    // The event and the action belong to this derived class and are destroyed before the base's
    // model, so the engine must drop its proxies to them here.
    void TearDown() override { model.engine.Disconnect(); }

    // Call it after adding any further objects, since it builds the model. It adds the callback
    // section without compiling it, and only if the build succeeded.
    bool Prepare()
    {
        return model.Build() && model.engine.AddScriptSection(
                                    "callbacks", "void OnHit() { hits += 1; }\nvoid Other() {}", nullptr);
    }

    Core::CEventProvider event;
    DataModel::Objects::CAction action;
    DataModel::Objects::CCaptureParam* hits = nullptr;
};

TEST_F(EventProxiesTest, CallbacksRunPerRegistrationWhileAScriptRuns)
{
    ASSERT_TRUE(Prepare());
    ASSERT_TRUE(model.Run("ev += OnHit; ev += OnHit; ev += Other;")) << AllMessages();
    // Three registrations make one listener: the provider sees a single subscriber, which passes a
    // notification on to the script functions.
    EXPECT_EQ(event.GetListenersCount(), 1);

    // Steps build on each other and hits is never reset. OnHit is registered twice, so the first
    // fire gives 2; one removal leaves one call, giving 3; after the second removal hits stays at
    // 3, while Other keeps the listener until it is removed as well.
    struct
    {
        const char* code;
        double hits;
        int listeners;
    } steps[] = {
        {"fire();", 2.0, 1},      {"ev -= OnHit; fire();", 3.0, 1}, {"ev -= OnHit; fire();", 3.0, 1},
        {"ev -= Other;", 3.0, 0}, {"ev += OnHit; fire();", 4.0, 1},
    };
    for (const auto& step : steps)
    {
        ASSERT_TRUE(model.Run(step.code)) << step.code << "\n" << AllMessages();
        EXPECT_DOUBLE_EQ(hits->GetValue(), step.hits) << step.code;
        EXPECT_EQ(event.GetListenersCount(), step.listeners) << step.code;
    }

    // A notification while no script runs runs nothing.
    event.Notify();
    // OnHit is still registered at this point, so the unchanged 4 comes from the absence of a
    // running script.
    EXPECT_DOUBLE_EQ(hits->GetValue(), 4.0);

    // Disconnected: the provider loses the listener and the script its access.
    model.engine.GetBlock()->DisconnectAll();
    EXPECT_EQ(event.GetListenersCount(), 0);
    EXPECT_TRUE(RunRaises("ev += OnHit;", "Dead object access"));
}

TEST_F(EventProxiesTest, AnEventWithSubObjectsBuildsItsOwnClass)
{
    // The dotted name places x beneath ev, so ev must offer a member and still behave as an event.
    // It has to be added before Prepare builds the model.
    DataModel::Objects::CCaptureParam* x = model.AddParam("ev.x");
    ASSERT_TRUE(Prepare());
    ASSERT_TRUE(model.Run("ev.x = 0.5; ev += OnHit; fire();")) << AllMessages();
    EXPECT_DOUBLE_EQ(x->GetValue(), 0.5);
    EXPECT_DOUBLE_EQ(hits->GetValue(), 1.0);
    // A handle of the general event type accepts ev and shares its registrations: removing OnHit
    // through e undoes what was added through ev, and the listener goes.
    ASSERT_TRUE(model.Run("Ts::Event@ e = ev; e -= OnHit;")) << AllMessages();
    EXPECT_EQ(event.GetListenersCount(), 0);
}

TEST(ProxyKindsTest, KindsFollowTheInterfaceOrder)
{
    DataModel::CModelDynamicObjectBuilder builder;
    std::unique_ptr<Runtime::IDynamicObject> param(
        builder.CreateParamDynamicObject(new DataModel::Objects::CCaptureParam, true));
    std::unique_ptr<Runtime::IDynamicObject> constParam(
        builder.CreateConstParamDynamicObject(new DataModel::Objects::CCaptureParam, true));
    std::unique_ptr<Runtime::IDynamicObject> text(
        builder.CreateStringDynamicObject(new DataModel::Objects::CCaptureString, true));
    std::unique_ptr<Runtime::IDynamicObject> custom(
        builder.CreateCustomPropertyDynamicObject(new DataModel::Objects::CCaptureCustomProperty, true));
    Runtime::CDynamicObject empty;
    EXPECT_EQ(GetProxyKind(param.get()), kProxyParam);
    EXPECT_EQ(GetProxyKind(constParam.get()), kProxyConstParam);
    EXPECT_EQ(GetProxyKind(text.get()), kProxyString);
    EXPECT_EQ(GetProxyKind(custom.get()), kProxyObject);
    EXPECT_EQ(GetProxyKind(&empty), kProxyObject);
    EXPECT_EQ(GetProxyKind(nullptr), kProxyObject);
    // Numbers outside the kinds with a name of their own fall back to the plain object's name and
    // size, so a lookup stays defined for negative and large values.
    for (int32_t kind : {-1, 0, 12, 1000})
    {
        EXPECT_STREQ(GetProxyTypeName(kind), "Object");
        EXPECT_EQ(GetProxyFootprint(kind), GetProxyFootprint(kProxyObject));
    }
    // Footprints that are multiples of the alignment let proxies be laid end to end, with the next
    // offset aligned without padding.
    for (int32_t kind = 0; kind <= kProxyEvent; ++kind)
        EXPECT_EQ(GetProxyFootprint(kind) % kProxyAlignment, 0) << kind;
}

TEST(ProxyBlockTest, ConstructsOnlyInsideTheBlock)
{
    // Room for exactly two plain proxies of footprint F: offsets 0 and F fit, while 2F is already
    // the end of the block.
    CASProxyBlock* block = CASProxyBlock::Create(2 * GetProxyFootprint(kProxyObject));
    EXPECT_NE(block->Construct<CASProxyBase>(0), nullptr);
    EXPECT_NE(block->Construct<CASProxyBase>(GetProxyFootprint(kProxyObject)), nullptr);
    EXPECT_EQ(block->Construct<CASProxyBase>(2 * GetProxyFootprint(kProxyObject)), nullptr);
    // This offset is aligned, so it is refused for lying before the start of the block.
    EXPECT_EQ(block->Construct<CASProxyBase>(-kProxyAlignment), nullptr);
    EXPECT_EQ(block->Construct<CASConstCaptureParamProxy>(GetProxyFootprint(kProxyObject) + 1, nullptr),
              nullptr);
    // The refused constructions leave no entry behind; only the two that succeeded are listed.
    EXPECT_EQ(block->GetProxies().size(), 2u);
    block->Release();

    CASProxyBlock* empty = CASProxyBlock::Create(0);
    // With no size, even offset 0 lies outside the block, so it yields null instead of a pointer
    // to nothing.
    EXPECT_EQ(empty->GetAddress(0), nullptr);
    EXPECT_EQ(empty->Construct<CASProxyBase>(0), nullptr);
    empty->Release();
}

}  // namespace

/*
 * Checks how model objects with dotted ids turn into variables of AngelScript scripts, and what
 * scripts then do to the model. A test typically initializes a CTestModel, adds objects, calls
 * Build, runs script text and compares the model's values and the message log. Scripts don't touch
 * the objects directly but go through proxies kept in a block, which stay in place across later
 * builds and refuse access once their object is gone. Commands are compiled together by Compile
 * and do nothing before that or after Disconnect. Borrowed objects, such as a collection, have to
 * outlive the connection, so the engine is disconnected first.
 */
#include <gtest/gtest.h>

#include <angelscript.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/scripting/AppScriptTestSupport.h"

using namespace Tarsk;
using namespace Tarsk::AppScriptTests;
using namespace Tarsk::AppEngineAngelScript;
using namespace AngelScript;
using Tarsk::CoreUtilities::CMemMessageLog;

namespace
{

// Returns a marker text for an unknown type, so the comparison fails with the type's name instead
// of reading through a null pointer.
std::vector<std::string> PropertyDeclarations(asIScriptEngine* engine, const char* type)
{
    std::vector<std::string> declarations;
    asITypeInfo* info = engine->GetTypeInfoByDecl(type);
    if (!info)
        return {"<no type " + std::string(type) + ">"};
    // Passing false leaves out the namespace, which is why the expected texts read "Param c" and
    // not "Ts::Param c".
    for (asUINT i = 0; i < info->GetPropertyCount(); ++i)
        declarations.push_back(info->GetPropertyDeclaration(i, false));
    return declarations;
}

// "name: type" of every global property.
std::vector<std::string> Globals(asIScriptEngine* engine)
{
    std::vector<std::string> globals;
    for (asUINT i = 0; i < engine->GetGlobalPropertyCount(); ++i)
    {
        const char* name = nullptr;
        int typeId = 0;
        engine->GetGlobalPropertyByIndex(i, &name, nullptr, &typeId);
        // Here the namespace is included, so the types appear with "Ts::" in front.
        globals.push_back(std::string(name) + ": " + engine->GetTypeDeclaration(typeId, true));
    }
    return globals;
}

class AppScriptEngineTest : public ::testing::Test
{
protected:
    // A failed assertion in SetUp keeps the test body from running on an engine that isn't ready.
    void SetUp() override { ASSERT_TRUE(model.engine.Init()) << AllMessages(); }

    std::string AllMessages() const
    {
        std::string all;
        for (int32_t i = 0; i < log.GetRecords().GetSize(); ++i)
            all += std::string(log.GetRecords()[i].text.GetCString()) + "\n";
        return all;
    }

    // Has to come before the model, which is given its address: members are destroyed in reverse
    // order, so the log outlives the model.
    CMemMessageLog log;
    CTestModel model{&log};
};

TEST_F(AppScriptEngineTest, IdsBecomeClassesWithPropertiesAndOneGlobalPerTopLevelName)
{
    DataModel::Objects::CCaptureParam* c = model.AddParam("a.b.c");
    DataModel::Objects::CCaptureString* d = model.AddString("a.d");
    ASSERT_TRUE(model.Build());
    asIScriptEngine* engine = model.engine.GetEngine().GetEngine();

    // Classes are numbered from the inside out: the group b, holding c, becomes class 1, and a,
    // holding b and d, becomes class 2.
    EXPECT_EQ(PropertyDeclarations(engine, "Ts::_Object_Class1"), (std::vector<std::string>{"Param c"}));
    EXPECT_EQ(PropertyDeclarations(engine, "Ts::_Object_Class2"),
              (std::vector<std::string>{"_Object_Class1 b", "String d"}));
    EXPECT_EQ(Globals(engine), (std::vector<std::string>{"a: Ts::_Object_Class2"}));

    int cChanges = 0;
    struct CCounter : Core::ICommand
    {
        int* count;
        explicit CCounter(int* c) : count(c) {}
        void Execute() override { ++*count; }
    } cListener(&cChanges);
    c->GetValueChangedEventProvider()->AddListener(&cListener);

    ASSERT_TRUE(model.Run("a.b.c = 0.5; a.d = \"x\";")) << AllMessages();
    EXPECT_DOUBLE_EQ(c->GetValue(), 0.5);
    EXPECT_STREQ(d->GetValue(), "x");
    // One assignment in the script makes exactly one change notification on the object.
    EXPECT_EQ(cChanges, 1);
    // The listener is a local and goes before the fixture's model, so it must be removed here.
    c->GetValueChangedEventProvider()->RemoveAllListeners(&cListener);
}

TEST_F(AppScriptEngineTest, DefaultComponentIsReachedAsDefaultValue)
{
    // The word default is reserved in AngelScript and can't name a property, so that component
    // gets another name in scripts.
    DataModel::Objects::CCaptureParam* value = model.AddParam("x.default");
    ASSERT_TRUE(model.Build());
    ASSERT_TRUE(model.Run("x.defaultValue = 0.75;")) << AllMessages();
    EXPECT_DOUBLE_EQ(value->GetValue(), 0.75);
}

TEST_F(AppScriptEngineTest, MalformedIdsAreNotExposed)
{
    // Each id breaks a rule of its own or in another place: an index without a name, empty
    // components, an unclosed bracket, text after a bracket, reserved words, a leading digit and a
    // character that names can't have.
    for (const char* id : {"[0].a", "q..b", "r.", ".s", "t[0", "u[0]x.y", "v.out", "w.2x", "in", "a-b"})
        model.AddParam(id);
    ASSERT_TRUE(model.Build());
    EXPECT_TRUE(HasMessage(log, "v.out: not a script name"));
    EXPECT_TRUE(HasMessage(log, "q..b: not a script name"));
    // Names the engine would refuse are left out before they reach it, so the scripts still compile.
    ASSERT_TRUE(model.Run("int z = 1;")) << AllMessages();

    // Ids nest only so deep.
    std::string deepest = "deep";
    // Starts at 1 because "deep" is already the first component; the finished id has exactly the
    // permitted number.
    for (size_t i = 1; i < CASAppScriptEngine::kMaxIdComponents; ++i)
        deepest += ".x";
    CTestModel nested;
    ASSERT_TRUE(nested.engine.Init());
    DataModel::Objects::CCaptureParam* reached = nested.AddParam(deepest);
    // Cutting off the four letters of "deep" keeps the whole chain of ".x", and one more is added,
    // so this id is one component too long.
    nested.AddParam("tooDeep" + deepest.substr(4) + ".x");
    ASSERT_TRUE(nested.Build());
    ASSERT_TRUE(nested.Run(deepest + " = 0.5;"));
    EXPECT_DOUBLE_EQ(reached->GetValue(), 0.5);
    // Each component but the last needs a class, and the outermost gets the highest number. A
    // global for the id that is too deep would show up here as a second entry.
    EXPECT_EQ(Globals(nested.engine.GetEngine().GetEngine()),
              (std::vector<std::string>{"deep: Ts::_Object_Class63"}));
    // What remains are empty grouping nodes: no model object got a proxy.
    for (CASProxyBase* proxy : model.engine.GetBlock()->GetProxies())
        EXPECT_EQ(proxy->GetKind(), kProxyObject);
    // A group whose children were all refused has no properties, so it needs no class of its own
    // and is declared as plain Ts::Object.
    for (const std::string& global : Globals(model.engine.GetEngine().GetEngine()))
        EXPECT_NE(global.find(": Ts::Object"), std::string::npos) << global;
}

// Names the engine has already (functions, types, the model's namespace) or a proxy type's members would
// make the engine refuse its whole configuration: each such object is named and left out, the rest loads.
TEST_F(AppScriptEngineTest, ObjectsNamedLikeEngineNamesAreLeftOutByName)
{
    const char* const clashing[] = {"log", "sqrt", "sin", "abs", "pow", "print", "rand", "exec", "eval",
                                    "compile", "any", "string", "array", "dictionary", "file", "ref", "Ts"};
    for (const char* id : clashing)
        model.AddParam(id);
    // This object is a parameter and a group at once. Its children share a type with the
    // parameter's own members, so "opAdd" clashes while "kept" doesn't.
    model.AddParam("p");
    model.AddParam("p.opAdd");
    model.AddParam("p.kept");
    DataModel::Objects::CCaptureParam* gain = model.AddParam("gain");
    ASSERT_TRUE(model.Build());
    for (const char* id : clashing)
        EXPECT_TRUE(HasMessage(log, std::string(id) + ": the script engine has a name")) << id;
    EXPECT_TRUE(HasMessage(log, "p.opAdd: \"opAdd\" is a member")) << AllMessages();
    // Calling sqrt, abs and print proves that the engine's functions are still reachable under
    // their names: the square root of 0.25 is 0.5.
    ASSERT_TRUE(model.Run("gain = sqrt(abs(-0.25)); p.kept = 1; print(\"ran\");")) << AllMessages();
    EXPECT_DOUBLE_EQ(gain->GetValue(), 0.5);
    EXPECT_TRUE(HasMessage(log, "ran"));
}

// A second build (the skin's closing tag after its model's) adds the names that are new and leaves every
// proxy that scripts compiled before point at where it is.
TEST_F(AppScriptEngineTest, LaterBuildsKeepTheProxiesOfEarlierOnes)
{
    DataModel::Objects::CCaptureString* text = model.AddString("s", "a");
    ASSERT_TRUE(model.Build());
    // Compiled against the first build and run only after the second, so it depends on the proxy
    // still being at the same address.
    std::unique_ptr<Core::ICommand> early(model.engine.CreateCommand("s = \"early\";", "", nullptr, 0));
    ASSERT_TRUE(model.engine.Compile(nullptr));
    CASProxyBlock* first = model.engine.GetBlock();

    DataModel::Objects::CCaptureParam* later = model.AddParam("later");
    ASSERT_TRUE(model.Build());
    // The second build must extend the existing block; a new one would leave the early command
    // pointing at the old proxies.
    EXPECT_EQ(model.engine.GetBlock(), first);
    early->Execute();
    EXPECT_STREQ(text->GetValue(), "early");
    ASSERT_TRUE(model.Run("s = \"late\"; later = 3;")) << AllMessages();
    EXPECT_STREQ(text->GetValue(), "late");
    EXPECT_DOUBLE_EQ(later->GetValue(), 3.0);
    EXPECT_FALSE(HasMessage(log, "Dead object")) << AllMessages();
}

TEST_F(AppScriptEngineTest, CollectionElementsFollowTheItemsFound)
{
    CTestCollection items;
    model.AddBorrowed<DataModel::IConstCollection>("items", &items);
    DataModel::Objects::CCaptureParam* gain0 = model.AddParam("items[0].gain");
    model.AddParam("items[2].gain");
    model.AddParam("items[2000000000].gain");
    // Set directly, without raising the count events, because nothing is listening before the
    // build.
    items.m_count = 3;
    ASSERT_TRUE(model.Build());

    auto* proxy = static_cast<CASCollectionProxy*>(model.engine.GetBlock()->FindProxy(0));
    ASSERT_NE(proxy, nullptr);
    ASSERT_EQ(proxy->GetKind(), kProxyCollection);
    EXPECT_EQ(proxy->GetCount(), 3);  // the huge index is skipped, not allocated
    EXPECT_TRUE(HasMessage(log, "items[2000000000]"));

    ASSERT_TRUE(model.Run("items[0].gain = 0.5;")) << AllMessages();
    EXPECT_DOUBLE_EQ(gain0->GetValue(), 0.5);

    // Index 1 is within the count but has no object, which is a different error from being out of
    // bounds. 3 is the first index past the end, and 4294967295 is the largest unsigned 32-bit
    // number, which must not be taken for -1.
    struct
    {
        const char* code;
        const char* exception;
    } failures[] = {
        {"items[1].gain = 1;", "Uninitialized element at Index"},
        {"items[4294967295].gain = 1;", "Index out of bounds"},
        {"items[3].gain = 1;", "Index out of bounds"},
    };
    for (const auto& failure : failures)
    {
        // Cleared on each turn, so a message left by an earlier case can't satisfy the check.
        log.Clear();
        // The run itself still reports success; the exception can be seen only in the log.
        ASSERT_TRUE(model.Run(failure.code)) << failure.code;
        EXPECT_TRUE(HasMessage(log, std::string("Exception: ") + failure.exception))
            << failure.code << AllMessages();
    }

    // The skin adds the new items' objects between the two count events.
    DataModel::Objects::CCaptureParam* gain1 = nullptr;
    DataModel::Objects::CCaptureParam* gain3 = nullptr;
    // Runs whatever body holds at that time, first to add objects and later to remove them, while
    // the collection announces its new count.
    struct CAddItems : Core::TIArgCommand<int32_t>
    {
        std::function<void()> body;
        void Execute(int32_t) override { body(); }
    } addItems;
    addItems.body = [&]
    {
        gain1 = model.AddParam("items[1].gain");
        gain3 = model.AddParam("items[3].gain");
    };
    items.m_countChanging.AddListener(&addItems);
    items.SetCount(4);
    items.m_countChanging.RemoveAllListeners(&addItems);
    EXPECT_EQ(proxy->GetCount(), 4);

    log.Clear();
    // Element 1 failed above and works now, because its object came during the change of count.
    // The last statement takes gain0 from 0.5 to 1.5.
    ASSERT_TRUE(model.Run("items[1].gain = 0.25; items[3].gain = 0.75; items[0].gain += 1;"))
        << AllMessages();
    EXPECT_FALSE(HasMessage(log, "Exception")) << AllMessages();
    EXPECT_DOUBLE_EQ(gain1->GetValue(), 0.25);
    EXPECT_DOUBLE_EQ(gain3->GetValue(), 0.75);
    EXPECT_DOUBLE_EQ(gain0->GetValue(), 1.5);

    // Shrinking drops the elements beyond the new count before the items go.
    CASProxyBlock* element3 = proxy->GetElement(3);
    // An extra reference keeps the element's block alive after the collection lets go of it, so
    // its proxies can still be examined. The Release below gives it back.
    element3->AddRef();
    addItems.body = [&]
    {
        model.objects.Remove("items[2].gain");
        model.objects.Remove("items[3].gain");
    };
    items.m_countChanging.AddListener(&addItems);
    items.SetCount(2);
    items.m_countChanging.RemoveAllListeners(&addItems);
    EXPECT_EQ(proxy->GetCount(), 2);
    ASSERT_EQ(element3->GetProxies().size(), 2u);
    // The proxy still exists but no longer points at the parameter, which has been removed.
    EXPECT_EQ(static_cast<CASCaptureParamProxy*>(element3->GetProxies()[1])->GetObject(), nullptr);
    element3->Release();

    model.engine.Disconnect();  // before the collection goes
    // No listener may be left on the collection, which is destroyed before the fixture's model.
    EXPECT_EQ(items.GetChangingListeners(), 0);
}

TEST_F(AppScriptEngineTest, ThisIsReplacedAsAStandingWordOnly)
{
    // Letters, digits and underscores next to the word make it part of a longer name, so "this9"
    // and "_this" stay, while brackets and operators end it. An empty name leaves the code as it
    // is.
    struct
    {
        const char* code;
        const char* name;
        const char* expected;
    } cases[] = {
        {"this.x = 1; thisx = 2; _this = 3;", "knob", "knob.x = 1; thisx = 2; _this = 3;"},
        {"this.x = 1; thisx = 2; _this = 3;", "", "this.x = 1; thisx = 2; _this = 3;"},
        {"this", "k", "k"},
        {"this9 this_ 9this (this)", "k", "this9 this_ 9this (k)"},
        {"thisthis this+this", "k", "thisthis k+k"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CASAppScriptEngine::ReplaceThis(c.code, c.name), c.expected) << c.code;

    DataModel::Objects::CCaptureParam* x = model.AddParam("knob.x");
    ASSERT_TRUE(model.Build());
    // The second argument is the name put in place of "this", so the command sets knob.x.
    std::unique_ptr<Core::ICommand> command(model.engine.CreateCommand("this.x = 1;", "knob", "action", 3));
    ASSERT_TRUE(model.engine.Compile(nullptr)) << AllMessages();
    command->Execute();
    EXPECT_DOUBLE_EQ(x->GetValue(), 1.0);
}

TEST_F(AppScriptEngineTest, CompileBuildsOnceAndCompilesPendingCommands)
{
    DataModel::Objects::CCaptureParam* result = model.AddParam("result");
    ASSERT_TRUE(model.Build());
    // A section that can't be parsed makes the first Compile fail, and the command waiting beside
    // it stays uncompiled.
    ASSERT_TRUE(model.engine.AddScriptSection("broken", "void f( {", nullptr));
    std::unique_ptr<Core::ICommand> first(model.engine.CreateCommand("result = 1;", "", nullptr, 0));
    EXPECT_FALSE(model.engine.Compile(nullptr));
    first->Execute();
    EXPECT_DOUBLE_EQ(result->GetValue(), 0.0);  // still pending

    log.Clear();
    std::unique_ptr<Core::ICommand> second(model.engine.CreateCommand("result += 2;", "", nullptr, 0));
    std::unique_ptr<Core::ICommand> failing(
        model.engine.CreateCommand("undefined_name = 1;", "", nullptr, 0));
    // The result is false because of one snippet, yet the two valid commands are compiled and
    // usable.
    EXPECT_FALSE(model.engine.Compile(nullptr));  // the failing snippet only
    EXPECT_FALSE(HasMessage(log, "broken")) << "the module was built again:\n" << AllMessages();
    // Run in this order, the first sets 1 and the second adds 2, giving 3.
    first->Execute();
    second->Execute();
    EXPECT_DOUBLE_EQ(result->GetValue(), 3.0);

    // Nothing pending any more: a further call compiles nothing and succeeds.
    EXPECT_TRUE(model.engine.Compile(nullptr));
}

TEST_F(AppScriptEngineTest, CommandsDoNothingAfterDisconnect)
{
    DataModel::Objects::CCaptureParam* result = model.AddParam("result");
    ASSERT_TRUE(model.Build());
    std::unique_ptr<Core::ICommand> compiled(model.engine.CreateCommand("result += 1;", "", nullptr, 0));
    ASSERT_TRUE(model.engine.Compile(nullptr)) << AllMessages();
    // Created after Compile and never compiled, so it covers the other state a command can be in
    // when the engine disconnects.
    std::unique_ptr<Core::ICommand> pending(model.engine.CreateCommand("result += 10;", "", nullptr, 0));
    // A command deleted before compiling is left out.
    delete model.engine.CreateCommand("result += 100;", "", nullptr, 0);
    compiled->Execute();
    EXPECT_DOUBLE_EQ(result->GetValue(), 1.0);

    model.engine.Disconnect();
    // Commands may outlive the connection, so executing them afterwards has to be harmless: the
    // value stays at 1, with neither 1 nor 10 added.
    compiled->Execute();
    pending->Execute();
    EXPECT_DOUBLE_EQ(result->GetValue(), 1.0);
    EXPECT_EQ(model.engine.GetBlock(), nullptr);
}

TEST(AppScriptEngineFactoryTest, MakesInitializedEnginesFromOneInstance)
{
    CASAppScriptEngineFactory& factory = CASAppScriptEngineFactory::GetInstance();
    EXPECT_EQ(&factory, &CASAppScriptEngineFactory::GetInstance());
    std::unique_ptr<AppEngine::IAppScriptEngine> engine(factory.CreateAppScriptEngine());
    ASSERT_NE(engine, nullptr);
    // The interface doesn't give access to the script engine, so the test needs the concrete
    // class.
    auto* concrete = dynamic_cast<CASAppScriptEngine*>(engine.get());
    ASSERT_NE(concrete, nullptr);
    asIScriptEngine* scriptEngine = concrete->GetEngine().GetEngine();
    ASSERT_NE(scriptEngine, nullptr);
    // These types are there before any model is built, and without a call to Init by the test. A
    // general collection type is not among them.
    for (const char* type :
         {"Ts::Object", "Ts::Event", "Ts::ConstParam", "Ts::Param", "Ts::ConstCurve", "Ts::Curve",
          "Ts::ConstSurface", "Ts::Surface", "Ts::ConstString", "Ts::String", "Ts::Action"})
        EXPECT_NE(scriptEngine->GetTypeInfoByDecl(type), nullptr) << type;
    EXPECT_EQ(scriptEngine->GetTypeInfoByDecl("Ts::Collection"), nullptr);
    engine->Disconnect();
}

}  // namespace

namespace
{

// The layout is measured from one dictionary and placed from another; what the block cannot hold is not
// placed, and a proxy of another kind than measured refuses the members of the measured kind.
TEST(AppScriptEngineLayoutTest, PlacementFromADifferentDictionaryStaysInsideTheBlock)
{
    CMemMessageLog log;
    CTestModel measured(&log);
    ASSERT_TRUE(measured.engine.Init());
    measured.AddParam("a.x");
    measured.AddParam("b");
    measured.AddParam("m");

    Runtime::CDynamicObjectsDictionary placed;
    DataModel::CModelDynamicObjectBuilder builder;
    auto* text = new DataModel::Objects::CCaptureString("kept");
    // Same id as in the measured dictionary, but a string where a parameter was measured.
    placed.Add("a.x", builder.CreateStringDynamicObject(text, true), true);
    auto* w = new DataModel::Objects::CCaptureParam;
    w->GetInfo().SetMax(10.0);
    placed.Add("a.w", builder.CreateParamDynamicObject(w, true), true);
    for (const char* id : {"b", "c.d", "c.e"})
        placed.Add(id, builder.CreateParamDynamicObject(new DataModel::Objects::CCaptureParam, true), true);

    // The first call fixes the size and the types from one dictionary, the second places objects
    // from the other. Here "m" is measured but not placed, and "a.w", "c.d" and "c.e" are placed
    // but were never measured.
    ASSERT_TRUE(measured.engine.PreCompileScriptModel(measured.objects));
    ASSERT_TRUE(measured.engine.BuildScriptModel(placed));
    // A global handle keeps its value from one run to the next, so it still refers to a proxy
    // after the script that set it has ended.
    ASSERT_TRUE(measured.engine.AddScriptSection("kept", "Ts::Param@ kept;", nullptr));
    CASProxyBlock* block = measured.engine.GetBlock();
    // The distance from the start of the block is the proxy's offset; offset and footprint
    // together have to lie within the block.
    for (CASProxyBase* proxy : block->GetProxies())
        EXPECT_TRUE(block->Fits(static_cast<int32_t>(reinterpret_cast<std::byte*>(proxy) -
                                                     static_cast<std::byte*>(block->GetAddress(0))),
                                GetProxyFootprint(proxy->GetKind())));
    // "c" lies beyond the measured size: not declared.
    for (const std::string& global : Globals(measured.engine.GetEngine().GetEngine()))
        EXPECT_EQ(global.find("c:"), std::string::npos) << global;

    // The string now under "a.x" and the parameter "a.w" placed beside it are both left alone.
    log.Clear();
    // The script sees "a.x" as the parameter that was measured, so the assignment compiles and is
    // refused only when it runs.
    ASSERT_TRUE(measured.Run("a.x = 0.5;"));
    EXPECT_STREQ(text->GetValue(), "kept");
    EXPECT_DOUBLE_EQ(w->GetValue(), 0.0);
    EXPECT_TRUE(HasMessage(log, "Exception: Dead object access"));

    // A measured object missing now is a disconnected proxy that handles can still hold safely.
    log.Clear();
    // Taking a handle to the disconnected proxy is allowed; only the assignment of a value through
    // it raises the exception.
    ASSERT_TRUE(measured.Run("@kept = m; kept = 1;"));
    EXPECT_TRUE(HasMessage(log, "Exception: Dead object access"));
    // The script's handle counts as a reference on the block that contains the proxy, beside the
    // one the engine holds.
    EXPECT_EQ(block->GetRefCount(), 2);
    measured.engine.Disconnect();
}

}  // namespace

namespace
{

// A script that shrinks a collection while it holds a reference into one of its elements.
TEST(AppScriptEngineCollectionTest, ShrinkingInsideAScriptKeepsReferencedElementsValid)
{
    CMemMessageLog log;
    // The collection and the action stand outside the inner block, so they outlive the model that
    // borrows them.
    CTestCollection items;
    DataModel::Objects::CAction shrink;
    {
        CTestModel model(&log);
        ASSERT_TRUE(model.engine.Init());
        model.AddBorrowed<DataModel::IConstCollection>("items", &items);
        model.AddParam("items[0].gain");
        DataModel::Objects::CCaptureParam* gain1 = model.AddParam("items[1].gain");
        items.m_count = 2;
        struct CShrink : Core::ICommand
        {
            CTestModel* model;
            CTestCollection* items;
            // The object goes first and the count follows, all while the calling script is still
            // running.
            void Execute() override
            {
                model->objects.Remove("items[1].gain");
                items->SetCount(1);
            }
        } command;
        command.model = &model;
        command.items = &items;
        shrink.SetCommand(&command, false);
        model.AddBorrowed<DataModel::Objects::IConstAction>("shrink", &shrink);
        ASSERT_TRUE(model.Build());
        // The reference p is bound before shrink runs, so the addition afterwards works on an
        // element the collection has dropped.
        ASSERT_TRUE(
            model.engine.AddScriptSection("g", "void g(Ts::Param& p) { shrink(); p += 1; }", nullptr));
        gain1->SetValue(0.5);

        ASSERT_TRUE(model.Run("g(items[1].gain);"));
        // The element's proxy has to survive as long as p refers to it; the addition then ends in
        // an exception instead of using freed memory.
        EXPECT_TRUE(HasMessage(log, "Exception: Dead object access"));
        auto* proxy = static_cast<CASCollectionProxy*>(model.engine.GetBlock()->FindProxy(0));
        ASSERT_NE(proxy, nullptr);
        EXPECT_EQ(proxy->GetCount(), 1);
        model.engine.Disconnect();
        // The action outlives the local command it was given, so it is disconnected before that
        // command goes out of scope.
        shrink.Disconnect();
    }
}

}  // namespace

/*
 * Follows custom actions from an ACTION element through the pre-parse, the full build and
 * execution to their deletion. A probe factory creates actions that write each call into a
 * journal, so the tests can compare the exact order of connect, run, disconnect and destruction as
 * well as the parameters changed. The pre-parse fills the model's set of referenced ids, and the
 * full pass consults that set to decide which actions are worth building, so tests that skip the
 * pre-parse add ids by hand. Script actions and the wrapper that owns an action are covered by the
 * same means.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ParserTestSupport.h"
#include "SkinEngine/CustomActionFactory.h"
#include "SkinEngine/CustomActions.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelFactory.h"
#include "core/DynamicObject.h"
#include "datamodel/Collection.h"

namespace
{

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using Journal = std::vector<std::string>;

// Sets the parameter named by "object_id" to 1 when run.
class CProbeAction : public CBaseCustomAction
{
public:
    // The journal is held by reference and written to even from the destructor, so it has to
    // outlive the action.
    CProbeAction(Journal& journal, std::string id) : m_journal(journal), m_id(std::move(id)) {}
    ~CProbeAction() override { m_journal.push_back("~" + m_id); }

    // The run is recorded even when there is no parameter, which is the case before Connect, after
    // a failed Connect and after Disconnect.
    void Execute() override
    {
        m_journal.push_back("run " + m_id);
        if (m_param)
            m_param->SetValue(1);
    }
    // An unknown id and an object without the parameter interface both end as a null m_param and a
    // false answer. The log is optional, and without one the failure goes unreported, which is how
    // the pre-parse stays silent.
    bool Connect(IAppModelConnect& model) override
    {
        m_journal.push_back("connect " + m_id);
        m_param = Runtime::QueryInterface<DataModel::ICaptureParam>(model.GetObject(m_id.c_str()));
        if (!m_param && GetMessageLog())
            GetMessageLog()->AddMessage(Core::IMessageLog::kError,
                                        (m_id + ": Unknown identifier (object does not exist).").c_str(), 0);
        return m_param != nullptr;
    }
    // Only forgets the parameter, which the action does not own. A later Execute then changes
    // nothing.
    void Disconnect() override
    {
        m_journal.push_back("disconnect " + m_id);
        m_param = nullptr;
    }

private:
    Journal& m_journal;
    std::string m_id;
    DataModel::ICaptureParam* m_param = nullptr;
};

class CProbeFactory : public CBaseCustomActionFactory
{
public:
    explicit CProbeFactory(Journal& journal) : m_journal(journal) {}
    ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) override
    {
        const char* refuse = attributes.GetValue("refuse");
        // The mere presence of "refuse" counts, whatever its value, and stands for a factory that
        // declines to create an action.
        if (refuse)
            return nullptr;
        const char* id = attributes.GetValue("object_id");
        // A missing object_id becomes an empty string, since a std::string cannot be built from
        // null.
        return new CProbeAction(m_journal, id ? id : "");
    }

private:
    Journal& m_journal;
};

// Exposes a parameter with a maximum of 1, the value the probe sets, and returns it so that a test
// can read it directly. EXPECT is used because ASSERT works only in functions that return void.
DataModel::Objects::CCaptureParam* AddParam(CSkinModel& model, const char* id)
{
    auto* param = new DataModel::Objects::CCaptureParam;
    param->GetInfo().SetMax(1);
    EXPECT_TRUE(model.ExposeParam(id, param, nullptr, 1));
    return param;
}

// Holds one log, parser, model and factory wired together, with "Probe" registered as an action
// type before a test body starts.
class CustomActions : public TarskTest::ParserTest
{
protected:
    CustomActions() { EXPECT_TRUE(factory.AddCustomActionFactory("Probe", new CProbeFactory(journal), true)); }

    // Gives null both for an unknown id and for an object that lacks the interface T.
    template <class T>
    T* Find(const char* id)
    {
        return Runtime::QueryInterface<T>(model.GetObjects().Find(id));
    }

    Journal journal;  // outlives the model's actions
    // The model comes before the factory, which is given its address. Members are destroyed in
    // reverse, so the factory goes first, then the model, and the journal last.
    CSkinModel model{nullptr, nullptr, nullptr, &log};
    CSkinModelFactory factory{&log, &parser, &model, nullptr};
    TarskTest::CTempFolder folder;
};

// The pre-parse learns what the actions look up without reporting anything; the full pass registers,
// connects and runs them, and a failed connection fails the build but leaves the action in place.
TEST_F(CustomActions, PreParseMarksLookupsAndTheBuildConnectsEachAction)
{
    const std::string path = folder.Write("m.xml", R"(<MODEL>
        <ACTION type="Probe" id="go" object_id="gain" name="Go" enabled="false"/>
        <ACTION type="Probe" id="lost" object_id="missing"/></MODEL>)");
    // Neither object exists yet and both probes fail to connect, but the pre-parse still succeeds.
    // The attempted lookup is what marks an id as referenced.
    ASSERT_TRUE(factory.PreParse(path.c_str()));
    EXPECT_TRUE(model.GetReferencedIds().Contains("gain"));
    EXPECT_TRUE(model.GetReferencedIds().Contains("missing"));
    EXPECT_TRUE(Errors().empty()) << "the pre-parse actions have no log";
    // Each pre-parse action is temporary: it is connected, disconnected and deleted before the
    // next element is handled.
    EXPECT_EQ(journal, (Journal{"connect gain", "disconnect gain", "~gain", "connect missing", "disconnect missing",
                                "~missing"}));
    journal.clear();

    // Added between the two passes, so in the full build "gain" is found and "missing" is not.
    DataModel::Objects::CCaptureParam* gain = AddParam(model, "gain");
    EXPECT_FALSE(factory.Parse(path.c_str(), true)) << "one action could not connect";
    // No disconnect or deletion follows, not even for the action that failed, because both are now
    // kept by the model.
    EXPECT_EQ(journal, (Journal{"connect gain", "connect missing"}));
    EXPECT_EQ(Errors(), (std::vector<std::string>{"missing: Unknown identifier (object does not exist).",
                                                  "Fatal error: model parsing failed"}));

    auto* go = Find<DataModel::Objects::IAction>("go");
    ASSERT_NE(go, nullptr);
    EXPECT_STREQ(go->GetInfo().GetName(), "Go");
    EXPECT_FALSE(go->IsEnabled());
    // The element said enabled="false", so this call must not reach the probe. Enabling the action
    // below takes effect without a new build.
    go->Execute();
    EXPECT_EQ(gain->GetValue(), 0.0) << "a disabled action does not run";
    go->SetEnabled(true);
    go->Execute();
    EXPECT_EQ(gain->GetValue(), 1.0);
    EXPECT_NE(Find<DataModel::Objects::IAction>("lost"), nullptr) << "it stays registered";
}

// Each row: the element, what it answers, the one error it logs (empty: none), whether "go" exists after.
TEST_F(CustomActions, ActionElementOutcomes)
{
    struct Case
    {
        const char* element;
        bool ok;
        const char* error;
        bool built;
    };
    // "go" is the id marked as referenced and "idle" is not, so an idle action is skipped without
    // counting as an error. Type names are case sensitive: "script" is unknown while "Script" is
    // built in. A missing type leaves the name before the colon empty, and a refusing factory
    // fails the parse without logging anything.
    const Case cases[] = {
        {R"(<ACTION type="Probe" id="go" object_id="gain"/>)", true, "", true},
        {R"(<ACTION type="Probe" id="idle" object_id="gain"/>)", true, "", false},
        {R"(<ACTION type="Probe" object_id="gain"/>)", false, "Cannot create action of type Probe: id field is empty.",
         false},
        {R"(<ACTION type="Probe" id="go" refuse="1"/>)", false, "", false},
        {R"(<ACTION type="script" id="go"/>)", false, "script: unkown action type", false},
        {R"(<ACTION id="go"/>)", false, ": unkown action type", false},
        {R"(<ACTION type="Script" script="gain = 1;"/>)", false, "cannot create script action, id field is empty",
         false},
        {R"(<ACTION type="Script" id="idle" script="gain = 1;"/>)", true, "", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.element);
        // Every row gets its own log, parser, model and factory, so errors and registered objects
        // cannot leak into the next one. The probes share the fixture's journal, which outlives
        // them.
        CoreUtilities::CMemMessageLog localLog;
        CSkinParser localParser(&localLog);
        CSkinModel localModel(nullptr, nullptr, nullptr, &localLog);
        CSkinModelFactory local(&localLog, &localParser, &localModel, nullptr);
        local.AddCustomActionFactory("Probe", new CProbeFactory(journal), true);
        AddParam(localModel, "gain");
        localModel.GetReferencedIds().Add("go");
        // The parser is called directly rather than through the factory's Parse, so the closing
        // "Fatal error" record seen in the previous test does not appear.
        EXPECT_EQ(localParser.ParseString(("<MODEL>" + std::string(c.element) + "</MODEL>").c_str()), c.ok);
        std::vector<std::string> errors;
        for (int32_t i = 0; i < localLog.GetRecords().GetSize(); ++i)
            if (localLog.GetRecords()[i].kind == Core::IMessageLog::kError)
                errors.emplace_back(localLog.GetRecords()[i].text.GetCString());
        // An empty text in the row stands for no error at all, not for one error with an empty
        // message.
        EXPECT_EQ(errors, *c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{});
        EXPECT_EQ(localModel.GetObjects().Find("go") != nullptr, c.built);
        EXPECT_EQ(localModel.GetObjects().Find("idle"), nullptr);
    }
}

// The pre-parse of each ACTION: what it marks as referenced and what it answers.
TEST_F(CustomActions, ThePreParseOfEachActionMarksWhatItUses)
{
    struct Case
    {
        const char* element;
        bool ok;
        std::vector<std::string> referenced;
        const char* error;
    };
    // "requires" is split at semicolons, so "gain;mix" marks two ids. The second row marks "gain"
    // through the probe's lookup and "go" because it is exposed. The last row marks "go" for being
    // persistent although its type is unknown and the parse fails.
    const Case cases[] = {
        {R"(<ACTION type="Script" id="go" requires="gain;mix" script="gain = 1;"/>)", true, {"gain", "mix"}, ""},
        {R"(<ACTION type="Probe" id="go" object_id="gain" exposed="true"/>)", true, {"gain", "go"}, ""},
        {R"(<ACTION type="Probe" id="go" refuse="1"/>)", false, {}, ""},
        {R"(<ACTION type="Unknown" id="go" persistent="true"/>)", false, {"go"}, "Unknown: unkown action type"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.element);
        CoreUtilities::CMemMessageLog localLog;
        CSkinParser localParser(&localLog);
        CSkinModel localModel(nullptr, nullptr, nullptr, &localLog);
        CSkinModelFactory local(&localLog, &localParser, &localModel, nullptr);
        local.AddCustomActionFactory("Probe", new CProbeFactory(journal), true);
        // The handlers of the full build are removed first, so that the same kind of document now
        // runs through the pre-parse handlers.
        localParser.ResetElementHandlers();
        local.RegisterPreParseHandlers();
        EXPECT_EQ(localParser.ParseString(("<MODEL>" + std::string(c.element) + "</MODEL>").c_str()), c.ok);
        for (const std::string& id : c.referenced)
            EXPECT_TRUE(localModel.GetReferencedIds().Contains(id.c_str())) << id;
        // The listed ids are a minimum: an extra mark goes unnoticed in the other rows, and only
        // the row with an empty list checks that "go" was left out.
        if (c.referenced.empty()) {
            EXPECT_FALSE(localModel.GetReferencedIds().Contains("go"));
        }
        const bool logged = localLog.GetCountOfKind(Core::IMessageLog::kError) > 0;
        EXPECT_EQ(logged, *c.error != 0);
        // The text is compared with the first record of whatever kind, so the error has to be the
        // first thing logged.
        if (logged) {
            EXPECT_STREQ(localLog.GetRecords()[0].text.GetCString(), c.error);
        }
    }
}

TEST_F(CustomActions, ScriptActionsNeedAnEngine)
{
    factory.SetScriptEngineFactory(nullptr);
    // The wildcard makes "go" wanted without naming it. Otherwise the action could be skipped as
    // unreferenced, with success, before the engine is needed.
    model.GetReferencedIds().Add("*");
    EXPECT_FALSE(parser.ParseString(R"(<MODEL><ACTION type="Script" id="go" script="x = 1;"/></MODEL>)"));
    EXPECT_EQ(Errors(), (std::vector<std::string>{"no script engine available, cannot use script actions."}));
    EXPECT_EQ(model.GetObjects().Find("go"), nullptr);
}

// The script sees the objects its "requires" names and runs against them; "this" is the action's id.
TEST_F(CustomActions, AScriptActionRunsAgainstTheObjectsItRequires)
{
    DataModel::Objects::CCaptureParam* gain = AddParam(model, "gain");
    // The parameter's id starts with the action's own id, so "this.x" in the script resolves to
    // "go.x".
    DataModel::Objects::CCaptureParam* x = AddParam(model, "go.x");
    model.GetReferencedIds().Add("*");
    ASSERT_TRUE(parser.ParseString(R"(<MODEL>
        <ACTION type="Script" id="go" requires="gain;go.x" script="gain = 0.25; this.x = 0.5;" persistent="true"/>
        </MODEL>)"))
        << ::testing::PrintToString(Errors());
    auto* go = Find<DataModel::Objects::IAction>("go");
    ASSERT_NE(go, nullptr);
    // Building the action compiles the script but does not run it, so the value is still untouched
    // before Execute.
    EXPECT_EQ(gain->GetValue(), 0.0);
    go->Execute();
    EXPECT_DOUBLE_EQ(gain->GetValue(), 0.25);
    EXPECT_DOUBLE_EQ(x->GetValue(), 0.5);
    EXPECT_NE(model.GetExposedObjects().Find("gain"), nullptr);
}

// Each item of a collection gets its own script action, compiled against the item's own objects; the
// template item that exists during the build makes none.
TEST_F(CustomActions, ScriptActionsOfCollectionItemsRunAgainstTheirItem)
{
    model.GetReferencedIds().Add("*");
    // "$item_id$" is replaced by the item's id in attributes and script text alike: item 1 gets
    // "c[1].gain", "c[1].full" and a script that sets c[1].gain.
    ASSERT_TRUE(parser.ParseString(R"(<MODEL><COLLECTION id="c" count="2">
        <PARAM id="$item_id$.gain" max="1"/>
        <ACTION type="Script" id="$item_id$.full" requires="$item_id$.gain" script="$item_id$.gain = 1;"/>
        </COLLECTION></MODEL>)"))
        << ::testing::PrintToString(Errors());
    auto* run = Find<DataModel::Objects::IAction>("c[1].full");
    auto* gain0 = Find<DataModel::IConstCaptureParam>("c[0].gain");
    auto* gain1 = Find<DataModel::IConstCaptureParam>("c[1].gain");
    ASSERT_NE(run, nullptr);
    ASSERT_NE(gain0, nullptr);
    ASSERT_NE(gain1, nullptr);
    run->Execute();
    EXPECT_EQ(gain1->GetValue(), 1.0);
    // Item 0 has to stay at 0. A script bound to the wrong item would show up here.
    EXPECT_EQ(gain0->GetValue(), 0.0);
    // Growing from 2 to 3 happens after parsing has finished, so item 2 and its script action are
    // built from what the collection kept.
    Find<DataModel::ICollection>("c")->SetCount(3);
    auto* added = Find<DataModel::Objects::IAction>("c[2].full");
    ASSERT_NE(added, nullptr);
    added->Execute();
    EXPECT_EQ(Find<DataModel::IConstCaptureParam>("c[2].gain")->GetValue(), 1.0);
}

TEST(CustomActionWrapper, RunsDisconnectsAndReleasesItsAction)
{
    Journal journal;
    {
        CCustomActionWrapper wrapper(new CProbeAction(journal, "a"));
        // The action was never connected, so the run is recorded without any parameter being set.
        wrapper.Execute();
        wrapper.Disconnect();
        EXPECT_EQ(journal, (Journal{"run a", "disconnect a"}));
        // Deletion happens during this call, not when the wrapper goes. The wrapper then holds
        // null and has to tolerate further calls.
        wrapper.ReleaseCustomAction();
        EXPECT_EQ(journal.back(), "~a");
        EXPECT_EQ(wrapper.GetCustomAction(), nullptr);
        wrapper.Execute();
        wrapper.Disconnect();
        EXPECT_EQ(journal.size(), 3u) << "a released action is neither run nor disconnected";
        // Declared last, so it is destroyed first. The emptied wrapper goes after it and writes
        // nothing, which leaves "~b" as the final entry.
        CCustomActionWrapper owner(new CProbeAction(journal, "b"));
    }
    EXPECT_EQ(journal.back(), "~b") << "the wrapper deletes its action";
}

}  // namespace

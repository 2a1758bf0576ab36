/*
 * Drives the model factory through builds and checks the resulting model, the order of phases and
 * the errors. Most tests write a small document to a temporary folder, parse it and read the
 * phases back from the information messages. A pre-parse collects the identifiers that a document
 * refers to into the model's referenced set; the full pass then creates objects and runs the
 * queued commands phase by phase. Tests that need a fresh model, or an effect of constructing the
 * factory, make their own pair and share the fixture's parser and log. The rest call single
 * factory methods for sub-models, identifier lists and custom action types.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <clocale>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ParserTestSupport.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/CustomActionFactory.h"
#include "SkinEngine/SkinModelFactory.h"
#include "core/Enable.h"
#include "core/RefreshTime.h"
#include "datamodel/CaptureParamTimerProxy.h"
#include "tests/support/ManualTimerProvider.h"

namespace
{

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using DataModel::IConstCaptureParam;
using DataModel::ICaptureParam;

class SkinModelFactory : public TarskTest::ParserTest
{
protected:
    SkinModelFactory() : model(nullptr, nullptr, nullptr, &log), factory(&log, &parser, &model, nullptr) {}

    template <class T>
    T* Find(const char* id)
    {
        return Runtime::QueryInterface<T>(model.GetObjects().Find(id));
    }

    // The information messages that announce build phases, in order.
    std::vector<std::string> Phases() const { return Messages(Core::IMessageLog::kInformation); }

    // Declared before factory, which holds its address, so the factory is destroyed first.
    CSkinModel model;
    CSkinModelFactory factory;
    TarskTest::CTempFolder folder;
};

TEST_F(SkinModelFactory, TheLargestNumberIsDefinedInFullWhateverTheLocale)
{
    // A host may run with a decimal comma; the define must still read as a number in markup.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string that the returned pointer
    // refers to.
    const std::string saved = previous ? previous : "C";
    // Returns null and changes nothing if this locale is not installed. The test then still checks
    // the digits, and its failure message says which case ran.
    const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    CSkinModel other(nullptr, nullptr, nullptr, &log);
    // Constructed while the comma locale is in force, which is the point of the test. The locale
    // is put back before the first check, so a failure cannot leave it changed for other tests.
    CSkinModelFactory local(&log, &parser, &other, nullptr);
    std::setlocale(LC_NUMERIC, saved.c_str());

    const std::string max = local.GetDefines().GetValue("_PARAM_MAX_");
    // The largest double has 309 digits before the point; with the point and six decimals that
    // makes 316 characters.
    EXPECT_EQ(max.size(), 316u);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(max.rfind("17976931348623157081", 0), 0u);
    EXPECT_EQ(max.substr(max.size() - 7), ".000000") << (comma ? "with a comma locale" : "C locale only");
}

TEST_F(SkinModelFactory, ParserVariablesBecomeDefinesAndGoBackBeforeEachParse)
{
    // Set before the factory is constructed, since that is when the parser's variables are taken
    // over.
    parser.SetDefine("colour", "red");
    CSkinModel other(nullptr, nullptr, nullptr, &log);
    CSkinModelFactory local(&log, &parser, &other, nullptr);
    EXPECT_STREQ(local.GetDefines().GetValue("colour"), "red");

    // Set on the factory alone. That "$size$" is read as 12 shows that Parse hands the defines to
    // the parser first.
    local.SetDefine("size", "12");
    const std::string path = folder.Write("m.xml", "<MODEL id=\"$size$\"/>");
    EXPECT_TRUE(local.Parse(path.c_str(), false));
    EXPECT_STREQ(other.GetName(), "12");
}

TEST_F(SkinModelFactory, AFullParseAnnouncesEveryPhaseInOrderAndWakesTheModel)
{
    const std::string path = folder.Write("m.xml", "<MODEL id=\"main\"></MODEL>");
    // Switched off first, so that finding the model enabled afterwards proves the build did it.
    model.Enable(false);
    EXPECT_TRUE(factory.Parse(path.c_str(), false));
    EXPECT_EQ(Phases(), (std::vector<std::string>{
                            "Parsing the model...",
                            "Pre-Linking objects (managing dynamic collections)...",
                            "Pre-Compiling Collections...",
                            "Storing objects information...",
                            "Setting up collections count...",
                            "Linking objects...",
                            "Executing Post Build Commands",
                            "Cleaning...",
                        }));
    EXPECT_TRUE(model.GetReferencedIds().Contains("anything")) << "\"*\" makes every identifier referenced";
    EXPECT_TRUE(model.IsEnabled());
    EXPECT_STREQ(model.GetName(), "main");
}

TEST_F(SkinModelFactory, APreParseCollectsTheEndsOfEveryLink)
{
    // The rows cover how an element contributes. Links and lists give each end; value parameters
    // give their sources but not themselves, so "cv" is absent and "i" present. A parameter counts
    // by itself only when persistent, and the animator here is exposed. A quoted argument such as
    // 't' is literal text and gives nothing, but a lone quote is too short to enclose anything and
    // is taken as an identifier.
    const std::string path = folder.Write("m.xml",
                                          "<MODEL>"
                                          "<PARAM_LINK from=\"a\" to=\"b\"/>"
                                          "<PARAM_MULTI_LINK from=\"c;d\" to=\"e;f\"/>"
                                          "<PARAM_CONNECTION id1=\"g\" id2=\"h\"/>"
                                          "<PARAM id=\"kept\" persistent=\"true\"/>"
                                          "<PARAM id=\"plain\"/>"
                                          "<CURVE_VALUE_PARAM id=\"cv\" curve_id=\"i\" x_param_id=\"j\"/>"
                                          "<SURFACE_VALUE_PARAM id=\"sv\" surface_id=\"k\" y_param_id=\"l\"/>"
                                          "<PARAM_ANIMATOR id=\"an\" param_id=\"m\" exposed=\"true\"/>"
                                          "<GROUP id=\"g1\" object_ids=\"n;o\"/>"
                                          "<PERSISTENT_OBJECTS object_ids=\"p\" param_ids=\"q\"/>"
                                          "<SCRIPT requires=\"r\"/>"
                                          "<FUNCTION_INVOKE_ACTION function=\"OpenUrl\" arg_url=\"s\"/>"
                                          "<FUNCTION_INVOKE_ACTION function=\"OpenUrl\" arg_url=\"'t'\"/>"
                                          "<FUNCTION_INVOKE_ACTION function=\"OpenUrl\" arg_url=\"'\"/>"
                                          "</MODEL>");
    // The full pass fails here (the linked objects do not exist); only the pre-parse matters.
    EXPECT_FALSE(factory.Parse(path.c_str(), true));
    // An assertion, because the next lines index the first two entries.
    ASSERT_GE(Phases().size(), 2u);
    EXPECT_EQ(Phases()[0], "Pre-Parsing the model...");
    EXPECT_EQ(Phases()[1], "Parsing the model...");
    for (const char* id : {"a", "b", "c", "d", "e", "f", "g", "h", "kept", "i", "j", "k", "l", "m", "an", "n", "o",
                           "p", "q", "r", "s", "'"})
        EXPECT_TRUE(model.GetReferencedIds().Contains(id)) << id;
    for (const char* id : {"plain", "cv", "sv", "'t'", "t"})
        EXPECT_FALSE(model.GetReferencedIds().Contains(id)) << id;
    // A pre-parse made by Parse itself leaves the set limited to what was collected; the entry
    // that matches everything is not added.
    EXPECT_FALSE(model.GetReferencedIds().Contains("*"));
}

TEST_F(SkinModelFactory, APreParsedFactoryFindsEverythingReferencedOnTheFullPass)
{
    const std::string path = folder.Write("m.xml", "<MODEL/>");
    EXPECT_TRUE(factory.PreParse(path.c_str()));
    EXPECT_TRUE(factory.IsPreParsed());
    // Drops the messages of the separate pre-parse, so the first phase found below belongs to
    // Parse.
    log.Clear();
    // Asks for a pre-parse, but the one already made is used instead. In this case the full pass
    // treats every identifier as referenced, even "x", which the document does not mention.
    EXPECT_TRUE(factory.Parse(path.c_str(), true));
    EXPECT_EQ(Phases()[0], "Parsing the model...") << "no second pre-parse";
    EXPECT_TRUE(model.GetReferencedIds().Contains("x"));
    EXPECT_FALSE(factory.IsPreParsed()) << "the build ends with a reset";
}

TEST_F(SkinModelFactory, ABrokenDocumentFailsOnceWithAFatalError)
{
    // PARAM_LINK is never closed, so the document is not well-formed and either pass stops on it.
    const std::string broken = folder.Write("broken.xml", "<MODEL><PARAM_LINK></MODEL>");
    for (bool preParse : {false, true})
    {
        log.Clear();
        CSkinModel other(nullptr, nullptr, nullptr, &log);
        CSkinModelFactory local(&log, &parser, &other, nullptr);
        EXPECT_FALSE(local.Parse(broken.c_str(), preParse));
        int fatal = 0;
        for (const std::string& text : Errors())
            fatal += text == "Fatal error: model parsing failed";
        EXPECT_EQ(fatal, 1) << "pre-parse " << preParse;
    }
}

// An identifier taken twice fails the build, and the model it leaves is destroyed cleanly: the second
// object's own parts (its enumeration names watch its descriptor) let go of it before it goes.
TEST_F(SkinModelFactory, AnIdentifierTakenTwiceFailsAndTheModelGoesCleanly)
{
    // The clash is one of identifiers, whatever the types: the last document pairs a STRING with a
    // PARAM. In the second, both formula parameters also read k, so they have a source to let go
    // of.
    for (const char* document : {"<MODEL><PARAM id=\"p\"/><PARAM id=\"p\"/></MODEL>",
                                 "<MODEL><PARAM id=\"k\" max=\"4\"/><FORMULA_PARAM id=\"p\" formula=\"k*2\"/>"
                                 "<FORMULA_PARAM id=\"p\" formula=\"k*2\" max=\"10\"/></MODEL>",
                                 "<MODEL><STRING id=\"p\"/><PARAM id=\"p\" type=\"enumeration\" enum_values=\"a;b\"/></MODEL>"})
    {
        SCOPED_TRACE(document);
        const std::string path = folder.Write("twice.xml", document);
        CSkinModel other(nullptr, nullptr, nullptr, &log);
        CSkinModelFactory local(&log, &parser, &other, nullptr);
        EXPECT_FALSE(local.Parse(path.c_str(), false));
        other.DestroyObjects();  // a use of what went first shows here under the sanitizer
    }
}

TEST_F(SkinModelFactory, QueuedCommandsRunInTheirPhasesAndFailuresOnlyFailTheBuild)
{
    std::vector<std::string> journal;
    // Notes its name when run and returns a result chosen by the test. It keeps a reference to the
    // journal, which therefore has to outlive the queued steps.
    struct CStep : Core::TIReturnCommand<bool>
    {
        CStep(std::vector<std::string>& j, std::string n, bool r) : journal(j), name(std::move(n)), result(r) {}
        bool Execute() override
        {
            journal.push_back(name);
            return result;
        }
        std::vector<std::string>& journal;
        std::string name;
        bool result;
    };
    // Queued against the order of the phases, so the expected journal can come only from the
    // phases. Within one phase the order of adding is kept.
    factory.AddPostBuildCommand(new CStep(journal, "post", true));
    factory.AddLinkCommand(new CStep(journal, "link1", false));
    factory.AddLinkCommand(new CStep(journal, "link2", true));
    factory.AddPreLinkCommand(new CStep(journal, "pre", true));
    // Runs the phases without a document. The failure of link1 stops neither link2 nor the
    // post-build step; it only makes the result false.
    EXPECT_FALSE(factory.CloseModelElement());
    EXPECT_EQ(journal, (std::vector<std::string>{"pre", "link1", "link2", "post"}));
    journal.clear();
    EXPECT_TRUE(factory.CloseModelElement()) << "the commands were used up";
    EXPECT_TRUE(journal.empty());
}

TEST_F(SkinModelFactory, RootRefreshTimesSetThePeriodsOfPublishedTimerProxies)
{
    // Declared before the local model, so both timers and source are destroyed after it and the
    // proxies it holds.
    TarskTest::CManualTimerProvider timers;
    DataModel::Objects::CCaptureParam source;
    auto* meter = new DataModel::Objects::CCaptureParamTimerProxy(&source, &timers);
    auto* other = new DataModel::Objects::CCaptureParamTimerProxy(&source, &timers);
    // The proxies' source and timers must outlive the model.
    CSkinModel local(nullptr, nullptr, nullptr, &log);
    CSkinModelFactory localFactory(&log, &parser, &local, nullptr);
    ASSERT_TRUE(local.ExposeTimerProxyParam("meter", meter, nullptr, 1));
    ASSERT_TRUE(local.ExposeTimerProxyParam("other", other, nullptr, 1));

    // An attribute made of an identifier and "_refresh_time" sets that proxy alone;
    // refresh_time_ms covers those without one. So meter gets 20 and other gets 50.
    const std::string path =
        folder.Write("m.xml", "<MODEL meter_refresh_time=\"20\" refresh_time_ms=\"50\"/>");
    EXPECT_TRUE(localFactory.Parse(path.c_str(), false));
    EXPECT_EQ(meter->GetRefreshTime(), 20);
    EXPECT_EQ(other->GetRefreshTime(), 50);
}

TEST_F(SkinModelFactory, AReferencedAliveParameterPutsTheModelToSleep)
{
    const std::string path = folder.Write("m.xml", "<MODEL/>");
    // Nothing in the document refers to "alive", so it is added by hand to make the build publish
    // it.
    model.GetReferencedIds().Add("alive");
    ASSERT_TRUE(factory.PreParse(path.c_str()));
    ASSERT_TRUE(factory.Parse(path.c_str(), true));
    auto* alive = Find<ICaptureParam>("alive");
    ASSERT_NE(alive, nullptr);
    EXPECT_EQ(alive->GetValue(), 1.0);
    EXPECT_EQ(alive->GetInfo().GetMax(), 1.0);
    char* text = nullptr;
    alive->GetInfo().GetValueToText()->ValueToText(&text, 0);
    EXPECT_STREQ(text, "asleep");
    delete[] text;
    // The parameter and the model's enabled state follow each other: 0 puts the model to sleep,
    // and enabling the model brings the value back to 1.
    alive->SetValue(0);
    EXPECT_FALSE(model.IsEnabled());
    model.Enable(true);
    EXPECT_EQ(alive->GetValue(), 1.0) << "follows the model";

    // Built again, with its sub-objects referenced: the new "alive" takes the place of the old one.
    model.GetReferencedIds().Add("alive.*");
    ASSERT_TRUE(factory.Parse(path.c_str(), false));
    log.Clear();
    // The second of two builds with the sub-objects present. It has to replace "alive" and its
    // sub-objects without an identifier being taken twice, and the log was cleared so that only
    // this build's errors count.
    ASSERT_TRUE(factory.Parse(path.c_str(), false));
    EXPECT_EQ(log.GetCountOfKind(Core::IMessageLog::kError), 0);
    // Looked up again because the rebuild replaced the object that the old pointer referred to.
    alive = Find<ICaptureParam>("alive");
    ASSERT_NE(alive, nullptr);
    alive->SetValue(0);
    EXPECT_FALSE(model.IsEnabled());
}

TEST_F(SkinModelFactory, ASubModelSharesItsParentsScopeAndPublishesItsObjectsThere)
{
    CSkinModel item(nullptr, nullptr, nullptr, &log);
    // The last argument is the parent. With it the factory works on the parent's objects,
    // referenced identifiers and exposed identifiers instead of the item's own.
    CSkinModelFactory local(&log, &parser, &item, &model);
    EXPECT_EQ(local.GetObjects(), &model.GetObjects());
    EXPECT_EQ(local.GetReferencedIds(), &model.GetReferencedIds());
    EXPECT_EQ(local.GetExposedIds(), &model.GetExposedIds());

    auto* param = new DataModel::Objects::CCaptureParam;
    ASSERT_TRUE(item.ExposeParam("item.p", param, nullptr, 1));
    // The parameter was exposed in the item only; closing the model element also enters it in the
    // parent, as the same object and not a copy.
    EXPECT_TRUE(local.CloseModelElement());
    EXPECT_EQ(model.GetObjects().Find("item.p"), item.GetObjects().Find("item.p"));

    // Without a parent the factory falls back to the item's own objects.
    local.SetLocalModel(nullptr);
    EXPECT_EQ(local.GetObjects(), &item.GetObjects());
}

TEST_F(SkinModelFactory, IdListsSplitAtSemicolons)
{
    CSkinModelExposure target;
    // The list is split, so "a;b" is not an entry of its own. A null list, as in the next call, is
    // accepted.
    factory.AddIdList("a;b;;c", &target);
    factory.AddIdList(nullptr, &target);
    for (const char* id : {"a", "b", "c"})
        EXPECT_TRUE(target.Contains(id)) << id;
    EXPECT_FALSE(target.Contains("a;b"));
    // Without a target the identifiers go to the model's referenced set.
    factory.AddIdList("d");
    EXPECT_TRUE(model.GetReferencedIds().Contains("d"));
}

// Records its own destruction in a journal, which lets a test see who owned it and when it went.
// The journal is held by reference and must outlive the factory.
class CJournalActionFactory : public virtual ICustomActionFactory
{
public:
    CJournalActionFactory(std::vector<std::string>& journal, std::string name)
        : m_journal(journal), m_name(std::move(name))
    {
    }
    ~CJournalActionFactory() override { m_journal.push_back("~" + m_name); }
    Core::IMessageLog* SetMessageLog(Core::IMessageLog* log) override
    {
        // After the swap the argument holds the previous log, which is returned so that the caller
        // can restore it.
        std::swap(log, m_log);
        return log;
    }
    ICustomAction* CreateAction(const Containers::IConstNamedAttributes&) override { return nullptr; }
    Core::IMessageLog* m_log = nullptr;

private:
    std::vector<std::string>& m_journal;
    std::string m_name;
};

TEST_F(SkinModelFactory, CustomActionTypesAreRegisteredOncePerName)
{
    std::vector<std::string> journal;
    // Declared after journal, so it is destroyed first and can still write its entry, which comes
    // after the last check.
    CJournalActionFactory borrowed(journal, "borrowed");
    {
        CSkinModel other(nullptr, nullptr, nullptr, &log);
        CSkinModelFactory local(&log, &parser, &other, nullptr);
        auto* first = new CJournalActionFactory(journal, "first");
        EXPECT_TRUE(local.AddCustomActionFactory("Open", first, true));
        EXPECT_EQ(first->m_log, &log) << "the factory reports through the builder's log";
        // The first registration of a name wins. The last argument passes ownership, and it passes
        // even when the factory is refused, so the caller must not use the pointer afterwards.
        EXPECT_FALSE(local.AddCustomActionFactory("Open", new CJournalActionFactory(journal, "second"), true));
        EXPECT_EQ(journal, (std::vector<std::string>{"~second"})) << "the refused factory, owned, is destroyed";
        EXPECT_EQ(local.FindCustomActionFactory("Open"), first);

        EXPECT_TRUE(local.AddCustomActionFactory("Save", &borrowed, false));
        // Removing null or an unknown name returns false and leaves the registered factories
        // alone.
        EXPECT_FALSE(local.RemoveCustomActionFactory(nullptr));
        EXPECT_FALSE(local.RemoveCustomActionFactory("Load"));
        EXPECT_TRUE(local.RemoveCustomActionFactory("Save"));
        EXPECT_EQ(local.FindCustomActionFactory("Save"), nullptr);
        EXPECT_EQ(journal.size(), 1u) << "a borrowed factory is left alone";
    }
    EXPECT_EQ(journal, (std::vector<std::string>{"~second", "~first"})) << "owned factories die with the builder";
}

}  // namespace

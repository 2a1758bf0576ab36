/*
 * Exercises a light sub-skin widget inside a loaded parent skin: where its content comes from,
 * when it reloads, what survives a reload and where its errors go. The fixture opens the parent
 * with one test data folder as its file root, and MakeSubSkin binds each new sub-skin to the
 * parent's skin data and elements handler. A test sets a file or markup source, calls EnsureLoaded
 * for the first load and reads the outcome through the sub-skin's own model. A source changed
 * after that load is picked up from the message loop, so those tests pump before they check.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "gui/UserGesture.h"
#include "SkinEngine/SkinGesture.h"
#include "SkinEngine/AppObjectsDictionary.h"
#include "SkinEngine/ObjectKindTexts.h"
#include "SkinEngine/SkinModelExposure.h"
#include "SkinWidgetTestSupport.h"
#include "core/ObjectsFactory.h"
#include "datamodel/CaptureInterfaces.h"
#include "skin-ui/SubSkinLightWidget.h"

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using SkinWidgetsTest::DataPath;

namespace
{

class SubSkin : public SkinWidgetsTest::SkinWidgetOnScreen
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests use m_parent without
    // checking it.
    void SetUp() override
    {
        SkinWidgetsTest::SkinWidgetOnScreen::SetUp();
        m_parent = Keep(new CGUISkinWidget);
        // The skin roots: the fixture folder only.
        m_parent->SetFileRoots({std::string(TARSK_TEST_DATA_DIR) + "/skin-ui"}, {});
        ASSERT_TRUE(m_parent->Open(MakeRoot(), DataPath("plain.xml").c_str(), true));
        ASSERT_TRUE(m_parent->IsLoaded());
    }
    // A sub-skin made the way the element library makes it, bound to the parent skin.
    std::unique_ptr<CGUISubSkinLightWidget> MakeSubSkin()
    {
        // The factory hands back the interface, and the cast gives access to the concrete class
        // whose extra methods the tests call. The unique_ptr takes ownership, so each sub-skin
        // goes at the end of its test or when the variable is reassigned. EXPECT is used because
        // the ASSERT macros cannot stand in a function that returns a value.
        ISubSkinWidget* made = Runtime::CreateObjectAs<ISubSkinWidget>(ISubSkinWidget::kLightWidgetClassId);
        EXPECT_NE(made, nullptr);
        std::unique_ptr<CGUISubSkinLightWidget> sub(dynamic_cast<CGUISubSkinLightWidget*>(made));
        EXPECT_TRUE(sub->Initialize(m_parent->GetSkinUIData(), m_parent->GetUIFactory().GetHandler(),
                                    ISubSkinWidget::kImportDefines));
        return sub;
    }
    static DataModel::ICaptureParam* Param(CGUISubSkinLightWidget& sub, const char* id)
    {
        // Returns null when the sub-skin's current model has no such parameter, which the tests
        // use to tell which file is loaded. It is called anew at each use because a reload can
        // take the object away.
        return FindObjectById<DataModel::ICaptureParam>(sub.GetSubSkinData()->GetSkinModel().GetObjects(), id, false);
    }

    CGUISkinWidget* m_parent = nullptr;
};

TEST_F(SubSkin, SameFileWrittenDifferentlyDoesNotReload)
{
    auto sub = MakeSubSkin();
    WidgetTest::CCounter& loaded = Counter();
    sub->GetLoadedChangedEvent().AddListener(loaded);
    sub->SetFileSource(DataPath("sub_a.xml").c_str());
    ASSERT_TRUE(sub->EnsureLoaded());
    EXPECT_TRUE(sub->IsLoaded());
    EXPECT_EQ(loaded.count, 1);
    EXPECT_EQ(sub->GetSize(), Core::C2DSize(50, 30));
    EXPECT_STREQ(sub->GetSkinInfo().name.GetCString(), "Sub A");
    EXPECT_TRUE(sub->EnsureLoaded()) << "loaded once";
    EXPECT_EQ(loaded.count, 1);
    Param(*sub, "level")->SetValue(0.875);

    // The path steps out of skin-ui and back in, so it names the file already loaded. The pump
    // gives a queued reload the chance to run; without it the count would stay 1 even if one had
    // been scheduled.
    sub->SetSourcePath(DataPath("../skin-ui/./sub_a.xml").c_str());
    WidgetTest::Pump();
    EXPECT_EQ(loaded.count, 1);
    EXPECT_DOUBLE_EQ(Param(*sub, "level")->GetValue(), 0.875);

    // Another file reloads, later, on the host's thread.
    sub->SetSourcePath(DataPath("sub_b.xml").c_str());
    // Setting the path only schedules the load, so the objects of sub_a.xml are still there when
    // the call returns, and code that changes the path can go on using them until it is back in
    // the loop.
    EXPECT_NE(Param(*sub, "level"), nullptr) << "not from inside the call";
    // The two files are told apart by their parameters: "level" is found with sub_a.xml and
    // "other" with sub_b.xml.
    ASSERT_TRUE(WidgetTest::PumpUntil([&] { return Param(*sub, "other") != nullptr; }));
    EXPECT_TRUE(sub->IsLoaded());
    EXPECT_EQ(Param(*sub, "level"), nullptr);
    EXPECT_TRUE(m_responder.GetRecords().empty());
}

TEST_F(SubSkin, MissingOrOutsideFilesFallBackSilentlyToTheElementsFile)
{
    std::filesystem::path outside = m_home / "outside.xml";
    // The copy is a skin that loads well from its usual folder, so only its place outside the
    // parent's file root can make it fall back.
    std::filesystem::copy_file(DataPath("sub_b.xml"), outside);
    const std::string cases[] = {DataPath("missing.xml"), outside.string()};
    for (const std::string& path : cases)
    {
        auto sub = MakeSubSkin();
        // The element's own file and the published path are separate settings: the path is tried
        // first, and this file is what remains when the path cannot be used.
        sub->SetFileSource(DataPath("sub_a.xml").c_str());
        ASSERT_TRUE(sub->EnsureLoaded());
        sub->SetSourcePath(path.c_str());
        // This condition can hold before the reload has even begun, because sub_a.xml is already
        // loaded. The further pump lets queued work finish, so that the checks below see the
        // settled state.
        ASSERT_TRUE(WidgetTest::PumpUntil([&] { return sub->IsLoaded() && Param(*sub, "level") != nullptr; }));
        WidgetTest::Pump();
        EXPECT_STREQ(sub->GetSourcePath(), path.c_str()) << "the published text stays";
        EXPECT_NE(Param(*sub, "level"), nullptr) << path;
        EXPECT_EQ(Param(*sub, "other"), nullptr) << path;
        EXPECT_TRUE(m_responder.GetRecords().empty()) << path;
    }
}

TEST_F(SubSkin, EmptyMarkupLeavesAnEmptyWidget)
{
    auto sub = MakeSubSkin();
    sub->SetMarkupSource(R"(<SKIN width="30" height="20"><STRING id="s" persistent="true"/></SKIN>)");
    ASSERT_TRUE(sub->EnsureLoaded());
    ASSERT_TRUE(sub->IsLoaded());
    // A skin with an object in it was loaded first, so emptying the markup has something to
    // remove.
    sub->SetInnerMarkup("");
    ASSERT_TRUE(WidgetTest::PumpUntil([&] { return !sub->IsLoaded(); }));
    // Having nothing to load counts as success: the call returns true while IsLoaded stays false,
    // so the return value alone does not tell that a skin is present.
    EXPECT_TRUE(sub->ReloadSkin(nullptr));
    EXPECT_FALSE(sub->IsLoaded());
    EXPECT_EQ(sub->GetSubSkinData()->GetSkinModel().GetObjects().Find("s"), nullptr);
    EXPECT_TRUE(sub->GetGraphics()->IsTransparent());
}

TEST_F(SubSkin, ReloadKeepsThePersistentValues)
{
    auto sub = MakeSubSkin();
    sub->SetFileSource(DataPath("sub_a.xml").c_str());
    ASSERT_TRUE(sub->EnsureLoaded());
    Param(*sub, "level")->SetValue(0.125);
    // With a null state the reload carries the current values over by itself, so the 0.125 set
    // above is found again afterwards.
    ASSERT_TRUE(sub->ReloadSkin(nullptr));
    ASSERT_NE(Param(*sub, "level"), nullptr);
    EXPECT_DOUBLE_EQ(Param(*sub, "level")->GetValue(), 0.125);

    // A given state wins.
    CModelState state;
    Param(*sub, "level")->SetValue(0.75);
    sub->SaveState(state);
    // The live value is moved away from the saved one so that the two disagree: carrying over the
    // live value would give 0.0, applying the given state gives 0.75.
    Param(*sub, "level")->SetValue(0.0);
    ASSERT_TRUE(sub->ReloadSkin(&state));
    EXPECT_DOUBLE_EQ(Param(*sub, "level")->GetValue(), 0.75);
}

TEST_F(SubSkin, SeesTheParentsObjectsItRefersTo)
{
    auto sub = MakeSubSkin();
    sub->SetMarkupSource(R"(<SKIN><PARAM_LINK from="gain" to="copy"/><PARAM id="copy" exposed="true"/></SKIN>)");
    ASSERT_TRUE(sub->EnsureLoaded());
    IAppObjectsDictionary& objects = sub->GetSubSkinData()->GetSkinModel().GetObjects();
    // The sub-skin's dictionary hands out the parent's own object, not a copy, hence the
    // comparison of pointers. The markup only refers to "gain" and does not declare it.
    EXPECT_EQ(objects.Find("gain"), m_parent->GetModel().GetObjects().Find("gain"));
}

TEST_F(SubSkin, LoadedWhileTheParentSleepsIsPendingUntilItWakes)
{
    auto sub = MakeSubSkin();
    WidgetTest::CCounter& loaded = Counter();
    sub->GetLoadedChangedEvent().AddListener(loaded);
    m_parent->GetModel().Enable(false);
    sub->SetFileSource(DataPath("sub_a.xml").c_str());
    // True here means only that nothing failed. The load is put off while the parent's model is
    // disabled, and IsLoaded and IsLoadPending tell the two outcomes apart.
    ASSERT_TRUE(sub->EnsureLoaded());
    EXPECT_FALSE(sub->IsLoaded());
    EXPECT_TRUE(sub->IsLoadPending());
    EXPECT_EQ(loaded.count, 0);
    // Waking the parent completes the pending load within this call, with no pump needed, and the
    // event comes only now, once.
    m_parent->GetModel().Enable(true);
    EXPECT_TRUE(sub->IsLoaded());
    EXPECT_FALSE(sub->IsLoadPending());
    EXPECT_EQ(loaded.count, 1);
}

// The errors of a sub-skin go to the enclosing skin's log; a box shows them only when the user's gesture
// asked for the load, so that failing sub-skins cannot stack boxes on the host.
TEST_F(SubSkin, FailingMarkupIsReportedOnce)
{
    auto sub = MakeSubSkin();
    sub->SetMarkupSource(R"(<SKIN><PARAM min="0"/></SKIN>)");
    EXPECT_FALSE(sub->EnsureLoaded());
    EXPECT_TRUE(m_responder.GetRecords().empty());
    bool logged = false;
    const auto& records = m_parent->GetMessageLog().GetRecords();
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix;
    // one matching record is enough.
    for (int32_t i = 0; i < records.GetSize(); ++i)
        logged |= std::string(records[i].text.GetCString()).rfind("innerORVEL: ", 0) == 0;
    EXPECT_TRUE(logged);

    // The first sub-skin is destroyed and a new one made, so the same failing markup gets a first
    // load again, this time under a gesture.
    sub = MakeSubSkin();
    sub->SetMarkupSource(R"(<SKIN><PARAM min="0"/></SKIN>)");
    {
        // A control of the enclosing skin asked for the load.
        const GUI::CUserGesture::CInput click;
        // Both locals last until the end of the block, so the gesture covers the EnsureLoaded call
        // and is over before the checks.
        const GUI::CUserGesture::CControl button(GestureOwnerOf(&m_parent->GetModel()));
        EXPECT_FALSE(sub->EnsureLoaded());
    }
    EXPECT_FALSE(sub->IsLoaded());
    ASSERT_EQ(m_responder.GetRecords().size(), 1u);
    EXPECT_STREQ(m_responder.GetRecords()[0].title.GetCString(), "ORVEL Loading Error");
    EXPECT_EQ(std::string(m_responder.GetRecords()[0].text.GetCString()).rfind("There were errors while loading innerORVEL", 0),
              0u);
}

}  // namespace

namespace
{

TEST_F(SubSkin, PreParseRecordsWhatTheSubSkinRefersToInTheParent)
{
    auto sub = MakeSubSkin();
    ISkinModelExposure& parentReferenced = m_parent->GetModel().GetReferencedIds();
    EXPECT_FALSE(parentReferenced.Contains("sub.level.source"));
    // The link's source is not defined in this markup, so its id is recorded with the parent. The
    // call also adopts the text as the sub-skin's source, as the two checks after it show.
    ASSERT_TRUE(sub->PreParseMarkup(R"(<SKIN><PARAM_LINK from="sub.level.source" to="copy"/></SKIN>)", nullptr));
    EXPECT_TRUE(parentReferenced.Contains("sub.level.source"));
    EXPECT_STREQ(sub->GetInnerMarkup(), R"(<SKIN><PARAM_LINK from="sub.level.source" to="copy"/></SKIN>)");
    EXPECT_EQ(sub->GetSourceKind(), uint32_t(ISubSkinWidget::kMarkup));

    // A file outside the skin roots is not read, not even to pre-parse it.
    const std::filesystem::path outside = m_home / "outside.xml";
    // The temporary stream is destroyed at the end of the statement, so the file is written out
    // and closed before the pre-parse is tried.
    std::ofstream(outside) << R"(<SKIN><PARAM_LINK from="outside.source" to="copy"/></SKIN>)";
    EXPECT_FALSE(sub->PreParseFile(outside.c_str(), nullptr));
    EXPECT_FALSE(parentReferenced.Contains("outside.source"));
    EXPECT_TRUE(sub->PreParseFile("", nullptr)) << "nothing to pre-parse";
}

}  // namespace

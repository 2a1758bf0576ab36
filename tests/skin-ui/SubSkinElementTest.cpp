/*
 * Checks a skin nested in another skin through the ORVEL_WIDGET element: loading from a file or
 * inline markup, refusing endless nesting, sharing referenced ids with the host and reloading in
 * place. The tests write small skins into the fixture's home folder and open the host last,
 * because the inner file is looked for while the host is being built. Results are read back
 * through the host's model, under ids such as w.loaded that start with the element's own id, or
 * from the responder's records, the layout cell and painted pixels.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "SkinEngine/AppObjectsDictionary.h"
#include "SkinEngine/SkinModel.h"
#include "SkinWidgetTestSupport.h"
#include "datamodel/CaptureInterfaces.h"
#include "gui/layout/GroupLayoutCell.h"
#include "gui/layout/LightWidgetLayoutCell.h"
#include "skin-ui/SubSkinLightWidget.h"
#include "tests/support/XvfbServer.h"

using namespace Tarsk;
using namespace Tarsk::AppEngine;

namespace
{

// The inner skin: a red block of 60 x 30 with a parameter of its own.
const char* const kInner = R"(<SKIN width="60" height="30" background_color="#C02010"><PARAM id="inner"/></SKIN>)";

class SubSkinElement : public SkinWidgetsTest::SkinWidgetOnScreen
{
protected:
    std::string Write(const char* name, const std::string& text)
    {
        const std::string path = (m_home / name).string();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the path is handed to a skin. An existing file of the same name is
        // overwritten.
        std::ofstream(path) << text;
        return path;
    }
    // A host skin over a light background whose ORVEL_WIDGET "w" carries the attributes; its text and
    // parameter text refer to the sub-objects, so that they are made.
    CGUISkinWidget* Open(const std::string& attributes)
    {
        Write("inner.xml", kInner);
        const std::string host = R"(<SKIN width="120" height="60" background_color="#F0F0E8" text_color="#203060">)"
                                 R"(<COLUMN><ORVEL_WIDGET id="w" )" + attributes + R"(/>)"
                                 R"(<TEXT string_id="w.src" width="100"/><PARAM_TEXT param_id="w.loaded"/>)"
                                 R"(</COLUMN></SKIN>)";
        return OpenSkin(Write("host.xml", host));
    }
    template <class TInterface>
    static TInterface* Find(CGUISkinWidget* skin, const char* id)
    {
        return FindObjectById<TInterface>(skin->GetModel().GetObjects(), id, false, nullptr);
    }
    static double Loaded(CGUISkinWidget* skin)
    {
        // A missing parameter gives -1, so a failed lookup can't pass for "not loaded" (0) or
        // "loaded" (1).
        auto* loaded = Find<DataModel::IConstCaptureParam>(skin, "w.loaded");
        return loaded ? loaded->GetValue() : -1;
    }
};

TEST_F(SubSkinElement, BuildsTheFileOrTheInlineMarkupAfterTheHostSkin)
{
    TARSK_REQUIRE_XVFB();
    std::string escaped;
    // The markup travels inside a quoted attribute, so a bare quote would end the value early:
    // id="inner" becomes id=&quot;inner&quot;. Ampersands are passed through as they are, which
    // works because kInner has none.
    for (const char c : std::string(kInner))
        escaped += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '"' ? "&quot;" : std::string(1, c);
    const struct
    {
        const char* what;
        // Owns its text, since the markup case is joined at run time and a plain pointer into the
        // temporary would dangle.
        std::string attributes;
    } cases[] = {
        {"file", R"(src="inner.xml")"},
        {"markup", R"(src="" innerORVEL=")" + escaped + R"(")"},
    };
    for (const auto& c : cases)
    {
        CGUISkinWidget* skin = Open(c.attributes);
        ASSERT_TRUE(skin->IsLoaded()) << c.what;
        EXPECT_EQ(Loaded(skin), 1.0) << c.what;
        EXPECT_TRUE(m_responder.GetRecords().empty()) << c.what;
        if (std::string(c.what) == "file")
        {
            ASSERT_TRUE(WaitForPaint(skin));
            WidgetTest::SavePicture(m_pHostDisplay, m_Host, "SubSkinElement-File");
            // The middle of the 60 x 30 inner block, which the column places first. The host's
            // background is #F0F0E8, so #C02010 here can only come from the inner skin.
            const WidgetTest::SPixel pixel = PixelOf(skin, 30, 15);
            EXPECT_EQ(pixel.r, 0xC0);
            EXPECT_EQ(pixel.g, 0x20);
            EXPECT_EQ(pixel.b, 0x10);
        }
    }
}

TEST_F(SubSkinElement, WithoutASourceItLoadsWhenAPathIsWrittenToItsSource)
{
    TARSK_REQUIRE_XVFB();
    CGUISkinWidget* skin = Open("");
    ASSERT_TRUE(skin->IsLoaded());
    // Without a source the host still loads, and the sub-objects exist with the loaded state at 0.
    EXPECT_EQ(Loaded(skin), 0.0);
    auto* src = Find<DataModel::ICaptureString>(skin, "w.src");
    ASSERT_NE(src, nullptr);
    src->SetValue((m_home / "inner.xml").c_str());
    // Events are pumped until the state changes, so the test doesn't depend on the load being
    // finished when SetValue returns.
    ASSERT_TRUE(WidgetTest::PumpUntil([&] { return Loaded(skin) == 1.0; }));
    EXPECT_STREQ(src->GetValue(), (m_home / "inner.xml").c_str());
}

}  // namespace

namespace
{

// A skin that shows itself, directly or through another file, fails to load instead of nesting without end.
TEST_F(SubSkinElement, SkinNamingItselfAsSubSkinFailsToLoad)
{
    TARSK_REQUIRE_XVFB();
    // In the second case one.xml names two.xml, which names ./one.xml. The different spelling
    // means the loop is found only if paths are compared after being resolved, not as written.
    const struct
    {
        const char* what;
        const char* first;
        const char* second;
    } cases[] = {
        {"itself", R"(<SKIN width="40" height="20"><ORVEL_WIDGET src="one.xml"/></SKIN>)", nullptr},
        {"through another", R"(<SKIN width="40" height="20"><ORVEL_WIDGET src="two.xml"/></SKIN>)",
         R"(<SKIN width="40" height="20"><ORVEL_WIDGET src="./one.xml"/></SKIN>)"},
    };
    for (const auto& c : cases)
    {
        const std::string path = Write("one.xml", c.first);
        if (c.second)
            Write("two.xml", c.second);
        CGUISkinWidget* skin = OpenSkin(path);
        EXPECT_FALSE(skin->IsLoaded()) << c.what;
        std::string reports;
        // The text of a record may be null, and building a std::string from null is undefined,
        // hence the fallback to an empty one.
        for (const GUI::CGUITestRecord& record : m_responder.GetRecords())
            reports += std::string(record.text.GetCString() ? record.text.GetCString() : "") + "\n";
        EXPECT_NE(reports.find("already being built by an enclosing skin"), std::string::npos) << c.what << reports;
        // Otherwise the report of the first case would satisfy the search in the second.
        m_responder.ClearRecords();
    }
}

}  // namespace

namespace
{

// The pre-parse of the host records what the inner skin refers to, so that the host's model makes it.
TEST_F(SubSkinElement, HostPreParseRecordsWhatTheInnerSkinRefersTo)
{
    TARSK_REQUIRE_XVFB();
    Write("refers.xml", R"(<SKIN width="40" height="20"><TEXT string_id="from_inner"/></SKIN>)");
    // The host defines from_inner but never refers to it; the only reference stands in refers.xml,
    // so finding the id below proves that the inner file was scanned too.
    CGUISkinWidget* skin =
        OpenSkin(Write("host.xml", R"(<SKIN width="60" height="30"><STRING id="from_inner" default="hello"/>)"
                                   R"(<ORVEL_WIDGET src="refers.xml"/></SKIN>)"));
    std::string reports;
    for (const GUI::CGUITestRecord& record : m_responder.GetRecords())
        reports += std::string(record.text.GetCString() ? record.text.GetCString() : "") + "\n";
    ASSERT_TRUE(skin->IsLoaded()) << reports;
    EXPECT_TRUE(skin->GetModel().GetReferencedIds().Contains("from_inner"));
    EXPECT_FALSE(skin->GetModel().GetReferencedIds().Contains("never_named"));
}

}  // namespace

namespace
{

// Searches depth first and returns the first match in child order. A null cell fails both casts
// and gives null.
CGUISubSkinLightWidget* FindSubSkin(Layout::ILayoutCell* cell)
{
    if (auto* widgetCell = dynamic_cast<GUI::CLightWidgetLayoutCell*>(cell))
        if (auto* sub = dynamic_cast<CGUISubSkinLightWidget*>(widgetCell->GetWidget()))
            return sub;
    if (auto* group = dynamic_cast<Layout::CGroupLayoutCell*>(cell))
        for (int32_t i = 0; i < group->GetChildrenCount(); ++i)
            if (CGUISubSkinLightWidget* sub = FindSubSkin(group->GetChild(i)))
                return sub;
    return nullptr;
}

// Records whether the widget's cell lays itself out at each change of the loaded state.
class CLayoutStateProbe : public Core::ICommand
{
public:
    explicit CLayoutStateProbe(Layout::ILayoutCell& cell) : m_cell(cell) {}
    // Runs inside the notification, so it catches the cell's state at that moment, which can't be
    // seen once the reload has returned.
    void Execute() override { states += m_cell.IsActive() ? "on " : "off "; }
    std::string states;

private:
    Layout::ILayoutCell& m_cell;
};

// A reload swaps the inner skin with the enclosing layout held still, then lays it out once for the new
// skin: the row beside it moves straight to its new place.
TEST_F(SubSkinElement, ReloadHoldsTheEnclosingLayoutUntilTheNewSkinIsIn)
{
    TARSK_REQUIRE_XVFB();
    Write("inner.xml", kInner);
    Write("wide.xml", R"(<SKIN width="90" height="30" background_color="#10A030"/>)");
    CGUISkinWidget* skin = OpenSkin(
        Write("host.xml", R"(<SKIN width="160" height="40" background_color="#F0F0E8"><ROW>)"
                          R"(<ORVEL_WIDGET id="w" src="inner.xml"/><PARAM_TEXT param_id="w.loaded" width="40"/>)"
                          R"(</ROW></SKIN>)"));
    ASSERT_TRUE(skin->IsLoaded());
    ASSERT_EQ(Loaded(skin), 1.0);
    CGUISubSkinLightWidget* sub = FindSubSkin(skin->GetSkinUIData().GetLayoutCell(0));
    ASSERT_NE(sub, nullptr);
    GUI::CLightWidgetLayoutCell* cell = sub->GetLayoutCell();
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->GetWidget(), sub);
    EXPECT_EQ(cell->GetSize().width, 60);

    // Attached after the first load, so only reloads are recorded.
    CLayoutStateProbe probe(*cell);
    sub->GetLoadedChangedEvent().AddListener(probe);
    ASSERT_TRUE(sub->ReloadSkin(nullptr));
    // Two notifications, both sent while the cell was inactive. An "on " would mean that listeners
    // ran with the enclosing layout live.
    EXPECT_EQ(probe.states, "off off ");
    EXPECT_TRUE(cell->IsActive());

    probe.states.clear();
    sub->SetSourcePath("wide.xml");
    // The width goes from 60 to 90 only when the cell has been laid out for the new skin.
    ASSERT_TRUE(WidgetTest::PumpUntil([&] { return cell->GetSize().width == 90; }));
    EXPECT_EQ(probe.states, "off off ");
    EXPECT_TRUE(cell->IsActive());
    Core::ICommand* listener = &probe;
    // The probe is a local object while the widget lives on in the fixture, so it must be detached
    // before the scope ends.
    sub->GetLoadedChangedEvent().RemoveListener(listener, false);

    ASSERT_TRUE(WaitForPaint(skin));
    WidgetTest::SavePicture(m_pHostDisplay, m_Host, "SubSkinElement-ReloadedWider");
    // x = 75 lies beyond the old width of 60 and within the new 90, so the colour also shows that
    // the wider area is painted.
    const WidgetTest::SPixel inner = PixelOf(skin, 75, 15);
    EXPECT_EQ(inner.r, 0x10);
    EXPECT_EQ(inner.g, 0xA0);
    EXPECT_EQ(inner.b, 0x30);
}

}  // namespace

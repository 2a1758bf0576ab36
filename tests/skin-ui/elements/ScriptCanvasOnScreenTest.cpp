/*
 * Loads small skins holding script canvases into an on-screen test window and checks what the
 * canvases draw, how often their scripts run and how they answer the toolkit. Each test builds
 * markup as text, passes it through the fixture's loader and then reads the result in two ways:
 * through named params and actions of the loaded model, and by walking the layout tree down to the
 * canvas graphics. The scripts count their own paints in a param, so a repaint can be told apart
 * from a script run. Pictures used as backgrounds are written to a folder made per test, and must
 * exist before the markup naming them is loaded.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ElementsTestSupport.h"
#include "LoadedSkinSupport.h"
#include "SkinEngine/AppObjectsDictionary.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelExposure.h"
#include "SkinEngine/SkinParser.h"
#include "skin-ui/elements/ScriptCanvasElement.h"
#include "skin-ui/elements/SkinUIFactory.h"
#include "core/MemMessageLog.h"
#include "core/MessageLog.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureInterfaces.h"
#include "gui/LightWidget.h"
#include "gui/LightWidgetAdapter.h"
#include "gui/graphics/Bitmap.h"
#include "gui/graphics/DrawSurface.h"
#include "scripting/GraphicsLibrary.h"
#include "gui/layout/GroupLayoutCell.h"
#include "gui/layout/LightWidgetLayoutCell.h"
#include "gui/layout/WidgetLayoutCell.h"
#include "tests/gui/WidgetTestSupport.h"
#include "tests/support/XvfbServer.h"

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using ElementsTest::CTestSkinWidget;
using ElementsTest::Texts;

namespace
{

// The canvases below the cell, in markup order.
void CollectCanvases(Layout::ILayoutCell* cell, std::vector<GUI::LightWidgets::CGraphicsLightWidget*>& found)
{
    // The graphics type is what marks a canvas: other light widgets can share the same widget
    // class, so the widget cast alone would not be enough.
    if (auto* widget = dynamic_cast<GUI::LightWidgets::CGraphicsLightWidget*>(ElementsTest::LightWidgetOf(cell)))
        if (dynamic_cast<CScriptCanvasGraphics*>(widget->GetGraphics()))
            found.push_back(widget);
    // This test is independent of the one above, so a group cell that also yields a widget is
    // examined itself before its children. That parent-first walk is what keeps the result in
    // markup order.
    if (auto* group = dynamic_cast<Layout::CGroupLayoutCell*>(cell))
        for (int32_t i = 0; i < group->GetChildrenCount(); ++i)
            CollectCanvases(group->GetChild(i), found);
}

// The nesting of the layout below the cell, as child counts.
std::string Shape(Layout::ILayoutCell* cell)
{
    // A group whose children are a one-leaf group and a leaf gives "((.).)". Only nesting and
    // counts are kept, so two layouts with different widgets in the same places compare equal.
    auto* group = dynamic_cast<Layout::CGroupLayoutCell*>(cell);
    // A null cell ends here too, because the cast of null is null, and reads like a leaf.
    if (!group)
        return ".";
    std::string shape = "(";
    for (int32_t i = 0; i < group->GetChildrenCount(); ++i)
        shape += Shape(group->GetChild(i));
    return shape + ")";
}

// A solid picture for the skins to show.
std::string SolidPicture(const std::string& folder, const char* name, int width, int height, double r, double g,
                         double b)
{
    // RGB24 has no alpha channel, so the picture is fully opaque and its pixels can be compared
    // exactly once shown. The colour parts run from 0 to 1.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
    // The context goes first; the surface holds the pixels and is still needed for the PNG.
    cairo_destroy(cr);
    const std::string path = folder + "/" + name;
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    return path;
}

// Fills the left part of its canvas blue and counts its paints in "<id>.paints".
const char* kBlueLeftScript = "this.paints += 1; Ts::Graphics::Context@ c = Ts::Graphics::GetCurrentContext(); "
                              "c.source.SetRGB(0, 0, 1); c.path.Rectangle(0, 0, 30, 40); c.FillPath();";

// Fixture that pairs the on-screen host with a picture folder and helpers for reaching the canvas
// graphics of a loaded skin.
class ScriptCanvas : public ElementsTest::LoadedSkinOnScreen
{
protected:
    struct SLoaded : ElementsTest::TLoadedSkin<>
    {
        Layout::CGroupLayoutCell* Root()
        {
            // Null when the root cell is not a group.
            return dynamic_cast<Layout::CGroupLayoutCell*>(RootLayoutParent());
        }
        std::vector<GUI::LightWidgets::CGraphicsLightWidget*> Canvases()
        {
            // Collected afresh on each call, so the list reflects the layout as it is now. It
            // holds plain pointers into that layout and keeps nothing alive.
            std::vector<GUI::LightWidgets::CGraphicsLightWidget*> found;
            CollectCanvases(Root(), found);
            return found;
        }
        CScriptCanvasGraphics* Graphics(int index)
        {
            // at() throws when there are too few canvases, so tests that may have none check the
            // count first.
            return dynamic_cast<CScriptCanvasGraphics*>(Canvases().at(size_t(index))->GetGraphics());
        }
    };

    void SetUp() override
    {
        WidgetOnScreen::SetUp();
        // mkdtemp replaces the six X characters in place, which is why this is a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/tarsk-canvas-XXXXXX";
        const char* made = mkdtemp(pattern);
        m_folder = made ? made : "/tmp";
    }
    void TearDown() override
    {
        WidgetOnScreen::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    void Load(SLoaded& out, const std::string& body, std::initializer_list<const char*> referenced = {},
              const std::function<void(CSkinUIFactory&)>& prepare = {})
    {
        // The referenced names are those a test looks up although its markup never mentions them,
        // such as "cv.Invalidate"; "cv.paints" needs no entry because the markup names it. An
        // empty prepare leaves the factory as the loader sets it up.
        ElementsTest::SSkinLoad how;
        how.prepare = prepare;
        LoadSkin(out, ElementsTest::SkinText(body), referenced, how);
    }
    static bool IsColor(const WidgetTest::SPixel& pixel, int r, int g, int b)
    {
        // Exact comparison without tolerance. It suits these tests because they use only full or
        // zero channels and sample well away from the edge at x = 30, where blending could occur.
        return pixel.r == r && pixel.g == g && pixel.b == b;
    }

    std::string m_folder;
};

TEST_F(ScriptCanvas, ScriptDrawsOverWhatLiesBehindAndRepaintsOncePerInvalidate)
{
    TARSK_REQUIRE_XVFB();
    // Same size as the canvas, so any canvas pixel the script leaves alone has red behind it.
    const std::string red = SolidPicture(m_folder, "red.png", 80, 40, 1, 0, 0);
    SLoaded loaded;
    // One canvas lies inside the picture and the other, hidden from the start, beside it. Both run
    // the same script, yet each counts in its own param because "this" differs.
    Load(loaded,
         std::string(R"(<PARAM id="cv.paints" max="100000"/><PARAM id="hidden.paints" max="100000"/>)") +
             R"(<IMAGE image=")" + red + R"(">)" +
             R"(<CANVAS id="cv" width="80" height="40" requires="cv.paints" render_script=")" + kBlueLeftScript +
             R"("/></IMAGE>)" +
             R"(<CANVAS id="hidden" visible="false" width="80" height="40" requires="hidden.paints" render_script=")" +
             kBlueLeftScript + R"("/>)",
         {"cv.Invalidate", "hidden.Invalidate"});
    ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
    auto* paints = loaded.Find<DataModel::ICaptureParam>("cv.paints");
    auto* hiddenPaints = loaded.Find<DataModel::ICaptureParam>("hidden.paints");
    auto* invalidate = loaded.Find<DataModel::Objects::IConstAction>("cv.Invalidate");
    auto* hiddenInvalidate = loaded.Find<DataModel::Objects::IConstAction>("hidden.Invalidate");
    ASSERT_NE(paints, nullptr);
    ASSERT_NE(hiddenPaints, nullptr);
    ASSERT_NE(invalidate, nullptr);
    ASSERT_NE(hiddenInvalidate, nullptr);
    EXPECT_STREQ(invalidate->GetInfo().GetName(), "Invalidate");

    ASSERT_TRUE(WaitForPaint(loaded.host));
    // A painted host alone does not prove that the script ran, so the counter is polled as well.
    ASSERT_TRUE(WidgetTest::PumpUntil([&] { return paints->GetValue() >= 1; }));
    WidgetTest::Pump();
    // The script's "this" reached "cv": it counted its own paints.
    EXPECT_TRUE(IsColor(PixelOf(loaded.host, 10, 20), 0, 0, 255));
    // x = 60 is outside the 0 to 30 range that the script fills, so the picture must still show
    // through there.
    EXPECT_TRUE(IsColor(PixelOf(loaded.host, 60, 20), 255, 0, 0));
    WidgetTest::SavePicture(m_pHostDisplay, m_Host, "ScriptCanvas-BlueOverRed");

    for (int round = 1; round <= 3; ++round)
    {
        // Start-up may take more than one paint, so each round measures only the difference.
        // Comparing with exactly one more catches a missed repaint as well as a doubled one.
        const double before = paints->GetValue();
        invalidate->Execute();
        // Executed in the same round as the visible one, so the paint awaited next would also
        // reveal a script run by the hidden canvas.
        hiddenInvalidate->Execute();
        ASSERT_TRUE(WaitForPaint(loaded.host));
        WidgetTest::Pump();
        EXPECT_EQ(paints->GetValue(), before + 1) << round;
    }
    // The count covers the whole life of the skin, start-up included, not just the three rounds.
    EXPECT_EQ(hiddenPaints->GetValue(), 0.0);

    // Once the model has let its commands go, a repaint runs no script.
    CScriptCanvasGraphics* graphics = loaded.Graphics(0);
    ASSERT_NE(graphics, nullptr);
    // Checked before unloading, since otherwise the null afterwards would prove nothing.
    EXPECT_NE(graphics->GetRenderCommand(), nullptr);
    loaded.skin->skinData.Unload();
    EXPECT_EQ(graphics->GetRenderCommand(), nullptr);
    // An off-screen surface lets Draw be called directly, without relying on the window to
    // repaint.
    Graphics::CDIBBitmap bitmap(80, 40, 32);
    std::unique_ptr<Graphics::IDrawSurface> surface(bitmap.CreateDrawSurface());
    ASSERT_NE(surface, nullptr);
    graphics->Draw(*surface);
    // No script surface may stay current after Draw returns.
    EXPECT_EQ(Graphics::GetCurrentScriptDrawSurface(), nullptr);
}

// A canvas hidden while the skin runs, or shown inside a hidden widget, runs no script when it is invalidated;
// shown again it paints once.
TEST_F(ScriptCanvas, HiddenAtRunTimeOrInsideAHiddenWidgetRunsNoScript)
{
    TARSK_REQUIRE_XVFB();
    const std::string red = SolidPicture(m_folder, "red.png", 80, 40, 1, 0, 0);
    SLoaded loaded;
    // "inner" is not hidden itself; only the box around it is. It therefore tests the visibility
    // of a parent, while "cv" tests its own.
    Load(loaded,
         std::string(R"(<PARAM id="cv.paints" max="100000"/><PARAM id="inner.paints" max="100000"/><ROW>)") +
             R"(<IMAGE image=")" + red + R"(">)" +
             R"(<CANVAS id="cv" width="80" height="40" requires="cv.paints" render_script=")" + kBlueLeftScript +
             R"("/></IMAGE>)" + R"(<IMAGE id="box" visible="false" image=")" + red + R"(">)" +
             R"(<CANVAS id="inner" width="80" height="40" requires="inner.paints" render_script=")" +
             kBlueLeftScript + R"("/></IMAGE></ROW>)",
         {"cv.Invalidate", "cv.visible", "inner.Invalidate"});
    ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
    auto* paints = loaded.Find<DataModel::ICaptureParam>("cv.paints");
    auto* innerPaints = loaded.Find<DataModel::ICaptureParam>("inner.paints");
    auto* visible = loaded.Find<DataModel::ICaptureParam>("cv.visible");
    auto* invalidate = loaded.Find<DataModel::Objects::IConstAction>("cv.Invalidate");
    auto* innerInvalidate = loaded.Find<DataModel::Objects::IConstAction>("inner.Invalidate");
    ASSERT_NE(paints, nullptr);
    ASSERT_NE(innerPaints, nullptr);
    ASSERT_NE(visible, nullptr);
    ASSERT_NE(invalidate, nullptr);
    ASSERT_NE(innerInvalidate, nullptr);
    ASSERT_TRUE(WaitForPaint(loaded.host));
    ASSERT_TRUE(WidgetTest::PumpUntil([&] { return paints->GetValue() >= 1; }));
    WidgetTest::Pump();

    visible->SetValue(0);
    ASSERT_TRUE(WaitForPaint(loaded.host));
    WidgetTest::Pump();
    // Read after the hiding has been painted, so that paints from before it are not held against
    // the rounds below.
    const double before = paints->GetValue();
    for (int round = 0; round < 3; ++round)
    {
        invalidate->Execute();
        innerInvalidate->Execute();
        // The host still repaints although both canvases are out of sight, so an unchanged counter
        // means that the scripts were passed over, not that nothing was painted.
        ASSERT_TRUE(WaitForPaint(loaded.host));
        WidgetTest::Pump();
    }
    EXPECT_EQ(paints->GetValue(), before);
    EXPECT_EQ(innerPaints->GetValue(), 0.0);
    // The picture behind shows where the canvas drew.
    EXPECT_TRUE(IsColor(PixelOf(loaded.host, 10, 20), 255, 0, 0));
    WidgetTest::SavePicture(m_pHostDisplay, m_Host, "ScriptCanvas-Hidden");

    visible->SetValue(1);
    ASSERT_TRUE(WaitForPaint(loaded.host));
    // Polling waits for at least one paint; the exact comparison after the extra pump then rules
    // out a second.
    ASSERT_TRUE(WidgetTest::PumpUntil([&] { return paints->GetValue() >= before + 1; }));
    WidgetTest::Pump();
    EXPECT_EQ(paints->GetValue(), before + 1);
    EXPECT_TRUE(IsColor(PixelOf(loaded.host, 10, 20), 0, 0, 255));
    EXPECT_EQ(innerPaints->GetValue(), 0.0);
    WidgetTest::SavePicture(m_pHostDisplay, m_Host, "ScriptCanvas-ShownAgain");
}

TEST_F(ScriptCanvas, MissingEngineOrScriptAndMouseSensitivity)
{
    TARSK_REQUIRE_XVFB();
    const std::string tile = SolidPicture(m_folder, "tile.png", 10, 10, 0, 1, 0);
    // Without an engine the canvas is skipped and its sibling stays in the column.
    std::string expectedShape;
    {
        // The same markup without the canvas gives the reference shape. The cases below compare
        // with it to show that a rejected canvas leaves no empty cell behind.
        SLoaded plain;
        Load(plain, R"(<COLUMN><IMAGE image=")" + tile + R"("/></COLUMN><IMAGE image=")" + tile + R"("/>)");
        ASSERT_TRUE(plain.loaded);
        expectedShape = Shape(plain.Root());
    }
    {
        SLoaded loaded;
        Load(loaded,
             R"(<COLUMN><CANVAS render_script="x"/><IMAGE image=")" + tile + R"("/></COLUMN><IMAGE image=")" + tile +
                 R"("/>)",
             {}, [](CSkinUIFactory& factory) { factory.GetHandler().GetModelBuilder().SetScriptEngineFactory(nullptr); });
        // A missing engine is logged as an error, yet the load as a whole succeeds, unlike a
        // missing script further down.
        EXPECT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
        EXPECT_EQ(Count("No script engine available, cannot use script canvas.", Core::IMessageLog::kError), 1);
        EXPECT_EQ(Shape(loaded.Root()), expectedShape);
        EXPECT_TRUE(loaded.Canvases().empty());
    }
    m_log.Clear();
    struct SCase
    {
        const char* attributes;
        bool loaded;
        const char* error;  // null: none
        bool hitTest;
    } const cases[] = {
        {R"(render_script="")", false, "render_script attribute is empty", false},
        {"", false, "render_script attribute is empty", false},
        {R"(render_script="int a = 1;")", true, nullptr, false},
        {R"(render_script="int a = 1;" mouse_sensitive="True")", true, nullptr, false},
        {R"(render_script="int a = 1;" mouse_sensitive="true")", true, nullptr, true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        // Cleared for each case, because the counts of exactly one would otherwise include errors
        // of earlier cases.
        m_log.Clear();
        SLoaded loaded;
        Load(loaded, std::string("<COLUMN><CANVAS ") + c.attributes + R"(/><IMAGE image=")" + tile +
                         R"("/></COLUMN><IMAGE image=")" + tile + R"("/>)");
        EXPECT_EQ(loaded.loaded, c.loaded) << testing::PrintToString(Texts(m_log));
        // The load reports failure, but the layout is still built around the rejected canvas.
        // There is no canvas left to question, so the case ends here.
        if (c.error)
        {
            EXPECT_EQ(Count(c.error, Core::IMessageLog::kError), 1);
            EXPECT_TRUE(loaded.Canvases().empty());
            EXPECT_EQ(Shape(loaded.Root()), expectedShape);
            continue;
        }
        ASSERT_EQ(loaded.Canvases().size(), 1u);
        CScriptCanvasGraphics* graphics = loaded.Graphics(0);
        // The graphics and the widget must give the same answer. Only the lower-case "true" turns
        // the mouse on: "True" counts as off, as does leaving the attribute out.
        EXPECT_EQ(graphics->HitTest(Core::C2DPoint(0, 0)), c.hitTest);
        EXPECT_EQ(loaded.Canvases()[0]->AcceptsMouse(), c.hitTest);
        EXPECT_TRUE(graphics->IsTransparent());
    }
}

TEST_F(ScriptCanvas, SizeRulesAndOpacityAnswer)
{
    TARSK_REQUIRE_XVFB();
    struct SCase
    {
        const char* attributes;
        // A zero width stands for a canvas without a full size of its own. With width="200" alone
        // the height stays 0, whereas 30 by 20 is taken over as given.
        Core::C2DSize graphicsSize;
        bool handlesOpacity;
    } const cases[] = {
        {R"(width="200")", {0, 0}, false},
        {R"(width="30" height="20" script_handles_opacity="true")", {30, 20}, true},
        {R"(script_handles_opacity="True")", {0, 0}, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        SLoaded loaded;
        Load(loaded, std::string(R"(<CANVAS render_script="int a = 1;" )") + c.attributes + "/>");
        ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
        ASSERT_EQ(loaded.Canvases().size(), 1u);
        CScriptCanvasGraphics* graphics = loaded.Graphics(0);
        // For the zero entries only the height is compared, so these cases say nothing about the
        // width.
        if (c.graphicsSize.width == 0)
            EXPECT_EQ(graphics->GetSize().height, 0);
        else
            EXPECT_EQ(graphics->GetSize(), c.graphicsSize);
        // The return value tells whether the canvas takes care of opacity itself. It follows the
        // attribute, again only for the exact lower-case "true".
        EXPECT_EQ(graphics->SetOpacity(0.5), c.handlesOpacity);
    }
}

}  // namespace

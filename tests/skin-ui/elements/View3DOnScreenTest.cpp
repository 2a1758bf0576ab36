/*
 * Loads small skins with 3D view markup onto a virtual X display and checks the live viewer, the
 * exposed parameters, the message log and the painted pixels against each other. Tests go through
 * the fixture's Load, which opens a throwaway view once per process before the first on-screen
 * skin, then search the layout tree for the viewer and look up exposures by id. Painting and input
 * are asynchronous, so tests pump events until a condition holds before they assert. The case
 * without a script engine assembles its skin by hand, because the engine has to be removed before
 * the markup is parsed.
 */
#include <gtest/gtest.h>

#include <memory>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define VIEW3D_TEST_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
// The feature query sits in its own nested #if because a preprocessor without __has_feature could
// not parse the call in the same condition as the defined() test. GCC takes the branch above
// through __SANITIZE_ADDRESS__, clang comes here.
#define VIEW3D_TEST_LSAN 1
#endif
#endif
#include <string>
#include <vector>

#include "ElementsTestSupport.h"
#include "LoadedSkinSupport.h"
#include "SkinEngine/AppObjectsDictionary.h"
#include "SkinEngine/ModelState.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelExposure.h"
#include "SkinEngine/SkinParser.h"
#include "skin-ui/elements/SkinUIFactory.h"
#include "skin-ui/elements/View3DElements.h"
#include "core/MemMessageLog.h"
#include "core/MessageLog.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureInterfaces.h"
#include "gui/layout/GroupLayoutCell.h"
#include "gui/layout/WidgetLayoutCell.h"
#include "gui/opengl/3DDataObjects.h"
#include "gui/opengl/3DObjects.h"
#include "tests/gui/WidgetTestSupport.h"
#include "tests/support/XvfbServer.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using ElementsTest::CTestSkinWidget;
using ElementsTest::Texts;
using GUI::OpenGL::CGUI3DObjectViewer;

namespace
{

// Depth-first search for the viewer with the given rank. The index is a reference shared by the
// whole recursion, so viewers met in one branch count in the next: with index 1 the first viewer
// lowers it to 0 and the second is returned. The caller's variable is used up. A null cell yields
// nullptr, since both casts fail on it.
CGUI3DObjectViewer* FindViewer(Layout::ILayoutCell* cell, int& index)
{
    if (auto* native = dynamic_cast<GUI::CWidgetLayoutCell*>(cell))
        if (auto* viewer = dynamic_cast<CGUI3DObjectViewer*>(native->GetWidget()))
            if (index-- == 0)
                return viewer;
    // Reached for groups, and also for a viewer that was counted but not wanted; such a cell is no
    // group and ends in nullptr, which lets the parent's loop go on.
    if (auto* group = dynamic_cast<Layout::CGroupLayoutCell*>(cell))
        for (int32_t i = 0; i < group->GetChildrenCount(); ++i)
            if (CGUI3DObjectViewer* found = FindViewer(group->GetChild(i), index))
                return found;
    return nullptr;
}

// Counts the notifications of an event it listens to for as long as it lives.
class CListener : public Core::ICommand
{
public:
    // The event must be non-null and must outlive the listener, because the destructor calls it
    // again. Declaring listeners after the loaded skin ensures this, as locals are destroyed in
    // reverse order.
    explicit CListener(Core::IEventProvider* event) : m_event(event) { m_event->AddListener(this); }
    ~CListener() override { m_event->RemoveAllListeners(this); }
    void Execute() override { ++count; }
    int count = 0;

private:
    Core::IEventProvider* m_event;
};

// A green quad in front of the camera that counts its paints in "<id>.paints".
const char* kGreenQuad = "this.paints += 1; glColor3f(0, 1, 0); glBegin(GL_QUADS); glVertex3f(-0.3, -0.3, 0); "
                         "glVertex3f(0.3, -0.3, 0); glVertex3f(0.3, 0.3, 0); glVertex3f(-0.3, 0.3, 0); glEnd();";

// Fixture that adds viewer lookup and the process-wide OpenGL warm-up to the on-screen skin
// loading it inherits.
class View3D : public ElementsTest::LoadedSkinOnScreen
{
protected:
    struct SLoaded : ElementsTest::TLoadedSkin<>
    {
        // Takes the index by value, so FindViewer counts down a private copy. Returns nullptr if
        // the layout holds no more than index viewers, which is why tests assert the result before
        // using it.
        CGUI3DObjectViewer* Viewer(int index = 0)
        {
            return FindViewer(RootLayoutParent(), index);
        }
    };

    // The OpenGL libraries set up once per process what they never release, from code the leak checker
    // cannot trace back to them: the first view of the process is opened with the checker looking away.
    void WarmUpOpenGL()
    {
        // A function-local static, so the flag is shared by all tests run in the same process and
        // not reset with each fixture.
        static bool warm = false;
        if (warm)
            return;
        // Set before the load below, not after it: Load calls this function again for an on-screen
        // skin, and without the flag the two would recurse without end.
        warm = true;
#ifdef VIEW3D_TEST_LSAN
        // Allocations this thread makes from here until the matching enable are not reported as
        // leaks. The pair must stay balanced, so nothing in between may return early.
        __lsan_disable();
#endif
        {
            // The inner block destroys this skin before the checker is switched on again, so
            // whatever the libraries allocate during teardown is covered as well.
            SLoaded first;
            Load(first, R"(<VIEW_3D width="10" height="10"/>)");
            // Waits for a real paint, so that drawing, and not just window creation, has taken
            // place under the disabled checker. A load that left no host is passed over; the
            // test's own load will report the problem.
            if (first.host)
                WaitForPaint(first.host);
        }
#ifdef VIEW3D_TEST_LSAN
        __lsan_enable();
#endif
    }

    // onScreen false: the skin has no native host, so nothing is opened.
    void Load(SLoaded& out, const std::string& body, std::initializer_list<const char*> referenced = {},
              bool onScreen = true, CModelState* state = nullptr)
    {
        // Must come before the test's own load, which then runs with the leak checker active.
        // Skins without a host open no view and need no warm-up.
        if (onScreen)
            WarmUpOpenGL();
        ElementsTest::SSkinLoad how;
        how.onScreen = onScreen;
        how.state = state;
        LoadSkin(out, ElementsTest::SkinText(body), referenced, how);
    }
    // Narrows the inherited count to errors by default, so a warning with the same text does not
    // satisfy a test that expects a failure.
    int Count(const std::string& text, int32_t kind = Core::IMessageLog::kError)
    {
        return LoadedSkinOnScreen::Count(text, kind);
    }

};

TEST_F(View3D, ViewpointRatiosAndTextsThroughTheirExposures)
{
    TARSK_REQUIRE_XVFB();
    const std::initializer_list<const char*> referenced = {"v.transform.tz", "v.transform.rx", "v.x_ratio", "v.vendor"};
    {
        // This skin has no native host, yet the vendor exposure must already exist and be
        // readable. The scope ends it before the on-screen skin is loaded.
        SLoaded closed;
        Load(closed, R"(<VIEW_3D id="v" width="120" height="100"/>)", referenced, false);
        ASSERT_TRUE(closed.loaded) << testing::PrintToString(Texts(m_log));
        auto* vendor = closed.Find<DataModel::IConstCaptureString>("v.vendor");
        ASSERT_NE(vendor, nullptr);
        EXPECT_STREQ(vendor->GetValue(), "");
    }
    SLoaded loaded;
    Load(loaded, R"(<VIEW_3D id="v" width="120" height="100" x_ratio="0.5"/>)", referenced);
    ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
    CGUI3DObjectViewer* viewer = loaded.Viewer();
    ASSERT_NE(viewer, nullptr);
    // The viewer's starting distance and the default reported by the tz parameter further down
    // must agree, both -2, inside a range of -20 to 0.
    EXPECT_FLOAT_EQ(viewer->GetTranslationZ(), -2.0f);
    auto* tz = loaded.Find("v.transform.tz");
    auto* rx = loaded.Find("v.transform.rx");
    auto* xRatio = loaded.Find("v.x_ratio");
    ASSERT_NE(tz, nullptr);
    ASSERT_NE(rx, nullptr);
    ASSERT_NE(xRatio, nullptr);
    EXPECT_DOUBLE_EQ(tz->GetInfo().GetDefault(), -2.0);
    EXPECT_DOUBLE_EQ(tz->GetInfo().GetMin(), -20.0);
    EXPECT_DOUBLE_EQ(tz->GetInfo().GetMax(), 0.0);
    // The default follows the markup: x_ratio="0.5" becomes the parameter's default and not merely
    // its current value.
    EXPECT_DOUBLE_EQ(xRatio->GetInfo().GetDefault(), 0.5);

    // Written through the parameter and read back from the viewer, which proves that the two are
    // connected. The tolerance allows for rounding to float on the way.
    rx->SetValue(200.0);
    EXPECT_NEAR(viewer->GetRotationX(), 200.0f, 1e-3);

    {
        CListener changes(xRatio->GetValueChangedEventProvider());
        xRatio->SetValue(0.25);
        // Repeating the same value is deliberate: each SetValue must notify, changed or not, hence
        // two notifications for 0.25 set twice.
        xRatio->SetValue(0.25);
        EXPECT_EQ(changes.count, 2);
        EXPECT_FLOAT_EQ(viewer->GetXRatio(), 0.25f);
    }

    ASSERT_TRUE(WaitForPaint(loaded.host));
    auto* vendor = loaded.Find<DataModel::IConstCaptureString>("v.vendor");
    ASSERT_NE(vendor, nullptr);
    // The vendor text arrives some time after painting, so it is polled. The pointer is tested
    // before its first character, which makes both null and empty count as not ready yet.
    ASSERT_TRUE(WidgetTest::PumpUntil([&] { return vendor->GetValue() && *vendor->GetValue(); }));
}

TEST_F(View3D, WheelTurnIsOneGestureOfTheViewpointAndOfTheSkin)
{
    TARSK_REQUIRE_XVFB();
    // With an id the six viewpoint parameters are exposed and the skin hears of the gesture;
    // without one the view still turns, but the skin must hear nothing.
    for (const bool withId : {true, false})
    {
        SCOPED_TRACE(withId);
        SLoaded loaded;
        Load(loaded, withId ? R"(<VIEW_3D id="v" width="120" height="100"/>)" : R"(<VIEW_3D width="120" height="100"/>)",
             {"v.transform.rx", "v.transform.ry", "v.transform.rz", "v.transform.tx", "v.transform.ty",
              "v.transform.tz"});
        ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
        CGUI3DObjectViewer* viewer = loaded.Viewer();
        ASSERT_NE(viewer, nullptr);
        ASSERT_TRUE(WaitForPaint(loaded.host));
        CListener skinBegins(loaded.skin->skinData.GetBeginCaptureEventProvider());
        CListener skinEnds(loaded.skin->skinData.GetEndCaptureEventProvider());
        // Listeners register their own address with the event, so they must not move. Holding them
        // by pointer keeps each in place while the vectors grow.
        std::vector<std::unique_ptr<CListener>> begins, ends;
        if (withId)
            for (const char* id : {"v.transform.rx", "v.transform.ry", "v.transform.rz", "v.transform.tx",
                                   "v.transform.ty", "v.transform.tz"})
            {
                auto* param = loaded.Find(id);
                ASSERT_NE(param, nullptr) << id;
                begins.push_back(std::make_unique<CListener>(param->GetBeginCaptureEventProvider()));
                ends.push_back(std::make_unique<CListener>(param->GetEndCaptureEventProvider()));
            }
        // The viewer's own capture ends in both variants, with or without an id, so it serves as
        // the signal that the wheel turn has been handled.
        CListener viewEnds(viewer->GetCapture()->GetEndCaptureEventProvider());
        // 60, 50 is the middle of the 120 by 100 view.
        const Core::C2DPoint point = OnScreen(viewer, 60, 50);
        m_pInput->MovePointer(point.x, point.y);
        // X11 reports the wheel as buttons; button 4 is one step up.
        m_pInput->Click(4);
        m_pInput->Sync();
        ASSERT_TRUE(WidgetTest::PumpUntil([&] { return viewEnds.count == 1; }));
        // One more pump after the gesture has ended, so that a surplus notification still in the
        // queue would be counted and fail the checks below.
        WidgetTest::Pump();
        // One gesture for the skin even though six parameters each begin and end their own: the
        // captures must be merged, not forwarded one by one, which would give 6.
        EXPECT_EQ(skinBegins.count, withId ? 1 : 0);
        EXPECT_EQ(skinEnds.count, withId ? 1 : 0);
        // Without an id both vectors are empty and this loop checks nothing.
        for (size_t i = 0; i < begins.size(); ++i)
        {
            EXPECT_EQ(begins[i]->count, 1) << i;
            EXPECT_EQ(ends[i]->count, 1) << i;
        }
    }
}

TEST_F(View3D, PersistentViewpointComesBackWithTheSkinState)
{
    TARSK_REQUIRE_XVFB();
    // The attribute is matched with case: "true" keeps the viewpoint, "True" does not and the
    // second skin starts from the defaults.
    for (const char* flag : {"true", "True"})
    {
        SCOPED_TRACE(flag);
        const std::string body =
            std::string(R"(<VIEW_3D id="v" width="120" height="100" persistent_viewpoint=")") + flag + R"("/>)";
        // Declared outside the inner block because it carries the values from the first skin,
        // destroyed at the end of that block, to the second.
        CModelState state;
        {
            SLoaded first;
            Load(first, body, {"v.transform.ry", "v.transform.tx"});
            ASSERT_TRUE(first.loaded) << testing::PrintToString(Texts(m_log));
            first.Find("v.transform.ry")->SetValue(45.0);
            first.Find("v.transform.tx")->SetValue(1.5);
            // The state has to be taken while the first skin is still alive. Ry 45 and tx 1.5
            // differ from the defaults of 0, so a restore cannot be mistaken for a fresh start.
            first.Model().SaveState(state, nullptr);
        }
        SLoaded second;
        Load(second, body, {"v.transform.ry", "v.transform.tx"}, true, &state);
        ASSERT_TRUE(second.loaded) << testing::PrintToString(Texts(m_log));
        CGUI3DObjectViewer* viewer = second.Viewer();
        ASSERT_NE(viewer, nullptr);
        const bool persistent = std::string(flag) == "true";
        EXPECT_NEAR(viewer->GetRotationY(), persistent ? 45.0f : 0.0f, 1e-3);
        EXPECT_NEAR(viewer->GetTranslationX(), persistent ? 1.5f : 0.0f, 1e-5);
    }
}

TEST_F(View3D, ViewInsideAViewAndObjectsOutsideOneFail)
{
    TARSK_REQUIRE_XVFB();
    struct SCase
    {
        const char* body;
        const char* error;
    } const cases[] = {
        {R"(<VIEW_3D><VIEW_3D/></VIEW_3D>)", "Cannot instantiate a 3D viewer within another"},
        {R"(<XY_CURVES_3D/>)", "Cannot create 3D Object outside of a 3D Viewer"},
        {R"(<GRID_3D/>)", "Cannot create 3D Object outside of a 3D Viewer"},
        {R"(<COLOR_SURFACE_3D/>)", "Cannot create 3D Object outside of a 3D Viewer"},
        {R"(<GL_OBJECT_3D render_script="int a;"/>)", "Cannot create 3D Object outside of a 3D Viewer"},
        {R"(<VIEW_3D><GL_OBJECT_3D render_script=""/></VIEW_3D>)", "render_script attribute is empty"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.body);
        // The log is shared by all cases; clearing it makes the count of 1 below belong to this
        // case alone.
        m_log.Clear();
        SLoaded loaded;
        Load(loaded, c.body);
        EXPECT_FALSE(loaded.loaded);
        EXPECT_EQ(Count(c.error), 1) << testing::PrintToString(Texts(m_log));
        // A failed load must also leave the handler without a current 3D viewer. Otherwise an
        // object parsed later outside any view would seem to be inside one.
        EXPECT_EQ(loaded.factory->GetHandler().GetCurrent3D(), nullptr);
    }
}

TEST_F(View3D, ObjectPlacementStylesAndLinks)
{
    TARSK_REQUIRE_XVFB();
    SLoaded loaded;
    Load(loaded,
         R"(<PARAM id="px"/><PARAM id="py"/><CURVE id="c"/><SURFACE id="s"/>)"
         R"(<VIEW_3D width="120" height="100" text_color="#FF0000">)"
         R"(<COLOR_SURFACE_3D id="points" surface_id="s" draw_style="points"/>)"
         R"(<COLOR_SURFACE_3D id="solid" surface_id="s" draw_style="Solid" visible="no"/>)"
         R"(<COLOR_SURFACE_3D id="plain" surface_id="s" visible="false" opacity="0.25"/>)"
         R"(<XY_CURVES_3D id="curves" x_curve_id="c" y_curve_id="c" positions_count="64"/>)"
         R"(<GRID_3D x_param_info_id="px.info" y_param_info_id="py.info" z_param_info_id="px.info"/>)"
         R"(</VIEW_3D>)",
         {"points.draw_style", "solid.draw_style", "solid.visible", "plain.draw_style", "plain.visible",
          "plain.opacity", "curves.positions_count"});
    ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
    // The expected default equals the expected value in every row, since the markup sets both.
    // "Solid" and a missing draw_style both give 2, and visible="no" still gives 1: in these rows
    // only "false" hides an object.
    struct SCase
    {
        const char* id;
        double value;
        double defaultValue;
    } const cases[] = {
        {"points.draw_style", 0, 0}, {"solid.draw_style", 2, 2}, {"plain.draw_style", 2, 2},
        {"solid.visible", 1, 1},     {"plain.visible", 0, 0},    {"plain.opacity", 0.25, 0.25},
        {"curves.positions_count", 64, 64},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.id);
        auto* param = loaded.Find(c.id);
        ASSERT_NE(param, nullptr);
        EXPECT_DOUBLE_EQ(param->GetValue(), c.value);
        EXPECT_DOUBLE_EQ(param->GetInfo().GetDefault(), c.defaultValue);
    }
    EXPECT_DOUBLE_EQ(loaded.Find("points.draw_style")->GetInfo().GetMin(), 1.0);
    auto* root = dynamic_cast<GUI::OpenGL::C3DObjectBase*>(loaded.Viewer()->GetRoot());
    ASSERT_NE(root, nullptr);
    // Three surfaces, the curves and the grid. The object with visible="false" counts too, as
    // hiding does not take it out of the tree.
    EXPECT_EQ(root->GetChildrenCount(), 5);

    // A grid without its z descriptor is reported when the model is linked.
    m_log.Clear();
    // Both x and y refer to the existing px.info, so the z descriptor is the one reference left
    // unresolved and exactly one error is expected.
    SLoaded missing;
    Load(missing, R"(<PARAM id="px"/><VIEW_3D><GRID_3D x_param_info_id="px.info" y_param_info_id="px.info"/></VIEW_3D>)");
    EXPECT_FALSE(missing.loaded);
    EXPECT_EQ(Count(": Unknown identifier (object does not exist)."), 1)
        << testing::PrintToString(Texts(m_log));
}

TEST_F(View3D, ScriptedObjectDrawsInTheViewAndRedrawsOnlyWhenVisible)
{
    TARSK_REQUIRE_XVFB();
    SLoaded loaded;
    // Two scripted objects run the same script but count in separate parameters, g.paints and
    // h.paints. That makes it possible to tell which of them painted, although the quads would
    // cover the same pixels.
    Load(loaded,
         std::string(R"(<PARAM id="g.paints" max="100000"/><PARAM id="h.paints" max="100000"/><CURVE id="c"/>)") +
             R"(<VIEW_3D width="120" height="100">)" + R"(<GL_OBJECT_3D id="g" requires="g.paints" render_script=")" +
             kGreenQuad + R"(">)" + R"(<XY_CURVES_3D x_curve_id="c" y_curve_id="c"/></GL_OBJECT_3D>)" +
             R"(<GL_OBJECT_3D id="h" visible="false" requires="h.paints" render_script=")" + kGreenQuad + R"("/>)" +
             R"(</VIEW_3D>)",
         {"g.Invalidate", "h.Invalidate"});
    ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
    CGUI3DObjectViewer* viewer = loaded.Viewer();
    ASSERT_NE(viewer, nullptr);
    auto* paints = loaded.Find("g.paints");
    auto* hiddenPaints = loaded.Find("h.paints");
    auto* invalidate = loaded.Find<DataModel::Objects::IConstAction>("g.Invalidate");
    auto* hiddenInvalidate = loaded.Find<DataModel::Objects::IConstAction>("h.Invalidate");
    ASSERT_NE(paints, nullptr);
    ASSERT_NE(invalidate, nullptr);
    ASSERT_NE(hiddenInvalidate, nullptr);
    ASSERT_TRUE(WaitForPaint(loaded.host));
    // A painted host does not prove that the script has run in the OpenGL window; the counter
    // does.
    ASSERT_TRUE(WidgetTest::PumpUntil([&] { return paints->GetValue() >= 1; }));
    WidgetTest::Pump();
    // The quad reaches from -0.3 to 0.3 around the origin, so the centre of the view falls inside
    // it and must be pure green, while the corner read below lies outside.
    const WidgetTest::SPixel middle = WidgetTest::ReadPixel(m_pDisplay, viewer->GetGLWindow(), 60, 50);
    EXPECT_EQ(middle.g, 255);
    EXPECT_EQ(middle.r, 0);
    EXPECT_EQ(middle.b, 0);
    const WidgetTest::SPixel corner = WidgetTest::ReadPixel(m_pDisplay, viewer->GetGLWindow(), 3, 3);
    EXPECT_NE(corner.g, 255);
    WidgetTest::SavePicture(m_pHostDisplay, m_Host, "View3D-GreenQuad");

    // Taken after the pump above, so paints still pending from opening the view are less likely to
    // be mistaken for an effect of the hidden object's action.
    const double before = paints->GetValue();
    // The hidden object goes first: its action must leave the counter as it was. The visible one
    // is invalidated afterwards to show that the same action does cause a repaint.
    hiddenInvalidate->Execute();
    WidgetTest::Pump(20);
    EXPECT_EQ(paints->GetValue(), before);
    invalidate->Execute();
    ASSERT_TRUE(WidgetTest::PumpUntil([&] { return paints->GetValue() > before; }));
    // Checked after the visible object forced a redraw, so the hidden script was passed over in
    // that paint too.
    EXPECT_EQ(hiddenPaints->GetValue(), 0.0);

    // The nested curves belong to the scripted object.
    auto* root = dynamic_cast<GUI::OpenGL::C3DObjectBase*>(viewer->GetRoot());
    ASSERT_NE(root, nullptr);
    // The two scripted objects only. A count of 3 would mean that the nested curves had been
    // attached to the root.
    EXPECT_EQ(root->GetChildrenCount(), 2);
}

TEST_F(View3D, CurvesTakeTheViewsTextColourUnlessTheyHaveTheirOwn)
{
    TARSK_REQUIRE_XVFB();
    // The curves sit inside a scripted object in every case, so the view's colour has to pass
    // through that level. In the second row the curves' own blue wins over the view's red.
    struct SCase
    {
        const char* view;
        const char* curves;
        Graphics::CRGBColor color;
    } const cases[] = {
        {R"(text_color="#FF0000")", "", {255, 0, 0}},
        {R"(text_color="#FF0000")", R"(color="#0000FF")", {0, 0, 255}},
        {"", "", {0, 0, 0}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.view) + " " + c.curves);
        SLoaded loaded;
        Load(loaded, std::string(R"(<CURVE id="c"/><VIEW_3D )") + c.view + R"(><GL_OBJECT_3D render_script="int a;">)" +
                         R"(<XY_CURVES_3D x_curve_id="c" y_curve_id="c" )" + c.curves +
                         R"(/></GL_OBJECT_3D></VIEW_3D>)");
        ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
        CGUI3DObjectViewer* viewer = loaded.Viewer();
        ASSERT_NE(viewer, nullptr);
        auto* root = dynamic_cast<GUI::OpenGL::C3DObjectBase*>(viewer->GetRoot());
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(root->GetChildrenCount(), 1);
        auto* scripted = dynamic_cast<C3DGLScriptObject*>(root->GetChild(0));
        ASSERT_NE(scripted, nullptr);
        ASSERT_EQ(scripted->GetChildrenCount(), 1);
        auto* curves = dynamic_cast<DataModel::GUIWidgets::C3DXYZCurves*>(scripted->GetChild(0));
        ASSERT_NE(curves, nullptr);
        EXPECT_EQ(curves->GetColor().red, c.color.red);
        EXPECT_EQ(curves->GetColor().green, c.color.green);
        EXPECT_EQ(curves->GetColor().blue, c.color.blue);
        // The model lets the script go first: the scripted object no longer runs it.
        EXPECT_NE(scripted->GetRenderCommand(), nullptr);
        // Unloads the model while the widgets and their 3D objects stay alive, which is what
        // allows the scripted pointer to be read afterwards. Its command must be cleared, or the
        // next paint would use a script that is gone.
        loaded.skin->skinData.Unload();
        EXPECT_EQ(scripted->GetRenderCommand(), nullptr);
    }
}

TEST_F(View3D, WithoutEngineTheScriptedObjectIsSkipped)
{
    TARSK_REQUIRE_XVFB();
    // Load normally does this, but it is bypassed here, so the warm-up has to be called directly
    // and before the view is created.
    WarmUpOpenGL();
    SLoaded loaded;
    GUI::CIsolationWidget* root = MakeRoot();
    loaded.host = Keep(new WidgetTest::CShowWidget);
    loaded.host->SetSize(Core::C2DSize(200, 150));
    ASSERT_TRUE(loaded.host->Create(root));
    loaded.skin = std::make_unique<CTestSkinWidget>(loaded.host, &m_log);
    loaded.factory = std::make_unique<CSkinUIFactory>(&m_log, &m_parser, loaded.skin.get(), nullptr, nullptr);
    // Has to come between creating the factory and LoadString, since scripts are set up while the
    // markup is loaded. This gap is the reason for not using Load.
    loaded.factory->GetHandler().GetModelBuilder().SetScriptEngineFactory(nullptr);
    loaded.loaded = loaded.factory->LoadString(
        R"(<SKIN><CURVE id="c"/><VIEW_3D><GL_OBJECT_3D render_script="int a;"/><XY_CURVES_3D x_curve_id="c" y_curve_id="c"/></VIEW_3D></SKIN>)",
        nullptr);
    // A missing engine is an error in the log but not a failed load: the scripted object is left
    // out and the curves beside it remain as the root's single child.
    EXPECT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
    EXPECT_EQ(Count("no script engine available, cannot use script."), 1);
    auto* viewRoot = dynamic_cast<GUI::OpenGL::C3DObjectBase*>(loaded.Viewer()->GetRoot());
    ASSERT_NE(viewRoot, nullptr);
    EXPECT_EQ(viewRoot->GetChildrenCount(), 1);
}

}  // namespace

namespace
{

// Curves inside a scripted object are drawn at its position: moving the object moves their pixels.
TEST_F(View3D, CurvesInsideAScriptedObjectMoveWithIt)
{
    TARSK_REQUIRE_XVFB();
    SLoaded loaded;
    // One formula curve feeds both axes, and the script draws nothing, so the red pixels can come
    // only from the nested curves.
    Load(loaded, R"(<FORMULA_CURVE id="f" formula="x" x_max="1" y_max="1"/><VIEW_3D width="120" height="100">)"
                 R"(<GL_OBJECT_3D render_script="int a;"><XY_CURVES_3D x_curve_id="f" y_curve_id="f" )"
                 R"(color="#FF0000" positions_count="32"/></GL_OBJECT_3D></VIEW_3D>)");
    ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
    CGUI3DObjectViewer* viewer = loaded.Viewer();
    ASSERT_NE(viewer, nullptr);
    auto* root = dynamic_cast<GUI::OpenGL::C3DObjectBase*>(viewer->GetRoot());
    ASSERT_NE(root, nullptr);
    auto* scripted = dynamic_cast<C3DGLScriptObject*>(root->GetChild(0));
    ASSERT_NE(scripted, nullptr);
    ASSERT_TRUE(WaitForPaint(loaded.host));
    WidgetTest::Pump(10);
    // The mean column and the count of the red pixels of the view.
    auto redColumns = [&](int& count) {
        // The size is asked of the server each time, because XGetImage fails if the requested area
        // does not lie within the window.
        XWindowAttributes attributes;
        XGetWindowAttributes(m_pDisplay, viewer->GetGLWindow(), &attributes);
        XImage* image = XGetImage(m_pDisplay, viewer->GetGLWindow(), 0, 0, unsigned(attributes.width),
                                  unsigned(attributes.height), AllPlanes, ZPixmap);
        double sum = 0;
        count = 0;
        // A failed grab gives a null image; the loop is then skipped and the result is the same as
        // for a view without red.
        for (int y = 0; image && y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x)
            {
                const unsigned long pixel = XGetPixel(image, x, y);
                // Assumes red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. 0xFF0000
                // gives 255, 0, 0 and passes; the margins of 200 and 60 also admit slightly
                // blended edge pixels.
                if (((pixel >> 16) & 0xFF) > 200 && ((pixel >> 8) & 0xFF) < 60 && (pixel & 0xFF) < 60)
                {
                    sum += x;
                    ++count;
                }
            }
        if (image)
            XDestroyImage(image);
        // -1 stands for no red pixels, as a real mean column is 0 or more, and avoids dividing by
        // zero. For red at columns 10, 11 and 12 the result is 11.
        return count ? sum / count : -1.0;
    };
    int before = 0;
    const double columnBefore = redColumns(before);
    // Without this check a blank view would give -1 as the starting column, and any red pixel
    // further right would look like a move.
    ASSERT_GT(before, 0);
    WidgetTest::SavePicture(m_pDisplay, viewer->GetGLWindow(), "View3D-CurvesBeforeMove");
    // Only the scripted parent is moved; the curves are not touched, so a shift of their pixels
    // shows that they are drawn relative to it.
    scripted->SetPosition(0.25f, 0, 0);
    int after = 0;
    double columnAfter = columnBefore;
    // Each try grabs the window anew, as the repaint comes later. A blank frame is rejected by the
    // count, and the mean must move right by more than 3 columns, so small differences in
    // rasterising do not pass as a move.
    EXPECT_TRUE(WidgetTest::PumpUntil([&] {
        columnAfter = redColumns(after);
        return after > 0 && columnAfter > columnBefore + 3;
    })) << columnBefore << " -> " << columnAfter;
    WidgetTest::SavePicture(m_pDisplay, viewer->GetGLWindow(), "View3D-CurvesAfterMove");
}

}  // namespace

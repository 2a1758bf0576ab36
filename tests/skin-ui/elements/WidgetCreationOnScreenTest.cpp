/*
 * Loads small skin texts through the factory into a host window on a virtual X display, then
 * checks the widget tree, layout cells, exposed parameters, warnings and painted pixels. Most
 * tests use the fixture's loader and walk from the handler's root layout cell down to the first
 * element. Tests that need a setting, a taken name or a handler state in place before the text is
 * read build the skin widget and factory by hand. Pixels are read only after a wait for the host
 * to paint. All loads of one test write to the same log, so a test that compares warnings clears
 * it first.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "ElementsTestSupport.h"
#include "LoadedSkinSupport.h"
#include "SkinEngine/AppObjectsDictionary.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelExposure.h"
#include "SkinEngine/SkinParser.h"
#include "skin-ui/elements/SkinUIFactory.h"
#include "core/MemMessageLog.h"
#include "core/MessageLog.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/CaptureObjects.h"
#include "gui/Cursor.h"
#include "gui/LightWidget.h"
#include "gui/LightWidgetAdapter.h"
#include "gui/ResourcesManager.h"
#include "gui/graphics/2DGraphics.h"
#include "gui/graphics/ImageGraphics.h"
#include "gui/layout/GroupLayoutCell.h"
#include "gui/layout/LightWidgetLayoutCell.h"
#include "gui/layout/WidgetLayoutCell.h"
#include "tests/gui/WidgetTestSupport.h"
#include "tests/support/XvfbServer.h"
#include "widgets/ImageGroupBox.h"

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using ElementsTest::CTestSkinWidget;

namespace
{

using DataModel::GUIWidgets::CGUIImageGroupBox;

// A folder of its own under the system's temporary folder, removed with everything in it.
class CTempFolder
{
public:
    CTempFolder()
    {
        // The process id keeps test processes running side by side apart, and the counter keeps
        // folders within one process apart: process 4711 gets names ending in "4711-0", then
        // "4711-1".
        m_path = std::filesystem::temp_directory_path() /
                 ("tarsk-widget-creation-" + std::to_string(::getpid()) + "-" + std::to_string(s_next++));
        // Throws if the folder can't be made, so a test never goes on to write its images into a
        // missing folder.
        std::filesystem::create_directories(m_path);
    }
    ~CTempFolder()
    {
        // With an error code remove_all reports failure instead of throwing. A destructor is
        // noexcept by default, so an exception leaving it would end the whole test run.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    // Only joins the path; the file itself is created by whoever writes to it.
    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    // Only ever grows, so a name isn't reused in the process even after its folder was removed.
    static inline int s_next = 0;
    std::filesystem::path m_path;
};

// A solid PNG of one colour (0xRRGGBB).
void WriteSolidPng(const std::string& path, int width, int height, uint32_t color)
{
    // RGB24 carries no transparency, so the image covers what lies beneath it and a pixel read
    // back can be compared exactly with the colour given here.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    // Cairo wants channels from 0 to 1: 0x3366CC becomes 0x33 / 255 = 0.2, 0x66 / 255 = 0.4 and
    // 0xCC / 255 = 0.8.
    cairo_set_source_rgb(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, (color & 0xFF) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(surface, path.c_str());
    // The context and the surface are counted separately by cairo, so destroying the context above
    // left the surface alive for writing, and it needs its own release.
    cairo_surface_destroy(surface);
}

// Left half one colour, right half another.
void WriteSplitPng(const std::string& path, int width, int height, uint32_t left, uint32_t right)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    // Needs an even width. For 40 the rectangles cover columns 0 to 19 and 20 to 39; for 9 the
    // second one would start at 4, be 4 wide and leave the last column unpainted.
    for (int half = 0; half < 2; ++half)
    {
        const uint32_t color = half ? right : left;
        cairo_set_source_rgb(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                             (color & 0xFF) / 255.0);
        cairo_rectangle(cr, half * width / 2, 0, width / 2, height);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
}

// The reverse of the channel split in the PNG writers, so pixels compare directly with 0xRRGGBB
// literals. Each channel is widened before its shift: 0x33, 0x66, 0xCC give 0x3366CC.
uint32_t Packed(const WidgetTest::SPixel& pixel)
{
    return uint32_t(pixel.r) << 16 | uint32_t(pixel.g) << 8 | uint32_t(pixel.b);
}

// The helpers go by position in the layout tree, not by id, and look at first children only, so a
// test has to put the element it examines first in the skin. They return null when the tree has
// another shape, which leaves the failure to the caller's assertion.
class WidgetCreation : public ElementsTest::LoadedSkinOnScreen
{
protected:
    using SLoaded = ElementsTest::TLoadedSkin<ElementsTest::CBackgroundHost>;
    // Widget properties are exposed only for ids listed in "referenced", so a test that looks one
    // up must name it here. Success is left in out.loaded; tests assert it before using the rest.
    void Load(SLoaded& out, const std::string& text, std::initializer_list<const char*> referenced = {})
    {
        LoadSkin(out, text, referenced);
    }
    // The cell of the skin's root widget: the light root's adapter, or the host itself.
    static GUI::CWidgetLayoutCell* RootWidgetCell(SLoaded& loaded)
    {
        // Even with a light root this state still holds the host's cell; the adapter's cell is one
        // level below it.
        auto* hostCell =
            dynamic_cast<GUI::CWidgetLayoutCell*>(loaded.factory->GetHandler().GetHandlerState().rootLayoutParent);
        // A failed cast leaves hostCell null, and that null is returned here before anything is
        // read through it.
        if (!hostCell || !loaded.factory->IsLightRoot())
            return hostCell;
        // A light root has to be the host's sole child. Any other count gives null rather than a
        // cell that may be the wrong one.
        return hostCell->GetChildrenCount() == 1 ? dynamic_cast<GUI::CWidgetLayoutCell*>(hostCell->GetChild(0))
                                                 : nullptr;
    }
    // The first element inside the root widget.
    static Layout::ILayoutCell* FirstElementCell(SLoaded& loaded)
    {
        GUI::CWidgetLayoutCell* root = RootWidgetCell(loaded);
        // A skin with attributes but no elements has a root without children, so the count is
        // checked before child 0 is taken.
        return root && root->GetChildrenCount() > 0 ? root->GetChild(0) : nullptr;
    }
    // The group box of the first element and the adapter it got, if any.
    static CGUIImageGroupBox* FirstGroupBox(SLoaded& loaded, GUI::CLightWidgetAdapter** adapter = nullptr)
    {
        // May be null. Both casts below then give null too, and the function ends at the last
        // return.
        Layout::ILayoutCell* cell = FirstElementCell(loaded);
        // Cleared before any return, so a caller never sees an adapter left over from an earlier
        // call.
        if (adapter)
            *adapter = nullptr;
        // A light cell means the box sits directly in a light parent. There is no adapter to
        // report, and the output stays null.
        if (auto* light = dynamic_cast<GUI::CLightWidgetLayoutCell*>(cell))
            return dynamic_cast<CGUIImageGroupBox*>(light->GetWidget());
        // A native cell means the light box was wrapped: the cell's widget is the adapter, and the
        // box is that adapter's root light widget.
        if (auto* native = dynamic_cast<GUI::CWidgetLayoutCell*>(cell))
        {
            auto* own = dynamic_cast<GUI::CLightWidgetAdapter*>(native->GetWidget());
            // Reported even if the widget inside turns out not to be a group box, so the two
            // results need separate checks.
            if (adapter)
                *adapter = own;
            return own ? dynamic_cast<CGUIImageGroupBox*>(own->GetRootLightWidget()) : nullptr;
        }
        return nullptr;
    }
    // The interface is part of the search: an object that exists under the id but doesn't offer
    // TInterface comes back as null. That is how a test tells a read-only parameter from a
    // writable one.
    template <class TInterface>
    static TInterface* Find(SLoaded& loaded, const char* id)
    {
        return FindObjectById<TInterface>(loaded.skin->skinData.GetModel()->GetObjects(), id, false, nullptr);
    }

};

TEST_F(WidgetCreation, ASkinWithoutAttributesGetsABlackLightRootInItsNativeHost)
{
    TARSK_REQUIRE_XVFB();
    SLoaded loaded;
    // Only the column has a size, so 30 x 20 must travel from the content up to the root, the
    // adapter and the host.
    Load(loaded, R"(<SKIN><COLUMN width="30" height="20"/></SKIN>)");
    ASSERT_TRUE(loaded.loaded);
    EXPECT_TRUE(loaded.factory->IsLightRoot());
    EXPECT_FALSE(loaded.skin->showInfo);
    EXPECT_TRUE(loaded.skin->showWarnings);
    // The root light widget draws the background; the skin widget gets none.
    EXPECT_EQ(loaded.skin->background, nullptr);
    GUI::CWidgetLayoutCell* rootCell = RootWidgetCell(loaded);
    ASSERT_NE(rootCell, nullptr);
    auto* adapter = dynamic_cast<GUI::CLightWidgetAdapter*>(rootCell->GetWidget());
    ASSERT_NE(adapter, nullptr);
    auto* root = dynamic_cast<GUI::LightWidgets::CGraphicsLightWidget*>(adapter->GetRootLightWidget());
    ASSERT_NE(root, nullptr);
    // Checking the drawer's type shows that the black is painted by the root and isn't just an
    // unpainted window.
    EXPECT_NE(dynamic_cast<Graphics::CColorDrawer*>(root->GetGraphics()), nullptr);
    // Host, adapter and root follow the content.
    EXPECT_EQ(loaded.host->GetSize(), Core::C2DSize(30, 20));
    EXPECT_EQ(adapter->GetSize(), Core::C2DSize(30, 20));
    // The close popped everything the root pushed.
    EXPECT_EQ(loaded.factory->GetHandler().GetTextStyleDepth(), 0);
    EXPECT_EQ(loaded.factory->GetHandler().GetCurrentLayoutParent(),
              loaded.factory->GetHandler().GetHandlerState().rootLayoutParent);

    ASSERT_TRUE(WaitForPaint(loaded.host));
    EXPECT_EQ(Packed(PixelOf(loaded.host, 5, 5)), 0x000000u);
    // The last pixel of a 30 x 20 widget, so the paint reaches the far corner.
    EXPECT_EQ(Packed(PixelOf(loaded.host, 29, 19)), 0x000000u);
    // Outside the skin the editor's background shows.
    EXPECT_NE(Packed(PixelOf(MakeRoot(), 100, 100)), 0x000000u);
}

TEST_F(WidgetCreation, ASizedColouredLightRootPaintsItsColour)
{
    TARSK_REQUIRE_XVFB();
    SLoaded loaded;
    // No elements here: the size comes from the attributes alone, unlike in the test above.
    Load(loaded, R"(<SKIN width="120" height="80" background_color="#3366CC"/>)");
    ASSERT_TRUE(loaded.loaded);
    ASSERT_TRUE(loaded.factory->IsLightRoot());
    EXPECT_EQ(loaded.host->GetSize(), Core::C2DSize(120, 80));
    ASSERT_TRUE(WaitForPaint(loaded.host));
    const WidgetTest::SPixel pixel = PixelOf(loaded.host, 5, 5);
    // The three channels differ, so a swapped red and blue would show up here.
    EXPECT_EQ(pixel.r, 0x33);
    EXPECT_EQ(pixel.g, 0x66);
    EXPECT_EQ(pixel.b, 0xCC);
    EXPECT_EQ(Packed(PixelOf(loaded.host, 119, 79)), 0x3366CCu);
    WidgetTest::SavePicture(m_pHostDisplay, m_Host, "WidgetCreation-LightRoot");
}

TEST_F(WidgetCreation, ALightWidgetStaysLightInALightHostAndGetsAnAdapterOtherwise)
{
    TARSK_REQUIRE_XVFB();
    // The flag says whether the first element is expected in an adapter of its own. Attribute
    // values are case-sensitive: "TRUE" doesn't count as true, and that box stays light.
    struct
    {
        const char* skin;
        bool adapter;
    } const kCases[] = {
        {R"(<SKIN><IMAGE_GROUP_BOX width="20" height="10"/></SKIN>)", false},
        {R"(<SKIN><IMAGE_GROUP_BOX width="20" height="10" system_widget="true"/></SKIN>)", true},
        {R"(<SKIN><IMAGE_GROUP_BOX width="20" height="10" system_widget="TRUE"/></SKIN>)", false},
        {R"(<SKIN><IMAGE_GROUP_BOX width="20" height="10" opengl="true"/></SKIN>)", true},
        // An OpenGL adapter already: the nested one stays light.
        {R"(<SKIN><IMAGE_GROUP_BOX opengl="true"><IMAGE_GROUP_BOX width="20" height="10" opengl="true"/>)"
         R"(</IMAGE_GROUP_BOX></SKIN>)",
         true},
        // No light widgets, no light root: every light widget gets an adapter in the host.
        {R"(<SKIN light_mode="false"><IMAGE_GROUP_BOX width="20" height="10"/></SKIN>)", true},
    };
    for (const auto& test : kCases)
    {
        SCOPED_TRACE(test.skin);
        SLoaded loaded;
        Load(loaded, test.skin);
        ASSERT_TRUE(loaded.loaded);
        GUI::CLightWidgetAdapter* adapter = nullptr;
        CGUIImageGroupBox* box = FirstGroupBox(loaded, &adapter);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(adapter != nullptr, test.adapter);
        // A wrapped box must fill its adapter exactly. An unwrapped one must be a direct child of
        // the light root, which is reached through the root cell's adapter.
        if (adapter)
            EXPECT_EQ(adapter->GetSize(), box->GetSize());
        else
            EXPECT_EQ(box->GetParent(), dynamic_cast<GUI::CLightWidgetAdapter*>(RootWidgetCell(loaded)->GetWidget())
                                            ->GetRootLightWidget());
        EXPECT_EQ(loaded.factory->GetHandler().GetTextStyleDepth(), 0);
    }
    // The OpenGL case above nests: its inner box is light, in the outer box.
    SLoaded nested;
    // Index 4 is the row with the nested boxes; a row inserted before it would make this part test
    // another skin.
    Load(nested, kCases[4].skin);
    ASSERT_TRUE(nested.loaded);
    GUI::CLightWidgetAdapter* outerAdapter = nullptr;
    CGUIImageGroupBox* outer = FirstGroupBox(nested, &outerAdapter);
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(outerAdapter, nullptr);
    auto* outerCell = dynamic_cast<GUI::CWidgetLayoutCell*>(FirstElementCell(nested));
    ASSERT_EQ(outerCell->GetChildrenCount(), 1);
    // The cast fails if the inner box was given an adapter, because its cell would then be a
    // native one.
    auto* innerCell = dynamic_cast<GUI::CLightWidgetLayoutCell*>(outerCell->GetChild(0));
    ASSERT_NE(innerCell, nullptr);
    EXPECT_EQ(innerCell->GetWidget()->GetParent(), outer);
}

TEST_F(WidgetCreation, SystemCursorsByExactNameAndWarningsForTheRest)
{
    TARSK_REQUIRE_XVFB();
    // The "system::" prefix selects the built-in names and is cut off before the lookup, so the
    // warning for "system::ibeam" names only 'ibeam'. Names match by exact case: "Ibeam" is known,
    // "ibeam" isn't.
    struct
    {
        const char* cursor;
        int32_t kind;  // -1: the widget keeps its default cursor
        const char* warning;
    } const kCases[] = {
        {"system::Ibeam", 12, nullptr},
        {"system::hand", 1, nullptr},
        {"system::open_hand", 13, nullptr},
        {"system::ibeam", -1, "'ibeam': unknown system cursor. Using default cursor instead."},
        {"system::", -1, "'': unknown system cursor. Using default cursor instead."},
        {"", -1, nullptr},
    };
    GUI::CResourcesManager& resources = GUI::CResourcesManager::GetInstance();
    for (const auto& test : kCases)
    {
        SCOPED_TRACE(test.cursor);
        // The log outlives each loaded skin; without this, warnings from one row would be counted
        // in the next.
        m_log.Clear();
        SLoaded loaded;
        Load(loaded, std::string(R"(<SKIN><IMAGE_GROUP_BOX width="4" height="4" cursor=")") + test.cursor +
                         R"("/></SKIN>)");
        ASSERT_TRUE(loaded.loaded);
        CGUIImageGroupBox* box = FirstGroupBox(loaded);
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box->GetCursor(), nullptr);
        // Rows with -1 expect the cursor of kind 0, the default. The caller owns the created
        // cursor, hence the unique_ptr.
        std::unique_ptr<GUI::CCursor> expected(resources.CreateStandardCursor(test.kind < 0 ? 0 : test.kind));
        ASSERT_NE(expected, nullptr);
        // The two cursor objects are different, so the native handles are compared. This relies on
        // one kind giving the same handle each time it is created.
        EXPECT_EQ(box->GetCursor()->GetNativeCursor(), expected->GetNativeCursor());
        // The complete list is compared, so an additional warning fails the row just as a missing
        // one does.
        const std::vector<std::string> warnings = ElementsTest::Texts(m_log, Core::IMessageLog::kWarning);
        if (test.warning)
            EXPECT_EQ(warnings, std::vector<std::string>{test.warning});
        else
            EXPECT_TRUE(warnings.empty());
    }
    // The lookup expects the bare name. With the prefix still on it, as in the next line, even a
    // name is unknown and gives -1.
    EXPECT_EQ(CSkinUIElementsHandler::GetSystemCursorKind("size_up_right"), 9);
    EXPECT_EQ(CSkinUIElementsHandler::GetSystemCursorKind("system::normal"), -1);

    // No cursor files on this platform: a warning naming the file, resolved against the skin's folder.
    m_log.Clear();
    // The path is absolute, so resolving it leaves it unchanged and the expected text doesn't
    // depend on where the skin lies.
    SLoaded file;
    Load(file, R"(<SKIN><IMAGE_GROUP_BOX cursor="/nowhere/pointer.cur"/></SKIN>)");
    ASSERT_TRUE(file.loaded);
    EXPECT_EQ(ElementsTest::Texts(m_log, Core::IMessageLog::kWarning),
              std::vector<std::string>{"'/nowhere/pointer.cur': could not load cursor. Using default cursor instead."});
}

TEST_F(WidgetCreation, OpacityVisibilityAndBuffering)
{
    TARSK_REQUIRE_XVFB();
    // Opacity may be a percentage or a fraction and is clamped to 0 to 1: "150%" is 1.5 and
    // becomes 1, "-3" becomes 0, and "nan" falls back to 1. Flags need the exact lower-case word,
    // so "FALSE" leaves the box visible and "yes" doesn't turn the mouse on. An explicit
    // "buffered" wins over "anti_flicker".
    struct
    {
        const char* attributes;
        float opacity;
        bool visible;
        bool buffered;
        bool acceptsMouse;
    } const kCases[] = {
        {"", 1.0f, true, false, false},
        {R"(opacity="150%")", 1.0f, true, false, false},
        {R"(opacity="50%")", 0.5f, true, false, false},
        {R"(opacity="0.25")", 0.25f, true, false, false},
        {R"(opacity="-3")", 0.0f, true, false, false},
        {R"(opacity="nan")", 1.0f, true, false, false},
        {R"(opacity="")", 1.0f, true, false, false},
        {R"(visible="false" mouse_sensitive="true")", 1.0f, false, false, true},
        {R"(visible="FALSE" mouse_sensitive="yes")", 1.0f, true, false, false},
        {R"(anti_flicker="true")", 1.0f, true, true, false},
        {R"(anti_flicker="true" buffered="false")", 1.0f, true, false, false},
        {R"(buffered="true")", 1.0f, true, true, false},
    };
    for (const auto& test : kCases)
    {
        SCOPED_TRACE(test.attributes);
        SLoaded loaded;
        Load(loaded, std::string(R"(<SKIN><IMAGE_GROUP_BOX width="4" height="4" )") + test.attributes + "/></SKIN>");
        ASSERT_TRUE(loaded.loaded);
        CGUIImageGroupBox* box = FirstGroupBox(loaded);
        ASSERT_NE(box, nullptr);
        EXPECT_FLOAT_EQ(box->GetOpacity(), test.opacity);
        EXPECT_EQ(box->IsVisible(), test.visible);
        EXPECT_EQ(box->IsBuffered(), test.buffered);
        EXPECT_EQ(box->AcceptsMouse(), test.acceptsMouse);
    }
}

TEST_F(WidgetCreation, OffscreenTypeOfANativeWidget)
{
    TARSK_REQUIRE_XVFB();
    // An adapter has type 2 unless told otherwise, whereas a light box is unbuffered by default.
    // Turning buffering off gives 0, and an "anti_flicker" other than "true" counts as off. A
    // known "offscreen_type" wins over "buffered", as the last row shows; an unknown one is
    // treated as if it weren't given.
    struct
    {
        const char* attributes;
        int32_t type;
    } const kCases[] = {
        {"", 2},
        {R"(offscreen_type="card")", 1},
        {R"(offscreen_type="none")", 0},
        {R"(offscreen_type="other")", 2},
        {R"(buffered="false")", 0},
        {R"(anti_flicker="no")", 0},
        {R"(anti_flicker="true" buffered="true")", 2},
        {R"(offscreen_type="card" buffered="true")", 1},
    };
    for (const auto& test : kCases)
    {
        SCOPED_TRACE(test.attributes);
        SLoaded loaded;
        Load(loaded, std::string(R"(<SKIN><IMAGE_GROUP_BOX width="4" height="4" system_widget="true" )") +
                         test.attributes + "/></SKIN>");
        ASSERT_TRUE(loaded.loaded);
        GUI::CLightWidgetAdapter* adapter = nullptr;
        // This call also fills the adapter pointer, so it has to come before the adapter is
        // checked.
        ASSERT_NE(FirstGroupBox(loaded, &adapter), nullptr);
        ASSERT_NE(adapter, nullptr);
        EXPECT_EQ(adapter->GetOffscreenMode(), test.type);
        EXPECT_NE(adapter->GetNativeHandle(), nullptr);  // opened when the skin closed
    }
}

TEST_F(WidgetCreation, ReferencedWidgetPropertiesFollowTheWidget)
{
    TARSK_REQUIRE_XVFB();
    SLoaded loaded;
    // Box "b" has most of its properties referenced and "c" only its focus, which lets the checks
    // below tell exposure by reference from exposure of everything.
    Load(loaded,
         R"(<SKIN><IMAGE_GROUP_BOX id="b" width="4" height="4" opacity="40%"/><IMAGE_GROUP_BOX id="c"/>)"
         R"(<IMAGE_GROUP_BOX id="" opacity="0.5"/></SKIN>)",
         {"b.mouse_over", "b.focus", "b.opacity", "b.enabled", ".opacity", "c.focus"});
    ASSERT_TRUE(loaded.loaded);
    CGUIImageGroupBox* box = FirstGroupBox(loaded);
    ASSERT_NE(box, nullptr);

    auto* mouseOver = Find<DataModel::IConstCaptureParam>(loaded, "b.mouse_over");
    ASSERT_NE(mouseOver, nullptr);
    EXPECT_EQ(Find<DataModel::ICaptureParam>(loaded, "b.mouse_over"), nullptr);  // read-only
    EXPECT_EQ(mouseOver->GetValue(), 0.0);

    auto* opacity = Find<DataModel::ICaptureParam>(loaded, "b.opacity");
    ASSERT_NE(opacity, nullptr);
    // The default is the opacity from the skin, 40% as 0.4, and not full opacity. The tolerance is
    // needed because the widget keeps a float while the parameter returns a double.
    EXPECT_NEAR(opacity->GetInfo().GetDefault(), 0.4, 1e-6);
    EXPECT_EQ(opacity->GetInfo().GetMax(), 1.0);
    // The link is tried in both directions, parameter to widget and then widget to parameter. The
    // values 0.4, 0.75 and 0.5 all differ, so a stale one can't pass.
    opacity->SetValue(0.75);
    EXPECT_FLOAT_EQ(box->GetOpacity(), 0.75f);
    box->SetOpacity(0.5f);
    EXPECT_NEAR(opacity->GetValue(), 0.5, 1e-6);

    auto* enabled = Find<DataModel::ICaptureParam>(loaded, "b.enabled");
    ASSERT_NE(enabled, nullptr);
    // For a switch, 0.0 stands for false.
    enabled->SetValue(0.0);
    EXPECT_FALSE(box->IsEnabled());
    ASSERT_NE(Find<DataModel::ICaptureParam>(loaded, "b.focus"), nullptr);
    // Only what is referenced, and nothing without an identifier.
    EXPECT_NE(Find<DataModel::ICaptureParam>(loaded, "c.focus"), nullptr);
    for (const char* unreferenced : {"c.opacity", "c.mouse_over", ".opacity"})
        EXPECT_EQ(Find<DataModel::IConstCaptureParam>(loaded, unreferenced), nullptr) << unreferenced;
    // Unload disconnects them: the widget is no longer reached either way.
    loaded.skin->skinData.Unload();
    // Parameter and box are both still used here, so unloading may cut the link between them but
    // must not destroy either.
    opacity->SetValue(0.1);
    // The box keeps the 0.5 it had before the unload; the 0.1 just set doesn't reach it.
    EXPECT_FLOAT_EQ(box->GetOpacity(), 0.5f);
    // Without a widget behind it the parameter reads as its default, 0.4, and neither the 0.1 set
    // above nor the box's 0.5.
    EXPECT_NEAR(opacity->GetValue(), 0.4, 1e-6);
}

TEST_F(WidgetCreation, ATakenNameStopsTheWidgetPropertiesAndFailsTheLoad)
{
    TARSK_REQUIRE_XVFB();
    SLoaded loaded;
    // Built by hand because the name must be taken after the skin's model exists but before the
    // text is loaded; Load does both in one go.
    GUI::CIsolationWidget* root = MakeRoot();
    loaded.host = Keep(new ElementsTest::CBackgroundHost);
    ASSERT_TRUE(loaded.host->Create(root));
    loaded.skin = std::make_unique<CTestSkinWidget>(loaded.host, &m_log);
    loaded.factory = std::make_unique<CSkinUIFactory>(&m_log, &m_parser, loaded.skin.get(), nullptr, nullptr);
    // These are normally passed to Load. They have to be registered before the text is read, since
    // the box exposes its properties while it is being created.
    for (const char* id : {"b.mouse_over", "b.focus", "b.opacity"})
        loaded.factory->GetHandler().GetModelBuilder().GetReferencedIds()->Add(id);
    auto* taken = new DataModel::Objects::CCaptureParam();
    ASSERT_TRUE(loaded.skin->skinData.GetModel()->ExposeParam("b.focus", taken, nullptr, 1));
    // The collision is reported through the load's result, although the rest of the skin is still
    // built.
    EXPECT_FALSE(loaded.factory->LoadString(R"(<SKIN><IMAGE_GROUP_BOX id="b" width="4" height="4"/></SKIN>)",
                                            nullptr));
    // The properties are exposed in a fixed order: mouse_over came before the collision and stays,
    // focus collides, and opacity after it is never exposed.
    EXPECT_NE(Find<DataModel::IConstCaptureParam>(loaded, "b.mouse_over"), nullptr);
    // The first parameter must still be the one found. The cast turns it into the interface that
    // Find returns, so that like pointers are compared.
    EXPECT_EQ(Find<DataModel::IConstCaptureParam>(loaded, "b.focus"),
              static_cast<DataModel::IConstCaptureParam*>(taken));
    EXPECT_EQ(Find<DataModel::IConstCaptureParam>(loaded, "b.opacity"), nullptr);
    // The box was still made and placed.
    EXPECT_NE(FirstGroupBox(loaded), nullptr);
}

TEST_F(WidgetCreation, GroupBoxShowsItsNinePartsAroundItsContent)
{
    TARSK_REQUIRE_XVFB();
    CTempFolder folder;
    // Nine parts of 8 x 8, each in its own colour, so a pixel tells which part painted it.
    const struct
    {
        const char* suffix;
        uint32_t color;
    } kParts[] = {{"_top_left", 0xFF0000},    {"_top", 0x00FF00},    {"_top_right", 0x0000FF},
                  {"_left", 0xFFFF00},        {"_center", 0x00FFFF}, {"_right", 0xFF00FF},
                  {"_bottom_left", 0x800000}, {"_bottom", 0x008000}, {"_bottom_right", 0x000080}};
    for (const auto& part : kParts)
        WriteSolidPng(folder.File(std::string("box") + part.suffix + ".png"), 8, 8, part.color);
    // The top edge in two colours shows whether it is tiled or stretched.
    WriteSplitPng(folder.File("box_top.png"), 8, 8, 0x00FF00, 0x006000);

    // The attribute text doubles as the flag: *stretch is its first character, which is zero, and
    // so false, for the tiled round.
    for (const char* stretch : {"", R"( stretch="true")"})
    {
        SCOPED_TRACE(stretch);
        SLoaded loaded;
        // The parts are found from "image" with each suffix inserted before the extension.
        Load(loaded, R"(<SKIN><IMAGE_GROUP_BOX width="64" height="48" image=")" + folder.File("box.png") + "\"" +
                         stretch + "/></SKIN>");
        ASSERT_TRUE(loaded.loaded);
        CGUIImageGroupBox* box = FirstGroupBox(loaded);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetGroupBoxGraphics().GetEdgeMode(),
                  *stretch ? Graphics::CImageGraphics::kStretched : Graphics::CImageGraphics::kTiled);
        EXPECT_EQ(box->GetSize(), Core::C2DSize(64, 48));
        ASSERT_TRUE(WaitForPaint(loaded.host));
        // With 8-pixel edges on a 64 x 48 box the centre covers columns 8 to 55 and rows 8 to 39.
        // So (7,7) is the last pixel of the corner and (8,8) the first of the centre. (10,1) is in
        // the left colour of the top edge in both modes.
        const struct
        {
            int x, y;
            uint32_t color;
        } kPoints[] = {{1, 1, 0xFF0000},   {62, 1, 0x0000FF},  {1, 46, 0x800000}, {62, 46, 0x000080},
                       {32, 24, 0x00FFFF}, {10, 1, 0x00FF00},  {1, 24, 0xFFFF00}, {62, 24, 0xFF00FF},
                       {32, 46, 0x008000}, {20, 30, 0x00FFFF}, {7, 7, 0xFF0000},  {8, 8, 0x00FFFF}};
        for (const auto& point : kPoints)
            EXPECT_EQ(Packed(PixelOf(loaded.host, point.x, point.y)), point.color) << point.x << "," << point.y;
        // Tiles of 8 repeat the two colours along the top; stretched, the edge keeps two halves.
        EXPECT_EQ(Packed(PixelOf(loaded.host, 14, 1)), *stretch ? 0x00FF00u : 0x006000u);
        // The opposite case: (50 - 8) % 8 = 2 falls in the left half of a tile, while in the
        // stretched edge column 50 is past the middle at 32.
        EXPECT_EQ(Packed(PixelOf(loaded.host, 50, 1)), *stretch ? 0x006000u : 0x00FF00u);
        WidgetTest::SavePicture(m_pHostDisplay, m_Host, *stretch ? "GroupBox-stretched" : "GroupBox-tiled");
    }
}

TEST_F(WidgetCreation, GroupBoxWithOneGivenDimensionFollowsItsContentOnTheOther)
{
    TARSK_REQUIRE_XVFB();
    SLoaded loaded;
    Load(loaded, R"(<SKIN><IMAGE_GROUP_BOX width="40" margin="3" layout_type="row">)"
                 R"(<COLUMN width="10" height="12"/><COLUMN width="5" height="6"/></IMAGE_GROUP_BOX></SKIN>)");
    ASSERT_TRUE(loaded.loaded);
    CGUIImageGroupBox* box = FirstGroupBox(loaded);
    ASSERT_NE(box, nullptr);
    auto* cell = dynamic_cast<GUI::CLightWidgetLayoutCell*>(FirstElementCell(loaded));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->GetLayoutType(), Layout::kHorizontal);
    ASSERT_EQ(cell->GetChildrenCount(), 2);
    // The given width of 40 wins over the content's 10 + 5 plus margins. The height follows the
    // taller column and the margin on both sides: 12 + 2 * 3 = 18.
    EXPECT_EQ(box->GetSize(), Core::C2DSize(40, 18));
    EXPECT_EQ(loaded.factory->GetHandler().GetTextStyleDepth(), 0);
}

TEST_F(WidgetCreation, BackgroundImageSizesTheSkinUnlessTiled)
{
    TARSK_REQUIRE_XVFB();
    CTempFolder folder;
    // The halves meet at column 20, and all rows are alike, so only the column decides which
    // colour is expected.
    WriteSplitPng(folder.File("back.png"), 40, 30, 0x20A060, 0xC04020);
    const std::string image = folder.File("back.png");
    // A plain image sets the skin's size even around smaller content. A tiled one leaves it to the
    // content, here 90 x 50. "stretch" wins over "repeat" and uses the image's size unless the
    // skin gives its own.
    struct
    {
        std::string skin;
        Core::C2DSize size;
        int32_t mode;
    } const kCases[] = {
        {R"(<SKIN background_image=")" + image + R"("><COLUMN width="10" height="10"/></SKIN>)", {40, 30},
         Graphics::CImageGraphics::kPlain},
        {R"(<SKIN background_image=")" + image + R"(" repeat="true"><COLUMN width="90" height="50"/></SKIN>)",
         {90, 50}, Graphics::CImageGraphics::kTiled},
        {R"(<SKIN background_image=")" + image + R"(" repeat="true" stretch="true"/>)", {40, 30},
         Graphics::CImageGraphics::kStretched},
        {R"(<SKIN background_image=")" + image + R"(" stretch="true" width="70" height="45"/>)", {70, 45},
         Graphics::CImageGraphics::kStretched},
    };
    for (const auto& test : kCases)
    {
        SCOPED_TRACE(test.skin);
        SLoaded loaded;
        Load(loaded, test.skin);
        ASSERT_TRUE(loaded.loaded);
        GUI::CWidgetLayoutCell* rootCell = RootWidgetCell(loaded);
        ASSERT_NE(rootCell, nullptr);
        auto* adapter = dynamic_cast<GUI::CLightWidgetAdapter*>(rootCell->GetWidget());
        ASSERT_NE(adapter, nullptr);
        // With a light root the background belongs to the root light widget, so the drawer is
        // found through the adapter.
        auto* drawer = dynamic_cast<Graphics::CImageGraphics*>(adapter->GetRootLightWidget()->GetGraphics());
        ASSERT_NE(drawer, nullptr);
        EXPECT_EQ(drawer->GetDrawMode(), test.mode);
        EXPECT_EQ(loaded.host->GetSize(), test.size);
        ASSERT_TRUE(WaitForPaint(loaded.host));
        const int right = test.size.width - 1;
        EXPECT_EQ(Packed(PixelOf(loaded.host, 1, 1)), 0x20A060u);
        // Tiles start again every 40 pixels; a stretched image keeps its halves.
        const uint32_t lastColor =
            test.mode == Graphics::CImageGraphics::kTiled && right % 40 < 20 ? 0x20A060u : 0xC04020u;
        EXPECT_EQ(Packed(PixelOf(loaded.host, right, test.size.height - 1)), lastColor);
        EXPECT_EQ(Packed(PixelOf(loaded.host, test.size.width / 2 - 2, 1)), 0x20A060u);
        // Just right of the middle: 22 of 40 and 37 of 70 are in the right half, but in the tiled
        // skin column 47 is 7 pixels into the second tile and so still in the left colour.
        EXPECT_EQ(Packed(PixelOf(loaded.host, test.size.width / 2 + 2, 1)),
                  test.mode == Graphics::CImageGraphics::kTiled ? 0x20A060u : 0xC04020u);
        if (test.mode != Graphics::CImageGraphics::kPlain)
            WidgetTest::SavePicture(m_pHostDisplay, m_Host,
                                    test.mode == Graphics::CImageGraphics::kTiled ? "WidgetCreation-TiledBackground"
                                                                                 : "WidgetCreation-StretchedBackground");
    }
}

TEST_F(WidgetCreation, DeferredRefreshAndAutoFocusOfANativeWidget)
{
    TARSK_REQUIRE_XVFB();
    for (int32_t priority : {0, 1, 2})
    {
        SCOPED_TRACE(priority);
        SLoaded loaded;
        GUI::CIsolationWidget* root = MakeRoot();
        loaded.host = Keep(new ElementsTest::CBackgroundHost);
        ASSERT_TRUE(loaded.host->Create(root));
        loaded.skin = std::make_unique<CTestSkinWidget>(loaded.host, &m_log);
        // Must be set before the text is loaded, because the adapter gets its display mode while
        // it is being created. Load offers no place for this.
        loaded.skin->skinData.SetRefreshPriority(priority);
        loaded.factory = std::make_unique<CSkinUIFactory>(&m_log, &m_parser, loaded.skin.get(), nullptr, nullptr);
        ASSERT_TRUE(loaded.factory->LoadString(
            R"(<SKIN><IMAGE_GROUP_BOX system_widget="true" auto_focus="yes"/></SKIN>)", nullptr));
        GUI::CLightWidgetAdapter* adapter = nullptr;
        ASSERT_NE(FirstGroupBox(loaded, &adapter), nullptr);
        ASSERT_NE(adapter, nullptr);
        // The previous setting comes back.
        EXPECT_EQ(adapter->SetDeferredDisplay(false), priority > 1);
        // "yes" is enough to turn this one on, while the flag "mouse_sensitive" in the opacity
        // table doesn't accept it.
        EXPECT_TRUE(adapter->IsFocusOnMouseOver());
    }
}

// A skin shown by a light widget that already sits in the enclosing skin's light host.
class CLightSkinWidget : public CTestSkinWidget
{
public:
    // The base gets no native host; the light widget is the only place the skin can be shown in.
    explicit CLightSkinWidget(GUI::ILightWidget* light, Core::IMessageLog* log)
        : CTestSkinWidget(nullptr, log), m_light(light)
    {
    }
    // The factory uses the widget returned here as the skin's root instead of making a light root
    // of its own.
    GUI::ILightWidget* GetLightWidget() override { return m_light; }

private:
    // Not owned: it is a child of the enclosing widget and has to outlive this object.
    GUI::ILightWidget* m_light;
};

TEST_F(WidgetCreation, ASkinInALightWidgetKeepsItWhereItIsAndDoesNotOwnIt)
{
    TARSK_REQUIRE_XVFB();
    // Declared outside the inner block, so it and its child are still there after the skin and the
    // factory are gone.
    GUI::LightWidgets::CGraphicsLightWidget enclosing(new Graphics::C2DEmptyGraphics(true, false), true);
    auto* light = new GUI::LightWidgets::CGraphicsLightWidget(new Graphics::C2DEmptyGraphics(true, false), true);
    enclosing.AddChild(light, true);
    {
        CLightSkinWidget skin(light, &m_log);
        CSkinUIFactory factory(&m_log, &m_parser, &skin, nullptr, nullptr);
        CSkinUIElementsHandler::CHandlerState state;
        state.baseWidgetItem.lightHost = &enclosing;
        // Has to come before the load, since the skin's place in the enclosing light host is read
        // from this state.
        factory.GetHandler().SetHandlerState(state);
        ASSERT_TRUE(factory.LoadString(R"(<SKIN width="30" height="20" background_color="#102030" mouse_sensitive="false">)"
                                       R"(<IMAGE_GROUP_BOX width="5" height="5"/></SKIN>)",
                                       nullptr));
        EXPECT_FALSE(factory.IsLightRoot());
        // The background goes to the skin widget; the light widget is the root.
        ASSERT_NE(skin.background, nullptr);
        // The root is a light cell here, so the fixture's RootWidgetCell, which casts to a native
        // cell, can't be used.
        auto* rootCell =
            dynamic_cast<GUI::CLightWidgetLayoutCell*>(factory.GetHandler().GetHandlerState().rootLayoutParent);
        ASSERT_NE(rootCell, nullptr);
        EXPECT_EQ(rootCell->GetWidget(), light);
        EXPECT_EQ(light->GetParent(), &enclosing);
        // The skin's attributes are applied to the existing widget as well, not only to roots the
        // factory creates.
        EXPECT_FALSE(light->AcceptsMouse());
        // The skin's own elements go into its light widget.
        ASSERT_EQ(rootCell->GetChildrenCount(), 1);
        auto* boxCell = dynamic_cast<GUI::CLightWidgetLayoutCell*>(rootCell->GetChild(0));
        ASSERT_NE(boxCell, nullptr);
        EXPECT_EQ(boxCell->GetWidget()->GetParent(), light);
        // Clearing the data while the widget is still in use is the point of the test: if the data
        // owned the widget, it would be released here and the check after the block would fail.
        skin.skinData.Clear();
    }
    // Still the enclosing host's child: the skin data did not release it.
    EXPECT_EQ(light->GetParent(), &enclosing);
}

}  // namespace

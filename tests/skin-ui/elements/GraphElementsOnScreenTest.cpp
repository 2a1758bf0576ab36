/*
 * Loads skins with grids, rulers, scales, curve graphs, colour maps and pads, and checks both
 * their settings and the pixels they paint. A test builds markup, often over a black picture from
 * OnBlack so that a painted pixel stands out, and passes it to Load with the names whose exposures
 * it wants. It then finds widgets by type and exposed parameters by name, and writes to the
 * parameters to see the widget follow. Pixels are read after WaitForPaint. Tables of cases load a
 * fresh skin per entry and clear the log where they count messages.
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
#include "skin-ui/elements/SkinUIFactory.h"
#include "core/MemMessageLog.h"
#include "core/MessageLog.h"
#include "datamodel/CaptureInterfaces.h"
#include "gui/LightWidgetAdapter.h"
#include "gui/layout/GroupLayoutCell.h"
#include "gui/layout/LightWidgetLayoutCell.h"
#include "gui/layout/WidgetLayoutCell.h"
#include "tests/gui/WidgetTestSupport.h"
#include "tests/support/ManualTimerProvider.h"
#include "tests/support/XvfbServer.h"
#include "widgets/ColorScale.h"
#include "widgets/CurveGraph.h"
#include "widgets/GUICurveOverTimeColorMap.h"
#include "widgets/GUIParamMouseCoordinates.h"
#include "widgets/GUIRuler.h"
#include "widgets/GUISurfaceColorMap.h"
#include "widgets/GUIXYZoomSelector.h"
#include "widgets/Grid.h"
#include "widgets/ImageJoystick.h"
#include "widgets/ScratchPad.h"
#include "widgets/XYCurvesGraph.h"

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using namespace Tarsk::DataModel::GUIWidgets;
using ElementsTest::CTestSkinWidget;
using ElementsTest::Texts;

namespace
{

// A black (or red) picture of the given size, for a dark ground under the graphs.
class CBlackPicture
{
public:
    // Paints a picture in one colour and returns its path, for use in an image attribute. The red
    // part runs from 0 to 1, as cairo takes it.
    std::string Make(int width, int height, double red = 0)
    {
        // The name holds the size and whether there is red, as in "picture10x10red.png". Two calls
        // with the same size and different shades of red therefore write the same file.
        const std::string path = m_folder.Path() + "/picture" + std::to_string(width) + "x" +
                                 std::to_string(height) + (red > 0 ? "red" : "") + ".png";
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, red, 0, 0);
        cairo_paint(cr);
        // The context is released before the surface is written and given up; the surface has its
        // own reference and outlives it.
        cairo_destroy(cr);
        cairo_surface_write_to_png(surface, path.c_str());
        cairo_surface_destroy(surface);
        return path;
    }

private:
    // Holds the pictures; it is a member so that the folder lasts as long as the object that hands
    // out the paths.
    ElementsTest::CScratchFolder m_folder{"tarsk-graph-elements"};
};

// Adds the pieces that graph checks share: loading with a chosen host size and timer, a black
// ground, a scan for lines and the text form of a parameter value.
class GraphElements : public ElementsTest::LoadedSkinOnScreen
{
protected:
    using SLoaded = ElementsTest::TLoadedSkin<>;

    // The names in referenced are those whose exposed parameters a test wants to find. Passing
    // false for withTimers loads a skin without a timer, which an element that refreshes itself
    // cannot do without.
    void Load(SLoaded& out, const std::string& body, std::initializer_list<const char*> referenced = {},
              Core::C2DSize hostSize = Core::C2DSize(300, 200), bool withTimers = true)
    {
        ElementsTest::SSkinLoad how;
        how.hostSize = hostSize;
        how.withTimers = withTimers;
        LoadSkin(out, ElementsTest::SkinText(body), referenced, how);
    }
    // A black ground of the size with the elements on top of it.
    std::string OnBlack(int width, int height, const std::string& elements)
    {
        // The picture comes first in the stack, so the elements are painted over it.
        return R"(<LAYER_STACK><IMAGE image=")" + m_black.Make(width, height) + R"("/>)" + elements +
               "</LAYER_STACK>";
    }
    // Rows and columns of the area whose every pixel is lit (not black).
    struct SLines
    {
        int rows = 0;
        int columns = 0;
        // Stays true as long as no lit pixel has green or blue in it, so it is also true for an
        // area that is black all over.
        bool onlyRed = true;
    };
    // Reads each pixel once into a table and then scans the table by rows and by columns. A
    // horizontal line across a width of 60 lights 60 pixels of its row and counts as a row, but it
    // lights a single pixel of each column and so fills none of them.
    SLines FullLines(GUI::IWidget* host, int width, int height)
    {
        std::vector<std::vector<bool>> lit(size_t(height), std::vector<bool>(size_t(width), false));
        SLines lines;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const WidgetTest::SPixel pixel = PixelOf(host, x, y);
                lit[size_t(y)][size_t(x)] = pixel.r + pixel.g + pixel.b > 0;
                if (lit[size_t(y)][size_t(x)] && (pixel.g != 0 || pixel.b != 0))
                    lines.onlyRed = false;
            }
        for (int y = 0; y < height; ++y)
        {
            // The row counts until a black pixel is met, and the scan of that row ends there.
            bool full = true;
            for (int x = 0; x < width && full; ++x)
                full = lit[size_t(y)][size_t(x)];
            lines.rows += full ? 1 : 0;
        }
        for (int x = 0; x < width; ++x)
        {
            bool full = true;
            for (int y = 0; y < height && full; ++y)
                full = lit[size_t(y)][size_t(x)];
            lines.columns += full ? 1 : 0;
        }
        return lines;
    }
    // Turns a value into the text that the parameter would show for it. The converter allocates
    // the text, so it is copied and then freed with delete[]; a null text becomes an empty string.
    static std::string Text(const DataModel::IConstCaptureParam& param, double value)
    {
        char* text = nullptr;
        param.GetInfo().GetValueToText()->ValueToText(&text, value);
        std::string result = text ? text : "";
        delete[] text;
        return result;
    }

    CBlackPicture m_black;
};

// The warning expected when a grid has neither an x nor a y parameter information.
constexpr const char* kNoAxis = "GRID, not connected to any parameter information (x or y)";

TEST_F(GraphElements, GridDrawsTheAxesItIsGivenInItsLineColours)
{
    TARSK_REQUIRE_XVFB();
    struct SCase
    {
        const char* attributes;
        bool rows;
        bool columns;
        int warnings;
    } cases[] = {
        {R"(y_param_info_id="p.info")", true, false, 0},
        {R"(x_param_info_id="p.info")", false, true, 0},
        {R"(x_param_info_id="p.info" y_param_info_id="p.info" pen_style="Dash")", true, true, 0},
        {"", false, false, 1},
    };
    // The y information produces full rows and the x information full columns. With the dashed pen
    // at least one row and one column must still be lit from end to end.
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        // The log belongs to the fixture and outlives a single case, so warnings of the case
        // before would be counted again.
        m_log.Clear();
        SLoaded loaded;
        Load(
            loaded,
            R"(<PARAM id="p" min="0" max="4"/>)" +
                OnBlack(
                    60, 60,
                    std::string(
                        R"(<GRID width="60" height="60" text_color="#FF0000" x_positions_count="5" y_positions_count="5" )") +
                        c.attributes + "/>"));
        ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
        ASSERT_NE(loaded.Widget<CGUIGrid>(), nullptr);
        EXPECT_EQ(Count(kNoAxis, Core::IMessageLog::kWarning), c.warnings);
        // Nothing else is said about the grid.
        EXPECT_EQ(Texts(m_log, Core::IMessageLog::kWarning).size(), size_t(c.warnings));
        EXPECT_TRUE(Texts(m_log, Core::IMessageLog::kError).empty());
        ASSERT_TRUE(WaitForPaint(loaded.host));
        const SLines lines = FullLines(loaded.host, 60, 60);
        // The loop variable refers into the array, so its distance from the start is the index of
        // the case; it gives each picture a name of its own.
        WidgetTest::SavePicture(m_pHostDisplay, m_Host,
                                ("GraphElements-Grid" + std::to_string(&c - cases)).c_str());
        EXPECT_EQ(lines.rows > 0, c.rows);
        EXPECT_EQ(lines.columns > 0, c.columns);
        // Origin, lines and subdivisions all take the text colour.
        EXPECT_TRUE(lines.onlyRed);
    }
}

TEST_F(GraphElements, GridSubdivisionsAreWrittenAsWholeCountsAndAnIdTakenTwiceFails)
{
    TARSK_REQUIRE_XVFB();
    SLoaded loaded;
    // Both grids claim the id "g1". The first one gets the exposures, and the second makes the
    // load fail.
    Load(loaded,
         R"(<PARAM id="p"/><GRID id="g1" x_param_info_id="p.info" width="40" height="40"/>)"
         R"(<GRID id="g1" y_param_info_id="p.info" width="40" height="40"/>)",
         {"g1.x_subdiv_count", "g1.x_extra_pixels"});
    EXPECT_FALSE(loaded.loaded);
    // The second grid's widget exists even though the load has failed, and the first remains
    // usable.
    ASSERT_NE(loaded.Widget<CGUIGrid>(1), nullptr);
    CGridGraphics& first = loaded.Widget<CGUIGrid>(0)->GetGridGraphics();
    auto* count = loaded.Find("g1.x_subdiv_count");
    ASSERT_NE(count, nullptr);
    EXPECT_STREQ(count->GetInfo().GetName(), "g1.x_subdiv_count");
    EXPECT_EQ(count->GetInfo().GetType(), DataModel::Objects::kParamTypeInteger);
    // The fraction is cut off and not rounded: 3.9 becomes 3 in the grid, reads back as 3.0 and is
    // shown as "3.00".
    count->SetValue(3.9);
    EXPECT_EQ(first.GetXSubdivCount(), 3);
    EXPECT_EQ(count->GetValue(), 3.0);
    EXPECT_EQ(Text(*count, count->GetValue()), "3.00");
    // Read-only, and the first grid's.
    EXPECT_EQ(loaded.Find("g1.x_extra_pixels"), nullptr);
    // The plain lookup above does not find this one; it has to be asked for as a constant
    // parameter.
    auto* extra = loaded.Find<DataModel::IConstCaptureParam>("g1.x_extra_pixels");
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->GetValue(), 0.0);
}

TEST_F(GraphElements, RulerAlignsItsLabelsByOrientationAndKeepsTheirHeight)
{
    TARSK_REQUIRE_XVFB();
    struct SCase
    {
        const char* attributes;
        int32_t orientation;
        int32_t hAlign;
        int32_t vAlign;
        int32_t margin;
        // True only when the alignment along the ruler's own axis is set to "center" in the
        // markup. The default alignment of a horizontal ruler is centred as well, yet the third
        // case expects false, because no attribute asked for it.
        bool centred;
    } cases[] = {
        {R"(orientation="vertical")", 1, Graphics::CTextFormat::kRight, Graphics::CTextFormat::kVCenter, 0,
         false},
        {R"(orientation="vertical" text_h_align="left" text_v_align="center" margin="5")", 1,
         Graphics::CTextFormat::kLeft, Graphics::CTextFormat::kVCenter, 5, true},
        {R"(margin="5")", 0, Graphics::CTextFormat::kHCenter, Graphics::CTextFormat::kTop, 5, false},
        {R"(margin="5" h_margin="2" text_h_align="center")", 0, Graphics::CTextFormat::kHCenter,
         Graphics::CTextFormat::kTop, 2, true},
        {R"(orientation="vertical" margin="5" v_margin="3" h_margin="2")", 1, Graphics::CTextFormat::kRight,
         Graphics::CTextFormat::kVCenter, 3, false},
    };
    // The margin along the ruler's axis goes before the general one: a horizontal ruler with
    // margin 5 and h_margin 2 takes 2, and a vertical one with margin 5, v_margin 3 and h_margin 2
    // takes 3. With margin alone it is 5, and without any margin it is 0.
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        SLoaded loaded;
        Load(loaded, std::string(R"(<PARAM id="p"/><RULER param_info_id="p.info" )") + c.attributes + "/>");
        ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
        auto* ruler = loaded.Widget<CGUIRuler>();
        ASSERT_NE(ruler, nullptr);
        CGUIRulerGraphics& graphics = ruler->GetRulerGraphics();
        EXPECT_EQ(graphics.GetOrientation(), c.orientation);
        EXPECT_EQ(graphics.GetTextDrawer().GetTextFormat().hAlign, c.hAlign);
        EXPECT_EQ(graphics.GetTextDrawer().GetTextFormat().vAlign, c.vAlign);
        EXPECT_EQ(graphics.GetMargin(), c.margin);
        EXPECT_EQ(graphics.IsTextCentered(), c.centred);
        // The height of a measured label is the reference for the ruler's size below.
        const int32_t labelHeight = graphics.GetTextDrawer().MeasureText(0, nullptr).height;
        EXPECT_GT(labelHeight, 0);
        EXPECT_EQ(graphics.GetSize().height, labelHeight);
        Layout::CGroupLayoutCell* cell = loaded.CellOf(ruler);
        ASSERT_NE(cell, nullptr);
        // The height is fixed to that of a label, while the width is left to the layout.
        EXPECT_FALSE(cell->IsAutoHeight());
        EXPECT_TRUE(cell->IsAutoWidth());
    }
}

TEST_F(GraphElements, ColorScaleRunsFromBlackToWhiteByDefault)
{
    TARSK_REQUIRE_XVFB();
    SLoaded loaded;
    Load(loaded,
         R"(<PARAM id="p" min="0" max="1"/><COLOR_SCALE param_info_id="p.info" width="100" height="10"/>)");
    ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
    ASSERT_TRUE(WaitForPaint(loaded.host));
    // The scale is 100 pixels wide, so columns 0 and 99 are its two ends; row 5 lies in the middle
    // of its height of 10.
    const WidgetTest::SPixel low = PixelOf(loaded.host, 0, 5);
    const WidgetTest::SPixel high = PixelOf(loaded.host, 99, 5);
    // The ends need not be pure black and white: the dark end may add up to 47 over its three
    // channels, and the light end needs more than 240 in each.
    EXPECT_LT(low.r + low.g + low.b, 3 * 16);
    EXPECT_GT(high.r, 240);
    EXPECT_GT(high.g, 240);
    EXPECT_GT(high.b, 240);
    WidgetTest::SavePicture(m_pHostDisplay, m_Host, "GraphElements-ColorScale");
}

TEST_F(GraphElements, CurveGraphDrawsItsCurveInItsColour)
{
    TARSK_REQUIRE_XVFB();
    struct SCase
    {
        const char* attributes;
        bool filled;  // the area under the diagonal is painted
    } cases[] = {
        {"", false},
        {R"(graph_style="Filled")", false},
        {R"(graph_style="filled")", true},
    };
    // The style is compared with its case: "Filled" is not recognised and leaves a plain line,
    // while "filled" paints the area.
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        SLoaded loaded;
        // The formula x over 0 to 1 on both axes gives a diagonal from the lower left to the upper
        // right corner. In a picture of 100 by 100 it crosses column 50 near row 49.
        Load(loaded, R"(<FORMULA_CURVE id="f" formula="x" x_max="1" y_max="1"/>)" +
                         OnBlack(100, 100,
                                 std::string(R"(<CURVE_GRAPH id="eq1" curve_id="f" color="#FF0000" )") +
                                     R"(width="100" height="100" )" + c.attributes + "/>"));
        ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
        ASSERT_TRUE(WaitForPaint(loaded.host));
        // On the diagonal; a filled area's smoothed edge runs through it, so look just inside the area.
        const WidgetTest::SPixel diagonal = PixelOf(loaded.host, 50, c.filled ? 52 : 49);
        // The limits leave room for the smoothing of the line, which mixes the red with the black
        // ground.
        EXPECT_GT(diagonal.r, 128);
        EXPECT_LT(diagonal.g, 64);
        EXPECT_LT(diagonal.b, 64);
        // The upper left corner lies above the curve, so it stays black for a plain line and for a
        // filled area.
        const WidgetTest::SPixel corner = PixelOf(loaded.host, 2, 2);
        EXPECT_EQ(corner.r + corner.g + corner.b, 0);
        // At column 80 the curve runs near row 19, so row 90 is far below it and turns red only
        // when the area is filled.
        const WidgetTest::SPixel below = PixelOf(loaded.host, 80, 90);
        // Smoothing is on unless turned off.
        EXPECT_TRUE(loaded.Widget<CGUICurveViewer>()->GetCurveGraphics().GetAntiAlias());
        EXPECT_EQ(below.r > 128, c.filled);
        WidgetTest::SavePicture(m_pHostDisplay, m_Host,
                                ("GraphElements-CurveGraph" + std::to_string(&c - cases)).c_str());
    }
}

TEST_F(GraphElements, CurveGraphSettingsAndExposures)
{
    TARSK_REQUIRE_XVFB();
    SLoaded loaded;
    // The first graph has a size and an x zoom, so its extra pixels can be computed. The two
    // graphs also differ in how they write the smoothing attribute.
    Load(loaded,
         R"(<FORMULA_CURVE id="f" formula="x" x_max="1" y_max="1"/>)"
         R"(<CURVE_GRAPH id="eq1" curve_id="f" width="300" height="50" x_zoom="2" anti_alias="no"/>)"
         R"(<CURVE_GRAPH id="eq2" curve_id="f" anti_alias="false"/>)",
         {"eq1.x_extra_pixels", "eq1.y_extra_pixels", "eq1.anti_alias", "eq2.anti_alias"});
    ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
    auto* extra = loaded.Find<DataModel::IConstCaptureParam>("eq1.x_extra_pixels");
    ASSERT_NE(extra, nullptr);
    // At a zoom of 2 a curve shown 300 pixels wide is 600 wide in all, which leaves 300 outside
    // the view.
    EXPECT_EQ(extra->GetValue(), 300.0);
    // Without a y zoom the whole height fits, so nothing is left outside.
    EXPECT_EQ(loaded.Find<DataModel::IConstCaptureParam>("eq1.y_extra_pixels")->GetValue(), 0.0);
    EXPECT_EQ(loaded.Find("eq1.orientation"), nullptr);
    // "no" leaves smoothing on; only "false" turns it off.
    auto* first = loaded.Widget<CGUICurveViewer>(0);
    auto* second = loaded.Widget<CGUICurveViewer>(1);
    EXPECT_TRUE(first->GetCurveGraphics().GetAntiAlias());
    EXPECT_FALSE(second->GetCurveGraphics().GetAntiAlias());
    auto* antiAlias = loaded.Find("eq2.anti_alias");
    ASSERT_NE(antiAlias, nullptr);
    EXPECT_EQ(Text(*antiAlias, 0), "Off");
    EXPECT_EQ(Text(*antiAlias, 1), "On");
    // A value that is not zero switches smoothing on, so 0.5 counts as on.
    antiAlias->SetValue(0.5);
    EXPECT_TRUE(second->GetCurveGraphics().GetAntiAlias());
    antiAlias->SetValue(0.0);
    EXPECT_FALSE(second->GetCurveGraphics().GetAntiAlias());
    // Both follow the curve once linked.
    EXPECT_EQ(first->GetCurveViewer().GetCurve(), loaded.Find<DataModel::IConstCaptureCurve>("f"));
}

TEST_F(GraphElements, XYCurvesGraphDefaultsAndOrientationsApart)
{
    TARSK_REQUIRE_XVFB();
    SLoaded loaded;
    // Two curves with different formulas let the checks tell the x viewer from the y viewer. The
    // orientation is given once, without a prefix.
    Load(
        loaded,
        R"(<FORMULA_CURVE id="fx" formula="x" x_max="1" y_max="1"/><FORMULA_CURVE id="fy" formula="1-x" x_max="1" y_max="1"/>)"
        R"(<XY_CURVES_GRAPH id="xy1" x_curve_id="fx" y_curve_id="fy" orientation="vertical" width="50" height="50"/>)",
        {"xy1.x_curve.orientation", "xy1.y_curve.orientation", "xy1.graph_style", "xy1.positions_count"});
    ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
    auto* graph = loaded.Widget<CXYCurvesViewer>();
    ASSERT_NE(graph, nullptr);
    CXYCurvesGraphics& graphics = graph->GetXYCurvesGraphics();
    // Neither the style, the number of positions nor the smoothing is in the markup, so these
    // three are the defaults.
    EXPECT_EQ(graphics.GetGraphStyle(), CXYCurvesGraphics::kDots);
    EXPECT_EQ(graphics.GetPositionsCount(), 1024);
    EXPECT_TRUE(graphics.IsAntiAlias());
    // The single orientation attribute reaches both viewers; after loading, each one is turned by
    // its own exposure.
    EXPECT_TRUE(graph->GetXCurveViewer().IsVertical());
    EXPECT_TRUE(graph->GetYCurveViewer().IsVertical());
    EXPECT_EQ(graph->GetXCurveViewer().GetCurve(), loaded.Find<DataModel::IConstCaptureCurve>("fx"));
    EXPECT_EQ(graph->GetYCurveViewer().GetCurve(), loaded.Find<DataModel::IConstCaptureCurve>("fy"));
    auto* xOrientation = loaded.Find("xy1.x_curve.orientation");
    ASSERT_NE(xOrientation, nullptr);
    // Turning the x viewer back to horizontal must leave the y viewer vertical.
    xOrientation->SetValue(0);
    EXPECT_FALSE(graph->GetXCurveViewer().IsVertical());
    EXPECT_TRUE(graph->GetYCurveViewer().IsVertical());
    auto* style = loaded.Find("xy1.graph_style");
    ASSERT_NE(style, nullptr);
    // The exposure takes any number, and a fraction such as 1.7 still ends on a single style,
    // whose name is what the text form shows.
    style->SetValue(1.7);
    EXPECT_EQ(graphics.GetGraphStyle(), CXYCurvesGraphics::kCurve);
    EXPECT_EQ(Text(*style, style->GetValue()), "Curve");
    auto* positions = loaded.Find("xy1.positions_count");
    ASSERT_NE(positions, nullptr);
    positions->SetValue(16);
    EXPECT_EQ(graphics.GetPositionsCount(), 16);
}

TEST_F(GraphElements, CurveGraphWithoutCurveFailsTheLoadOnThePlaceholder)
{
    TARSK_REQUIRE_XVFB();
    SLoaded loaded;
    Load(loaded, R"(<CURVE_GRAPH width="20" height="20"/>)");
    EXPECT_FALSE(loaded.loaded);
    // Looks for the end of the message anywhere in the text, since the message starts with a part
    // that is not compared here.
    bool reported = false;
    for (const std::string& text : Texts(m_log, Core::IMessageLog::kError))
        reported =
            reported || text.find(": Unknown identifier (object does not exist).") != std::string::npos;
    EXPECT_TRUE(reported) << testing::PrintToString(Texts(m_log));
    // The widget is built in spite of the error, and its viewer points to the model's placeholder
    // curve, not to null.
    auto* graph = loaded.Widget<CGUICurveViewer>();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->GetCurveViewer().GetCurve(), loaded.Model().GetMissingCurve());
}

TEST_F(GraphElements, ColourMapsReadTheirAxesAndPause)
{
    TARSK_REQUIRE_XVFB();
    SLoaded loaded;
    // The two curve maps differ in how they write the paused attribute and in orientation. The
    // surface map has a different zoom for each axis, so a mix-up between axes would show.
    Load(
        loaded,
        R"(<FORMULA_CURVE id="f" formula="x"/><FORMULA_SURFACE id="s" formula="x*y"/>)"
        R"(<CURVE_OVER_TIME_COLOR_MAP id="cmap" curve_id="f" x_zoom="3" y_zoom="2" z_zoom="4" paused="TRUE")"
        R"( width="80" height="40"/>)"
        R"(<CURVE_OVER_TIME_COLOR_MAP curve_id="f" paused="true" orientation="vertical" width="10" height="10"/>)"
        R"(<SURFACE_COLORMAP_2DPLOT id="smap" surface_id="s" x_zoom="1" y_zoom="2" z_zoom="3")"
        R"( orientation="horizontal" width="60" height="40"/>)",
        {"cmap.paused", "cmap.x_extra_pixels", "smap.x_extra_pixels", "smap.y_extra_pixels"});
    ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
    auto* curveMap = loaded.Widget<CGUICurveOverTimeColorMap>(0);
    auto* other = loaded.Widget<CGUICurveOverTimeColorMap>(1);
    auto* surfaceMap = loaded.Widget<CGUISurfaceColorMap>();
    ASSERT_NE(curveMap, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(surfaceMap, nullptr);
    // The curve map's x configuration is read under "y_", its y configuration under "z_".
    EXPECT_EQ(curveMap->GetViewer().GetXConfig().GetZoom(), 2.0);
    EXPECT_EQ(curveMap->GetViewer().GetYConfig().GetZoom(), 4.0);
    // "TRUE" in capitals does not pause the map; the second map, written with "true", is paused.
    EXPECT_FALSE(curveMap->GetDrawer().IsPaused());
    EXPECT_EQ(curveMap->GetDrawer().GetOrientation(), CGUICurveOverTimeColorMapDrawer::kHorizontal);
    EXPECT_TRUE(other->GetDrawer().IsPaused());
    EXPECT_EQ(other->GetDrawer().GetOrientation(), CGUICurveOverTimeColorMapDrawer::kVertical);
    // The duration is not given in the markup, so this is the default.
    EXPECT_EQ(curveMap->GetDrawer().GetDuration(), 5000);
    // The zoom of 2 that the map uses for x comes from y_zoom; with a width of 80 it leaves 80
    // pixels outside the view. The x_zoom of 3 would have left 160.
    EXPECT_EQ(loaded.Find<DataModel::IConstCaptureParam>("cmap.x_extra_pixels")->GetValue(), 80.0);
    auto* paused = loaded.Find("cmap.paused");
    ASSERT_NE(paused, nullptr);
    EXPECT_EQ(Text(*paused, 1), "paused");
    // Writing the exposure pauses a map that was running until now.
    paused->SetValue(1);
    EXPECT_TRUE(curveMap->GetDrawer().IsPaused());

    EXPECT_EQ(surfaceMap->GetViewer().GetXConfig().GetZoom(), 1.0);
    EXPECT_EQ(surfaceMap->GetViewer().GetYConfig().GetZoom(), 2.0);
    EXPECT_EQ(surfaceMap->GetViewer().GetZConfig().GetZoom(), 3.0);
    EXPECT_EQ(surfaceMap->GetDrawer().GetOrientation(), 0);
    // The surface map reads each axis under its own letter. An x zoom of 1 leaves nothing outside,
    // and a y zoom of 2 over a height of 40 leaves 40.
    EXPECT_EQ(loaded.Find<DataModel::IConstCaptureParam>("smap.x_extra_pixels")->GetValue(), 0.0);
    EXPECT_EQ(loaded.Find<DataModel::IConstCaptureParam>("smap.y_extra_pixels")->GetValue(), 40.0);
    EXPECT_EQ(surfaceMap->GetViewer().GetSurface(), loaded.Find<DataModel::IConstCaptureSurface>("s"));
}

// Unload hands every viewer back to the placeholders while the model's objects still exist; the model is
// then freed and the skin loaded again in the same host (the sanitizer run watches for freed objects).
TEST_F(GraphElements, UnloadLeavesNoViewerOnAFreedObject)
{
    TARSK_REQUIRE_XVFB();
    // Has one element of each kind that follows a parameter information, a curve or a surface, so
    // the unload has a link of each kind to undo.
    const std::string body =
        R"(<PARAM id="p"/><FORMULA_CURVE id="f" formula="x" x_max="1" y_max="1"/><FORMULA_SURFACE id="s" formula="x*y"/>)"
        R"(<GRID x_param_info_id="p.info" y_param_info_id="p.info" width="20" height="20"/>)"
        R"(<RULER param_info_id="p.info"/><COLOR_SCALE param_info_id="p.info" width="20" height="5"/>)"
        R"(<CURVE_GRID curve_id="f" width="20" height="20"/><CURVE_XSCALE curve_id="f"/><CURVE_YSCALE curve_id="f"/>)"
        R"(<CURVE_GRAPH curve_id="f" width="20" height="20"/><XY_CURVES_GRAPH x_curve_id="f" y_curve_id="f"/>)"
        R"(<CURVE_OVER_TIME_COLOR_MAP curve_id="f" width="20" height="20"/>)"
        R"(<SURFACE_COLORMAP_2DPLOT surface_id="s" width="20" height="20"/>)";
    // The skin of the first round is gone at the end of the loop body, so the second round loads
    // into the same host after everything has been freed.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        SLoaded loaded;
        Load(loaded, body);
        ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
        ASSERT_TRUE(WaitForPaint(loaded.host));
        // Lets time pass on the skin's timers, so the unload meets a skin that has been running
        // and not one just loaded.
        loaded.timers.Advance(120);
        auto* graph = loaded.Widget<CGUICurveViewer>();
        auto* map = loaded.Widget<CGUISurfaceColorMap>();
        auto* grid = loaded.Widget<CGUIGrid>();
        ASSERT_NE(graph, nullptr);
        ASSERT_NE(map, nullptr);
        ASSERT_NE(grid, nullptr);
        // The widgets are still read after this call: unloading takes away their links and not the
        // widgets themselves.
        loaded.skin->skinData.Unload();
        EXPECT_EQ(graph->GetCurveViewer().GetCurve(), loaded.Model().GetMissingCurve());
        EXPECT_EQ(map->GetViewer().GetSurface(), loaded.Model().GetMissingSurface());
        // The address is compared, so the grid must point to the very information object of the
        // placeholder parameter.
        EXPECT_EQ(grid->GetXConfig().GetParamInfo(), &loaded.Model().GetMissingParam()->GetInfo());
    }
}

TEST_F(GraphElements, PadsBindTheAxesTheyAreGiven)
{
    TARSK_REQUIRE_XVFB();
    // The messages name the axes that were looked for; one is expected when a pad has no parameter
    // on any of them.
    constexpr const char* kScratchWarning =
        "XYZ_PARAM_SCRATCH_PAD, not connected to any parameter (x, y or z)";
    constexpr const char* kJoystickWarning =
        "XYZ_IMAGE_PARAM_JOYSTICK, not connected to any parameter (x, y or z)";
    constexpr const char* kPadWarning = "XY_PARAM_PAD, not connected to any parameter (x or y)";
    struct SCase
    {
        const char* element;
        // Compared with the start of each warning, so the bare element name is enough to match any
        // warning of that element.
        const char* warning;
        int warnings;
        // Gets the loaded skin, as each case looks for its own widget type. A failed ASSERT inside
        // it leaves just this function, and the loop goes on with the next case.
        std::function<void(SLoaded&)> check;
    };
    // A pixel range of 0 is kept as given, while -1 falls back to 40, the same value an absent
    // attribute gives. The reset key "shift" results in 0 and "ctrl" in 2. The zoom pad is
    // expected to give no warning, even in the last case, where it has no parameter at all.
    const SCase cases[] = {
        {R"(<XYZ_PARAM_SCRATCH_PAD x_param_id="a" x_pixel_range="0" reset_modifier_key="shift"/>)",
         kScratchWarning, 0,
         [](SLoaded& loaded)
         {
             auto* pad = loaded.Widget<CParamScratchPad>();
             ASSERT_NE(pad, nullptr);
             // The z axis of the mouse control is switched on by a z parameter, which this case
             // does not give.
             EXPECT_FALSE(pad->GetMouseControl().IsZEnabled());
             EXPECT_EQ(pad->GetXPixelRange(), 0);
             EXPECT_EQ(pad->GetYPixelRange(), 40);
             EXPECT_EQ(pad->GetMouseControl().GetResetModifierKey(), 0);
             EXPECT_EQ(pad->GetXControl().GetParam(), loaded.Find("a"));
             // An axis without a parameter is bound to the model's placeholder and not to null.
             EXPECT_EQ(pad->GetYControl().GetParam(), loaded.Model().GetMissingParam());
         }},
        {R"(<XYZ_PARAM_SCRATCH_PAD x_pixel_range="-1" z_param_id="a" reset_modifier_key="ctrl"/>)",
         kScratchWarning, 0,
         [](SLoaded& loaded)
         {
             auto* pad = loaded.Widget<CParamScratchPad>();
             ASSERT_NE(pad, nullptr);
             EXPECT_TRUE(pad->GetMouseControl().IsZEnabled());
             EXPECT_EQ(pad->GetXPixelRange(), 40);
             EXPECT_EQ(pad->GetMouseControl().GetResetModifierKey(), 2);
         }},
        {R"(<XYZ_PARAM_SCRATCH_PAD/>)", kScratchWarning, 1,
         [](SLoaded& loaded) { EXPECT_NE(loaded.Widget<CParamScratchPad>(), nullptr); }},
        {R"(<XYZ_IMAGE_PARAM_JOYSTICK x_param_id="a"/>)", kJoystickWarning, 0,
         [](SLoaded& loaded)
         {
             auto* joystick = loaded.Widget<CGUIImageParamJoystick>();
             ASSERT_NE(joystick, nullptr);
             // An axis of the joystick is enabled by having a parameter, so y and z stay off here.
             EXPECT_TRUE(joystick->GetXControl().IsEnabled());
             EXPECT_FALSE(joystick->GetYControl().IsEnabled());
             EXPECT_FALSE(joystick->GetZControl().IsEnabled());
             EXPECT_FALSE(joystick->GetMouseControl().IsZEnabled());
         }},
        {R"(<XYZ_IMAGE_PARAM_JOYSTICK x_param_id="a" x_enabled="false" y_param_id="a" y_enabled="False"/>)",
         kJoystickWarning, 0,
         [](SLoaded& loaded)
         {
             auto* joystick = loaded.Widget<CGUIImageParamJoystick>();
             ASSERT_NE(joystick, nullptr);
             // Only the exact word "false" switches off an axis that has a parameter; "False" for
             // y leaves it on.
             EXPECT_FALSE(joystick->GetXControl().IsEnabled());
             EXPECT_TRUE(joystick->GetYControl().IsEnabled());
         }},
        {R"(<XYZ_IMAGE_PARAM_JOYSTICK/>)", kJoystickWarning, 1, [](SLoaded&) {}},
        {R"(<XY_PARAM_PAD y_param_id="a"/>)", kPadWarning, 0,
         [](SLoaded& loaded)
         {
             auto* pad = loaded.Widget<CGUIParamMouseCoordinates>();
             ASSERT_NE(pad, nullptr);
             EXPECT_EQ(pad->GetYControl().GetParam(), loaded.Find("a"));
         }},
        {R"(<XY_PARAM_PAD/>)", kPadWarning, 1, [](SLoaded&) {}},
        {R"(<XY_ZOOM_SELECT_PAD x_zoom_param_id="a"/>)", "XY_ZOOM_SELECT_PAD", 0,
         [](SLoaded& loaded)
         {
             auto* selector = loaded.Widget<CGUIXYZoomSelector>();
             ASSERT_NE(selector, nullptr);
             EXPECT_EQ(selector->GetXZoomControl().GetParam(), loaded.Find("a"));
             EXPECT_EQ(selector->GetXControl().GetParam(), loaded.Model().GetMissingParam());
             // No colour is given here, so white is the default outline; the next case sets its
             // own.
             EXPECT_EQ(selector->GetSelectorGraphics().GetOutline().GetColor().ToPacked(),
                       Graphics::CRGBColor(255, 255, 255).ToPacked());
             EXPECT_EQ(selector->GetMouseControl().GetResetModifierKey(), 0);
         }},
        {R"(<XY_ZOOM_SELECT_PAD color="#00FF00"/>)", "XY_ZOOM_SELECT_PAD", 0,
         [](SLoaded& loaded)
         {
             auto* selector = loaded.Widget<CGUIXYZoomSelector>();
             ASSERT_NE(selector, nullptr);
             EXPECT_EQ(selector->GetSelectorGraphics().GetOutline().GetColor().ToPacked(),
                       Graphics::CRGBColor(0, 255, 0).ToPacked());
         }},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.element);
        m_log.Clear();
        SLoaded loaded;
        Load(loaded, std::string(R"(<PARAM id="a" max="10"/>)") + c.element);
        ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
        int warnings = 0;
        // Counts the warnings that start with the expected text; find returns 0 only for a match
        // at the very beginning.
        for (const std::string& text : Texts(m_log, Core::IMessageLog::kWarning))
            warnings += text.find(c.warning) == 0 ? 1 : 0;
        EXPECT_EQ(warnings, c.warnings) << testing::PrintToString(Texts(m_log));
        c.check(loaded);
    }
}

TEST_F(GraphElements, PadExposuresCarryTheirPrefixedNames)
{
    TARSK_REQUIRE_XVFB();
    SLoaded loaded;
    // The list asks for "joy.y_enabled" as well, though the joystick has no y parameter, to show
    // that asking is not enough. The name "pad.x_pixel_range" is left out of the list on purpose
    // of the check further down.
    Load(loaded,
         R"(<PARAM id="a" max="10"/><XYZ_PARAM_SCRATCH_PAD id="pad" x_param_id="a" y_pixel_range="25"/>)"
         R"(<XYZ_IMAGE_PARAM_JOYSTICK id="joy" x_param_id="a"/>)",
         {"pad.y_pixel_range", "pad.x_zoom", "pad.x_offset", "pad.x_positions_count", "pad.x_reverse",
          "pad.x_value", "joy.x_enabled", "joy.y_enabled", "joy.pushed"});
    ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
    auto* pad = loaded.Widget<CParamScratchPad>();
    ASSERT_NE(pad, nullptr);
    auto* range = loaded.Find("pad.y_pixel_range");
    ASSERT_NE(range, nullptr);
    EXPECT_STREQ(range->GetInfo().GetName(), "pad.y_pixel_range");
    EXPECT_EQ(range->GetValue(), 25.0);
    // The upper limit is the largest 32-bit signed integer, as the range is held as a whole
    // number.
    EXPECT_EQ(range->GetInfo().GetMax(), 2147483647.0);
    // Writing the exposure changes the pad itself; 25 was the value from the markup.
    range->SetValue(60.0);
    EXPECT_EQ(pad->GetYPixelRange(), 60);
    // This name was not in the list given to Load, and nothing is found under it.
    EXPECT_EQ(loaded.Find("pad.x_pixel_range"), nullptr);
    for (const char* name :
         {"pad.x_zoom", "pad.x_offset", "pad.x_positions_count", "pad.x_reverse", "pad.x_value"})
    {
        SCOPED_TRACE(name);
        auto* exposed = loaded.Find(name);
        // Stops before the name is read through a null pointer.
        ASSERT_NE(exposed, nullptr);
        EXPECT_STREQ(exposed->GetInfo().GetName(), name);
    }
    auto* joystick = loaded.Widget<CGUIImageParamJoystick>();
    ASSERT_NE(joystick, nullptr);
    auto* enabled = loaded.Find("joy.x_enabled");
    ASSERT_NE(enabled, nullptr);
    // Switches the x axis off at run time, though its parameter stays connected.
    enabled->SetValue(0);
    EXPECT_FALSE(joystick->GetXControl().IsEnabled());
    // An axis without a parameter has no enabled exposure.
    EXPECT_EQ(loaded.Find("joy.y_enabled"), nullptr);
    EXPECT_NE(loaded.Find<DataModel::IConstCaptureParam>("joy.pushed"), nullptr);
}

// What a user sees of a skin that shows an equalizer-like response: a grid, the curve over it, a colour
// map of a surface and a pad, on a dark ground.
TEST_F(GraphElements, PictureOfAGraphSkin)
{
    TARSK_REQUIRE_XVFB();
    SLoaded loaded;
    // The first piece uses the longer raw string delimiter because its formula ends in a bracket
    // followed by a quote, which would close a plain raw string too early.
    Load(
        loaded,
        R"~(<PARAM id="a" max="10"/><FORMULA_CURVE id="f" formula="0.5+0.4*sin(6.28*x)" x_max="1" y_max="1"/>)~"
        R"(<FORMULA_SURFACE id="s" formula="x*y" x_max="1" y_max="1" z_max="1"/>)"
        R"(<ROW>)" +
            OnBlack(
                140, 100,
                R"(<CURVE_GRID curve_id="f" width="140" height="100" x_positions_count="5" y_positions_count="5")"
                R"( color="#404040" origin_color="#808080"/>)"
                R"(<CURVE_GRAPH curve_id="f" width="140" height="100" color="#20C0FF" line_width="2"/>)") +
            R"(<SURFACE_COLORMAP_2DPLOT surface_id="s" width="70" height="100" low_color="#000040")"
            R"( high_color="#FFC000"/>)"
            R"(<XYZ_PARAM_SCRATCH_PAD x_param_id="a" width="60" height="100"/>)"
            R"(</ROW>)");
    ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
    ASSERT_TRUE(WaitForPaint(loaded.host));
    WidgetTest::SavePicture(m_pHostDisplay, m_Host, "GraphElements-Skin");
    // The colour map runs from its low colour at the origin to its high colour at the far corner.
    const WidgetTest::SPixel low = PixelOf(loaded.host, 141, 98);
    // The graph stack takes the first 140 columns and the map the next 70, so column 208 is near
    // the right edge of the map and row 1 near its top. There x*y is close to 1, its highest
    // value; the low sample at column 141 and row 98 is close to 0.
    const WidgetTest::SPixel high = PixelOf(loaded.host, 208, 1);
    // Blue is left out of the sum, since the low colour itself has some blue and neither red nor
    // green.
    EXPECT_LT(low.r + low.g, 64);
    EXPECT_GT(high.r, 200);
}

TEST_F(GraphElements, CurveGridAndScalesFollowTheCurveViewerSettings)
{
    TARSK_REQUIRE_XVFB();
    SLoaded loaded;
    // Both scales get the same four attributes, so any difference between them comes from the axis
    // they serve.
    Load(loaded,
         R"(<FORMULA_CURVE id="f" formula="x" x_max="1" y_max="1"/>)"
         R"(<CURVE_GRID id="cg" curve_id="f" orientation="vertical" x_zoom="3" width="50" height="40"/>)"
         R"(<CURVE_XSCALE curve_id="f" margin="7" h_margin="4" v_margin="9" text_h_align="center"/>)"
         R"(<CURVE_YSCALE curve_id="f" margin="7" h_margin="4" v_margin="9" text_h_align="center"/>)",
         {"cg.x_extra_pixels", "cg.y_extra_pixels", "cg.x_subdiv_count", "cg.orientation"});
    ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
    auto* grid = loaded.Widget<CGUICurveGridViewer>();
    auto* xScale = loaded.Widget<CGUIXCurveRuler>();
    auto* yScale = loaded.Widget<CGUIYCurveRuler>();
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(xScale, nullptr);
    ASSERT_NE(yScale, nullptr);
    // The grid and both scales have to end on this same curve object.
    auto* curve = loaded.Find<DataModel::IConstCaptureCurve>("f");
    EXPECT_EQ(grid->GetCurveViewer().GetCurve(), curve);
    EXPECT_EQ(xScale->GetViewer().GetCurve(), curve);
    EXPECT_EQ(yScale->GetViewer().GetCurve(), curve);
    // The viewer's orientation turns the grid with it.
    EXPECT_TRUE(grid->GetCurveViewer().IsVertical());
    // The grid's lines are drawn by a separate graphics object, which has to be turned along with
    // the viewer.
    EXPECT_TRUE(grid->GetGridGraphics().IsVertical());
    EXPECT_EQ(grid->GetCurveViewer().GetXConfig().GetZoom(), 3.0);
    EXPECT_NE(loaded.Find("cg.orientation"), nullptr);
    // Two exposures only; no subdivision count.
    EXPECT_NE(loaded.Find<DataModel::IConstCaptureParam>("cg.x_extra_pixels"), nullptr);
    EXPECT_NE(loaded.Find<DataModel::IConstCaptureParam>("cg.y_extra_pixels"), nullptr);
    // The name was asked for in Load, so its absence means that this element does not offer it.
    EXPECT_EQ(loaded.Find<DataModel::IConstCaptureParam>("cg.x_subdiv_count"), nullptr);
    // The x scale's margin is "h_margin", the y scale's "v_margin"; "margin" is not read, and each is
    // centred by its own axis' alignment only.
    EXPECT_EQ(xScale->GetRulerGraphics().GetMargin(), 4);
    // The horizontal alignment applies to the x scale, so "center" takes effect here and not on
    // the y scale.
    EXPECT_TRUE(xScale->GetRulerGraphics().IsTextCentered());
    EXPECT_EQ(yScale->GetRulerGraphics().GetMargin(), 9);
    EXPECT_FALSE(yScale->GetRulerGraphics().IsTextCentered());
}

TEST_F(GraphElements, CurveMapWithoutATimerFailsAndKeepsTheSkinBalanced)
{
    TARSK_REQUIRE_XVFB();
    SLoaded loaded;
    // The last argument loads the skin without timers. The map sits inside a ROW and a graph
    // follows it, which shows whether parsing goes on in good order after the failure.
    Load(loaded,
         R"(<FORMULA_CURVE id="f" formula="x" x_max="1" y_max="1"/>)"
         R"(<ROW><CURVE_OVER_TIME_COLOR_MAP curve_id="f" width="20" height="20"/></ROW>)"
         R"(<CURVE_GRAPH curve_id="f" width="20" height="20"/>)",
         {}, Core::C2DSize(300, 200), false);
    EXPECT_FALSE(loaded.loaded);
    EXPECT_EQ(
        Count("CURVE_OVER_TIME_COLOR_MAP, the skin has no timer for its refresh", Core::IMessageLog::kError),
        1);
    // The map leaves no widget behind, while the graph after it is still built.
    EXPECT_EQ(loaded.Widget<CGUICurveOverTimeColorMap>(), nullptr);
    ASSERT_NE(loaded.Widget<CGUICurveViewer>(), nullptr);
    // A depth of 0 means that each text style opened during the load was closed again, also on the
    // path that failed.
    EXPECT_EQ(loaded.factory->GetHandler().GetTextStyleDepth(), 0);
}

TEST_F(GraphElements, JoystickShowsItsThumbWhereItsParametersAre)
{
    TARSK_REQUIRE_XVFB();
    // The thumb is fully red, so it stands out on the black ground.
    const std::string thumb = m_black.Make(10, 10, 1.0);
    SLoaded loaded;
    Load(
        loaded,
        R"(<PARAM id="a" min="0" max="1" default="0.5"/>)" +
            OnBlack(
                60, 60,
                R"(<XYZ_IMAGE_PARAM_JOYSTICK x_param_id="a" y_param_id="a" width="60" height="60" h_margin="3")"
                R"( v_margin="4" thumb_image=")" +
                    thumb + R"("/>)"));
    ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
    auto* joystick = loaded.Widget<CGUIImageParamJoystick>();
    ASSERT_NE(joystick, nullptr);
    EXPECT_EQ(joystick->GetJoystickGraphics().GetXMargin(), 3);
    EXPECT_EQ(joystick->GetJoystickGraphics().GetYMargin(), 4);
    // Half of the range from 0 to 1 on both axes puts the thumb in the middle of the 60 by 60
    // area. Being 10 pixels wide and high, it covers the point at 30, 30 and stays well away from
    // the corner.
    loaded.Find("a")->SetValue(0.5);
    ASSERT_TRUE(WaitForPaint(loaded.host));
    WidgetTest::SavePicture(m_pHostDisplay, m_Host, "GraphElements-Joystick");
    const WidgetTest::SPixel centre = PixelOf(loaded.host, 30, 30);
    EXPECT_EQ(centre.r, 255);
    EXPECT_EQ(centre.g, 0);
    // The corner shows the black ground, so the thumb was not stretched over the whole area.
    const WidgetTest::SPixel corner = PixelOf(loaded.host, 1, 1);
    EXPECT_EQ(corner.r, 0);
}

// Labels of a horizontal and a vertical ruler, for a look at their placement (nothing clipped).
TEST_F(GraphElements, PictureOfRulers)
{
    TARSK_REQUIRE_XVFB();
    SLoaded loaded;
    // The column puts the two rulers below each other, so the saved picture shows both; the white
    // text is for the skin's dark background.
    Load(loaded,
         R"(<PARAM id="p" min="0" max="100"/>)"
         R"(<COLUMN><RULER param_info_id="p.info" positions_count="5" width="200" text_color="#FFFFFF"/>)"
         R"(<RULER param_info_id="p.info" positions_count="5" orientation="vertical" width="40" height="120")"
         R"( text_color="#FFFFFF"/></COLUMN>)");
    ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
    ASSERT_TRUE(WaitForPaint(loaded.host));
    WidgetTest::SavePicture(m_pHostDisplay, m_Host, "GraphElements-Rulers");
    // Without an index the first ruler is returned, here the horizontal one; its positions_count
    // of 5 gives five labels.
    auto* ruler = loaded.Widget<CGUIRuler>();
    ASSERT_NE(ruler, nullptr);
    EXPECT_EQ(ruler->GetRulerGraphics().ComputeLabels().size(), 5u);
}

}  // namespace

/*
 * Loads skins with parameter widgets and checks them by the widget objects, by the parameters they
 * expose and by pixels on the screen. CPictures writes images of known colours into a scratch
 * folder, the markup names those files, Load builds the skin, and widgets are then looked up by
 * class and by their index in the markup. The colour at a point tells which frame or state is
 * being drawn. Painting follows a change of a parameter with some delay, so pixel checks first
 * wait for a paint or pump events until the colour appears, while values can be read at once.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
#include "gui/TextEditBox.h"
#include "gui/TextLightWidget.h"
#include "gui/layout/GroupLayoutCell.h"
#include "gui/layout/LightWidgetLayoutCell.h"
#include "gui/layout/WidgetLayoutCell.h"
#include "tests/gui/WidgetTestSupport.h"
#include "tests/support/XvfbServer.h"
#include "widgets/FineEditDialogs.h"
#include "widgets/GUIImageParamKnob.h"
#include "widgets/GUIParamTextControl.h"
#include "widgets/ImageButtons.h"
#include "widgets/LinearSlider.h"
#include "widgets/ParamDropDownList.h"
#include "widgets/ParamMeters.h"
#include "widgets/StringViewers.h"
#include "widgets/ToggleSwitch.h"

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using namespace Tarsk::DataModel::GUIWidgets;
using ElementsTest::CTestSkinWidget;
using ElementsTest::Texts;

namespace
{

// Parts run from 0 to 1, as cairo takes them; a full 1 comes back as 255 when a pixel is read.
struct SRGB
{
    double r, g, b;
};

// Pictures the skins load, written with cairo into a folder of their own.
class CPictures
{
public:
    // Frames of width x height stacked from top to bottom, one colour each.
    std::string Strip(const char* name, int width, int height, const std::vector<SRGB>& frames)
    {
        // The picture is as high as all frames together. Three frames of 20 x 20 make a picture of
        // 20 x 60, in which the second fills the rows from 20 up to 40.
        return Draw(name, width, height * int(frames.size()), [&](cairo_t* cr) {
            for (size_t i = 0; i < frames.size(); ++i)
            {
                cairo_set_source_rgb(cr, frames[i].r, frames[i].g, frames[i].b);
                cairo_rectangle(cr, 0, double(height) * double(i), width, height);
                cairo_fill(cr);
            }
        });
    }
    std::string Solid(const char* name, int width, int height, SRGB color)
    {
        return Strip(name, width, height, {color});
    }
    std::string Draw(const char* name, int width, int height, const std::function<void(cairo_t*)>& paint)
    {
        // This format has no alpha, so areas that are not painted stay black and opaque.
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cairo_t* cr = cairo_create(surface);
        paint(cr);
        cairo_destroy(cr);
        const std::string path = m_folder.Path() + "/" + name;
        // The surface must still be alive here; it is released only after it has been written. The
        // same name used again in one test overwrites the earlier picture.
        cairo_surface_write_to_png(surface, path.c_str());
        cairo_surface_destroy(surface);
        return path;
    }
    std::string Text(const char* name, const char* content)
    {
        const std::string path = m_folder.Path() + "/" + name;
        std::ofstream(path) << content;
        return path;
    }

private:
    ElementsTest::CScratchFolder m_folder{"tarsk-param-widgets"};
};

// The cell of the first native widget of that class below the cell.
template <class TWidget>
GUI::CWidgetLayoutCell* FindNativeCell(Layout::ILayoutCell* cell)
{
    // Searches depth first, taking children in order, and gives null when nothing matches. A null
    // cell needs no check, since dynamic_cast turns null into null and both branches are then
    // passed over.
    auto* native = dynamic_cast<GUI::CWidgetLayoutCell*>(cell);
    if (native && dynamic_cast<TWidget*>(native->GetWidget()))
        return native;
    if (auto* group = dynamic_cast<Layout::CGroupLayoutCell*>(cell))
        for (int32_t i = 0; i < group->GetChildrenCount(); ++i)
            if (GUI::CWidgetLayoutCell* found = FindNativeCell<TWidget>(group->GetChild(i)))
                return found;
    return nullptr;
}

class ParamWidgets : public ElementsTest::LoadedSkinOnScreen
{
protected:
    using SLoaded = ElementsTest::TLoadedSkin<>;

    // The last argument puts attributes on the skin element itself, such as a background colour,
    // while the body holds its children.
    void Load(SLoaded& out, const std::string& body, std::initializer_list<const char*> referenced = {},
              const char* skinAttributes = "")
    {
        LoadSkin(out, ElementsTest::SkinText(body, skinAttributes), referenced);
    }
    // An exact match suits the pictures made of full or absent colour parts; mixed colours are
    // compared with a margin elsewhere.
    static bool IsColor(const WidgetTest::SPixel& pixel, int r, int g, int b)
    {
        return pixel.r == r && pixel.g == g && pixel.b == b;
    }
    std::string Knob(const char* attributes)
    {
        // With a range from 0 to 1 the three frames show the value: red at 0, green at 0.5 and
        // blue at 1.
        const std::string strip =
            m_pictures.Strip("rgb.png", 20, 20, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
        // The attributes are pasted in as markup, so they are passed complete with their quotes.
        return std::string(R"(<IMAGE_PARAM_KNOB image=")") + strip + R"(" images_count="3" )" + attributes + "/>";
    }

    // A member of the fixture, so the files outlive the skins, which are locals of the tests.
    CPictures m_pictures;
};

TEST_F(ParamWidgets, KnobShowsItsParameterAndEditsItInOneGestureThroughItsValue)
{
    TARSK_REQUIRE_XVFB();
    SLoaded loaded;
    Load(loaded, R"(<PARAM id="gain" min="0" max="1" default="0.5"/>)" + Knob(R"(id="knob" param_id="gain")"),
         {"knob.value"});
    ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
    auto* gain = loaded.Find("gain");
    auto* value = loaded.Find("knob.value");
    auto* knob = loaded.Widget<CGUIImageParamKnob>();
    ASSERT_NE(gain, nullptr);
    ASSERT_NE(value, nullptr);
    ASSERT_NE(knob, nullptr);
    // The control is bound to the very parameter the model returns, so the changes made below
    // through either side concern one object.
    EXPECT_EQ(knob->GetControl().GetParam(), gain);
    EXPECT_STREQ(value->GetInfo().GetName(), "knob.value");

    gain->SetValue(0.5);
    ASSERT_TRUE(WaitForPaint(loaded.host));
    // The knob is the only widget in the skin, so this point is the centre of its 20 x 20 frame.
    // The middle of the range shows the middle frame.
    EXPECT_TRUE(IsColor(PixelOf(loaded.host, 10, 10), 0, 255, 0));
    // The picture is kept for looking at; nothing compares it.
    WidgetTest::SavePicture(m_pHostDisplay, m_Host, "ParamWidgets-KnobGreen");
    gain->SetValue(1.0);
    // The new frame arrives with a later repaint, so events are pumped until it shows instead of
    // reading the pixel once.
    ASSERT_TRUE(WidgetTest::PumpUntil([&] { return IsColor(PixelOf(loaded.host, 10, 10), 0, 0, 255); }));

    WidgetTest::CCounter begins, ends;
    loaded.skin->skinData.GetBeginCaptureEventProvider()->AddListener(&begins);
    loaded.skin->skinData.GetEndCaptureEventProvider()->AddListener(&ends);
    // The gesture is made on the exposed value, yet it must capture the parameter behind the knob
    // and be announced once by the skin data at either end.
    value->BeginCapture();
    EXPECT_TRUE(gain->IsCaptured());
    value->SetValue(0.0);
    value->EndCapture();
    EXPECT_EQ(gain->GetValue(), 0.0);
    EXPECT_FALSE(gain->IsCaptured());
    EXPECT_EQ(begins.count, 1);
    EXPECT_EQ(ends.count, 1);
    // The counters are locals and the providers belong to the skin, which is destroyed after them,
    // so they have to be removed here.
    loaded.skin->skinData.GetBeginCaptureEventProvider()->RemoveAllListeners(&begins);
    loaded.skin->skinData.GetEndCaptureEventProvider()->RemoveAllListeners(&ends);

    // Unloading takes the parameter away but leaves the widget. The knob has to fall back to the
    // model's placeholder, or it would go on pointing at a parameter that has been unloaded.
    loaded.skin->skinData.Unload();
    EXPECT_EQ(knob->GetControl().GetParam(), loaded.Model().GetMissingParam());
}

TEST_F(ParamWidgets, KnobBoundToACurveFailsTheLoadAndStaysOnThePlaceholder)
{
    TARSK_REQUIRE_XVFB();
    SLoaded loaded;
    // The identifier exists but names a curve, so the error speaks of the wrong type. This shows
    // that finding the name is not enough to bind it.
    Load(loaded, R"(<CURVE id="c1"/>)" + Knob(R"(param_id="c1")"));
    EXPECT_FALSE(loaded.loaded);
    EXPECT_EQ(Count("c1: Unknown parameter identifier (wrong object type).", Core::IMessageLog::kError), 1);
    auto* knob = loaded.Widget<CGUIImageParamKnob>();
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->GetControl().GetParam(), loaded.Model().GetMissingParam());
    ASSERT_TRUE(WaitForPaint(loaded.host));
    // On the placeholder the knob still paints, and it shows its first frame.
    EXPECT_TRUE(IsColor(PixelOf(loaded.host, 10, 10), 255, 0, 0));
}

TEST_F(ParamWidgets, ButtonAttributes)
{
    TARSK_REQUIRE_XVFB();
    const std::string strip = m_pictures.Strip("two.png", 10, 10, {{1, 0, 0}, {0, 0, 1}});
    // A count is read from its leading digits: "3x" gives 3, while "x3" has none and ends at 2, as
    // the cases without the attribute do. Only "false" in small letters ends looping. The "alt"
    // key is not taken and leaves 0.
    struct SCase
    {
        const char* attributes;
        int frames;
        bool loop;
        int resetKey;
    } cases[] = {
        {R"(images_count="3x")", 3, true, 0},
        {R"(images_count="x3")", 2, true, 0},
        {R"(loop="False")", 2, true, 0},
        {R"(loop="false")", 2, false, 0},
        {R"(reset_modifier_key="ctrl")", 2, true, 2},
        {R"(reset_modifier_key="alt")", 2, true, 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        // Every case gets a skin of its own, so index 0 is always the button just described.
        SLoaded loaded;
        Load(loaded, R"(<PARAM id="p" max="3"/><IMAGE_PARAM_BUTTON param_id="p" image=")" + strip + R"(" )" +
                         c.attributes + "/>");
        // An attribute value that cannot be used does not fail the load.
        EXPECT_TRUE(loaded.loaded);
        auto* button = loaded.Widget<CGUIImageParamButton>();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetKnobGraphics().GetFramesCount(), c.frames);
        EXPECT_EQ(button->GetLoop(), c.loop);
        EXPECT_EQ(button->GetUserControl().GetResetModifierKey(), c.resetKey);
    }
}

TEST_F(ParamWidgets, InvisibleAndImageSizesFollowTheirCellOnlyWhereAsked)
{
    TARSK_REQUIRE_XVFB();
    const std::string tile = m_pictures.Solid("tile.png", 16, 12, {0.2, 0.4, 0.6});
    SLoaded loaded;
    Load(loaded, R"(<PARAM id="p"/><INVISIBLE_PARAM_BUTTON param_id="p" width="-5" height="7"/>)"
                 R"(<INVISIBLE_PARAM_BUTTON param_id="p"/>)"
                 R"(<IMAGE image=")" + tile + R"(" repeat="true"/>)"
                 R"(<IMAGE image=")" + tile + R"(" stretch="true"/>)");
    ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
    // A given width ends automatic sizing even when it is unusable: -5 counts as 0. Without one,
    // the button stays automatic. Both images carry the 16 pixels of their picture as preset
    // width, but only the repeated one stays automatic.
    struct SCase
    {
        GUI::ILightWidget* widget;
        bool autoWidth;
        int presetWidth;
    } cases[] = {
        {loaded.Widget<CGUIInvisibleParamButton>(0), false, 0},
        {loaded.Widget<CGUIInvisibleParamButton>(1), true, 0},
        {loaded.Widget<GUI::LightWidgets::CBitmapLightWidget>(0), true, 16},
        {loaded.Widget<GUI::LightWidgets::CBitmapLightWidget>(1), false, 16},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(i);
        ASSERT_NE(cases[i].widget, nullptr);
        // The cell is asked and not the widget, because the sizing rules live in the layout.
        Layout::CGroupLayoutCell* cell = loaded.CellOf(cases[i].widget);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->IsAutoWidth(), cases[i].autoWidth);
        EXPECT_EQ(cell->GetPresetSize().width, cases[i].presetWidth);
    }
}

TEST_F(ParamWidgets, ButtonsExposePushedAndLoopOnlyUnderAnId)
{
    TARSK_REQUIRE_XVFB();
    SLoaded loaded;
    // The names that begin with a dot are referenced as well, so their absence below is due to the
    // button without an id and not to a missing reference.
    Load(loaded, R"(<PARAM id="p"/><INVISIBLE_PARAM_BUTTON param_id="p" id="b"/><INVISIBLE_PARAM_BUTTON param_id="p"/>)",
         {"b.pushed", "b.loop", ".pushed", ".loop"});
    ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
    // Read-only: found as a read-only parameter only.
    EXPECT_EQ(loaded.Find("b.pushed"), nullptr);
    auto* pushed = loaded.Find<DataModel::IConstCaptureParam>("b.pushed");
    ASSERT_NE(pushed, nullptr);
    // The display name is "Pushed", while the name used for looking it up is "b.pushed".
    EXPECT_STREQ(pushed->GetInfo().GetName(), "Pushed");
    auto* loop = loaded.Find("b.loop");
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->GetValue(), 1.0);
    // Writing to the exposure must reach the control inside the button.
    loop->SetValue(0.0);
    EXPECT_FALSE(loaded.Widget<CGUIInvisibleParamButton>(0)->GetUserControl().GetLoop());
    EXPECT_EQ(loaded.Find<DataModel::IConstCaptureParam>(".pushed"), nullptr);
    EXPECT_EQ(loaded.Find<DataModel::IConstCaptureParam>(".loop"), nullptr);
}

TEST_F(ParamWidgets, SliderSizeIsTheTrackAndTheThumbsOverhang)
{
    TARSK_REQUIRE_XVFB();
    const std::string track = m_pictures.Solid("track.png", 100, 10, {0.3, 0.3, 0.3});
    const std::string thumb = m_pictures.Solid("thumb.png", 12, 20, {0.9, 0.9, 0.9});
    const std::string upright = m_pictures.Solid("upright.png", 10, 100, {0.3, 0.3, 0.3});
    const std::string flat = m_pictures.Solid("flat.png", 20, 12, {0.9, 0.9, 0.9});
    // The expected lengths fit a thumb of 12 pixels that reaches 5 beyond its position to the left
    // or top and 6 to the right or bottom: 100 + 5 + 6 = 111. Margins of 5 and 6 take up both,
    // leaving 100. On the upright slider a bottom margin of 10 covers the 6, and the 5 at the top
    // remain, giving 105. Across the track the larger picture counts, 20 against 10.
    struct SCase
    {
        // The orientation is matched by case: "Horizontal" with a capital is not recognised and
        // leaves the slider upright, like the case that names none.
        const char* attributes;
        bool vertical;
        Core::C2DSize size;
    } cases[] = {
        {R"(orientation="horizontal")", false, Core::C2DSize(111, 20)},
        {R"(orientation="horizontal" margin_before="5" margin_after="6")", false, Core::C2DSize(100, 20)},
        {R"(orientation="horizontal" width="150")", false, Core::C2DSize(150, 20)},
        // Upright: position 0 at the bottom, so the margin before is the bottom one.
        {R"(orientation="Horizontal")", true, Core::C2DSize(20, 111)},
        {R"(margin_before="10")", true, Core::C2DSize(20, 105)},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        SLoaded loaded;
        // Upright cases need pictures turned the same way, so track and thumb are chosen by the
        // expected direction.
        Load(loaded, R"(<PARAM id="p"/><IMAGE_PARAM_SLIDER param_id="p" image=")" + (c.vertical ? upright : track) +
                         R"(" thumb_image=")" + (c.vertical ? flat : thumb) + R"(" )" + c.attributes + "/>");
        ASSERT_TRUE(loaded.loaded);
        auto* slider = loaded.Widget<CSkinLinearParamSlider>();
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->GetSliderGraphics().GetSize(), c.size);
    }
}

TEST_F(ParamWidgets, SliderAsksForTheParametersCountAndKnobKeepsItsFrames)
{
    TARSK_REQUIRE_XVFB();
    const std::string strip = m_pictures.Strip("count.png", 10, 10, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    SLoaded loaded;
    // The sliders differ only in where their count comes from: a real parameter, a whole-number
    // parameter, or the markup.
    Load(loaded, R"(<PARAM id="real"/><PARAM id="whole" type="integer" max="4"/>)"
                 R"(<IMAGE_PARAM_SLIDER param_id="real"/><IMAGE_PARAM_SLIDER param_id="whole"/>)"
                 R"(<IMAGE_PARAM_SLIDER param_id="real" positions_count="7"/>)"
                 R"(<IMAGE_PARAM_KNOB param_id="real" images_count="3" image=")" + strip + R"("/>)");
    ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
    // A real parameter has no count of its own; an integer one from 0 to 4 has five positions.
    EXPECT_EQ(loaded.Widget<CSkinLinearParamSlider>(0)->GetControl().GetPositionsCount(), -1);
    EXPECT_EQ(loaded.Widget<CSkinLinearParamSlider>(1)->GetControl().GetPositionsCount(), 5);
    // A count in the markup wins over the parameter, which would give -1 here.
    EXPECT_EQ(loaded.Widget<CSkinLinearParamSlider>(2)->GetControl().GetPositionsCount(), 7);
    // The knob's count is its frames'.
    EXPECT_EQ(loaded.Widget<CGUIImageParamKnob>()->GetControl().GetPositionsCount(), 3);
}

TEST_F(ParamWidgets, TextControlColoursCascadeAndUnsizedTextNeverBreaks)
{
    TARSK_REQUIRE_XVFB();
    SLoaded loaded;
    // The first text gives colours for normal and hover and has no width; the second gives focus
    // only and has one. Between them they cover both the fallback of colours and the rule for
    // breaking.
    Load(loaded, R"(<PARAM id="p"/>)"
                 R"(<PARAM_TEXT_CONTROL param_id="p" text_color="#102030" text_color_hover="#FF0000" word_break="true"/>)"
                 R"(<PARAM_TEXT_CONTROL param_id="p" width="80" word_break="true" text_color_focus="#00FF00"/>)");
    ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
    auto* first = loaded.Widget<CGUIParamTextControl>(0);
    auto* second = loaded.Widget<CGUIParamTextControl>(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const Graphics::CRGBColor normal(0x10, 0x20, 0x30), red(255, 0, 0), green(0, 255, 0), black;
    // A state without a colour takes that of the state before it, in the order normal, hover,
    // focus, pushed. So red set for hover also serves focus and pushed in the first text. In the
    // second, hover falls back to the black of normal, while pushed takes the green of focus.
    // Disabled follows normal.
    CTextControlGraphics& colors = first->GetTextGraphics();
    EXPECT_EQ(colors.GetStateTextColor(PushableWidget::kNormal), normal);
    EXPECT_EQ(colors.GetStateTextColor(PushableWidget::kDisabled), normal);
    EXPECT_EQ(colors.GetStateTextColor(PushableWidget::kHover), red);
    EXPECT_EQ(colors.GetStateTextColor(PushableWidget::kFocus), red);
    EXPECT_EQ(colors.GetStateTextColor(PushableWidget::kPushed), red);
    EXPECT_EQ(second->GetTextGraphics().GetStateTextColor(PushableWidget::kHover), black);
    EXPECT_EQ(second->GetTextGraphics().GetStateTextColor(PushableWidget::kPushed), green);

    // Both texts ask for word breaks, but the flag is set only on the one with a width, since a
    // text without one has no edge to break at.
    EXPECT_EQ(first->GetTextGraphics().GetDrawer().GetTextFormat().flags & Graphics::CTextFormat::kWordBreak, 0u);
    EXPECT_NE(second->GetTextGraphics().GetDrawer().GetTextFormat().flags & Graphics::CTextFormat::kWordBreak, 0u);
    EXPECT_EQ(loaded.CellOf(second)->GetPresetSize().width, 80);
}

TEST_F(ParamWidgets, TextElementsPickTheirWidgetAndSize)
{
    TARSK_REQUIRE_XVFB();
    SLoaded loaded;
    Load(loaded, R"(<STRING id="s" default="hello"/>)"
                 R"(<TEXT string_id="s"/><TEXT string_id="" value="value text"/><TEXT_EDIT_BOX string_id="s"/>)"
                 R"(<TOOLTIP string_id=""/>)");
    // One element cannot be resolved, so the load reports failure with a single error. The other
    // widgets are built all the same and can be checked below.
    EXPECT_FALSE(loaded.loaded);
    EXPECT_EQ(Count(": Unknown identifier (object does not exist).", Core::IMessageLog::kError), 1);
    auto* viewer = loaded.Widget<CGUIStringViewer>();
    auto* text = loaded.Widget<GUI::LightWidgets::CTextLightWidget>();
    ASSERT_NE(viewer, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(viewer->GetViewer().GetValue(), "hello");
    EXPECT_STREQ(text->m_Text.GetValue(), "value text");
    // The width depends on the font in use, so the cell is compared with the drawer's own
    // measurement and not with a number. The lower bound rules out that both are merely empty.
    const Core::C2DSize measured = text->m_Drawer.MeasureText(0, nullptr);
    EXPECT_GT(measured.width, 20);
    EXPECT_EQ(loaded.CellOf(text)->GetPresetSize().width, measured.width);

    // The edit box is a native widget, so it is searched for through the layout cells, starting at
    // the root of the handler's layout.
    GUI::CWidgetLayoutCell* box = FindNativeCell<CGUISysStringEditBox>(
        loaded.factory->GetHandler().GetHandlerState().rootLayoutParent);
    ASSERT_NE(box, nullptr);
    // The markup gives no size, so this is what the box gets by itself.
    EXPECT_EQ(box->GetPresetSize(), Core::C2DSize(100, 20));
}

// A knob frame: a dark disc with a light pointer at the angle of the frame.
void PaintKnobFrames(cairo_t* cr, int size, int frames)
{
    for (int i = 0; i < frames; ++i)
    {
        // Frame i begins at row size * i. With a size of 40 the centres lie at rows 20, 60, 100
        // and so on, and the radius of 18 leaves a rim of 2 pixels around the disc.
        const double cx = size / 2.0, cy = size * i + size / 2.0, radius = size / 2.0 - 2;
        cairo_set_source_rgb(cr, 0.15, 0.15, 0.18);
        cairo_paint_with_alpha(cr, 0);
        cairo_arc(cr, cx, cy, radius, 0, 6.2832);
        cairo_fill(cr);
        // The pointer turns through 270 degrees. As cairo's y axis points down, angles grow
        // clockwise: of 31 frames, frame 0 at 135 degrees points down and left, frame 15 at 270
        // straight up, and frame 30 at 405 down and right. At least two frames are needed, because
        // the last index is the divisor.
        const double angle = (0.75 + 1.5 * double(i) / double(frames - 1)) * 3.14159;
        cairo_set_source_rgb(cr, 0.95, 0.75, 0.2);
        cairo_set_line_width(cr, 3);
        cairo_move_to(cr, cx, cy);
        cairo_line_to(cr, cx + radius * 0.85 * std::cos(angle), cy + radius * 0.85 * std::sin(angle));
        cairo_stroke(cr);
    }
}

TEST_F(ParamWidgets, AControlPanelOfKnobsSlidersMetersAndTexts)
{
    TARSK_REQUIRE_XVFB();
    // The height has to match the 31 frames named by "images_count" in the markup, which makes a
    // strip of 40 x 1240.
    const std::string knob = m_pictures.Draw("knob.png", 40, 40 * 31, [](cairo_t* cr) {
        // The ground is painted once for the whole strip, before the frames are drawn on top of
        // it.
        cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
        cairo_paint(cr);
        PaintKnobFrames(cr, 40, 31);
    });
    const std::string track = m_pictures.Solid("track.png", 120, 8, {0.35, 0.35, 0.4});
    const std::string selected = m_pictures.Solid("track_selected.png", 120, 8, {0.2, 0.7, 0.3});
    const std::string thumb = m_pictures.Solid("thumb.png", 10, 18, {0.95, 0.95, 0.95});
    SLoaded loaded;
    // Knob, slider and the first value text share "gain"; the meter and the text control share
    // "level". The defaults of 0.25 and 0.5 give the numbers expected further down.
    Load(loaded,
         R"(<PARAM id="gain" min="0" max="1" default="0.25"/><PARAM id="level" min="0" max="1" default="0.5"/>)"
         R"(<ROW h_margin="8" v_margin="8" spacing="10">)"
         R"(<COLUMN spacing="4"><TEXT value="Drive" text_color="#FFFFFF" font_size="12"/>)"
         R"(<IMAGE_PARAM_KNOB id="drive" param_id="gain" images_count="31" image=")" + knob + R"("/>)"
         R"(<PARAM_TEXT param_id="gain" text_color="#F0C030" value_format=".2" content="{value}" width="40"/></COLUMN>)"
         R"(<COLUMN spacing="6"><TEXT value="Output level" text_color="#FFFFFF"/>)"
         R"(<IMAGE_PARAM_SLIDER param_id="gain" orientation="horizontal" image=")" + track +
             R"(" image_selected=")" + selected + R"(" thumb_image=")" + thumb + R"("/>)"
         R"(<IMAGE_PARAM_LINEAR_METER param_id="level" orientation="horizontal" image=")" + track +
             R"(" image_selected=")" + selected + R"("/>)"
         R"(<PARAM_TEXT_CONTROL param_id="level" text_color="#80C0FF" width="60"/></COLUMN></ROW>)"
         R"(<TOOLTIP text="Turn me"/>)",
         {}, R"(background_color="#202028")");
    ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
    ASSERT_TRUE(WaitForPaint(loaded.host));
    WidgetTest::Pump(20);
    // Kept for looking at; the checks below read single pixels.
    WidgetTest::SavePicture(m_pHostDisplay, m_Host, "ParamWidgets-ControlPanel");

    // The meter's track is filled up to its position from the selected image.
    auto* meter = loaded.Widget<CGUIImageParamLinearMeter>();
    ASSERT_NE(meter, nullptr);
    Layout::CGroupLayoutCell* cell = loaded.CellOf(meter);
    ASSERT_NE(cell, nullptr);
    // The meter sits inside nested rows and columns, so its place is taken from the layout and not
    // written down as numbers.
    const Core::C2DPoint origin = cell->GetPosition();
    // The track is 120 wide and the level 0.5, so the fill ends near 60: 20 lies well inside it
    // and 100 well outside. Row 4 is the middle of the 8 pixels.
    const WidgetTest::SPixel filled = PixelOf(loaded.host, origin.x + 20, origin.y + 4);
    const WidgetTest::SPixel empty = PixelOf(loaded.host, origin.x + 100, origin.y + 4);
    // The selected picture has about 179 of green against 51 of red, a gap far above 60, while the
    // plain track has about 89 of green, below 120. The margins spare the test from depending on
    // exact rounding.
    EXPECT_GT(filled.g, filled.r + 60);
    EXPECT_LT(empty.g, 120);
    // The value text shows the parameter with two decimals.
    auto* text = loaded.Widget<CGUIParamTextWidget>();
    ASSERT_NE(text, nullptr);
    // Confirms that the default reached the parameter, so the text checked next was formatted from
    // 0.25.
    EXPECT_EQ(loaded.Find("gain")->GetValue(), 0.25);
    EXPECT_STREQ(text->GetTextViewer().GetValue(), "0.25");
}

TEST_F(ParamWidgets, MetersShowTheirFrameAndTakeNoMouseUnlessAsked)
{
    TARSK_REQUIRE_XVFB();
    const std::string strip = m_pictures.Strip("meter.png", 20, 20, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    SLoaded loaded;
    // The first meter leaves mouse sensitivity out and the second asks for it, so the two differ
    // in the property tested.
    Load(loaded, R"(<PARAM id="level" min="0" max="1" default="1"/>)"
                 R"(<IMAGE_PARAM_METER id="m" param_id="level" images_count="3" image=")" + strip + R"("/>)"
                 R"(<IMAGE_PARAM_METER param_id="level" mouse_sensitive="true" image=")" + strip + R"("/>)",
         {"m.value"});
    ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
    auto* meter = loaded.Widget<CGUIImageParamMeter>(0);
    ASSERT_NE(meter, nullptr);
    EXPECT_FALSE(meter->AcceptsMouse());
    EXPECT_TRUE(loaded.Widget<CGUIImageParamMeter>(1)->AcceptsMouse());
    // The strip is 20 x 60 and has three frames, so the meter is one frame high.
    EXPECT_EQ(meter->GetMeterGraphics().GetSize(), Core::C2DSize(20, 20));
    // The value is read-only and follows the parameter.
    EXPECT_EQ(loaded.Find("m.value"), nullptr);
    auto* value = loaded.Find<DataModel::IConstCaptureParam>("m.value");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->GetValue(), 1.0);
    ASSERT_TRUE(WaitForPaint(loaded.host));
    // Meters are placed by the layout, so the pixel checks start from the position of the cell.
    const Core::C2DPoint origin = loaded.CellOf(meter)->GetPosition();
    EXPECT_TRUE(IsColor(PixelOf(loaded.host, origin.x + 10, origin.y + 10), 0, 0, 255));
    loaded.Find("level")->SetValue(0.0);
    // The exposed value follows at once, without any events being pumped; only the picture below
    // needs waiting for.
    EXPECT_EQ(value->GetValue(), 0.0);
    ASSERT_TRUE(WidgetTest::PumpUntil(
        [&] { return IsColor(PixelOf(loaded.host, origin.x + 10, origin.y + 10), 255, 0, 0); }));
}

TEST_F(ParamWidgets, ToggleSwitchIsPushedWhileHeldAndMenuButtonsFormatTheirEntries)
{
    TARSK_REQUIRE_XVFB();
    const std::string up = m_pictures.Solid("up.png", 16, 12, {1, 0, 0});
    const std::string down = m_pictures.Solid("down.png", 16, 12, {0, 1, 0});
    SLoaded loaded;
    // All three elements work on the same parameter, but "pushed" is referenced for the switch
    // alone.
    Load(loaded, R"(<PARAM id="p" max="1"/>)"
                 R"(<IMAGE_PARAM_TOGGLE_SWITCH id="t" param_id="p" image=")" + up + R"(" image_pushed=")" + down + R"("/>)"
                 R"(<IMAGE_PARAM_MENU_BUTTON param_id="p" image=")" + up + R"(" value_format=".3" content="{value} dB"/>)"
                 R"(<INVISIBLE_PARAM_MENU_BUTTON param_id="p" width="30" height="10"/>)",
         {"t.pushed"});
    ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
    auto* toggle = loaded.Widget<CGUIImageParamToggleSwitch>();
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->GetImages().GetSize(), Core::C2DSize(16, 12));
    auto* pushed = loaded.Find<DataModel::IConstCaptureParam>("t.pushed");
    ASSERT_NE(pushed, nullptr);
    ASSERT_TRUE(WaitForPaint(loaded.host));
    const Core::C2DPoint origin = loaded.CellOf(toggle)->GetPosition();
    // The point is the middle of the 16 x 12 picture, which is red while the switch is up.
    EXPECT_TRUE(IsColor(PixelOf(loaded.host, origin.x + 8, origin.y + 6), 255, 0, 0));

    // The control is pushed directly, without a mouse event. While it is held, the parameter
    // stands at its maximum of 1 and the pushed picture is drawn.
    toggle->GetUserControl().Push();
    EXPECT_EQ(loaded.Find("p")->GetValue(), 1.0);
    EXPECT_EQ(pushed->GetValue(), 1.0);
    ASSERT_TRUE(WidgetTest::PumpUntil(
        [&] { return IsColor(PixelOf(loaded.host, origin.x + 8, origin.y + 6), 0, 255, 0); }));
    toggle->GetUserControl().Release();
    // Letting go takes the parameter back to 0, so the switch does not latch.
    EXPECT_EQ(loaded.Find("p")->GetValue(), 0.0);
    EXPECT_EQ(pushed->GetValue(), 0.0);

    auto* menu = loaded.Widget<CGUIImageParamDropDownList>();
    ASSERT_NE(menu, nullptr);
    const auto& converter = menu->GetAction().GetTextViewer().GetConverter();
    // The ".3" of the markup is completed to a printf format: a value of 0.5 would read 0.500, and
    // the template then adds the unit.
    EXPECT_STREQ(converter.GetFormat(), "%.3f");
    EXPECT_STREQ(converter.GetTemplate(), "{value} dB");
    EXPECT_EQ(menu->GetAction().GetControl().GetParam(), loaded.Find("p"));
    auto* invisible = loaded.Widget<CGUIInvisibleParamDropDownList>();
    ASSERT_NE(invisible, nullptr);
    // An invisible button has no picture to take a size from, so the cell gets the width and
    // height of the markup.
    EXPECT_EQ(loaded.CellOf(invisible)->GetPresetSize(), Core::C2DSize(30, 10));
}

}  // namespace

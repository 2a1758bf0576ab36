// The factory default skin as the user sees it, in the editor over the real stereo and mono cores: it loads
// without a message and fits a laptop screen; the equaliser graphs put frequencies on a logarithmic axis that
// grid, labels and curves share; every text fits its place whatever value it shows; the knobs take a
// 200-pixel drag for their whole range; a right click on a control opens its MIDI and automation menu; a
// running analyser draws its spectrum. The skin's pictures are those the build draws into the factory data
// folder.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fstream>
#include <map>
#include "SkinEngine/ObjectKindTexts.h"
#include "StereoCoreFixture.h"
#include "datamodel/CaptureInterfaces.h"
#include "gui/GUITestResponder.h"
#include "gui/LightWidget.h"
#include "gui/LightWidgetAdapter.h"
#include "gui/TextLightWidget.h"
#include "gui/graphics/Font.h"
#include "gui/graphics/TextDrawer.h"
#include "plugin-ui/AudioPluginSkinGUI.h"
#include "skin-ui/GUISkinWidget.h"
#include "tests/plugin-ui/OnScreenSupport.h"
#include "tests/support/XTestInput.h"
#include "tests/support/XvfbServer.h"
#include "widgets/BoundParam.h"
#include "widgets/CurveGraph.h"
#include "widgets/GUIImageParamKnob.h"
#include "widgets/GUIParamTextControl.h"
#include "widgets/GUIRuler.h"
#include "widgets/ImageGroupBox.h"
#include "widgets/ParamMeters.h"
#include "widgets/StringViewers.h"

namespace PublicationTest
{
namespace
{

// The factory data folder of the stereo module, which the build fills (none in a build without the modules).
#ifndef TARSK_FACTORY_SKINS_DIR
#define TARSK_FACTORY_SKINS_DIR ""
#endif
const std::string kFactorySkinsFolder = TARSK_FACTORY_SKINS_DIR;
const std::string kFactorySkin = kFactorySkinsFolder + "/default.xml";

struct SBuild
{
    const char* name;
    bool mono;
};

std::string BuildName(const ::testing::TestParamInfo<SBuild>& info)
{
    return info.param.name;
}

// Every light widget of a tree, parents before children, with its position in the host.
void ForEachLightWidget(GUI::ILightWidget& widget, const std::function<void(GUI::ILightWidget&)>& visit)
{
    visit(widget);
    std::unique_ptr<GUI::ILightWidgetIterator> children(widget.CreateChildrenIterator());
    for (bool more = children && children->First(); more; more = children->Next())
        if (GUI::ILightWidget* child = children->GetCurrent())
            ForEachLightWidget(*child, visit);
}

class FactorySkin : public ::testing::TestWithParam<SBuild>
{
protected:
    void SetUp() override
    {
        if (kFactorySkinsFolder.empty())
            GTEST_SKIP() << "this build makes no factory data";
        TARSK_REQUIRE_XVFB();
        m_input = std::make_unique<TarskTest::CXTestInput>();
        static Display* display = XOpenDisplay(nullptr);
        m_display = display;
        ASSERT_NE(m_display, nullptr);
        m_host = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1300, 800, 0, 0, 0);
        XMapWindow(m_display, m_host);
        XSync(m_display, False);
        m_core = std::make_unique<SStereoCore>(std::string(), nullptr, GetParam().mono);
        m_gui.Connect(&m_core->core->GetGUIConnections());
        ASSERT_TRUE(m_gui.Open(reinterpret_cast<void*>(m_host)));
        m_gui.SetVisible(true);
        const bool loaded = m_gui.BuildModelAndLoadSkin(kFactorySkin);
        // The load report's progress lines are information; anything else is a fault of the skin.
        const auto& records = m_gui.GetLoadLog().GetRecords();
        for (int32_t i = 0; i < records.GetSize(); ++i)
            if (records[i].kind != Core::IMessageLog::kInformation)
                ADD_FAILURE() << records[i].text.GetCString();
        ASSERT_TRUE(loaded);
        m_gui.SetChangedSincePresetLoaded(false);
    }
    void TearDown() override
    {
        m_gui.Close();
        m_gui.Connect(nullptr);
        m_core.reset();
        if (m_display)
        {
            XDestroyWindow(m_display, m_host);
            XSync(m_display, False);
        }
    }

    // The skin's light widgets: the root that the skin widget's adapter hosts.
    GUI::ILightWidget* Root()
    {
        AppEngine::CGUISkinWidget* skin = m_gui.GetSkinWidget();
        if (!skin)
            return nullptr;
        std::unique_ptr<GUI::IWidgetIterator> children(skin->CreateChildrenIterator());
        for (bool more = children && children->First(); more; more = children->Next())
            if (auto* adapter = dynamic_cast<GUI::CLightWidgetAdapter*>(children->GetCurrent()))
                return adapter->GetRootLightWidget();
        return nullptr;
    }
    std::vector<GUI::ILightWidget*> Widgets()
    {
        std::vector<GUI::ILightWidget*> widgets;
        if (GUI::ILightWidget* root = Root())
            ForEachLightWidget(*root, [&](GUI::ILightWidget& widget) { widgets.push_back(&widget); });
        return widgets;
    }

    // Stands in for the user: no modal box or menu waits for a click.
    GUI::CGUITestResponder m_responder;
    // The skin's object of a plug-in input, as the controls bound to it see it.
    DataModel::ICaptureParam* Input(int32_t index)
    {
        const std::string id = "dsp.input" + std::to_string(index);
        return AppEngine::FindObjectById<DataModel::ICaptureParam>(
            m_gui.GetSkinWidget()->GetModel().GetObjects(), id.c_str(), false);
    }
    // The widget of the given kind bound to a plug-in input: found by parameter, not by place.
    template <class TWidget>
    TWidget* Control(int32_t input)
    {
        DataModel::ICaptureParam* param = Input(input);
        if (!param)
            return nullptr;
        for (GUI::ILightWidget* widget : Widgets())
            if (auto* found = dynamic_cast<TWidget*>(widget))
                if (DataModel::GUIWidgets::GetBoundParamObject(*widget) == dynamic_cast<const void*>(param))
                    return found;
        return nullptr;
    }
    // The centre of a widget on the screen (the host window lies at the screen's origin).
    static Core::C2DPoint Centre(GUI::ILightWidget& widget)
    {
        const Core::C2DPoint position = widget.GetPositionInHost();
        const Core::C2DSize size = widget.GetSize();
        return Core::C2DPoint(position.x + size.width / 2, position.y + size.height / 2);
    }
    void RightClickAt(const Core::C2DPoint& point)
    {
        m_input->MovePointer(point.x, point.y);
        PluginUITest::Pump();
        m_input->Click(3);
        m_input->Sync();
    }
    const GUI::CGUITestRecord* WaitForMenu()
    {
        PluginUITest::PumpUntil([this] { return !m_responder.GetRecords().empty(); });
        const GUI::CGUITestRecord* record = m_responder.GetLastRecord();
        return record && record->kind == GUI::CGUITestRecord::kMenu ? record : nullptr;
    }
    static std::vector<std::string> Titles(const GUI::CGUITestRecord& menu)
    {
        std::vector<std::string> titles;
        for (const GUI::CGUITestItem& item : menu.items)
            titles.emplace_back(item.separator ? "-" : item.title.GetCString());
        return titles;
    }

    // The pixels of a rectangle of the editor as the screen shows them (0xRRGGBB, row by row).
    std::vector<uint32_t> Capture(const Core::C2DPoint& at, const Core::C2DSize& size)
    {
        XSync(m_display, False);
        std::vector<uint32_t> pixels;
        XImage* image = XGetImage(m_display, m_host, at.x, at.y, unsigned(size.width), unsigned(size.height),
                                  AllPlanes, ZPixmap);
        if (!image)
            return pixels;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                pixels.push_back(uint32_t(XGetPixel(image, x, y) & 0xFFFFFF));
        XDestroyImage(image);
        return pixels;
    }
    // The graph drawing a curve of the plug-in.
    DataModel::GUIWidgets::CGUICurveViewer* CurveGraph(const char* curveId)
    {
        auto* curve = AppEngine::FindObjectById<DataModel::IConstCaptureCurve>(
            m_gui.GetSkinWidget()->GetModel().GetObjects(), curveId, false);
        if (!curve)
            return nullptr;
        for (GUI::ILightWidget* widget : Widgets())
            if (auto* graph = dynamic_cast<DataModel::GUIWidgets::CGUICurveViewer*>(widget))
                if (const DataModel::IConstCaptureCurve* shown = graph->GetCurveViewer().GetCurve())
                    if (dynamic_cast<const void*>(shown) == dynamic_cast<const void*>(curve))
                        return graph;
        return nullptr;
    }

    // Made once the test server runs.
    std::unique_ptr<TarskTest::CXTestInput> m_input;
    Display* m_display = nullptr;
    Window m_host = 0;
    std::unique_ptr<SStereoCore> m_core;
    Tarsk::Audio::Plugin::CAudioPluginSkinGUI m_gui;
};

TEST_P(FactorySkin, LoadsWithoutAMessageAndFitsALaptopScreen)
{
    int32_t width = 0, height = 0;
    m_gui.GetSize(width, height);
    // 1366 x 768 less a host's title bar, menus and panels.
    EXPECT_LE(width, 1200);
    EXPECT_LE(height, 700);
    EXPECT_GE(width, 1000);
    // Every widget lies inside the editor.
    const std::vector<GUI::ILightWidget*> widgets = Widgets();
    ASSERT_GT(widgets.size(), 100u);
    for (GUI::ILightWidget* widget : widgets)
    {
        const Core::C2DPoint position = widget->GetPositionInHost();
        const Core::C2DSize size = widget->GetSize();
        EXPECT_TRUE(position.x >= 0 && position.y >= 0 && position.x + size.width <= width &&
                    position.y + size.height <= height)
            << position.x << "," << position.y << " " << size.width << "x" << size.height;
    }
}

// The panels stand on one grid: every row of panels starts and ends at the editor's margins, with equal
// gutters between panels and between rows.
TEST_P(FactorySkin, PanelsLineUpWithEqualGutters)
{
    int32_t width = 0, height = 0;
    m_gui.GetSize(width, height);
    std::vector<Core::C2DRectangle> boxes;
    for (GUI::ILightWidget* widget : Widgets())
        if (dynamic_cast<DataModel::GUIWidgets::CGUIImageGroupBox*>(widget))
            boxes.emplace_back(widget->GetPositionInHost(), widget->GetSize());
    // The panels: the boxes inside no other box (the graphs' screens lie inside their panels).
    auto inside = [](const Core::C2DRectangle& a, const Core::C2DRectangle& b)
    {
        return &a != &b && a.GetLeft() >= b.GetLeft() && a.GetTop() >= b.GetTop() &&
               a.GetRight() <= b.GetRight() && a.GetBottom() <= b.GetBottom();
    };
    std::map<int32_t, std::vector<Core::C2DRectangle>> rows;
    for (const Core::C2DRectangle& box : boxes)
        if (std::none_of(boxes.begin(), boxes.end(),
                         [&](const Core::C2DRectangle& other) { return inside(box, other); }))
            rows[box.GetTop()].push_back(box);
    ASSERT_EQ(rows.size(), 4u) << "input to output, pre equaliser, distortion, post equaliser";
    constexpr int32_t kMargin = 6;
    int32_t previousBottom = -1;
    for (auto& [top, row] : rows)
    {
        SCOPED_TRACE(top);
        std::sort(row.begin(), row.end(),
                  [](const auto& a, const auto& b) { return a.GetLeft() < b.GetLeft(); });
        EXPECT_EQ(row.front().GetLeft(), kMargin);
        EXPECT_EQ(row.back().GetRight(), width - kMargin);
        for (size_t i = 1; i < row.size(); ++i)
        {
            EXPECT_EQ(row[i].GetLeft() - row[i - 1].GetRight(), kMargin);
            EXPECT_EQ(row[i].GetHeight(), row[0].GetHeight());
        }
        if (previousBottom >= 0)
        {
            EXPECT_EQ(top - previousBottom, kMargin);
        }
        previousBottom = row[0].GetBottom();
    }
    EXPECT_LE(previousBottom, height - kMargin);
}

// Every output the effect publishes has its place, once: each meter reading (levels, peak holds, gain
// reductions, the distortion's level and amount) drives one meter, so the mono build shows one bar per
// level meter and the stereo build two.
TEST_P(FactorySkin, EveryMeterReadingOfTheBuildHasOneMeter)
{
    const AppEngine::IConstAppObjectsDictionary& objects = m_gui.GetSkinWidget()->GetModel().GetObjects();
    std::map<const void*, int32_t> readings;
    for (int32_t k = 0;; ++k)
    {
        const std::string id = "dsp.private_output" + std::to_string(k);
        auto* reading = AppEngine::FindObjectById<DataModel::IConstCaptureParam>(objects, id.c_str(), false);
        if (!reading)
            break;
        readings[dynamic_cast<const void*>(reading)] = k;
    }
    EXPECT_EQ(readings.size(), GetParam().mono ? 17u : 29u);
    std::map<int32_t, int> meters;
    for (GUI::ILightWidget* widget : Widgets())
        if (dynamic_cast<DataModel::GUIWidgets::CGUIImageParamMeter*>(widget))
        {
            const auto found = readings.find(DataModel::GUIWidgets::GetBoundParamObject(*widget));
            if (found != readings.end())
                ++meters[found->second];
        }
    for (const auto& [reading, index] : readings)
        EXPECT_EQ(meters[index], 1) << "dsp.private_output" << index;
}

// A right click on a control opens its parameter's MIDI and automation menu and leaves the value as it is
// (the reset is the Alt-click's); on the editor's background it opens the main menu.
TEST_P(FactorySkin, ARightClickOpensTheControlsParameterMenuOrOnTheBackgroundTheMainMenu)
{
    ASSERT_TRUE(m_input && m_input->IsValid());
    DataModel::ICaptureParam* inGain = Input(1);
    ASSERT_NE(inGain, nullptr);
    auto* knob = Control<DataModel::GUIWidgets::CGUIImageParamKnob>(1);
    ASSERT_NE(knob, nullptr);
    inGain->SetValue(6.0);
    PluginUITest::Pump();

    RightClickAt(Centre(*knob));
    const GUI::CGUITestRecord* menu = WaitForMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Titles(*menu), (std::vector<std::string>{"MIDI Learn", "MIDI Unlearn", "Enable Automation",
                                                       "Control Settings...", "All Controls Settings...", "-",
                                                       "Inputs are always automatable by the host"}));
    PluginUITest::Pump();
    EXPECT_DOUBLE_EQ(inGain->GetValue(), 6.0) << "the right click does not reset the knob";

    // The editor's background: its margin above the first panel, and a panel's empty title row.
    for (const Core::C2DPoint point : {Core::C2DPoint(2, 2), Core::C2DPoint(600, 140)})
    {
        SCOPED_TRACE(std::to_string(point.x) + "," + std::to_string(point.y));
        m_responder.ClearRecords();
        RightClickAt(point);
        menu = WaitForMenu();
        ASSERT_NE(menu, nullptr);
        const std::vector<std::string> titles = Titles(*menu);
        EXPECT_NE(std::find(titles.begin(), titles.end(), "Global Settings..."), titles.end());
        EXPECT_NE(std::find(titles.begin(), titles.end(), "About"), titles.end());
    }
}

// Relative luminance of a colour (0xRRGGBB), for contrast ratios.
double Luminance(uint32_t colour)
{
    double sum = 0;
    const double weights[3] = {0.2126, 0.7152, 0.0722};
    for (int c = 0; c < 3; ++c)
    {
        const double v = double((colour >> (16 - 8 * c)) & 0xFF) / 255.0;
        sum += weights[c] * (v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return sum;
}

double Contrast(uint32_t a, uint32_t b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool IsCurveColour(uint32_t pixel)
{
    const uint32_t r = pixel >> 16, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return r > 200 && g > 130 && g < 210 && b < 120;
}

// The equalisers' graphs put 20 Hz to 20 kHz on a logarithmic axis: a narrow bell of the pre equaliser's
// third band peaks, in every decade, within 2 pixels of where the logarithm puts its frequency; the frequency
// labels name 100 Hz, 1 kHz and 10 kHz at those places, the gain labels the lines every 12 dB.
TEST_P(FactorySkin, EqualiserCurvesLabelsAndGridShareALogarithmicFrequencyAxis)
{
    DataModel::GUIWidgets::CGUICurveViewer* graph = CurveGraph("dsp.output_curve0");
    ASSERT_NE(graph, nullptr);
    const Core::C2DPoint at = graph->GetPositionInHost();
    const Core::C2DSize size = graph->GetSize();
    ASSERT_GT(size.width, 300);
    auto column = [&](double frequency) { return std::log10(frequency / 20.0) / 3.0 * (size.width - 1); };

    // The third band: frequency 23, bandwidth 24, gain 25.
    Input(24)->SetValue(0.1);
    Input(25)->SetValue(24.0);
    for (const double frequency : {50.0, 100.0, 400.0, 1000.0, 3000.0, 10000.0})
    {
        SCOPED_TRACE(frequency);
        Input(23)->SetValue(frequency);
        // The peak: the middle of the topmost row of the curve's colour, once the curve has moved there.
        double peak = -1;
        PluginUITest::PumpUntil(
            [&]
            {
                const std::vector<uint32_t> pixels = Capture(at, size);
                for (int y = 0; y < size.height && pixels.size() == size_t(size.width) * size_t(size.height);
                     ++y)
                {
                    int first = -1, last = -1;
                    for (int x = 0; x < size.width; ++x)
                        if (IsCurveColour(pixels[size_t(y) * size_t(size.width) + size_t(x)]))
                            (first < 0 ? first : last) = x, last = x;
                    if (first >= 0)
                    {
                        peak = (first + last) / 2.0;
                        break;
                    }
                }
                return std::abs(peak - column(frequency)) <= 2;
            });
        EXPECT_NEAR(peak, column(frequency), 2.0);
    }

    // The labels, and where the scales put them.
    std::map<std::string, int32_t> frequencyLabels, gainLabels;
    for (GUI::ILightWidget* widget : Widgets())
        if (auto* ruler = dynamic_cast<DataModel::GUIWidgets::CGUIRuler*>(widget))
        {
            const Core::C2DPoint rulerAt = widget->GetPositionInHost();
            if (rulerAt.y < at.y || rulerAt.y > at.y + size.height || rulerAt.x < at.x - 1 ||
                rulerAt.x > at.x + 8)
                continue;
            const bool vertical = widget->GetSize().height > widget->GetSize().width;
            for (const auto& label : ruler->GetRulerGraphics().ComputeLabels())
                (vertical ? gainLabels : frequencyLabels)[label.text] =
                    vertical ? rulerAt.y + label.coordinate : rulerAt.x + label.coordinate;
        }
    ASSERT_EQ(frequencyLabels.size(), 3u);
    for (const auto& [text, frequency] :
         {std::pair<std::string, double>{"100", 100}, {"1k", 1000}, {"10k", 10000}})
    {
        ASSERT_TRUE(frequencyLabels.count(text)) << text;
        // The ruler stands 3 pixels right of its lines, so that a label starts beside its line.
        EXPECT_NEAR(frequencyLabels[text] - 3, at.x + column(frequency), 1.0) << text;
    }
    std::vector<std::string> gains;
    for (const auto& [text, y] : gainLabels)
        gains.push_back(text);
    EXPECT_EQ(gains, (std::vector<std::string>{"-12", "-24", "0", "12", "24"}));
    // 12 dB apart, 0 dB in the middle.
    EXPECT_NEAR(gainLabels["0"], at.y + size.height / 2.0, 2.0);
    EXPECT_NEAR(gainLabels["-12"] - gainLabels["0"], gainLabels["0"] - gainLabels["12"], 1.0);
}

// Every text of the editor is at least 11 pixels tall, stands out from what lies behind it by a contrast
// of at least 4.5 to 1, and fits its place: fixed texts as they are, value texts with every value their
// parameter can show, the preset field with every factory preset's name.
TEST_P(FactorySkin, EveryTextIsLegibleAndFitsItsPlaceWithEveryValueItCanShow)
{
    int32_t width = 0, height = 0;
    m_gui.GetSize(width, height);
    PluginUITest::Pump(20);
    const std::vector<uint32_t> screen = Capture(Core::C2DPoint(0, 0), Core::C2DSize(width, height));
    ASSERT_EQ(screen.size(), size_t(width) * size_t(height));
    // What lies behind a widget: the commonest colour of its rectangle.
    auto background = [&](GUI::ILightWidget& widget)
    {
        const Core::C2DPoint at = widget.GetPositionInHost();
        const Core::C2DSize size = widget.GetSize();
        std::map<uint32_t, int> counts;
        for (int y = std::max(0, at.y); y < std::min(height, at.y + size.height); ++y)
            for (int x = std::max(0, at.x); x < std::min(width, at.x + size.width); ++x)
                ++counts[screen[size_t(y) * size_t(width) + size_t(x)]];
        uint32_t commonest = 0;
        int best = -1;
        for (const auto& [colour, count] : counts)
            if (count > best)
                best = count, commonest = colour;
        return commonest;
    };
    auto checkDrawer = [&](GUI::ILightWidget& widget, Graphics::CTextDrawer& drawer, const std::string& what)
    {
        const Graphics::IFont* font = drawer.GetFont();
        ASSERT_NE(font, nullptr) << what;
        EXPECT_GE(font->GetDescription().GetSize(), 11) << what;
        EXPECT_FALSE(font->GetDescription().IsSizeInPoints()) << what;
        const uint32_t text = drawer.GetTextColor() & 0xFFFFFF;
        // The drawer keeps the colour as 0x00BBGGRR.
        const uint32_t rgb = ((text & 0xFF) << 16) | (text & 0xFF00) | (text >> 16);
        EXPECT_GE(Contrast(rgb, background(widget)), 4.5) << what;
    };
    auto fits = [](GUI::ILightWidget& widget, Graphics::CTextDrawer& drawer, const std::string& text)
    {
        const Core::C2DSize needed = Graphics::MeasureTextSize(text.c_str(), drawer.GetFont(), nullptr);
        return needed.width <= widget.GetSize().width && needed.height <= widget.GetSize().height;
    };

    int texts = 0, values = 0;
    for (GUI::ILightWidget* widget : Widgets())
    {
        if (auto* label = dynamic_cast<GUI::LightWidgets::CTextLightWidget*>(widget))
        {
            const std::string text = label->m_Text.GetValue() ? label->m_Text.GetValue() : "";
            if (text.empty())
                continue;
            ++texts;
            checkDrawer(*widget, label->m_Drawer, text);
            EXPECT_TRUE(fits(*widget, label->m_Drawer, text)) << "\"" << text << "\" is clipped";
        }
        else if (auto* value = dynamic_cast<DataModel::GUIWidgets::CGUIParamTextWidget*>(widget))
        {
            const DataModel::IConstCaptureParam* param = value->GetTextViewer().GetParam();
            ASSERT_NE(param, nullptr);
            const DataModel::Objects::IConstParamInfo& info = param->GetInfo();
            ++values;
            checkDrawer(*widget, value->GetDrawer(), info.GetName());
            // Every value a whole-number setting takes; for the others a fine sweep, evenly and, where the
            // range allows, logarithmically spaced.
            std::vector<double> candidates = {info.GetMin(), info.GetMax(), info.GetDefault()};
            const bool whole = info.GetType() != DataModel::Objects::kParamTypeReal;
            const int steps = whole ? int(info.GetMax() - info.GetMin()) : 2000;
            for (int i = 0; i <= steps; ++i)
            {
                const double share = double(i) / std::max(1, steps);
                candidates.push_back(info.GetMin() + share * (info.GetMax() - info.GetMin()));
                if (!whole && info.GetMin() > 0)
                    candidates.push_back(info.GetMin() * std::pow(info.GetMax() / info.GetMin(), share));
            }
            std::string widest;
            int widestWidth = -1;
            for (const double candidate : candidates)
            {
                char* text = nullptr;
                value->GetTextViewer().GetConverter().ValueToText(&text, candidate);
                const std::string shown = text ? text : "";
                delete[] text;
                const int w =
                    Graphics::MeasureTextSize(shown.c_str(), value->GetDrawer().GetFont(), nullptr).width;
                if (w > widestWidth)
                    widestWidth = w, widest = shown;
            }
            EXPECT_TRUE(fits(*widget, value->GetDrawer(), widest))
                << info.GetName() << ": \"" << widest << "\" is clipped (" << widestWidth << " pixels in "
                << widget->GetSize().width << ")";
        }
        else if (auto* name = dynamic_cast<DataModel::GUIWidgets::CGUIStringViewer*>(widget))
        {
            checkDrawer(*widget, name->GetDrawer(), "preset name");
            std::ifstream presets(std::string(TARSK_TEST_DATA_DIR) +
                                  "/../../fulminor/factory/FactoryPresets.txt");
            int count = 0;
            for (std::string line; std::getline(presets, line);)
            {
                if (line.empty() || line[0] != '[' || line.find(']') == std::string::npos)
                    continue;
                std::string preset = line.substr(1, line.find(']') - 1);
                preset = preset.substr(preset.rfind('/') == std::string::npos ? 0 : preset.rfind('/') + 1);
                ++count;
                EXPECT_TRUE(fits(*widget, name->GetDrawer(), preset)) << "\"" << preset << "\" is clipped";
            }
            EXPECT_GT(count, 20);
        }
    }
    EXPECT_GT(texts, 100);
    EXPECT_GT(values, 80);
    PluginUITest::SaveScreen(GetParam().mono ? "factory-skin-mono" : "factory-skin-stereo", 0, 0, width,
                             height);
}

// A knob's whole range takes a 200-pixel drag, a tenth of it with Shift, and it moves by the pixel: no
// coarse steps of its picture's frames.
TEST_P(FactorySkin, AKnobTakesA200PixelDragForItsRangeAndMovesByThePixel)
{
    ASSERT_TRUE(m_input && m_input->IsValid());
    // Drive: a real setting in the middle of the editor, with room to drag either way.
    auto* knob = Control<DataModel::GUIWidgets::CGUIImageParamKnob>(60);
    ASSERT_NE(knob, nullptr);
    DataModel::ICaptureParam* drive = Input(60);
    const double min = drive->GetInfo().GetMin(), max = drive->GetInfo().GetMax();
    const Core::C2DPoint centre = Centre(*knob);
    // Each drag starts at another side of the knob: two presses at one place would make a double click.
    int side = -1;
    auto drag = [&](int pixels, bool fine)
    {
        side = -side;
        const int x = centre.x + side * 10;
        m_input->MovePointer(x, centre.y);
        PluginUITest::Pump();
        if (fine)
            m_input->PressKey(XK_Shift_L);
        m_input->PressButton(1);
        m_input->Sync();
        PluginUITest::Pump();
        const int direction = pixels < 0 ? -1 : 1;
        for (int moved = 0; moved != pixels;)
        {
            moved += direction * std::min(10, std::abs(pixels - moved));
            m_input->MovePointer(x, centre.y + moved);
            m_input->Sync();
            PluginUITest::Pump(2);
        }
        m_input->ReleaseButton(1);
        if (fine)
            m_input->ReleaseKey(XK_Shift_L);
        m_input->Sync();
        PluginUITest::Pump();
    };
    auto position = [&] { return knob->GetControl().GetPosition(); };

    drive->SetValue(max);
    PluginUITest::Pump();
    drag(200, false);
    EXPECT_NEAR(drive->GetValue(), min, 1e-9 * (max - min)) << "200 pixels down: from the top to the bottom";
    drag(-100, false);
    EXPECT_NEAR(position(), 0.5, 0.011);
    const double half = position();
    drag(-1, false);
    EXPECT_NEAR(position() - half, 1.0 / 200, 0.002) << "one pixel, one two-hundredth";
    const double before = position();
    drag(-200, true);
    EXPECT_NEAR(position() - before, 0.1, 0.011) << "with Shift, 200 pixels move a tenth";

    // Ctrl and a click: back to the default.
    m_input->MovePointer(centre.x, centre.y);
    m_input->PressKey(XK_Control_L);
    m_input->Click(1);
    m_input->ReleaseKey(XK_Control_L);
    m_input->Sync();
    EXPECT_TRUE(PluginUITest::PumpUntil([&] { return drive->GetValue() == drive->GetInfo().GetDefault(); }));
}

// The analyser's spectrum shows behind the curve while the analyser runs, and only then.
TEST_P(FactorySkin, TheSpectraShowWhileTheirAnalysersRun)
{
    for (const auto& [curve, analysis] :
         {std::pair<const char*, int32_t>{"dsp.output_curve9", 33}, {"dsp.output_curve24", 86}})
    {
        SCOPED_TRACE(curve);
        DataModel::GUIWidgets::CGUICurveViewer* spectrum = CurveGraph(curve);
        ASSERT_NE(spectrum, nullptr);
        EXPECT_FALSE(spectrum->IsVisible());
        Input(analysis)->SetValue(1);
        EXPECT_TRUE(PluginUITest::PumpUntil([&] { return spectrum->IsVisible(); }));
        Input(analysis)->SetValue(0);
        EXPECT_TRUE(PluginUITest::PumpUntil([&] { return !spectrum->IsVisible(); }));
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, FactorySkin,
                         ::testing::Values(SBuild{"Stereo", false}, SBuild{"Mono", true}), BuildName);

}  // namespace
}  // namespace PublicationTest

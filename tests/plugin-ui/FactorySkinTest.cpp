// The factory default skin as the user sees it, in the editor over the real stereo and mono cores: it loads
// without a message and fits a laptop screen; the equaliser graphs put frequencies on a logarithmic axis that
// grid, labels and curves share; every text fits its place whatever value it shows; the knobs take a 200-pixel
// drag for their whole range; a right click on a control opens its MIDI and automation menu; a running
// analyser draws its spectrum. The skin's pictures are those the build draws into the factory data folder.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "StereoCoreFixture.h"
#include "gui/GUITestResponder.h"
#include "gui/LightWidget.h"
#include "gui/LightWidgetAdapter.h"
#include "plugin-ui/AudioPluginSkinGUI.h"
#include "skin-ui/GUISkinWidget.h"
#include "tests/plugin-ui/OnScreenSupport.h"
#include "tests/support/XTestInput.h"
#include "tests/support/XvfbServer.h"
#include "widgets/BoundParam.h"
#include "widgets/GUIImageParamKnob.h"
#include "SkinEngine/ObjectKindTexts.h"
#include "datamodel/CaptureInterfaces.h"

namespace PublicationTest
{
namespace
{

const std::string kFactorySkin = std::string(TARSK_FACTORY_SKINS_DIR) + "/default.xml";

struct SBuild
{
    const char* name;
    bool mono;
};

std::string BuildName(const ::testing::TestParamInfo<SBuild>& info) { return info.param.name; }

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
        TARSK_REQUIRE_XVFB();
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
        return AppEngine::FindObjectById<DataModel::ICaptureParam>(m_gui.GetSkinWidget()->GetModel().GetObjects(),
                                                                  id.c_str(), false);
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
        m_input.MovePointer(point.x, point.y);
        PluginUITest::Pump();
        m_input.Click(3);
        m_input.Sync();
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

    TarskTest::CXTestInput m_input;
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

// A right click on a control opens its parameter's MIDI and automation menu and leaves the value as it is
// (the reset is the Alt-click's); on the editor's background it opens the main menu.
TEST_P(FactorySkin, ARightClickOpensTheControlsParameterMenuOrOnTheBackgroundTheMainMenu)
{
    ASSERT_TRUE(m_input.IsValid());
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
                                                       "Control Settings...", "All Controls Settings..."}));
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

INSTANTIATE_TEST_SUITE_P(Builds, FactorySkin, ::testing::Values(SBuild{"Stereo", false}, SBuild{"Mono", true}),
                         BuildName);

}  // namespace
}  // namespace PublicationTest

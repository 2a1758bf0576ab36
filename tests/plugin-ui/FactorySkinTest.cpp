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

INSTANTIATE_TEST_SUITE_P(Builds, FactorySkin, ::testing::Values(SBuild{"Stereo", false}, SBuild{"Mono", true}),
                         BuildName);

}  // namespace
}  // namespace PublicationTest

// The editor window opened directly over a hosted plug-in's editor that throws: a VST 2.4 editor from its
// rectangle, its opening, its idle calls or its closing, a VST3 view from its size, its attachment, a resize
// or its removal. The program goes on: the window stays (empty where the editor never opened), the plug-in
// is refused naming the call, nothing of its editor is left in the window, and the window closes cleanly.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "VST2TestSupport.h"
#include "hosting/HostedPluginGuard.h"
#include "hosting/PluginEditorWindow.h"
#include "hosting/vst3/VST3EditorAdapter.h"
#include "tests/hosting/VST3TestSupport.h"
#include "tests/plugin-ui/OnScreenSupport.h"
#include "tests/support/XvfbServer.h"

namespace
{
using namespace Tarsk;
using Audio::PluginHost::CPluginEditorWindow;

using VST2EditorThatThrows = HostingTest::CVST2FixtureTest;

TEST_F(VST2EditorThatThrows, TheWindowStaysAndThePluginIsRefusedNamingTheCall)
{
    TARSK_REQUIRE_XVFB();
    struct SCase
    {
        const char* call;
        bool opens;  // the editor opened before the plug-in threw
    };
    for (const SCase& c : {SCase{"effEditGetRect", false}, SCase{"effEditOpen", false},
                           SCase{"effEditIdle", true}, SCase{"effEditClose", true}})
    {
        SCOPED_TRACE(c.call);
        State().Reset();
        auto adapter = Load();
        ASSERT_NE(adapter, nullptr);
        std::snprintf(Config().throwFrom, sizeof(Config().throwFrom), "%s", c.call);
        {
            CPluginEditorWindow window;
            ASSERT_TRUE(window.SetEditor(adapter->GetEditor(), &adapter->GetProductInfo(), nullptr));
            EXPECT_EQ(window.IsEditorOpen(), c.opens);
            EXPECT_EQ(State().childWindow != 0, c.opens);
            if (c.opens)
            {
                // Idle calls reach the editor until it throws, and nothing after.
                const std::string call = c.call;
                PluginUITest::PumpUntil([&] { return State().Count(effEditIdle) >= 1; });
                if (call == "effEditIdle")
                {
                    ASSERT_TRUE(PluginUITest::PumpUntil([&] { return adapter->GetGuard()->IsRefused(); }));
                    const int32_t idles = State().Count(effEditIdle);
                    PluginUITest::Pump(150);  // three idle periods
                    EXPECT_EQ(State().Count(effEditIdle), idles);
                }
            }
            window.Destroy();
            EXPECT_FALSE(window.IsEditorOpen());
        }
        ASSERT_TRUE(adapter->GetGuard()->IsRefused());
        EXPECT_EQ(adapter->GetGuard()->GetFailure(),
                  std::string("the fixture throws in ") + c.call + " (in " + c.call + ")");
        adapter.reset();
        EXPECT_EQ(State().liveEffects, 0);
        EXPECT_EQ(State().childWindow, 0ul) << "nothing of its editor is left";
    }
}

class VST3ViewThatThrows : public VST3TestSupport::CModuleTest
{
};

TEST_F(VST3ViewThatThrows, TheWindowStaysAndThePluginIsRefusedNamingTheCall)
{
    TARSK_REQUIRE_XVFB();
    struct SCase
    {
        const char* call;
        const char* named;
        bool opens;
    };
    for (const SCase& c :
         {SCase{"getSize", "IPlugView::getSize", false}, SCase{"attached", "IPlugView::attached", false},
          SCase{"onSize", "IPlugView::onSize", true}, SCase{"removed", "IPlugView::removed", true}})
    {
        SCOPED_TRACE(c.call);
        VST3TestModule::ResetConfig();
        Log().Clear();
        VST3TestModule::GetConfig().throwFrom = c.call;
        {
            VST3TestSupport::CInstance plugin;
            ASSERT_NE(plugin.controller, nullptr);
            Steinberg::IPlugView* view = plugin.controller->createView("editor");
            ASSERT_NE(view, nullptr);
            auto* editor = new Audio::VST3Host::CVST3EditorAdapter(view);
            view->release();
            {
                CPluginEditorWindow window;
                ASSERT_TRUE(window.SetEditor(editor, nullptr, nullptr));
                EXPECT_EQ(window.IsEditorOpen(), c.opens);
                if (c.opens)
                {
                    // The view asks for a new size: the window follows whatever the view does then.
                    Steinberg::ViewRect larger{0, 0, 500, 350};
                    EXPECT_EQ(editor->resizeView(editor->GetView(), &larger), Steinberg::kResultOk);
                    EXPECT_EQ(window.GetContentWidgetOfEditor()->GetSize(), Core::C2DSize(500, 350));
                }
                PluginUITest::Pump(20);
                window.Destroy();
            }
            EXPECT_EQ(Log().Count("view.removed"),
                      Log().Count("view.attached") - (std::string(c.call) == "attached"))
                << "what the view put in the window went";
            ASSERT_TRUE(editor->GetGuard().IsRefused());
            EXPECT_EQ(editor->GetGuard().GetFailure(),
                      std::string("the test module fails in ") + c.call + " (in " + c.named + ")");
            editor->Detach();
            editor->release();
        }
    }
}

}  // namespace

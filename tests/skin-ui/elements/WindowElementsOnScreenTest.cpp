#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <X11/Xlib.h>
#include "ElementsTestSupport.h"
#include "LoadedSkinSupport.h"
#include "SkinEngine/AppObjectsDictionary.h"
#include "SkinEngine/SkinModel.h"
#include "core/Command.h"
#include "core/TimerProvider.h"
#include "datamodel/CaptureInterfaces.h"
#include "gui/LightWidgetAdapter.h"
#include "gui/Window.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11Window.h"
#include "gui/x11/X11WindowAnchor.h"
#include "skin-ui/elements/SkinUIFactory.h"
#include "skin-ui/elements/WindowElements.h"
#include "tests/gui/WidgetTestSupport.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/X11Windows.h"

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using ElementsTest::Texts;

namespace
{

class WindowElements : public ElementsTest::LoadedSkinOnScreen
{
protected:
    using SLoaded = ElementsTest::TLoadedSkin<>;

    void Load(SLoaded& out, const std::string& body, std::initializer_list<const char*> referenced = {})
    {
        LoadSkin(out, ElementsTest::SkinText(body, R"(background_color="#F0F0E8")"), referenced);
    }

    static GUI::CGenericWindow* WindowOf(SLoaded& loaded, int index = 0)
    {
        return dynamic_cast<GUI::CGenericWindow*>(loaded.skin->skinData.GetWindow(index));
    }

    static Window XWindowOf(GUI::IWindow& window)
    {
        GUI::CX11Window* record =
            GUI::CX11Window::FromObject(static_cast<GUI::CX11Object*>(window.GetNativeHandle()));
        return record ? record->GetX11Window() : 0;
    }

    // What a window manager sends when the user clicks the close button.
    void SendDeleteWindow(Window window) { TarskTest::SendCloseRequest(m_pDisplay, window); }

    int ScreenWidth() const { return DisplayWidth(m_pDisplay, DefaultScreen(m_pDisplay)); }
    int ScreenHeight() const { return DisplayHeight(m_pDisplay, DefaultScreen(m_pDisplay)); }
    // Centred over what the window belongs to: the skin's root lives in a window of the test's own
    // connection, as an editor lives in its host's, so the window opens over it.
    Core::C2DPoint Centred(GUI::IWindow& window) const
    {
        const GUI::Private::SWindowAnchor anchor = GUI::Private::FindWindowAnchor(0);
        EXPECT_NE(anchor.transientFor, 0u) << "the skin's window is inside another program's";
        return GUI::Private::CentreOver(anchor, window.GetSize());
    }
};

// Where a window stands when it is first shown: centred, over the skin it belongs to, on the axes the
// markup left open.
TEST_F(WindowElements, FirstShowCentresOnlyTheAxesTheMarkupLeftOpen)
{
    TARSK_REQUIRE_XVFB();
    struct SCase
    {
        const char* positions;
        bool centreX;
        int x;  // when not centred
        bool centreY;
    };
    const SCase cases[] = {
        {"", true, 0, true},
        {R"(h_position="40")", false, 40, true},
        {R"(h_position="" v_position="")", true, 0, true},
        {R"(h_position="abc")", false, 0, true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.positions);
        SLoaded loaded;
        Load(loaded,
             std::string(R"(<WINDOW id="prefs" title="Preferences" width="120" height="80" )") + c.positions +
                 R"(><TEXT value="Options"/></WINDOW>)",
             {"prefs.h_position", "prefs.v_position"});
        ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
        GUI::CGenericWindow* window = WindowOf(loaded);
        ASSERT_NE(window, nullptr);
        ASSERT_NE(window->GetNativeHandle(), nullptr);
        EXPECT_TRUE(window->IsShown());
        EXPECT_STREQ(window->GetTitle(), "Preferences");
        const Core::C2DPoint centre = Centred(*window);
        const Core::C2DPoint at = window->GetPosition();
        EXPECT_EQ(at.x, c.centreX ? centre.x : c.x);
        EXPECT_EQ(at.y, c.centreY ? centre.y : 0);
        EXPECT_EQ(loaded.Find("prefs.h_position")->GetValue(), at.x);
        EXPECT_EQ(loaded.Find("prefs.v_position")->GetValue(), at.y);
    }
}

// A hidden window is created by its first show, hides on the user's close request and comes back where
// it was.
TEST_F(WindowElements, HiddenWindowOpensOnWriteAndHidesOnClose)
{
    TARSK_REQUIRE_XVFB();
    SLoaded loaded;
    Load(loaded,
         R"(<WINDOW id="prefs" title="Later" visible="false" width="140" height="90">)"
         R"(<WIDGET id="inner" width="30" height="20"/></WINDOW>)",
         {"prefs.visible", "prefs.content.width", "prefs.h_position"});
    ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
    GUI::CGenericWindow* window = WindowOf(loaded);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetNativeHandle(), nullptr);
    DataModel::ICaptureParam* visible = loaded.Find("prefs.visible");
    ASSERT_NE(visible, nullptr);
    EXPECT_EQ(visible->GetValue(), 0.0);
    ASSERT_NE(loaded.Find("prefs.content.width"), nullptr);
    EXPECT_EQ(loaded.Find("prefs.content.width")->GetValue(), 140.0);
    // The content holds the nested widget; nothing of it exists natively yet.
    auto* content = dynamic_cast<GUI::CLightWidgetAdapter*>(window->GetContentWidget());
    EXPECT_EQ(content, nullptr);

    visible->SetValue(1.0);
    ASSERT_NE(window->GetNativeHandle(), nullptr);
    EXPECT_TRUE(window->IsShown());
    EXPECT_EQ(visible->GetValue(), 1.0);
    EXPECT_EQ(window->GetPosition(), Centred(*window));
    content = dynamic_cast<GUI::CLightWidgetAdapter*>(window->GetContentWidget());
    ASSERT_NE(content, nullptr);
    EXPECT_NE(content->GetNativeHandle(), nullptr);
    EXPECT_EQ(content->GetSize(), Core::C2DSize(140, 90));

    // The user moves it, then closes it.
    loaded.Find("prefs.h_position")->SetValue(25.0);
    const Core::C2DPoint moved = window->GetPosition();
    EXPECT_EQ(moved.x, 25);
    SendDeleteWindow(XWindowOf(*window));
    ASSERT_TRUE(WidgetTest::PumpUntil([&] { return !window->IsVisible(); }));
    EXPECT_EQ(visible->GetValue(), 0.0);
    EXPECT_NE(window->GetNativeHandle(), nullptr);
    EXPECT_FALSE(window->IsShown());

    visible->SetValue(1.0);
    EXPECT_TRUE(window->IsShown());
    EXPECT_EQ(window->GetPosition(), moved);  // not centred again
    WidgetTest::SavePicture(m_pDisplay, XWindowOf(*window), "window-element-shown-again");
}

// A modal window stays hidden at load; shown, it runs modally until its visible sub-object is written 0.
TEST_F(WindowElements, ModalWindowRunsModallyWhileShown)
{
    TARSK_REQUIRE_XVFB();
    SLoaded loaded;
    Load(loaded,
         R"(<WINDOW id="dialog" modal="true" visible="true" width="100" height="60">)"
         R"(<TEXT value="Sure?" font_size="12"/></WINDOW>)",
         {"dialog.visible", "dialog.modal"});
    ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
    GUI::CGenericWindow* window = WindowOf(loaded);
    ASSERT_NE(window, nullptr);
    DataModel::ICaptureParam* visible = loaded.Find("dialog.visible");
    ASSERT_NE(visible, nullptr);
    EXPECT_EQ(visible->GetValue(), 0.0);
    EXPECT_EQ(loaded.Find("dialog.modal")->GetValue(), 1.0);
    // Nothing inside the hidden window exists natively.
    EXPECT_EQ(window->GetNativeHandle(), nullptr);
    EXPECT_EQ(window->GetContentWidget(), nullptr);

    // A timer of the event loop ends the run by hiding the window through the model.
    struct CHide : Core::ICommand
    {
        DataModel::ICaptureParam* visible = nullptr;
        GUI::CGenericWindow* window = nullptr;
        bool wasRunning = false;
        void Execute() override
        {
            if (!window->IsModalRunning())
                return;
            wasRunning = true;
            visible->SetValue(0.0);
        }
    } hide;
    hide.visible = visible;
    hide.window = window;
    visible->SetValue(1.0);
    ASSERT_NE(window->GetNativeHandle(), nullptr);
    EXPECT_NE(window->GetContentWidget(), nullptr);
    EXPECT_NE(window->GetContentWidget()->GetNativeHandle(), nullptr);
    ASSERT_TRUE(window->GetTimerProvider()->AddTimer(10, &hide));
    ASSERT_TRUE(WidgetTest::PumpUntil([&] { return hide.wasRunning && !window->IsModalRunning(); }));
    window->GetTimerProvider()->RemoveTimer(&hide, false);
    EXPECT_FALSE(window->IsVisible());
    EXPECT_EQ(visible->GetValue(), 0.0);
}

// The controller queues until the window exists, then runs what comes at once; a disconnected controller
// does nothing.
TEST(WindowControllerTest, QueuesUntilTheWindowExistsAndForgetsItOnDisconnect)
{
    struct CCount : Core::ICommand
    {
        int* count;
        explicit CCount(int* c) : count(c) {}
        void Execute() override { ++*count; }
    };
    GUI::CGenericWindow window;
    window.SetVisible(false);
    CWindowController controller(&window);
    int runs = 0;
    int keys[2];
    controller.AddOpenCommand(&keys[0], new CCount(&runs));
    controller.AddOpenCommand(&keys[1], new CCount(&runs));
    controller.RemoveOpenCommand(&keys[0]);
    EXPECT_EQ(controller.GetOpenCommandCount(), 1);
    EXPECT_FALSE(controller.IsLoadingList());
    controller.SetModal(true);
    EXPECT_TRUE(controller.IsModal());
    controller.Disconnect();
    EXPECT_FALSE(controller.IsVisible());
    EXPECT_TRUE(controller.Show());
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(window.IsVisible());
}

}  // namespace

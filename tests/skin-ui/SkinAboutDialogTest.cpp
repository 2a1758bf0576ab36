/*
 * Opens the about window around small skins and checks its title, the product text in the skin,
 * its size and the ways it closes. Product information and defines are set before CreateAsDialog,
 * because that call loads the skin and the results are read straight after it. A close requested
 * by the skin or by a key takes effect once events are pumped, so those tests wait until the
 * window is no longer created. A skin that cannot be loaded makes the creation itself fail.
 */
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <string>

#include "SkinEngine/AppObjectsDictionary.h"
#include "SkinEngine/ObjectKindTexts.h"
#include "SkinWidgetTestSupport.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureInterfaces.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11Window.h"
#include "skin-ui/SkinAboutDialog.h"

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using SkinWidgetsTest::DataPath;

namespace
{

class SkinAboutDialog : public SkinWidgetsTest::SkinWidgetOnScreen
{
protected:
    unsigned long XWindowOf(GUI::IWindow& window)
    {
        // A handle without a window record gives 0, which is no valid X window.
        GUI::CX11Window* record = GUI::CX11Window::FromObject(static_cast<GUI::CX11Object*>(window.GetNativeHandle()));
        return record ? record->GetX11Window() : 0;
    }
};

TEST_F(SkinAboutDialog, TitleDefinesAndSizeComeFromTheProductAndTheSkin)
{
    struct Case
    {
        const char* name;
        const char* title;
    } cases[] = {{"Fulminor", "About Fulminor"}, {nullptr, "About "}};
    for (const Case& c : cases)
    {
        CGUISkinAboutDialog dialog(DataPath("about.xml").c_str());
        dialog.SetProductInfo(DataModel::Objects::CProductInfo("VH", c.name, "1.2.3", "(c) VH", "Distortion"));
        dialog.SetDefine("SKIN_NAME", "Default");
        ASSERT_TRUE(dialog.CreateAsDialog(nullptr));
        EXPECT_STREQ(dialog.GetTitle(), c.title);
        CGUISkinWidget& skin = dialog.GetSkinWidget();
        ASSERT_TRUE(skin.IsLoaded());
        auto* product = FindObjectById<DataModel::IConstCaptureString>(skin.GetModel().GetObjects(), "product", false);
        ASSERT_NE(product, nullptr);
        // A null name must not reach std::string, hence the choice. The named case reads "Fulminor
        // 1.2.3 (Default)", and the nameless one keeps the leading space: " 1.2.3 (Default)".
        EXPECT_EQ(std::string(product->GetValue()), std::string(c.name ? c.name : "") + " 1.2.3 (Default)");
        EXPECT_EQ(dialog.GetContentWidget()->GetSize(), Core::C2DSize(140, 90));
        if (c.name)
        {
            // An X window that is not mapped is not asked to paint, so the wait below needs this
            // first.
            XMapWindow(m_pDisplay, XWindowOf(dialog));
            ASSERT_TRUE(WaitForPaint(&skin));
            WidgetTest::SavePicture(m_pDisplay, XWindowOf(dialog), "SkinAboutDialog");
        }
        // The content follows the skin's size.
        skin.SetSize(Core::C2DSize(160, 100));
        EXPECT_EQ(dialog.GetContentWidget()->GetSize(), Core::C2DSize(160, 100));
    }
}

TEST_F(SkinAboutDialog, CloseWindowClosesAfterTheActionReturned)
{
    CGUISkinAboutDialog dialog(DataPath("about.xml").c_str());
    ASSERT_TRUE(dialog.CreateAsDialog(nullptr));
    auto* close = FindObjectById<DataModel::Objects::IConstAction>(dialog.GetSkinWidget().GetModel().GetObjects(),
                                                                   kCloseWindowActionId, false);
    ASSERT_NE(close, nullptr);
    // Runs the action directly, with no event loop around it, so the lines below see the state
    // before the posted close is handled.
    close->Execute();
    EXPECT_TRUE(dialog.IsCreated()) << "the skin is not destroyed from inside its own action";
    EXPECT_TRUE(dialog.GetSkinWidget().IsLoaded());
    ASSERT_TRUE(WidgetTest::PumpUntil([&] { return !dialog.IsCreated(); }));
    EXPECT_FALSE(dialog.GetSkinWidget().IsLoaded());
}

TEST_F(SkinAboutDialog, SkinThatRunsCloseWindowClosesItsWindow)
{
    CGUISkinAboutDialog dialog(DataPath("about_timed_close.xml").c_str());
    ASSERT_TRUE(dialog.CreateAsDialog(nullptr));
    // Checked before events are pumped, because this skin closes its window by itself and would
    // then count as not loaded.
    ASSERT_TRUE(dialog.GetSkinWidget().IsLoaded());
    EXPECT_TRUE(m_responder.GetRecords().empty());
    ASSERT_TRUE(WidgetTest::PumpUntil([&] { return !dialog.IsCreated(); }, 2000));
}

TEST_F(SkinAboutDialog, EscapeCloses)
{
    CGUISkinAboutDialog dialog(DataPath("about.xml").c_str());
    ASSERT_TRUE(dialog.CreateAsDialog(nullptr));
    const unsigned long window = XWindowOf(dialog);
    XMapWindow(m_pDisplay, window);
    // Waiting for a paint also makes sure the window is viewable: X refuses the input focus to a
    // window that is not.
    ASSERT_TRUE(WaitForPaint(&dialog.GetSkinWidget()));
    XSetInputFocus(m_pDisplay, window, RevertToParent, CurrentTime);
    // The focus has to be in place at the server before the key is sent, or the key could go to
    // another window.
    XSync(m_pDisplay, False);
    m_pInput->TapKey(XK_Escape);
    m_pInput->Sync();
    ASSERT_TRUE(WidgetTest::PumpUntil([&] { return !dialog.IsCreated(); }));
}

TEST_F(SkinAboutDialog, AboutSkinThatFailsRefusesTheWindow)
{
    CGUISkinAboutDialog dialog(DataPath("broken.xml").c_str());
    EXPECT_FALSE(dialog.CreateAsDialog(nullptr));
    EXPECT_FALSE(dialog.GetSkinWidget().IsLoaded());
    // The failure is reported in one box, not once by the skin and again by the window.
    ASSERT_EQ(m_responder.GetRecords().size(), 1u);
    EXPECT_STREQ(m_responder.GetRecords()[0].title.GetCString(), "ORVEL Loading Error");
}

}  // namespace

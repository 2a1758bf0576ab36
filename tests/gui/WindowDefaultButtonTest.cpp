#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/DefaultButtonManager.h"
#include "gui/GUIUtils.h"
#include "gui/IsolationWidget.h"
#include "gui/WidgetAdapter.h"
#include "gui/Window.h"
#include "gui/x11/OSXGUIUtils.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11View.h"
#include "tests/support/XvfbServer.h"

using Tarsk::Core::C2DRectangle;
using Tarsk::Core::C2DSize;
using namespace Tarsk::GUI;

namespace
{

// A button that logs its default-role changes as "name+" and "name-".
class CTestButton : public CIsolationWidget, public virtual IButton
{
public:
    CTestButton(const char* name, std::vector<std::string>* pLog) : m_Name(name), m_pLog(pLog) {}
    void SetDefault(bool bDefault) override { m_pLog->push_back(m_Name + (bDefault ? "+" : "-")); }
    void Click() override {}
    // What the view does when the keyboard focus arrives or leaves.
    void ChangeFocus() { m_FocusChangedEvent.Notify(); }
    int32_t Listeners() const { return m_FocusChangedEvent.GetListenersCount(); }

private:
    std::string m_Name;
    std::vector<std::string>* m_pLog;
};

TEST(WindowDefaultButtons, RoleFollowsFocusAmongRegisteredButtons)
{
    std::vector<std::string> log;
    CTestButton ok("ok", &log), cancel("cancel", &log), other("other", &log);
    {
        CDefaultButtonManager manager;
        manager.AddButton(&ok);
        manager.AddButton(&cancel);

        ok.ChangeFocus();
        EXPECT_EQ(manager.GetDefaultButton(), &ok);
        cancel.ChangeFocus();  // focus moves on: the role follows and leaves the previous button
        EXPECT_EQ(manager.GetDefaultButton(), &cancel);
        EXPECT_EQ(log, (std::vector<std::string>{"ok+", "ok-", "cancel+"}));

        // Losing the focus to an unregistered control keeps (reasserts) the role.
        log.clear();
        cancel.ChangeFocus();
        other.ChangeFocus();
        EXPECT_EQ(manager.GetDefaultButton(), &cancel);
        EXPECT_EQ(log, (std::vector<std::string>{"cancel-", "cancel+"}));

        // None only forgets.
        log.clear();
        manager.SetDefaultButton(nullptr);
        EXPECT_EQ(manager.GetDefaultButton(), nullptr);
        EXPECT_TRUE(log.empty());

        // An unregistered button is registered on the way.
        manager.SetDefaultButton(&other);
        log.clear();
        other.ChangeFocus();
        EXPECT_EQ(log, (std::vector<std::string>{"other-", "other+"}));

        manager.RemoveAllButtons();
        EXPECT_EQ(manager.GetDefaultButton(), nullptr);
        log.clear();
        ok.ChangeFocus();
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(ok.Listeners(), 0);

        manager.AddButton(&ok);
    }
    // The manager's end takes its listeners off the buttons that outlive it.
    EXPECT_EQ(ok.Listeners(), 0);
}

TEST(WindowDefaultButtons, EveryWindowHasAManagerThatLetsGoOfItsButtons)
{
    std::vector<std::string> log;
    CTestButton ok("ok", &log);
    {
        CGenericWindow window;
        window.GetDefaultButtonManager().AddButton(&ok);
        ok.ChangeFocus();
        EXPECT_EQ(window.GetDefaultButtonManager().GetDefaultButton(), &ok);
    }
    EXPECT_EQ(ok.Listeners(), 0);
}

TEST(WindowNativeLookups, WidgetsOfViewsAttachedAdoptedOrNeither)
{
    TARSK_REQUIRE_XVFB();
    ASSERT_TRUE(CX11EventLoop::Get().OpenDisplay());
    CGenericWindow window;
    window.SetSize(C2DSize(100, 100));
    ASSERT_TRUE(window.CreateWithFlags(nullptr, CWindow::kFlagTitleBar));
    CIsolationWidget attached, sibling;
    ASSERT_TRUE(attached.CreateChild(window.GetContentView()));
    ASSERT_TRUE(sibling.CreateChild(window.GetContentView()));
    EXPECT_EQ(GUIUtils::GetWidgetFromNative(attached.GetNativeHandle()), static_cast<IWidget*>(&attached));

    auto* pForeign = new CX11View(nullptr, C2DRectangle(0, 0, 10, 10));
    auto* pNeverAdopted = new CX11View(nullptr, C2DRectangle(0, 0, 10, 10));
    OSXGUIUtils::SetViewParent(pForeign, window.GetContentView());
    OSXGUIUtils::SetViewParent(pNeverAdopted, window.GetContentView());
    EXPECT_EQ(GUIUtils::GetWidgetFromNative(pForeign), nullptr);
    auto* pAdapter = new CWidgetAdapter(static_cast<CX11Object*>(pForeign));
    EXPECT_EQ(GUIUtils::GetWidgetFromNative(pForeign), static_cast<IWidget*>(pAdapter));
    EXPECT_EQ(GUIUtils::GetWidgetFromNative(pNeverAdopted), nullptr);
    EXPECT_EQ(GUIUtils::GetWidgetFromNative(nullptr), nullptr);
    EXPECT_EQ(GUIUtils::GetWidgetFromNative(window.GetNativeHandle()), nullptr);  // a window is no view
    EXPECT_EQ(GUIUtils::GetWindowFromNative(attached.GetNativeHandle()), nullptr);

    // Sizes through the widget when there is one, else from the view.
    attached.SetSize(C2DSize(33, 22));
    EXPECT_EQ(GUIUtils::GetWidgetSize(attached.GetNativeHandle()), C2DSize(33, 22));
    EXPECT_EQ(GUIUtils::GetWidgetSize(pNeverAdopted), C2DSize(10, 10));

    // Re-parenting through the widgets; the current parent leaves it where it is.
    GUIUtils::SetWidgetParent(attached.GetNativeHandle(), sibling.GetNativeHandle());
    EXPECT_EQ(attached.GetParent(), static_cast<IWidget*>(&sibling));
    GUIUtils::SetWidgetParent(attached.GetNativeHandle(), sibling.GetNativeHandle());
    EXPECT_EQ(attached.GetParent(), static_cast<IWidget*>(&sibling));
    GUIUtils::SetWidgetParent(pNeverAdopted, sibling.GetNativeHandle());
    EXPECT_EQ(OSXGUIUtils::GetParentView(pNeverAdopted), sibling.GetNativeHandle());
    delete pAdapter;
}

}  // namespace

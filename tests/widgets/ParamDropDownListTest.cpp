#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/CaptureObjects.h"
#include "gui/GUITestResponder.h"
#include "gui/graphics/Bitmap.h"
#include "gui/x11/OSXTimerProvider.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11Menu.h"
#include "tests/widgets/ControlsOnScreen.h"
#include "widgets/ParamDropDownList.h"

// Xlib after GoogleTest.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using Tarsk::Core::C2DPoint;
using Tarsk::DataModel::GUIWidgets::CDropDownListButtonAction;
using Tarsk::DataModel::GUIWidgets::CGUIImageParamDropDownList;
using Tarsk::DataModel::Objects::CCaptureParam;
using Tarsk::Graphics::CDIBBitmap;
using Tarsk::GUI::CGUITestResponder;
using Entries = std::vector<std::string>;
using namespace WidgetsTest;

namespace
{

class ParamDropDownList : public ControlsOnScreen
{
protected:
    void SetUp() override
    {
        ControlsOnScreen::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        SetRange(param, 0, 100, 25, 50);
        face = std::make_unique<CDIBBitmap>(41, 21, 32);
        for (int32_t y = 0; y < 21; ++y)
            for (int32_t x = 0; x < 41; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(face->GetPixels()) + y * face->GetStride())[x] =
                    0xFF3060A0u;
        list = std::make_unique<CGUIImageParamDropDownList>(&param);
        for (int32_t look = 0; look < 5; ++look)
            list->GetImages().SetImage(look, face.get(), nullptr);
        list->GetImages().FitSizeToImages();
        list->GetAction().GetTextViewer().GetConverter().SetTemplate("{value}");
        list->GetAction().GetTextViewer().GetConverter().SetFormat("%.0f");
        list->GetAction().GetControl().SetPositionsCount(5);
        Show(list.get());
    }
    void TearDown() override
    {
        Hide();
        list.reset();
        ControlsOnScreen::TearDown();
    }
    Entries Items() const
    {
        Entries titles;
        if (responder.GetLastRecord())
            for (const auto& item : responder.GetLastRecord()->items)
                titles.push_back(std::string(item.title.GetCString()) + (item.checked ? " *" : ""));
        return titles;
    }
    void Choose(int32_t index)
    {
        responder.QueueIndex(index);
        ClickAt(20, 10);
        ResetClicks();
    }

    CGUITestResponder responder;
    CCaptureParam param;
    std::unique_ptr<CDIBBitmap> face;
    std::unique_ptr<CGUIImageParamDropDownList> list;
};

TEST_F(ParamDropDownList, MenuListsThePositionsAndWritesTheChoiceInOneGesture)
{
    CParamLog log(param);
    Choose(3);
    EXPECT_EQ((Entries{"0", "25", "50 *", "75", "100"}), Items());
    EXPECT_EQ((Entries{"begin", "set 75.0000*", "end"}), log.entries);

    log.entries.clear();
    Choose(-1);  // dismissed: no edit at all
    EXPECT_EQ((Entries{"0", "25", "50", "75 *", "100"}), Items());
    EXPECT_TRUE(log.entries.empty());
    EXPECT_FALSE(list->GetAction().IsExecuting());
}

TEST_F(ParamDropDownList, ContinuousShowsNothingAndOnePositionWritesTheStart)
{
    CParamLog log(param);
    list->GetAction().GetControl().SetPositionsCount(-1);
    Choose(0);
    EXPECT_EQ(nullptr, responder.GetLastRecord());
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(1, responder.GetQueuedCount());
    responder.ClearQueue();

    list->GetAction().GetControl().SetPositionsCount(1);
    Choose(0);
    EXPECT_EQ((Entries{"0 *"}), Items());
    EXPECT_EQ((Entries{"begin", "set 0.0000*", "end"}), log.entries);
}

// The list opens under its box, the left edges in line, wherever the pointer is: item 0 goes below the
// box by the menu's frame, so that the frame starts where the box ends.
TEST_F(ParamDropDownList, TheListOpensUnderItsBox)
{
    list->SetPosition(C2DPoint(10, 10));
    EXPECT_EQ(C2DPoint(10, 10 + list->GetSize().height + Tarsk::GUI::CPopupMenu::GetFrameAboveFirstItem()),
              CDropDownListButtonAction::AnchorInHost(*list));
}

TEST_F(ParamDropDownList, KeysStepResetAndReturnOpensTheMenu)
{
    ClickAt(20, 10);  // the focus; the menu opens and is dismissed by the empty queue
    ResetClicks();
    FocusHost();
    ASSERT_TRUE(PumpUntil([this] { return list->HasFocus(); }));
    CParamLog log(param);

    // Up on the first item and Down on the last write the ends again (the steps are clamped).
    param.SetValue(0);
    log.entries.clear();
    TapKey(XK_Up);
    EXPECT_EQ((Entries{"begin", "end"}), log.entries);
    EXPECT_EQ(0, param.GetValue());
    param.SetValue(100);
    log.entries.clear();
    TapKey(XK_Down);
    EXPECT_EQ((Entries{"begin", "end"}), log.entries);
    EXPECT_EQ(100, param.GetValue());
    param.SetValue(50);
    TapKey(XK_Up);
    EXPECT_EQ(25, param.GetValue());

    // "+" raises the value, reversed or not: on a reversed list it lowers the position.
    list->GetAction().GetControl().SetReverse(true);
    param.SetValue(50);
    TapKey(XK_KP_Add);
    EXPECT_EQ(75, param.GetValue());
    EXPECT_DOUBLE_EQ(0.25, list->GetAction().GetControl().GetPosition());
    TapKey(XK_minus);
    EXPECT_EQ(50, param.GetValue());
    list->GetAction().GetControl().SetReverse(false);
    TapKey(XK_KP_Add);
    EXPECT_EQ(75, param.GetValue());
    EXPECT_FALSE(param.IsCaptured());

    log.entries.clear();
    TapKey(XK_d);
    // The reset by key is a gesture of its own, as the right click's.
    EXPECT_EQ((Entries{"begin", "set 25.0000*", "end"}), log.entries);

    log.entries.clear();
    responder.QueueIndex(4);
    Key(XK_Return, true);
    const size_t before = log.entries.size();
    Key(XK_Return, false);
    EXPECT_EQ(0u, before);
    EXPECT_EQ(100, param.GetValue());
    EXPECT_FALSE(param.IsCaptured());

    // Right click: the default in one gesture, no menu.
    log.entries.clear();
    responder.ClearQueue();
    ClickAt(20, 10, 3);
    EXPECT_EQ((Entries{"begin", "set 25.0000*", "end"}), log.entries);
    EXPECT_EQ(0, responder.GetQueuedCount());
}

TEST_F(ParamDropDownList, InvisibleListOpensTheSameMenuAnywhereInItsRectangle)
{
    Hide();
    Tarsk::DataModel::GUIWidgets::CGUIInvisibleParamDropDownList invisible(&param);
    invisible.GetAction().GetTextViewer().GetConverter().SetTemplate("{value}");
    invisible.GetAction().GetTextViewer().GetConverter().SetFormat("%.0f");
    invisible.GetAction().GetControl().SetPositionsCount(3);
    invisible.SetSize(Tarsk::Core::C2DSize(40, 20));
    Show(&invisible);
    CParamLog log(param);
    responder.QueueIndex(2);
    ClickAt(39, 19);
    EXPECT_EQ((Entries{"0", "50 *", "100"}), Items());
    EXPECT_EQ((Entries{"begin", "set 100.0000*", "end"}), log.entries);
    Hide();
}

struct CExecutionWatch : Tarsk::Core::ICommand
{
    explicit CExecutionWatch(CDropDownListButtonAction& action) : action(action) {}
    void Execute() override { states.push_back(action.IsExecuting()); }
    CDropDownListButtonAction& action;
    std::vector<bool> states;
};

TEST(DropDownListButtonAction, WithoutAWidgetItOpensNothingAndStillReportsItsRun)
{
    CCaptureParam param;
    SetRange(param, 0, 100, 0, 50);
    CDropDownListButtonAction action(nullptr, &param);
    action.GetControl().SetPositionsCount(5);
    CExecutionWatch watch(action);
    action.GetExecutionEvent()->AddListener(watch);
    CParamLog log(param);
    action.Execute();
    EXPECT_EQ((std::vector<bool>{true, false}), watch.states);
    EXPECT_TRUE(log.entries.empty());
    action.GetExecutionEvent()->RemoveAllListeners(&watch);
}

// Runs one step at each tick, once the condition holds.
class CStepCommand : public Tarsk::Core::ICommand
{
public:
    void Execute() override
    {
        if (next < steps.size() && (!ready || ready()))
            steps[next++]();
    }
    std::vector<std::function<void()>> steps;
    std::function<bool()> ready;
    size_t next = 0;
};

// Whether a pop-up menu (a viewable override-redirect window) is on the screen.
bool PopupShown(Display* pDisplay)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    bool shown = false;
    if (!XQueryTree(pDisplay, DefaultRootWindow(pDisplay), &root, &parent, &children, &count))
        return false;
    for (unsigned int i = 0; i < count && !shown; ++i)
    {
        XWindowAttributes attributes;
        shown = XGetWindowAttributes(pDisplay, children[i], &attributes) && attributes.override_redirect &&
                attributes.map_state == IsViewable;
    }
    if (children)
        XFree(children);
    return shown;
}

using ParamDropDownOnRealMenu = ControlsOnScreen;

// No test responder: the menu is the real one, picked with the pointer while the loop serves it.
TEST_F(ParamDropDownOnRealMenu, PointerPickOnTheShownMenuWritesItsPosition)
{
    CCaptureParam param;
    SetRange(param, 0, 100, 0, 50);
    CGUIImageParamDropDownList list(&param);
    list.GetAction().GetTextViewer().GetConverter().SetTemplate("{value}");
    list.GetAction().GetTextViewer().GetConverter().SetFormat("%.0f");
    list.GetAction().GetControl().SetPositionsCount(5);
    CDIBBitmap face(41, 21, 32);
    for (int32_t y = 0; y < 21; ++y)
        for (int32_t x = 0; x < 41; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(face.GetPixels()) + y * face.GetStride())[x] = 0xFF3060A0u;
    for (int32_t look = 0; look < 5; ++look)
        list.GetImages().SetImage(look, &face, nullptr);
    list.GetImages().FitSizeToImages();
    Show(&list);

    // The same items laid out alike: item 0's top-left corner sits under the widget's bottom-left corner.
    Tarsk::GUI::CX11Menu layout;
    for (const char* title : {"0", "25", "50", "75", "100"})
        layout.AddItem(title, nullptr);
    const Tarsk::Core::C2DRectangle first = layout.GetItemRect(0), fourth = layout.GetItemRect(3);
    const C2DPoint anchor = OnScreen(0, list.GetSize().height);
    const C2DPoint target(anchor.x + fourth.size.width / 2,
                          anchor.y + fourth.origin.y - first.origin.y + fourth.size.height / 2);

    CStepCommand script;
    script.steps = {[&] { m_pInput->MovePointer(target.x, target.y); m_pInput->Sync(); },
                    [&] { SaveScreenPicture("param_drop_down_menu"); },
                    [&] { m_pInput->Click(1); m_pInput->Sync(); }};
    // The ticks run in every loop; the script starts only once the menu is up, never while the click that
    // opens it is on its way.
    script.ready = [] { return PopupShown(Tarsk::GUI::CX11EventLoop::Get().GetDisplay()); };
    Tarsk::GUI::COSXTimerProvider timers;
    timers.SetRunLoop(&Tarsk::GUI::CX11EventLoop::Get());
    timers.AddTimer(60, &script);
    CParamLog log(param);
    // A run whose menu closes without a choice (a loaded machine may deliver input out of the order it was
    // sent in) is repeated; the first one that writes is judged.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        script.next = 0;
        log.entries.clear();
        // The click opens the menu and returns; the loop serves it until the pick.
        ClickAt(20, 10);
        PumpUntil([&] { return script.next == 3 && !list.GetAction().GetOpenMenu(); }, 1000);
        if (!log.entries.empty())
            break;
    }
    timers.RemoveTimer(&script, false);
    EXPECT_EQ(3u, script.next);
    EXPECT_EQ((Entries{"begin", "set 75.0000*", "end"}), log.entries);
    Hide();
}

}  // namespace

/*
 * Opens skins in X11 windows and follows the hosting widget from opening to closing: its services,
 * clock, loading report, window opacity, edits and undo steps, stored values and right clicks. The
 * tests change a value or send input, then read the outcome from counters attached to the widget's
 * events, from the boxes the responder recorded, or from the X server. Notices of a changed state
 * are posted, so tests first check that none has arrived and then pump events until one does. The
 * tests at the end need no window and drive the mouse target and the bounded message log directly.
 */
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "SkinEngine/AppObjectsDictionary.h"
#include "SkinEngine/ObjectKindTexts.h"
#include "SkinWidgetTestSupport.h"
#include "core/DynamicObject.h"
#include "core/MemDataObject.h"
#include "core/RefreshTime.h"
#include "gui/Window.h"
#include "gui/x11/X11Window.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureInterfaces.h"

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using SkinWidgetsTest::DataPath;

namespace
{

class SkinWidget : public SkinWidgetsTest::SkinWidgetOnScreen
{
protected:
    DataModel::ICaptureParam* Param(CGUISkinWidget* widget, const char* id)
    {
        // Searches the objects of the skin as loaded now and gives null when the identifier is not
        // found. Ask again after a close and reopen instead of keeping the pointer.
        return FindObjectById<DataModel::ICaptureParam>(widget->GetModel().GetObjects(), id, false);
    }
    // The 32-bit values of a window property, as the host's connection reads them.
    std::vector<unsigned long> Property32(unsigned long window, const char* name)
    {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> values;
        // Reads at most 64 items and leaves the property in place. A missing property comes back
        // with format 0 and no data, so the result is empty; the opacity tests count on that. Xlib
        // delivers 32-bit items as an array of long, which is why the data is read as unsigned
        // long.
        if (XGetWindowProperty(m_pDisplay, window, XInternAtom(m_pDisplay, name, False), 0, 64, False,
                               XA_CARDINAL, &actual, &format, &count, &after, &data) == Success &&
            data && format == 32)
            values.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
        // Outside the branch above, because Xlib's buffer has to be freed also when its format was
        // not the expected one.
        if (data)
            XFree(data);
        return values;
    }
};

TEST_F(SkinWidget, OpeningLoadsNotifiesOnceAndOffersBothServices)
{
    auto* widget = Keep(new CGUISkinWidget);
    WidgetTest::CCounter& loaded = Counter();
    // Attached before Open, since the notice of loading is sent during that call.
    widget->GetLoadedChangedEvent().AddListener(loaded);
    ASSERT_TRUE(widget->Open(MakeRoot(), DataPath("plain.xml").c_str(), true));
    EXPECT_TRUE(widget->IsLoaded());
    EXPECT_EQ(loaded.count, 1);
    EXPECT_EQ(widget->GetSize(), Core::C2DSize(120, 80));
    EXPECT_STREQ(widget->GetSkinInfo().name.GetCString(), "Plain");
    EXPECT_STREQ(widget->GetSkinInfo().engineLanguageVersion.GetCString(), "2.3");
    EXPECT_TRUE(m_responder.GetRecords().empty()) << "a clean load shows nothing";

    IAppObjectsDictionary& objects = widget->GetModel().GetObjects();
    Runtime::IDynamicObject* queue = objects.Find(kModelThreadServiceId);
    Runtime::IDynamicObject* self = objects.Find(kWidgetServiceId);
    ASSERT_NE(queue, nullptr);
    ASSERT_NE(self, nullptr);
    // The interface comes back as an untyped pointer. Both sides are cast to the same interface
    // type, because a base class of an object can lie at another address than the object itself.
    EXPECT_EQ(static_cast<Core::IRefreshTime*>(queue->GetInterface(kRefreshTimeInterfaceId)),
              static_cast<Core::IRefreshTime*>(&widget->GetModelThreadQueue()));
    EXPECT_EQ(static_cast<GUI::IWidget*>(self->GetInterface(kWidgetInterfaceId)), static_cast<GUI::IWidget*>(widget));
    // The queue is registered while the skin is open; the check after closing expects the
    // opposite.
    EXPECT_TRUE(widget->GetModelThreadQueue().IsRegistered());

    ASSERT_TRUE(WaitForPaint(widget));
    const WidgetTest::SPixel pixel = PixelOf(widget, 10, 10);
    EXPECT_EQ(pixel.r, 0x20);
    EXPECT_EQ(pixel.g, 0x40);
    EXPECT_EQ(pixel.b, 0x60);
    WidgetTest::SavePicture(m_pHostDisplay, m_Host, "SkinWidgetPlain");

    // Closing unloads once and keeps nothing running.
    widget->DestroyNative();
    EXPECT_FALSE(widget->IsLoaded());
    // One notice for loading and one for unloading, so a second notice for the same close would
    // show here.
    EXPECT_EQ(loaded.count, 2);
    EXPECT_FALSE(widget->GetModelThreadQueue().IsRegistered());
    // Closing takes the service out of the dictionary, so nothing can reach the widget through it
    // any more.
    EXPECT_EQ(widget->GetModel().GetObjects().Find(kWidgetServiceId), nullptr);
}

TEST_F(SkinWidget, SkinWithoutSizeGetsTwentyByTwenty)
{
    // A missing size is no loading error: the skin opens with the fallback size.
    CGUISkinWidget* widget = OpenSkin(DataPath("unsized.xml"));
    EXPECT_TRUE(widget->IsLoaded());
    EXPECT_EQ(widget->GetSize(), Core::C2DSize(20, 20));
}

// Priority 0 runs on the timers of the window's run loop, 1 and 2 on the threaded clock. A skin
// that asks for low priority ends up the same as plain.xml: 0 and no thread.
TEST_F(SkinWidget, RefreshPriorityPicksTheClock)
{
    struct Case
    {
        const char* file;
        int32_t priority;
        bool threaded;
    } cases[] = {
        {"plain.xml", 0, false},
        {"priority_normal.xml", 1, true},
        {"priority_high.xml", 2, true},
        {"priority_low.xml", 0, false},
    };
    for (const Case& c : cases)
    {
        CGUISkinWidget* widget = OpenSkin(DataPath(c.file));
        ASSERT_TRUE(widget->IsLoaded()) << c.file;
        EXPECT_EQ(widget->GetSkinUIData().GetRefreshPriority(), c.priority) << c.file;
        // The widget's timers go through the serializer, so its target shows which clock really
        // drives them.
        System::ITimerProvider* target = widget->GetTimerSerializer().GetTarget();
        if (c.threaded)
            EXPECT_EQ(target, static_cast<System::ITimerProvider*>(&widget->GetThreadedClock())) << c.file;
        else
            EXPECT_EQ(target, widget->GetRunLoopTimerProvider()) << c.file;
        EXPECT_EQ(widget->GetThreadedClock().IsEnabled(), c.threaded) << c.file;
        // Closed inside the loop, so that the check below sees the threaded clock go from on to
        // off for the two skins that use it.
        widget->DestroyNative();
        EXPECT_FALSE(widget->GetThreadedClock().IsEnabled()) << c.file;
    }
}

TEST_F(SkinWidget, LoadingReportShowsAtMostOneBox)
{
    struct Case
    {
        const char* file;
        bool loaded;
        const char* title;  // null: no box
    } cases[] = {
        {"broken.xml", false, "ORVEL Loading Error"},
        {"warnings_hidden.xml", true, nullptr},
        {"warnings_shown.xml", true, "ORVEL Warning"},
        {"plain.xml", true, nullptr},
        {"info.xml", true, "ORVEL Info"},
    };
    for (const Case& c : cases)
    {
        // The responder collects boxes over the whole test, so the count of one below holds for a
        // single file just because of this.
        m_responder.ClearRecords();
        CGUISkinWidget* widget = OpenSkin(DataPath(c.file));
        EXPECT_EQ(widget->IsLoaded(), c.loaded) << c.file;
        if (!c.title)
        {
            // No title stands for no box at all. warnings_hidden.xml loads in silence, while
            // warnings_shown.xml, which loads just as well, shows one.
            EXPECT_TRUE(m_responder.GetRecords().empty()) << c.file;
            continue;
        }
        ASSERT_EQ(m_responder.GetRecords().size(), 1u) << c.file;
        const GUI::CGUITestRecord& box = m_responder.GetRecords()[0];
        EXPECT_STREQ(box.title.GetCString(), c.title) << c.file;
        if (!c.loaded)
        {
            // Searching backwards from position 0 can match just at the start, so this asks
            // whether the text begins with the sentence. What follows it is free to differ.
            EXPECT_EQ(std::string(box.text.GetCString()).rfind("There were errors while loading broken.xml:", 0), 0u)
                << box.text.GetCString();
        }
    }
}

TEST_F(SkinWidget, HostWithoutReportShowsNothing)
{
    auto* widget = Keep(new CGUISkinWidget);
    // Has to be set before Open, because the report is shown in the course of loading.
    widget->SetShowLoadingReport(false);
    widget->Open(MakeRoot(), DataPath("broken.xml").c_str(), true);
    EXPECT_FALSE(widget->IsLoaded());
    EXPECT_TRUE(m_responder.GetRecords().empty());
}

TEST_F(SkinWidget, OpacityGoesToTheWindowScaledAndNotifiesOnChange)
{
    // A window of the toolkit's own, as the about box has.
    class CDialog : public GUI::CWindow
    {
    public:
        bool CreateInNativeWindow(void* owner) override { return CreateAsDialog(owner); }
    } window;
    window.SetSize(Core::C2DSize(160, 120));
    ASSERT_TRUE(window.CreateAsDialog(nullptr));
    GUI::CX11Window* record = GUI::CX11Window::FromObject(static_cast<GUI::CX11Object*>(window.GetNativeHandle()));
    ASSERT_NE(record, nullptr);
    const unsigned long x11Window = record->GetX11Window();
    // Not handed to Keep: its parent is a window local to this test, so the test deletes the
    // widget itself before that window goes.
    auto* widget = new CGUISkinWidget;
    ASSERT_TRUE(widget->Open(window.GetContentWidget(), DataPath("plain.xml").c_str(), true));
    ASSERT_TRUE(widget->IsLoaded());
    WidgetTest::CCounter& changed = Counter();
    widget->GetOpacityChangedEvent().AddListener(changed);

    widget->SetOpacity(0.0f);
    XSync(m_pDisplay, False);
    std::vector<unsigned long> property = Property32(x11Window, "_NET_WM_WINDOW_OPACITY");
    ASSERT_EQ(property.size(), 1u);
    // The opacity from 0 to 1 is mapped to 35.5 up to 255.5 of 255, then scaled to 32 bits. For 0
    // that is 35.5 / 255, about 0.139, or roughly 598 million, so a skin at opacity 0 stays
    // faintly visible.
    const double expected = 35.5 / 255.0 * double(0xFFFFFFFFu);
    // The tolerance is relative, one part in a million, since the value passes through floating
    // point on its way to an integer.
    EXPECT_NEAR(double(property[0]), expected, expected * 1e-6);
    EXPECT_EQ(changed.count, 1);
    EXPECT_FLOAT_EQ(widget->GetOpacity(), 0.0f);

    widget->SetOpacity(0.0f);
    EXPECT_EQ(changed.count, 1) << "the same value again notifies nothing";

    widget->SetOpacity(1.0f);
    XSync(m_pDisplay, False);
    // Full opacity removes the property instead of writing the highest value.
    EXPECT_TRUE(Property32(x11Window, "_NET_WM_WINDOW_OPACITY").empty()) << "opaque";
    EXPECT_FLOAT_EQ(widget->GetOpacity(), 1.0f);
    EXPECT_EQ(changed.count, 2);

    // More than opaque is opaque.
    widget->SetOpacity(3.0f);
    XSync(m_pDisplay, False);
    EXPECT_TRUE(Property32(x11Window, "_NET_WM_WINDOW_OPACITY").empty());
    // 3.0 is cut to 1.0, which is the value already set, so there is no change to notify.
    EXPECT_EQ(changed.count, 2);

    // Without a window nothing is notified.
    auto* closed = Keep(new CGUISkinWidget);
    WidgetTest::CCounter& closedChanged = Counter();
    closed->GetOpacityChangedEvent().AddListener(closedChanged);
    closed->SetOpacity(0.25f);
    // The value is kept for GetOpacity even though there is no window to apply it to and no notice
    // is sent.
    EXPECT_EQ(closedChanged.count, 0);
    EXPECT_FLOAT_EQ(closed->GetOpacity(), 0.25f);
    // The widget goes before the window that holds it as a child.
    delete widget;
    window.DestroyNative();
}

// A view moved into another top-level window (a host re-docking the editor) keeps the skin's opacity.
TEST_F(SkinWidget, OpacityFollowsTheViewIntoAnotherWindow)
{
    class CDialog : public GUI::CWindow
    {
    public:
        bool CreateInNativeWindow(void* owner) override { return CreateAsDialog(owner); }
    } first, second;
    for (CDialog* window : {&first, &second})
    {
        window->SetSize(Core::C2DSize(160, 120));
        ASSERT_TRUE(window->CreateAsDialog(nullptr));
    }
    // Gives 0 when the dialog has no X11 record. The property reads below need the server's window
    // number, not the toolkit's handle.
    auto x11WindowOf = [](CDialog& window) {
        GUI::CX11Window* record = GUI::CX11Window::FromObject(static_cast<GUI::CX11Object*>(window.GetNativeHandle()));
        return record ? record->GetX11Window() : 0ul;
    };
    auto* widget = new CGUISkinWidget;
    ASSERT_TRUE(widget->Open(first.GetContentWidget(), DataPath("plain.xml").c_str(), true));
    WidgetTest::CCounter& changed = Counter();
    widget->GetOpacityChangedEvent().AddListener(changed);
    widget->SetOpacity(0.5f);
    XSync(m_pDisplay, False);
    // 0.5 * 220 + 35.5 is 145.5, and 145.5 / 255 is about 0.571, which scales to roughly 2.45
    // billion. That is above 2^31, so the sign extension noted below really happens here and the
    // mask is needed; the 598 million of the previous test stay under it.
    const double expected = (0.5 * 220.0 + 35.5) / 255.0 * double(0xFFFFFFFFu);
    // Xlib hands 32-bit items back in a long, sign-extended.
    std::vector<unsigned long> property = Property32(x11WindowOf(first), "_NET_WM_WINDOW_OPACITY");
    ASSERT_EQ(property.size(), 1u);
    EXPECT_NEAR(double(property[0] & 0xFFFFFFFFul), expected, expected * 1e-6);
    // The second window starts without the property, so finding it there later proves that the
    // move wrote it.
    EXPECT_TRUE(Property32(x11WindowOf(second), "_NET_WM_WINDOW_OPACITY").empty());

    widget->SetParent(second.GetContentWidget());
    XSync(m_pDisplay, False);
    // The widget's native window is looked up anew after the move; an opacity applied to a
    // remembered window would land on the first one.
    EXPECT_EQ(widget->GetNativeWindow(), second.GetNativeHandle());
    property = Property32(x11WindowOf(second), "_NET_WM_WINDOW_OPACITY");
    ASSERT_EQ(property.size(), 1u);
    EXPECT_NEAR(double(property[0] & 0xFFFFFFFFul), expected, expected * 1e-6);
    EXPECT_FLOAT_EQ(widget->GetOpacity(), 0.5f);
    // The move writes the property to the new window without passing through a change of value, so
    // listeners are not called again.
    EXPECT_EQ(changed.count, 1) << "the value itself did not change";
    // Deleted while both windows still exist, as it is a child of the second one by now.
    delete widget;
    first.DestroyNative();
    second.DestroyNative();
}

TEST_F(SkinWidget, GestureThatChangesAValueIsOneEditAndOneUndoStep)
{
    CGUISkinWidget* widget = OpenSkin(DataPath("plain.xml"));
    ASSERT_TRUE(widget->IsLoaded());
    SkinWidgetsTest::CCountingHistory history;
    // The history is a local of this test while the widget belongs to the fixture, so it is taken
    // out again at the end.
    widget->SetHistoryManager(&history);
    WidgetTest::CCounter& edited = Counter();
    WidgetTest::CCounter& changed = Counter();
    widget->GetStateEditedEvent().AddListener(edited);
    widget->GetStateChangedEvent().AddListener(changed);
    DataModel::ICaptureParam* gain = Param(widget, "gain");
    ASSERT_NE(gain, nullptr);
    // A control bound to the value makes it a capture source of the skin.
    widget->GetSkinUIData().AddCaptureSource(gain);

    // The edit starts from the state as it is (whatever set it): the history's present step takes it
    // first, so that undo returns there.
    gain->BeginCapture();
    EXPECT_EQ(history.updates, 1);
    // Two changes within one gesture. The counts below stay at one because the edit is recorded
    // when the capture ends, not at each new value.
    gain->SetValue(0.75);
    gain->SetValue(0.8);
    gain->EndCapture();
    EXPECT_EQ(edited.count, 1);
    EXPECT_EQ(history.steps, 1);
    EXPECT_EQ(history.updates, 1);
    EXPECT_EQ(changed.count, 0) << "state-changed is posted, never sent from inside the change";
    // At least one notice is asked for, not exactly one; how many changes are gathered into a
    // notice is left open.
    ASSERT_TRUE(WidgetTest::PumpUntil([&] { return changed.count >= 1; }));

    // A gesture that changes nothing records nothing.
    gain->BeginCapture();
    // The gesture ends with the value it began with, so neither the edit event nor a step follows.
    gain->EndCapture();
    EXPECT_EQ(edited.count, 1);
    EXPECT_EQ(history.steps, 1);

    // An undo in progress is not recorded again, nor taken as the present step.
    history.restoring = true;
    // Taken here because the empty gesture above may have refreshed the present step as well; what
    // matters is that the count does not move from now on.
    const int updates = history.updates;
    gain->BeginCapture();
    gain->SetValue(0.1);
    gain->EndCapture();
    // The edit is still announced while the history restores. What stays away is the new step and
    // the refresh of the present one.
    EXPECT_EQ(edited.count, 2);
    EXPECT_EQ(history.steps, 1);
    EXPECT_EQ(history.updates, updates);
    // The source and the history are both detached before the test ends, so the widget holds no
    // pointer to the local history when the fixture closes it.
    widget->GetSkinUIData().RemoveCaptureSource(gain);
    widget->SetHistoryManager(nullptr);
}

TEST_F(SkinWidget, RestoredValuesAreChangesButNotEdits)
{
    CGUISkinWidget* widget = OpenSkin(DataPath("plain.xml"));
    ASSERT_TRUE(widget->IsLoaded());
    DataModel::ICaptureParam* gain = Param(widget, "gain");
    ASSERT_NE(gain, nullptr);
    // Saved at 0.25 and then moved to 0.9, so the 0.25 found after reading can have come from the
    // stream alone.
    gain->SetValue(0.25);
    Serialization::CMemDataObject saved;
    ASSERT_TRUE(widget->Serialize(saved));
    int32_t version = 0;
    EXPECT_TRUE(saved.ReadInt("version", version));
    EXPECT_EQ(version, 2);
    gain->SetValue(0.9);
    // Delivers whatever the settings above have posted. Left in the queue, it could arrive after
    // the counters are attached and pass for the notice of the restore.
    WidgetTest::Pump();

    SkinWidgetsTest::CCountingHistory history;
    widget->SetHistoryManager(&history);
    WidgetTest::CCounter& edited = Counter();
    WidgetTest::CCounter& changed = Counter();
    widget->GetStateEditedEvent().AddListener(edited);
    widget->GetStateChangedEvent().AddListener(changed);
    // Registered before the values are read back, so that a restore wrongly taken for a gesture
    // would show up as an edit.
    widget->GetSkinUIData().AddCaptureSource(gain);
    ASSERT_TRUE(widget->DeSerialize(saved));
    EXPECT_DOUBLE_EQ(gain->GetValue(), 0.25);
    // As with a gesture, the notice is posted: nothing is sent from inside DeSerialize, and the
    // wait below receives it.
    EXPECT_EQ(changed.count, 0);
    ASSERT_TRUE(WidgetTest::PumpUntil([&] { return changed.count >= 1; }));
    // A gesture after the restore that changes nothing is still no edit.
    gain->BeginCapture();
    gain->EndCapture();
    // The restore moved the value from 0.9 to 0.25. If that difference were still pending, the
    // empty gesture above would be recorded as an edit.
    EXPECT_EQ(edited.count, 0);
    EXPECT_EQ(history.steps, 0);
    widget->GetSkinUIData().RemoveCaptureSource(gain);
    widget->SetHistoryManager(nullptr);
}

TEST_F(SkinWidget, CloseAndReopenKeepTheValues)
{
    CGUISkinWidget* widget = OpenSkin(DataPath("plain.xml"));
    ASSERT_TRUE(widget->IsLoaded());
    Param(widget, "gain")->SetValue(0.125);
    // Closes the view but keeps the widget object, which holds the values until the next Open.
    widget->DestroyNative();
    ASSERT_FALSE(widget->IsLoaded());
    ASSERT_TRUE(widget->Open(m_root, DataPath("plain.xml").c_str(), true));
    ASSERT_TRUE(widget->IsLoaded());
    // The parameter is looked up again, because the objects of the first load went with the close.
    ASSERT_NE(Param(widget, "gain"), nullptr);
    // 0.125 differs from the skin's default of 0.5, so a reopen that lost the value would be
    // noticed.
    EXPECT_DOUBLE_EQ(Param(widget, "gain")->GetValue(), 0.125);

    // Values read while the view is closed apply at the next open.
    Serialization::CMemDataObject saved;
    Param(widget, "gain")->SetValue(0.375);
    // Written while the skin is still open, so the stream holds the live 0.375 and not the 0.125
    // carried over from the first close.
    ASSERT_TRUE(widget->Serialize(saved));
    widget->DestroyNative();
    Serialization::CMemDataObject other;
    auto* reader = new CGUISkinWidget;
    Keep(reader);
    // This widget has not loaded a skin yet, so there are no parameters to set. The values wait in
    // the widget and are applied when Open creates the parameters.
    ASSERT_TRUE(reader->DeSerialize(saved));
    ASSERT_TRUE(reader->Open(m_root, DataPath("plain.xml").c_str(), true));
    ASSERT_NE(Param(reader, "gain"), nullptr);
    EXPECT_DOUBLE_EQ(Param(reader, "gain")->GetValue(), 0.375);
}

TEST_F(SkinWidget, StreamWithoutStateEmptiesTheStoredStateUnlessPartial)
{
    CGUISkinWidget* widget = OpenSkin(DataPath("plain.xml"));
    ASSERT_TRUE(widget->IsLoaded());
    Param(widget, "gain")->SetValue(0.6);
    // Closing moves the values of the open skin into the stored state, which is why it is not
    // empty below.
    widget->DestroyNative();
    ASSERT_FALSE(widget->GetStoredState().IsEmpty());

    Serialization::CMemDataObject empty;
    // Wraps the same empty data and differs just in calling itself partial, so the two reads below
    // isolate that one property.
    SkinWidgetsTest::CPartialStream partial(empty);
    ASSERT_TRUE(widget->DeSerialize(partial));
    EXPECT_FALSE(widget->GetStoredState().IsEmpty()) << "partial data keeps what it does not hold";
    // A complete stream that holds no state means there is none, so the stored 0.6 is dropped.
    ASSERT_TRUE(widget->DeSerialize(empty));
    EXPECT_TRUE(widget->GetStoredState().IsEmpty());

    ASSERT_TRUE(widget->Open(m_root, DataPath("plain.xml").c_str(), true));
    EXPECT_DOUBLE_EQ(Param(widget, "gain")->GetValue(), 0.5) << "the default";
}

TEST_F(SkinWidget, ControlClickOnTheBackgroundRunsTheRightClickAction)
{
    CGUISkinWidget* widget = OpenSkin(DataPath("right_click.xml"));
    ASSERT_TRUE(widget->IsLoaded());
    // The skin names the action itself; the click can run nothing unless it was found at loading.
    ASSERT_NE(widget->GetRightClickAction(), nullptr);
    ASSERT_TRUE(WaitForPaint(widget));
    const Core::C2DPoint point = OnScreen(widget, 50, 30);
    // The input goes to the screen, so the point inside the widget is converted to screen
    // coordinates first.
    m_pInput->MovePointer(point.x, point.y);
    // The key has to be down before the click and up after it. Left down, it would turn the plain
    // click further on into a second control click.
    m_pInput->PressKey(XK_Control_L);
    m_pInput->Click(1);
    m_pInput->ReleaseKey(XK_Control_L);
    m_pInput->Sync();
    ASSERT_TRUE(WidgetTest::PumpUntil([&] { return !m_responder.GetRecords().empty(); }));
    EXPECT_STREQ(m_responder.GetRecords()[0].text.GetCString(), "context");

    // A plain click does nothing.
    m_responder.ClearRecords();
    m_pInput->Click(1);
    m_pInput->Sync();
    // That nothing happens cannot be waited for, so events are pumped for a while to give an
    // unwanted box the chance to appear.
    WidgetTest::Pump(20);
    EXPECT_TRUE(m_responder.GetRecords().empty());
}

// A host's default action (the editor's main menu) runs on a right click anywhere on the background of
// a skin that names no action of its own.
TEST_F(SkinWidget, ARightClickOnTheBackgroundRunsTheHostsDefaultActionWhenTheSkinNamesNone)
{
    struct CCount : Core::ICommand
    {
        void Execute() override { ++runs; }
        int runs = 0;
    } count;
    DataModel::Objects::CAction action(&count, false);
    // Uses the fixture's root when there is one and otherwise makes and remembers it, since this
    // test does not open its skin through OpenSkin.
    Tarsk::GUI::CIsolationWidget* root = m_root ? m_root : (m_root = MakeRoot());
    auto* widget = Keep(new CGUISkinWidget);
    widget->SetPosition(Core::C2DPoint(0, 0));
    // Given before Open, so it is already there when the loaded skin turns out to name no action.
    widget->SetDefaultRightClickAction(&action);
    ASSERT_TRUE(widget->Open(root, DataPath("plain.xml").c_str(), true));
    ASSERT_TRUE(widget->IsLoaded());
    ASSERT_TRUE(WaitForPaint(widget));
    const Core::C2DPoint point = OnScreen(widget, 50, 30);
    m_pInput->MovePointer(point.x, point.y);
    // Button 3 is the right button in X11, so no control key is needed here.
    m_pInput->Click(3);
    m_pInput->Sync();
    EXPECT_TRUE(WidgetTest::PumpUntil([&] { return count.runs == 1; }));
}

}  // namespace

namespace
{

// A click with or without the control key.
class CClick : public Tarsk::GUI::IMouseEvent
{
public:
    explicit CClick(bool control) : m_control(control) {}
    Tarsk::GUI::INativeEvent& GetNativeEvent() const override { return m_native; }
    Tarsk::Core::C2DPoint GetPosition() const override { return {}; }
    bool IsModifierKeyDown(int32_t index) const override
    {
        // Control is the one modifier this event can report as held; for any other index the
        // answer is false.
        return m_control && index == Tarsk::GUI::ModifierControl;
    }
    bool IsButtonDown(int32_t) const override { return false; }
    bool IsAnyButtonDown() const override { return false; }

private:
    // GetNativeEvent returns a reference, so there has to be an object behind it even though no
    // native event exists. Its methods do nothing or return null.
    class CNoNative : public Tarsk::GUI::INativeEvent
    {
    public:
        void CallDefault(void*) override {}
        void* GetNativeObject() const override { return nullptr; }
        const char* GetSelector() const override { return nullptr; }
        void* GetNativeArgument() const override { return nullptr; }
        void* GetNativeData() const override { return nullptr; }
    };
    bool m_control;
    // Mutable because GetNativeEvent is const but hands out a reference that is not.
    mutable CNoNative m_native;
};

TEST(SkinWidgetMouseTarget, RightClickRunsTheSkinsActionElseTheDefaultElseNothing)
{
    // Used here as commands instead of listeners. Declared before the actions that point to them,
    // they are destroyed after those.
    WidgetTest::CCounter skinRan, defaultRan;
    Tarsk::DataModel::Objects::CAction skinAction(&skinRan, false);
    Tarsk::DataModel::Objects::CAction defaultAction(&defaultRan, false);
    // Made without a widget, which is enough as long as just clicks and actions are involved.
    CSkinWidgetMouseTarget target(nullptr);
    const CClick plain(false), control(true);

    target.OnRightClick(plain);
    target.OnLeftClick(control);
    // A right click and a control click have both been sent with no action set, and both have to
    // pass quietly.
    EXPECT_EQ(skinRan.count + defaultRan.count, 0) << "neither action: nothing";

    target.SetDefaultRightClickAction(&defaultAction);
    target.OnRightClick(plain);
    EXPECT_EQ(defaultRan.count, 1);
    // Both actions are set from here on, and the skin's one takes precedence.
    target.SetRightClickAction(&skinAction);
    target.OnRightClick(plain);
    target.OnLeftClick(control);
    // The right click and the control click each ran the skin's action once. The default stays at
    // its earlier run: it is replaced, not run in addition.
    EXPECT_EQ(skinRan.count, 2);
    EXPECT_EQ(defaultRan.count, 1);
    target.OnLeftClick(plain);
    EXPECT_EQ(skinRan.count, 2) << "a plain click is no right click";
}

}  // namespace

namespace
{

// A skin's log keeps a bounded number of messages, and says once that it dropped the rest.
TEST(SkinMessageLog, KeepsABoundedNumberOfMessages)
{
    Tarsk::AppEngine::CBoundedMessageLog log;
    // Goes to three times the limit, so that a note written for each dropped message, and not just
    // once, would show in the count.
    for (int i = 0; i < 3 * Tarsk::AppEngine::CBoundedMessageLog::kMaxMessages; ++i)
        log.AddMessage(Tarsk::Core::IMessageLog::kError, ("tick " + std::to_string(i)).c_str(), 0);
    // The one record beyond the limit is the note itself. With a limit of 3, nine messages would
    // leave three and the note, four in all.
    ASSERT_EQ(log.GetCount(), Tarsk::AppEngine::CBoundedMessageLog::kMaxMessages + 1);
    EXPECT_STREQ(log.GetRecords()[log.GetCount() - 1].text.GetCString(), "Further messages of the skin are not kept.");
    // The oldest messages are the ones kept: the first cause of trouble stays readable, and later
    // repeats are dropped.
    EXPECT_STREQ(log.GetRecords()[0].text.GetCString(), "tick 0");
}

}  // namespace

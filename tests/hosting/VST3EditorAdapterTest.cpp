// A hosted VST3 plug-in's view in the editor adapter: sizes before and after attaching, resize requests,
// closing, and the run loop the view's timers are served by.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>

#include "core/Command.h"
#include "hosting/vst3/VST3EditorAdapter.h"
#include "tests/hosting/VST3TestSupport.h"
#include "tests/support/XvfbServer.h"

// Xlib after GoogleTest and our own declarations.
#include "gui/x11/X11EventLoop.h"

namespace
{
using namespace Steinberg;
using Tarsk::Audio::VST3Host::CVST3EditorAdapter;
using Tarsk::GUI::CX11EventLoop;
using Tarsk::GUI::CX11Timer;
using CRunLoopService = Tarsk::Audio::VST3Host::TVST3EventLoopRunLoopService<CX11EventLoop, CX11Timer>;

class CCounter : public Tarsk::Core::ICommand
{
public:
    void Execute() override { ++count; }
    int count = 0;
};

// Returns how many direct children the X server lists for the window: 0 for an empty one, -1 when
// the query itself fails, so the two can't be confused.
int ChildCount(Display* display, Window window)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return -1;
    // Xlib allocates the list and leaves the pointer null when there are no children, so it is
    // freed only when it was filled.
    if (children)
        XFree(children);
    return static_cast<int>(count);
}

// Gives each test its own connection and a 900x600 parent window to embed into. The window is
// never mapped, because the tests only query the window tree and never look at pixels.
class VST3EditorAdapter : public VST3TestSupport::CModuleTest
{
protected:
    void SetUp() override
    {
        CModuleTest::SetUp();
        TARSK_REQUIRE_XVFB();
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
        m_parent = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 900, 600, 0, 0, 0);
        // XCreateSimpleWindow only queues a request. The round trip makes sure the window exists
        // on the server before its id is used over another connection.
        XSync(m_display, False);
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp stopped early, so the display can still be
        // null here. The window must go while the connection is open.
        if (m_display)
        {
            XDestroyWindow(m_display, m_parent);
            XCloseDisplay(m_display);
        }
        CModuleTest::TearDown();
    }
    // A new adapter over a new view of the plug-in (the adapter holds the only reference to the view).
    static CVST3EditorAdapter* MakeEditor(VST3TestSupport::CInstance& plugin,
                                          Tarsk::Audio::VST3Host::IVST3RunLoopService* service)
    {
        IPlugView* view = plugin.controller->createView("editor");
        auto* editor = new CVST3EditorAdapter(view, service);
        // Drops the reference createView returned. This has to follow the construction of the
        // adapter, or the view could be gone before the adapter holds it. The editor is reference
        // counted too, so tests finish with release() and not with delete.
        view->release();
        return editor;
    }

    Display* m_display = nullptr;
    Window m_parent = 0;
};

TEST_F(VST3EditorAdapter, OpensWithTheViewsSizeAndFollowsItsResizeRequests)
{
    auto& config = VST3TestModule::GetConfig();
    config.viewWidth = 600;
    config.viewHeight = 400;
    config.attachedWidth = 640;
    config.attachedHeight = 480;
    VST3TestSupport::CInstance plugin;
    ASSERT_NE(plugin.controller, nullptr);
    CVST3EditorAdapter* editor = MakeEditor(plugin, nullptr);
    CCounter changes;
    editor->GetSizeChangedEvent().AddListener(changes);

    ASSERT_TRUE(editor->Open(reinterpret_cast<void*>(m_parent)));
    // Two changes for the two configured sizes: 600x400 before the view is attached, then 640x480
    // once it is. The size read below is the later one.
    EXPECT_EQ(changes.count, 2);
    EXPECT_EQ(editor->GetSize().width, 640);
    EXPECT_EQ(editor->GetSize().height, 480);
    EXPECT_EQ(ChildCount(m_display, m_parent), 1);

    // Resize requests from the own view only.
    ViewRect larger{0, 0, 800, 500};
    EXPECT_EQ(editor->resizeView(editor->GetView(), &larger), kResultOk);
    EXPECT_EQ(editor->GetSize().width, 800);
    EXPECT_EQ(editor->GetSize().height, 500);
    EXPECT_EQ(changes.count, 3);
    // Nothing here clears the log, so a count of one also shows that Open sent no onSize of its
    // own.
    EXPECT_EQ(Log().Count("view.onSize"), 1) << "the view is told the size it got";
    // This view comes from the same controller, so the refusal below depends on which view asks
    // and not on which plug-in it belongs to.
    IPlugView* other = plugin.controller->createView("editor");
    ViewRect smaller{0, 0, 100, 100};
    EXPECT_EQ(editor->resizeView(other, &smaller), kInvalidArgument);
    EXPECT_EQ(editor->resizeView(editor->GetView(), nullptr), kInvalidArgument);
    other->release();
    // Neither refused request may leave a trace: the size is still 800x500 and the count is still
    // 3, from two changes on opening and one accepted request.
    EXPECT_EQ(editor->GetSize().width, 800);
    EXPECT_EQ(changes.count, 3);

    // The frame answers as itself; no run loop without a service.
    void* object = nullptr;
    EXPECT_EQ(editor->queryInterface(IPlugFrame::iid.bytes, &object), kResultOk);
    EXPECT_EQ(object, static_cast<IPlugFrame*>(editor));
    // Gives back the reference that the successful queryInterface added.
    editor->release();
    // The pointer still holds the frame from the query above, so the null check that follows
    // proves that a refusal overwrites it.
    EXPECT_EQ(editor->queryInterface(Linux::IRunLoop::iid.bytes, &object), kNoInterface);
    EXPECT_EQ(object, nullptr);

    editor->Close();
    EXPECT_EQ(ChildCount(m_display, m_parent), 0);
    EXPECT_EQ(editor->GetSize().width, 0);
    EXPECT_EQ(editor->GetSize().height, 0);
    EXPECT_EQ(Log().Count("view.removed"), 1);
    // The counter is a local of this test, so it leaves the event before it goes out of scope.
    editor->GetSizeChangedEvent().RemoveAllListeners(&changes);
    // Detach lets go of the view for good, while the editor object lives on until its last
    // reference. Unlike after Close alone, there is nothing left to open, hence the false below.
    editor->Detach();
    EXPECT_EQ(editor->GetView(), nullptr);
    EXPECT_FALSE(editor->Open(reinterpret_cast<void*>(m_parent)));
    editor->release();
}

TEST_F(VST3EditorAdapter, CloseOnANeverOpenedEditorCallsNothing)
{
    VST3TestSupport::CInstance plugin;
    ASSERT_NE(plugin.controller, nullptr);
    CVST3EditorAdapter* editor = MakeEditor(plugin, nullptr);
    ViewRect rect{0, 0, 320, 240};
    // A request is accepted even before Open. It gives the editor a size other than zero, without
    // which the zeros after Close would prove nothing.
    ASSERT_EQ(editor->resizeView(editor->GetView(), &rect), kResultOk);
    editor->Close();
    EXPECT_EQ(editor->GetSize().width, 0);
    EXPECT_EQ(editor->GetSize().height, 0);
    // attached and removed go in pairs: a view that was never attached must not be told that it
    // was removed.
    EXPECT_EQ(Log().Count("view.attached"), 0);
    EXPECT_EQ(Log().Count("view.removed"), 0);
    editor->release();
}

TEST_F(VST3EditorAdapter, TheViewsTimerTicksWithTheEventLoopUntilRemoved)
{
    CX11EventLoop& loop = CX11EventLoop::Get();
    CRunLoopService service(loop, Tarsk::GUI::kX11ModesCommon);
    VST3TestModule::GetConfig().viewTimerMs = 5;
    VST3TestSupport::CInstance plugin;
    ASSERT_NE(plugin.controller, nullptr);
    CVST3EditorAdapter* editor = MakeEditor(plugin, &service);
    // The loop is shared by the whole process and may already have timers, so the test compares
    // with a baseline. It is taken after the editor is built, which puts the extra timer down to
    // Open.
    const size_t timersBefore = loop.GetTimerCount();

    ASSERT_TRUE(editor->Open(reinterpret_cast<void*>(m_parent)));
    EXPECT_EQ(editor->GetRunLoopRegistrationCount(), 1);
    EXPECT_EQ(loop.GetTimerCount(), timersBefore + 1);
    // Run returns true once the condition holds. Three ticks of 5 ms need about 15 ms, so the 30
    // seconds, given in nanoseconds, are only an upper bound. The int64_t keeps the product from
    // overflowing an int.
    const bool ticked = loop.Run(
        Tarsk::GUI::kX11ModeDefault, [&] { return Log().Count("view.timer") >= 3; }, int64_t(30) * 1000000000);
    EXPECT_TRUE(ticked);

    editor->Close();
    EXPECT_EQ(editor->GetRunLoopRegistrationCount(), 0);
    EXPECT_EQ(loop.GetTimerCount(), timersBefore);
    const int32_t ticks = Log().Count("view.timer");
    // The condition never holds, so the loop runs for the full 30 ms, about six periods of the
    // timer. A timer that survived Close would raise the count.
    loop.Run(Tarsk::GUI::kX11ModeDefault, [] { return false; }, int64_t(30) * 1000000);
    EXPECT_EQ(Log().Count("view.timer"), ticks);
    editor->release();
}

// A descriptor handler of a plug-in: reads what is ready and counts the calls.
class CDescriptorHandler : public Linux::IEventHandler
{
public:
    tresult queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // The count starts at one for the test itself, and release() never deletes because the handler
    // lives on the stack. Anything above one is therefore a reference the run loop holds.
    uint32 addRef() override { return uint32(++refs); }
    uint32 release() override { return uint32(--refs); }
    void onFDIsSet(Linux::FileDescriptor fd) override
    {
        char byte = 0;
        // Reading takes the byte out of the pipe. If it stayed there, the descriptor would remain
        // readable and the loop would call the handler again, taking calls past 1.
        if (read(fd, &byte, 1) == 1)
            ++calls;
    }
    std::atomic<int> refs{1};
    int calls = 0;
};

TEST_F(VST3EditorAdapter, DescriptorHandlersAreServedUntilUnregisteredOrTheViewGoes)
{
    CX11EventLoop& loop = CX11EventLoop::Get();
    CRunLoopService service(loop, Tarsk::GUI::kX11ModesCommon);
    VST3TestSupport::CInstance plugin;
    ASSERT_NE(plugin.controller, nullptr);
    CVST3EditorAdapter* editor = MakeEditor(plugin, &service);
    Linux::IRunLoop* runLoop = nullptr;
    // The editor is never opened in this test: the run loop is available from the adapter as soon
    // as it has a service. The reference gained here is released near the end.
    ASSERT_EQ(editor->queryInterface(Linux::IRunLoop::iid.bytes, reinterpret_cast<void**>(&runLoop)), kResultOk);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    CDescriptorHandler handler;
    EXPECT_EQ(runLoop->registerEventHandler(&handler, -1), kInvalidArgument);
    ASSERT_EQ(runLoop->registerEventHandler(&handler, fds[0]), kResultOk);
    // One reference is the test's own and one belongs to the registration, so the refused call
    // with descriptor -1 kept none.
    EXPECT_EQ(handler.refs.load(), 2);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    EXPECT_TRUE(loop.Run(
        Tarsk::GUI::kX11ModeDefault, [&] { return handler.calls == 1; }, int64_t(30) * 1000000000));

    EXPECT_EQ(runLoop->unregisterEventHandler(&handler), kResultOk);
    EXPECT_EQ(runLoop->unregisterEventHandler(&handler), kInvalidArgument);
    EXPECT_EQ(handler.refs.load(), 1);
    // This byte is never read, so the descriptor stays readable. The handler is silent because it
    // is no longer registered, not because there is nothing to report.
    ASSERT_EQ(write(fds[1], "y", 1), 1);
    loop.Run(Tarsk::GUI::kX11ModeDefault, [] { return false; }, int64_t(30) * 1000000);
    EXPECT_EQ(handler.calls, 1);

    // A registration left behind ends with the view.
    ASSERT_EQ(runLoop->registerEventHandler(&handler, fds[0]), kResultOk);
    // Detach must give up the handler reference, since the handler is a local that ends with this
    // test. The run loop pointer has its own reference and is still released afterwards.
    editor->Detach();
    EXPECT_EQ(handler.refs.load(), 1);
    EXPECT_EQ(editor->GetRunLoopRegistrationCount(), 0);
    runLoop->release();
    editor->release();
    // The descriptors are closed only when no registration watches them any more.
    close(fds[0]);
    close(fds[1]);
}

}  // namespace

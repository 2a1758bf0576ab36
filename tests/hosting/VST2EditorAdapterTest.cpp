// The hosted plug-in's editor inside a window of ours, on the test display.

#include <gtest/gtest.h>

#include "VST2TestSupport.h"
#include "tests/support/XvfbServer.h"

#include <X11/Xlib.h>

namespace HostingTest
{
namespace
{

using namespace Vst2Fixture;
using Tarsk::Audio::VSTHost::CVSTPluginAdapter;

// Added as a listener to the size event, it lets a test tell a repeated notification from none,
// which the size alone would not show.
struct CCountingCommand : public virtual Tarsk::Core::ICommand
{
    void Execute() override { ++count; }
    int count = 0;
};

// A top-level window of our own connection, to host editors in.
class CParentWindow
{
public:
    // If the display cannot be opened, m_display stays null, IsValid() is false and the destructor
    // has nothing to release. XSync waits until the server has handled the requests, so the window
    // exists before its id is handed to a plug-in with a connection of its own.
    CParentWindow()
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 640, 480, 0, 0, 0);
        XMapWindow(m_display, m_window);
        XSync(m_display, False);
    }
    // The window goes before the connection it was made on. The tests declare the parent before
    // the adapter, so the editor is gone by the time this runs.
    ~CParentWindow()
    {
        if (!m_display)
            return;
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }
    // A copy would destroy the same window and close the same connection a second time.
    CParentWindow(const CParentWindow&) = delete;
    CParentWindow& operator=(const CParentWindow&) = delete;

    bool IsValid() const { return m_display != nullptr; }
    // An X window id is a number, not an address; it only travels in the pointer that the editor's
    // Open takes.
    void* Id() const { return reinterpret_cast<void*>(m_window); }
    std::vector<Window> Children()
    {
        XSync(m_display, False);
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        std::vector<Window> result;
        // The server is asked, so windows made through other connections are found too. A failed
        // query gives an empty list.
        if (XQueryTree(m_display, m_window, &root, &parent, &children, &count))
        {
            result.assign(children, children + count);
            // Xlib allocates the list and the caller frees it; it is null when there are no
            // children.
            if (children)
                XFree(children);
        }
        return result;
    }

private:
    Display* m_display = nullptr;
    Window m_window = 0;
};

class VST2EditorAdapterTest : public CVST2FixtureTest
{
};

TEST_F(VST2EditorAdapterTest, OpensInTheParentAndFollowsTheSizeOfThePlugin)
{
    TARSK_REQUIRE_XVFB();
    CParentWindow parent;
    ASSERT_TRUE(parent.IsValid());
    auto adapter = Load();
    ASSERT_NE(adapter, nullptr);
    auto* editor = adapter->GetEditorAdapter();
    ASSERT_NE(editor, nullptr);
    CCountingCommand resized;
    // Added before Open, so the size set by opening counts as the first change.
    editor->GetSizeChangedEvent().AddListener(resized);

    ASSERT_TRUE(editor->Open(parent.Id()));
    EXPECT_EQ(editor->GetSize().width, 400);
    EXPECT_EQ(editor->GetSize().height, 300);
    EXPECT_EQ(resized.count, 1);
    ASSERT_NE(State().childWindow, 0u);
    EXPECT_EQ(parent.Children(), std::vector<Window>{State().childWindow});

    // Until the plug-in says it reports its size, idle calls read the rectangle.
    State().opcodes.clear();
    // ERect lists top, left, bottom, right, so this is 420 wide and 320 high.
    Config().rect = ERect{0, 0, 320, 420};
    editor->Idle();
    EXPECT_EQ((std::vector<int32_t>{effIdle, effEditIdle, effEditGetRect}), State().opcodes);
    EXPECT_EQ(editor->GetSize().width, 420);
    EXPECT_EQ(resized.count, 2);

    // Empty and negative rectangles are no size.
    Config().rect = ERect{0, 0, -5, 10};
    editor->Idle();
    // The first rectangle has a height of -5, this one is 0 by 0. Both leave the width at 420 and
    // notify nobody.
    Config().rect = ERect{10, 10, 10, 10};
    editor->Idle();
    EXPECT_EQ(editor->GetSize().width, 420);
    EXPECT_EQ(resized.count, 2);

    // Width and height come as index and value. The request takes effect at once and ends the
    // polling, so the 100 by 100 rectangle set below must go unnoticed.
    EXPECT_EQ(CallHost(audioMasterSizeWindow, 500, 350), 1);
    EXPECT_EQ(editor->GetSize().width, 500);
    EXPECT_EQ(editor->GetSize().height, 350);
    EXPECT_EQ(resized.count, 3);
    State().opcodes.clear();
    Config().rect = ERect{0, 0, 100, 100};
    editor->Idle();
    EXPECT_EQ(State().Count(effEditGetRect), 0) << "polling stopped";
    EXPECT_EQ(editor->GetSize().width, 500);

    editor->Close();
    // The second Close must do nothing: effEditClose is sent once, and the size changes once more,
    // to 0 by 0, as the fourth notification after opening, polling and the plug-in's request.
    editor->Close();
    EXPECT_EQ(State().Count(effEditClose), 1);
    EXPECT_EQ(editor->GetSize().width, 0);
    EXPECT_EQ(editor->GetSize().height, 0);
    EXPECT_EQ(resized.count, 4);
    EXPECT_TRUE(parent.Children().empty());
}

TEST_F(VST2EditorAdapterTest, AnEditorOpenedWithoutAParentIsClosedAsWell)
{
    auto adapter = Load();
    ASSERT_NE(adapter, nullptr);
    EXPECT_TRUE(adapter->GetEditor()->Open(nullptr)) << "true even when the plug-in fails";
    adapter->GetEditor()->Close();
    // Opening without a window still reaches the plug-in, so Close has to send the matching
    // effEditClose.
    EXPECT_EQ(State().Count(effEditOpen), 1);
    EXPECT_EQ(State().Count(effEditClose), 1);
}

TEST_F(VST2EditorAdapterTest, TheSizeCapabilityStopsPolling)
{
    auto adapter = Load();
    ASSERT_NE(adapter, nullptr);
    char text[] = "sizeWindow";
    // Asking whether the host can do this is taken as a sign that the plug-in will report its
    // size, so polling ends before an editor is even opened.
    EXPECT_EQ(CallHost(audioMasterCanDo, 0, 0, text), 1);
    EXPECT_FALSE(adapter->GetEditorAdapter()->PollsSize());
}

TEST_F(VST2EditorAdapterTest, DeletingThePluginClosesAnOpenEditor)
{
    TARSK_REQUIRE_XVFB();
    CParentWindow parent;
    ASSERT_TRUE(parent.IsValid());
    auto adapter = Load();
    ASSERT_NE(adapter, nullptr);
    ASSERT_TRUE(adapter->GetEditor()->Open(parent.Id()));
    ASSERT_EQ(parent.Children().size(), 1u);
    // The editor is still open here, so the adapter has to close it before the plug-in goes. The
    // parent outlives the adapter and can show that no child window is left.
    adapter.reset();
    EXPECT_EQ(State().Count(effEditClose), 1);
    EXPECT_TRUE(parent.Children().empty());
}

TEST(VST2ThirdPartyEditorTest, ThreeBandEqualizerOpensAndCloses)
{
    // The plug-in draws through OpenGL, whose driver module keeps a little memory after it is unloaded; a
    // child process keeps that out of this program's leak report.
    const std::string path = "/usr/lib/vst/3BandEQ-vst.so";
    TARSK_REQUIRE_PLUGIN(path);
    TARSK_REQUIRE_XVFB();
    // In this style the child process starts the test program afresh instead of only forking, so
    // it does not inherit a half-copied set of threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code: 0 for success, 1 for a failed check and 2 if the
    // editor did not open. _exit skips the handlers that run at a normal exit.
    EXPECT_EXIT(
        {
            int failures = 0;
            {
                CParentWindow parent;
                std::unique_ptr<CVSTPluginAdapter> adapter(CVSTPluginAdapter::LoadFromFile(path.c_str(), 0));
                auto* editor = adapter && parent.IsValid() ? adapter->GetEditor() : nullptr;
                if (!editor || !editor->Open(parent.Id()))
                    _exit(2);
                failures += editor->GetSize().width > 0 && editor->GetSize().height > 0 ? 0 : 1;
                failures += parent.Children().empty() ? 1 : 0;
                for (int i = 0; i < 5; ++i)
                    editor->Idle();
                editor->Close();
                failures += editor->GetSize().width == 0 ? 0 : 1;
                adapter.reset();
            }
            _exit(failures == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace HostingTest

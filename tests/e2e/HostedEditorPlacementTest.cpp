// Where a hosted plug-in's editor window goes, under the window manager, in a user's skin that hosts the
// VST 2.4 test plug-in (a load-plug-in slot; the desktop has a panel along its top, which the window
// manager keeps out of its work area): never placed, it opens centred in the work area, not at the editor's
// corner; dragged away by its title bar, it stays there when its plug-in resizes it; a size beyond the
// work area is held to it.

#include "tests/e2e/E2EHostedSlot.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Vst2Fixture.h"

namespace E2E
{
namespace
{

constexpr int kPanelHeight = 48;
constexpr const char* kTitle = "Fixture Effect";
// The colour of the test plug-in's editor window.
const std::vector<uint32_t> kEditorColour{0x336699};

std::vector<long> Cardinals(Display* display, Window window, const char* name, long most)
{
    std::vector<long> values;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, most, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 32)
        values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    if (data)
        XFree(data);
    return values;
}

// A panel along the top of the screen, as a desktop's: a dock that reserves its height.
class CPanel
{
public:
    explicit CPanel(Display* display) : m_display(display)
    {
        const int width = DisplayWidth(display, DefaultScreen(display));
        XSetWindowAttributes attributes{};
        attributes.background_pixel = 0x404040;
        m_window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, unsigned(width), kPanelHeight, 0,
                                 CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &attributes);
        const Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
        XChangeProperty(display, m_window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&dock), 1);
        const long strut[12] = {0, 0, kPanelHeight, 0, 0, 0, 0, 0, 0, width - 1, 0, 0};
        XChangeProperty(display, m_window, XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 12);
        XChangeProperty(display, m_window, XInternAtom(display, "_NET_WM_STRUT", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 4);
        // At the top, where it asks to be (not placed by the window manager inside the area it reserves).
        XSizeHints hints{};
        hints.flags = USPosition | PPosition;
        XSetWMNormalHints(display, m_window, &hints);
        XMapWindow(display, m_window);
        XSync(display, False);
    }
    ~CPanel()
    {
        XDestroyWindow(m_display, m_window);
        XSync(m_display, False);
    }
    CPanel(const CPanel&) = delete;
    CPanel& operator=(const CPanel&) = delete;

private:
    Display* m_display;
    Window m_window = 0;
};

class HostedEditorPlacementE2E : public HostedSlotE2E
{
protected:
    void SetUp() override
    {
        HostedSlotE2E::SetUp();
        if (!HasWindowManager())
            GTEST_SKIP() << "placement under a window manager: openbox is not installed";
        // The test plug-in, as the module will load it: its records are this module's.
        m_fixture = dlopen(TARSK_VST2_FIXTURE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_fixture, nullptr) << dlerror();
        auto state = reinterpret_cast<Vst2Fixture::GetStateProc>(dlsym(m_fixture, "Vst2FixtureGetState"));
        m_requestSize =
            reinterpret_cast<Vst2Fixture::RequestEditorSizeProc>(dlsym(m_fixture, "Vst2FixtureRequestEditorSize"));
        ASSERT_TRUE(state && m_requestSize);
        state()->Reset();
        state()->config.rect = ERect{0, 0, 300, 400};
    }
    void TearDown() override
    {
        HostedSlotE2E::TearDown();
        // The module keeps the plug-in's file loaded; this handle goes.
        if (m_fixture)
            dlclose(m_fixture);
    }

    // The window manager's work area, once it holds the panel's reservation.
    bool WorkAreaBelowThePanel(SRect& area)
    {
        Display* display = Screen().GetDisplay();
        return WaitUntil(
            [&]
            {
                const std::vector<long> values = Cardinals(display, DefaultRootWindow(display), "_NET_WORKAREA", 4);
                if (values.size() < 4 || values[1] != kPanelHeight)
                    return false;
                area = SRect{int(values[0]), int(values[1]), int(values[2]), int(values[3])};
                return true;
            });
    }
    // The frame the window manager puts around a window: left, right, top, bottom.
    std::vector<long> FrameExtents(XWindow window)
    {
        std::vector<long> extents = Cardinals(Screen().GetDisplay(), window, "_NET_FRAME_EXTENTS", 4);
        extents.resize(4, 0);
        return extents;
    }

    void* m_fixture = nullptr;
    Vst2Fixture::RequestEditorSizeProc m_requestSize = nullptr;
};

TEST_P(HostedEditorPlacementE2E, NeverPlacedCentredMovedItStaysAndItsSizeIsHeldToTheWorkArea)
{
    const CPanel panel(Screen().GetDisplay());
    SRect area;
    ASSERT_TRUE(WorkAreaBelowThePanel(area)) << "the window manager reserves the panel";
    // The stereo module's skin keeps the editor's position, the mono module's does not: either way the
    // editor has not been placed yet.
    ASSERT_TRUE(UseSlotSkin(Variant() == EVariant::kStereo)) << "the user's skin loads";
    ASSERT_TRUE(LoadHostedPlugin(TARSK_VST2_FIXTURE, kTitle)) << "the slot loads the plug-in and shows its editor";
    SWindowInfo hosted;
    ASSERT_TRUE(WaitForHostedEditor(kTitle, hosted));
    // The plug-in's own window fills the editor's.
    ASSERT_TRUE(WaitUntil([&] { return Screen().Grab(hosted.window, SRect{200, 150, 1, 1}) == kEditorColour; }));

    // Never placed: centred in the work area, its frame included, not at the editor's corner.
    hosted = Screen().Describe(hosted.window);
    EXPECT_EQ(hosted.rect.width, 400);
    EXPECT_EQ(hosted.rect.height, 300);
    const std::vector<long> frame = FrameExtents(hosted.window);
    ASSERT_GT(frame[2], 0) << "a title bar";
    const SRect framed{hosted.rect.x - int(frame[0]), hosted.rect.y - int(frame[2]),
                       hosted.rect.width + int(frame[0] + frame[1]), hosted.rect.height + int(frame[2] + frame[3])};
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            const SRect now = Screen().Describe(hosted.window).rect;
            return std::abs(now.x - int(frame[0]) + framed.width / 2 - (area.x + area.width / 2)) <= 1 &&
                   std::abs(now.y - int(frame[2]) + framed.height / 2 - (area.y + area.height / 2)) <= 1;
        }))
        << "frame at " << framed.x << ", " << framed.y << " of " << framed.width << " x " << framed.height
        << "; the work area " << area.x << ", " << area.y << " of " << area.width << " x " << area.height;
    hosted = Screen().Describe(hosted.window);
    EXPECT_GE(hosted.rect.y - int(frame[2]), area.y) << "below the panel";
    const SPoint editor = Screen().EditorOrigin();
    EXPECT_GT(std::abs(hosted.rect.x - editor.x) + std::abs(hosted.rect.y - editor.y), 100)
        << "not at the editor's corner";
    Screen().SaveScreenPng(std::string("hosted-editor-centred-") + VariantName(Variant()));

    // The user drags it by its title bar.
    const SPoint grip{hosted.rect.x + 60, hosted.rect.y - int(frame[2]) / 2};
    Screen().Drag(grip, SPoint{grip.x - 140, grip.y + 90}, 12);
    ASSERT_TRUE(WaitUntil([&] { return Screen().Describe(hosted.window).rect.x != hosted.rect.x; }))
        << "the window manager moves it";
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            const SRect before = Screen().Describe(hosted.window).rect;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const SRect after = Screen().Describe(hosted.window).rect;
            return after.x == before.x && after.y == before.y;
        }));
    const SRect moved = Screen().Describe(hosted.window).rect;
    EXPECT_NEAR(moved.x, hosted.rect.x - 140, 4);
    EXPECT_NEAR(moved.y, hosted.rect.y + 90, 4);

    // Its plug-in resizes it: it grows from where the user put it.
    m_requestSize(520, 360);
    EXPECT_TRUE(WaitUntil([&] { return Screen().Describe(hosted.window).rect.width == 520; }));
    ASSERT_TRUE(WaitUntil([&] { return Screen().Describe(hosted.window).rect.height == 360; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const SRect grown = Screen().Describe(hosted.window).rect;
    EXPECT_EQ(grown.x, moved.x) << "stays where the user put it";
    EXPECT_EQ(grown.y, moved.y);
    Screen().SaveScreenPng(std::string("hosted-editor-moved-and-resized-") + VariantName(Variant()));

    // It asks for more than the screen: the window takes the work area's size, its frame included.
    m_requestSize(3000, 2400);
    const int widest = area.width - int(frame[0] + frame[1]);
    const int highest = area.height - int(frame[2] + frame[3]);
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            const SRect held = Screen().Describe(hosted.window).rect;
            return held.width == widest && held.height == highest;
        }))
        << Screen().Describe(hosted.window).rect.width << " x " << Screen().Describe(hosted.window).rect.height
        << ", the work area " << area.width << " x " << area.height;
    Screen().SaveScreenPng(std::string("hosted-editor-held-to-the-work-area-") + VariantName(Variant()));
}

INSTANTIATE_TEST_SUITE_P(Modules, HostedEditorPlacementE2E, ::testing::Values(EVariant::kStereo, EVariant::kMono),
                         [](const ::testing::TestParamInfo<EVariant>& info)
                         { return std::string(VariantName(info.param)); });

}  // namespace
}  // namespace E2E

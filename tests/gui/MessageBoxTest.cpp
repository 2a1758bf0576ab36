#include <gtest/gtest.h>

#include <cairo.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gui/GUITestResponder.h"
#include "gui/GUIUtils.h"
#include "gui/x11/OSXGUIUtils.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11MessageBox.h"
#include "tests/support/XTestInput.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/X11Windows.h"

// Xlib after GoogleTest (X11EventLoop.h brought it in already; these only add key symbols).
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;
using Tarsk::GUI::CGUITestResponder;
using Tarsk::GUI::CGUITestRecord;
using Tarsk::GUI::CMessageBoxSettings;
using Tarsk::GUI::CX11EventLoop;
using Tarsk::GUI::Private::CX11MessageBox;
namespace GUIUtils = Tarsk::GUI::GUIUtils;

namespace
{

// Paints the box into an image and, when pictures are asked for, writes it out for a person to look at.
cairo_surface_t* Render(const CX11MessageBox& box, const char* name)
{
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, box.GetSize().width, box.GetSize().height);
    cairo_t* cr = cairo_create(surface);
    box.Draw(cr);
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS) << name;
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    if (const char* folder = TarskTest::GetPngOutputFolder())
        cairo_surface_write_to_png(surface, (std::string(folder) + "/" + name + ".png").c_str());
    return surface;
}

// 0x00RRGGBB of a pixel.
uint32_t PixelAt(cairo_surface_t* surface, int x, int y)
{
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF;
}

// Counts pixels of the rectangle that differ from the colour.
int CountOtherPixels(cairo_surface_t* surface, const C2DRectangle& rect, uint32_t colour)
{
    int count = 0;
    for (int y = rect.GetTop(); y < rect.GetBottom(); ++y)
        for (int x = rect.GetLeft(); x < rect.GetRight(); ++x)
            count += PixelAt(surface, x, y) != colour;
    return count;
}

cairo_t* MeasuringContext(cairo_surface_t*& surface)
{
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12.0);
    return cr;
}

CMessageBoxSettings MakeSettings(const char* title, const char* text, std::vector<const char*> buttons,
                                 int32_t autoClose = 0, int32_t type = 0)
{
    CMessageBoxSettings settings;
    settings.title = title;
    settings.text = text;
    for (size_t i = 0; i < buttons.size() && i < 4; ++i)
        settings.buttons[i] = buttons[i];
    settings.buttonCount = int32_t(buttons.size());
    settings.autoCloseSeconds = autoClose;
    settings.type = type;
    return settings;
}

// Shows the box and runs the loop until its answer comes (-99: none came). The answer never comes inside
// the call that showed the box.
int32_t ShowAndPump(const CMessageBoxSettings& settings)
{
    std::optional<int32_t> answer;
    GUIUtils::ShowMessageBox(settings, [&answer](int32_t given) { answer = given; });
    EXPECT_FALSE(answer.has_value()) << "an answer inside the call";
    CX11EventLoop::Get().Run(Tarsk::GUI::kX11ModeDefault, [&] { return answer.has_value(); },
                             int64_t(30) * 1000 * 1000 * 1000);
    return answer.value_or(-99);
}

// With a test responder: the answer comes at once, inside the call (-99: none came).
int32_t AnsweredAtOnce(const CMessageBoxSettings& settings)
{
    int32_t answer = -99;
    GUIUtils::ShowMessageBox(settings, [&answer](int32_t given) { answer = given; });
    return answer;
}

// Drives a message box from a thread of its own, over its own X connection, as a user would: waits for
// the box's window (found by its title) to be on screen, then runs the action with the window's screen
// position. The test's thread runs the loop meanwhile.
class CBoxDriver
{
public:
    typedef std::function<void(TarskTest::CXTestInput& input, int left, int top)> TAction;

    CBoxDriver(std::string title, TAction action) : m_Title(std::move(title)), m_Action(std::move(action))
    {
        // The box may vanish between two requests of the search: such errors are expected, not fatal.
        if (m_Input.IsValid())
            CX11EventLoop::AddOwnDisplay(m_Input.GetDisplay());
        m_Thread = std::thread([this] { Drive(); });
    }
    ~CBoxDriver()
    {
        Join();
        if (m_Input.IsValid())
            CX11EventLoop::RemoveOwnDisplay(m_Input.GetDisplay());
    }

    void Join()
    {
        if (m_Thread.joinable())
            m_Thread.join();
    }
    bool Found() const { return m_bFound; }
    // The box's window when it is on screen, and its place.
    static Window FindBox(Display* display, const std::string& title, int* left, int* top)
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
            return 0;
        const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
        for (unsigned int i = 0; i < count && !found; ++i)
        {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, children[i], netName, 0, 1024, False, utf8, &type, &format, &items,
                                   &after, &data) == Success &&
                data && std::string(reinterpret_cast<char*>(data), items) == title)
            {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
                    found = children[i];
            }
            if (data)
                XFree(data);
        }
        if (children)
            XFree(children);
        if (found && left && top)
        {
            Window child = 0;
            XTranslateCoordinates(display, found, DefaultRootWindow(display), 0, 0, left, top, &child);
        }
        return found;
    }

private:
    void Drive()
    {
        if (!m_Input.IsValid())
            return;
        int left = 0, top = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (const Window box = FindBox(m_Input.GetDisplay(), m_Title, &left, &top))
            {
                m_bFound = true;
                // Keys reach the box once it has the focus, which it takes when its loop saw it mapped.
                WaitFor(deadline, [&] {
                    Window focus = 0;
                    int revert = 0;
                    XGetInputFocus(m_Input.GetDisplay(), &focus, &revert);
                    return focus == box;
                });
                m_Action(m_Input, left, top);
                // A box the action did not close would block the test for good: close it as a window
                // manager would, so that the test fails on its answer instead.
                if (!WaitFor(std::chrono::steady_clock::now() + std::chrono::seconds(10),
                             [&] { return !FindBox(m_Input.GetDisplay(), m_Title, nullptr, nullptr); }))
                    RequestClose(box);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    template <class TCondition>
    static bool WaitFor(std::chrono::steady_clock::time_point deadline, TCondition condition)
    {
        while (!condition())
        {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    void RequestClose(Window box) { TarskTest::SendCloseRequest(m_Input.GetDisplay(), box); }

    std::string m_Title;
    TAction m_Action;
    TarskTest::CXTestInput m_Input;
    std::atomic<bool> m_bFound{false};
    std::thread m_Thread;
};

// Reads the box's window back from the server (0x00RRGGBB pixels) and, when pictures are asked for,
// writes it out as a person would see it on screen.
std::vector<uint32_t> CaptureWindow(Display* display, Window window, int& width, int& height, const char* name)
{
    XWindowAttributes attributes;
    std::vector<uint32_t> pixels;
    if (!XGetWindowAttributes(display, window, &attributes))
        return pixels;
    width = attributes.width;
    height = attributes.height;
    XImage* image = XGetImage(display, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return pixels;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const uint32_t pixel = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
            pixels.push_back(pixel);
            reinterpret_cast<uint32_t*>(data + y * stride)[x] = pixel;
        }
    cairo_surface_mark_dirty(surface);
    if (const char* folder = TarskTest::GetPngOutputFolder())
        cairo_surface_write_to_png(surface, (std::string(folder) + "/" + name + ".png").c_str());
    cairo_surface_destroy(surface);
    XDestroyImage(image);
    return pixels;
}

// The centre of a button of the box on screen, from the same layout the box makes.
C2DPoint ButtonCentre(const CMessageBoxSettings& settings, int32_t index, int left, int top)
{
    CX11MessageBox box(settings);
    Display* display = CX11EventLoop::Get().GetDisplay();
    box.Layout(DisplayHeight(display, DefaultScreen(display)));
    const C2DRectangle rect = box.GetButtonRect(index);
    return C2DPoint(left + rect.GetLeft() + rect.GetWidth() / 2, top + rect.GetTop() + rect.GetHeight() / 2);
}

class MessageBoxWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TARSK_REQUIRE_XVFB();
        ASSERT_TRUE(CX11EventLoop::Get().OpenDisplay());
    }
};

}  // namespace

// Layout and drawing ---------------------------------------------------------------------------------------

TEST(MessageBoxLayout, ButtonsRightToLeftFirstIsDefaultAtMostFour)
{
    struct Case
    {
        std::vector<const char*> buttons;
        int32_t count;  // what the settings claim
        std::vector<std::string> shown;
    } cases[] = {
        {{}, 0, {"OK"}},
        {{}, -4, {"OK"}},
        {{"Yes", "No"}, 2, {"Yes", "No"}},
        {{"A", "B", "C", "D"}, 5, {"A", "B", "C", "D"}},  // a fifth title is never read
        {{nullptr, "B"}, 2, {"", "B"}},
    };
    for (const Case& c : cases)
    {
        CMessageBoxSettings settings = MakeSettings("Title", "Text", c.buttons);
        settings.buttonCount = c.count;
        CX11MessageBox box(settings);
        box.Layout(1024);
        ASSERT_EQ(box.GetButtonCount(), int32_t(c.shown.size())) << c.count;
        EXPECT_EQ(box.HasOwnButtons(), c.count > 0);
        for (int32_t i = 0; i < box.GetButtonCount(); ++i)
        {
            EXPECT_EQ(box.GetButtonTitle(i), c.shown[size_t(i)]);
            const C2DRectangle rect = box.GetButtonRect(i);
            // Inside the box, and each one left of the one before.
            EXPECT_GE(rect.GetLeft(), 20);
            EXPECT_LE(rect.GetRight(), box.GetSize().width - 20);
            EXPECT_LE(rect.GetBottom(), box.GetSize().height - 20);
            if (i > 0)
            {
                EXPECT_LE(rect.GetRight() + 8, box.GetButtonRect(i - 1).GetLeft());
            }
            EXPECT_EQ(box.HitButton(C2DPoint(rect.GetLeft() + 2, rect.GetTop() + 2)), i);
        }
        EXPECT_EQ(box.HitButton(C2DPoint(2, 2)), -1);
    }
}

TEST(MessageBoxLayout, LongTextAndTitlesStayInsideTheBoxAndTheScreen)
{
    std::string longText;
    for (int i = 0; i < 2000; ++i)
        longText += "word ";
    CMessageBoxSettings settings = MakeSettings(
        "A headline", longText.c_str(), {"A button title far too long to be shown whole on any button", "No"});
    CX11MessageBox box(settings);
    box.Layout(600);
    EXPECT_LE(box.GetSize().height, 600);
    ASSERT_FALSE(box.GetTextLines().empty());
    const std::string& last = box.GetTextLines().back();
    EXPECT_EQ(last.substr(last.size() - 3), "\xE2\x80\xA6");  // cut text ends with an ellipsis
    EXPECT_NE(box.GetButtonTitle(0).find("\xE2\x80\xA6"), std::string::npos);

    cairo_surface_t* surface = Render(box, "MessageBox_LongText");
    // Nothing of the text is painted into the right margin.
    EXPECT_EQ(CountOtherPixels(surface, C2DRectangle(box.GetSize().width - 19, 20, 18, 200), 0xECECEC), 0);
    cairo_surface_destroy(surface);
}

TEST(MessageBoxLayout, WrapsAtLineFeedsWordsAndInsideLongWords)
{
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = MeasuringContext(surface);
    const double width = 120.0;
    struct Case
    {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {""}},
        {"one", {"one"}},
        {"one\ntwo", {"one", "two"}},
        {"one\n\ntwo\n", {"one", "", "two"}},
        {"  spaced   words  ", {"spaced words"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CX11MessageBox::WrapText(cr, c.text, width, 50), c.lines) << c.text;

    // Every line fits, and the words come back in order.
    const std::string sentence = "the quick brown fox jumps over the lazy dog and keeps on running far away";
    std::vector<std::string> lines = CX11MessageBox::WrapText(cr, sentence, width, 50);
    EXPECT_GT(lines.size(), 2u);
    std::string joined;
    for (const std::string& line : lines)
    {
        cairo_text_extents_t extents;
        cairo_text_extents(cr, line.c_str(), &extents);
        EXPECT_LE(extents.x_advance, width) << line;
        joined += (joined.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(joined, sentence);

    // A word wider than a line is broken between characters, multi-byte ones kept whole.
    std::string word;
    for (int i = 0; i < 40; ++i)
        word += "\xC3\xA9";
    lines = CX11MessageBox::WrapText(cr, word, width, 50);
    EXPECT_GT(lines.size(), 1u);
    std::string rejoined;
    for (const std::string& line : lines)
        rejoined += line;
    EXPECT_EQ(rejoined, word);

    // A line limit cuts with an ellipsis.
    lines = CX11MessageBox::WrapText(cr, "a\nb\nc\nd", width, 2);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b \xE2\x80\xA6"}));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

TEST(MessageBoxLayout, TextFromOutsideIsMadeSafeToDraw)
{
    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = {
        {nullptr, ""},
        {"plain", "plain"},
        {"tab\there\r\n", "tab here\n"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB8", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB8"},
        {"bad \xFF end", "bad \xEF\xBF\xBD end"},
        {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CX11MessageBox::SanitizeText(c.in), c.out) << (c.in ? c.in : "(null)");

    // Drawing such a text leaves the cairo context usable (invalid UTF-8 would put it in an error state).
    CMessageBoxSettings settings = MakeSettings("Bad \xFF title", "Bad \xC3 text", {"\xFE"});
    CX11MessageBox box(settings);
    box.Layout(1024);
    cairo_surface_destroy(Render(box, "MessageBox_BadText"));
}

TEST(MessageBoxLayout, DrawsIconHeadlineTextAndDefaultButton)
{
    struct Case
    {
        int32_t type;
        const char* name;
        uint32_t iconColour;  // 0x00RRGGBB inside the icon, off its glyph
    } cases[] = {
        {CMessageBoxSettings::kTypeInformation, "MessageBox_Information", 0x2278DC},
        {CMessageBoxSettings::kTypeNone, "MessageBox_None", 0x2278DC},
        {CMessageBoxSettings::kTypeError, "MessageBox_Error", 0xD6302C},
        {CMessageBoxSettings::kTypeWarning, "MessageBox_Warning", 0xF2A800},
        {17, "MessageBox_OtherType", 0x2278DC},
    };
    for (const Case& c : cases)
    {
        CMessageBoxSettings settings =
            MakeSettings("Save changes to \"Crunch Lead\" before closing?",
                         "Your changes will be lost if you don't save them.\nChoose Cancel to keep editing.",
                         {"Save", "Don't Save", "Cancel"}, 0, c.type);
        CX11MessageBox box(settings);
        box.Layout(1024);
        cairo_surface_t* surface = Render(box, c.name);
        EXPECT_EQ(PixelAt(surface, 36, 56), c.iconColour) << c.name;
        // Background, headline and text rows carry ink; the default button is filled blue.
        EXPECT_EQ(PixelAt(surface, 5, 5), 0xECECECu);
        EXPECT_GT(CountOtherPixels(surface, C2DRectangle(84, 20, 300, 18), 0xECECEC), 50);
        const C2DRectangle first = box.GetButtonRect(0);
        EXPECT_EQ(PixelAt(surface, first.GetLeft() + 4, first.GetTop() + first.GetHeight() / 2), 0x126EE2u);
        const C2DRectangle second = box.GetButtonRect(1);
        EXPECT_EQ(PixelAt(surface, second.GetLeft() + 4, second.GetTop() + second.GetHeight() / 2), 0xFFFFFFu);
        cairo_surface_destroy(surface);
    }

    // Keyboard focus shows as a ring; a pressed button darkens.
    CMessageBoxSettings settings = MakeSettings("Focus", "", {"One", "Two"});
    CX11MessageBox box(settings);
    box.Layout(1024);
    box.SetShowFocus(true);
    box.SetFocusedButton(1);
    box.SetPressedButton(0);
    cairo_surface_t* surface = Render(box, "MessageBox_FocusAndPressed");
    const C2DRectangle first = box.GetButtonRect(0);
    const C2DRectangle second = box.GetButtonRect(1);
    EXPECT_EQ(PixelAt(surface, first.GetLeft() + 4, first.GetTop() + first.GetHeight() / 2), 0x0854B8u);
    EXPECT_NE(PixelAt(surface, second.GetLeft() - 2, second.GetTop() + second.GetHeight() / 2), 0xECECECu);
    EXPECT_EQ(PixelAt(surface, first.GetLeft() - 2, first.GetTop() + first.GetHeight() / 2), 0xECECECu);
    cairo_surface_destroy(surface);
}

// The test responder --------------------------------------------------------------------------------------

TEST(MessageBoxResponder, RecordsWhatWouldShowAndAnswersWhatWasQueued)
{
    CGUITestResponder responder;
    ASSERT_EQ(CGUITestResponder::GetCurrent(), &responder);

    // No button: one default button, answering 0 when nothing is queued.
    EXPECT_EQ(AnsweredAtOnce(MakeSettings("Headline", "Some text", {}, 0, 3)), 0);
    const CGUITestRecord* record = responder.GetLastRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, CGUITestRecord::kMessageBox);
    EXPECT_STREQ(record->title.GetCString(), "Headline");
    EXPECT_STREQ(record->text.GetCString(), "Some text");
    EXPECT_EQ(record->style, 3);
    ASSERT_EQ(record->items.size(), 1u);
    EXPECT_STREQ(record->items[0].title.GetCString(), "OK");
    EXPECT_FALSE(record->queued);

    // Five titles: four buttons, the third answers 2.
    responder.QueueIndex(2);
    CMessageBoxSettings five = MakeSettings("Five", nullptr, {"A", "B", "C", "D"});
    five.buttonCount = 5;
    EXPECT_EQ(AnsweredAtOnce(five), 2);
    record = responder.GetLastRecord();
    ASSERT_EQ(record->items.size(), 4u);
    EXPECT_STREQ(record->items[3].title.GetCString(), "D");
    EXPECT_STREQ(record->text.GetCString(), "");
    EXPECT_TRUE(record->queued);

    // An answer no button of the box could give reads as closed without a choice.
    responder.QueueIndex(3);
    EXPECT_EQ(AnsweredAtOnce(MakeSettings("Two", "", {"A", "B"})), -1);
    // A box that would close by itself does so when the test answers nothing.
    EXPECT_EQ(AnsweredAtOnce(MakeSettings("Timed", "", {"A", "B"}, 1)), -1);
    EXPECT_EQ(responder.GetLastRecord()->autoClose, 1);

    // The simple boxes are recorded with their types.
    GUIUtils::ShowInformationMessage(nullptr, "i", "Info");
    GUIUtils::ShowWarningMessage(nullptr, "w", "Warn");
    GUIUtils::ShowErrorMessage(nullptr, "e", "Error");
    ASSERT_EQ(responder.GetRecords().size(), 7u);
    EXPECT_EQ(responder.GetRecords()[4].style, CMessageBoxSettings::kTypeInformation);
    EXPECT_EQ(responder.GetRecords()[5].style, CMessageBoxSettings::kTypeWarning);
    EXPECT_EQ(responder.GetRecords()[6].style, CMessageBoxSettings::kTypeError);
    EXPECT_STREQ(responder.GetRecords()[6].title.GetCString(), "Error");
    EXPECT_EQ(responder.GetQueuedCount(), 0);
}

TEST(MessageBoxResponder, NestsAndComesBackUnset)
{
    EXPECT_EQ(CGUITestResponder::GetCurrent(), nullptr);
    {
        CGUITestResponder outer;
        {
            CGUITestResponder inner;
            inner.QueueIndex(1);
            EXPECT_EQ(AnsweredAtOnce(MakeSettings("T", "", {"A", "B"})), 1);
            EXPECT_EQ(inner.GetRecords().size(), 1u);
        }
        EXPECT_EQ(CGUITestResponder::GetCurrent(), &outer);
        EXPECT_TRUE(outer.GetRecords().empty());
    }
    EXPECT_EQ(CGUITestResponder::GetCurrent(), nullptr);

    // Answers for the later kinds: a pick inside submenus, chosen files.
    CGUITestResponder responder;
    responder.QueuePath({1, 3});
    responder.QueueTexts({"/tmp/a.preset", "/tmp/b.preset"});
    Tarsk::GUI::CGUITestRecord menu;
    menu.kind = CGUITestRecord::kMenu;
    menu.items.emplace_back("Open", true, true);
    menu.items.emplace_back("Recent", false);
    Tarsk::GUI::CGUITestAnswer answer;
    ASSERT_TRUE(CGUITestResponder::Respond(menu, Tarsk::GUI::CGUITestAnswer(), answer));
    EXPECT_EQ(answer.index, 3);
    EXPECT_EQ(answer.path, (std::vector<int32_t>{1, 3}));
    ASSERT_TRUE(CGUITestResponder::Respond(Tarsk::GUI::CGUITestRecord(), Tarsk::GUI::CGUITestAnswer(), answer));
    ASSERT_EQ(answer.texts.size(), 2u);
    EXPECT_STREQ(answer.texts[1].GetCString(), "/tmp/b.preset");
    EXPECT_TRUE(responder.GetRecords()[0].items[0].checked);
    EXPECT_FALSE(responder.GetRecords()[0].items[1].enabled);
}

// The real window, driven through XTest -------------------------------------------------------------------

TEST_F(MessageBoxWindow, DefaultButtonOfABoxWithoutButtonsAnswersZero)
{
    const CMessageBoxSettings settings = MakeSettings("No buttons here", "Click OK.", {});
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    CBoxDriver driver("No buttons here", [&](TarskTest::CXTestInput& input, int left, int top) {
        const Window window = CBoxDriver::FindBox(input.GetDisplay(), "No buttons here", nullptr, nullptr);
        // The first paint follows the window's first exposure: wait for the blue of the default button.
        CX11MessageBox box(settings);
        box.Layout(1024);
        const C2DRectangle button = box.GetButtonRect(0);
        const size_t probe = size_t((button.GetTop() + 14) * box.GetSize().width + button.GetLeft() + 4);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do
            pixels = CaptureWindow(input.GetDisplay(), window, width, height, "MessageBox_OnScreen");
        while ((pixels.size() <= probe || pixels[probe] != 0x126EE2u) && std::chrono::steady_clock::now() < deadline);
        const C2DPoint centre = ButtonCentre(settings, 0, left, top);
        input.MovePointer(centre.x, centre.y);
        input.Click(1);
    });
    EXPECT_EQ(ShowAndPump(settings), 0);
    driver.Join();
    EXPECT_TRUE(driver.Found());

    // What was on screen is the box as laid out: its background and the blue default button.
    CX11MessageBox box(settings);
    box.Layout(1024);
    ASSERT_EQ(width, box.GetSize().width);
    ASSERT_EQ(height, box.GetSize().height);
    ASSERT_EQ(pixels.size(), size_t(width * height));
    EXPECT_EQ(pixels[size_t(5 * width + 5)], 0xECECECu);
    const C2DRectangle button = box.GetButtonRect(0);
    EXPECT_EQ(pixels[size_t((button.GetTop() + 14) * width + button.GetLeft() + 4)], 0x126EE2u);
}

TEST_F(MessageBoxWindow, FiveTitlesShowFourButtonsAndTheThirdAnswersTwo)
{
    CMessageBoxSettings settings = MakeSettings("Four of five", "Pick the third.", {"One", "Two", "Three", "Four"});
    settings.buttonCount = 5;
    CBoxDriver driver("Four of five", [&](TarskTest::CXTestInput& input, int left, int top) {
        // A press that leaves the button before the release chooses nothing.
        const C2DPoint first = ButtonCentre(settings, 0, left, top);
        input.MovePointer(first.x, first.y);
        input.PressButton(1);
        input.MovePointer(5 + left, 5 + top);
        input.ReleaseButton(1);
        const C2DPoint third = ButtonCentre(settings, 2, left, top);
        input.MovePointer(third.x, third.y);
        input.Click(1);
    });
    EXPECT_EQ(ShowAndPump(settings), 2);
    driver.Join();
    EXPECT_TRUE(driver.Found());
}

TEST_F(MessageBoxWindow, KeysChooseReturnTheFirstEscapeNone)
{
    struct Case
    {
        std::vector<unsigned long> keys;
        std::vector<const char*> buttons;
        int32_t answer;
    } cases[] = {
        {{XK_Return}, {"Yes", "No"}, 0},
        {{XK_Escape}, {"Yes", "No"}, -1},
        {{XK_Escape}, {}, 0},  // the only button of a box
        {{XK_Tab, XK_Tab, XK_space}, {"A", "B", "C"}, 2},
    };
    int round = 0;
    for (const Case& c : cases)
    {
        const std::string title = "Keys " + std::to_string(round++);
        CBoxDriver driver(title, [&](TarskTest::CXTestInput& input, int, int) {
            for (unsigned long key : c.keys)
                input.TapKey(key);
        });
        EXPECT_EQ(ShowAndPump(MakeSettings(title.c_str(), "", c.buttons)), c.answer) << title;
        driver.Join();
        EXPECT_TRUE(driver.Found()) << title;
    }
}

TEST_F(MessageBoxWindow, AutoCloseOfOneSecondAnswersMinusOne)
{
    CBoxDriver driver("Closes by itself", [](TarskTest::CXTestInput&, int, int) {});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ShowAndPump(MakeSettings("Closes by itself", "", {"Wait"}, 1)), -1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(950));
    driver.Join();
    EXPECT_TRUE(driver.Found());
}

TEST_F(MessageBoxWindow, NoAutoCloseNeverClosesByItself)
{
    for (int32_t delay : {0, -2})
    {
        const std::string title = "Stays " + std::to_string(delay);
        std::atomic<bool> stillShown{false};
        CBoxDriver driver(title, [&](TarskTest::CXTestInput& input, int, int) {
            // Longer than an auto-close of one second would have taken.
            std::this_thread::sleep_for(std::chrono::milliseconds(1300));
            stillShown = CBoxDriver::FindBox(input.GetDisplay(), title, nullptr, nullptr) != 0;
            input.TapKey(XK_Return);
        });
        EXPECT_EQ(ShowAndPump(MakeSettings(title.c_str(), "", {"Done"}, delay)), 0) << title;
        driver.Join();
        EXPECT_TRUE(stillShown) << title;
    }
}

TEST(MessageBoxWithoutDisplay, AnswersNoChoiceAndDoesNotCrash)
{
    TARSK_REQUIRE_XVFB();
    CX11EventLoop& loop = CX11EventLoop::Get();
    ASSERT_TRUE(loop.OpenDisplay());
    // Cursors made on the connection are let go of when it closes.
    EXPECT_NE(Tarsk::GUI::OSXGUIUtils::GetX11Cursor(Tarsk::GUI::OSXGUIUtils::GetStandardCursor(1)), 0u);
    loop.CloseDisplay();
    const std::string display = std::getenv("DISPLAY");
    unsetenv("DISPLAY");
    EXPECT_EQ(Tarsk::GUI::OSXGUIUtils::GetX11Cursor(Tarsk::GUI::OSXGUIUtils::GetStandardCursor(1)), 0u);
    // Nowhere to show it: the answer comes at once, no choice.
    EXPECT_EQ(AnsweredAtOnce(MakeSettings("Nowhere", "to show", {"Yes", "No"})), -1);
    GUIUtils::ShowErrorMessage(nullptr, "still reported on the error output", "No display");
    EXPECT_EQ(GUIUtils::GetMouseScreenPosition(), C2DPoint());
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_TRUE(loop.OpenDisplay());
    EXPECT_NE(Tarsk::GUI::OSXGUIUtils::GetX11Cursor(Tarsk::GUI::OSXGUIUtils::GetStandardCursor(1)), 0u);
}

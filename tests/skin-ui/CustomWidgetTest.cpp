/*
 * Loads small skins that hold a TEST_WIDGET element and checks how the element's attributes,
 * together with what the widget reports about itself, settle its size, mouse sensitivity,
 * identifier lookups and drawing. The factory registered by the fixture's loading helper turns the
 * element into a test widget, which notes what is done to it in a journal shared with the test. A
 * load can connect the widget more than once, so the journal's counts add up over those connects,
 * while its wrapper and log flag show the latest one. Tests that load several skins reset the
 * journal before each load. The last test needs no skin or window and drives the graphics adapter
 * directly.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "SkinEngine/SkinModelExposure.h"
#include "skin-ui/elements/CustomWidgetInterfaces.h"
#include "SkinWidgetTestSupport.h"
#include "core/NamedAttributes.h"
#include "gui/layout/LightWidgetLayoutCell.h"
#include "skin-ui/CustomWidgetElements.h"

using namespace Tarsk;
using namespace Tarsk::AppEngine;

namespace
{

// What the test widgets did, shared with the test.
struct SJournal
{
    // Identifiers in the order they were asked for. The list runs on over successive connects, so
    // two connects with three identifiers leave six entries.
    std::vector<std::string> lookups;
    int connects = 0;
    // Lookups that returned an object, summed over the connects like the list above.
    int found = 0;
    // -100 marks a side that was never handed on. It keeps that case apart from a side handed on
    // as 0, which one test expects.
    int32_t width = -100, height = -100;
    // Not owned. Each connect overwrites it, and it stays null when no widget was connected, which
    // the refusal test relies on.
    CCustomWidgetWrapper* wrapper = nullptr;
    bool logDuringConnect = false;
    int draws = 0;
};

// A widget whose graphics size and mouse handling come from its element: "gw", "gh" (the graphics'
// own size), "mouse" ("true": it has a mouse handler) and "ids" (';'-separated identifiers it looks up).
class CTestWidget : public ICustomWidget, public ICustomWidgetGraphics, public ICustomWidgetMouseHandler
{
public:
    // Reads everything from the attributes once. The attributes object is not kept, so nothing
    // here depends on its lifetime later.
    CTestWidget(SJournal& journal, const Containers::IConstNamedAttributes& attributes) : m_journal(journal)
    {
        // Without "gw" and "gh" the graphics are 10 by 10. A -1 is taken as it stands and reported
        // by GetWidth or GetHeight, which is how the tests describe a side without a fixed size.
        m_width = Containers::GetIntAttribute(attributes, "gw", 10);
        m_height = Containers::GetIntAttribute(attributes, "gh", 10);
        const char* mouse = attributes.GetValue("mouse");
        // Just the exact text "true" gives a mouse handler; a missing attribute or another
        // spelling does not.
        m_mouse = mouse && std::string(mouse) == "true";
        // A missing colour becomes 0xFFFFFFFF, which Draw takes as "paint nothing". White is still
        // possible, since as 0xFFFFFF it is a different number.
        m_color = uint32_t(Containers::GetIntAttribute(attributes, "rgb", -1));
        // The check matters because a null pointer must not be turned into a string.
        // "gain;label;nothing.here" is split into three identifiers, kept in that order.
        std::stringstream ids(attributes.GetValue("ids") ? attributes.GetValue("ids") : "");
        for (std::string id; std::getline(ids, id, ';');)
            m_ids.push_back(id);
    }
    Core::IMessageLog* SetMessageLog(Core::IMessageLog* log) override
    {
        // The replaced log goes back to the caller, who can then restore it. The widget deletes
        // neither of the two.
        Core::IMessageLog* previous = m_log;
        m_log = log;
        return previous;
    }
    bool Connect(IAppGuiConnect& connect) override
    {
        ++m_journal.connects;
        m_journal.logDuringConnect = m_log != nullptr;
        // The cast gives null when the notifier is of another type, and the assignment then also
        // drops a wrapper noted by an earlier connect.
        m_journal.wrapper = dynamic_cast<CCustomWidgetWrapper*>(connect.GetGuiNotifier());
        bool all = true;
        // Goes on after a miss, so that the journal and the object behind the connection see the
        // whole list. Stopping at the first missing identifier would hide the ones after it.
        for (const std::string& id : m_ids)
        {
            m_journal.lookups.push_back(id);
            const bool found = connect.GetObject(id.c_str()) != nullptr;
            m_journal.found += found;
            // The lookup has already been made above, so the short circuit of && skips no
            // identifier. One miss makes the whole connect fail.
            all = all && found;
        }
        return all;
    }
    void Disconnect() override {}
    // The one object is widget, graphics and mouse handler at once, so the pointers handed out
    // here last exactly as long as the widget.
    ICustomWidgetGraphics* GetGraphics() override { return this; }
    ICustomWidgetKeyboardHandler* GetKeyboardHandler() override { return nullptr; }
    ICustomWidgetMouseHandler* GetMouseHandler() override { return m_mouse ? this : nullptr; }

    int32_t GetWidth() override { return m_width; }
    int32_t GetHeight() override { return m_height; }
    // Records the side without taking it over: GetWidth and Draw go on using the size from the
    // attributes. The same holds for the height.
    void SetWidth(int32_t width) override { m_journal.width = width; }
    void SetHeight(int32_t height) override { m_journal.height = height; }
    // A filled rectangle of the "rgb" colour over the whole widget, when one is given.
    void Draw(void* nativeContext) override
    {
        auto* cairo = static_cast<cairo_t*>(nativeContext);
        // Counted before the early return, so a draw without a colour or a context counts too.
        ++m_journal.draws;
        if (!cairo || m_color == uint32_t(-1))
            return;
        // Cairo wants each channel from 0 to 1. For 16719904, which is 0xFF2020, the shifts give
        // 255, 32 and 32, so red is 1.0 and the others 32/255.
        cairo_set_source_rgb(cairo, ((m_color >> 16) & 0xFF) / 255.0, ((m_color >> 8) & 0xFF) / 255.0,
                             (m_color & 0xFF) / 255.0);
        cairo_rectangle(cairo, 0, 0, m_width, m_height);
        cairo_fill(cairo);
    }
    bool IsTransparent() override { return true; }
    bool HitTest(int32_t, int32_t) override { return true; }

    bool OnLeftButtonDown(const GUI::IMouseEvent&) override { return true; }
    bool OnLeftButtonUp(const GUI::IMouseEvent&) override { return true; }
    bool OnLeftClick(const GUI::IMouseEvent&) override { return true; }
    bool OnLeftDoubleClick(const GUI::IMouseEvent&) override { return true; }
    bool OnRightButtonDown(const GUI::IMouseEvent&) override { return false; }
    bool OnRightButtonUp(const GUI::IMouseEvent&) override { return false; }
    bool OnRightClick(const GUI::IMouseEvent&) override { return false; }
    bool OnRightDoubleClick(const GUI::IMouseEvent&) override { return false; }
    bool OnMouseEnter(const GUI::IMouseEvent&) override { return false; }
    bool OnMouseMove(const GUI::IMouseEvent&) override { return false; }
    bool OnMouseHover(const GUI::IMouseEvent&) override { return false; }
    bool OnMouseLeave(const GUI::IEvent&) override { return false; }
    bool OnMouseDrag(const GUI::IMouseEvent&) override { return false; }
    bool OnMouseWheel(const GUI::IMouseWheelEvent&) override { return false; }

private:
    // Held by reference, so the journal has to outlive the widget.
    SJournal& m_journal;
    Core::IMessageLog* m_log = nullptr;
    int32_t m_width, m_height;
    bool m_mouse = false;
    uint32_t m_color = uint32_t(-1);
    std::vector<std::string> m_ids;
};

class CTestWidgetFactory : public ICustomWidgetFactory
{
public:
    explicit CTestWidgetFactory(SJournal& journal) : m_journal(journal) {}
    ICustomWidget* CreateWidget(const Containers::IConstNamedAttributes& attributes) const override
    {
        // The mere presence of the attribute refuses, whatever its value.
        if (attributes.GetValue("refuse"))
            return nullptr;
        // The factory keeps no pointer to the new widget; its lifetime is up to the caller.
        return new CTestWidget(m_journal, attributes);
    }

private:
    SJournal& m_journal;
};

class CustomWidget : public SkinWidgetsTest::SkinWidgetOnScreen
{
protected:
    // A skin widget that knows the test element, loading the markup from a file of the test's own.
    CGUISkinWidget* Load(const std::string& markup, bool expectLoaded = true)
    {
        const std::string path = (m_home / "custom.xml").string();
        // The temporary stream is closed at the end of this statement, so the markup is completely
        // written before Open reads the file. A later load in the same test overwrites it.
        std::ofstream(path) << markup;
        auto* widget = Keep(new CGUISkinWidget);
        // Has to come before Open, because the element's name is looked up while the skin loads.
        // The factory is registered with this one widget, so each load registers its own.
        EXPECT_TRUE(widget->GetUIFactory().GetHandler().AddCustomWidgetFactory("TEST_WIDGET",
                                                                               new CTestWidgetFactory(m_journal), true));
        widget->Open(MakeRoot(), path.c_str(), true);
        // An expectation and not an assertion: the widget is returned even when loading failed,
        // for tests that go on to look at a refused skin.
        EXPECT_EQ(widget->IsLoaded(), expectLoaded);
        return widget;
    }

    SJournal m_journal;
};

// The element's own width or height wins over the graphics' size, and a side left at -1 follows
// the content. With width="40" gw="16" gh="9" the cell is 40 wide, from the element, and 9 high,
// from the graphics.
TEST_F(CustomWidget, SizeFromTheElementOrTheGraphicsAndAutomaticWhenNotFixed)
{
    // width, height: the cell's laid-out size, -1 where it follows the content.
    struct Case
    {
        const char* attributes;
        bool autoWidth, autoHeight;
        int32_t width, height;
    } cases[] = {
        {R"(width="-1" gw="-1" gh="8")", true, false, -1, 8},
        {R"(gw="-1" height="12")", true, false, -1, 12},
        {R"(width="30" gw="-1" gh="-1")", false, true, 30, -1},
        {R"(gw="16" gh="9")", false, false, 16, 9},
        {R"(width="40" gw="16" gh="9")", false, false, 40, 9},
        {R"(gw="16" gh="9" height="25")", false, false, 16, 25},
    };
    for (const Case& c : cases)
    {
        // Assigned in place, so the address the factory and widgets refer to stays good. Without
        // the reset, a wrapper from the previous case could satisfy the null check below.
        m_journal = SJournal();
        Load(std::string("<SKIN><TEST_WIDGET ") + c.attributes + "/></SKIN>");
        ASSERT_NE(m_journal.wrapper, nullptr) << c.attributes;
        GUI::CLightWidgetLayoutCell* cell = m_journal.wrapper->GetLayoutCell();
        ASSERT_NE(cell, nullptr) << c.attributes;
        EXPECT_EQ(cell->IsAutoWidth(), c.autoWidth) << c.attributes;
        EXPECT_EQ(cell->IsAutoHeight(), c.autoHeight) << c.attributes;
        // A side that follows the content has no number to compare; its automatic flag was checked
        // above.
        if (c.width >= 0)
        {
            EXPECT_EQ(cell->GetSize().width, c.width) << c.attributes;
        }
        if (c.height >= 0)
        {
            EXPECT_EQ(cell->GetSize().height, c.height) << c.attributes;
        }
    }
}

// The element's "mouse_sensitive" has the last word. Without it, having a mouse handler decides,
// so the last case has a handler and still takes no mouse.
TEST_F(CustomWidget, MouseSensitiveOnlyWithAMouseHandlerUnlessTheElementSays)
{
    struct Case
    {
        const char* attributes;
        bool sensitive;
    } cases[] = {
        {"", false},
        {R"(mouse="true")", true},
        {R"(mouse_sensitive="true")", true},
        {R"(mouse="true" mouse_sensitive="false")", false},
    };
    for (const Case& c : cases)
    {
        m_journal = SJournal();
        Load(std::string("<SKIN><TEST_WIDGET ") + c.attributes + "/></SKIN>");
        ASSERT_NE(m_journal.wrapper, nullptr) << c.attributes;
        EXPECT_EQ(m_journal.wrapper->AcceptsMouse(), c.sensitive) << c.attributes;
    }
}

TEST_F(CustomWidget, PreParseRecordsEveryIdentifierAndTheLinkFindsThem)
{
    const std::string markup = R"(<SKIN><PARAM id="gain"/><STRING id="label"/>)"
                               R"(<TEST_WIDGET ids="gain;label;nothing.here"/></SKIN>)";
    // The third identifier names nothing in the markup, so the connect at link time returns false
    // and the load is expected to fail.
    CGUISkinWidget* widget = Load(markup, false);
    // The pre-parse looked all three up, without a log; the link found the two that exist and failed.
    ASSERT_EQ(m_journal.connects, 2);
    EXPECT_EQ(m_journal.lookups, (std::vector<std::string>{"gain", "label", "nothing.here", "gain", "label",
                                                            "nothing.here"}));
    // Two hits out of six lookups: the count spans both connects, so objects returned during the
    // pre-parse as well would raise it.
    EXPECT_EQ(m_journal.found, 2);
    EXPECT_TRUE(m_journal.logDuringConnect) << "the link connects with the skin's log";

    // Parses the file that Load wrote once more. An identifier is recorded because the widget
    // asked for it, not because it exists, so "nothing.here" must be in the result too.
    ISkinModelExposure* referenced = widget->PreParseSkin((m_home / "custom.xml").c_str());
    ASSERT_NE(referenced, nullptr);
    for (const char* id : {"gain", "label", "nothing.here"})
        EXPECT_TRUE(referenced->Contains(id)) << id;
}

TEST_F(CustomWidget, DrawsIntoTheCairoContextOfItsHost)
{
    CGUISkinWidget* widget = Load(R"(<SKIN width="80" height="50" background_color="#000080">)"
                                  R"(<TEST_WIDGET gw="40" gh="20" rgb="16719904"/></SKIN>)");
    ASSERT_TRUE(WaitForPaint(widget));
    // The skin may have painted before its widget did, so the widget's own draw is waited for
    // separately before the pixels are read.
    ASSERT_TRUE(WidgetTest::PumpUntil([&] { return m_journal.draws > 0; }));
    WaitForPaint(widget);
    WidgetTest::SavePicture(m_pHostDisplay, m_Host, "CustomWidgetInSkin");
    // The widget sits centred in the skin; the background shows around it.
    const WidgetTest::SPixel inside = PixelOf(widget, 40, 25);
    // A 40 by 20 widget centred in 80 by 50 covers x from 20 to 60 and y from 15 to 35. The point
    // (40, 25) is its middle, and (2, 2) below lies well outside.
    EXPECT_EQ(inside.r, 0xFF);
    EXPECT_EQ(inside.g, 0x20);
    EXPECT_EQ(inside.b, 0x20);
    const WidgetTest::SPixel outside = PixelOf(widget, 2, 2);
    EXPECT_EQ(outside.r, 0x00);
    EXPECT_EQ(outside.b, 0x80);
}

TEST_F(CustomWidget, RefusedWidgetCreatesNothing)
{
    Load(R"(<SKIN><TEST_WIDGET refuse="yes"/></SKIN>)", false);
    EXPECT_EQ(m_journal.wrapper, nullptr);
    // No widget was made, so neither the pre-parse nor the link had anything to connect.
    EXPECT_EQ(m_journal.connects, 0);
}

TEST(CustomWidgetGraphics, NegativeSidesReachTheWidgetAsZero)
{
    SJournal journal;
    Containers::CNamedAttributes attributes;
    CTestWidget widget(journal, attributes);
    CCustomWidgetGraphics graphics(&widget);
    graphics.SetSize(Core::C2DSize(-5, 10));
    EXPECT_EQ(journal.width, 0);
    EXPECT_EQ(journal.height, 10);
    // The size kept is the corrected one that was set. The widget itself still reports 10 by 10
    // from its defaults, so this would fail if the adapter asked the widget for its size.
    EXPECT_EQ(graphics.GetSize(), Core::C2DSize(0, 10));

    // Without a widget: nothing to draw, transparent, never hit.
    CCustomWidgetGraphics empty(nullptr);
    EXPECT_TRUE(empty.IsTransparent());
    EXPECT_FALSE(empty.HitTest(Core::C2DPoint(1, 1)));
}

}  // namespace

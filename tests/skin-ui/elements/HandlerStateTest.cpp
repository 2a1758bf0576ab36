/*
 * Drives a skin element handler directly through its push, pop, close and state calls, and checks
 * what it then reports. A CHandlerState supplies what lies beneath the handler's stacks (root
 * layout, base open list, base last closed item, parent font), and the tests push on top of it and
 * watch the handler fall back to it. Queued commands are followed through a journal that shows
 * runs and releases in order. The later tests push named attributes as a text style and read back
 * the resulting font, colour or logged warning.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ElementsTestSupport.h"
#include "SkinEngine/SkinParser.h"
#include "skin-ui/elements/SkinUIElementsHandler.h"
#include "core/Command.h"
#include "core/MessageLog.h"
#include "core/NamedAttributes.h"
#include "gui/layout/GroupLayoutCell.h"
#include "gui/layout/TableLayoutCell.h"

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using ElementsTest::CTestSkinWidget;
using ElementsTest::Texts;
using CWidgetItem = CSkinUIElementsHandler::CWidgetItem;

namespace
{

// Records its runs and its release in a shared journal.
class CJournalCommand : public Core::ICommand
{
public:
    // The journal is held by reference and written to again by the destructor, so it must outlive
    // the command.
    CJournalCommand(std::vector<std::string>& journal, std::string name) : m_journal(journal), m_name(std::move(name))
    {
    }
    // The "~" prefix tells a release from a run, so a command that ran and was then freed leaves
    // "x" followed by "~x".
    ~CJournalCommand() override { m_journal.push_back("~" + m_name); }
    void Execute() override { m_journal.push_back(m_name); }

private:
    std::vector<std::string>& m_journal;
    std::string m_name;
};

class HandlerState : public ::testing::Test
{
protected:
    // Declared first because the parser, the skin widget and the handler are all given its
    // address; members are destroyed in reverse order, so the log outlives them.
    CoreUtilities::CMemMessageLog m_log;
    CSkinParser m_parser{&m_log};
    CTestSkinWidget m_skin{nullptr, &m_log};
    CSkinUIElementsHandler m_handler{&m_log, &m_parser, &m_skin.skinData, nullptr, nullptr};
    std::vector<std::string> m_journal;
};

// Makes distinct non-null pointers for identity checks, for example 0x7000 for n = 7. No object
// lies behind them, so they may be compared but never dereferenced.
GUI::IWidget* FakeWidget(int n)
{
    return reinterpret_cast<GUI::IWidget*>(uintptr_t(0x1000 * n));
}

TEST_F(HandlerState, RemoveOpenCommandTakesOnlyTheFirstEntryOfItsKey)
{
    // Only the addresses of these two variables matter: they serve as the keys under which
    // commands are queued.
    int key = 0, other = 0;
    m_handler.AddOpenCommand(&key, new CJournalCommand(m_journal, "first"));
    m_handler.AddOpenCommand(&other, new CJournalCommand(m_journal, "other"));
    m_handler.AddOpenCommand(&key, new CJournalCommand(m_journal, "second"));
    m_handler.RemoveOpenCommand(&key);
    // The removed command is destroyed at once without having run, and the later entry with the
    // same key stays queued.
    EXPECT_EQ(m_journal, std::vector<std::string>{"~first"});
    m_handler.RemoveOpenCommand(reinterpret_cast<void*>(0x10));  // no entry: nothing happens
    EXPECT_EQ(m_handler.GetOpenCommandCount(), 2);
    EXPECT_TRUE(m_handler.CloseSkin());
    // Closing runs the remaining commands in the order they were added, and releases them only
    // after the last one has run: "other", "second", then "~other", "~second".
    EXPECT_EQ(m_journal, (std::vector<std::string>{"~first", "other", "second", "~other", "~second"}));
    EXPECT_EQ(m_handler.GetOpenCommandCount(), 0);
}

TEST_F(HandlerState, CloseSkinActivatesTheRootLayoutAndRootLevelCellsOnce)
{
    // Both passes use the same handler, and the expected activation is the same whether or not it
    // is top level.
    for (bool topLevel : {true, false})
    {
        Layout::CGroupLayoutCell root(10, 10, 0, 0, 0, Layout::kHorizontal), loose(10, 10, 0, 0, 0, Layout::kVertical);
        root.SetActive(false);
        loose.SetActive(false);
        CSkinUIElementsHandler::CHandlerState state;
        state.rootLayoutParent = &root;
        m_handler.SetHandlerState(state);
        m_handler.SetTopLevel(topLevel);
        m_handler.AddRootLevelCell(&loose);
        EXPECT_TRUE(m_handler.CloseSkin());
        EXPECT_TRUE(root.IsActive());
        EXPECT_TRUE(loose.IsActive());
        // Switched off again so that a second activation would show: if the handler still listed
        // this cell, the next CloseSkin would turn it back on.
        loose.SetActive(false);
        EXPECT_TRUE(m_handler.CloseSkin());  // the list of root-level cells was emptied
        EXPECT_FALSE(loose.IsActive());
        // The handler outlives both cells, which end with this pass, so a default state replaces
        // the one that points at root.
        m_handler.SetHandlerState(CSkinUIElementsHandler::CHandlerState());
    }
}

TEST_F(HandlerState, ResetStateReleasesQueuedCommandsUnexecuted)
{
    int key = 0;
    m_handler.AddOpenCommand(&key, new CJournalCommand(m_journal, "open"));
    m_handler.PushWidgetItem(CWidgetItem{nullptr, FakeWidget(1), nullptr, false});
    m_handler.ResetState();
    // A lone "~open" without a preceding "open" means the command was freed but never run. The
    // same journal after CloseSkin shows that nothing was left in the queue.
    EXPECT_EQ(m_journal, std::vector<std::string>{"~open"});
    EXPECT_EQ(m_handler.GetCurrentWidgetItem().widget, nullptr);
    EXPECT_TRUE(m_handler.CloseSkin());
    EXPECT_EQ(m_journal, std::vector<std::string>{"~open"});
}

TEST_F(HandlerState, GenericCloseTakesTheTopItemOrTheStateBase)
{
    CSkinUIElementsHandler::CHandlerState state;
    // This is the fallback for a close on an empty stack. Its number differs from the pushed
    // widget's, so the checks can tell which source was used.
    state.baseLastClosedItem.widget = FakeWidget(7);
    m_handler.SetHandlerState(state);
    m_handler.PushWidgetItem(CWidgetItem{nullptr, FakeWidget(1), nullptr, false});
    EXPECT_TRUE(m_handler.CloseElement());
    EXPECT_EQ(m_handler.GetLastClosedItem().widget, FakeWidget(1));
    EXPECT_TRUE(m_handler.CloseElement());  // empty stack
    EXPECT_EQ(m_handler.GetLastClosedItem().widget, FakeWidget(7));
    // Closing with nothing pushed still succeeds however often it is repeated, and the current
    // item then reads as one with a null widget.
    EXPECT_TRUE(m_handler.CloseElement());
    EXPECT_EQ(m_handler.GetCurrentWidgetItem().widget, nullptr);
}

TEST_F(HandlerState, CloseElementPopsExactlyOneTextStyleAndLayoutParent)
{
    Layout::CGroupLayoutCell root(10, 10, 0, 0, 0, Layout::kHorizontal), inner(10, 10, 0, 0, 0, Layout::kVertical);
    CSkinUIElementsHandler::CHandlerState state;
    state.rootLayoutParent = &root;
    m_handler.SetHandlerState(state);
    Containers::CNamedAttributes attributes;
    attributes.SetValue("text_color", "#00FF00");
    m_handler.PushTextStyle(attributes);
    m_handler.PushLayoutParent(&inner);
    // The style and the layout parent are pushed before the item, and the single CloseElement
    // below takes all three off. The root layout remains because it comes from the state, not from
    // a push.
    m_handler.PushCurrentWidgetItem();
    EXPECT_EQ(m_handler.GetCurrentLayoutParent(), &inner);
    EXPECT_EQ(m_handler.GetCurrentTextColor(), 0x00FF00u);
    EXPECT_TRUE(m_handler.CloseElement());
    EXPECT_EQ(m_handler.GetCurrentLayoutParent(), &root);
    EXPECT_EQ(m_handler.GetCurrentTextColor(), 0u);
    EXPECT_EQ(m_handler.GetTextStyleDepth(), 0);
}

TEST_F(HandlerState, CapturedStateRestoresInsertionPointRowAndLastClosedItem)
{
    Layout::CGroupLayoutCell root(100, 100, 0, 0, 0, Layout::kVertical);
    Layout::CGroupLayoutCell first(10, 10, 0, 0, 0, Layout::kHorizontal), second(10, 10, 0, 0, 0, Layout::kHorizontal);
    root.AddChild(&first, Layout::CLayoutOptions(), false);
    root.AddChild(&second, Layout::CLayoutOptions(), false);
    Layout::CTableLayoutCell table(100, 100, 0, 0, 0, 0);
    Layout::ITableLayoutRow* row1 = table.AddRow({});
    Layout::ITableLayoutRow* row2 = table.AddRow({});

    CSkinUIElementsHandler::CHandlerState state;
    state.rootLayoutParent = &root;
    state.currentTable = &table;
    m_handler.SetHandlerState(state);
    // The selection follows SetHandlerState because that call sets the insertion point and row
    // itself, as the restore further down relies on.
    root.SetCurrentChild(&first);
    table.SetCurrentRow(row1);
    m_handler.PushWidgetItem(CWidgetItem{nullptr, FakeWidget(3), nullptr, false});
    m_handler.CloseElement();

    // Building a state from the handler takes a snapshot: the current child, row and last closed
    // item are read now, so the changes made below do not reach it.
    const CSkinUIElementsHandler::CHandlerState captured(m_handler);
    EXPECT_EQ(captured.layoutValue, &first);
    EXPECT_EQ(captured.currentRow, row1);
    EXPECT_EQ(captured.baseLastClosedItem.widget, FakeWidget(3));

    root.SetCurrentChild(&second);
    table.SetCurrentRow(row2);
    m_handler.PushWidgetItem(CWidgetItem{nullptr, FakeWidget(4), nullptr, false});
    m_handler.CloseElement();

    // Restoring writes back into the layout objects too: root moves from second to first, the
    // table from row2 to row1, and the last closed widget from 4 to 3.
    m_handler.SetHandlerState(captured);
    EXPECT_EQ(root.GetCurrentChild(), &first);
    EXPECT_EQ(table.GetCurrentRow(), row1);
    EXPECT_EQ(m_handler.GetLastClosedItem().widget, FakeWidget(3));
    // The children are locals declared after root and so are destroyed before it; detaching them
    // first leaves root with no pointers to dead cells.
    root.RemoveChild(&first, false);
    root.RemoveChild(&second, false);
}

TEST_F(HandlerState, OpenListStackChoosesWhereWidgetsQueue)
{
    // Minimal open list that takes ownership of each command it is given and hands back the raw
    // pointer. Here only the identity of the two instances is compared.
    struct CList : IWidgetOpenCommandList
    {
        Core::ICommand* AddOpenCommand(const void*, Core::ICommand* command) override
        {
            commands.emplace_back(command);
            return command;
        }
        void RemoveOpenCommand(const void*) override {}
        bool IsLoadingList() const override { return false; }
        std::vector<std::unique_ptr<Core::ICommand>> commands;
    } base, pushed;
    // With no base list in the state and nothing pushed, the handler acts as its own open list.
    EXPECT_EQ(m_handler.GetCurrentOpenList(), &m_handler);
    CSkinUIElementsHandler::CHandlerState state;
    state.baseOpenList = &base;
    m_handler.SetHandlerState(state);
    EXPECT_EQ(m_handler.GetCurrentOpenList(), &base);
    m_handler.PushWidgetOpenList(&pushed);
    EXPECT_EQ(m_handler.GetCurrentOpenList(), &pushed);
    m_handler.PopWidgetOpenList();
    // The surplus pop must not remove the base list, which belongs to the state and not to the
    // stack.
    m_handler.PopWidgetOpenList();  // empty: nothing
    EXPECT_EQ(m_handler.GetCurrentOpenList(), &base);
}

// Font sizes over a parent font of 10 pixels.
struct SFontCase
{
    std::vector<std::pair<const char*, const char*>> attributes;
    int32_t size;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of SFontCase.
void PrintTo(const SFontCase& test, std::ostream* os)
{
    for (const auto& [name, value] : test.attributes)
        *os << name << "=" << value << " ";
}

// HandlerState already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class FontSize : public HandlerState, public ::testing::WithParamInterface<SFontCase>
{
};

TEST_P(FontSize, IsReadOverTheParentSize)
{
    CSkinUIElementsHandler::CHandlerState state;
    state.font.GetDescription().SetSize(10, false);
    m_handler.SetHandlerState(state);
    Containers::CNamedAttributes attributes;
    for (const auto& [name, value] : GetParam().attributes)
        attributes.SetValue(name, value);
    m_handler.PushTextStyle(attributes);
    EXPECT_EQ(m_handler.GetCurrentFont().font.GetDescription().GetSize(), GetParam().size);
    EXPECT_EQ(m_handler.GetTextStyleDepth(), 1);
}

// A plain percentage scales the parent: 120% of 10 is 12. A leading sign adds to it instead, even
// with a percent sign: +10% gives 10 + 10 = 20. Results below zero stop at 0 (10 - 50), and
// oversized numbers at INT32_MAX. For 2147483647% the product with 10 exceeds 32 bits before the
// division by 100, yet 214748364 is expected. An unreadable font_size gives way to font_height,
// and without a size the parent's 10 stays.
INSTANTIATE_TEST_SUITE_P(Elements, FontSize,
                         ::testing::Values(SFontCase{{{"font_size", "120%"}}, 12}, SFontCase{{{"font_size", "-2"}}, 8},
                                           SFontCase{{{"font_size", "+10%"}}, 20},
                                           SFontCase{{{"font_size", "-50"}}, 0}, SFontCase{{{"font_size", "16"}}, 16},
                                           SFontCase{{{"font_size", "abc"}, {"font_height", "14"}}, 14},
                                           SFontCase{{{"font_size", "2147483647%"}}, 214748364},
                                           SFontCase{{{"font_size", "99999999999"}}, INT32_MAX},
                                           SFontCase{{{"font_weight", "bold"}}, 10}, SFontCase{{}, 10}));

TEST_F(HandlerState, TextStyleReadsColourWeightAndModes)
{
    // Red reads back as 255, so it sits in the lowest byte of the colour value. The weight keyword
    // is case-sensitive: "Bold" leaves 400, "bold" gives 700.
    struct
    {
        std::vector<std::pair<const char*, const char*>> attributes;
        uint32_t color;
        int32_t weight;
        int points;  // -1: the description keeps its own mode (no size given)
    } cases[] = {
        {{{"text_color", "#FF0000"}}, 255u, 400, -1},
        {{{"font_weight", "Bold"}}, 0u, 400, -1},
        {{{"font_weight", "bold"}}, 0u, 700, -1},
        {{{"font_size_mode", "character"}, {"font_size", "12"}}, 0u, 400, 1},
        {{{"font_size", "12"}}, 0u, 400, 0},
    };
    for (const auto& test : cases)
    {
        // The cases share one handler, so each starts from a default state; otherwise the 700 of
        // the "bold" case could be inherited by the next one, which expects 400.
        m_handler.SetHandlerState(CSkinUIElementsHandler::CHandlerState());
        m_handler.ResetState();
        Containers::CNamedAttributes attributes;
        for (const auto& [name, value] : test.attributes)
            attributes.SetValue(name, value);
        m_handler.PushTextStyle(attributes);
        const Graphics::IFontDescription& description = m_handler.GetCurrentFont().font.GetDescription();
        // The first attribute's value labels a failure, so every case needs at least one
        // attribute.
        EXPECT_EQ(m_handler.GetCurrentTextColor(), test.color) << test.attributes[0].second;
        EXPECT_EQ(description.GetWeight(), test.weight) << test.attributes[0].second;
        if (test.points >= 0)
        {
            EXPECT_EQ(description.IsSizeInPoints(), test.points == 1) << test.attributes[0].second;
        }
    }
}

TEST_F(HandlerState, RelativeSizeInAnotherModeWarns)
{
    Containers::CNamedAttributes attributes;
    attributes.SetValue("font_size_mode", "character");
    attributes.SetValue("font_size", "+2");
    m_handler.PushTextStyle(attributes);
    const std::vector<std::string> warnings = Texts(m_log, Core::IMessageLog::kWarning);
    // ASSERT rather than EXPECT, because the next check indexes the first warning and must not run
    // on an empty list.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(" font_size=+2: mixing font size modes may result in unexpected font size"),
              std::string::npos);
}

}  // namespace

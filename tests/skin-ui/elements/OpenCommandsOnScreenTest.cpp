/*
 * Checks that widgets met in skin markup are queued first and created only when the skin is
 * closed, in their markup place among the parent's children. OpenAndClose plays one element: it
 * queues the opening, pushes the item and closes it. The handler state supplies the enclosing
 * widget and, where given, the sibling closed last, so it has to be set before anything is queued.
 * CloseSkin then carries out the queue, and the tests read the outcome from IsCreated and the
 * order of the children.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ElementsTestSupport.h"
#include "SkinEngine/SkinParser.h"
#include "skin-ui/elements/OpenCommands.h"
#include "skin-ui/elements/SkinUIElementsHandler.h"
#include "gui/IsolationWidget.h"
#include "tests/gui/WidgetTestSupport.h"

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using ElementsTest::CTestSkinWidget;
using COpenCommandsWidgetItem = CSkinUIElementsHandler::CWidgetItem;

namespace
{

class OpenCommands : public WidgetTest::WidgetOnScreen
{
protected:
    // The widget is positioned but not yet created; creation is left to the test or to a queued
    // command.
    GUI::CIsolationWidget* MakeChild(int x)
    {
        auto* widget = Keep(new GUI::CIsolationWidget);
        widget->SetPosition(Core::C2DPoint(x, 0));
        widget->SetSize(Core::C2DSize(10, 10));
        return widget;
    }
    static std::vector<GUI::IWidget*> Children(GUI::IWidget* parent)
    {
        std::vector<GUI::IWidget*> children;
        std::unique_ptr<GUI::IWidgetIterator> it(parent->CreateChildrenIterator());
        // First and Next both report whether there is a current widget, so a parent without
        // children, or a null iterator, gives an empty list.
        for (bool more = it && it->First(); more; more = it->Next())
            children.push_back(it->GetCurrent());
        return children;
    }
    // Opens an element's widget and closes the element, as a widget element without content does.
    static void OpenAndClose(CSkinUIElementsHandler& handler, GUI::CIsolationWidget* widget)
    {
        handler.QueueWidgetOpening(widget);
        handler.PushWidgetItem(COpenCommandsWidgetItem{nullptr, widget, nullptr, false});
        handler.CloseElement();
    }

    // Declared before the parser, which takes its address on construction.
    CoreUtilities::CMemMessageLog m_log;
    CSkinParser m_parser{&m_log};
};

TEST_F(OpenCommands, NativeWidgetsStackInMarkupOrder)
{
    GUI::CIsolationWidget* root = MakeRoot();
    GUI::CIsolationWidget* before = MakeChild(0);
    ASSERT_TRUE(before->Create(root));
    CTestSkinWidget skin(root, &m_log);
    CSkinUIElementsHandler handler(&m_log, &m_parser, &skin.skinData, nullptr, nullptr);
    CSkinUIElementsHandler::CHandlerState state;
    state.baseWidgetItem.widget = root;
    state.baseLastClosedItem.widget = before;  // the element closed just before these
    handler.SetHandlerState(state);

    GUI::CIsolationWidget* first = MakeChild(20);
    GUI::CIsolationWidget* second = MakeChild(40);
    OpenAndClose(handler, first);
    OpenAndClose(handler, second);
    // Both openings are waiting, and nothing has been created so far.
    EXPECT_EQ(handler.GetOpenCommandCount(), 2);
    EXPECT_FALSE(first->IsCreated());

    // A view made natively in between: the skin's widgets still go in their markup place.
    GUI::CIsolationWidget* foreign = MakeChild(60);
    ASSERT_TRUE(foreign->Create(root));
    EXPECT_TRUE(handler.CloseSkin());
    EXPECT_TRUE(first->IsCreated());
    EXPECT_TRUE(second->IsCreated());
    // The foreign widget was created before the queue ran, so plain order of creation would put it
    // second. The queued ones are expected directly behind "before", the sibling named in the
    // state.
    EXPECT_EQ(Children(root), (std::vector<GUI::IWidget*>{before, first, second, foreign}));
}

TEST_F(OpenCommands, WidgetWithoutEnclosingParentIsNeverOpened)
{
    // There is no root widget and no state is set, so the element has no parent to open in.
    CTestSkinWidget skin(nullptr, &m_log);
    CSkinUIElementsHandler handler(&m_log, &m_parser, &skin.skinData, nullptr, nullptr);
    GUI::CIsolationWidget* orphan = MakeChild(0);
    OpenAndClose(handler, orphan);
    EXPECT_EQ(handler.GetOpenCommandCount(), 0);
    // An empty queue is not an error.
    EXPECT_TRUE(handler.CloseSkin());
    EXPECT_FALSE(orphan->IsCreated());

    // Nor while the pass only records identifiers.
    GUI::CIsolationWidget* root = MakeRoot();
    CSkinUIElementsHandler::CHandlerState state;
    state.baseWidgetItem.widget = root;
    handler.SetHandlerState(state);
    // This time a parent is present, so it is the pre-parsing flag alone that keeps the count at
    // 0, for both ways of queueing.
    handler.SetPreParsing(true);
    OpenAndClose(handler, orphan);
    handler.QueueChildOpening(orphan);
    EXPECT_EQ(handler.GetOpenCommandCount(), 0);
    handler.SetPreParsing(false);
}

TEST_F(OpenCommands, ChildOpeningCreatesInTheEnclosingWidget)
{
    GUI::CIsolationWidget* root = MakeRoot();
    CTestSkinWidget skin(root, &m_log);
    CSkinUIElementsHandler handler(&m_log, &m_parser, &skin.skinData, nullptr, nullptr);
    CSkinUIElementsHandler::CHandlerState state;
    state.baseWidgetItem.widget = root;
    handler.SetHandlerState(state);
    GUI::CIsolationWidget* child = MakeChild(0);
    handler.QueueChildOpening(child);
    // The collection code hands native widgets to the open list and may take them back.
    GUI::CIsolationWidget* taken = MakeChild(20);
    handler.AddWidget(taken);
    handler.RemoveWidget(static_cast<GUI::IWidget*>(taken));
    // The one command left belongs to "child"; adding and removing the other widget leaves nothing
    // behind.
    EXPECT_EQ(handler.GetOpenCommandCount(), 1);
    EXPECT_TRUE(handler.CloseSkin());
    EXPECT_TRUE(child->IsCreated());
    EXPECT_FALSE(taken->IsCreated());
    EXPECT_EQ(child->GetParent(), root);
}

}  // namespace

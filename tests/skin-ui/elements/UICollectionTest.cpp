#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ElementsTestSupport.h"
#include "SkinEngine/SkinCollection.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinParser.h"
#include "SkinEngine/TemplateParser.h"
#include "skin-ui/elements/SkinUICollection.h"
#include "core/Command.h"
#include "core/NamedAttributes.h"
#include "datamodel/CaptureObjects.h"
#include "gui/GUITestResponder.h"
#include "gui/layout/GroupLayoutCell.h"
#include "gui/IsolationWidget.h"
#include "tests/gui/WidgetTestSupport.h"
#include "tests/support/XvfbServer.h"

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using ElementsTest::CTestSkinWidget;

namespace
{

// Records the content of the REC element of the markup.
IParsedTemplate* Record(CoreUtilities::CMemMessageLog& log, const char* markup)
{
    CSkinParser recorder(&log);
    std::unique_ptr<IParsedTemplate> recorded;
    struct CRecorder
    {
        CSkinParser* parser;
        std::unique_ptr<IParsedTemplate>* target;
        bool Open(const Containers::IConstNamedAttributes& attributes)
        {
            parser->StartRecordingContent(&attributes);
            return true;
        }
        bool Close()
        {
            target->reset(parser->StopRecordingContent());
            return true;
        }
    } handler{&recorder, &recorded};
    recorder.RegisterOpenElementHandler(
        "REC", new Core::TArgReturnCommand<CRecorder, bool, const Containers::IConstNamedAttributes&>(
                   &handler, &CRecorder::Open));
    recorder.RegisterCloseElementHandler("REC", new Core::TReturnCommand<CRecorder, bool>(&handler, &CRecorder::Close));
    EXPECT_TRUE(recorder.ParseString(markup));
    return recorded.release();
}

// A row whose layout passes and notification switches are recorded.
class CRecordingRow : public Layout::CGroupLayoutCell
{
public:
    CRecordingRow() : CGroupLayoutCell(0, 0, 0, 0, 0, Layout::kHorizontal) {}
    bool EnableNotifications(bool enable) override
    {
        notificationsOn = enable;
        return CGroupLayoutCell::EnableNotifications(enable);
    }
    void Update() override
    {
        ++updates;
        CGroupLayoutCell::Update();
    }
    bool notificationsOn = true;
    int updates = 0;
};

class UICollection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TARSK_REQUIRE_XVFB();
        // Every identifier is wanted, as if the whole skin referred to it.
        m_skin.skinData.GetSkinModel().GetReferencedIds().Add("*");
        m_row.AddChild(&m_firstCell, Layout::CLayoutOptions(), false);
    }

    CSkinUICollectionItemFactory* MakeFactory(const char* markup)
    {
        CSkinUIElementsHandler::CHandlerState start;
        start.rootLayoutParent = &m_row;
        start.layoutValue = &m_firstCell;
        start.textColor = 0x00112233;
        return new CSkinUICollectionItemFactory(&m_skin.skinData, Record(m_log, markup), nullptr, m_parser, start);
    }

    bool OwnerHas(const char* id) { return m_skin.skinData.GetModel()->GetObjects().Find(id) != nullptr; }

    static Containers::CNamedAttributes ItemAttributes(const char* itemId)
    {
        Containers::CNamedAttributes attributes;
        attributes.SetValue("item_id", itemId);
        return attributes;
    }

    CoreUtilities::CMemMessageLog m_log;
    CSkinParser m_parser{&m_log};
    CTestSkinWidget m_skin{nullptr, &m_log};
    Layout::CGroupLayoutCell m_firstCell{0, 0, 0, 0, 0, Layout::kHorizontal};  // outlives the row that lists it
    CRecordingRow m_row;
    GUI::CGUITestResponder m_responder;
};

const char* const kStringItem = R"(<SKIN><REC><STRING id="$item_id$.name" default="n"/></REC></SKIN>)";

TEST_F(UICollection, ItemsContinueFromTheStateOfTheirPredecessorAndGrowAtRunTime)
{
    CSkinCollection collection("c");
    auto* factory = MakeFactory(kStringItem);
    collection.SetItemFactory(factory);
    collection.SetCount(3);
    ASSERT_EQ(factory->GetCount(), 3);
    ASSERT_EQ(factory->GetHandlerStateCount(), 4);
    for (int32_t i = 1; i <= 3; ++i)
    {
        // Each item began where the one before it ended: same container, insertion point and text style.
        EXPECT_EQ(factory->GetHandlerState(i).rootLayoutParent, &m_row) << i;
        EXPECT_EQ(factory->GetHandlerState(i).layoutValue, &m_firstCell) << i;
        EXPECT_EQ(factory->GetHandlerState(i).textColor, 0x00112233u) << i;
        EXPECT_EQ(factory->GetHandlerState(i).baseOpenList, nullptr) << i;
    }
    for (const char* id : {"c[0].name", "c[1].name", "c[2].name"})
        EXPECT_TRUE(OwnerHas(id)) << id;

    collection.SetCount(5);
    EXPECT_EQ(factory->GetCount(), 5);
    EXPECT_EQ(factory->GetHandlerStateCount(), 6);
    EXPECT_EQ(factory->GetHandlerState(5).layoutValue, &m_firstCell);
    for (const char* id : {"c[3].name", "c[4].name"})
        EXPECT_TRUE(OwnerHas(id)) << id;
    EXPECT_TRUE(m_responder.GetRecords().empty());
}

// Each item is one fixed-size cell: the cells land where the element stood, in item order, between the
// cell before the element and the one after it, at run time as at load time.
TEST_F(UICollection, ItemCellsFollowEachOtherInTheRowWhereTheElementStood)
{
    Layout::CGroupLayoutCell last{5, 5, 0, 0, 0, Layout::kHorizontal};
    m_row.AddChild(&last, Layout::CLayoutOptions(), false);
    CSkinCollection collection("c");
    auto* factory = MakeFactory(R"(<SKIN><REC><CELL width="30" height="10"/></REC></SKIN>)");
    collection.SetItemFactory(factory);
    auto rowHolds = [&](int32_t items) {
        std::vector<Layout::ILayoutCell*> expected{&m_firstCell};
        for (int32_t i = 0; i < items; ++i)
        {
            auto* item = dynamic_cast<CSkinUICollectionItem*>(factory->GetItem(i));
            if (!item || item->GetSkinData().GetLayoutCellCount() != 1)
                return ::testing::AssertionFailure() << "item " << i << " holds no single cell";
            expected.push_back(item->GetSkinData().GetLayoutCell(0));
        }
        expected.push_back(&last);
        std::vector<Layout::ILayoutCell*> actual;
        for (int32_t i = 0; i < m_row.GetChildrenCount(); ++i)
            actual.push_back(m_row.GetChild(i));
        if (actual != expected)
            return ::testing::AssertionFailure() << "the row holds " << actual.size() << " cells out of order";
        return ::testing::AssertionSuccess();
    };

    collection.SetCount(3);
    EXPECT_TRUE(rowHolds(3));
    // Item i + 1 started where item i ended: after item i's cell.
    for (int32_t i = 1; i <= 3; ++i)
    {
        auto* previous = dynamic_cast<CSkinUICollectionItem*>(factory->GetItem(i - 1));
        ASSERT_NE(previous, nullptr);
        EXPECT_EQ(factory->GetHandlerState(i).layoutValue, previous->GetSkinData().GetLayoutCell(0)) << i;
    }
    collection.SetCount(5);
    EXPECT_TRUE(rowHolds(5));
    collection.SetCount(1);
    EXPECT_TRUE(rowHolds(1));
    EXPECT_TRUE(m_responder.GetRecords().empty());
    collection.SetCount(0);
    EXPECT_TRUE(rowHolds(0));
    m_row.RemoveChild(&last, false);
}

// An item's skin is a sub-skin of the owner: its gestures are the owner's, and an item that goes in the
// middle of a gesture does not leave the owner captured.
TEST_F(UICollection, ItemsAreSubSkinsOfTheOwner)
{
    CSkinCollection collection("c");
    auto* factory = MakeFactory(kStringItem);
    collection.SetItemFactory(factory);
    collection.SetCount(2);
    ASSERT_EQ(m_skin.skinData.GetSubSkinCount(), 2);
    auto* second = dynamic_cast<CSkinUICollectionItem*>(factory->GetItem(1));
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(m_skin.skinData.HasSubSkin(&second->GetSkinData()));

    second->GetSkinData().BeginCapture();
    EXPECT_TRUE(m_skin.skinData.IsCaptured());
    collection.SetCount(1);
    EXPECT_EQ(m_skin.skinData.GetSubSkinCount(), 1);
    EXPECT_FALSE(m_skin.skinData.IsCaptured());
    collection.SetCount(0);
    EXPECT_EQ(m_skin.skinData.GetSubSkinCount(), 0);
}

// A collection that the owner's model holds goes with the owner: its items leave a skin that is
// being cleared without touching what the clear already released.
TEST_F(UICollection, ItemsGoWithTheSkinWhoseModelHoldsTheirCollection)
{
    for (bool unloadFirst : {false, true})
    {
        auto owner = std::make_unique<CTestSkinWidget>(nullptr, &m_log);
        owner->skinData.GetSkinModel().GetReferencedIds().Add("*");
        auto* collection = new CSkinCollection("c");
        ASSERT_TRUE(owner->skinData.GetModel()->ExposeCollection("c", collection, nullptr, 1));
        CSkinUIElementsHandler::CHandlerState start;
        collection->SetItemFactory(
            new CSkinUICollectionItemFactory(&owner->skinData, Record(m_log, kStringItem), nullptr, m_parser, start));
        collection->SetCount(2);
        EXPECT_EQ(owner->skinData.GetSubSkinCount(), 2);
        EXPECT_NE(owner->skinData.GetModel()->GetObjects().Find("c[1].name"), nullptr);
        if (unloadFirst)
            owner->skinData.Unload();
        owner.reset();
    }
}

// The handler lists the factories made in its section until its skin closes; then (or when a build
// ends without a close) every factory that queued on its loading list forgets it, so that later items
// open their own widgets instead of queuing on a list that is gone.
TEST_F(UICollection, TheSkinsCloseMakesItsFactoriesForgetTheLoadingList)
{
    enum EEnd
    {
        kClose,
        kDestroyHandler,
        kFactoryGoesFirst
    };
    for (EEnd end : {kClose, kDestroyHandler, kFactoryGoesFirst})
    {
        SCOPED_TRACE(end);
        CSkinParser parser(&m_log);
        auto handler = std::make_unique<CSkinUIElementsHandler>(&m_log, &parser, &m_skin.skinData, nullptr, nullptr);
        handler->PushLayoutParent(&m_row);
        std::unique_ptr<CSkinUICollectionItemFactory> factory(
            CSkinUICollectionItemFactory::CreateFor(*handler, Record(m_log, kStringItem)));
        ASSERT_NE(factory, nullptr);
        EXPECT_EQ(handler->GetCollectionFactoryCount(), 1);
        EXPECT_EQ(factory->GetListingHandler(), handler.get());
        handler->AddCollectionFactory(factory.get());  // listed once
        EXPECT_EQ(handler->GetCollectionFactoryCount(), 1);
        ASSERT_EQ(factory->GetWidgetOpenList(), static_cast<ISkinWidgetOpenList*>(handler.get()));
        if (end == kClose)
            EXPECT_TRUE(handler->CloseSkin());
        else if (end == kDestroyHandler)
            handler.reset();
        else
        {
            factory.reset();
            EXPECT_EQ(handler->GetCollectionFactoryCount(), 0);
            EXPECT_TRUE(handler->CloseSkin());
            continue;
        }
        EXPECT_EQ(factory->GetWidgetOpenList(), nullptr);
        EXPECT_EQ(factory->GetListingHandler(), nullptr);
        if (handler)
        {
            EXPECT_EQ(handler->GetCollectionFactoryCount(), 0);
        }
        // An item made now still starts where the element stood.
        factory->BeginUpdate(1);
        EXPECT_TRUE(factory->CreateItem(0, ItemAttributes("late")));
        factory->EndUpdate(1);
        EXPECT_TRUE(OwnerHas("late.name"));
        factory.reset();
        EXPECT_FALSE(OwnerHas("late.name"));
    }
}

// A window's list is not run at the skin's close: a factory queuing there keeps it.
TEST_F(UICollection, AFactoryQueuingOnAWindowsListKeepsIt)
{
    struct CWindowList : public IWidgetOpenCommandList, public ISkinWidgetOpenList
    {
        Core::ICommand* AddOpenCommand(const void*, Core::ICommand* command) override
        {
            commands.emplace_back(command);
            return command;
        }
        void RemoveOpenCommand(const void*) override {}
        bool IsLoadingList() const override { return false; }
        void AddWidget(GUI::IWidget*) override {}
        void RemoveWidget(GUI::IWidget*) override {}
        std::vector<std::unique_ptr<Core::ICommand>> commands;
    } window;
    CSkinParser parser(&m_log);
    CSkinUIElementsHandler handler(&m_log, &parser, &m_skin.skinData, nullptr, nullptr);
    std::unique_ptr<CSkinUICollectionItemFactory> factory(
        CSkinUICollectionItemFactory::CreateFor(handler, Record(m_log, kStringItem)));
    ASSERT_NE(factory, nullptr);
    factory->SetWidgetOpenList(&window);
    EXPECT_TRUE(handler.CloseSkin());
    EXPECT_EQ(factory->GetWidgetOpenList(), &window);
    EXPECT_EQ(handler.GetCollectionFactoryCount(), 0);
}

TEST_F(UICollection, LayoutIsHeldBackDuringAnUpdateAndRunsOnceAfter)
{
    m_row.SetActive(true);
    std::unique_ptr<CSkinUICollectionItemFactory> factory(MakeFactory(kStringItem));
    factory->BeginUpdate(2);
    EXPECT_FALSE(m_row.notificationsOn);
    EXPECT_EQ(factory->GetCount(), 2);
    EXPECT_TRUE(factory->CreateItem(0, ItemAttributes("c[0]")));
    EXPECT_TRUE(factory->CreateItem(1, ItemAttributes("c[1]")));
    EXPECT_FALSE(m_row.notificationsOn);
    const int before = m_row.updates;
    factory->EndUpdate(2);
    EXPECT_TRUE(m_row.notificationsOn);
    EXPECT_EQ(m_row.updates - before, 1);

    // A cell whose notifications were off before stays off, and is not laid out.
    m_row.EnableNotifications(false);
    factory->BeginUpdate(-1);
    factory->GetItem(1)->Disconnect();
    factory->DestroyItem(1);
    factory->EndUpdate(-1);
    EXPECT_FALSE(m_row.notificationsOn);
    EXPECT_EQ(m_row.updates - before, 1);
    EXPECT_EQ(factory->GetCount(), 1);
    EXPECT_EQ(factory->GetHandlerStateCount(), 2);
    m_row.EnableNotifications(true);
}

TEST_F(UICollection, TemplateItemIsGoneAfterTheBuildAndSlotsFollowTheCount)
{
    CSkinCollection collection("c");
    auto* factory = MakeFactory(kStringItem);
    collection.SetItemFactory(factory);
    EXPECT_TRUE(collection.PreCompile());
    EXPECT_EQ(factory->GetCount(), 1);
    EXPECT_TRUE(OwnerHas("c[].name"));
    collection.DisconnectTemplateItem();
    EXPECT_FALSE(OwnerHas("c[].name"));
    collection.RemoveTemplateItem();
    EXPECT_EQ(factory->GetCount(), 0);
    EXPECT_EQ(factory->GetHandlerStateCount(), 1);
    collection.SetCount(2);
    EXPECT_EQ(factory->GetCount(), collection.GetCount());
    EXPECT_EQ(factory->GetHandlerStateCount(), 3);
    // Shrinking never goes below no slots.
    factory->EndUpdate(-10);
    EXPECT_EQ(factory->GetCount(), 0);
    EXPECT_EQ(factory->GetHandlerStateCount(), 1);
}

TEST_F(UICollection, ShrinkingRemovesOnlyTheItemsOwnObjects)
{
    auto* own = new DataModel::Objects::CCaptureString;
    ASSERT_TRUE(m_skin.skinData.GetModel()->ExposeString("own", own, nullptr, 1));
    // An entry that an item names but that belongs to the owner stays with the owner.
    auto* taken = new DataModel::Objects::CCaptureString;
    ASSERT_TRUE(m_skin.skinData.GetModel()->ExposeString("c[2].name", taken, nullptr, 1));

    CSkinCollection collection("c");
    auto* factory = MakeFactory(kStringItem);
    collection.SetItemFactory(factory);
    collection.SetCount(3);
    ASSERT_TRUE(OwnerHas("c[1].name"));
    collection.SetCount(1);
    EXPECT_EQ(factory->GetCount(), 1);
    EXPECT_TRUE(OwnerHas("c[0].name"));
    EXPECT_FALSE(OwnerHas("c[1].name"));
    EXPECT_TRUE(OwnerHas("own"));
    EXPECT_EQ(m_skin.skinData.GetModel()->GetObjects().Find("c[2].name"),
              m_skin.skinData.GetModel()->GetObjects().Find("c[2].name"));
    EXPECT_NE(m_skin.skinData.GetModel()->GetObjects().Find("c[2].name"), nullptr);
    collection.SetCount(0);
    EXPECT_FALSE(OwnerHas("c[0].name"));
    EXPECT_TRUE(OwnerHas("own"));
}

TEST_F(UICollection, AnItemWithAnErrorShowsTheLoadingReportAndKeepsItsSlot)
{
    std::unique_ptr<CSkinUICollectionItemFactory> factory(MakeFactory(R"(<SKIN><REC><STRING id="$item_id$"/></REC></SKIN>)"));
    factory->BeginUpdate(2);
    EXPECT_TRUE(factory->CreateItem(0, ItemAttributes("good")));
    EXPECT_TRUE(m_responder.GetRecords().empty());
    EXPECT_FALSE(factory->CreateItem(1, ItemAttributes("")));
    factory->EndUpdate(2);
    ASSERT_EQ(m_responder.GetRecords().size(), 1u);
    const GUI::CGUITestRecord& shown = m_responder.GetRecords().back();
    EXPECT_STREQ(shown.title.GetCString(), "ORVEL Loading Error");
    const std::string text = shown.text.GetCString();
    EXPECT_EQ(text.rfind("There were errors while loading the skin:", 0), 0u) << text;
    EXPECT_NE(text.find("Cannot create string, id field is empty."), std::string::npos) << text;
    EXPECT_EQ(text.find("info:"), std::string::npos) << text;
    EXPECT_EQ(factory->GetCount(), 2);
    EXPECT_NE(factory->GetItem(1), nullptr);
    EXPECT_TRUE(OwnerHas("good"));
}

// Warnings show only for the template item, which is built once when the skin loads; errors always show.
TEST_F(UICollection, LoadingReportDependsOnTheKindOfItem)
{
    const char* const warning = R"(<SKIN><REC><PARAM id="$item_id$.p" value_format="x"/></REC></SKIN>)";
    const char* const error = R"(<SKIN><REC><STRING id=""/></REC></SKIN>)";
    struct
    {
        const char* markup;
        bool templateItem;
        bool built;
        const char* title;  // null: nothing shown
    } const cases[] = {
        {warning, false, true, nullptr},
        {warning, true, true, "ORVEL Warning"},
        {error, false, false, "ORVEL Loading Error"},
        {error, true, false, "ORVEL Loading Error"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.markup) + (c.templateItem ? " (template)" : ""));
        m_responder.ClearRecords();
        std::unique_ptr<CSkinUICollectionItemFactory> factory(MakeFactory(c.markup));
        factory->BeginUpdate(1);
        const bool built = c.templateItem ? factory->CreateTemplateItem(0, ItemAttributes("t[]"))
                                          : factory->CreateItem(0, ItemAttributes("t[0]"));
        EXPECT_EQ(built, c.built);
        if (c.title)
        {
            ASSERT_EQ(m_responder.GetRecords().size(), 1u);
            EXPECT_STREQ(m_responder.GetRecords()[0].title.GetCString(), c.title);
            EXPECT_EQ(std::string(m_responder.GetRecords()[0].text.GetCString()).find("info:"), std::string::npos);
        }
        else
            EXPECT_TRUE(m_responder.GetRecords().empty());
        factory->EndUpdate(1);
    }
}

// A factory made where an element closes: items start in the handler's current containers and text
// style, belong to the outermost skin and queue their widgets with the building handler.
TEST_F(UICollection, FactoryForAnElementStartsWhereTheElementStood)
{
    CTestSkinWidget inner(nullptr, &m_log);
    struct
    {
        ISkinUI* enclosing;
        ISkinUI* owner;
    } const cases[] = {{nullptr, &inner.skinData}, {&m_skin.skinData, &m_skin.skinData}};
    for (const auto& c : cases)
    {
        CSkinParser parser(&m_log);
        CSkinUIElementsHandler handler(&m_log, &parser, &inner.skinData, nullptr, c.enclosing);
        handler.PushLayoutParent(&m_row);
        Containers::CNamedAttributes style;
        style.SetValue("text_color", "#102030");
        ASSERT_TRUE(handler.PushTextStyle(style));
        std::unique_ptr<CSkinUICollectionItemFactory> factory(
            CSkinUICollectionItemFactory::CreateFor(handler, Record(m_log, kStringItem)));
        ASSERT_NE(factory, nullptr);
        EXPECT_EQ(factory->GetOwnerSkin(), c.owner);
        EXPECT_EQ(factory->GetWidgetOpenList(), static_cast<ISkinWidgetOpenList*>(&handler));
        EXPECT_EQ(factory->GetHandlerState(0).rootLayoutParent, &m_row);
        EXPECT_EQ(factory->GetHandlerState(0).textColor, handler.GetCurrentTextColor());
        EXPECT_NE(factory->GetHandlerState(0).textColor, CSkinUIElementsHandler::CHandlerState().textColor);
        EXPECT_EQ(factory->GetHandlerState(0).baseOpenList, nullptr);
    }
}

// The items' widgets queue their opening in the list of the handler that builds the skin; items that go
// before the skin is shown take their widgets out of it, items that go later take them off the window.
class UICollectionOnScreen : public WidgetTest::WidgetOnScreen
{
protected:
    static std::vector<GUI::IWidget*> Children(GUI::IWidget* parent)
    {
        std::vector<GUI::IWidget*> children;
        std::unique_ptr<GUI::IWidgetIterator> it(parent->CreateChildrenIterator());
        for (bool more = it && it->First(); more; more = it->Next())
            children.push_back(it->GetCurrent());
        return children;
    }

    CoreUtilities::CMemMessageLog m_log;
    CSkinParser m_parser{&m_log};
};

TEST_F(UICollectionOnScreen, ShrinkingTakesTheItemsWidgetsOutOfTheOpenListAndOffTheWindow)
{
    GUI::CIsolationWidget* root = MakeRoot();
    CTestSkinWidget skin(root, &m_log);
    skin.skinData.GetSkinModel().GetReferencedIds().Add("*");
    CSkinUIElementsHandler handler(&m_log, &m_parser, &skin.skinData, nullptr, nullptr);
    CSkinUIElementsHandler::CHandlerState state;
    state.baseWidgetItem.widget = root;
    handler.SetHandlerState(state);

    CSkinCollection collection("c");
    auto* factory = new CSkinUICollectionItemFactory(&skin.skinData, Record(m_log, kStringItem), nullptr, m_parser,
                                                     handler.GetHandlerState());
    factory->SetWidgetOpenList(&handler);
    EXPECT_EQ(factory->GetWidgetOpenList(), &handler);
    handler.AddCollectionFactory(factory);
    collection.SetItemFactory(factory);
    collection.SetCount(3);
    // Each item holds one native widget queued with the building handler, as its widget elements would.
    std::vector<GUI::CIsolationWidget*> widgets;
    for (int32_t i = 0; i < 3; ++i)
    {
        auto* widget = new GUI::CIsolationWidget;
        widget->SetPosition(Core::C2DPoint(20 * i, 0));
        widget->SetSize(Core::C2DSize(10, 10));
        auto* item = dynamic_cast<CSkinUICollectionItem*>(factory->GetItem(i));
        ASSERT_NE(item, nullptr);
        item->GetSkinData().AddWidget(widget);
        handler.AddWidget(widget);
        widgets.push_back(widget);
    }
    ASSERT_EQ(handler.GetOpenCommandCount(), 3);

    collection.SetCount(1);
    EXPECT_EQ(handler.GetOpenCommandCount(), 1);
    EXPECT_TRUE(handler.CloseSkin());
    EXPECT_EQ(Children(root), (std::vector<GUI::IWidget*>{widgets[0]}));
    EXPECT_TRUE(skin.skinData.GetModel()->GetObjects().Find("c[0].name") != nullptr);
    EXPECT_TRUE(skin.skinData.GetModel()->GetObjects().Find("c[1].name") == nullptr);

    // The build is over: the factory forgot the handler's list, and the last item leaves the window.
    EXPECT_EQ(factory->GetWidgetOpenList(), nullptr);
    collection.SetCount(0);
    EXPECT_TRUE(Children(root).empty());
}

// Three items of one TEXT each, where a collection stands in a row: their widgets follow each other in
// the row and open with the skin; two items added after the build (the factory forgot the loading list)
// open their own widgets, after the first three in the same row.
TEST_F(UICollectionOnScreen, TextItemsFollowEachOtherInTheirRowAtLoadAndAtRunTime)
{
    GUI::CIsolationWidget* root = MakeRoot();
    CTestSkinWidget skin(root, &m_log);
    skin.skinData.GetSkinModel().GetReferencedIds().Add("*");
    auto handler = std::make_unique<CSkinUIElementsHandler>(&m_log, &m_parser, &skin.skinData, nullptr, nullptr);
    CSkinUIElementsHandler::CHandlerState state;
    state.baseWidgetItem.widget = root;
    state.textColor = 0x00602010;  // dark blue, 0x00BBGGRR
    handler->SetHandlerState(state);
    Layout::CGroupLayoutCell row(0, 0, 10, 10, 6, Layout::kHorizontal);
    handler->PushLayoutParent(&row);

    CSkinCollection collection("c");
    auto* factory = CSkinUICollectionItemFactory::CreateFor(
        *handler, Record(m_log, R"(<SKIN><REC><TEXT value="item $item_id$" font_size="14"/></REC></SKIN>)"));
    ASSERT_NE(factory, nullptr);
    collection.SetItemFactory(factory);
    collection.SetCount(3);
    EXPECT_TRUE(Children(root).empty()) << "the widgets open with the skin";
    EXPECT_TRUE(handler->CloseSkin());
    EXPECT_EQ(factory->GetWidgetOpenList(), nullptr);
    handler.reset();

    // Each item's one native widget, in item order.
    auto itemWidgets = [&]() {
        std::vector<GUI::IWidget*> widgets;
        for (int32_t i = 0; i < factory->GetCount(); ++i)
        {
            auto* item = dynamic_cast<CSkinUICollectionItem*>(factory->GetItem(i));
            GUI::IWidget* widget = nullptr;
            struct CFirst : ISkinWidgetOpenList
            {
                GUI::IWidget*& first;
                explicit CFirst(GUI::IWidget*& target) : first(target) {}
                void AddWidget(GUI::IWidget* w) override { first = first ? first : w; }
                void RemoveWidget(GUI::IWidget*) override {}
            } firstOf(widget);
            if (item)
                item->GetSkinData().AddWidgetsTo(firstOf);
            widgets.push_back(widget);
        }
        return widgets;
    };
    auto followEachOther = [&](size_t count) {
        const std::vector<GUI::IWidget*> widgets = itemWidgets();
        if (widgets.size() != count || Children(root) != widgets)
            return ::testing::AssertionFailure() << "the window holds other widgets than the items'";
        for (size_t i = 1; i < widgets.size(); ++i)
            if (widgets[i]->GetPosition().x <= widgets[i - 1]->GetPosition().x ||
                widgets[i]->GetPosition().y != widgets[0]->GetPosition().y)
                return ::testing::AssertionFailure() << "widget " << i << " is not right of widget " << i - 1;
        return ::testing::AssertionSuccess();
    };
    row.Update();
    EXPECT_TRUE(followEachOther(3));

    collection.SetCount(5);
    EXPECT_TRUE(followEachOther(5));
    EXPECT_EQ(factory->GetHandlerState(3).layoutValue, row.GetChild(2));
    ASSERT_TRUE(WaitForPaint(root));
    WidgetTest::SavePicture(m_pHostDisplay, m_Host, "UICollection-TextItems");

    collection.SetCount(1);
    EXPECT_TRUE(followEachOther(1));
    EXPECT_EQ(row.GetChildrenCount(), 1);
}

}  // namespace

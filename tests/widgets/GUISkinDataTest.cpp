/*
 * Checks how CGUISkinData merges capture gestures and how it releases what a skin handed to it.
 * Small logging classes derive from the cell, widget, window and reference types and append a line
 * to a shared journal when destroyed; cells also log activation and detaching. The fixture's two
 * listeners append "begin" and "end" to the same journal, so a test can compare one exact, ordered
 * list covering gestures and releases. The comparison takes in the whole list, which is why tests
 * clear the journal between phases.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ActionsTestSupport.h"
#include "core/Capture.h"
#include "core/Ownership.h"
#include "datamodel/CaptureObjects.h"
#include "gui/Buttons.h"
#include "gui/LightWidget.h"
#include "gui/Widget.h"
#include "gui/layout/GroupLayoutCell.h"
#include "gui/layout/TableLayoutCell.h"
#include "widgets/GUISkinData.h"

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using ActionsTest::CJournalCommand;
using GUISkinDataJournal = std::vector<std::string>;

namespace
{

// Each override writes its journal line before calling the base class, so anything the base call
// sets off in other logged objects would appear after it.
class CLoggedCell : public Layout::CGroupLayoutCell
{
public:
    CLoggedCell(GUISkinDataJournal& journal, std::string name)
        : Layout::CGroupLayoutCell(10, 10, 0, 0, 0, Layout::kHorizontal), m_journal(journal), m_name(std::move(name))
    {
    }
    // Runs ahead of the base destructor, so the entry marks the start of this cell's destruction.
    ~CLoggedCell() override { m_journal.push_back("~" + m_name); }
    void SetActive(bool active) override
    {
        m_journal.push_back((active ? "active " : "inactive ") + m_name);
        Layout::CGroupLayoutCell::SetActive(active);
    }
    void RemoveFromParent() override
    {
        m_journal.push_back("detach " + m_name);
        Layout::CGroupLayoutCell::RemoveFromParent();
    }

private:
    GUISkinDataJournal& m_journal;
    std::string m_name;
};

// Logs destruction alone; the Unload test reads GetParent() to see whether the widget was
// detached.
class CLoggedLightWidget : public GUI::LightWidgets::CGraphicsLightWidget
{
public:
    CLoggedLightWidget(GUISkinDataJournal& journal, std::string name)
        : GUI::LightWidgets::CGraphicsLightWidget(nullptr, false), m_journal(journal), m_name(std::move(name))
    {
    }
    ~CLoggedLightWidget() override { m_journal.push_back("~" + m_name); }

private:
    GUISkinDataJournal& m_journal;
    std::string m_name;
};

class CLoggedWidget : public GUI::Widgets::CButton
{
public:
    CLoggedWidget(GUISkinDataJournal& journal, std::string name) : m_journal(journal), m_name(std::move(name)) {}
    ~CLoggedWidget() override { m_journal.push_back("~" + m_name); }

private:
    GUISkinDataJournal& m_journal;
    std::string m_name;
};

// All create methods refuse, because the tests need just the object's lifetime and no real window.
class CLoggedWindow : public GUI::IChildCreate
{
public:
    CLoggedWindow(GUISkinDataJournal& journal, std::string name) : m_journal(journal), m_name(std::move(name)) {}
    ~CLoggedWindow() override { m_journal.push_back("~" + m_name); }
    bool CreateInLightWidget(GUI::ILightWidget*) override { return false; }
    bool Create(GUI::IWidget*) override { return false; }
    bool CreateInWindow(GUI::IWindow*) override { return false; }

private:
    GUISkinDataJournal& m_journal;
    std::string m_name;
};

class CLoggedReference : public ISharedObjectReference
{
public:
    CLoggedReference(GUISkinDataJournal& journal, std::string name) : m_journal(journal), m_name(std::move(name)) {}
    ~CLoggedReference() override { m_journal.push_back("~" + m_name); }

private:
    GUISkinDataJournal& m_journal;
    std::string m_name;
};

// Records adds and removals apart, each in call order, and owns none of the pointers.
class COpenList : public ISkinWidgetOpenList
{
public:
    void AddWidget(GUI::IWidget* widget) override { widgets.push_back(widget); }
    void RemoveWidget(GUI::IWidget* widget) override { removed.push_back(widget); }
    std::vector<GUI::IWidget*> widgets, removed;
};

// Members are destroyed in reverse order of declaration, so data goes first and journal last.
// Objects that data still holds when a test ends can then write their "~" lines into a live
// journal. Keep that order when adding members.
class GUISkinData : public ::testing::Test
{
protected:
    GUISkinData()
    {
        data.GetBeginCaptureEventProvider()->AddListener(begins);
        data.GetEndCaptureEventProvider()->AddListener(ends);
    }
    // The body runs before any member is destroyed, so both listeners are dropped while data and
    // its event providers still exist.
    ~GUISkinData() override
    {
        data.GetBeginCaptureEventProvider()->RemoveAllListeners(&begins);
        data.GetEndCaptureEventProvider()->RemoveAllListeners(&ends);
    }

    GUISkinDataJournal journal;
    CJournalCommand begins{journal, "begin"};
    CJournalCommand ends{journal, "end"};
    Core::CCapture first, second;  // outlive the skin data
    CGUISkinData data{nullptr, nullptr, nullptr, nullptr};
};

// The open gestures are counted: first begins (0 to 1, "begin" is sent), second begins (1 to 2,
// silent), first ends (2 to 1, silent), second ends (1 to 0, "end" is sent). Listeners therefore
// see one pair for the whole overlap.
TEST_F(GUISkinData, OverlappingGesturesOfTwoSourcesMakeOneGesture)
{
    data.AddCaptureSource(&first);
    data.AddCaptureSource(&second);
    first.BeginCapture();
    EXPECT_TRUE(data.IsCaptured());
    second.BeginCapture();
    first.EndCapture();
    EXPECT_TRUE(data.IsCaptured());
    EXPECT_EQ(journal, (GUISkinDataJournal{"begin"}));
    second.EndCapture();
    EXPECT_FALSE(data.IsCaptured());
    EXPECT_EQ(journal, (GUISkinDataJournal{"begin", "end"}));

    // An end without a begin does nothing; the count never goes below zero.
    journal.clear();
    // If these two calls took the count to -2, the BeginCapture() below would only reach -1 and no
    // "begin" would be logged.
    data.EndCapture();
    data.EndCapture();
    EXPECT_TRUE(journal.empty());
    data.BeginCapture();
    data.EndCapture();
    EXPECT_EQ(journal, (GUISkinDataJournal{"begin", "end"}));

    // A removed source (added twice) no longer counts.
    journal.clear();
    // first is already a source from the top of the test, so this is its second add. The one
    // removal that follows must undo both, leaving a count of 1 for second.
    data.AddCaptureSource(&first);
    data.RemoveCaptureSource(&first);
    EXPECT_EQ(data.GetCaptureSourceCount(), 1);
    first.BeginCapture();
    first.EndCapture();
    EXPECT_TRUE(journal.empty());
    second.BeginCapture();
    second.EndCapture();
    EXPECT_EQ(journal, (GUISkinDataJournal{"begin", "end"}));
}

// item is a capture source in its own right: first reports to item, and item passes its own begin
// and end on to data.
TEST_F(GUISkinData, NestedSkinDataCountsForTheEnclosingOne)
{
    CGUISkinData item(nullptr, nullptr, nullptr, nullptr);
    data.AddCaptureSource(&item);
    item.AddCaptureSource(&first);
    first.BeginCapture();
    EXPECT_TRUE(data.IsCaptured());
    first.EndCapture();
    EXPECT_EQ(journal, (GUISkinDataJournal{"begin", "end"}));
    // item is a local and is destroyed before the fixture's data, so it has to be taken out while
    // both are alive.
    data.RemoveCaptureSource(&item);
}

// Sub-skins feed the same gesture count as capture sources but are held in a list of their own,
// and removing or adding one in mid-gesture has to keep begin and end paired.
TEST_F(GUISkinData, SubSkinGesturesCountAndARemovedSubSkinEndsItsOpenGesture)
{
    CGUISkinData item(nullptr, nullptr, nullptr, nullptr), other(nullptr, nullptr, nullptr, nullptr);
    item.AddCaptureSource(&first);
    other.AddCaptureSource(&second);
    data.AddSubSkin(&item);
    data.AddSubSkin(&item);  // kept once
    data.AddSubSkin(&data);  // never its own
    // Adds through the interface to show that it reaches the same list as the concrete class.
    ISkinUI& asInterface = data;
    asInterface.AddSubSkin(&other);
    // Four calls leave two entries: item once, its repeat and data itself being ignored, plus
    // other.
    EXPECT_EQ(data.GetSubSkinCount(), 2);
    EXPECT_TRUE(data.HasSubSkin(&item));
    EXPECT_EQ(data.GetCaptureSourceCount(), 0) << "sub-skins are kept apart from capture sources";

    first.BeginCapture();
    second.BeginCapture();
    first.EndCapture();
    EXPECT_TRUE(data.IsCaptured());
    second.EndCapture();
    EXPECT_EQ(journal, (GUISkinDataJournal{"begin", "end"}));

    // Removed inside its gesture, a sub-skin closes that gesture here; its later end is not heard.
    journal.clear();
    first.BeginCapture();
    // The "end" comes from this removal, as IsCaptured() is already false before first ends.
    // Without it the gesture would stay open here for good, since data no longer hears item.
    data.RemoveSubSkin(&item);
    EXPECT_FALSE(data.HasSubSkin(&item));
    EXPECT_FALSE(data.IsCaptured());
    first.EndCapture();
    EXPECT_EQ(journal, (GUISkinDataJournal{"begin", "end"}));

    // Added inside its gesture, its end closes the gesture it opened here.
    journal.clear();
    first.BeginCapture();
    // item is already captured when it joins, so the add itself raises the count and sends
    // "begin"; the later end then has something to close.
    data.AddSubSkin(&item);
    EXPECT_TRUE(data.IsCaptured());
    first.EndCapture();
    EXPECT_EQ(journal, (GUISkinDataJournal{"begin", "end"}));

    // Clear forgets the sub-skins without an end.
    journal.clear();
    // other is still a sub-skin from the start of the test, so its gesture opens one here just
    // before Clear().
    second.BeginCapture();
    data.Clear();
    EXPECT_EQ(data.GetSubSkinCount(), 0);
    EXPECT_FALSE(data.IsCaptured());
    second.EndCapture();
    EXPECT_EQ(journal, (GUISkinDataJournal{"begin"}));
    data.RemoveSubSkin(&other);  // no longer known: nothing happens
    EXPECT_EQ(journal, (GUISkinDataJournal{"begin"}));
}

// Clear() sets the gesture state back silently, so a listener that got "begin" gets no matching
// "end". The refresh priority is a setting that survives.
TEST_F(GUISkinData, ClearDuringAGestureResetsWithoutAnEnd)
{
    data.AddCaptureSource(&first);
    first.BeginCapture();
    data.SetRefreshPriority(2);
    data.Clear();
    EXPECT_FALSE(data.IsCaptured());
    EXPECT_EQ(journal, (GUISkinDataJournal{"begin"}));
    EXPECT_EQ(data.GetCaptureSourceCount(), 0);
    first.EndCapture();
    EXPECT_EQ(journal, (GUISkinDataJournal{"begin"})) << "the source is forgotten";
    EXPECT_EQ(data.GetRefreshPriority(), 2);
}

// Unload() takes the views out of use but keeps the objects; destroying them is left to Clear().
// It can be called again.
TEST_F(GUISkinData, UnloadRunsItsCommandsOnceInOrderAndDetachesTheViews)
{
    GUI::LightWidgets::CGraphicsLightWidget parent(nullptr, false);
    auto* cellA = new CLoggedCell(journal, "cellA");
    auto* cellB = new CLoggedCell(journal, "cellB");
    auto* widget = new CLoggedLightWidget(journal, "light");
    widget->SetParent(&parent, false);
    data.AddLayoutCell(cellA);
    data.AddLayoutCell(cellB);
    data.AddLightWidget(widget);
    data.AddUnloadCommand(new CJournalCommand(journal, "first command"));
    data.AddUnloadCommand(new CJournalCommand(journal, "second command"));
    auto* param = new DataModel::Objects::CCaptureParam;
    ASSERT_TRUE(data.GetSkinModel().ExposeParam("p", param, nullptr, 1));

    journal.clear();
    data.Unload();
    // All cells are deactivated before the first is detached, both passes running from the last
    // added to the first. Commands follow in the order they were added.
    EXPECT_EQ(journal, (GUISkinDataJournal{"inactive cellB", "inactive cellA", "detach cellB", "detach cellA", "first command",
                                "second command"}));
    EXPECT_EQ(widget->GetParent(), nullptr);
    EXPECT_NE(data.GetSkinModel().GetObjects().Find("p"), nullptr) << "objects stay until the data is cleared";

    journal.clear();
    // The cells are still held, so their two passes repeat, while the commands are gone after
    // their first run.
    data.Unload();
    EXPECT_EQ(journal, (GUISkinDataJournal{"inactive cellB", "inactive cellA", "detach cellB", "detach cellA"}))
        << "commands run once";
    // The count matches the two cells and the light widget, none of which Unload() deleted.
    EXPECT_EQ(data.GetObjectCount(), 3);
}

TEST_F(GUISkinData, ClearReleasesEverythingInItsOrderAndTakesTheNextSkin)
{
    // A local, destroyed before data, so its rows have to be given back by Clear() while it still
    // exists.
    Layout::CTableLayoutCell table(100, 100, 0, 0, 0, 0);
    data.AddCaptureSource(&first);
    data.SetRefreshPriority(1);
    data.AddLayoutCell(new CLoggedCell(journal, "cell1"));
    data.AddLayoutCell(new CLoggedCell(journal, "cell2"));
    data.AddSharedObject(new CLoggedReference(journal, "shared1"));
    data.AddSharedObject(new CLoggedReference(journal, "shared2"));
    data.AddWindow(new CLoggedWindow(journal, "window1"));
    data.AddWindow(new CLoggedWindow(journal, "window2"));
    // Kept as interface pointers so they can be compared with what the open list receives.
    GUI::IWidget* native1 = new CLoggedWidget(journal, "widget1");
    GUI::IWidget* native2 = new CLoggedWidget(journal, "widget2");
    data.AddWidget(native1);
    data.AddWidget(native2);
    data.AddLightWidget(new CLoggedLightWidget(journal, "light1"));
    data.AddLightWidget(new CLoggedLightWidget(journal, "light2"));
    data.AddUnloadCommand(new CJournalCommand(journal, "command"));
    data.AddTableRow(table.AddRow({}));
    data.AddTableRow(table.AddRow({}));
    data.AddFontFile("/nonexistent/font.ttf");
    ASSERT_TRUE(data.GetSkinModel().ExposeParam("p", new DataModel::Objects::CCaptureParam, nullptr, 1));
    EXPECT_EQ(table.GetRowsCount(), 2);

    COpenList open;
    // Only the two native widgets are handed over, not the light ones, and both calls go in the
    // order of adding, unlike the reversed order of Clear().
    data.AddWidgetsTo(open);
    EXPECT_EQ(open.widgets, (std::vector<GUI::IWidget*>{native1, native2}));
    data.RemoveFromOpenList(open);
    EXPECT_EQ(open.removed, (std::vector<GUI::IWidget*>{native1, native2}));

    journal.clear();
    data.Clear();
    // The list starts with the same steps as Unload(), then destruction goes kind by kind: cells,
    // shared objects, windows, native widgets, light widgets. Within a kind the last added goes
    // first.
    EXPECT_EQ(journal, (GUISkinDataJournal{"inactive cell2", "inactive cell1", "detach cell2", "detach cell1", "command",
                                "~cell2", "~cell1", "~shared2", "~shared1", "~window2", "~window1", "~widget2",
                                "~widget1", "~light2", "~light1"}));
    EXPECT_EQ(table.GetRowsCount(), 0) << "the rows left the enclosing table";
    EXPECT_EQ(data.GetObjectCount(), 0);
    EXPECT_EQ(data.GetCaptureSourceCount(), 0);
    EXPECT_EQ(data.GetFontFileCount(), 0);
    EXPECT_EQ(data.GetSkinModel().GetObjects().Find("p"), nullptr);
    EXPECT_EQ(data.GetRefreshPriority(), 1);

    // The next skin.
    journal.clear();
    // The name "p" is free again because Clear() also emptied the skin model.
    ASSERT_TRUE(data.GetSkinModel().ExposeParam("p", new DataModel::Objects::CCaptureParam, nullptr, 1));
    // The pair logged below shows that the fixture's listeners stay attached through Clear(),
    // though the capture sources do not.
    data.AddCaptureSource(&second);
    second.BeginCapture();
    second.EndCapture();
    EXPECT_EQ(journal, (GUISkinDataJournal{"begin", "end"}));
}

// A shared item keeps one reference for the skin and gives it back when cleared.
TEST_F(GUISkinData, SharedObjectReferenceIsGivenBack)
{
    using TItem = Core::RefCountItem<int*, Core::OwnedPtr<int>>;
    auto* item = new TItem(new int(7));
    item->AddRef();
    data.AddSharedObject(new TSharedObjectReference<int*>(item));
    // One reference belongs to the test and one to the skin. Clear() gives back the skin's, and
    // the test's own keeps item alive so that the count can still be read before the final
    // Release().
    EXPECT_EQ(item->GetRefCount(), 2);
    data.Clear();
    EXPECT_EQ(item->GetRefCount(), 1);
    item->Release();
}

}  // namespace

/*
 * Loads small skins with COLLECTION and FOREACH elements on a virtual display and checks which
 * text widgets come out, in what order and at what place. A test passes a markup body and a list
 * of names to Load, checks the loaded flag, then reads the result through SLoaded. Later changes
 * go through SetCount on the live collection object, after which the widget list is read again.
 * The message log of the fixture explains a load that fails.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ElementsTestSupport.h"
#include "LoadedSkinSupport.h"
#include "SkinEngine/AppObjectsDictionary.h"
#include "SkinEngine/SkinCollection.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinParser.h"
#include "skin-ui/elements/SkinUICollection.h"
#include "skin-ui/elements/SkinUIFactory.h"
#include "core/MemMessageLog.h"
#include "core/MessageLog.h"
#include "datamodel/Collection.h"
#include "gui/LightWidgetAdapter.h"
#include "gui/TextLightWidget.h"
#include "gui/layout/GroupLayoutCell.h"
#include "gui/layout/LightWidgetLayoutCell.h"
#include "gui/layout/WidgetLayoutCell.h"
#include "tests/gui/WidgetTestSupport.h"
#include "tests/support/XvfbServer.h"

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using ElementsTest::CTestSkinWidget;
using ElementsTest::Texts;

namespace
{

using GUI::LightWidgets::CTextLightWidget;

// Adds to the on-screen fixture a loaded skin that can list its texts and find its collections,
// and a check that widgets stand in one line.
class CollectionElements : public ElementsTest::LoadedSkinOnScreen
{
protected:
    // The editor's root paints a background, so the skin lives in it directly.
    struct SLoaded : ElementsTest::TLoadedSkin<GUI::CIsolationWidget>
    {
        // Gives null when the lookup finds nothing and also when the object found is of another
        // class, since dynamic_cast passes null through. Callers therefore assert the result
        // before use.
        CSkinCollectionBase* Collection(const char* id)
        {
            return dynamic_cast<CSkinCollectionBase*>(FindObjectById<DataModel::IConstCollection>(
                skin->skinData.GetModel()->GetObjects(), id, false, nullptr));
        }
        // Filters Widgets() down to the text widgets and keeps its order, which the order checks
        // rely on. The list is a snapshot: after SetCount it has to be fetched again. A cell may
        // be null here, and LeftToRight reports that case.
        std::vector<std::pair<CTextLightWidget*, Layout::CGroupLayoutCell*>> TextWidgets()
        {
            std::vector<std::pair<CTextLightWidget*, Layout::CGroupLayoutCell*>> texts;
            for (const auto& [widget, cell] : Widgets())
                if (auto* text = dynamic_cast<CTextLightWidget*>(widget))
                    texts.emplace_back(text, cell);
            return texts;
        }
        std::vector<std::string> TextValues()
        {
            std::vector<std::string> values;
            // A null text is listed as an empty string, because a std::string must not be built
            // from a null pointer.
            for (const auto& [text, cell] : TextWidgets())
                values.emplace_back(text->m_Text.GetValue() ? text->m_Text.GetValue() : "");
            return values;
        }
    };

    void Load(SLoaded& out, const std::string& body, std::initializer_list<const char*> referenced = {})
    {
        // A whole skin starts black: a light background under dark text.
        LoadSkin(out, ElementsTest::SkinText(body, R"(background_color="#F0F0E8" text_color="#203060")"), referenced);
    }

    // The widgets follow each other from left to right on one line.
    static ::testing::AssertionResult LeftToRight(
        const std::vector<std::pair<CTextLightWidget*, Layout::CGroupLayoutCell*>>& widgets)
    {
        // Starts at the second widget, so an empty list or a single widget passes.
        for (size_t i = 1; i < widgets.size(); ++i)
        {
            const Layout::CGroupLayoutCell* before = widgets[i - 1].second;
            const Layout::CGroupLayoutCell* after = widgets[i].second;
            if (!before || !after)
                return ::testing::AssertionFailure() << "widget " << i << " has no cell of its own";
            // A gap between neighbours is allowed and an overlap is not: a widget at x 0 with
            // width 40 needs the next one at x 40 or more, which the row's spacing of 6 satisfies.
            // The y positions must match exactly.
            if (after->GetPosition().x < before->GetPosition().x + before->GetSize().width ||
                after->GetPosition().y != before->GetPosition().y)
                return ::testing::AssertionFailure() << "widget " << i << " is not right of widget " << i - 1;
        }
        return ::testing::AssertionSuccess();
    }

};

// Items take the place where the element stood, before the elements that follow it, at load and when
// the count grows afterwards.
TEST_F(CollectionElements, ItemsStandWhereTheElementStoodBeforeItsFollowingSibling)
{
    TARSK_REQUIRE_XVFB();
    SLoaded loaded;
    // Inside the body $item_id$ becomes the id of the item, so a count of 3 gives the texts c[0]
    // to c[2] with "item " in front.
    Load(loaded,
         R"(<ROW spacing="6"><COLLECTION id="c" count="3"><TEXT value="item $item_id$" font_size="12"/></COLLECTION>)"
         R"(<TEXT value="sibling" font_size="12"/></ROW>)",
         {"c", "c.count"});
    ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
    EXPECT_EQ(loaded.TextValues(),
              (std::vector<std::string>{"item c[0]", "item c[1]", "item c[2]", "sibling"}));
    EXPECT_TRUE(LeftToRight(loaded.TextWidgets()));

    auto* collection = dynamic_cast<CSkinCollection*>(loaded.Collection("c"));
    ASSERT_NE(collection, nullptr);
    ASSERT_NE(dynamic_cast<CSkinUICollectionItemFactory*>(collection->GetItemFactory()), nullptr);
    // The new items c[3] and c[4] have to go in before the sibling, although the sibling's widget
    // exists already.
    collection->SetCount(5);
    EXPECT_EQ(loaded.TextValues(), (std::vector<std::string>{"item c[0]", "item c[1]", "item c[2]", "item c[3]",
                                                             "item c[4]", "sibling"}));
    EXPECT_TRUE(LeftToRight(loaded.TextWidgets()));
    ASSERT_TRUE(WaitForPaint(loaded.host));
    // The last item's cell shows the skin's background at its corner.
    const Layout::CGroupLayoutCell* last = loaded.TextWidgets()[4].second;
    // Index 4 is the fifth item, "item c[4]"; the sibling follows it at index 5.
    const Core::C2DPoint corner = last->GetPosition();
    // The check is repeated while events are pumped, since the pixel may get its final colour
    // later than the first paint.
    EXPECT_TRUE(WidgetTest::PumpUntil([&] {
        const WidgetTest::SPixel pixel = PixelOf(loaded.host, corner.x + 1, corner.y + 1);
        // F0F0E8 is the background colour that Load gives to the skin.
        return pixel.r == 0xF0 && pixel.g == 0xF0 && pixel.b == 0xE8;
    }));
    WidgetTest::SavePicture(m_pHostDisplay, m_Host, "CollectionElements-FiveItemsAndSibling");

    // Shrinking takes items off the end: c[0] stays and the sibling follows it directly.
    collection->SetCount(1);
    EXPECT_EQ(loaded.TextValues(), (std::vector<std::string>{"item c[0]", "sibling"}));
}

TEST_F(CollectionElements, ForEachMakesOneItemPerItemOfItsSource)
{
    TARSK_REQUIRE_XVFB();
    SLoaded loaded;
    // The collection's own items hold just a STRING, which makes no text widget, so the texts
    // listed all come from the FOREACH. Its placeholder is named after the source: for the
    // collection "c" it is $c_item_id$.
    Load(loaded,
         R"(<COLLECTION id="c" count="2"><STRING id="$item_id$.name" default="x"/></COLLECTION>)"
         R"(<ROW><FOREACH id="f" collection_id="c"><TEXT value="of $c_item_id$"/></FOREACH></ROW>)",
         {"c", "f"});
    ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
    EXPECT_EQ(loaded.TextValues(), (std::vector<std::string>{"of c[0]", "of c[1]"}));
    auto* source = dynamic_cast<CSkinCollection*>(loaded.Collection("c"));
    ASSERT_NE(source, nullptr);
    // Only the source is resized here; the FOREACH has to follow by itself.
    source->SetCount(3);
    EXPECT_EQ(loaded.TextValues(), (std::vector<std::string>{"of c[0]", "of c[1]", "of c[2]"}));
}

// An element without content gets no item factory; one whose start failed leaves no factory behind
// with the handler (the skin's close would reach it otherwise).
TEST_F(CollectionElements, NoFactoryForAnEmptyBodyOrAFailedStart)
{
    TARSK_REQUIRE_XVFB();
    {
        SLoaded loaded;
        // One body holds nothing but spaces and the other element has no body at all; both count
        // as empty.
        Load(loaded, R"(<ROW><COLLECTION id="c" count="2">  </COLLECTION><COLLECTION id="d" count="1"/></ROW>)",
             {"c", "d"});
        ASSERT_TRUE(loaded.loaded) << testing::PrintToString(Texts(m_log));
        for (const char* id : {"c", "d"})
        {
            auto* collection = dynamic_cast<CSkinCollection*>(loaded.Collection(id));
            ASSERT_NE(collection, nullptr) << id;
            EXPECT_EQ(collection->GetItemFactory(), nullptr) << id;
            // The count is kept even without a factory: 2 for "c" and 1 for "d".
            EXPECT_EQ(collection->GetCount(), id[0] == 'c' ? 2 : 1);
        }
        EXPECT_EQ(loaded.factory->GetHandler().GetCollectionFactoryCount(), 0);
    }
    {
        SLoaded loaded;
        // The missing id makes the collection's start fail, and with it the whole load.
        Load(loaded, R"(<ROW><COLLECTION count="2"><TEXT value="t"/></COLLECTION><TEXT value="after"/></ROW>)");
        EXPECT_FALSE(loaded.loaded);
        EXPECT_EQ(loaded.factory->GetHandler().GetCollectionFactoryCount(), 0);
        const std::vector<std::string> errors = Texts(m_log, Core::IMessageLog::kError);
        EXPECT_NE(std::find(errors.begin(), errors.end(), "Cannot create collection, id field is empty."),
                  errors.end());
    }
}

}  // namespace

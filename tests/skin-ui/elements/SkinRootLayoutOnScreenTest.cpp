/*
 * Checks how the attributes of a SKIN root element shape the layout cell at the top of the skin
 * and the native host widget under it. A test loads a skin string through the fixture, asserts
 * that the load worked, then takes the root cell from the state of the factory's handler. Expected
 * sizes follow from the columns and margins in the markup, and one test also reads back a painted
 * pixel, so a display is needed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ElementsTestSupport.h"
#include "LoadedSkinSupport.h"
#include "SkinEngine/AppObjectsDictionary.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelExposure.h"
#include "SkinEngine/SkinParser.h"
#include "datamodel/CaptureInterfaces.h"
#include "skin-ui/elements/SkinUIFactory.h"
#include "core/MemMessageLog.h"
#include "gui/layout/GroupLayoutCell.h"
#include "gui/layout/WidgetLayoutCell.h"
#include "tests/gui/WidgetTestSupport.h"
#include "tests/support/XvfbServer.h"

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using ElementsTest::CTestSkinWidget;

namespace
{

class SkinRootLayout : public ElementsTest::LoadedSkinOnScreen
{
protected:
    using SLoaded = ElementsTest::TLoadedSkin<ElementsTest::CBackgroundHost>;
    void Load(SLoaded& out, const std::string& text, std::initializer_list<const char*> referenced = {})
    {
        LoadSkin(out, text, referenced);
    }
    // The handler state holds the parent under another type, so the cast gives null when the root
    // is not a widget cell. The layout tests assert on that before they use the result.
    static GUI::CWidgetLayoutCell* RootCell(SLoaded& loaded)
    {
        return dynamic_cast<GUI::CWidgetLayoutCell*>(
            loaded.factory->GetHandler().GetHandlerState().rootLayoutParent);
    }

};

TEST_F(SkinRootLayout, SizedSkinIsTheRootLayoutParentOverItsHost)
{
    TARSK_REQUIRE_XVFB();
    SLoaded loaded;
    Load(loaded, R"(<SKIN width="120" height="80" background_color="#3366CC" light_mode="false">)"
                 R"(<ROW h_margin="4" v_margin="2" spacing="5"><COLUMN width="10" height="20"/>)"
                 R"(<COLUMN width="30" height="8"/></ROW></SKIN>)");
    ASSERT_TRUE(loaded.loaded);
    GUI::CWidgetLayoutCell* root = RootCell(loaded);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetWidget(), loaded.host);
    EXPECT_FALSE(loaded.factory->GetHandler().GetHandlerState().lightWidgets);
    EXPECT_EQ(root->GetSize(), Core::C2DSize(120, 80));
    EXPECT_EQ(loaded.host->GetSize(), Core::C2DSize(120, 80));
    ASSERT_EQ(root->GetChildrenCount(), 1);
    auto* row = dynamic_cast<Layout::CGroupLayoutCell*>(root->GetChild(0));
    ASSERT_NE(row, nullptr);
    // Width is margin 4 + column 10 + spacing 5 + column 30 + margin 4 = 53. Height is the taller
    // column, 20, plus a margin of 2 above and below = 24. Centred in 120 x 80 with integer
    // division, the row starts at (33, 28).
    EXPECT_EQ(row->GetSize(), Core::C2DSize(53, 24));
    // The root's content is centred by default.
    EXPECT_EQ(row->GetPosition(), Core::C2DPoint((120 - 53) / 2, (80 - 24) / 2));

    // Reading the pixel has to wait until the host has painted. Point (5, 5) lies outside the row,
    // which starts at (33, 28), so it shows the background alone.
    ASSERT_TRUE(WaitForPaint(loaded.host));
    const WidgetTest::SPixel pixel = PixelOf(loaded.host, 5, 5);
    EXPECT_EQ(pixel.r, 0x33);
    EXPECT_EQ(pixel.g, 0x66);
    EXPECT_EQ(pixel.b, 0xCC);
    WidgetTest::SavePicture(m_pHostDisplay, m_Host, "SkinRootLayout");
}

TEST_F(SkinRootLayout, UnsizedSkinFollowsItsContent)
{
    TARSK_REQUIRE_XVFB();
    SLoaded loaded;
    Load(loaded, R"(<SKIN><COLUMN width="10" height="20"/><COLUMN width="30" height="8"/></SKIN>)");
    ASSERT_TRUE(loaded.loaded);
    GUI::CWidgetLayoutCell* root = RootCell(loaded);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(loaded.factory->GetHandler().GetHandlerState().lightWidgets);
    EXPECT_EQ(root->GetLayoutType(), Layout::kVertical);
    // Columns stack vertically here: the width is the larger of 10 and 30, the height is 20 + 8 =
    // 28.
    EXPECT_EQ(root->GetSize(), Core::C2DSize(30, 28));
    EXPECT_EQ(loaded.host->GetSize(), Core::C2DSize(30, 28));
    // The light root draws the background, not the skin widget.
    EXPECT_TRUE(loaded.factory->IsLightRoot());
    EXPECT_EQ(loaded.skin->background, nullptr);
}

TEST_F(SkinRootLayout, OneGivenDimensionKeepsTheHostsOther)
{
    TARSK_REQUIRE_XVFB();
    SLoaded loaded;
    Load(loaded, R"(<SKIN width="90" layout_type="row" light_mode="false"><COLUMN width="10" height="20"/></SKIN>)");
    ASSERT_TRUE(loaded.loaded);
    GUI::CWidgetLayoutCell* root = RootCell(loaded);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetLayoutType(), Layout::kHorizontal);
    // Only the width is in the markup, so the preset's 150 comes from elsewhere, yet the final
    // height is the column's 20.
    EXPECT_EQ(root->GetPresetSize(), Core::C2DSize(90, 150));
    // The height still follows the content.
    EXPECT_EQ(root->GetSize(), Core::C2DSize(90, 20));
}

TEST_F(SkinRootLayout, TheWidgetCellShowsAndHidesItsWidgetThroughVisible)
{
    TARSK_REQUIRE_XVFB();
    SLoaded loaded;
    Load(loaded, R"(<SKIN id="s" width="50" height="40" light_mode="false"/>)", {"s.visible"});
    ASSERT_TRUE(loaded.loaded);
    auto* visible = FindObjectById<DataModel::ICaptureParam>(loaded.skin->skinData.GetModel()->GetObjects(),
                                                             "s.visible", false, nullptr);
    ASSERT_NE(visible, nullptr);
    EXPECT_STREQ(visible->GetInfo().GetName(), "s.visible");
    EXPECT_EQ(visible->GetValue(), 1.0);
    // A write to the model parameter must reach the cell's flag and the real widget alike, and a
    // later write of 1 must undo it.
    visible->SetValue(0.0);
    EXPECT_FALSE(RootCell(loaded)->IsWidgetVisible());
    EXPECT_FALSE(loaded.host->IsVisible());
    visible->SetValue(1.0);
    EXPECT_TRUE(loaded.host->IsVisible());
}

}  // namespace

/*
 * Loads short skin markup through a CSkinUIFactory and checks the layout cells and parameters that
 * come out of it. Load empties the skin data, makes a new factory, registers the ids the skin is
 * said to refer to and then parses the markup. The tests reach the cells through Root and Child
 * and the parameters through Find. Sizes and positions are already computed when the load returns,
 * so they are read without a separate layout call. Several tests expect a failed load and check
 * what was still built.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ElementsTestSupport.h"
#include "SkinEngine/AppObjectsDictionary.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelExposure.h"
#include "SkinEngine/SkinParser.h"
#include "datamodel/CaptureObjects.h"
#include "skin-ui/elements/SkinUIFactory.h"
#include "core/MemMessageLog.h"
#include "gui/layout/GroupLayoutCell.h"
#include "gui/layout/TableLayoutCell.h"

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using ElementsTest::CTestSkinWidget;

namespace
{

// Skins without a host: the containers end up at the root of the build, recorded with the skin data and
// laid out when the skin is closed.
class LayoutContainers : public ::testing::Test
{
protected:
    // This body runs before the members are destroyed, so the skin data is emptied while the
    // factory, the parser and the log still exist.
    ~LayoutContainers() override { m_skin.skinData.Clear(); }

    // Can be called repeatedly in one test: each call starts from empty skin data, so cells and
    // parameters have to be fetched again afterwards. The ids are added before parsing because
    // properties are exposed while the elements are read, and just for referenced ids. Returns the
    // result of LoadString, which can be false even though cells were built.
    bool Load(const std::string& body, std::initializer_list<const char*> referenced = {})
    {
        m_skin.skinData.Clear();
        m_factory = std::make_unique<CSkinUIFactory>(&m_log, &m_parser, &m_skin, nullptr, nullptr);
        for (const char* id : referenced)
            m_factory->GetHandler().GetModelBuilder().GetReferencedIds()->Add(id);
        return m_factory->LoadString(("<SKIN>" + body + "</SKIN>").c_str(), nullptr);
    }
    // Null when the recorded cell is not a group cell, so callers assert on it before use.
    Layout::CGroupLayoutCell* Root(int32_t index = 0)
    {
        return dynamic_cast<Layout::CGroupLayoutCell*>(m_skin.skinData.GetLayoutCell(index));
    }
    // Where the layout put the cell, from the origin of the other.
    static Core::C2DPoint From(const Layout::CLayoutCell& origin, const Layout::CLayoutCell& cell)
    {
        return Core::C2DPoint(cell.GetPosition().x - origin.GetPosition().x, cell.GetPosition().y - origin.GetPosition().y);
    }
    // Accepts a null parent and passes the null on, so Child(Root(), 0) needs no check in between.
    static Layout::CBaseGroupLayoutCell* Child(Layout::CGroupLayoutCell* parent, int32_t index)
    {
        return parent ? dynamic_cast<Layout::CBaseGroupLayoutCell*>(parent->GetChild(index)) : nullptr;
    }

    // Null when no object has the id, and also when the object does not offer TInterface. The
    // default asks for a writable parameter; IConstCaptureParam finds read-only ones too.
    template <class TInterface = DataModel::ICaptureParam>
    TInterface* Find(const char* id)
    {
        return FindObjectById<TInterface>(m_skin.skinData.GetModel()->GetObjects(), id, false, nullptr);
    }

    CoreUtilities::CMemMessageLog m_log;
    CSkinParser m_parser{&m_log};
    CTestSkinWidget m_skin{nullptr, &m_log};
    // Declared last and so destroyed first: it was given pointers to the log, the parser and the
    // skin widget above.
    std::unique_ptr<CSkinUIFactory> m_factory;
};

TEST_F(LayoutContainers, RowPlacesItsColumnsWithMarginsSpacingAndAlignment)
{
    // Width is 4 + 10 + 5 + 30 + 4 = 53 and height is 2 + 20 + 2 = 24, from the taller column. The
    // second column starts at x = 4 + 10 + 5 = 19. Its 8 pixels in the 20 available give y = 2 +
    // (20 - 8) / 2 = 8 when centred, which is the default, 2 at the top and 2 + 20 - 8 = 14 at the
    // bottom. Hidden, it takes its width and the spacing with it: 4 + 10 + 4 = 18. The value is
    // case-sensitive, so "FALSE" hides nothing.
    struct
    {
        const char* secondExtra;
        Core::C2DSize rowSize;
        Core::C2DPoint second;
    } const kCases[] = {
        {"", {53, 24}, {19, 8}},
        {R"( v_align="top")", {53, 24}, {19, 2}},
        {R"( v_align="bottom")", {53, 24}, {19, 14}},
        {R"( display="false")", {18, 24}, {0, 0}},
        {R"( display="FALSE")", {53, 24}, {19, 8}},
    };
    for (const auto& test : kCases)
    {
        SCOPED_TRACE(test.secondExtra);
        ASSERT_TRUE(Load(std::string(R"(<ROW h_margin="4" v_margin="2" spacing="5">)"
                                     R"(<COLUMN width="10" height="20"/><COLUMN width="30" height="8")") +
                         test.secondExtra + "/></ROW>"));
        Layout::CGroupLayoutCell* row = Root();
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->GetLayoutType(), Layout::kHorizontal);
        EXPECT_EQ(row->GetSize(), test.rowSize);
        Layout::CBaseGroupLayoutCell* first = Child(row, 0);
        Layout::CBaseGroupLayoutCell* second = Child(row, 1);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(From(*row, *first), Core::C2DPoint(4, 2));
        EXPECT_EQ(first->GetSize(), Core::C2DSize(10, 20));
        // A hidden column has no position worth comparing; the {0, 0} in its table row is just a
        // filler.
        if (second->IsDisplayed())
        {
            EXPECT_EQ(From(*row, *second), test.second);
            EXPECT_EQ(second->GetSize(), Core::C2DSize(30, 8));
        }
        // Only the root container is recorded: the columns belong to the row.
        EXPECT_EQ(m_skin.skinData.GetLayoutCellCount(), 1);
    }
}

TEST_F(LayoutContainers, PercentWidthIsAPresetAndAShareOfTheParent)
{
    ASSERT_TRUE(Load(R"(<ROW width="201"><COLUMN width="50%" height="10"/></ROW>)"));
    Layout::CGroupLayoutCell* row = Root();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetSize().width, 201);
    Layout::CBaseGroupLayoutCell* column = Child(row, 0);
    ASSERT_NE(column, nullptr);
    // The preset keeps the bare number in front of the percent sign. It is not the width in
    // pixels, which comes from the relative width below.
    EXPECT_EQ(column->GetPresetSize().width, 50);
    EXPECT_FALSE(column->IsAutoWidth());
    EXPECT_FLOAT_EQ(column->GetOptions()->GetRelativeWidth(), 0.5f);
    // Half of 201 is 100.5, and the column gets the whole pixels, 100. The odd parent width is
    // what makes the lost fraction visible.
    EXPECT_EQ(column->GetSize().width, 100);
}

TEST_F(LayoutContainers, LayoutTypeOfTheContainers)
{
    // Layout type names are matched with their case: "row" makes a CELL horizontal, while "Row" is
    // not recognised and leaves it vertical, the same as a CELL without the attribute.
    struct
    {
        const char* markup;
        Layout::ELayoutType type;
    } const kCases[] = {
        {"<COLUMN/>", Layout::kVertical},
        {"<ROW/>", Layout::kHorizontal},
        {"<LAYER_STACK/>", Layout::kStack},
        {"<CELL/>", Layout::kVertical},
        {R"(<CELL layout_type="row"/>)", Layout::kHorizontal},
        {R"(<CELL layout_type="Row"/>)", Layout::kVertical},
        {R"(<CELL layout_type="column"/>)", Layout::kVertical},
        {R"(<CELL layout_type="layer_stack"/>)", Layout::kStack},
    };
    for (const auto& test : kCases)
    {
        SCOPED_TRACE(test.markup);
        ASSERT_TRUE(Load(test.markup));
        ASSERT_NE(Root(), nullptr);
        EXPECT_EQ(Root()->GetLayoutType(), test.type);
    }
}

TEST_F(LayoutContainers, CellAttributesAndOptions)
{
    ASSERT_TRUE(Load(R"(<COLUMN reflow="true" internal_h_align="Left" internal_v_align="bottom" h_offset="3" )"
                     R"(min_width="7" max_height="90">)"
                     R"(<ROW h_align="right" v_align="top" h_position="abc" v_position="12" flex="2.5"/>)"
                     R"(<ROW h_align="center"/></COLUMN>)"));
    Layout::CGroupLayoutCell* column = Root();
    ASSERT_NE(column, nullptr);
    EXPECT_TRUE(column->IsReflow());
    // "Left" with a capital is not recognised, and the alignment ends up centred instead of left.
    EXPECT_EQ(column->GetInternalHAlign(), Core::Align::kCenter);
    EXPECT_EQ(column->GetInternalVAlign(), Core::Align::kBottom);
    EXPECT_EQ(column->GetOffset().GetDX(), 3);
    // A bound that the markup leaves out reads as -1, separately for width and height.
    EXPECT_EQ(column->GetMinSize(), Core::C2DSize(7, -1));
    EXPECT_EQ(column->GetMaxSize(), Core::C2DSize(-1, 90));
    const Layout::ILayoutOptions* first = Child(column, 0)->GetOptions();
    EXPECT_EQ(first->GetHAlign(), Core::Align::kRight);
    EXPECT_EQ(first->GetVAlign(), Core::Align::kTop);
    // Being set depends on the attribute being there, not on its text: "abc" counts as set and
    // reads as 0. The second row has no such attribute and stays unset.
    EXPECT_TRUE(first->IsHPositionSet());
    EXPECT_EQ(first->GetHPosition(), 0);
    EXPECT_EQ(first->GetVPosition(), 12);
    EXPECT_FLOAT_EQ(first->GetFlex(), 2.5f);
    const Layout::ILayoutOptions* second = Child(column, 1)->GetOptions();
    EXPECT_EQ(second->GetHAlign(), Core::Align::kCenter);
    EXPECT_FALSE(second->IsHPositionSet());
    EXPECT_FLOAT_EQ(second->GetFlex(), 0.0f);
}

TEST_F(LayoutContainers, TableSpacingsFallBackToSpacing)
{
    // columnX and rowY are where the second column and row start: 10 pixels of cell plus the
    // spacing. With spacing 4 and v_spacing 0 that is 14 and 10, so an explicit 0 is kept. An
    // h_spacing of -1 counts as not given and falls back to 4.
    struct
    {
        const char* attributes;
        int32_t columnX;
        int32_t rowY;
    } const kCases[] = {
        {R"(spacing="4" v_spacing="0")", 14, 10},
        {R"(spacing="4" h_spacing="-1" v_spacing="0")", 14, 10},
        {R"(spacing="4")", 14, 14},
        {R"(h_spacing="6" v_spacing="2")", 16, 12},
    };
    const std::string cells = R"(<COLUMN width="10" height="10"/><COLUMN width="10" height="10"/>)";
    for (const auto& test : kCases)
    {
        SCOPED_TRACE(test.attributes);
        ASSERT_TRUE(Load(std::string("<TABLE ") + test.attributes + "><TABLE_ROW>" + cells + "</TABLE_ROW><TABLE_ROW>" +
                         cells + "</TABLE_ROW></TABLE>"));
        auto* table = dynamic_cast<Layout::CTableLayoutCell*>(m_skin.skinData.GetLayoutCell(0));
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->GetRowsCount(), 2);
        EXPECT_EQ(table->GetColumnsCount(), 2);
        // Two cells of 10 plus one gap each way, where the gap is the start minus 10. For 14 and
        // 10 the table is 24 wide and 20 high.
        EXPECT_EQ(table->GetSize(), Core::C2DSize(20 + test.columnX - 10, 20 + test.rowY - 10));
    }
}

TEST_F(LayoutContainers, TableRowHeightInPixelsOrPercent)
{
    // The table is 100 high, so "30%" comes to the same 30 pixels as "30". A height that gives no
    // number leaves the row at the 5 pixels of its content; it is not stretched to fill the table.
    struct
    {
        const char* height;
        int32_t rowHeight;
    } const kCases[] = {
        {R"(height="30")", 30},
        {R"(height="30%")", 30},
        {R"(height="abc")", 5},
        {R"(height="")", 5},
    };
    for (const auto& test : kCases)
    {
        SCOPED_TRACE(test.height);
        ASSERT_TRUE(Load(std::string(R"(<TABLE height="100"><TABLE_ROW )") + test.height +
                         R"(><COLUMN width="5" height="5"/></TABLE_ROW></TABLE>)"));
        auto* table = dynamic_cast<Layout::CTableLayoutCell*>(m_skin.skinData.GetLayoutCell(0));
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->GetRowHeights().size(), 1u);
        EXPECT_EQ(table->GetRowHeights()[0], test.rowHeight);
    }
}

TEST_F(LayoutContainers, TableRowOutsideATableFailsAndPopsOnlyItsStyle)
{
    // The load reports failure, but parsing goes on after the misplaced element: its own column
    // and the one following it are both still built.
    EXPECT_FALSE(Load(R"(<ROW><TABLE_ROW text_color="#FF0000"><COLUMN width="3" height="3"/></TABLE_ROW>)"
                      R"(<COLUMN width="4" height="4"/></ROW>)"));
    const std::vector<std::string> errors = ElementsTest::Texts(m_log, Core::IMessageLog::kError);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "Cannot TABLE_ROW element outside a TABLE element.");
    // The row stayed the layout parent of both columns.
    Layout::CGroupLayoutCell* row = Root();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetChildrenCount(), 2);
    EXPECT_EQ(m_skin.skinData.GetLayoutCellCount(), 1);
    // The text_color puts a style on the stack. A depth of 0 at the end shows that the failing
    // element took its style off again and left the stack balanced.
    EXPECT_EQ(m_factory->GetHandler().GetTextStyleDepth(), 0);
}

TEST_F(LayoutContainers, CellsBeforeTheFirstTableRowStayAliveAndHoldTheirChildren)
{
    // A ROW placed directly in a TABLE, before any TABLE_ROW, has no table row to go into. That
    // alone does not make the load fail.
    ASSERT_TRUE(Load(R"(<TABLE><ROW><COLUMN width="3" height="3"/></ROW><TABLE_ROW>)"
                     R"(<COLUMN width="8" height="8"/></TABLE_ROW></TABLE>)"));
    auto* table = dynamic_cast<Layout::CTableLayoutCell*>(m_skin.skinData.GetLayoutCell(0));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetColumnsCount(), 1);
    // The size comes from the 8x8 column alone; the 3x3 one in the refused row adds nothing.
    EXPECT_EQ(table->GetSize(), Core::C2DSize(8, 8));
    // The refused row is kept by the skin data, with its column.
    auto* refused = dynamic_cast<Layout::CGroupLayoutCell*>(m_skin.skinData.GetLayoutCell(1));
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->GetChildrenCount(), 1);
}

TEST_F(LayoutContainers, ReferencedCellPropertiesReadAndChangeTheLiveCell)
{
    // A property's id is the element's id, a dot and the attribute name. The ids are listed here
    // because a property that is not referred to is not created.
    ASSERT_TRUE(Load(R"(<COLUMN><ROW id="r" h_offset="12" spacing="3" min_spacing="10" max_spacing="5">)"
                     R"(<COLUMN width="10" height="10"/></ROW></COLUMN>)",
                     {"r.layout_type", "r.reflow", "r.display", "r.h_offset", "r.width", "r.spacing", "r.flex",
                      "r.h_position"}));
    Layout::CGroupLayoutCell* row = dynamic_cast<Layout::CGroupLayoutCell*>(Child(Root(), 0));
    ASSERT_NE(row, nullptr);

    DataModel::ICaptureParam* layoutType = Find("r.layout_type");
    ASSERT_NE(layoutType, nullptr);
    EXPECT_STREQ(layoutType->GetInfo().GetName(), "Layout");
    EXPECT_EQ(layoutType->GetValue(), 0.0);
    // The value is cut to a whole number, not rounded: 1.9 becomes 1, which is vertical, and 0 was
    // the horizontal layout of the ROW.
    layoutType->SetValue(1.9);
    EXPECT_EQ(row->GetLayoutType(), Layout::kVertical);

    DataModel::ICaptureParam* reflow = Find("r.reflow");
    ASSERT_NE(reflow, nullptr);
    // Switches are on for any tested value other than zero, without first being cut to a whole
    // number: 0.2 and, further down, -0.5 both count as true.
    reflow->SetValue(0.2);
    EXPECT_TRUE(row->IsReflow());

    DataModel::ICaptureParam* display = Find("r.display");
    ASSERT_NE(display, nullptr);
    display->SetValue(-0.5);
    EXPECT_TRUE(row->IsDisplayed());
    display->SetValue(0.0);
    EXPECT_FALSE(row->IsDisplayed());

    DataModel::ICaptureParam* offset = Find("r.h_offset");
    ASSERT_NE(offset, nullptr);
    // The default is 0 and not the 12 from the markup, which shows up just as the current value.
    EXPECT_EQ(offset->GetInfo().GetDefault(), 0.0);
    EXPECT_EQ(offset->GetValue(), 12.0);

    // The bounds are kept as given, even reversed.
    DataModel::ICaptureParam* spacing = Find("r.spacing");
    ASSERT_NE(spacing, nullptr);
    EXPECT_EQ(spacing->GetInfo().GetMin(), 10.0);
    EXPECT_EQ(spacing->GetInfo().GetMax(), 5.0);
    // 3 lies below both 10 and 5 and is still reported unchanged, so the starting value is not
    // clamped to the bounds.
    EXPECT_EQ(spacing->GetValue(), 3.0);

    DataModel::ICaptureParam* width = Find("r.width");
    ASSERT_NE(width, nullptr);
    // Writing a width turns an automatic cell into a fixed one and lays it out again at once: the
    // size is 80 in the next lines without a reload.
    width->SetValue(80);
    EXPECT_TRUE(row->IsFixedWidth());
    EXPECT_EQ(row->GetSize().width, 80);
    EXPECT_EQ(width->GetValue(), 80.0);

    DataModel::ICaptureParam* flex = Find("r.flex");
    ASSERT_NE(flex, nullptr);
    flex->SetValue(2.0);
    EXPECT_FLOAT_EQ(row->GetOptions()->GetFlex(), 2.0f);

    // The position can be read, not written.
    EXPECT_NE(Find<DataModel::IConstCaptureParam>("r.h_position"), nullptr);
    // Null here means that the object has no writable interface, not that it is missing: the line
    // before finds the same id.
    EXPECT_EQ(Find("r.h_position"), nullptr);
    // Only what the skin refers to exists.
    for (const char* unreferenced : {"r.height", "r.v_margin", "r.h_align", "r.v_offset"})
        EXPECT_EQ(Find<DataModel::IConstCaptureParam>(unreferenced), nullptr) << unreferenced;
}

TEST_F(LayoutContainers, ATakenNameStopsTheGroupProperties)
{
    // Load is not used because the name has to be taken after the skin data is cleared and before
    // the markup is read. Load would clear the model and parse in one go.
    m_skin.skinData.Clear();
    m_factory = std::make_unique<CSkinUIFactory>(&m_log, &m_parser, &m_skin, nullptr, nullptr);
    for (const char* id : {"r.layout_type", "r.spacing", "r.reflow", "r.h_margin"})
        m_factory->GetHandler().GetModelBuilder().GetReferencedIds()->Add(id);
    auto* taken = new DataModel::Objects::CCaptureParam();
    ASSERT_TRUE(m_skin.skinData.GetModel()->ExposeParam("r.layout_type", taken, nullptr, 1));
    // The clash on r.layout_type makes the load fail, although the row itself is still built.
    EXPECT_FALSE(m_factory->LoadString(R"(<SKIN><ROW id="r" spacing="2"/></SKIN>)", nullptr));
    // The first object keeps the name. The cast picks the interface that Find returns, so both
    // sides point to the same base.
    EXPECT_EQ(Find<DataModel::IConstCaptureParam>("r.layout_type"), static_cast<DataModel::IConstCaptureParam*>(taken));
    // Spacing and reflow come after the layout type among the group properties, and the first
    // failure ends that series. Both ids are referenced, so a missing reference is not the reason.
    EXPECT_EQ(Find<DataModel::IConstCaptureParam>("r.spacing"), nullptr);
    EXPECT_EQ(Find<DataModel::IConstCaptureParam>("r.reflow"), nullptr);
    // The cell properties before it were made, and the row was still placed with its attributes.
    EXPECT_NE(Find("r.h_margin"), nullptr);
    ASSERT_NE(Root(), nullptr);
    // The attribute reaches the cell even though the parameter for it was never made.
    EXPECT_EQ(Root()->GetSpacing(), 2);
}

TEST_F(LayoutContainers, AnElementWithoutIdExposesNothing)
{
    // ".h_offset" is referenced, so its absence below comes from the element having no usable id.
    // The offset attribute itself still takes effect on the cell.
    ASSERT_TRUE(Load(R"(<ROW id="" h_offset="3"/>)", {".h_offset", "r.h_offset"}));
    EXPECT_EQ(Find<DataModel::IConstCaptureParam>(".h_offset"), nullptr);
    ASSERT_NE(Root(), nullptr);
    EXPECT_EQ(Root()->GetOffset().GetDX(), 3);
}

}  // namespace

// The layout step, the layout attribute readers, the widget cells and the layout containers (COLUMN,
// ROW, CELL, LAYER_STACK, TABLE, TABLE_ROW).

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <charconv>
#include <cstring>

#include "SkinEngine/SkinUI.h"
#include "SkinEngine/elements/SkinUIElementsHandler.h"
#include "core/MessageLog.h"
#include "gui/layout/GroupLayoutCell.h"
#include "gui/layout/LightWidgetLayoutCell.h"
#include "gui/layout/TableLayoutCell.h"
#include "gui/layout/WidgetLayoutCell.h"

namespace Tarsk::AppEngine
{

using Containers::IConstNamedAttributes;

namespace
{

bool Equals(const IConstNamedAttributes& attributes, const char* name, const char* text)
{
    return Containers::AttributeEquals(attributes, name, text);
}

int32_t ReadInt(const IConstNamedAttributes& attributes, const char* name, int32_t defaultValue)
{
    return Containers::GetIntAttribute(attributes, name, defaultValue);
}

// The base-10 integer at the start of the text, saturated to the int range; false without digits.
bool ParseLeadingInt(const char* text, int32_t& value)
{
    if (!text)
        return false;
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text, &end, 10);
    // strtoll leaves end at the start of the text when it finds no digits, which tells "abc" from
    // a real "0".
    if (end == text)
        return false;
    // Trailing text is ignored, so "12px" gives 12. Parsing in the wider type makes the clamp
    // possible: "3000000000" becomes 2147483647 instead of wrapping.
    value = parsed > INT_MAX ? INT_MAX : parsed < INT_MIN ? INT_MIN : int32_t(parsed);
    return true;
}

// The number at the start of the text, in the classic notation whatever the locale.
bool ParseLeadingDouble(const char* text, double& value)
{
    if (!text)
        return false;
    // from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand.
    while (*text == ' ' || *text == '\t')
        ++text;
    if (*text == '+')
        ++text;
    const char* end = text + std::strlen(text);
    // Only the start has to be a number; a percent sign after it does no harm. On failure
    // from_chars may leave value unwritten, so callers must go by the result.
    return std::from_chars(text, end, value).ec == std::errc();
}

// A text ending with "%" and starting with a number: that number as a fraction (50% is 0.5).
bool ParsePercentage(const char* text, float& fraction)
{
    if (!text || !*text || text[std::strlen(text) - 1] != '%')
        return false;
    double value = 0.0;
    // A lone "%" passes the suffix test but has no number and is refused here. The caller's
    // fraction is then left as it was.
    if (!ParseLeadingDouble(text, value))
        return false;
    fraction = float(value * 0.01);
    return true;
}

// A missing or unknown layout_type falls through to vertical, so only the two other directions
// need naming.
Layout::ELayoutType LayoutTypeOf(const IConstNamedAttributes& attributes)
{
    if (Equals(attributes, "layout_type", "row"))
        return Layout::kHorizontal;
    if (Equals(attributes, "layout_type", "layer_stack"))
        return Layout::kStack;
    return Layout::kVertical;
}

// "width" and "height" given in pixels stop following the content; the explicit size keeps -1 for a
// dimension that was not given.
void ApplyExplicitSize(Layout::IGroupLayoutCell& cell, const IConstNamedAttributes& attributes)
{
    // With width 200 and no height, the preset size becomes (200, -1): automatic width goes off
    // and automatic height keeps its setting. Automatic sizing is only ever switched off here, so
    // callers have to switch it on beforehand.
    const int32_t width = ReadInt(attributes, "width", -1);
    const int32_t height = ReadInt(attributes, "height", -1);
    if (width != -1)
        cell.SetAutoWidth(false);
    if (height != -1)
        cell.SetAutoHeight(false);
    cell.SetPresetSize(Core::C2DSize(width, height));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Layout step and readers

bool CSkinUIElementsHandler::PlaceLayoutCell(Layout::IGroupLayoutCell* cell, const IConstNamedAttributes& attributes)
{
    // Attaches the cell to the current layout parent, registers it with the skin data where needed
    // and makes it the parent of the elements nested in it. The cell must have its own attributes
    // read already; the options that the parent keeps for it are read here, because they exist
    // only once AddChild has returned them.
    Layout::IGroupLayoutCell* parent = GetCurrentLayoutParent();
    bool ok = true;
    if (parent)
    {
        Layout::ILayoutOptions* options = parent->AddChild(cell, Layout::CLayoutOptions(), true);
        // Null options count as success in the reader, so a refused cell does not make the element
        // fail.
        ok = ReadLayoutOptionsAttributes(options, attributes);
        // A table without a row refuses the cell. It still holds its nested elements, so it stays alive
        // with the skin data until the skin goes.
        if (cell && !options && m_skinData)
            m_skinData->AddLayoutCell(cell);
    }
    // Registration here covers cells without a parent and direct children of the build's root
    // layout parent. A cell accepted by a deeper parent is not registered by this step.
    if (cell && (!parent || parent == m_state.rootLayoutParent))
    {
        if (m_skinData)
            m_skinData->AddLayoutCell(cell);
        // Only a cell with no parent at all is a root-level one; a child of rootLayoutParent
        // already has its place in that parent.
        if (!parent)
            AddRootLevelCell(cell);
    }
    // Pushed in every case, even after a refusal, so that nested elements attach to this cell and
    // not to its parent.
    PushLayoutParent(cell);
    return ok;
}

bool CSkinUIElementsHandler::ReadGroupLayoutAttributes(Layout::CGroupLayoutCell& cell,
                                                       const IConstNamedAttributes& attributes)
{
    const bool ok = ReadLayoutCellAttributes(cell, attributes);
    // Reflow is set both ways: without a matching "true" it is switched off.
    cell.SetReflow(Equals(attributes, "reflow", "true"));
    return ok;
}

bool CSkinUIElementsHandler::ReadLayoutCellAttributes(Layout::IGroupLayoutCell& cell,
                                                      const IConstNamedAttributes& attributes)
{
    using namespace Core::Align;
    // Internal alignment places the content inside the cell, and anything missing or unknown means
    // centered. The cell's own alignment in its parent comes from h_align and v_align, read with
    // the layout options.
    const EHAlign hAlign = Equals(attributes, "internal_h_align", "left")    ? kLeft
                           : Equals(attributes, "internal_h_align", "right") ? kRight
                                                                             : kCenter;
    const EVAlign vAlign = Equals(attributes, "internal_v_align", "top")      ? kTop
                           : Equals(attributes, "internal_v_align", "bottom") ? kBottom
                                                                              : kVCenter;
    cell.SetInternalAlignment({hAlign, vAlign});
    cell.SetDisplayed(!Equals(attributes, "display", "false"));
    cell.SetOffset(Core::C2DVector(ReadInt(attributes, "h_offset", 0), ReadInt(attributes, "v_offset", 0)));
    // Limits that are not given are passed on as -1, for each dimension separately: min_width 50
    // alone gives (50, -1).
    cell.SetMinSize(Core::C2DSize(ReadInt(attributes, "min_width", -1), ReadInt(attributes, "min_height", -1)));
    cell.SetMaxSize(Core::C2DSize(ReadInt(attributes, "max_width", -1), ReadInt(attributes, "max_height", -1)));
    return true;
}

bool CSkinUIElementsHandler::ReadLayoutOptionsAttributes(Layout::ILayoutOptions* options,
                                                         const IConstNamedAttributes& attributes)
{
    if (!options)
        return true;
    using namespace Core::Align;
    // Unlike the internal alignment, a missing or unknown value makes no call here, so the options
    // keep the alignment they were created with.
    if (Equals(attributes, "h_align", "left"))
        options->SetHAlign(kLeft);
    else if (Equals(attributes, "h_align", "right"))
        options->SetHAlign(kRight);
    if (Equals(attributes, "v_align", "top"))
        options->SetVAlign(kTop);
    else if (Equals(attributes, "v_align", "bottom"))
        options->SetVAlign(kBottom);
    int32_t position = 0;
    // The setter is called only when the attribute is present, which keeps "no position" distinct
    // from position 0. A present text without leading digits still sets 0.
    if (const char* text = attributes.GetValue("h_position"))
        options->SetHPosition(ParseLeadingInt(text, position) ? position : 0);
    if (const char* text = attributes.GetValue("v_position"))
        options->SetVPosition(ParseLeadingInt(text, position) ? position : 0);
    float fraction = 0.0f;
    // Only percentages are taken here: "50%" sets a relative width of 0.5, while "200" lacks the
    // sign and leaves the options untouched. Both dimensions can share one variable because it is
    // used only after a successful parse has written it.
    if (ParsePercentage(attributes.GetValue("width"), fraction))
        options->SetRelativeWidth(fraction);
    if (ParsePercentage(attributes.GetValue("height"), fraction))
        options->SetRelativeHeight(fraction);
    options->SetFlex(Containers::GetFloatAttribute(attributes, "flex", 0.0f));
    return true;
}

GUI::CWidgetLayoutCell* CSkinUIElementsHandler::CreateWidgetLayoutCell(GUI::IWidget* widget,
                                                                       const IConstNamedAttributes& attributes,
                                                                       const Core::C2DSize& size, bool autoWidth,
                                                                       bool autoHeight, bool applySize)
{
    // The common margin is the fallback for each direction: margin 4 with h_margin 10 gives 10
    // horizontally and 4 vertically.
    const int32_t margin = ReadInt(attributes, "margin", 0);
    auto* cell = new GUI::CWidgetLayoutCell(widget, ReadInt(attributes, "h_margin", margin),
                                            ReadInt(attributes, "v_margin", margin),
                                            ReadInt(attributes, "spacing", 0), LayoutTypeOf(attributes));
    cell->SetAutoWidth(autoWidth);
    cell->SetAutoHeight(autoHeight);
    // The given size matters only when at least one dimension is fixed; with both automatic, no
    // preset size is set.
    if (!(autoWidth && autoHeight) && applySize)
        cell->SetPresetSize(size);
    bool ok = ReadGroupLayoutAttributes(*cell, attributes);
    // The placing call stands before "&& ok" so that it runs whatever the readers returned. The
    // cell is therefore in the layout and on the parent stack even when null is returned, and must
    // not be deleted on that path.
    ok = PlaceLayoutCell(cell, attributes) && ok;
    return ok ? cell : nullptr;
}

// Follows the same steps as CreateWidgetLayoutCell for a light widget, including the null result
// for a cell that has already been placed. A change to the margins, size or order in one usually
// belongs in the other.
GUI::CLightWidgetLayoutCell* CSkinUIElementsHandler::CreateLightWidgetLayoutCell(
    GUI::ILightWidget* widget, const IConstNamedAttributes& attributes, const Core::C2DSize& size, bool autoWidth,
    bool autoHeight, bool applySize)
{
    const int32_t margin = ReadInt(attributes, "margin", 0);
    auto* cell = new GUI::CLightWidgetLayoutCell(widget, ReadInt(attributes, "h_margin", margin),
                                                 ReadInt(attributes, "v_margin", margin),
                                                 ReadInt(attributes, "spacing", 0), LayoutTypeOf(attributes));
    cell->SetAutoWidth(autoWidth);
    cell->SetAutoHeight(autoHeight);
    if (!(autoWidth && autoHeight) && applySize)
        cell->SetPresetSize(size);
    bool ok = ReadGroupLayoutAttributes(*cell, attributes);
    ok = PlaceLayoutCell(cell, attributes) && ok;
    return ok ? cell : nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Containers

bool CSkinUIElementsHandler::OpenColumnElement(const IConstNamedAttributes& attributes)
{
    return OpenGroupContainer(attributes, Layout::kVertical);
}

bool CSkinUIElementsHandler::OpenRowElement(const IConstNamedAttributes& attributes)
{
    return OpenGroupContainer(attributes, Layout::kHorizontal);
}

bool CSkinUIElementsHandler::OpenCellElement(const IConstNamedAttributes& attributes)
{
    // The direction comes from layout_type here, whereas the column, row and layer stack elements
    // fix it themselves and ignore that attribute.
    return OpenGroupContainer(attributes, LayoutTypeOf(attributes));
}

bool CSkinUIElementsHandler::OpenLayerStackElement(const IConstNamedAttributes& attributes)
{
    return OpenGroupContainer(attributes, Layout::kStack);
}

bool CSkinUIElementsHandler::OpenGroupContainer(const IConstNamedAttributes& attributes, int32_t layoutType)
{
    bool ok = PushTextStyle(attributes);
    const int32_t margin = ReadInt(attributes, "margin", 0);
    auto* cell = new Layout::CGroupLayoutCell(
        ReadInt(attributes, "width", 0), ReadInt(attributes, "height", 0), ReadInt(attributes, "h_margin", margin),
        ReadInt(attributes, "v_margin", margin), ReadInt(attributes, "spacing", 0), Layout::ELayoutType(layoutType));
    ok = ReadGroupLayoutAttributes(*cell, attributes) && ok;
    // Both dimensions start as automatic, then ApplyExplicitSize turns off those with an explicit
    // size. In the reverse order these calls would undo it.
    cell->SetAutoWidth(true);
    cell->SetAutoHeight(true);
    ApplyExplicitSize(*cell, attributes);
    return PlaceLayoutCell(cell, attributes) && ok;
}

bool CSkinUIElementsHandler::CloseGroupContainer()
{
    PopElementState();
    return true;
}

bool CSkinUIElementsHandler::OpenTableElement(const IConstNamedAttributes& attributes)
{
    bool ok = PushTextStyle(attributes);
    const int32_t margin = ReadInt(attributes, "margin", 0);
    const int32_t spacing = ReadInt(attributes, "spacing", 0);
    int32_t hSpacing = ReadInt(attributes, "h_spacing", -1);
    int32_t vSpacing = ReadInt(attributes, "v_spacing", -1);
    // -1 stands for "not given", so spacing fills in per direction: spacing 4 with h_spacing 8
    // gives 8 between columns and 4 between rows. A written 0 is kept.
    if (hSpacing == -1)
        hSpacing = spacing;
    if (vSpacing == -1)
        vSpacing = spacing;
    auto* table = new Layout::CTableLayoutCell(0, 0, ReadInt(attributes, "h_margin", margin),
                                               ReadInt(attributes, "v_margin", margin), hSpacing, vSpacing);
    // The table goes on the table stack as well as the parent stack, since rows look it up through
    // GetCurrentTable. CloseTableElement pops both kinds of state.
    PushTable(table);
    ok = ReadLayoutCellAttributes(*table, attributes) && ok;
    table->SetAutoWidth(true);
    table->SetAutoHeight(true);
    ApplyExplicitSize(*table, attributes);
    return PlaceLayoutCell(table, attributes) && ok;
}

bool CSkinUIElementsHandler::CloseTableElement()
{
    PopTable();
    PopElementState();
    return true;
}

bool CSkinUIElementsHandler::OpenTableRowElement(const IConstNamedAttributes& attributes)
{
    const bool styled = PushTextStyle(attributes);
    Layout::CTableLayoutCell* table = GetCurrentTable();
    if (!table)
    {
        Log(Core::IMessageLog::kError, "Cannot TABLE_ROW element outside a TABLE element.");
        return false;
    }
    Layout::CTableLayoutCell::SRowDescriptor row;
    if (const char* height = attributes.GetValue("height"))
    {
        int32_t pixels = 0;
        // A percentage fills relativeHeight and a plain number fills height: "25%" gives 0.25,
        // "40" gives 40 pixels. When no number can be read, the descriptor keeps its default for
        // that field.
        if (*height && height[std::strlen(height) - 1] == '%')
        {
            double value = 0.0;
            if (ParseLeadingDouble(height, value))
                row.relativeHeight = float(value * 0.01);
        }
        else if (ParseLeadingInt(height, pixels))
            row.height = pixels;
    }
    row.flex = Containers::GetFloatAttribute(attributes, "flex", 0.0f);
    // The row has to be added before GetCurrentRow is asked for it below.
    table->AddRow(row);
    // A row added to the table of an enclosing build (a replayed collection item) goes with this skin.
    if (table == m_state.currentTable && m_skinData)
        if (Layout::ITableLayoutRow* current = table->GetCurrentRow())
            m_skinData->AddTableRow(current);
    return styled;
}

bool CSkinUIElementsHandler::CloseTableRowElement()
{
    // Opening a row pushes a text style but no layout parent, so the style stacks are popped one
    // by one here instead of through PopElementState. Each is checked first because pop_back on an
    // empty container is undefined.
    if (!m_fontStack.empty())
        m_fontStack.pop_back();
    if (!m_escapementStack.empty())
        m_escapementStack.pop_back();
    if (!m_textColorStack.empty())
        m_textColorStack.pop_back();
    return true;
}

}  // namespace Tarsk::AppEngine

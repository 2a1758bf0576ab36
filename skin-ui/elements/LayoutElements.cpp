// The layout step, the layout attribute readers, the widget cells and the layout containers (COLUMN,
// ROW, CELL, LAYER_STACK, TABLE, TABLE_ROW).

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <charconv>
#include <cstring>

#include "SkinEngine/CaptureValueWrapper.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelExposure.h"
#include "SkinEngine/SkinUI.h"
#include "skin-ui/elements/CaptureValueSubStructWrapper.h"
#include "skin-ui/elements/SubObjectExposure.h"
#include "datamodel/EnumToText.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/ParamValueHelpers.h"
#include "datamodel/ParamValueToText.h"
#include "skin-ui/elements/SkinUIElementsHandler.h"
#include "core/MessageLog.h"
#include "gui/layout/GroupLayoutCell.h"
#include "gui/layout/LightWidgetLayoutCell.h"
#include "gui/layout/TableLayoutCell.h"
#include "gui/layout/WidgetLayoutCell.h"
#include "skin-ui/elements/ElementHelpers.h"

namespace Tarsk::AppEngine
{

using Containers::IConstNamedAttributes;

namespace
{

using namespace ElementHelpers;

// The base-10 integer at the start of the text, saturated to the int range; false without digits.
bool ParseLeadingInt(const char* text, int32_t& value)
{
    // A missing attribute arrives here as null and counts as text without digits.
    if (!text)
        return false;
    char* end = nullptr;
    errno = 0;
    // Parsing stops at the first character that is not a digit, so "12px" gives 12. The end
    // pointer stays at the start of the text when nothing could be read, which is how "abc" is
    // told from "0".
    const long long parsed = std::strtoll(text, &end, 10);
    if (end == text)
        return false;
    // The wider type keeps the excess visible until it is cut to the int range: "3000000000"
    // becomes 2147483647 instead of wrapping to a negative number.
    value = parsed > INT_MAX ? INT_MAX : parsed < INT_MIN ? INT_MIN : int32_t(parsed);
    return true;
}

// The number at the start of the text, in the classic notation whatever the locale.
bool ParseLeadingDouble(const char* text, double& value)
{
    if (!text)
        return false;
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are stepped over
    // first; " +2.5" is read as 2.5.
    while (*text == ' ' || *text == '\t')
        ++text;
    if (*text == '+')
        ++text;
    const char* end = text + std::strlen(text);
    // Text after the number is ignored, which lets ParsePercentage pass its text with the "%"
    // still on it. A text without a number, or a number out of range, gives false and leaves value
    // as it was.
    return std::from_chars(text, end, value).ec == std::errc();
}

// A text ending with "%" and starting with a number: that number as a fraction (50% is 0.5).
bool ParsePercentage(const char* text, float& fraction)
{
    // The empty text has to be ruled out before the last character is looked at, as its length
    // minus one would wrap around.
    if (!text || !*text || text[std::strlen(text) - 1] != '%')
        return false;
    double value = 0.0;
    if (!ParseLeadingDouble(text, value))
        return false;
    fraction = float(value * 0.01);
    return true;
}

// A missing or unknown layout_type falls back to vertical.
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
    // -1 serves as the mark for "not given". Width 200 without a height turns off only the
    // automatic width and presets the size (200, -1). The containers switch both automatic flags
    // on just before calling this, so it must come after them or its choice would be overwritten.
    const int32_t width = ReadInt(attributes, "width", -1);
    const int32_t height = ReadInt(attributes, "height", -1);
    if (width != -1)
        cell.SetAutoWidth(false);
    if (height != -1)
        cell.SetAutoHeight(false);
    cell.SetPresetSize(Core::C2DSize(width, height));
}

using DataModel::Objects::CParamInfo;
using DataModel::Objects::IConstParamInfo;

using CCellExposure = CSubObjectExposure;

// The two parameter types used for whole numbers, including enumerations, and for on/off settings
// in the exposures below.
constexpr uint32_t kInteger = DataModel::Objects::kParamTypeInteger;
constexpr uint32_t kBoolean = DataModel::Objects::kParamTypeBoolean;
// The largest 32-bit integer, which a double holds exactly. It is the upper end of the exposed
// pixel ranges that have no narrower limit.
constexpr double kIntMax = 2147483647.0;

using CGroupIntWrapper = DataModel::TCaptureValueWrapper<Layout::CGroupLayoutCell, IConstParamInfo, CParamInfo,
                                                         int32_t, int32_t>;
using CGroupTypeWrapper = DataModel::TCaptureValueWrapper<Layout::CGroupLayoutCell, IConstParamInfo, CParamInfo,
                                                          Layout::ELayoutType, Layout::ELayoutType>;
using CGroupFlagWrapper =
    DataModel::TCaptureValueWrapper<Layout::CGroupLayoutCell, IConstParamInfo, CParamInfo, bool, bool>;
using CCellIntWrapper =
    DataModel::TCaptureValueWrapper<Layout::IGroupLayoutCell, IConstParamInfo, CParamInfo, int32_t, int32_t>;
using CCellHAlignWrapper = DataModel::TCaptureValueWrapper<Layout::IGroupLayoutCell, IConstParamInfo, CParamInfo,
                                                           Core::Align::EHAlign, Core::Align::EHAlign>;
using CCellVAlignWrapper = DataModel::TCaptureValueWrapper<Layout::IGroupLayoutCell, IConstParamInfo, CParamInfo,
                                                           Core::Align::EVAlign, Core::Align::EVAlign>;
using CCellFlagWrapper =
    DataModel::TCaptureValueWrapper<Layout::IGroupLayoutCell, IConstParamInfo, CParamInfo, bool, bool>;
using CCellSizeWrapper = DataModel::TCaptureValueSubStructWrapper<Layout::IGroupLayoutCell, IConstParamInfo,
                                                                  CParamInfo, Core::C2DSize, int32_t>;
using CCellPointWrapper = DataModel::TConstCaptureValueSubStructWrapper<Layout::IGroupLayoutCell, IConstParamInfo,
                                                                        CParamInfo, Core::C2DPoint, int32_t>;
using CCellOffsetWrapper = DataModel::TCaptureValueSubStructWrapper<Layout::IGroupLayoutCell, IConstParamInfo,
                                                                    CParamInfo, Core::C2DVector, int32_t>;
using COptionsHAlignWrapper = DataModel::TCaptureValueWrapper<Layout::ILayoutOptions, IConstParamInfo, CParamInfo,
                                                              Core::Align::EHAlign, Core::Align::EHAlign>;
using COptionsVAlignWrapper = DataModel::TCaptureValueWrapper<Layout::ILayoutOptions, IConstParamInfo, CParamInfo,
                                                              Core::Align::EVAlign, Core::Align::EVAlign>;
using COptionsFlexWrapper =
    DataModel::TCaptureValueWrapper<Layout::ILayoutOptions, IConstParamInfo, CParamInfo, float, float>;

using CWidgetVisibleWrapper =
    DataModel::TCaptureValueWrapper<GUI::CWidgetLayoutCell, IConstParamInfo, CParamInfo, bool, bool>;
using CLightWidgetVisibleWrapper =
    DataModel::TCaptureValueWrapper<GUI::CLightWidgetLayoutCell, IConstParamInfo, CParamInfo, bool, bool>;

// Plain functions that read or write one member of a size, point or vector. The sub-struct
// wrappers take them next to the functions for the whole value, so that one integer parameter can
// stand for a single dimension, such as only the width of a C2DSize.
int32_t WidthOf(const Core::C2DSize& size) { return size.width; }
int32_t HeightOf(const Core::C2DSize& size) { return size.height; }
void SetWidthOf(Core::C2DSize& size, int32_t value) { size.width = value; }
void SetHeightOf(Core::C2DSize& size, int32_t value) { size.height = value; }
int32_t XOf(const Core::C2DPoint& point) { return point.x; }
int32_t YOf(const Core::C2DPoint& point) { return point.y; }
int32_t DXOf(const Core::C2DVector& vector) { return vector.dx; }
int32_t DYOf(const Core::C2DVector& vector) { return vector.dy; }
void SetDXOf(Core::C2DVector& vector, int32_t value) { vector.dx = value; }
void SetDYOf(Core::C2DVector& vector, int32_t value) { vector.dy = value; }
// Whole-value access to a cell, as free functions with the signatures the sub-struct wrappers are
// given. A point is only read, because the position of a cell is a result of the layout, while
// sizes and offsets also have setters.
Core::C2DSize CurrentSizeOf(const Layout::IGroupLayoutCell& cell) { return cell.GetSize(); }
Core::C2DPoint RelativePositionOf(const Layout::IGroupLayoutCell& cell) { return cell.GetRelativePosition(); }
Core::C2DVector OffsetOf(const Layout::IGroupLayoutCell& cell) { return cell.GetOffset(); }
Core::C2DSize MinSizeOf(const Layout::IGroupLayoutCell& cell) { return cell.GetMinSize(); }
Core::C2DSize MaxSizeOf(const Layout::IGroupLayoutCell& cell) { return cell.GetMaxSize(); }
// Width and height are both read through CurrentSizeOf but written through different functions, so
// that setting one dimension goes to the cell's call for that dimension alone. The whole size is
// passed in both cases.
void FixWidth(Layout::IGroupLayoutCell& cell, Core::C2DSize size) { cell.SetFixedWidth(size); }
void FixHeight(Layout::IGroupLayoutCell& cell, Core::C2DSize size) { cell.SetFixedHeight(size); }
void SetMinSizeOf(Layout::IGroupLayoutCell& cell, Core::C2DSize size) { cell.SetMinSize(size); }
void SetMaxSizeOf(Layout::IGroupLayoutCell& cell, Core::C2DSize size) { cell.SetMaxSize(size); }
void SetOffsetOf(Layout::IGroupLayoutCell& cell, Core::C2DVector offset) { cell.SetOffset(offset); }

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Layout step and readers

bool CSkinUIElementsHandler::PlaceLayoutCell(Layout::IGroupLayoutCell* cell, const IConstNamedAttributes& attributes)
{
    // Null when the element is not nested in a cell; the cell is then handed over as a root level
    // cell further down, and there are no layout options to read.
    Layout::IGroupLayoutCell* parent = GetCurrentLayoutParent();
    bool ok = true;
    if (parent)
    {
        // The parent creates the options from the defaults, and the attributes are then read into
        // the object it returned, so the settings land in the parent's own entry for this cell.
        // The result is null when the parent refuses the cell.
        Layout::ILayoutOptions* options = parent->AddChild(cell, Layout::CLayoutOptions(), true);
        ok = ReadLayoutOptionsAttributes(options, attributes);
        // A table without a row refuses the cell. It still holds its nested elements, so it stays alive
        // with the skin data until the skin goes.
        if (cell && !options && m_skinData)
            m_skinData->AddLayoutCell(cell);
    }
    // A cell at the top of this build, without a parent or directly under the parent the build
    // started from, is registered with the skin data. Cells deeper down are left to the parent
    // that took them.
    if (cell && (!parent || parent == m_state.rootLayoutParent))
    {
        if (m_skinData)
            m_skinData->AddLayoutCell(cell);
        if (!parent)
            AddRootLevelCell(cell);
    }
    // Done whatever the result so far, so that nested elements find this cell as their parent and
    // the step that closes the element has an entry to remove.
    PushLayoutParent(cell);
    return ok;
}

// Adds the settings that only group cells have, reflow and the exposed layout type and spacing, to
// those of ReadLayoutCellAttributes. Tables go straight to that method, since they are not group
// cells.
bool CSkinUIElementsHandler::ReadGroupLayoutAttributes(Layout::CGroupLayoutCell& cell,
                                                       const IConstNamedAttributes& attributes)
{
    const bool ok = ReadLayoutCellAttributes(cell, attributes);
    cell.SetReflow(Equals(attributes, "reflow", "true"));
    CCellExposure exposure(m_modelBuilder, attributes);
    // Without an active exposure the attributes have been applied and nothing more is due. With
    // one, a failure in the common part ends the work here, before further parameters are made for
    // the cell.
    if (!exposure.IsActive())
        return ok;
    if (!ok)
        return false;
    // The default is the enumeration value cast to a number, so the names must follow the numeric
    // order of ELayoutType. The same holds for the alignment lists further down.
    exposure.Expose<CGroupTypeWrapper>("layout_type", {"Layout", kInteger, 0, 2, "horizontal;vertical;stack"},
                                       double(cell.GetLayoutType()), &cell, &Layout::CGroupLayoutCell::GetLayoutType,
                                       &Layout::CGroupLayoutCell::SetLayoutType, nullptr, nullptr, nullptr);
    // The skin may narrow or widen the range: min_spacing 0 and max_spacing 20 give a parameter
    // from 0 to 20, and without them it runs from -100 to 100. The limits bound only the
    // parameter; the spacing attribute itself is not clamped here.
    const double minSpacing = ReadInt(attributes, "min_spacing", -100);
    const double maxSpacing = ReadInt(attributes, "max_spacing", 100);
    exposure.Expose<CGroupIntWrapper>("spacing", {"Spacing", kInteger, minSpacing, maxSpacing, nullptr},
                                      double(cell.GetSpacing()), &cell, &Layout::CGroupLayoutCell::GetSpacing,
                                      &Layout::CGroupLayoutCell::SetSpacing, nullptr, nullptr, nullptr);
    exposure.Expose<CGroupFlagWrapper>("reflow", {"Reflow", kBoolean, 0, 1, "Off;On"}, cell.IsReflow() ? 1.0 : 0.0,
                                       &cell, &Layout::CGroupLayoutCell::IsReflow, &Layout::CGroupLayoutCell::SetReflow,
                                       nullptr, nullptr, nullptr);
    return exposure.IsOk();
}

// Applies the settings shared by group cells and tables, then exposes them. The attributes go
// first because most exposed defaults are read back from the cell. It is called before the cell is
// placed, so it must not rely on a parent.
bool CSkinUIElementsHandler::ReadLayoutCellAttributes(Layout::IGroupLayoutCell& cell,
                                                      const IConstNamedAttributes& attributes)
{
    using namespace Core::Align;
    // Content is centred on both axes unless an attribute names a side; a misspelt value also ends
    // up centred.
    const EHAlign hAlign = Equals(attributes, "internal_h_align", "left")    ? kLeft
                           : Equals(attributes, "internal_h_align", "right") ? kRight
                                                                             : kCenter;
    const EVAlign vAlign = Equals(attributes, "internal_v_align", "top")      ? kTop
                           : Equals(attributes, "internal_v_align", "bottom") ? kBottom
                                                                              : kVCenter;
    cell.SetInternalAlignment({hAlign, vAlign});
    // Only the exact text "false" hides the cell; a missing or different value leaves it
    // displayed.
    cell.SetDisplayed(!Equals(attributes, "display", "false"));
    cell.SetOffset(Core::C2DVector(ReadInt(attributes, "h_offset", 0), ReadInt(attributes, "v_offset", 0)));
    // A limit that was not given is stored as -1. The exposed minimum and maximum sizes therefore
    // start their range at -1 and not at 0, so that this state can be shown and set again.
    cell.SetMinSize(Core::C2DSize(ReadInt(attributes, "min_width", -1), ReadInt(attributes, "min_height", -1)));
    cell.SetMaxSize(Core::C2DSize(ReadInt(attributes, "max_width", -1), ReadInt(attributes, "max_height", -1)));
    CCellExposure exposure(m_modelBuilder, attributes);
    if (!exposure.IsActive())
        return true;
    using Layout::IGroupLayoutCell;
    Layout::IGroupLayoutCell* target = &cell;
    // The margin limits work like those of the spacing: the attributes replace the ends of the
    // -100 to 100 range, each on its own.
    const double minHMargin = ReadInt(attributes, "min_h_margin", -100);
    const double maxHMargin = ReadInt(attributes, "max_h_margin", 100);
    exposure.Expose<CCellIntWrapper>("h_margin", {"H Margin", kInteger, minHMargin, maxHMargin, nullptr},
                                     double(cell.GetHMargin()), target, &IGroupLayoutCell::GetHMargin,
                                     &IGroupLayoutCell::SetHMargin, nullptr, nullptr, nullptr);
    const double minVMargin = ReadInt(attributes, "min_v_margin", -100);
    const double maxVMargin = ReadInt(attributes, "max_v_margin", 100);
    exposure.Expose<CCellIntWrapper>("v_margin", {"V Margin", kInteger, minVMargin, maxVMargin, nullptr},
                                     double(cell.GetVMargin()), target, &IGroupLayoutCell::GetVMargin,
                                     &IGroupLayoutCell::SetVMargin, nullptr, nullptr, nullptr);
    exposure.Expose<CCellHAlignWrapper>("internal_h_align", {"Internal H-Align", kInteger, 0, 2, "left;center;right"},
                                        double(cell.GetInternalHAlign()), target, &IGroupLayoutCell::GetInternalHAlign,
                                        &IGroupLayoutCell::SetInternalHAlign, nullptr, nullptr, nullptr);
    exposure.Expose<CCellVAlignWrapper>("internal_v_align", {"Internal V-Align", kInteger, 0, 2, "top;center;bottom"},
                                        double(cell.GetInternalVAlign()), target, &IGroupLayoutCell::GetInternalVAlign,
                                        &IGroupLayoutCell::SetInternalVAlign, nullptr, nullptr, nullptr);
    exposure.Expose<CCellFlagWrapper>("display", {"Display", kBoolean, 0, 1, "false;true"},
                                      cell.IsDisplayed() ? 1.0 : 0.0, target, &IGroupLayoutCell::IsDisplayed,
                                      &IGroupLayoutCell::SetDisplayed, nullptr, nullptr, nullptr);
    // The size also changes when the layout runs, not only through the parameter, so the width and
    // height parameters are given the event that reports it. Settings that pass null there have no
    // such event attached.
    Core::IEventProvider* sizeChanged = &cell.GetSizeChangedEvent();
    exposure.Expose<CCellSizeWrapper>("width", {"Width", kInteger, 0, kIntMax, nullptr}, double(cell.GetSize().width),
                                      target, &CurrentSizeOf, &FixWidth, &WidthOf, &SetWidthOf, nullptr, nullptr,
                                      sizeChanged);
    exposure.Expose<CCellSizeWrapper>("height", {"Height", kInteger, 0, kIntMax, nullptr},
                                      double(cell.GetSize().height), target, &CurrentSizeOf, &FixHeight, &HeightOf,
                                      &SetHeightOf, nullptr, nullptr, sizeChanged);
    const Core::C2DSize minSize = cell.GetMinSize();
    const Core::C2DSize maxSize = cell.GetMaxSize();
    // Each limit is a pair in the cell but two parameters in the model. All four use the
    // whole-size getter and setter, and the member functions pick the dimension, so the other half
    // of the pair has to come from the cell's current value.
    exposure.Expose<CCellSizeWrapper>("min_width", {"Min Width", kInteger, -1, kIntMax, nullptr},
                                      double(minSize.width), target, &MinSizeOf, &SetMinSizeOf, &WidthOf, &SetWidthOf,
                                      nullptr, nullptr, nullptr);
    exposure.Expose<CCellSizeWrapper>("min_height", {"Min Height", kInteger, -1, kIntMax, nullptr},
                                      double(minSize.height), target, &MinSizeOf, &SetMinSizeOf, &HeightOf,
                                      &SetHeightOf, nullptr, nullptr, nullptr);
    exposure.Expose<CCellSizeWrapper>("max_width", {"Max Width", kInteger, -1, kIntMax, nullptr},
                                      double(maxSize.width), target, &MaxSizeOf, &SetMaxSizeOf, &WidthOf, &SetWidthOf,
                                      nullptr, nullptr, nullptr);
    exposure.Expose<CCellSizeWrapper>("max_height", {"Max Height", kInteger, -1, kIntMax, nullptr},
                                      double(maxSize.height), target, &MaxSizeOf, &SetMaxSizeOf, &HeightOf,
                                      &SetHeightOf, nullptr, nullptr, nullptr);
    // Positions are exposed through the const wrapper, which is given a getter and no setter: a
    // skin can follow where the layout put the cell but cannot move it this way. Moving is left to
    // the offsets below.
    Core::IEventProvider* moved = &cell.GetMovedEvent();
    exposure.Expose<CCellPointWrapper>("h_position", {"H Position", kInteger, 0, kIntMax, nullptr},
                                       double(cell.GetRelativePosition().x), target, &RelativePositionOf, &XOf,
                                       moved);
    exposure.Expose<CCellPointWrapper>("v_position", {"V Position", kInteger, 0, kIntMax, nullptr},
                                       double(cell.GetRelativePosition().y), target, &RelativePositionOf, &YOf,
                                       moved);
    exposure.Expose<CCellOffsetWrapper>("h_offset", {"Horizontal Offset", kInteger, 0, kIntMax, nullptr}, 0.0,
                                        target, &OffsetOf, &SetOffsetOf, &DXOf, &SetDXOf, nullptr, nullptr, nullptr);
    exposure.Expose<CCellOffsetWrapper>("v_offset", {"Vertical Offset", kInteger, 0, kIntMax, nullptr}, 0.0,
                                        target, &OffsetOf, &SetOffsetOf, &DYOf, &SetDYOf, nullptr, nullptr, nullptr);
    return exposure.IsOk();
}

// Reads how the parent should treat the cell, as opposed to what the cell does with its own
// content. The object belongs to the parent's entry for the cell and is changed in place.
bool CSkinUIElementsHandler::ReadLayoutOptionsAttributes(Layout::ILayoutOptions* options,
                                                         const IConstNamedAttributes& attributes)
{
    // No options means the cell was refused by its parent; this is not counted as a failure, and
    // the element goes on being built.
    if (!options)
        return true;
    using namespace Core::Align;
    // Only the two sides are written. Any other value, "center" included, keeps the alignment the
    // options were created with.
    if (Equals(attributes, "h_align", "left"))
        options->SetHAlign(kLeft);
    else if (Equals(attributes, "h_align", "right"))
        options->SetHAlign(kRight);
    if (Equals(attributes, "v_align", "top"))
        options->SetVAlign(kTop);
    else if (Equals(attributes, "v_align", "bottom"))
        options->SetVAlign(kBottom);
    int32_t position = 0;
    // The presence of the attribute decides whether a position is set at all, and the text decides
    // which: "12px" sets 12, "abc" sets 0, and a missing attribute leaves the options alone.
    if (const char* text = attributes.GetValue("h_position"))
        options->SetHPosition(ParseLeadingInt(text, position) ? position : 0);
    if (const char* text = attributes.GetValue("v_position"))
        options->SetVPosition(ParseLeadingInt(text, position) ? position : 0);
    float fraction = 0.0f;
    // Only percentages are taken here: "50%" becomes 0.5 of relative width. A plain "200" fails
    // the test and leaves the options unchanged; containers handle it in ApplyExplicitSize.
    if (ParsePercentage(attributes.GetValue("width"), fraction))
        options->SetRelativeWidth(fraction);
    if (ParsePercentage(attributes.GetValue("height"), fraction))
        options->SetRelativeHeight(fraction);
    // Unlike the settings above, this one is written even without an attribute, and then becomes
    // 0.
    options->SetFlex(Containers::GetFloatAttribute(attributes, "flex", 0.0f));
    CCellExposure exposure(m_modelBuilder, attributes);
    if (!exposure.IsActive())
        return true;
    using Layout::ILayoutOptions;
    // The defaults come from the options after the attributes were read, so a side chosen in the
    // skin is also the default of its parameter.
    exposure.Expose<COptionsHAlignWrapper>("h_align", {"H Align", kInteger, 0, 2, "left;center;right"},
                                           double(options->GetHAlign()), options, &ILayoutOptions::GetHAlign,
                                           &ILayoutOptions::SetHAlign, nullptr, nullptr, nullptr);
    exposure.Expose<COptionsVAlignWrapper>("v_align", {"V Align", kInteger, 0, 2, "top;center;bottom"},
                                           double(options->GetVAlign()), options, &ILayoutOptions::GetVAlign,
                                           &ILayoutOptions::SetVAlign, nullptr, nullptr, nullptr);
    exposure.Expose<COptionsFlexWrapper>("flex", {"Flex", DataModel::Objects::kParamTypeReal, 0, 100, nullptr},
                                         double(options->GetFlex()), options, &ILayoutOptions::GetFlex,
                                         &ILayoutOptions::SetFlex, nullptr, nullptr, nullptr);
    return exposure.IsOk();
}

// Wraps a widget in a cell that can hold nested elements, places it, and exposes its visibility.
// Null reports a failure, but the cell has by then been handed to PlaceLayoutCell and pushed as
// the layout parent, so the caller must not take null to mean that no cell was made.
GUI::CWidgetLayoutCell* CSkinUIElementsHandler::CreateWidgetLayoutCell(GUI::IWidget* widget,
                                                                       const IConstNamedAttributes& attributes,
                                                                       const Core::C2DSize& size, bool autoWidth,
                                                                       bool autoHeight, bool applySize)
{
    // The common margin is only the fallback for the two directions: margin 4 with h_margin 10
    // gives 10 horizontally and 4 vertically.
    const int32_t margin = ReadInt(attributes, "margin", 0);
    auto* cell = new GUI::CWidgetLayoutCell(widget, ReadInt(attributes, "h_margin", margin),
                                            ReadInt(attributes, "v_margin", margin),
                                            ReadInt(attributes, "spacing", 0), LayoutTypeOf(attributes));
    cell->SetAutoWidth(autoWidth);
    cell->SetAutoHeight(autoHeight);
    // The size matters as soon as one dimension is fixed, and it is then passed whole. With both
    // automatic, or when the caller does not ask for it, the cell gets no preset size.
    if (!(autoWidth && autoHeight) && applySize)
        cell->SetPresetSize(size);
    bool ok = ReadGroupLayoutAttributes(*cell, attributes);
    // The call stands before ok so that the cell is placed and pushed even when its attributes
    // failed; the other order would skip it and leave the cell without an owner and the parent
    // stack one entry short.
    ok = PlaceLayoutCell(cell, attributes) && ok;
    if (ok)
    {
        // Visibility is separate from the "display" setting: it acts on the widget cell through
        // its own getter and setter. It is exposed only once everything before it has succeeded.
        CCellExposure exposure(m_modelBuilder, attributes);
        exposure.Expose<CWidgetVisibleWrapper>("visible", {nullptr, kBoolean, 0, 1, "Hide;Show"},
                                               cell->IsWidgetVisible() ? 1.0 : 0.0, cell,
                                               &GUI::CWidgetLayoutCell::IsWidgetVisible,
                                               &GUI::CWidgetLayoutCell::SetWidgetVisible, nullptr, nullptr, nullptr);
        ok = exposure.IsOk();
    }
    return ok ? cell : nullptr;
}

// The counterpart of CreateWidgetLayoutCell for light widgets, with the same steps in the same
// order and the same meaning of a null result. The cell types differ, so a change to one method
// usually needs the same change in the other.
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
    if (ok)
    {
        CCellExposure exposure(m_modelBuilder, attributes);
        exposure.Expose<CLightWidgetVisibleWrapper>("visible", {nullptr, kBoolean, 0, 1, "Hide;Show"},
                                                    cell->IsWidgetVisible() ? 1.0 : 0.0, cell,
                                                    &GUI::CLightWidgetLayoutCell::IsWidgetVisible,
                                                    &GUI::CLightWidgetLayoutCell::SetWidgetVisible, nullptr, nullptr,
                                                    nullptr);
        ok = exposure.IsOk();
    }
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

// The only one of these containers that lets the layout_type attribute choose the direction;
// without it the cell lays out vertically, like a column.
bool CSkinUIElementsHandler::OpenCellElement(const IConstNamedAttributes& attributes)
{
    return OpenGroupContainer(attributes, LayoutTypeOf(attributes));
}

bool CSkinUIElementsHandler::OpenLayerStackElement(const IConstNamedAttributes& attributes)
{
    return OpenGroupContainer(attributes, Layout::kStack);
}

// Shared by the four group containers, which differ only in the layout type. The text style is
// pushed and the cell is placed even if a step fails, so the state is the same for
// CloseGroupContainer whether or not the result is true.
bool CSkinUIElementsHandler::OpenGroupContainer(const IConstNamedAttributes& attributes, int32_t layoutType)
{
    bool ok = PushTextStyle(attributes);
    const int32_t margin = ReadInt(attributes, "margin", 0);
    auto* cell = new Layout::CGroupLayoutCell(
        ReadInt(attributes, "width", 0), ReadInt(attributes, "height", 0), ReadInt(attributes, "h_margin", margin),
        ReadInt(attributes, "v_margin", margin), ReadInt(attributes, "spacing", 0), Layout::ELayoutType(layoutType));
    ok = ReadGroupLayoutAttributes(*cell, attributes) && ok;
    // The cell follows its content unless told otherwise, and ApplyExplicitSize then switches off
    // the dimensions that were given.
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

// A table is pushed twice, as the current table, where rows look for it, and as a layout parent,
// where nested cells are added. CloseTableElement undoes both.
bool CSkinUIElementsHandler::OpenTableElement(const IConstNamedAttributes& attributes)
{
    bool ok = PushTextStyle(attributes);
    const int32_t margin = ReadInt(attributes, "margin", 0);
    const int32_t spacing = ReadInt(attributes, "spacing", 0);
    // -1 means "use the common spacing", so a written -1 has the same effect as leaving the
    // attribute out. Spacing 4 with h_spacing 0 gives 0 horizontally and 4 vertically.
    int32_t hSpacing = ReadInt(attributes, "h_spacing", -1);
    int32_t vSpacing = ReadInt(attributes, "v_spacing", -1);
    if (hSpacing == -1)
        hSpacing = spacing;
    if (vSpacing == -1)
        vSpacing = spacing;
    auto* table = new Layout::CTableLayoutCell(0, 0, ReadInt(attributes, "h_margin", margin),
                                               ReadInt(attributes, "v_margin", margin), hSpacing, vSpacing);
    // The table must be current before the nested rows are opened, as OpenTableRowElement finds it
    // only through GetCurrentTable.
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

// A row is not a layout cell: it is described to the table and pushes no layout parent, so cells
// inside it are still added to the table.
bool CSkinUIElementsHandler::OpenTableRowElement(const IConstNamedAttributes& attributes)
{
    const bool styled = PushTextStyle(attributes);
    Layout::CTableLayoutCell* table = GetCurrentTable();
    if (!table)
    {
        Log(Core::IMessageLog::kError, "Cannot TABLE_ROW element outside a TABLE element.");
        return false;
    }
    // Height and flex are collected here before the row is added. A height that cannot be parsed
    // leaves the descriptor's initial values in place.
    Layout::CTableLayoutCell::SRowDescriptor row;
    if (const char* height = attributes.GetValue("height"))
    {
        int32_t pixels = 0;
        // The last character chooses the unit: "25%" sets a relative height of 0.25, while "30" or
        // "30px" sets 30 pixels.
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
    table->AddRow(row);
    // A row added to the table of an enclosing build (a replayed collection item) goes with this skin.
    if (table == m_state.currentTable && m_skinData)
        if (Layout::ITableLayoutRow* current = table->GetCurrentRow())
            m_skinData->AddTableRow(current);
    return styled;
}

// Removes only the text style entries. PopElementState, used for the other containers, would not
// fit, because the row placed no cell of its own. Each stack is tested first, as pop_back on an
// empty container is undefined.
bool CSkinUIElementsHandler::CloseTableRowElement()
{
    if (!m_fontStack.empty())
        m_fontStack.pop_back();
    if (!m_escapementStack.empty())
        m_escapementStack.pop_back();
    if (!m_textColorStack.empty())
        m_textColorStack.pop_back();
    return true;
}

}  // namespace Tarsk::AppEngine

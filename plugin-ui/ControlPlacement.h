#pragma once
// How the editor's settings panes and dialogs place a native control in their layouts.

#include "gui/WidgetInterfaces.h"
#include "gui/layout/GroupLayoutCell.h"
#include "gui/layout/WidgetLayoutCell.h"

namespace Tarsk::Audio::Plugin
{

// Adds a cell for the control to the group or table, at the size the control has now; the group owns the cell.
inline GUI::CWidgetLayoutCell* PlaceControl(Layout::IGroupLayoutCell& group, GUI::IWidget& control)
{
    auto* cell = new GUI::CWidgetLayoutCell(&control, 0, 0, 0, Layout::kVertical);
    cell->SetPresetSize(control.GetSize());
    group.AddChild(cell, Layout::CLayoutOptions(), true);
    return cell;
}

}  // namespace Tarsk::Audio::Plugin

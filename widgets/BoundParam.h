#pragma once
// Which model parameter a widget of a skin shows or edits, whatever the widget's kind: a host of skins asks
// it to offer something per parameter, such as a menu on a right click.

namespace Tarsk::GUI
{
class ILightWidget;
}

namespace Tarsk::DataModel::GUIWidgets
{

// The parameter bound to the widget's control or viewer, as its most derived object (to compare with the
// objects of a model), or null for a widget bound to none.
const void* GetBoundParamObject(GUI::ILightWidget& widget);

}  // namespace Tarsk::DataModel::GUIWidgets

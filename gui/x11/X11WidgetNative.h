#pragma once
// Names shared by the native sides of the widget classes.

namespace Tarsk::GUI
{

// The instance variable of a widget's view that holds the widget, before the module suffix.
inline constexpr const char* kWidgetIvarBaseName = "m_GUIWidgetBaseMember";
// With the module suffix.
const char* GetWidgetIvarName();

}  // namespace Tarsk::GUI

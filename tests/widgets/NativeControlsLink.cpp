// The on-screen helpers of the native control tests, built into this program as well: the system action
// button is such a control.
#include "tests/gui/NativeControlsSupport.cpp"
#include "tests/gui/WidgetTestSupport.cpp"

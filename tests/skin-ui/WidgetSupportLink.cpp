// The on-screen helpers of the toolkit's widget tests, built into this program as well.
#include "tests/gui/WidgetTestSupport.cpp"

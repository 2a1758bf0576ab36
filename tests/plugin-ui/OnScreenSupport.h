#pragma once
// What the tests of the plug-in's windows share: running the toolkit's event loop on the test server and
// pictures of the screen. Include after <gtest/gtest.h>.
#include <functional>

namespace PluginUITest
{

bool PumpUntil(const std::function<bool()>& condition, int passes = 400);
void Pump(int passes = 10);
// The screen area as the user sees it, to $TARSK_TEST_PNG_DIR/<name>.png (nothing without the folder).
void SaveScreen(const char* name, int x0, int y0, int width, int height);

}  // namespace PluginUITest

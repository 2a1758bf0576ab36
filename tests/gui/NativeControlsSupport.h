#pragma once
// What the native-control tests share: a frame window on the test display, real pointer and key input
// through XTEST, and loop pumping. Xlib stays out of this header.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Command.h"
#include "gui/Buttons.h"
#include "tests/support/XTestInput.h"

struct _XDisplay;

namespace ControlsTest
{

// Appends its name to a log when run.
class CLogCommand : public Tarsk::Core::ICommand
{
public:
    CLogCommand(std::vector<std::string>* pLog, const char* name) : m_pLog(pLog), m_Name(name) {}
    void Execute() override { m_pLog->push_back(m_Name); }

private:
    std::vector<std::string>* m_pLog;
    std::string m_Name;
};

// A frame window that records the key presses that reached it (keysym names).
class CKeyLogWindow : public Tarsk::GUI::CFrameWindow
{
public:
    void OnKey(Tarsk::GUI::INativeEvent& nativeEvent) override;
    std::vector<std::string> keys;
};

class ControlsOnScreen : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // The window (at (60, 60), content size) made and painted.
    CKeyLogWindow& MakeWindow(int32_t width = 320, int32_t height = 240);
    Tarsk::GUI::IWidget* Content();
    bool WaitForPaint();
    // Input; each is followed by loop passes until the server and the toolkit have handled it.
    void ClickAt(Tarsk::GUI::IWidget* pWidget, int32_t x, int32_t y, unsigned int button = 1);
    void TapKey(unsigned long keysym);
    void TapWith(unsigned long modifier, unsigned long keysym);
    void TapWith2(unsigned long modifier1, unsigned long modifier2, unsigned long keysym);
    void TypeText(const char* text);
    void Settle(int32_t passes = 6);
    // RGB of a point of a widget as the window shows it.
    void PixelAt(Tarsk::GUI::IWidget* pWidget, int32_t x, int32_t y, int& r, int& g, int& b);
    void Save(const char* name);
    unsigned long XWindow();

    _XDisplay* m_pDisplay = nullptr;
    std::unique_ptr<TarskTest::CXTestInput> m_pInput;
    std::unique_ptr<CKeyLogWindow> m_pWindow;
};

}  // namespace ControlsTest

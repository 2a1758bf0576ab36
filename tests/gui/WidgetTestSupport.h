#pragma once
// What the widget tests share: a stand-in for the host's editor window on a second X connection, a
// custom widget that shows a graphics object and records its input, and helpers that pump the loop
// and read pixels back from the server. Xlib stays out of this header.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Command.h"
#include "core/Geometry.h"
#include "datamodel/2DGraphics.h"
#include "gui/IsolationWidget.h"
#include "gui/WidgetAdapter.h"
#include "tests/support/XTestInput.h"

struct _XDisplay;

namespace Tarsk::GUI
{
class CX11View;
}

namespace WidgetTest
{

// Counts its executions.
class CCounter : public Tarsk::Core::ICommand
{
public:
    void Execute() override { ++count; }
    int32_t count = 0;
};

// Logs mouse operations by name.
class CLoggingMouseTarget : public Tarsk::GUI::CMouseTarget
{
public:
    std::vector<std::string> log;
    void OnLeftButtonDown(const Tarsk::GUI::IMouseEvent&) override { log.push_back("down"); }
    void OnLeftButtonUp(const Tarsk::GUI::IMouseEvent&) override { log.push_back("up"); }
    void OnLeftClick(const Tarsk::GUI::IMouseEvent&) override { log.push_back("click"); }
    void OnLeftDoubleClick(const Tarsk::GUI::IMouseEvent&) override { log.push_back("double"); }
    void OnRightButtonDown(const Tarsk::GUI::IMouseEvent&) override { log.push_back("down"); }
    void OnRightButtonUp(const Tarsk::GUI::IMouseEvent&) override { log.push_back("up"); }
    void OnRightClick(const Tarsk::GUI::IMouseEvent&) override { log.push_back("click"); }
    void OnRightDoubleClick(const Tarsk::GUI::IMouseEvent&) override { log.push_back("double"); }
};

// Logs key notifications as "down 6", "up 5"; wants the keys of its list.
class CLoggingKeyboardTarget : public Tarsk::GUI::CKeyboardTarget
{
public:
    std::vector<int32_t> wanted;
    std::vector<std::string> log;
    bool WantsKey(const Tarsk::GUI::IKeyEvent& event) override;
    void OnKeyDown(const Tarsk::GUI::IKeyEvent& event) override;
    void OnKeyUp(const Tarsk::GUI::IKeyEvent& event) override;
};

// A custom widget showing a graphics object (owned, sized with the widget), with optional input targets.
class CShowWidget : public Tarsk::GUI::CCustomWidget
{
public:
    explicit CShowWidget(Tarsk::Graphics::I2DGraphics* pGraphics = nullptr) : m_pGraphics(pGraphics) {}
    ~CShowWidget() override;

    Tarsk::Graphics::I2DGraphics* GetGraphics() override { return m_pGraphics.get(); }
    Tarsk::GUI::IMouseTarget* GetMouseTarget() override;
    Tarsk::GUI::IKeyboardTarget* GetKeyboardTarget() override;
    void OnFrameChanged() override;

    CLoggingMouseTarget* pMouse = nullptr;        // not owned
    CLoggingKeyboardTarget* pKeyboard = nullptr;  // not owned
    int32_t draws = 0;

private:
    std::unique_ptr<Tarsk::Graphics::I2DGraphics> m_pGraphics;
};

// Runs loop passes (with the server synced) until the condition holds; false when it never did within the
// passes and 10 ms for each.
bool PumpUntil(const std::function<bool()>& condition, int32_t passes = 400);
void Pump(int32_t passes = 5);

// An RGB pixel of a window as the server shows it.
struct SPixel
{
    int r = -1, g = -1, b = -1;
};
SPixel ReadPixel(_XDisplay* pDisplay, unsigned long window, int x, int y);
// Writes the window's contents as a PNG into the test picture folder (nothing without one).
void SavePicture(_XDisplay* pDisplay, unsigned long window, const char* name);

// A host's editor window (300 × 200 at (40, 40) on the screen) on a second X connection, adopted as the
// parent of the editor's root; widgets made through the fixture go before the window does.
class WidgetOnScreen : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A counter that outlives the test's widgets (they notify while they go).
    CCounter& Counter();
    template <class T>
    T* Keep(T* pWidget)
    {
        m_Widgets.emplace_back(pWidget);
        return pWidget;
    }
    // The editor's root: an isolation widget filling the host's window unless told otherwise.
    Tarsk::GUI::CIsolationWidget* MakeRoot(const Tarsk::Core::C2DRectangle& frame = {0, 0, 300, 200});
    CShowWidget* MakeShow(Tarsk::GUI::IWidget* pParent, const Tarsk::Core::C2DRectangle& frame,
                          Tarsk::Graphics::I2DGraphics* pGraphics);
    unsigned long RootXWindow(Tarsk::GUI::IWidget* pRoot);
    // Waits until the root's top level has painted everything it was asked to.
    bool WaitForPaint(Tarsk::GUI::IWidget* pRoot);
    // A point of the widget on the screen.
    Tarsk::Core::C2DPoint OnScreen(Tarsk::GUI::IWidget* pWidget, int x, int y);
    // The pixel at a point of the widget, read from the host's window as the screen shows it.
    SPixel PixelOf(Tarsk::GUI::IWidget* pWidget, int x, int y);

    static constexpr int kHostX = 40;
    static constexpr int kHostY = 40;

    _XDisplay* m_pDisplay = nullptr;
    _XDisplay* m_pHostDisplay = nullptr;
    unsigned long m_Host = 0;
    Tarsk::GUI::CX11View* m_pHostView = nullptr;
    Tarsk::GUI::IWidget* m_pHostWidget = nullptr;
    std::vector<std::unique_ptr<CCounter>> m_Counters;
    std::vector<std::unique_ptr<Tarsk::GUI::IWidget>> m_Widgets;
    // Made once the test's display exists.
    std::unique_ptr<TarskTest::CXTestInput> m_pInput;
};

}  // namespace WidgetTest

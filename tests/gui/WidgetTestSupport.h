#pragma once
// What the widget tests share: a stand-in for the host's editor window on a second X connection, a
// custom widget that shows a graphics object and records its input, and helpers that pump the loop
// and read pixels back from the server. Xlib stays out of this header.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Command.h"
#include "core/Geometry.h"
#include "datamodel/2DGraphics.h"
#include "gui/IsolationWidget.h"
#include "gui/WidgetAdapter.h"

struct _XDisplay;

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

// Runs loop passes (with the server synced) until the condition holds; false when it never did.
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

}  // namespace WidgetTest

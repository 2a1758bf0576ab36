#pragma once
// What the tests of the editing widgets share: a light widget shown by an adapter in a host's editor window
// on the test server, driven with XTEST as a user would, with its pixels read back from the window; and a
// log of the gestures and writes a parameter sees. Include after <gtest/gtest.h>.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Command.h"
#include "core/Geometry.h"
#include "datamodel/CaptureObjects.h"
#include "gui/IsolationWidget.h"
#include "gui/LightWidgetAdapter.h"
#include "tests/support/XTestInput.h"

typedef struct _XDisplay Display;

namespace WidgetsTest
{

bool PumpUntil(const std::function<bool()>& condition, int passes = 400);
void Pump(int passes = 6);

// The range, default and value of a real parameter.
void SetRange(Tarsk::DataModel::Objects::CCaptureParam& param, double min, double max, double defaultValue,
              double value);

// "begin", "end" and "set <value>" (the value rounded to 4 decimals, with "*" when inside a gesture).
class CParamLog
{
public:
    explicit CParamLog(Tarsk::DataModel::Objects::CCaptureParam& param);
    ~CParamLog();

    int Count(const std::string& entry) const;
    int Writes() const;
    // Whether every write happened inside a gesture.
    bool AllWritesCaptured() const;
    std::vector<std::string> entries;

private:
    void OnBegin() { entries.push_back("begin"); }
    void OnEnd() { entries.push_back("end"); }
    void OnSet();

    Tarsk::DataModel::Objects::CCaptureParam& m_Param;
    Tarsk::Core::TCommand<CParamLog> m_Begin;
    Tarsk::Core::TCommand<CParamLog> m_End;
    Tarsk::Core::TCommand<CParamLog> m_Set;
};

// The host window at (40, 40), 300 × 200, with an isolation root over all of it.
class ControlsOnScreen : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Shows the widget (not owned) at the root's top-left corner and waits for its first paint.
    void Show(Tarsk::GUI::ILightWidget* pWidget);
    void Hide();

    Tarsk::Core::C2DPoint OnScreen(int x, int y);
    void MoveTo(int x, int y);
    void Button(unsigned int button, bool press);
    // A single click (a new click series) at the point.
    void ClickAt(int x, int y, unsigned int button = 1);
    void DoubleClickAt(int x, int y);
    // The next press starts a new click series.
    void ResetClicks();
    void Key(unsigned long keysym, bool press);
    void TapKey(unsigned long keysym);
    // Moves the X focus to the host window, so that it is the key window.
    void FocusHost(bool bPump = true);
    // 0xRRGGBB of a point of the shown widget, as the window shows it.
    uint32_t PixelAt(int x, int y);
    // Waits until the window shows what the widget drew last.
    bool WaitForPaint();
    void SavePicture(const char* name, int width = 300, int height = 200);
    // A picture of the whole screen around the host window (other windows over it included).
    void SaveScreenPicture(const char* name);

    std::unique_ptr<TarskTest::CXTestInput> m_pInput;
    Display* m_pHostDisplay = nullptr;
    unsigned long m_Host = 0;
    std::unique_ptr<Tarsk::GUI::CIsolationWidget> m_pRoot;
    std::unique_ptr<Tarsk::GUI::CLightWidgetAdapter> m_pAdapter;
};

}  // namespace WidgetsTest

#pragma once
// Plays the user of a modal window in the plug-in's tests: while the test runs the toolkit's loop waiting
// for the window's answer (RunUntil), a timer of the loop runs the queued steps one per tick. A step
// answers false to be tried again at the next tick (waiting for the window to show, for instance). Clicks
// and keys go through XTest, as a user's would. Include after <gtest/gtest.h>.

#include <functional>
#include <memory>
#include <vector>

namespace Tarsk::GUI
{
class IWidget;
class IWindow;
}

namespace PluginUITest
{

class CModalDialogDriver
{
public:
    CModalDialogDriver();
    ~CModalDialogDriver();
    CModalDialogDriver(const CModalDialogDriver&) = delete;
    CModalDialogDriver& operator=(const CModalDialogDriver&) = delete;

    void AddStep(std::function<bool()> step);
    // What ends the window when the steps have not after half a minute (an input that got lost must
    // fail the test, not hang it).
    void SetGiveUp(std::function<void()> giveUp);
    // Steps that are still waiting, plus one when the driver gave up.
    int GetPendingCount() const;
    // Runs the loop until done answers true (the dialog's answer came); false when it did not, even after
    // the driver gave up.
    bool RunUntil(const std::function<bool()>& done);

    // Each as a step: true once it was done.
    static bool ClickWidget(Tarsk::GUI::IWidget& widget);
    static bool TapEscape(Tarsk::GUI::IWindow& window);
    static bool SendCloseRequest(Tarsk::GUI::IWindow& window);
    // Whether the window is shown with a native window, and the server has had time to map it.
    static bool IsShown(Tarsk::GUI::IWindow& window);

private:
    struct SState;
    std::unique_ptr<SState> m_pState;
};

}  // namespace PluginUITest

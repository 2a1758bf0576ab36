#pragma once
// What the user does on purpose. A click or a key press is a gesture; things a skin could otherwise do to
// the user unasked (open a web page, a file or a folder outside the plug-in, show a dialog or a box) are
// allowed only while a gesture is handled or shortly after it, and once per gesture.

#include <cstdint>

namespace Tarsk::System
{
class IHostClock;
}

namespace Tarsk::GUI
{

class CUserGesture
{
public:
    // How long after its handling ended a gesture still allows what it asked for (an action the click
    // queued runs a little later).
    static constexpr uint64_t kGraceMs = 1000;

    // While alive, a gesture is handled on the user-interface thread. A scope that continues sets no new
    // gesture but keeps the current one (a button's release ends the click its press began).
    class CScope
    {
    public:
        explicit CScope(bool continues = false);
        ~CScope();
        CScope(const CScope&) = delete;
        CScope& operator=(const CScope&) = delete;
    };

    // While alive, a modal loop runs (a box, a dialog, a menu): it starts without a gesture, and the
    // gestures made inside it end with it.
    class CNestedLoop
    {
    public:
        CNestedLoop();
        ~CNestedLoop();
        CNestedLoop(const CNestedLoop&) = delete;
        CNestedLoop& operator=(const CNestedLoop&) = delete;
    };

    // True while a gesture is handled or within the grace after it.
    static bool IsActive();
    // True, and the gesture used up, when one is active and nothing used it yet.
    static bool Consume();

    // The clock of the grace (null: the host's); for tests.
    static void SetClock(const System::IHostClock* clock);
};

}  // namespace Tarsk::GUI

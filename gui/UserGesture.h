#pragma once
// What the user does on purpose. Things a skin could otherwise do to the user unasked (open a web page, a
// file or a folder outside the plug-in, show a dialog or a box) are allowed only to the chain of work that
// one control of one loaded skin runs for the user's click or key press, and once per gesture:
// - the event loop marks the input it hands to a window (CInput): on its own it allows nothing;
// - a control that runs its action for that input opens a chain for the skin it belongs to (CControl);
//   what the chain runs at once may use the gesture, once;
// - a box, a menu or a dialog shown from such a chain carries the chain's skin to the completion that
//   runs the user's answer: the click or key that answered is that skin's gesture (CAnswer).
// Nothing outlives its chain: timers, triggers of parameter changes, scripts run by timers and other
// editors never get a gesture, and there is no grace after a click that a timer could ride.
// User-interface thread only.

#include <cstdint>

namespace Tarsk::GUI
{

class CUserGesture
{
public:
    // Whom a gesture belongs to: one loaded skin (its sub-skins and collection items share it), an opaque
    // address; null stands for code of no skin (and matches only itself).
    typedef const void* TOwner;

    // While alive, the user's click or key press is handed to a window. A scope that continues (a
    // button's or a key's release) belongs to the gesture its press began.
    class CInput
    {
    public:
        explicit CInput(bool continues = false);
        ~CInput();
        CInput(const CInput&) = delete;
        CInput& operator=(const CInput&) = delete;
    };

    // While alive, a control of the owner's skin runs its action for the input being handled: the chain
    // may use the gesture once. Opened outside any input (a timer pressing a button), it allows nothing,
    // and nothing of an enclosing chain either.
    class CControl
    {
    public:
        explicit CControl(TOwner owner);
        ~CControl();
        CControl(const CControl&) = delete;
        CControl& operator=(const CControl&) = delete;
    };

    // While alive, the user's answer in a box, a menu or a dialog shown for the owner's chain runs: a
    // gesture of that owner, usable once.
    class CAnswer
    {
    public:
        explicit CAnswer(TOwner owner);
        ~CAnswer();
        CAnswer(const CAnswer&) = delete;
        CAnswer& operator=(const CAnswer&) = delete;
    };

    // While alive, nothing of the chains around it counts (work that is no part of them, run from inside
    // them).
    class CNone
    {
    public:
        CNone();
        ~CNone();
        CNone(const CNone&) = delete;
        CNone& operator=(const CNone&) = delete;
    };

    // True while the owner's chain runs with its gesture not used up.
    static bool IsActive(TOwner owner);
    // True, and the gesture used up, when the owner's chain runs and nothing used its gesture yet.
    static bool Consume(TOwner owner);
    // The owner of the chain running now, when it runs for a gesture of the user (used or not): what a
    // piece shown now hands to its answer. False outside any such chain.
    static bool GetChainOwner(TOwner& owner);
    // Whether the user's input is being handled.
    static bool IsHandlingInput();
};

}  // namespace Tarsk::GUI

#pragma once
// Drives a modal dialog from a thread of its own while the test's thread runs the dialog's modal loop:
// waits for the top-level window with the given title to be on screen and to have the input focus, then
// runs a script of XTest input against it. A dialog the script leaves open is closed as a window manager
// would (WM_DELETE_WINDOW), so that a failing test fails on its answer instead of hanging. Xlib stays out
// of this header.

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/XTestInput.h"

namespace DialogTest
{

class CDialogDriver
{
public:
    // What a script can do; coordinates are relative to the dialog window's top-left corner.
    class CInput
    {
    public:
        void Click(int x, int y);
        void TapKey(unsigned long keysym);
        void TypeText(const char* text);
        // Waits until an override-redirect window (a pop-up menu) is shown, or until none is; pop-ups
        // that were on screen before the script started do not count.
        bool WaitForPopup(bool bShown);
        // Asks the window to close as its close box does.
        void RequestClose();
        // Lets the dialog handle what was sent so far: a round trip, then a short rest.
        void Settle();

    private:
        friend class CDialogDriver;
        TarskTest::CXTestInput* m_pInput = nullptr;
        unsigned long m_Window = 0;
        int m_Left = 0;
        int m_Top = 0;
        std::vector<unsigned long> m_Ignored;
    };
    typedef std::function<void(CInput& input)> TScript;

    CDialogDriver(std::string title, TScript script);
    ~CDialogDriver();
    CDialogDriver(const CDialogDriver&) = delete;
    CDialogDriver& operator=(const CDialogDriver&) = delete;

    void Join();
    // Whether the dialog was found on screen.
    bool Found() const { return m_bFound; }
    // Whether the script had to be followed by a forced close.
    bool ForcedClose() const { return m_bForced; }

private:
    void Drive();

    std::string m_Title;
    TScript m_Script;
    TarskTest::CXTestInput m_Input;
    std::atomic<bool> m_bFound{false};
    std::atomic<bool> m_bForced{false};
    std::thread m_Thread;
};

}  // namespace DialogTest

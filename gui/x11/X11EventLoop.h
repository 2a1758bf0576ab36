#pragma once
// The run loop of the X11 layer, one per copy of the library. It serves the user-interface thread:
// the toolkit's X connection, requests posted from any thread (woken through an eventfd), timers on
// CLOCK_MONOTONIC and watched file descriptors. The host's editor idle call pumps it with
// RunPending. The toolkit runs no loop of its own inside a caller: boxes, menus, dialogs and mouse
// tracking are windows served by these same passes (see gui/Completion.h).

#include <X11/Xlib.h>
#include <poll.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/Command.h"

namespace Tarsk::GUI
{

// Loop modes, as bits so that requests and timers can name several.
enum : uint32_t
{
    kX11ModeDefault = 1,
    kX11ModeModal = 2,     // kept for loops of programs and tests that name them
    kX11ModeTracking = 4,
    kX11ModesCommon = kX11ModeDefault | kX11ModeModal | kX11ModeTracking,
};

// A request queued for a thread: performed once, then deleted; a request that is dropped unperformed
// (loop teardown) is only deleted, so its destructor is where it lets go of what it holds.
class IX11Perform
{
public:
    virtual void Perform() = 0;
    virtual ~IX11Perform() = default;
};

// Receives the X events of the windows it was registered for.
class IX11EventHandler
{
public:
    virtual void OnX11Event(XEvent& event) = 0;
    virtual ~IX11EventHandler() = default;
};

// Sees every X event before the window handlers; true swallows it (pieces up keep input away from the
// windows they hold this way).
class IX11EventFilter
{
public:
    virtual bool FilterX11Event(XEvent& event) = 0;
    virtual ~IX11EventFilter() = default;
};

// Whether the event is the user's input to a window: a key or a button going down or up, a pointer move.
inline bool IsX11UserInput(const XEvent& event)
{
    switch (event.type)
    {
    case KeyPress:
    case KeyRelease:
    case ButtonPress:
    case ButtonRelease:
    case MotionNotify:
        return true;
    default:
        return false;
    }
}

// A run-loop timer: fires its command at its next firing time and then every interval; an interval
// of 0 fires once. Timers live on their own (shared by their owner and the loop they are added to)
// so that an owner can move them between loops or keep them while it has none.
class CX11Timer
{
public:
    // firstFire on the loop's clock (CX11EventLoop::Now), interval in nanoseconds.
    CX11Timer(int64_t firstFire, int64_t interval, Tarsk::Core::ICommand* pCommand)
        : m_NextFire(firstFire), m_Interval(interval < 0 ? 0 : interval), m_pCommand(pCommand)
    {
    }

    int64_t GetNextFire() const { return m_NextFire; }
    int64_t GetInterval() const { return m_Interval; }
    Tarsk::Core::ICommand* GetCommand() const { return m_pCommand; }
    // False once a one-shot timer has fired.
    bool IsValid() const { return m_bValid; }

private:
    friend class CX11EventLoop;

    int64_t m_NextFire;
    int64_t m_Interval;
    Tarsk::Core::ICommand* m_pCommand;  // not owned
    class CX11EventLoop* m_pLoop = nullptr;
    uint32_t m_Modes = 0;
    bool m_bQueued = false;
    bool m_bValid = true;
    std::multimap<int64_t, std::shared_ptr<CX11Timer>>::iterator m_Position;
};
typedef std::shared_ptr<CX11Timer> TX11TimerRef;

class CX11EventLoop
{
public:
    // The loop of this copy of the library; made on first use.
    static CX11EventLoop& Get();
    // The monotonic clock of timers, in nanoseconds.
    static int64_t Now();

    CX11EventLoop();
    ~CX11EventLoop();

    CX11EventLoop(const CX11EventLoop&) = delete;
    CX11EventLoop& operator=(const CX11EventLoop&) = delete;

    // X connection ------------------------------------------------------------------------------
    // Connects to $DISPLAY once (later calls answer whether it is open); false without a display.
    // The calling thread becomes the loop's user-interface thread.
    bool OpenDisplay();
    // Drops the connection (nothing when there is none); registered windows are forgotten.
    void CloseDisplay();
    Display* GetDisplay() const { return m_pDisplay; }
    // Called with the display just before the connection closes, so that X resources kept elsewhere
    // (cursors) are let go of; listeners stay for later connections.
    void AddCloseListener(std::function<void(Display*)> listener) { m_CloseListeners.push_back(std::move(listener)); }
    pthread_t GetUIThread() const { return m_UIThread; }

    // Window event dispatch: events for the window go to the handler (not owned); null unregisters.
    void RegisterWindow(Window window, IX11EventHandler* pHandler);
    void UnregisterWindow(Window window);
    IX11EventHandler* FindWindowHandler(Window window) const;
    // Events of windows nobody registered; null drops them.
    void SetDefaultHandler(IX11EventHandler* pHandler) { m_pDefaultHandler = pHandler; }
    // Filters run newest first; each one stays until removed.
    void AddEventFilter(IX11EventFilter* pFilter);
    void RemoveEventFilter(IX11EventFilter* pFilter);
    // Runs one event through the filters and to its window's handler (also used for events a test
    // or a nested tracking loop takes off the queue itself).
    void DispatchEvent(XEvent& event);

    // Requests ----------------------------------------------------------------------------------
    // Queues the request for the thread, performed by a loop pass on that thread whose mode is one
    // of modes. Any thread. Requests run in the order they were posted.
    void Post(std::unique_ptr<IX11Perform> pRequest, pthread_t thread, uint32_t modes);
    // A pass of Run or RunPending that is blocked waiting returns to look at its stop condition.
    void WakeUp();
    // Requests waiting in the queue (any thread, any mode).
    size_t GetQueuedCount() const;

    // Timers ------------------------------------------------------------------------------------
    // Adds (or moves here, with new modes) the timer; it fires in passes of those modes.
    void AddTimer(const TX11TimerRef& pTimer, uint32_t modes);
    void RemoveTimer(const TX11TimerRef& pTimer);
    bool HasTimer(const TX11TimerRef& pTimer) const { return pTimer && pTimer->m_pLoop == this; }
    size_t GetTimerCount() const { return m_Timers.size(); }

    // File descriptors --------------------------------------------------------------------------
    // Calls the handler with the descriptor and the poll result bits when one of events (POLLIN,
    // POLLOUT) is ready, in passes of the modes. Answers an id for UnwatchDescriptor, -1 for a
    // negative descriptor or no handler.
    typedef std::function<void(int fd, short revents)> TDescriptorHandler;
    int32_t WatchDescriptor(int fd, short events, TDescriptorHandler handler, uint32_t modes = kX11ModesCommon);
    void UnwatchDescriptor(int32_t id);
    bool IsWatched(int32_t id) const;

    // Running -----------------------------------------------------------------------------------
    // One pass in the mode without blocking: X events, then the ready requests of this thread, then
    // due timers and ready descriptors. Answers how many things ran.
    int32_t RunPending(uint32_t mode = kX11ModeDefault);
    // A loop of its own in the mode, for code that owns the thread (a program's main loop, a test): passes,
    // waiting in poll() in between, until done answers true (asked after each pass) or the timeout
    // (nanoseconds, negative: none) ends. True when done. Never from inside a host's call: the toolkit
    // itself runs none.
    bool Run(uint32_t mode, const std::function<bool()>& done, int64_t timeout = -1);
    // The mode of the innermost running pass; default outside any.
    uint32_t GetCurrentMode() const { return m_ModeStack.empty() ? kX11ModeDefault : m_ModeStack.back(); }

    // Drops every queued request and timer and closes the display (module unload, tests).
    void Reset();
    // Closes the display and the wake-up descriptor when nothing lives on them any more: no window, timer,
    // watched descriptor or queued request. The next OpenDisplay opens both again. True when closed (or
    // nothing was open). An editor closing in a host calls it, so that a closed editor holds nothing of the
    // system's.
    bool CloseIfUnused();

    // X errors ----------------------------------------------------------------------------------
    // Errors of our own connections (this loop's and any added here, such as a helper thread's)
    // are recorded and swallowed; every other display's errors go to the handler that was installed
    // before ours (the host's).
    static void AddOwnDisplay(Display* pDisplay);
    static void RemoveOwnDisplay(Display* pDisplay);
    // How many errors our connections have had; a caller notes it, makes its requests, XSyncs and
    // compares, reading the last error code.
    static uint64_t GetErrorCount();
    static int GetLastErrorCode();

private:
    struct SQueued
    {
        std::unique_ptr<IX11Perform> pRequest;
        pthread_t thread;
        uint32_t modes;
        uint64_t sequence;
    };
    struct SWatch
    {
        int32_t id;
        int fd;
        short events;
        uint32_t modes;
        std::shared_ptr<TDescriptorHandler> pHandler;
    };

    int32_t Pass(uint32_t mode, int64_t waitUntil);
    int32_t DispatchXEvents();
    int32_t RunRequests(uint32_t mode);
    int32_t FireTimers(uint32_t mode);
    void InsertTimer(const TX11TimerRef& pTimer);
    void DrainWakeUp();

    Display* m_pDisplay = nullptr;
    std::vector<std::function<void(Display*)>> m_CloseListeners;
    pthread_t m_UIThread{};
    // Written by any thread's WakeUp, opened and closed on the user-interface thread: under its mutex.
    std::mutex m_WakeMutex;
    int m_WakeFd = -1;

    mutable std::mutex m_QueueMutex;
    std::deque<SQueued> m_Queue;
    uint64_t m_NextSequence = 1;
    bool m_bWakePending = false;

    std::multimap<int64_t, TX11TimerRef> m_Timers;
    std::vector<SWatch> m_Watches;
    int32_t m_NextWatchId = 1;
    std::unordered_map<Window, IX11EventHandler*> m_Windows;
    IX11EventHandler* m_pDefaultHandler = nullptr;
    std::vector<IX11EventFilter*> m_Filters;
    std::vector<uint32_t> m_ModeStack;
};

}  // namespace Tarsk::GUI

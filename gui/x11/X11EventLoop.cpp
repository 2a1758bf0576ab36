#include "gui/x11/X11EventLoop.h"
#include "gui/UserGesture.h"

#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <cerrno>

namespace Tarsk::GUI
{

namespace
{

// X error handling is process-wide: our handler is installed once and forwards what is not ours.
constexpr int kMaxOwnDisplays = 8;
std::atomic<Display*> s_OwnDisplays[kMaxOwnDisplays];
std::atomic<XErrorHandler> s_PreviousHandler{nullptr};
std::atomic<bool> s_bHandlerInstalled{false};
std::atomic<uint64_t> s_ErrorCount{0};
std::atomic<int> s_LastErrorCode{0};

bool IsOwnDisplay(Display* pDisplay)
{
    for (auto& own : s_OwnDisplays)
        if (pDisplay && own.load() == pDisplay)
            return true;
    return false;
}

int OnXError(Display* pDisplay, XErrorEvent* pError)
{
    if (IsOwnDisplay(pDisplay))
    {
        s_LastErrorCode.store(pError->error_code);
        s_ErrorCount.fetch_add(1);
        return 0;
    }
    XErrorHandler previous = s_PreviousHandler.load();
    return previous ? previous(pDisplay, pError) : 0;
}

void InstallErrorHandler()
{
    bool expected = false;
    if (s_bHandlerInstalled.compare_exchange_strong(expected, true))
        s_PreviousHandler.store(XSetErrorHandler(OnXError));
}

// Hands the error handling back to the previous handler when ours is still the installed one;
// otherwise somebody chained after us and ours stays, forwarding.
void UninstallErrorHandler()
{
    if (!s_bHandlerInstalled.load())
        return;
    XErrorHandler current = XSetErrorHandler(s_PreviousHandler.load());
    if (current != OnXError)
        XSetErrorHandler(current);
    else
        s_bHandlerInstalled.store(false);
}

CX11EventLoop* s_pLibraryLoop = nullptr;

// Closes the library loop's connection when statics are torn down, in the order of the first
// connection: before whatever was set up before it (a test's private X server, a host's state).
struct SLibraryDisplayCloser
{
    ~SLibraryDisplayCloser()
    {
        if (s_pLibraryLoop)
            s_pLibraryLoop->CloseDisplay();
    }
};

}  // namespace

CX11EventLoop& CX11EventLoop::Get()
{
    static CX11EventLoop loop;
    s_pLibraryLoop = &loop;
    return loop;
}

int64_t CX11EventLoop::Now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

CX11EventLoop::CX11EventLoop()
{
    m_WakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_UIThread = pthread_self();
}

CX11EventLoop::~CX11EventLoop()
{
    Reset();
    std::lock_guard<std::mutex> lock(m_WakeMutex);
    if (m_WakeFd >= 0)
        close(m_WakeFd);
    m_WakeFd = -1;
}

bool CX11EventLoop::CloseIfUnused()
{
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        if (!m_Queue.empty())
            return false;
    }
    if (!m_Windows.empty() || !m_Timers.empty() || !m_Watches.empty() || !m_ModeStack.empty())
        return false;
    CloseDisplay();
    std::lock_guard<std::mutex> lock(m_WakeMutex);
    if (m_WakeFd >= 0)
        close(m_WakeFd);
    m_WakeFd = -1;
    return true;
}

void CX11EventLoop::Reset()
{
    std::deque<SQueued> dropped;
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        dropped.swap(m_Queue);
    }
    dropped.clear();  // requests let go of what they hold without running
    while (!m_Timers.empty())
        RemoveTimer(m_Timers.begin()->second);
    m_Watches.clear();
    m_Filters.clear();
    m_pDefaultHandler = nullptr;
    CloseDisplay();
}

bool CX11EventLoop::OpenDisplay()
{
    if (m_pDisplay)
        return true;
    m_pDisplay = XOpenDisplay(nullptr);
    if (!m_pDisplay)
        return false;
    m_UIThread = pthread_self();
    {
        // Closed with the display when the loop was left unused; what was posted meanwhile wakes it.
        std::lock_guard<std::mutex> lock(m_WakeMutex);
        if (m_WakeFd < 0)
        {
            m_WakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            const uint64_t one = 1;
            if (m_WakeFd >= 0 && GetQueuedCount() > 0)
                (void)!write(m_WakeFd, &one, sizeof(one));
        }
    }
    AddOwnDisplay(m_pDisplay);
    InstallErrorHandler();
    if (this == s_pLibraryLoop)
        static SLibraryDisplayCloser closer;
    return true;
}

void CX11EventLoop::CloseDisplay()
{
    if (!m_pDisplay)
        return;
    for (auto& listener : m_CloseListeners)
        listener(m_pDisplay);
    m_Windows.clear();
    // Errors of requests still in flight are still ours while the connection closes.
    XCloseDisplay(m_pDisplay);
    RemoveOwnDisplay(m_pDisplay);
    m_pDisplay = nullptr;
    bool bAnyOwn = false;
    for (auto& own : s_OwnDisplays)
        bAnyOwn = bAnyOwn || own.load() != nullptr;
    if (!bAnyOwn)
        UninstallErrorHandler();
}

void CX11EventLoop::RegisterWindow(Window window, IX11EventHandler* pHandler)
{
    if (!pHandler)
    {
        UnregisterWindow(window);
        return;
    }
    m_Windows[window] = pHandler;
}

void CX11EventLoop::UnregisterWindow(Window window)
{
    m_Windows.erase(window);
}

IX11EventHandler* CX11EventLoop::FindWindowHandler(Window window) const
{
    auto it = m_Windows.find(window);
    return it == m_Windows.end() ? nullptr : it->second;
}

void CX11EventLoop::AddEventFilter(IX11EventFilter* pFilter)
{
    if (pFilter)
        m_Filters.push_back(pFilter);
}

void CX11EventLoop::RemoveEventFilter(IX11EventFilter* pFilter)
{
    m_Filters.erase(std::remove(m_Filters.begin(), m_Filters.end(), pFilter), m_Filters.end());
}

void CX11EventLoop::DispatchEvent(XEvent& event)
{
    // A click or a key is the user's input for as long as it is handled (the wheel is none); the release
    // belongs to its press. A control that runs its action for it makes it a gesture.
    std::optional<CUserGesture::CInput> input;
    if (event.type == KeyPress || (event.type == ButtonPress && event.xbutton.button <= Button3))
        input.emplace(false);
    else if (event.type == KeyRelease || (event.type == ButtonRelease && event.xbutton.button <= Button3))
        input.emplace(true);

    // A filter or handler may remove filters while it runs: walk a copy.
    const std::vector<IX11EventFilter*> filters(m_Filters.rbegin(), m_Filters.rend());
    for (IX11EventFilter* pFilter : filters)
        if (std::find(m_Filters.begin(), m_Filters.end(), pFilter) != m_Filters.end() && pFilter->FilterX11Event(event))
            return;
    IX11EventHandler* pHandler = FindWindowHandler(event.xany.window);
    if (!pHandler)
        pHandler = m_pDefaultHandler;
    if (pHandler)
        pHandler->OnX11Event(event);
}

void CX11EventLoop::Post(std::unique_ptr<IX11Perform> pRequest, pthread_t thread, uint32_t modes)
{
    if (!pRequest)
        return;
    bool bWake = false;
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        m_Queue.push_back(SQueued{std::move(pRequest), thread, modes, m_NextSequence++});
        bWake = !m_bWakePending;
        m_bWakePending = true;
    }
    if (bWake)
        WakeUp();
}

void CX11EventLoop::WakeUp()
{
    std::lock_guard<std::mutex> lock(m_WakeMutex);
    if (m_WakeFd < 0)
        return;
    const uint64_t one = 1;
    ssize_t written;
    do
        written = write(m_WakeFd, &one, sizeof(one));
    while (written < 0 && errno == EINTR);  // EAGAIN: the counter is full, which wakes the loop too
}

void CX11EventLoop::DrainWakeUp()
{
    uint64_t value = 0;
    if (m_WakeFd >= 0)
        while (read(m_WakeFd, &value, sizeof(value)) < 0 && errno == EINTR)
        {
        }
}

size_t CX11EventLoop::GetQueuedCount() const
{
    std::lock_guard<std::mutex> lock(m_QueueMutex);
    return m_Queue.size();
}

int32_t CX11EventLoop::RunRequests(uint32_t mode)
{
    const pthread_t self = pthread_self();
    uint64_t lastSequence;
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        DrainWakeUp();
        m_bWakePending = false;
        lastSequence = m_NextSequence - 1;  // requests posted while this pass runs wait for the next
    }
    int32_t count = 0;
    for (;;)
    {
        std::unique_ptr<IX11Perform> pRequest;
        {
            std::lock_guard<std::mutex> lock(m_QueueMutex);
            for (auto it = m_Queue.begin(); it != m_Queue.end() && it->sequence <= lastSequence; ++it)
                if ((it->modes & mode) && pthread_equal(it->thread, self))
                {
                    pRequest = std::move(it->pRequest);
                    m_Queue.erase(it);
                    break;
                }
        }
        if (!pRequest)
            break;
        pRequest->Perform();  // may post, run nested loops or reset the loop: nothing is held here
        ++count;
    }
    return count;
}

void CX11EventLoop::AddTimer(const TX11TimerRef& pTimer, uint32_t modes)
{
    if (!pTimer || !pTimer->m_bValid)
        return;
    if (pTimer->m_pLoop && pTimer->m_pLoop != this)
        pTimer->m_pLoop->RemoveTimer(pTimer);
    if (pTimer->m_bQueued)
    {
        m_Timers.erase(pTimer->m_Position);
        pTimer->m_bQueued = false;
    }
    pTimer->m_pLoop = this;
    pTimer->m_Modes = modes;
    InsertTimer(pTimer);
}

void CX11EventLoop::InsertTimer(const TX11TimerRef& pTimer)
{
    pTimer->m_Position = m_Timers.emplace(pTimer->m_NextFire, pTimer);
    pTimer->m_bQueued = true;
}

void CX11EventLoop::RemoveTimer(const TX11TimerRef& pTimer)
{
    if (!pTimer || pTimer->m_pLoop != this)
        return;
    TX11TimerRef keep = pTimer;  // the map may hold the last other reference
    if (keep->m_bQueued)
    {
        m_Timers.erase(keep->m_Position);
        keep->m_bQueued = false;
    }
    keep->m_pLoop = nullptr;
}

int32_t CX11EventLoop::FireTimers(uint32_t mode)
{
    const int64_t now = Now();
    std::vector<TX11TimerRef> due;
    for (auto it = m_Timers.begin(); it != m_Timers.end() && it->first <= now; ++it)
        if (it->second->m_Modes & mode)
            due.push_back(it->second);
    int32_t count = 0;
    for (const TX11TimerRef& pTimer : due)
    {
        // An earlier command of this pass may have removed, moved or re-added it.
        if (pTimer->m_pLoop != this || !pTimer->m_bQueued || pTimer->m_NextFire > now)
            continue;
        m_Timers.erase(pTimer->m_Position);
        pTimer->m_bQueued = false;
        const int64_t fired = pTimer->m_NextFire;
        if (pTimer->m_Interval > 0)
        {
            // Missed firings are skipped, not caught up.
            const int64_t late = now - fired;
            pTimer->m_NextFire = fired + (late / pTimer->m_Interval + 1) * pTimer->m_Interval;
        }
        else
        {
            pTimer->m_bValid = false;
            pTimer->m_pLoop = nullptr;
        }
        if (Tarsk::Core::ICommand* pCommand = pTimer->m_pCommand)
            pCommand->Execute();
        ++count;
        if (pTimer->m_pLoop == this && !pTimer->m_bQueued && pTimer->m_bValid)
            InsertTimer(pTimer);
    }
    return count;
}

int32_t CX11EventLoop::WatchDescriptor(int fd, short events, TDescriptorHandler handler, uint32_t modes)
{
    if (fd < 0 || !handler)
        return -1;
    const int32_t id = m_NextWatchId++;
    m_Watches.push_back(SWatch{id, fd, events, modes, std::make_shared<TDescriptorHandler>(std::move(handler))});
    return id;
}

bool CX11EventLoop::IsWatched(int32_t id) const
{
    return std::any_of(m_Watches.begin(), m_Watches.end(), [id](const SWatch& watch) { return watch.id == id; });
}

void CX11EventLoop::UnwatchDescriptor(int32_t id)
{
    m_Watches.erase(std::remove_if(m_Watches.begin(), m_Watches.end(), [id](const SWatch& watch) { return watch.id == id; }),
                    m_Watches.end());
}

int32_t CX11EventLoop::DispatchXEvents()
{
    // Xlib is not set up for threads: only the user-interface thread reads the connection.
    if (!m_pDisplay || !pthread_equal(pthread_self(), m_UIThread))
        return 0;
    int32_t count = 0;
    // Only what is queued now: a handler that makes requests answered by new events waits a pass.
    for (int pending = XPending(m_pDisplay); pending > 0 && m_pDisplay; --pending)
    {
        XEvent event;
        XNextEvent(m_pDisplay, &event);
        DispatchEvent(event);
        ++count;
    }
    return count;
}

int32_t CX11EventLoop::Pass(uint32_t mode, int64_t waitUntil)
{
    m_ModeStack.push_back(mode);
    int32_t count = DispatchXEvents();
    count += RunRequests(mode);
    count += FireTimers(mode);

    // Wait (or, for a pass that must not block, only look) for the X connection, the wake-up, the
    // watched descriptors and the next timer.
    int64_t deadline = waitUntil;
    if (count > 0 || (m_pDisplay && pthread_equal(pthread_self(), m_UIThread) && XQLength(m_pDisplay) > 0))
        deadline = 0;
    for (const auto& entry : m_Timers)
        if (entry.second->m_Modes & mode)
        {
            if (deadline < 0 || entry.first < deadline)
                deadline = entry.first;
            break;
        }
    // Requests for another mode stay queued: they must not keep the wait from blocking.
    std::vector<pollfd> fds;
    std::vector<std::shared_ptr<TDescriptorHandler>> handlers;
    std::vector<int32_t> watchIds;
    const bool bReadsX = m_pDisplay && pthread_equal(pthread_self(), m_UIThread);
    if (bReadsX)
    {
        // Flushing writes through xcb, which reads whatever the server sent meanwhile into a buffer of its
        // own: the socket is quiet then while an event waits. XPending flushes and then looks in that buffer
        // too, so an event that came in during the flush keeps the wait from blocking.
        if (XPending(m_pDisplay) > 0)
            deadline = 0;
        fds.push_back(pollfd{ConnectionNumber(m_pDisplay), POLLIN, 0});
    }
    const size_t wakeIndex = fds.size();
    fds.push_back(pollfd{m_WakeFd, POLLIN, 0});
    const size_t firstWatch = fds.size();
    for (const SWatch& watch : m_Watches)
        if (watch.modes & mode)
        {
            fds.push_back(pollfd{watch.fd, watch.events, 0});
            handlers.push_back(watch.pHandler);
            watchIds.push_back(watch.id);
        }
    int timeoutMs = 0;
    if (deadline < 0)
        timeoutMs = -1;
    else if (deadline > 0)
    {
        const int64_t left = deadline - Now();
        timeoutMs = left <= 0 ? 0 : static_cast<int>(std::min<int64_t>((left + 999999) / 1000000, 1000000));
    }
    const int ready = poll(fds.data(), fds.size(), timeoutMs);
    if (ready > 0)
    {
        if (fds[wakeIndex].revents)
            count += RunRequests(mode);
        for (size_t i = firstWatch; i < fds.size(); ++i)
            if (fds[i].revents && IsWatched(watchIds[i - firstWatch]))  // an earlier handler may have ended it
            {
                (*handlers[i - firstWatch])(fds[i].fd, fds[i].revents);
                ++count;
            }
        if (bReadsX && m_pDisplay && fds[0].revents)
            count += DispatchXEvents();
    }
    if (timeoutMs != 0)
        count += FireTimers(mode);
    m_ModeStack.pop_back();
    return count;
}

int32_t CX11EventLoop::RunPending(uint32_t mode)
{
    return Pass(mode, 0);
}

bool CX11EventLoop::Run(uint32_t mode, const std::function<bool()>& done, int64_t timeout)
{
    const int64_t end = timeout < 0 ? -1 : Now() + timeout;
    for (;;)
    {
        if (done && done())
            return true;
        if (end >= 0 && Now() >= end)
            return false;
        Pass(mode, end < 0 ? -1 : std::max<int64_t>(end, 1));
    }
}

void CX11EventLoop::AddOwnDisplay(Display* pDisplay)
{
    if (!pDisplay || IsOwnDisplay(pDisplay))
        return;
    for (auto& own : s_OwnDisplays)
    {
        Display* pEmpty = nullptr;
        if (own.compare_exchange_strong(pEmpty, pDisplay))
            break;
    }
    InstallErrorHandler();
}

void CX11EventLoop::RemoveOwnDisplay(Display* pDisplay)
{
    for (auto& own : s_OwnDisplays)
    {
        Display* pExpected = pDisplay;
        own.compare_exchange_strong(pExpected, nullptr);
    }
}

uint64_t CX11EventLoop::GetErrorCount()
{
    return s_ErrorCount.load();
}

int CX11EventLoop::GetLastErrorCode()
{
    return s_LastErrorCode.load();
}

}  // namespace Tarsk::GUI

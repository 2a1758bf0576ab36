/*
 * Exchanges data with other programs through the X11 CLIPBOARD selection, both as its owner and as
 * a reader. A CClipboard method fills a request on its stack; CConnection::Run queues it, wakes
 * the connection's thread through an eventfd and blocks until the request is done. The thread
 * alternates between dispatching X events, executing requests and sleeping in poll. Ownership,
 * formats and outgoing transfers belong to that thread and need no lock, while m_guard covers the
 * queue and its flags. Waiting for an answer from another program goes on serving events, so our
 * own data stays available meanwhile.
 */
#include "core/Clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Tarsk::System
{

namespace
{

using CBytes = std::vector<uint8_t>;
using CSharedBytes = std::shared_ptr<const CBytes>;
using CClock = std::chrono::steady_clock;

// Limits a whole read from another program, all pieces included, since ConvertSelection hands one
// deadline on to ReadPieces. It also limits the wait for a server time.
constexpr auto kReadTimeout = std::chrono::seconds(1);
// A paste in pieces that stops asking for the next one is dropped after this.
constexpr auto kSendIdleTimeout = std::chrono::seconds(5);
// Data above this goes out in pieces (INCR), whatever the server would take in one request.
constexpr size_t kMaxPieceSize = 256 * 1024;

// X error handling is process-wide: one handler swallows the errors of our connections (a requestor window
// that went away while we answered it) and hands every other display's errors to the handler before it.
constexpr int kMaxOwnDisplays = 8;
// A null entry is a free slot. The entries are atomic because OnXError reads them without taking
// the guard.
std::atomic<Display*> s_ownDisplays[kMaxOwnDisplays];
std::atomic<XErrorHandler> s_previousHandler{nullptr};
std::mutex s_handlerGuard;
// Changed under s_handlerGuard; the handler is installed when this leaves 0 and taken out when it
// returns to 0.
int s_handlerUsers = 0;

// Runs on whichever thread is processing the failed request. A swallowed error still shows in the
// failing call's own result, which the callers test where it matters.
int OnXError(Display* display, XErrorEvent* error)
{
    for (auto& own : s_ownDisplays)
    {
        // Free slots hold null, so a null display would match one of them without the first test.
        if (display && own.load() == display)
            return 0;
    }
    const XErrorHandler previous = s_previousHandler.load();
    return previous ? previous(display, error) : 0;
}

bool RegisterDisplay(Display* display)
{
    std::lock_guard<std::mutex> lock(s_handlerGuard);
    for (auto& own : s_ownDisplays)
    {
        Display* expected = nullptr;
        // Takes the first free slot. The display is entered before the handler is installed, so
        // the handler already recognises it.
        if (own.compare_exchange_strong(expected, display))
        {
            if (s_handlerUsers++ == 0)
                s_previousHandler.store(XSetErrorHandler(OnXError));
            return true;
        }
    }
    return false;
}

// Does nothing for a display that is not registered: the count goes down only after a slot was
// really emptied.
void UnregisterDisplay(Display* display)
{
    std::lock_guard<std::mutex> lock(s_handlerGuard);
    for (auto& own : s_ownDisplays)
    {
        Display* expected = display;
        if (own.compare_exchange_strong(expected, nullptr) && --s_handlerUsers == 0)
        {
            // Somebody who chained after us keeps ours installed: it goes on forwarding.
            const XErrorHandler current = XSetErrorHandler(s_previousHandler.load());
            if (current != OnXError)
                XSetErrorHandler(current);
        }
    }
}

// Shares the bytes instead of copying them, so a buffer handed out stays valid and unchanged when
// the clipboard gets new content.
class CSharedBuffer : public virtual Core::IConstBuffer
{
public:
    explicit CSharedBuffer(CSharedBytes bytes) : m_bytes(std::move(bytes)) {}
    const void* GetData() const override { return m_bytes->empty() ? nullptr : m_bytes->data(); }
    uint64_t GetSize() const override { return m_bytes->size(); }

private:
    CSharedBytes m_bytes;
};

// Walks a snapshot of the names, unaffected by later clipboard changes. It starts past the end, so
// First must be called before the names can be read. The pointer from GetCurrent is valid as long
// as the iterator, or static when done.
class CFormatsIterator : public virtual Containers::IConstValueIterator<const char*>
{
public:
    // The index is taken from the member because the parameter has been moved from; this relies on
    // m_names being declared before m_index.
    explicit CFormatsIterator(std::vector<std::string> names) : m_names(std::move(names)), m_index(m_names.size())
    {
    }
    bool IsDone() const override { return m_index >= m_names.size(); }
    void Close() override { m_index = m_names.size(); }
    bool First() override
    {
        m_index = 0;
        return !IsDone();
    }
    bool Next() override
    {
        if (!IsDone())
            ++m_index;
        return !IsDone();
    }
    const char* GetCurrent() const override { return IsDone() ? "" : m_names[m_index].c_str(); }

private:
    std::vector<std::string> m_names;
    size_t m_index;
};

}  // namespace

// The connection, its hidden window and the thread that serves them. Only that thread talks to the X
// server; callers queue a request and wait for its answer.
class CClipboard::CConnection
{
public:
    enum class ERequest
    {
        kSetData,
        kClear,
        kFormats,
        kData,
        kChangeCount
    };

    // Lives on the caller's stack while the queue holds a plain pointer to it. That works because
    // Run does not return before done is set or the request was refused unqueued.
    struct SRequest
    {
        explicit SRequest(ERequest requestKind, const char* formatName = nullptr)
            : kind(requestKind), format(formatName ? formatName : "")
        {
        }
        ERequest kind;
        std::string format;
        CSharedBytes bytes;  // in: data to store; out: data read
        std::vector<std::string> formats;
        // Tells whether the operation succeeded, whereas done tells merely that the thread has
        // finished with the request; an aborted request has done set and ok false.
        bool ok = false;
        int32_t changeCount = -1;
        bool done = false;
    };

    // Null when the display cannot be opened or set up.
    static std::unique_ptr<CConnection> Open(const char* displayName);
    ~CConnection();

    // Runs the request on the connection's thread; false when the thread has ended.
    bool Run(SRequest& request);

private:
    // Keeps the name beside the atom so that questions about our own content are answered without
    // asking the server for names.
    struct SFormat
    {
        std::string name;
        Atom atom;
        CSharedBytes bytes;
    };

    // A paste in pieces that a requestor is taking from us.
    struct SOutgoing
    {
        Window requestor;
        Atom property;
        Atom target;
        // Holds on to the bytes offered at the start, so replacing the clipboard content does not
        // disturb a paste under way.
        CSharedBytes bytes;
        size_t offset;
        bool finished;  // the empty closing piece went out
        // Renewed with each piece, so it limits the pause between pieces and not the whole
        // transfer.
        CClock::time_point deadline;
    };

    CConnection(Display* display, int wakeFd);
    bool SetUp();
    void Serve();
    void Execute(SRequest& request);

    void Dispatch(XEvent& event);
    void DispatchPending();
    void Synchronize();
    void OnSelectionRequest(const XSelectionRequestEvent& request);
    void OnRequestorPropertyDeleted(const XPropertyEvent& event);
    void SendNextPiece(SOutgoing& transfer);
    void DropStaleTransfers();
    void OnOwnerChanged(Window owner, Time timestamp, bool setOwner);

    // Waits, serving everything else, for an event that matches; false at the deadline.
    template <class TMatch>
    bool WaitForEvent(XEvent& found, CClock::time_point deadline, TMatch match);
    bool GetServerTime(Time& time);
    bool TakeOwnership(std::vector<SFormat> formats);
    Atom Intern(const std::string& name);

    bool ConvertSelection(Atom target, Atom& type, int& format, CBytes& bytes);
    bool ReadProperty(Atom& type, int& format, CBytes& bytes, size_t limit);
    bool ReadPieces(CBytes& bytes, CClock::time_point deadline);

    Display* m_display;
    int m_wakeFd;
    Window m_window = 0;
    Atom m_clipboard = 0;
    Atom m_targets = 0;
    Atom m_timestamp = 0;
    Atom m_incr = 0;
    Atom m_multiple = 0;
    Atom m_transferProperty = 0;
    Atom m_timeProperty = 0;
    // Stays at -1 without the XFixes extension; ownership changes are then learnt from
    // SelectionClear alone.
    int m_fixesEventBase = -1;
    size_t m_maxPiece = kMaxPieceSize;
    // Set from Xlib's callback when the connection is lost. The loops test it before touching the
    // display again.
    std::atomic<bool> m_broken{false};

    // Owned by the thread.
    std::vector<SFormat> m_formats;
    bool m_owned = false;
    // The server time of our latest take-over, against which requests and ownership events are
    // dated.
    Time m_ownedSince = CurrentTime;
    std::vector<SOutgoing> m_outgoing;
    // Goes up for our own take-overs in TakeOwnership and for those of others in the event
    // handlers.
    int32_t m_changeCount = 0;

    std::mutex m_guard;
    std::condition_variable m_answered;
    std::deque<SRequest*> m_requests;  // guarded
    bool m_stopping = false;           // guarded
    // Once set, nobody takes requests from the queue any more, so Run refuses instead of waiting
    // forever.
    bool m_ended = false;              // guarded
    std::thread m_thread;
};

std::unique_ptr<CClipboard::CConnection> CClipboard::CConnection::Open(const char* displayName)
{
    if (!displayName && !std::getenv("DISPLAY"))
        return nullptr;
    Display* display = XOpenDisplay(displayName);
    if (!display)
        return nullptr;
    // Non-blocking, so that reading an empty counter cannot stall the thread; closed on exec, so
    // that child programs do not inherit it.
    const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0)
    {
        XCloseDisplay(display);
        return nullptr;
    }
    if (!RegisterDisplay(display))
    {
        // Too many connections of ours to tell their errors apart.
        close(wakeFd);
        XCloseDisplay(display);
        return nullptr;
    }
    // From here on the destructor releases the descriptor, the slot and the display, also when
    // SetUp fails and no thread was started.
    std::unique_ptr<CConnection> connection(new CConnection(display, wakeFd));
    if (!connection->SetUp())
        return nullptr;
    // Started after SetUp, so the two threads do not use the display at once. The plain pointer
    // stays valid because the destructor joins the thread before the object goes.
    connection->m_thread = std::thread([raw = connection.get()] { raw->Serve(); });
    return connection;
}

CClipboard::CConnection::CConnection(Display* display, int wakeFd) : m_display(display), m_wakeFd(wakeFd)
{
    // A server that goes away must not end the host's process: the connection just stops serving.
    XSetIOErrorExitHandler(
        m_display, [](Display*, void* self) { static_cast<CConnection*>(self)->m_broken.store(true); }, this);
}

bool CClipboard::CConnection::SetUp()
{
    // The extended size is 0 when the server lacks big requests, so the larger of the two applies.
    // Sizes count 4-byte units, and 1024 bytes are left for the request itself: 65535 units give
    // 65535 * 4 - 1024 = 261116 bytes, just under kMaxPieceSize.
    const long maxRequest = std::max(XExtendedMaxRequestSize(m_display), XMaxRequestSize(m_display));
    m_maxPiece = std::min<size_t>(kMaxPieceSize, static_cast<size_t>(maxRequest) * 4 - 1024);
    XSetWindowAttributes attributes;
    // GetServerTime and ReadPieces wait for property events on this window and would time out
    // without this mask.
    attributes.event_mask = PropertyChangeMask;
    m_window = XCreateWindow(m_display, DefaultRootWindow(m_display), -10, -10, 1, 1, 0, 0, InputOnly,
                             CopyFromParent, CWEventMask, &attributes);
    if (!m_window)
        return false;
    m_clipboard = XInternAtom(m_display, "CLIPBOARD", False);
    m_targets = XInternAtom(m_display, "TARGETS", False);
    m_timestamp = XInternAtom(m_display, "TIMESTAMP", False);
    m_incr = XInternAtom(m_display, "INCR", False);
    m_multiple = XInternAtom(m_display, "MULTIPLE", False);
    m_transferProperty = XInternAtom(m_display, "_TARSK_CLIPBOARD_TRANSFER", False);
    m_timeProperty = XInternAtom(m_display, "_TARSK_CLIPBOARD_TIME", False);
    int errorBase = 0;
    // Reports ownership changes between other programs too, which SelectionClear does not, as that
    // goes just to the owner that lost the selection.
    if (XFixesQueryExtension(m_display, &m_fixesEventBase, &errorBase))
    {
        XFixesSelectSelectionInput(m_display, m_window, m_clipboard,
                                   XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
    }
    else
        m_fixesEventBase = -1;
    XSync(m_display, False);
    return true;
}

CClipboard::CConnection::~CConnection()
{
    if (m_thread.joinable())
    {
        {
            // The flag is set before the wake-up is written, so the thread finds it when it gets
            // out of poll.
            std::lock_guard<std::mutex> lock(m_guard);
            m_stopping = true;
        }
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(m_wakeFd, &one, sizeof one);
        m_thread.join();
    }
    // After the join this thread may use the display, but not when the connection is lost.
    if (m_window && !m_broken.load())
    {
        XDestroyWindow(m_display, m_window);
        XSync(m_display, False);
    }
    // Follows the last sync, whose errors must still be recognised as ours, and precedes the
    // close, so that no slot names a freed display.
    UnregisterDisplay(m_display);
    XCloseDisplay(m_display);
    close(m_wakeFd);
}

// True means that the request was handled, not that it succeeded; callers must look at ok as well.
bool CClipboard::CConnection::Run(SRequest& request)
{
    std::unique_lock<std::mutex> lock(m_guard);
    if (m_ended || m_stopping)
        return false;
    m_requests.push_back(&request);
    // The eventfd keeps its count, so a wake-up written before the thread reaches poll is not
    // lost.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(m_wakeFd, &one, sizeof one);
    // The answer wakes all waiting callers; each checks the flag of its own request and sleeps on
    // if it is not set.
    m_answered.wait(lock, [&] { return request.done; });
    return true;
}

void CClipboard::CConnection::Serve()
{
    while (!m_broken.load())
    {
        DispatchPending();
        for (;;)
        {
            SRequest* request = nullptr;
            {
                // The lock covers just the queue access. It is free during Execute, so other
                // callers can queue meanwhile.
                std::lock_guard<std::mutex> lock(m_guard);
                if (m_stopping)
                {
                    // Requests queued meanwhile are answered with failure.
                    for (SRequest* left : m_requests)
                        left->done = true;
                    m_requests.clear();
                    m_ended = true;
                    m_answered.notify_all();
                    return;
                }
                if (m_requests.empty())
                    break;
                request = m_requests.front();
                m_requests.pop_front();
            }
            // On a lost connection the request is skipped and answered with ok still false.
            if (!m_broken.load())
                Execute(*request);
            {
                std::lock_guard<std::mutex> lock(m_guard);
                // The request must not be touched after the lock is released, since its caller may
                // return and its stack frame vanish. Setting the flag under the lock keeps the
                // caller from missing it between its test and its sleep.
                request->done = true;
            }
            m_answered.notify_all();
            DispatchPending();
        }
        DropStaleTransfers();
        // poll does not send what Xlib has buffered, so replies must go out before the thread
        // sleeps.
        XFlush(m_display);
        // Events already in Xlib's queue no longer make the socket readable; sleeping now could
        // leave them unhandled.
        if (m_broken.load() || XPending(m_display) > 0)
            continue;

        int timeout = -1;
        // With transfers open the thread wakes every 250 ms to check their deadlines; otherwise it
        // sleeps until an event or a request arrives.
        if (!m_outgoing.empty())
            timeout = 250;
        pollfd fds[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        const int ready = poll(fds, 2, timeout);
        // An interrupted poll leaves the zeroed revents as they are, so the tests below do nothing
        // and the loop starts again.
        if (ready < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN)
        {
            uint64_t count = 0;
            // One read resets the counter however many wake-ups were written; the request loop
            // then empties the whole queue.
            [[maybe_unused]] const ssize_t read = ::read(m_wakeFd, &count, sizeof count);
        }
        if (fds[0].revents & (POLLERR | POLLHUP))
            break;
    }
    // The server went away: fail every request from now on.
    std::lock_guard<std::mutex> lock(m_guard);
    for (SRequest* left : m_requests)
        left->done = true;
    m_requests.clear();
    m_ended = true;
    m_answered.notify_all();
}

void CClipboard::CConnection::DispatchPending()
{
    // XNextEvent blocks on an empty queue, so it is called only after XPending has reported an
    // event.
    while (!m_broken.load() && XPending(m_display) > 0)
    {
        XEvent event;
        XNextEvent(m_display, &event);
        Dispatch(event);
    }
}

// Every event that the server generated before now is handled afterwards.
void CClipboard::CConnection::Synchronize()
{
    XSync(m_display, False);
    DispatchPending();
}

void CClipboard::CConnection::Dispatch(XEvent& event)
{
    switch (event.type)
    {
    case SelectionRequest:
        OnSelectionRequest(event.xselectionrequest);
        return;
    case SelectionClear:
        // A clear dated before our latest take-over belongs to an earlier ownership and is
        // ignored.
        if (event.xselectionclear.window == m_window && event.xselectionclear.selection == m_clipboard &&
            m_owned && event.xselectionclear.time >= m_ownedSince)
        {
            // Without the fixes extension this is the only news of a take-over.
            m_owned = false;
            m_formats.clear();
            // With the extension, OnOwnerChanged counts the same take-over, and counting here too
            // would make it two.
            if (m_fixesEventBase < 0)
                ++m_changeCount;
        }
        return;
    case PropertyNotify:
        // Deletions on foreign windows ask for the next piece of a transfer; those on our own
        // window come from our reads.
        if (event.xproperty.window != m_window && event.xproperty.state == PropertyDelete)
            OnRequestorPropertyDeleted(event.xproperty);
        return;
    default:
        break;
    }
    // The extension's event numbers start at a base learnt at run time, so they cannot be case
    // labels.
    if (m_fixesEventBase >= 0 && event.type == m_fixesEventBase + XFixesSelectionNotify)
    {
        const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
        if (notify.selection == m_clipboard)
            OnOwnerChanged(notify.owner, notify.selection_timestamp,
                           notify.subtype == XFixesSetSelectionOwnerNotify);
    }
}

void CClipboard::CConnection::OnOwnerChanged(Window owner, Time timestamp, bool setOwner)
{
    if (owner == m_window)
        return;  // our own copy or clear, counted there
    ++m_changeCount;
    // A change from before our latest take-over (queued behind it) does not end our ownership.
    const bool stale = m_owned && (!setOwner || timestamp < m_ownedSince);
    if (!stale)
    {
        m_owned = false;
        m_formats.clear();
    }
}

void CClipboard::CConnection::OnSelectionRequest(const XSelectionRequestEvent& request)
{
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = m_display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    // None means refusal and is replaced once data has been stored. The reply goes out in either
    // case, so the requestor does not have to wait for a timeout.
    reply.property = None;
    reply.time = request.time;

    // Old clients name no property: the target is used instead.
    const Atom property = request.property != None ? request.property : request.target;
    // A request dated before our take-over was meant for the previous owner and is refused.
    const bool ours = request.selection == m_clipboard && request.owner == m_window && m_owned &&
                      (request.time == CurrentTime || request.time >= m_ownedSince);
    if (ours && request.target == m_targets)
    {
        // Xlib takes 32-bit property items as longs, even where a long has 64 bits.
        std::vector<long> atoms = {static_cast<long>(m_targets), static_cast<long>(m_timestamp)};
        for (const SFormat& format : m_formats)
            atoms.push_back(static_cast<long>(format.atom));
        XChangeProperty(m_display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
        reply.property = property;
    }
    else if (ours && request.target == m_timestamp)
    {
        const long time = static_cast<long>(m_ownedSince);
        XChangeProperty(m_display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&time), 1);
        reply.property = property;
    }
    else if (ours && request.target != m_multiple)
    {
        const auto format = std::find_if(m_formats.begin(), m_formats.end(),
                                         [&](const SFormat& f) { return f.atom == request.target; });
        if (format != m_formats.end())
        {
            const CSharedBytes& bytes = format->bytes;
            if (bytes->size() > m_maxPiece)
            {
                // In pieces: announce the size, then a piece each time the requestor deletes the property.
                XSelectInput(m_display, request.requestor, PropertyChangeMask);
                const long size = static_cast<long>(bytes->size());
                XChangeProperty(m_display, request.requestor, property, m_incr, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&size), 1);
                // No data goes out yet; the first piece is sent by OnRequestorPropertyDeleted.
                m_outgoing.push_back(
                    {request.requestor, property, request.target, bytes, 0, false, CClock::now() + kSendIdleTimeout});
            }
            else
            {
                XChangeProperty(m_display, request.requestor, property, request.target, 8, PropModeReplace,
                                bytes->data(), static_cast<int>(bytes->size()));
            }
            reply.property = property;
        }
    }
    XEvent event{};
    event.xselection = reply;
    // Sent after the property is written, as the requestor reads it on this event. An empty mask
    // addresses the client that created the window.
    XSendEvent(m_display, request.requestor, False, NoEventMask, &event);
}

// Each deletion says that the last piece was taken and releases exactly one more, hence the break
// after the first match.
void CClipboard::CConnection::OnRequestorPropertyDeleted(const XPropertyEvent& event)
{
    for (SOutgoing& transfer : m_outgoing)
    {
        if (transfer.requestor == event.window && transfer.property == event.atom && !transfer.finished)
        {
            SendNextPiece(transfer);
            break;
        }
    }
    // Done after the loop, since erasing inside it would invalidate the iteration.
    m_outgoing.erase(std::remove_if(m_outgoing.begin(), m_outgoing.end(),
                                    [](const SOutgoing& transfer) { return transfer.finished; }),
                     m_outgoing.end());
    // Stop watching a requestor that takes nothing more from us.
    const bool stillWatched = std::any_of(m_outgoing.begin(), m_outgoing.end(),
                                          [&](const SOutgoing& transfer) { return transfer.requestor == event.window; });
    if (!stillWatched)
        XSelectInput(m_display, event.window, NoEventMask);
}

// An empty piece tells the requestor that the data is complete, so finished is set by a piece of
// size 0 and not by reaching the end. With a limit of 262144, 600000 bytes go out as 262144,
// 262144, 75712 and 0.
void CClipboard::CConnection::SendNextPiece(SOutgoing& transfer)
{
    const size_t piece = std::min(m_maxPiece, transfer.bytes->size() - transfer.offset);
    XChangeProperty(m_display, transfer.requestor, transfer.property, transfer.target, 8, PropModeReplace,
                    transfer.bytes->data() + transfer.offset, static_cast<int>(piece));
    transfer.offset += piece;
    transfer.finished = piece == 0;
    transfer.deadline = CClock::now() + kSendIdleTimeout;
}

// A requestor that vanished deletes nothing any more; without this its entry would hold the bytes
// for good and keep the thread waking up.
void CClipboard::CConnection::DropStaleTransfers()
{
    const auto now = CClock::now();
    for (const SOutgoing& transfer : m_outgoing)
    {
        // The windows are released first, while the entries still name them.
        if (transfer.deadline <= now)
            XSelectInput(m_display, transfer.requestor, NoEventMask);
    }
    m_outgoing.erase(std::remove_if(m_outgoing.begin(), m_outgoing.end(),
                                    [&](const SOutgoing& transfer) { return transfer.deadline <= now; }),
                     m_outgoing.end());
}

// Events that do not match go to Dispatch, so ownership, formats and transfers can change during
// the wait. The matching event is handed to the caller and not dispatched. False also comes back
// when the connection is lost.
template <class TMatch>
bool CClipboard::CConnection::WaitForEvent(XEvent& found, CClock::time_point deadline, TMatch match)
{
    while (!m_broken.load())
    {
        // Queued events are examined before the time, so an answer that has already arrived counts
        // even at the deadline. Once its queue is empty, XPending also sends the buffered request
        // whose answer is awaited.
        while (!m_broken.load() && XPending(m_display) > 0)
        {
            XNextEvent(m_display, &found);
            if (match(found))
                return true;
            Dispatch(found);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - CClock::now()).count();
        if (left <= 0)
            return false;
        pollfd fd = {ConnectionNumber(m_display), POLLIN, 0};
        // Slices of at most a second let the loop look at m_broken again during a long wait.
        const int ready = poll(&fd, 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready > 0 && (fd.revents & (POLLERR | POLLHUP)))
            return false;
    }
    return false;
}

// Taking the clipboard needs a time from the server: an empty append to our own property gives one.
bool CClipboard::CConnection::GetServerTime(Time& time)
{
    // The append changes no content but still raises a PropertyNotify, which carries the server's
    // time. On a timeout the caller's variable is left alone.
    XChangeProperty(m_display, m_window, m_timeProperty, XA_INTEGER, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    const bool found = WaitForEvent(event, CClock::now() + kReadTimeout, [&](const XEvent& e) {
        return e.type == PropertyNotify && e.xproperty.window == m_window && e.xproperty.atom == m_timeProperty;
    });
    if (found)
        time = event.xproperty.time;
    return found;
}

// Works for a first take-over and for renewing our own, which dates the new content. When it
// fails, ownership, formats and count keep their values.
bool CClipboard::CConnection::TakeOwnership(std::vector<SFormat> formats)
{
    Time time = CurrentTime;
    if (!GetServerTime(time))
        return false;
    XSetSelectionOwner(m_display, m_clipboard, m_window, time);
    // Setting the owner gives no answer, and the server ignores a request older than the last
    // change, so the result has to be asked for.
    if (XGetSelectionOwner(m_display, m_clipboard) != m_window)
        return false;
    m_owned = true;
    m_ownedSince = time;
    m_formats = std::move(formats);
    // Counted here because OnOwnerChanged ignores events that name our own window.
    ++m_changeCount;
    return true;
}

Atom CClipboard::CConnection::Intern(const std::string& name) { return XInternAtom(m_display, name.c_str(), False); }

// Fills in the results and leaves ok false on any path that does not complete. Runs on the
// connection's thread and may dispatch other events while it waits.
void CClipboard::CConnection::Execute(SRequest& request)
{
    switch (request.kind)
    {
    case ERequest::kClear:
        // Clearing means owning the selection with no formats, so other programs find nothing to
        // paste.
        request.ok = TakeOwnership({});
        break;
    case ERequest::kSetData:
    {
        // Events that came before (a take-over by another program) decide what stays.
        Synchronize();
        // Formats add up while we own the clipboard: storing a second name keeps the first,
        // whereas after a take-over by another program the list starts empty. A copy is edited so
        // that a failed take-over leaves the stored list intact.
        std::vector<SFormat> formats = m_owned ? m_formats : std::vector<SFormat>();
        const Atom atom = Intern(request.format);
        const auto existing = std::find_if(formats.begin(), formats.end(), [&](const SFormat& f) { return f.atom == atom; });
        if (existing != formats.end())
            existing->bytes = request.bytes;
        else
            formats.push_back({request.format, atom, request.bytes});
        request.ok = atom != None && TakeOwnership(std::move(formats));
        break;
    }
    case ERequest::kFormats:
    {
        Synchronize();
        if (m_owned)
        {
            for (const SFormat& format : m_formats)
                request.formats.push_back(format.name);
            request.ok = true;
            break;
        }
        // A selection without an owner is an empty clipboard, which is a success with no names.
        if (XGetSelectionOwner(m_display, m_clipboard) == None)
        {
            request.ok = true;
            break;
        }
        Atom type = None;
        int format = 0;
        CBytes bytes;
        if (!ConvertSelection(m_targets, type, format, bytes) || format != 32)
            break;
        // 32-bit items come as longs.
        std::vector<Atom> atoms(bytes.size() / sizeof(long));
        for (size_t i = 0; i < atoms.size(); ++i)
        {
            long value = 0;
            std::memcpy(&value, bytes.data() + i * sizeof(long), sizeof(long));
            atoms[i] = static_cast<Atom>(value);
        }
        for (const Atom atom : atoms)
        {
            // These targets belong to the protocol and are not data that could be pasted.
            if (atom == None || atom == m_targets || atom == m_timestamp || atom == m_multiple)
                continue;
            // The result is null for an atom the server does not know; such an entry is skipped.
            char* name = XGetAtomName(m_display, atom);
            if (name)
            {
                request.formats.emplace_back(name);
                XFree(name);
            }
        }
        request.ok = true;
        break;
    }
    case ERequest::kData:
    {
        Synchronize();
        if (m_owned)
        {
            for (const SFormat& format : m_formats)
            {
                if (format.name == request.format)
                {
                    // Hands out the stored bytes without a copy. A name we do not offer leaves ok
                    // false.
                    request.bytes = format.bytes;
                    request.ok = true;
                }
            }
            break;
        }
        if (XGetSelectionOwner(m_display, m_clipboard) == None)
            break;
        Atom type = None;
        int format = 0;
        auto bytes = std::make_shared<CBytes>();
        const Atom target = Intern(request.format);
        // Data in items other than 8 bits wide is not accepted.
        if (target != None && ConvertSelection(target, type, format, *bytes) && format == 8)
        {
            request.bytes = std::move(bytes);
            request.ok = true;
        }
        break;
    }
    case ERequest::kChangeCount:
        // Brings in take-overs the server has already reported, so the number is up to date.
        Synchronize();
        request.changeCount = m_changeCount;
        request.ok = true;
        break;
    }
}

bool CClipboard::CConnection::ConvertSelection(Atom target, Atom& type, int& format, CBytes& bytes)
{
    const auto deadline = CClock::now() + kReadTimeout;
    // A property left by an earlier read that timed out must not be taken for the new answer.
    XDeleteProperty(m_display, m_window, m_transferProperty);
    XConvertSelection(m_display, m_clipboard, target, m_transferProperty, m_window, CurrentTime);
    XEvent event;
    const bool answered = WaitForEvent(event, deadline, [&](const XEvent& e) {
        // Comparing the target too skips a late answer to an earlier request for another format.
        return e.type == SelectionNotify && e.xselection.requestor == m_window &&
               e.xselection.selection == m_clipboard && e.xselection.target == target;
    });
    // A property of None is the owner's refusal, for instance for a format it does not have.
    if (!answered || event.xselection.property == None)
        return false;
    if (!ReadProperty(type, format, bytes, CClipboard::kMaxDataSize))
        return false;
    if (type != m_incr)
        return true;
    // In pieces: the announced size must be acceptable before anything is taken.
    if (format != 32 || bytes.size() < sizeof(long))
        return false;
    long announced = 0;
    std::memcpy(&announced, bytes.data(), sizeof announced);
    if (announced < 0 || static_cast<uint64_t>(announced) > CClipboard::kMaxDataSize)
        return false;
    // The announcement is a size and not part of the data; the pieces that follow must be 8-bit.
    bytes.clear();
    format = 8;
    return ReadPieces(bytes, deadline);
}

// Reads and deletes our transfer property; false when it is missing or larger than the limit.
bool CClipboard::CConnection::ReadProperty(Atom& type, int& format, CBytes& bytes, size_t limit)
{
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Asking for length 0 fetches no data but gives the type and the total size in after, so the
    // limit is checked before anything large is transferred.
    if (XGetWindowProperty(m_display, m_window, m_transferProperty, 0, 0, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) != Success)
        return false;
    if (data)
        XFree(data);
    if (type == None || after > limit)
    {
        XDeleteProperty(m_display, m_window, m_transferProperty);
        return false;
    }
    data = nullptr;
    // The length counts 4-byte units rounded up: 10 bytes give (10 + 3) / 4 = 3. Passing True
    // deletes the property once it is read to its end, which lets a sender in pieces continue.
    if (XGetWindowProperty(m_display, m_window, m_transferProperty, 0, static_cast<long>((after + 3) / 4), True,
                           AnyPropertyType, &type, &format, &count, &after, &data) != Success)
        return false;
    // Xlib delivers 32-bit items as longs, so with 8-byte longs three atoms take 24 bytes here,
    // not 12.
    const size_t itemSize = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
    bytes.assign(data, data + count * itemSize);
    if (data)
        XFree(data);
    return true;
}

// Reading the announcement deleted it, which asked for the first piece; each piece read is deleted too.
bool CClipboard::CConnection::ReadPieces(CBytes& bytes, CClock::time_point deadline)
{
    for (;;)
    {
        XEvent event;
        // Waits for new values only, because our own deletions raise events on the same property.
        const bool arrived = WaitForEvent(event, deadline, [&](const XEvent& e) {
            return e.type == PropertyNotify && e.xproperty.window == m_window &&
                   e.xproperty.atom == m_transferProperty && e.xproperty.state == PropertyNewValue;
        });
        if (!arrived)
            return false;
        Atom type = None;
        int format = 0;
        CBytes piece;
        // The limit shrinks by what has been collected, so the total stays within kMaxDataSize
        // whatever size was announced.
        if (!ReadProperty(type, format, piece, CClipboard::kMaxDataSize - bytes.size()) || format != 8)
            return false;
        // An empty piece closes the transfer; it was deleted by the read like the others.
        if (piece.empty())
            return true;
        bytes.insert(bytes.end(), piece.begin(), piece.end());
    }
}

// CClipboard

CClipboard& CClipboard::GetInstance()
{
    // Opened on first use; the language makes concurrent first calls wait for one construction.
    static CClipboard instance;
    return instance;
}

// A failed open leaves the connection null, and the methods then answer false, null or -1 instead
// of failing.
CClipboard::CClipboard(const char* displayName) : m_connection(CConnection::Open(displayName)) {}

// Defaulted here, where CConnection is a complete type and can be destroyed.
CClipboard::~CClipboard() = default;

bool CClipboard::IsAvailable() const { return m_connection != nullptr; }

bool CClipboard::Clear()
{
    CConnection::SRequest request{CConnection::ERequest::kClear};
    return m_connection && m_connection->Run(request) && request.ok;
}

bool CClipboard::SetData(const void* bytes, uint64_t length, const char* format)
{
    // Null bytes are accepted with length 0, which stores the format with empty content.
    if (!m_connection || !format || !format[0] || (!bytes && length > 0) || length > kMaxDataSize)
        return false;
    CConnection::SRequest request{CConnection::ERequest::kSetData, format};
    const auto* first = static_cast<const uint8_t*>(bytes);
    // Takes a copy, so the caller may free its bytes as soon as the call returns.
    request.bytes = std::make_shared<const CBytes>(first, first + length);
    return m_connection->Run(request) && request.ok;
}

bool CClipboard::HasFormat(const char* format) const
{
    if (!m_connection || !format)
        return false;
    CConnection::SRequest request{CConnection::ERequest::kFormats};
    if (!m_connection->Run(request) || !request.ok)
        return false;
    // Compares whole names by content, case included.
    return std::find(request.formats.begin(), request.formats.end(), format) != request.formats.end();
}

int32_t CClipboard::GetChangeCount() const
{
    CConnection::SRequest request{CConnection::ERequest::kChangeCount};
    if (!m_connection || !m_connection->Run(request) || !request.ok)
        return -1;
    return request.changeCount;
}

// Null covers a missing format as well as a failed read, while a format with empty content gives a
// buffer of size 0. The caller owns the returned object.
Core::IConstBuffer* CClipboard::GetData(const char* format) const
{
    if (!m_connection || !format || !format[0])
        return nullptr;
    CConnection::SRequest request{CConnection::ERequest::kData, format};
    if (!m_connection->Run(request) || !request.ok || !request.bytes)
        return nullptr;
    return new CSharedBuffer(std::move(request.bytes));
}

// Null means the formats could not be read; an empty clipboard gives an iterator without names.
// The caller owns the iterator.
Containers::IConstValueIterator<const char*>* CClipboard::CreateFormatsIterator() const
{
    CConnection::SRequest request{CConnection::ERequest::kFormats};
    if (!m_connection || !m_connection->Run(request) || !request.ok)
        return nullptr;
    return new CFormatsIterator(std::move(request.formats));
}

}  // namespace Tarsk::System

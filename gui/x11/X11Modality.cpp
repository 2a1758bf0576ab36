#include "gui/x11/X11Modality.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "gui/x11/OSXNativeEvents.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11ViewHost.h"
#include "gui/x11/X11Window.h"
#include "gui/x11/X11WindowAnchor.h"

namespace Tarsk::GUI::Private
{

namespace
{

// Keeps input away from held windows while any piece is up.
class CHeldInputFilter : public IX11EventFilter
{
public:
    bool FilterX11Event(XEvent& event) override
    {
        if (!IsX11UserInput(event) || !CX11Modality::Get().IsHeld(event.xany.window))
            return false;
        // A click (not the wheel) in a held window is for the piece that holds it.
        if (event.type == ButtonPress && event.xbutton.button >= Button1 && event.xbutton.button <= Button3)
            CX11Modality::Get().HolderPressed(event.xany.window);
        return true;
    }
};

CHeldInputFilter& Filter()
{
    static CHeldInputFilter filter;
    return filter;
}

}  // namespace

void RaiseForUser(TX11WindowId window)
{
    Display* display = CX11EventLoop::Get().GetDisplay();
    if (!display || !window)
        return;
    XRaiseWindow(display, window);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable)
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XFlush(display);
}

namespace
{

class CDeliver : public IX11Perform
{
public:
    explicit CDeliver(std::function<void()> work) : m_Work(std::move(work)) {}
    void Perform() override { m_Work(); }

private:
    std::function<void()> m_Work;
};

}  // namespace

CX11Modality& CX11Modality::Get()
{
    static CX11Modality modality;
    return modality;
}

CX11Modality::SEntry* CX11Modality::Find(const IModalPiece* piece)
{
    for (SEntry& entry : m_Entries)
        if (entry.piece == piece)
            return &entry;
    return nullptr;
}

void CX11Modality::Add(IModalPiece* piece, TX11WindowId holder, TX11WindowId pieceWindow, bool holdsInput)
{
    if (!piece)
        return;
    if (SEntry* entry = Find(piece))
        *entry = SEntry{piece, holder, pieceWindow, holdsInput};
    else
    {
        m_Entries.push_back(SEntry{piece, holder, pieceWindow, holdsInput});
        // The user's next press starts a series of its own: the click that opened the piece and one after
        // it make no double click.
        CX11ClickCounter::Get().Reset();
    }
    UpdateFilter();
}

void CX11Modality::SetPieceWindow(IModalPiece* piece, TX11WindowId pieceWindow)
{
    if (SEntry* entry = Find(piece))
        entry->window = pieceWindow;
}

void CX11Modality::SetHoldsInput(IModalPiece* piece, bool holdsInput)
{
    if (SEntry* entry = Find(piece))
        entry->holdsInput = holdsInput;
}

void CX11Modality::Remove(IModalPiece* piece)
{
    m_Entries.erase(std::remove_if(m_Entries.begin(), m_Entries.end(),
                                   [piece](const SEntry& entry) { return entry.piece == piece; }),
                    m_Entries.end());
    UpdateFilter();
}

bool CX11Modality::Contains(const IModalPiece* piece) const
{
    return std::any_of(m_Entries.begin(), m_Entries.end(), [piece](const SEntry& entry) { return entry.piece == piece; });
}

int32_t CX11Modality::GetCount() const
{
    return int32_t(m_Entries.size());
}

void CX11Modality::UpdateFilter()
{
    // The loop may have dropped its filters (a reset): the filter is put back, never twice.
    CX11EventLoop& loop = CX11EventLoop::Get();
    loop.RemoveEventFilter(&Filter());
    if (!m_Entries.empty())
        loop.AddEventFilter(&Filter());
}

void CX11Modality::HolderGone(TX11WindowId holder)
{
    if (!holder)
        return;
    // A dismissal may close other pieces (a dialog's own boxes): each is looked for again.
    for (;;)
    {
        auto it = std::find_if(m_Entries.begin(), m_Entries.end(),
                               [holder](const SEntry& entry) { return entry.holder == holder; });
        if (it == m_Entries.end())
            break;
        IModalPiece* piece = it->piece;
        m_Entries.erase(it);
        piece->Dismiss();
    }
    UpdateFilter();
}

void CX11Modality::DismissAll()
{
    while (!m_Entries.empty())
    {
        IModalPiece* piece = m_Entries.back().piece;
        m_Entries.pop_back();
        piece->Dismiss();
    }
    UpdateFilter();
}

bool CX11Modality::IsHeld(TX11WindowId window)
{
    return FindHeldHolder(window) != 0;
}

void CX11Modality::HolderPressed(TX11WindowId window)
{
    const TX11WindowId holder = FindHeldHolder(window);
    // The piece up last for the holder, and the piece that holds that one's window in turn: the one the
    // user can answer now.
    const SEntry* found = nullptr;
    size_t steps = 0;
    for (TX11WindowId current = holder; current && steps++ <= m_Entries.size();)
    {
        const SEntry* next = nullptr;
        for (const SEntry& entry : m_Entries)
            if (entry.holdsInput && entry.holder == current)
                next = &entry;
        if (!next || next == found)
            break;
        found = next;
        current = found->window;
    }
    if (!found)
        return;
    // Heard from a later pass, and only while the piece is still up.
    IModalPiece* piece = found->piece;
    DeliverLater([piece] {
        CX11Modality& modality = CX11Modality::Get();
        const SEntry* entry = modality.Find(piece);
        if (!entry || piece->OnHolderPressed())
            return;
        if (entry->window)
            RaiseForUser(entry->window);
    });
}

TX11WindowId CX11Modality::FindHeldHolder(TX11WindowId window)
{
    if (!window)
        return 0;
    auto isHolder = [this](TX11WindowId w) {
        return std::any_of(m_Entries.begin(), m_Entries.end(),
                           [w](const SEntry& entry) { return entry.holdsInput && entry.holder == w; });
    };
    auto isPiece = [this](TX11WindowId w) {
        return std::any_of(m_Entries.begin(), m_Entries.end(), [w](const SEntry& entry) { return entry.window == w; });
    };
    // A piece's window takes its input, unless a piece of its own holds it (a box over a dialog): the holder
    // is looked for first.
    // Most input goes to a top level of ours: no need to ask the server about it.
    if (CX11ViewHost::FromWindow(window) || CX11Window::FromX11Window(window))
    {
        if (isHolder(window))
            return window;
        if (isPiece(window))
            return 0;
    }
    Display* display = CX11EventLoop::Get().GetDisplay();
    if (!display)
        return 0;
    // A child window (an OpenGL view, a hosted plug-in's editor) is held with the window it is inside.
    TX11WindowId current = window;
    for (int depth = 0; depth < 64 && current; ++depth)
    {
        if (isHolder(current))
            return current;
        if (isPiece(current))
            return 0;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, current, &root, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (parent == root)
            return 0;
        current = parent;
    }
    return 0;
}

TX11WindowId FindHolder(void* parent)
{
    if (CX11Window* window = CX11Window::FromObject(static_cast<CX11Object*>(parent)))
        return window->GetX11Window();
    if (CX11View* view = CX11View::FromHandle(parent))
    {
        // The top level with a window of ours: past the views with child windows of their own.
        CX11View* top = view->GetTopLevel();
        while (top && top->GetSuperview())
            top = top->GetSuperview()->GetTopLevel();
        if (top && top->GetHost())
            return top->GetHost()->GetWindow();
    }
    return GetActiveEmbeddedWindow();
}

void DeliverLater(std::function<void()> work)
{
    CX11EventLoop& loop = CX11EventLoop::Get();
    if (!loop.GetDisplay())
    {
        work();
        return;
    }
    loop.Post(std::make_unique<CDeliver>(std::move(work)), loop.GetUIThread(), kX11ModeDefault);
}

}  // namespace Tarsk::GUI::Private

/*
 * Keeps a list of tooltip rectangles and shows at most one tooltip window at a time. PointerMoved
 * finds the topmost rectangle under the pointer and starts a timer for it; when the timer fires,
 * OnFire asks the rectangle's owner for text, Show measures it and creates the window, and Paint
 * fills that window on Expose. Everything shares one CTooltips object, made on first need by Get,
 * so functions that test s_pTooltips do nothing before that. Removing a rectangle, dismissing or
 * closing the connection each undo the pending timer and the shown window.
 */
#include "gui/x11/X11Tooltips.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cairo.h>
#include <cstring>
#include <memory>
#include <vector>

#include "core/Command.h"
#include "gui/x11/X11ControlLook.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11View.h"

namespace Tarsk::GUI::Private::Tooltips
{

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;
using Tarsk::Core::C2DSize;
namespace Look = ControlLook;

namespace
{

constexpr int32_t kPaddingX = 7;
constexpr int32_t kPaddingY = 4;
constexpr int32_t kMaxTextBytes = 1000;  // a tooltip is a line, not a document

// One registration. The rectangle is in the view's own coordinates. Neither pointer is owned: the
// view is checked with IsAlive before use, but the owner is not, so it must stay valid until
// RemoveRect.
struct SEntry
{
    int64_t tag;
    CX11View* pView;
    C2DRectangle rect;
    IX11TooltipOwner* pOwner;
    void* pUserData;
    int32_t delayMs;
};

class CTooltips : public IX11EventHandler
{
public:
    // Kept in registration order, which PointerMoved relies on when it searches from the back.
    std::vector<SEntry> entries;
    int64_t nextTag = 1;
    // -1 means none. It can stay set while nothing is shown, which is how a dismissed tooltip is
    // kept from coming back under a resting pointer.
    int64_t hovered = -1;   // the entry the pointer rests in
    int64_t shownTag = -1;  // the entry whose text shows
    C2DPoint lastPoint;     // in the hovered view
    C2DPoint lastScreen;
    std::string shownText;
    C2DRectangle shownFrame;
    Window window = 0;
    TX11TimerRef pTimer;
    // Timers are given this member's address and it is bound to this object, so the object must
    // stay where it was created.
    Tarsk::Core::TCommand<CTooltips> fire{this, &CTooltips::OnFire};
    bool bCloseListener = false;

    void OnX11Event(XEvent& event) override
    {
        // X sends exposed areas as a series that counts down to 0; painting on the last one
        // repaints the whole window once.
        if (event.type == Expose && event.xexpose.count == 0)
            Paint();
    }

    void StopTimer()
    {
        if (pTimer)
            CX11EventLoop::Get().RemoveTimer(pTimer);
        pTimer.reset();
    }

    // Leaves hovered and the timer alone, so callers that also want to cancel a pending tooltip
    // call StopTimer themselves.
    void Hide()
    {
        shownTag = -1;
        shownText.clear();
        shownFrame = C2DRectangle();
        Display* pDisplay = CX11EventLoop::Get().GetDisplay();
        if (window && pDisplay)
        {
            CX11EventLoop::Get().UnregisterWindow(window);
            XDestroyWindow(pDisplay, window);
            XFlush(pDisplay);
        }
        window = 0;
    }

    // Tags start at 1, so looking up -1 gives null. The result points into the vector and is valid
    // only until entries changes.
    const SEntry* Find(int64_t tag) const
    {
        for (const SEntry& entry : entries)
            if (entry.tag == tag)
                return &entry;
        return nullptr;
    }

    void OnFire()
    {
        // The timer has done its work, so it is dropped here without a RemoveTimer call.
        pTimer.reset();
        const SEntry* pEntry = Find(hovered);
        if (!pEntry || !CX11View::IsAlive(pEntry->pView))
            return;
        std::string text;
        if (!pEntry->pOwner->GetTooltipText(pEntry->pView, pEntry->tag, lastPoint, pEntry->pUserData, text))
            return;
        text = Look::CleanLine(text.c_str());
        if (text.size() > size_t(kMaxTextBytes))
            text.resize(size_t(kMaxTextBytes));
        if (text.empty())
            return;
        Show(pEntry->tag, text);
    }

    // Text must not refer to shownText, because Hide clears that member before the text is
    // measured.
    void Show(int64_t tag, const std::string& text)
    {
        Hide();
        Display* pDisplay = CX11EventLoop::Get().GetDisplay();
        if (!pDisplay)
            return;
        // A scratch surface that is never drawn on; cairo needs a context to measure text, and the
        // window's size must be known before it is created.
        cairo_surface_t* pSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cairo_t* cr = cairo_create(pSurface);
        Look::SetFont(cr);
        cairo_font_extents_t font;
        cairo_font_extents(cr, &font);
        // Adding 0.999 before the cast rounds fractions up so the text is not cut: a text width of
        // 52.3 becomes 53, and the padding makes the window 67 wide.
        const int32_t width = int32_t(Look::TextWidth(cr, text) + 0.999) + 2 * kPaddingX;
        const int32_t height = int32_t(font.ascent + font.descent + 0.999) + 2 * kPaddingY;
        cairo_destroy(cr);
        cairo_surface_destroy(pSurface);

        // Below and right of the pointer, kept on the screen.
        const int screen = DefaultScreen(pDisplay);
        const int32_t screenWidth = DisplayWidth(pDisplay, screen), screenHeight = DisplayHeight(pDisplay, screen);
        int32_t x = lastScreen.x + 10, y = lastScreen.y + 20;
        // Flips above the pointer when there is no room below: with a screen height of 1080,
        // pointer y 1070 and height 24, y goes from 1090 to 1040.
        if (y + height > screenHeight)
            y = lastScreen.y - height - 6;
        // The outer max wins, so a tooltip wider than the screen starts at 0 and loses its right
        // end, not its beginning.
        x = std::max(0, std::min(x, screenWidth - width));
        y = std::max(0, std::min(y, screenHeight - height));

        XSetWindowAttributes attributes;
        std::memset(&attributes, 0, sizeof(attributes));
        // Keeps the window manager from placing, decorating or focusing the window.
        attributes.override_redirect = True;
        attributes.save_under = True;
        attributes.event_mask = ExposureMask;
        window = XCreateWindow(pDisplay, DefaultRootWindow(pDisplay), x, y, unsigned(width), unsigned(height), 0,
                               CopyFromParent, InputOutput, CopyFromParent,
                               CWOverrideRedirect | CWSaveUnder | CWEventMask, &attributes);
        if (!window)
            return;
        const Atom type = XInternAtom(pDisplay, "_NET_WM_WINDOW_TYPE_TOOLTIP", False);
        XChangeProperty(pDisplay, window, XInternAtom(pDisplay, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&type), 1);
        // Registered before mapping, so that the Expose that follows finds its handler.
        CX11EventLoop::Get().RegisterWindow(window, this);
        shownTag = tag;
        shownText = text;
        shownFrame = C2DRectangle(x, y, width, height);
        XMapRaised(pDisplay, window);
        XFlush(pDisplay);
    }

    void Paint()
    {
        Display* pDisplay = CX11EventLoop::Get().GetDisplay();
        if (!window || !pDisplay)
            return;
        const C2DSize size = shownFrame.size;
        cairo_surface_t* pSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height);
        cairo_t* cr = cairo_create(pSurface);
        Look::SetSource(cr, {1.0, 1.0, 0.94});
        cairo_paint(cr);
        // The half-pixel offset centres the one-unit line on pixel centres, giving a crisp border
        // instead of one smeared over two pixels.
        cairo_rectangle(cr, 0.5, 0.5, size.width - 1, size.height - 1);
        Look::SetSource(cr, Look::kBorder);
        cairo_set_line_width(cr, 1.0);
        cairo_stroke(cr);
        Look::SetFont(cr);
        Look::DrawText(cr, shownText, C2DRectangle(kPaddingX, 0, size.width - 2 * kPaddingX, size.height), 0, Look::kText);
        cairo_destroy(cr);
        cairo_surface_flush(pSurface);
        XWindowAttributes attributes;
        // The cairo surface holds 32 bits per pixel, which is passed to XCreateImage as it is; on
        // other depths nothing is copied to the window.
        if (XGetWindowAttributes(pDisplay, window, &attributes) && (attributes.depth == 24 || attributes.depth == 32))
        {
            XImage* pImage = XCreateImage(pDisplay, attributes.visual, unsigned(attributes.depth), ZPixmap, 0,
                                          reinterpret_cast<char*>(cairo_image_surface_get_data(pSurface)),
                                          unsigned(size.width), unsigned(size.height), 32,
                                          cairo_image_surface_get_stride(pSurface));
            if (pImage)
            {
                GC gc = XCreateGC(pDisplay, window, 0, nullptr);
                XPutImage(pDisplay, window, gc, pImage, 0, 0, 0, 0, unsigned(size.width), unsigned(size.height));
                XFreeGC(pDisplay, gc);
                pImage->data = nullptr;  // the pixels stay the surface's
                XDestroyImage(pImage);
            }
        }
        cairo_surface_destroy(pSurface);
        XFlush(pDisplay);
    }
};

// Made by the first rectangle and freed with the module's other static objects (a module that is unloaded
// leaves nothing behind). The event loop, made before and so torn down after, may close its connection then:
// the close finds no tooltips and does nothing.
CTooltips* s_pTooltips = nullptr;

struct STooltipsOwner
{
    ~STooltipsOwner()
    {
        delete s_pTooltips;
        s_pTooltips = nullptr;
    }
};

CTooltips& Get()
{
    // Exists only for its destructor, which deletes the shared object at exit.
    static STooltipsOwner s_owner;
    if (!s_pTooltips)
        s_pTooltips = new CTooltips;
    // The flag lives in the object, so the listener is added once however often Get is called.
    if (!s_pTooltips->bCloseListener)
    {
        s_pTooltips->bCloseListener = true;
        CX11EventLoop::Get().AddCloseListener([](Display*) { OnConnectionClosing(); });
    }
    return *s_pTooltips;
}

}  // namespace

// Tags count up and are not reused, so an old tag cannot match a newer rectangle. A negative delay
// counts as 0.
int64_t AddRect(CX11View* pView, const C2DRectangle& rect, IX11TooltipOwner* pOwner, void* pUserData, int32_t delayMs)
{
    if (!pView || !pOwner)
        return -1;
    CTooltips& tooltips = Get();
    const int64_t tag = tooltips.nextTag++;
    tooltips.entries.push_back({tag, pView, rect, pOwner, pUserData, std::max(0, delayMs)});
    return tag;
}

void RemoveRect(int64_t tag)
{
    if (!s_pTooltips)
        return;
    CTooltips& tooltips = *s_pTooltips;
    tooltips.entries.erase(std::remove_if(tooltips.entries.begin(), tooltips.entries.end(),
                                          [tag](const SEntry& entry) { return entry.tag == tag; }),
                           tooltips.entries.end());
    if (tooltips.hovered == tag)
    {
        tooltips.hovered = -1;
        tooltips.StopTimer();
    }
    if (tooltips.shownTag == tag)
        tooltips.Hide();
}

int32_t GetRectCount()
{
    return int32_t(Get().entries.size());
}

// Compares the rectangle now under the pointer with the hovered one and acts only on a change: the
// old timer and tooltip go, then a new timer starts if a rectangle was hit.
void PointerMoved(CX11View* pTopLevel, const C2DPoint& point, const C2DPoint& screenPoint)
{
    if (!s_pTooltips)
        return;
    CTooltips& tooltips = *s_pTooltips;
    if (tooltips.entries.empty() && tooltips.hovered < 0)
        return;
    // The last registration wins where rectangles overlap (the later, the higher).
    const SEntry* pHit = nullptr;
    C2DPoint local;
    for (auto it = tooltips.entries.rbegin(); it != tooltips.entries.rend(); ++it)
    {
        // The alive test must come first, since the other two call into the view.
        if (!CX11View::IsAlive(it->pView) || it->pView->GetTopLevel() != pTopLevel ||
            it->pView->IsHiddenOrHasHiddenAncestor())
            continue;
        const C2DPoint inView = it->pView->ConvertFromTopLevel(point);
        if (inView.IsInside(it->rect))
        {
            pHit = &*it;
            local = inView;
            break;
        }
    }
    const int64_t tag = pHit ? pHit->tag : -1;
    // Stored before the early return, so the owner is asked about the latest point. Moves inside
    // the same rectangle do not restart the timer: the delay counts from entering.
    tooltips.lastPoint = local;
    tooltips.lastScreen = screenPoint;
    if (tag == tooltips.hovered)
        return;
    tooltips.hovered = tag;
    tooltips.StopTimer();
    if (tooltips.shownTag >= 0 && tooltips.shownTag != tag)
        tooltips.Hide();
    if (!pHit)
        return;
    // The delay is scaled by 1000000, so 500 adds 500000000; widening to 64 bits first matters
    // because a delay of 3000 would already overflow 32 bits.
    tooltips.pTimer = std::make_shared<CX11Timer>(CX11EventLoop::Now() + int64_t(pHit->delayMs) * 1000000, 0,
                                                  &tooltips.fire);
    CX11EventLoop::Get().AddTimer(tooltips.pTimer, kX11ModeDefault);
}

void Dismiss(bool bForget)
{
    if (!s_pTooltips)
        return;  // nothing registered, nothing shown
    CTooltips& tooltips = *s_pTooltips;
    tooltips.StopTimer();
    tooltips.Hide();
    // Without bForget the hovered tag stays, so further moves in the same rectangle return early
    // in PointerMoved and start no timer.
    if (bForget)
        tooltips.hovered = -1;
}

std::string GetShownText()
{
    return Get().shownText;
}

C2DRectangle GetShownFrame()
{
    return Get().shownFrame;
}

void OnConnectionClosing()
{
    if (!s_pTooltips)
        return;
    CTooltips& tooltips = *s_pTooltips;
    tooltips.StopTimer();
    if (tooltips.window)
        CX11EventLoop::Get().UnregisterWindow(tooltips.window);
    // Zeroing the id keeps a later Hide from destroying a window that no longer exists.
    tooltips.window = 0;  // goes with the connection
    tooltips.shownTag = -1;
    tooltips.shownText.clear();
    tooltips.hovered = -1;
}

}  // namespace Tarsk::GUI::Private::Tooltips

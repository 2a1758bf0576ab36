// The native side of the scrollable pane: a view of the system scroll view class holding a plain clip view
// (which cuts the document to the visible area) and the scroll bars painted in the rest of the pane.

#include <X11/Xlib.h>

#include <algorithm>
#include <cstring>

#include "gui/ScrollablePane.h"
#include "gui/x11/OSXGUIUtils.h"
#include "gui/x11/OSXNativeEvents.h"
#include "gui/x11/X11ControlLook.h"
#include "gui/x11/X11SystemClasses.h"
#include "gui/x11/X11View.h"

namespace Tarsk::GUI::Widgets
{

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;
using Tarsk::Core::C2DSize;
using namespace Tarsk::GUI::Private;
namespace Look = Tarsk::GUI::Private::ControlLook;

namespace
{
// Shortest thumb in pixels, so that a very long document still leaves something to grab. A track
// of 100 showing 100 of 2000 would give 5, which becomes 20.
constexpr int32_t kMinThumb = 20;

// The pane's view when it is a scroll view; operations on anything else do nothing.
CX11View* ScrollView(void* pHandle)
{
    CX11View* pView = CX11View::FromHandle(pHandle);
    CX11Class* pClass = OSXGUIUtils::GetClassByName(kX11ScrollViewClassName);
    return pView && OSXGUIUtils::CastToClass(pView, pClass) ? pView : nullptr;
}
}  // namespace

// The two commands tie the content's size and deletion events to this pane's handlers. They are
// added as listeners only later, in AttachDocument and SetContent.
CScrollablePane::CScrollablePane()
    : CMouseTarget(&m_MouseTarget),
      CKeyboardTarget(&m_KeyboardTarget),
      m_ContentSizeCommand(this, &CScrollablePane::OnContentSizeChanged),
      m_ContentDeletedCommand(this, &CScrollablePane::OnContentDeleted)
{
}

CScrollablePane::~CScrollablePane()
{
    // The listeners come off before the content is let go, so that no event raised while it goes
    // calls into a pane being destroyed.
    StopWatchingContent();
    m_Content.Set(nullptr, false);
}

// Both pointers are cleared along with their listeners, so a second call does nothing, and
// SetContent and AttachDocument can tell from null that they have to listen again.
void CScrollablePane::StopWatchingContent()
{
    if (m_pWatchedContent)
    {
        Tarsk::Core::ICommand* pCommand = &m_ContentSizeCommand;
        m_pWatchedContent->GetSizeChangedEvent().RemoveListener(pCommand, false);
        m_pWatchedContent = nullptr;
    }
    if (m_pContentDeletedEvent)
    {
        Tarsk::Core::ICommand* pCommand = &m_ContentDeletedCommand;
        m_pContentDeletedEvent->RemoveListener(pCommand, false);
        m_pContentDeletedEvent = nullptr;
    }
}

void CScrollablePane::OnContentDeleted()
{
    // Its events go with it.
    m_pWatchedContent = nullptr;
    // Only forgotten, not unsubscribed: the event is part of the widget that is being deleted.
    m_pContentDeletedEvent = nullptr;
    // The holder has to drop the widget before Layout runs, because Layout asks the content for
    // its native handle.
    m_Content.Detach();
    Layout();
}

bool CScrollablePane::Create(IWidget* pParent)
{
    if (!pParent ||
        !CreateView(pParent->GetNativeHandle(), OSXGUIUtils::GetClassByName(kX11ScrollViewClassName), "CScrollablePane"))
        return false;
    CX11View* pView = ScrollView(m_pView);
    // The pane counts as created even when its view is no scroll view. Without a clip view Layout
    // returns early, no bars are drawn and input goes to CWidget.
    if (!pView)
        return true;
    // The clip view shows the document from its top left.
    m_pClipView = new CX11View(nullptr, C2DRectangle(C2DPoint(), GetSize()));
    pView->AddSubview(m_pClipView);
    m_Offset = C2DPoint();
    m_bVerticalAllowed = m_bHorizontalAllowed = true;
    // Line steps set before the pane had a view were only remembered; they take effect here.
    m_NativeVerticalStep = m_VerticalLineScroll;
    m_NativeHorizontalStep = m_HorizontalLineScroll;
    // Picks up content that was set before Create, when SetContent had no scroll view to attach it
    // to.
    AttachDocument();
    Layout();
    return true;
}

void CScrollablePane::SetContent(IWidget* pWidget, bool bOwned)
{
    // Listeners on other content come off before m_Content replaces it, while its events can still
    // be reached. Content already being watched keeps them.
    if (m_pWatchedContent != pWidget)
        StopWatchingContent();
    m_Content.Set(pWidget, bOwned);
    // Deletion is watched from here and not from AttachDocument, so that content set before the
    // pane has a view is covered too. The event belongs to CWidgetRoot, hence the cast.
    if (pWidget && !m_pContentDeletedEvent)
        if (auto* pRoot = dynamic_cast<CWidgetRoot*>(pWidget))
        {
            m_pContentDeletedEvent = &pRoot->GetDeletedEvent();
            m_pContentDeletedEvent->AddListener(&m_ContentDeletedCommand);
        }
    if (ScrollView(m_pView))
    {
        AttachDocument();
        Layout();
    }
}

// Makes the content's native view the clip view's document. The old subviews are walked in a copy
// of the list, since giving one a new parent changes the list itself. Callers run Layout
// afterwards to size the clip view and place the document.
void CScrollablePane::AttachDocument()
{
    if (!m_pClipView)
        return;
    IWidget* pContent = m_Content.Get();
    CX11View* pDocument = pContent ? CX11View::FromHandle(pContent->GetNativeHandle()) : nullptr;
    // Whatever the clip view showed before leaves it (its widget keeps it).
    for (CX11View* pOld : std::vector<CX11View*>(m_pClipView->GetSubviews()))
        if (pOld != pDocument)
            OSXGUIUtils::SetViewParent(pOld, m_pView);
    if (pDocument && pDocument->GetSuperview() != m_pClipView)
        OSXGUIUtils::SetViewParent(pDocument, m_pClipView);
    // The size listener is added once per content, however often the same content is attached.
    if (pContent && m_pWatchedContent != pContent)
    {
        pContent->GetSizeChangedEvent().AddListener(&m_ContentSizeCommand);
        m_pWatchedContent = pContent;
    }
    // An attached document starts at its top left, even when it is the same one as before.
    m_Offset = C2DPoint();
}

// Empty unless the content's view really sits in the clip view, so content that was moved
// elsewhere asks for no bars. The const_cast is there for the holder's Get.
C2DSize CScrollablePane::DocumentSize() const
{
    IWidget* pContent = const_cast<CScrollablePane*>(this)->m_Content.Get();
    if (!pContent || !m_pClipView)
        return C2DSize();
    CX11View* pDocument = CX11View::FromHandle(pContent->GetNativeHandle());
    return pDocument && pDocument->GetSuperview() == m_pClipView ? pDocument->GetFrame().size : C2DSize();
}

// Every change of size, content, offset or allowed bars ends here. The order matters: the bars
// decide the clip size, the clip size limits the offset, and the offset places the document.
void CScrollablePane::Layout()
{
    if (!m_pClipView || !ScrollView(m_pView))
        return;
    const C2DSize size = GetSize();
    const C2DSize document = DocumentSize();
    // A bar shows only where the document does not fit; one bar can make the other needed.
    bool bVertical = false, bHorizontal = false;
    // The second pass sees the room the first one took away. With bars 15 wide, a 200 by 200 pane
    // and a 190 by 300 document, the first pass wants only the vertical bar; the second has a
    // width of 185 left and adds the horizontal one.
    for (int pass = 0; pass < 2; ++pass)
    {
        const int32_t width = size.width - (bVertical ? kBarWidth : 0);
        const int32_t height = size.height - (bHorizontal ? kBarWidth : 0);
        bVertical = m_bVerticalAllowed && document.height > height;
        bHorizontal = m_bHorizontalAllowed && document.width > width;
    }
    m_bVerticalShown = bVertical;
    m_bHorizontalShown = bHorizontal;
    // A pane narrower than a bar gives an empty clip, not a negative one.
    const C2DSize clip(std::max(0, size.width - (bVertical ? kBarWidth : 0)),
                       std::max(0, size.height - (bHorizontal ? kBarWidth : 0)));
    m_pClipView->SetFrame(C2DRectangle(C2DPoint(), clip));
    // The upper limit never drops below 0, which keeps the clamp's bounds in order and pins a
    // document smaller than the clip to the origin. With a document 300 high, a clip growing from
    // 200 to 250 pulls an offset of 80 back to 50.
    m_Offset.x = std::clamp(m_Offset.x, 0, std::max(0, document.width - clip.width));
    m_Offset.y = std::clamp(m_Offset.y, 0, std::max(0, document.height - clip.height));
    // Scrolling moves the document inside the clip view: an offset of 30 puts its origin at -30. A
    // document that is no longer in the clip view is left alone.
    if (IWidget* pContent = m_Content.Get())
        if (CX11View* pDocument = CX11View::FromHandle(pContent->GetNativeHandle()))
            if (pDocument->GetSuperview() == m_pClipView)
                pDocument->SetFrameOrigin(C2DPoint(-m_Offset.x, -m_Offset.y));
    OSXGUIUtils::InvalidateView(m_pView);
}

// Takes any offset, since Layout brings it into range; callers need not check for the ends.
void CScrollablePane::ScrollTo(const C2DPoint& offset)
{
    m_Offset = offset;
    Layout();
}

// A bar that is not allowed stays hidden even when the document does not fit, and the wheel then
// does not scroll that way. Without a scroll view the call is ignored, and Create allows both bars
// again.
void CScrollablePane::SetVerticalScroller(bool bShow)
{
    if (!ScrollView(m_pView))
        return;
    m_bVerticalAllowed = bShow;
    Layout();
}

void CScrollablePane::SetHorizontalScroller(bool bShow)
{
    if (!ScrollView(m_pView))
        return;
    m_bHorizontalAllowed = bShow;
    Layout();
}

void CScrollablePane::SetVerticalLineScroll(int32_t pixels)
{
    // At least one pixel, so that a zero or negative step can neither stall nor reverse the wheel.
    // The value is kept without a view, for Create to apply.
    m_VerticalLineScroll = std::max(1, pixels);
    if (ScrollView(m_pView))
        m_NativeVerticalStep = m_VerticalLineScroll;
}

void CScrollablePane::SetHorizontalLineScroll(int32_t pixels)
{
    m_HorizontalLineScroll = std::max(1, pixels);
    if (ScrollView(m_pView))
        m_NativeHorizontalStep = m_HorizontalLineScroll;
}

// Layout moves the document but never sizes it, so it does not itself cause another size change
// here.
void CScrollablePane::OnContentSizeChanged()
{
    Layout();
}

void CScrollablePane::OnFrameChanged()
{
    CWidget::OnFrameChanged();
    Layout();
}

void CScrollablePane::OnNativeDetach(INativeEvent& nativeEvent)
{
    m_pClipView = nullptr;  // went with the view
    // Until Create makes a new clip view, a size change of the content still arrives but Layout
    // returns at once.
    m_bVerticalShown = m_bHorizontalShown = false;
    CWidget::OnNativeDetach(nativeEvent);
}

// Painting and mouse handling both take their rectangles from here, so the thumb that is hit is
// the one that is drawn. On false, track and thumb are left untouched.
bool CScrollablePane::GetBarRects(bool bVertical, C2DRectangle& track, C2DRectangle& thumb) const
{
    if (!m_pClipView || !(bVertical ? m_bVerticalShown : m_bHorizontalShown))
        return false;
    const C2DSize size = GetSize();
    const C2DSize clip = m_pClipView->GetFrame().size;
    const C2DSize document = DocumentSize();
    const int32_t visible = bVertical ? clip.height : clip.width;
    const int32_t total = std::max(1, bVertical ? document.height : document.width);
    const int32_t offset = bVertical ? m_Offset.y : m_Offset.x;
    if (bVertical)
        track = C2DRectangle(size.width - kBarWidth, 0, kBarWidth, clip.height);
    else
        track = C2DRectangle(0, size.height - kBarWidth, clip.width, kBarWidth);
    const int32_t length = bVertical ? track.size.height : track.size.width;
    // The thumb takes the share of the track that the clip takes of the document: 200 visible of
    // 800 on a track of 200 gives 50. The product is formed in 64 bits so that long documents do
    // not overflow it.
    const int32_t thumbLength = std::min(length, std::max(kMinThumb, int32_t(int64_t(length) * visible / total)));
    const int32_t range = std::max(1, total - visible);
    // The offset is mapped to the track left beside the thumb. In that example an offset of 300
    // out of 600 puts the thumb at 75 out of 150.
    const int32_t position = int32_t(int64_t(length - thumbLength) * offset / range);
    if (bVertical)
        thumb = C2DRectangle(track.origin.x, position, kBarWidth, thumbLength);
    else
        thumb = C2DRectangle(position, track.origin.y, thumbLength, kBarWidth);
    return true;
}

void CScrollablePane::OnDraw(INativeEvent&)
{
    Look::PaintView(m_pView, [this](cairo_t* cr, const C2DSize& size) {
        for (bool bVertical : {true, false})
        {
            C2DRectangle track, thumb;
            if (!GetBarRects(bVertical, track, thumb))
                continue;
            Look::SetSource(cr, Look::kTrack);
            cairo_rectangle(cr, track.origin.x, track.origin.y, track.size.width, track.size.height);
            cairo_fill(cr);
            // Painted 2.5 pixels inside its rectangle on each side; the whole rectangle still
            // takes the press.
            Look::RoundedRectangle(cr, thumb.origin.x + 2.5, thumb.origin.y + 2.5, thumb.size.width - 5,
                                   thumb.size.height - 5, 3.5);
            // m_DragBar is 1 while the vertical thumb is dragged, 2 for the horizontal one and 0
            // otherwise.
            Look::SetSource(cr, m_DragBar == (bVertical ? 1 : 2) ? Look::kText : Look::kThumb);
            cairo_fill(cr);
        }
        // Both tracks end at the clip's edge, so with two bars the corner between them has to be
        // filled separately.
        if (m_bVerticalShown && m_bHorizontalShown)
        {
            Look::SetSource(cr, Look::kTrack);
            cairo_rectangle(cr, size.width - kBarWidth, size.height - kBarWidth, kBarWidth, kBarWidth);
            cairo_fill(cr);
        }
    });
}

void CScrollablePane::OnNativeInput(INativeEvent& nativeEvent)
{
    auto* pEvent = dynamic_cast<COSXNativeNSEvent*>(&nativeEvent);
    XEvent* pXEvent = pEvent ? pEvent->GetXEvent() : nullptr;
    if (!pXEvent || !m_pClipView)
    {
        CWidget::OnNativeInput(nativeEvent);
        return;
    }
    const char* selector = pEvent->GetSelector();
    if (!std::strcmp(selector, "scrollWheel:"))
    {
        COSXMouseWheelEvent wheel(*pEvent);
        const int32_t notches = wheel.GetWheelDelta();
        // Shift turns the wheel sideways, and so does a missing vertical bar. With Shift but no
        // horizontal bar the wheel still scrolls vertically.
        const bool bSideways = (pXEvent->xbutton.state & ShiftMask) || !m_bVerticalShown;
        if (bSideways && m_bHorizontalShown)
            ScrollTo(C2DPoint(m_Offset.x - notches * m_NativeHorizontalStep, m_Offset.y));
        else if (m_bVerticalShown)
            ScrollTo(C2DPoint(m_Offset.x, m_Offset.y - notches * m_NativeVerticalStep));
        return;
    }
    COSXMouseEvent mouse(*pEvent, true, false, false);
    const C2DPoint point = mouse.GetPosition();
    if (!std::strcmp(selector, "mouseDown:"))
    {
        // A press outside both tracks leaves the loop and goes on to CWidget at the end.
        for (bool bVertical : {true, false})
        {
            C2DRectangle track, thumb;
            if (!GetBarRects(bVertical, track, thumb) || !point.IsInside(track))
                continue;
            const C2DSize clip = m_pClipView->GetFrame().size;
            if (point.IsInside(thumb))
            {
                m_DragBar = bVertical ? 1 : 2;
                // The drag is worked out from this starting point each time, not step by step, so
                // rounding does not add up and returning the pointer restores the offset.
                m_DragStart = bVertical ? point.y : point.x;
                m_DragStartOffset = bVertical ? m_Offset.y : m_Offset.x;
                OSXGUIUtils::InvalidateView(m_pView);
            }
            else if (bVertical)  // a page towards the press
                ScrollTo(C2DPoint(m_Offset.x, m_Offset.y + (point.y < thumb.origin.y ? -clip.height : clip.height)));
            else
                ScrollTo(C2DPoint(m_Offset.x + (point.x < thumb.origin.x ? -clip.width : clip.width), m_Offset.y));
            return;
        }
    }
    else if (!std::strcmp(selector, "mouseDragged:") && m_DragBar)
    {
        C2DRectangle track, thumb;
        const bool bVertical = m_DragBar == 1;
        if (GetBarRects(bVertical, track, thumb))
        {
            const C2DSize document = DocumentSize();
            const C2DSize clip = m_pClipView->GetFrame().size;
            const double length = bVertical ? track.size.height - thumb.size.height : track.size.width - thumb.size.width;
            const double range = bVertical ? document.height - clip.height : document.width - clip.width;
            const double moved = (bVertical ? point.y : point.x) - m_DragStart;
            // Pointer travel is scaled from the free track to the hidden part of the document:
            // with 150 free and 600 hidden, 15 pixels scroll by 60. A thumb that fills its track
            // has no travel, and the offset stays.
            const int32_t offset = int32_t(m_DragStartOffset + (length > 0 ? moved * range / length : 0));
            ScrollTo(bVertical ? C2DPoint(m_Offset.x, offset) : C2DPoint(offset, m_Offset.y));
        }
        // The motion is used up even when the bar has vanished during the drag.
        return;
    }
    else if (!std::strcmp(selector, "mouseUp:") && m_DragBar)
    {
        m_DragBar = 0;
        // Repaints the thumb in its resting colour; the offset reached by the drag stays.
        OSXGUIUtils::InvalidateView(m_pView);
        return;
    }
    CWidget::OnNativeInput(nativeEvent);
}

}  // namespace Tarsk::GUI::Widgets

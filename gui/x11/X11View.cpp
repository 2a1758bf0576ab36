#include "gui/x11/X11View.h"

#include <algorithm>
#include <cmath>

#include "gui/x11/X11SystemClasses.h"
#include "gui/x11/X11ViewHost.h"

#include <unordered_set>

namespace Tarsk::GUI
{

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;

CX11Class* CX11View::GetDefaultClass()
{
    return OSXGUIUtils::GetClassByName(kX11ViewClassName);
}

namespace
{
// User-interface thread only, like the records.
std::unordered_set<const CX11View*>& LiveViews()
{
    static std::unordered_set<const CX11View*> views;
    return views;
}

const char* const kSelectorViewDidHide = "viewDidHide";
const char* const kSelectorViewDidUnhide = "viewDidUnhide";
const char* const kSelectorViewDidMoveToWindow = "viewDidMoveToWindow";

// Tells the view and its sub-views that their X window changed.
void NotifyMovedToWindow(CX11View* pView)
{
    if (pView->RespondsToSelector(kSelectorViewDidMoveToWindow))
        pView->Send(kSelectorViewDidMoveToWindow);
    const std::vector<CX11View*> subviews = pView->GetSubviews();
    for (CX11View* pSubview : subviews)
        if (CX11View::IsAlive(pSubview) && !pSubview->GetX11Window())
            NotifyMovedToWindow(pSubview);
}

// Views with an X window of their own inside the top level (OpenGL views) that follow their ancestors.
int32_t s_nAncestorWatchers = 0;

// Tells the sub-views that answer "ancestorDidChange" that this view was shown, hidden or moved.
void NotifyAncestorChanged(CX11View* pView)
{
    const std::vector<CX11View*> subviews = pView->GetSubviews();
    for (CX11View* pSubview : subviews)
    {
        if (!CX11View::IsAlive(pSubview) || pSubview->GetX11Window())
            continue;
        if (pSubview->RespondsToSelector(kX11SelectorAncestorDidChange))
            pSubview->Send(kX11SelectorAncestorDidChange);
        NotifyAncestorChanged(pSubview);
    }
}

}  // namespace

void CX11View::WatchAncestors(bool bWatch)
{
    s_nAncestorWatchers += bWatch ? 1 : -1;
}

bool CX11View::IsAlive(const CX11View* pView)
{
    return pView && LiveViews().count(pView) != 0;
}

CX11View::CX11View(CX11Class* pClass, const C2DRectangle& frame)
    : CX11Object(pClass ? pClass : GetDefaultClass()), m_Frame(frame)
{
    LiveViews().insert(this);
}

CX11View::~CX11View()
{
    // Whoever is attached to the record hears of its end first (a framework widget forgets it).
    Send(kX11SelectorDealloc);
    RemoveFromSuperview();
    while (!m_Subviews.empty())
        delete m_Subviews.back();  // each one takes itself out of the list
    delete m_pHost;
    m_pHost = nullptr;
    LiveViews().erase(this);
}

void CX11View::SetFrame(const C2DRectangle& frame)
{
    if (frame == m_Frame)
        return;
    m_Frame = frame;
    if (m_FrameChangeSelector)
        Send(m_FrameChangeSelector);
    if (s_nAncestorWatchers > 0 && IsAlive(this))
        NotifyAncestorChanged(this);
}

void CX11View::SetHidden(bool bHidden)
{
    if (bHidden == m_bHidden)
        return;
    m_bHidden = bHidden;
    Send(bHidden ? kSelectorViewDidHide : kSelectorViewDidUnhide);
    if (s_nAncestorWatchers > 0 && IsAlive(this))
        NotifyAncestorChanged(this);
}

void CX11View::SetTrackingOwner(CX11Object* pOwner)
{
    m_pTrackingOwner = pOwner;
    if (!pOwner)
        m_bPointerInArea = false;
}

bool CX11View::AddSubview(CX11View* pView, int32_t index)
{
    if (!pView || pView == this || IsDescendantOf(pView))
        return false;
    const TX11WindowId oldWindow = pView->GetTopLevel()->GetX11Window();
    pView->RemoveFromSuperview();
    if (index < 0 || static_cast<size_t>(index) >= m_Subviews.size())
        m_Subviews.push_back(pView);
    else
        m_Subviews.insert(m_Subviews.begin() + index, pView);
    pView->m_pSuperview = this;
    if (!pView->m_X11Window && GetTopLevel()->GetX11Window() != oldWindow)
        NotifyMovedToWindow(pView);
    return true;
}

void CX11View::RemoveFromSuperview()
{
    if (!m_pSuperview)
        return;
    // The top level must not keep a first responder, nor its host a view, that leaves its tree.
    CX11View* pTop = m_pSuperview->GetTopLevel();
    if (pTop->m_pHost)
        pTop->m_pHost->ForgetSubtree(this);
    if (pTop->m_pFirstResponder &&
        (pTop->m_pFirstResponder == this || pTop->m_pFirstResponder->IsDescendantOf(this)))
        pTop->m_pFirstResponder = nullptr;
    auto& siblings = m_pSuperview->m_Subviews;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    m_pSuperview = nullptr;
}

int32_t CX11View::GetIndexInSuperview() const
{
    if (!m_pSuperview)
        return -1;
    const auto& siblings = m_pSuperview->m_Subviews;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    return it == siblings.end() ? -1 : static_cast<int32_t>(it - siblings.begin());
}

CX11View* CX11View::GetTopLevel()
{
    CX11View* pView = this;
    while (!pView->IsTopLevel())
        pView = pView->m_pSuperview;
    return pView;
}

bool CX11View::IsDescendantOf(const CX11View* pAncestor) const
{
    if (!pAncestor)
        return false;
    for (const CX11View* pView = m_pSuperview; pView; pView = pView->m_pSuperview)
        if (pView == pAncestor)
            return true;
    return false;
}

C2DPoint CX11View::ConvertToTopLevel(const C2DPoint& point) const
{
    C2DPoint result = point;
    // The top level's own origin is its place in its X parent, not part of its coordinates.
    for (const CX11View* pView = this; !pView->IsTopLevel(); pView = pView->m_pSuperview)
        result += pView->m_Frame.origin;
    return result;
}

C2DPoint CX11View::ConvertFromTopLevel(const C2DPoint& point) const
{
    const C2DPoint offset = ConvertToTopLevel(C2DPoint());
    return C2DPoint(point.x - offset.x, point.y - offset.y);
}

bool CX11View::ConvertFromView(const C2DPoint& point, const CX11View* pFrom, C2DPoint& result) const
{
    const CX11View* pTop = this;
    while (!pTop->IsTopLevel())
        pTop = pTop->m_pSuperview;
    if (pFrom)
    {
        const CX11View* pFromTop = pFrom;
        while (!pFromTop->IsTopLevel())
            pFromTop = pFromTop->m_pSuperview;
        if (pFromTop != pTop)
            return false;
    }
    result = ConvertFromTopLevel(pFrom ? pFrom->ConvertToTopLevel(point) : point);
    return true;
}

C2DRectangle CX11View::GetFrameInTopLevel() const
{
    if (IsTopLevel())
        return GetBounds();
    return C2DRectangle(m_pSuperview->ConvertToTopLevel(m_Frame.origin), m_Frame.size);
}

CX11View* CX11View::HitTest(const C2DPoint& pointInSuperview)
{
    if (m_bHidden || !pointInSuperview.IsInside(m_Frame))
        return nullptr;
    const C2DPoint local(pointInSuperview.x - m_Frame.origin.x, pointInSuperview.y - m_Frame.origin.y);
    for (auto it = m_Subviews.rbegin(); it != m_Subviews.rend(); ++it)
    {
        // A sub-view with an X window of its own receives its events there.
        if ((*it)->GetX11Window())
            continue;
        // A sub-view may have its own hit test (a class override answers through "hitTest:").
        C2DPoint argument = local;
        CX11View* pHit = FromObject(reinterpret_cast<CX11Object*>((*it)->Send(kX11SelectorHitTest, &argument)));
        if (pHit)
            return pHit;
    }
    return this;
}

bool CX11View::IsHiddenOrHasHiddenAncestor() const
{
    for (const CX11View* pView = this; pView; pView = pView->m_pSuperview)
        if (pView->m_bHidden)
            return true;
    return false;
}

void CX11View::SetAlpha(double alpha)
{
    if (std::isnan(alpha))
        alpha = 1.0;
    m_Alpha = std::clamp(alpha, 0.0, 1.0);
}

}  // namespace Tarsk::GUI

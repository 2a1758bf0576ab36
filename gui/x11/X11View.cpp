#include "gui/x11/X11View.h"

#include <algorithm>
#include <cmath>

#include "gui/x11/X11SystemClasses.h"

namespace Tarsk::GUI
{

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;

CX11Class* CX11View::GetDefaultClass()
{
    return OSXGUIUtils::GetClassByName(kX11ViewClassName);
}

CX11View::CX11View(CX11Class* pClass, const C2DRectangle& frame)
    : CX11Object(pClass ? pClass : GetDefaultClass()), m_Frame(frame)
{
}

CX11View::~CX11View()
{
    RemoveFromSuperview();
    while (!m_Subviews.empty())
        delete m_Subviews.back();  // each one takes itself out of the list
}

bool CX11View::AddSubview(CX11View* pView, int32_t index)
{
    if (!pView || pView == this || IsDescendantOf(pView))
        return false;
    pView->RemoveFromSuperview();
    if (index < 0 || static_cast<size_t>(index) >= m_Subviews.size())
        m_Subviews.push_back(pView);
    else
        m_Subviews.insert(m_Subviews.begin() + index, pView);
    pView->m_pSuperview = this;
    return true;
}

void CX11View::RemoveFromSuperview()
{
    if (!m_pSuperview)
        return;
    // The top level must not keep a first responder that leaves its tree.
    CX11View* pTop = GetTopLevel();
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
    while (pView->m_pSuperview)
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
    for (const CX11View* pView = this; pView->m_pSuperview; pView = pView->m_pSuperview)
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
    while (pTop->m_pSuperview)
        pTop = pTop->m_pSuperview;
    if (pFrom)
    {
        const CX11View* pFromTop = pFrom;
        while (pFromTop->m_pSuperview)
            pFromTop = pFromTop->m_pSuperview;
        if (pFromTop != pTop)
            return false;
    }
    result = ConvertFromTopLevel(pFrom ? pFrom->ConvertToTopLevel(point) : point);
    return true;
}

C2DRectangle CX11View::GetFrameInTopLevel() const
{
    if (!m_pSuperview)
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

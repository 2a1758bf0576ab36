/*
 * Makes window records findable by their X window id and keeps the links between them two-sided.
 * An owner lists the windows it owns and an observed window lists its observers, while those point
 * back, so a change on one side is mirrored on the other. The destructor depends on this to undo
 * the links in both directions before it deletes the content view.
 */
#include "gui/x11/X11Window.h"

#include <algorithm>
#include <map>

#include "gui/x11/X11SystemClasses.h"

namespace Tarsk::GUI
{

namespace
{
// User-interface thread only, like the records themselves.
std::map<TX11WindowId, CX11Window*>& Registry()
{
    static std::map<TX11WindowId, CX11Window*> registry;
    return registry;
}
}  // namespace

CX11Class* CX11Window::GetDefaultClass()
{
    return OSXGUIUtils::GetClassByName(kX11WindowClassName);
}

CX11Window::CX11Window(TX11WindowId window, CX11View* pContentView, CX11Class* pClass)
    : CX11Object(pClass ? pClass : GetDefaultClass()), m_X11Window(window), m_pContentView(pContentView)
{
    // A record with id 0 is not registered. A later record for the same id takes the entry over.
    if (m_X11Window)
        Registry()[m_X11Window] = this;
}

CX11Window::~CX11Window()
{
    // Whoever is attached to the record hears of its end first (a framework window forgets it).
    Send(kX11SelectorDealloc);
    SetOwner(nullptr);
    for (CX11Window* pOwned : m_Owned)
        pOwned->m_pOwner = nullptr;
    m_Owned.clear();
    ObserveWillClose(nullptr);
    for (CX11Window* pObserver : m_Observers)
        pObserver->m_pObserved = nullptr;
    m_Observers.clear();
    auto& registry = Registry();
    auto it = registry.find(m_X11Window);
    // The entry may belong to a newer record by now, which must stay findable.
    if (it != registry.end() && it->second == this)
        registry.erase(it);
    delete m_pContentView;
}

CX11View* CX11Window::SetContentView(CX11View* pView)
{
    CX11View* pPrevious = m_pContentView;
    m_pContentView = pView;
    // Null when the view was already in place, so that the caller does not delete a view still in
    // use.
    return pPrevious == pView ? nullptr : pPrevious;
}

bool CX11Window::SetOwner(CX11Window* pOwner)
{
    // Climbs from the new owner before any link changes. If A owns B, making B the owner of A
    // reaches A and is refused, as is a window owning itself.
    for (CX11Window* pWindow = pOwner; pWindow; pWindow = pWindow->m_pOwner)
        if (pWindow == this)
            return false;
    if (m_pOwner)
    {
        auto& siblings = m_pOwner->m_Owned;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    m_pOwner = pOwner;
    if (pOwner)
        pOwner->m_Owned.push_back(this);
    return true;
}

void CX11Window::ObserveWillClose(CX11Window* pObserved)
{
    if (m_pObserved)
    {
        auto& observers = m_pObserved->m_Observers;
        observers.erase(std::remove(observers.begin(), observers.end(), this), observers.end());
    }
    m_pObserved = pObserved == this ? nullptr : pObserved;
    if (m_pObserved)
        m_pObserved->m_Observers.push_back(this);
}

std::vector<CX11Window*> CX11Window::TakeWillCloseObservers()
{
    std::vector<CX11Window*> observers;
    observers.swap(m_Observers);
    for (CX11Window* pObserver : observers)
        pObserver->m_pObserved = nullptr;
    return observers;
}

CX11Window* CX11Window::FromX11Window(TX11WindowId window)
{
    auto& registry = Registry();
    auto it = registry.find(window);
    return it == registry.end() ? nullptr : it->second;
}

}  // namespace Tarsk::GUI

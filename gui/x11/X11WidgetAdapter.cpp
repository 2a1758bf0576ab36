// Adopted foreign views: the class switch, the process-wide map and the iteration over sub-views.

#include <mutex>
#include <unordered_map>

#include "core/CriticalSection.h"
#include "gui/WidgetAdapter.h"
#include "gui/x11/OSXNativeHelpers.h"
#include "gui/x11/X11Class.h"
#include "gui/x11/X11SystemClasses.h"
#include "gui/x11/X11View.h"
#include "gui/x11/X11ViewHost.h"

namespace Tarsk::GUI
{

namespace
{

const char* const kAdapterBaseName = "GUIWidgetAdapter";

// The adopted views and their adapters; every access holds the lock.
struct SAdoptedViews
{
    Tarsk::System::CCriticalSection lock;
    std::unordered_map<const void*, CWidgetAdapter*> map;
};

// Built on the first call, which C++ makes safe between threads, so it does not depend on the
// order in which static objects are set up.
SAdoptedViews& AdoptedViews()
{
    static SAdoptedViews views;
    return views;
}

// Unlocks at the end of the scope, on early returns too. It cannot outlive the section it refers
// to.
class CLockGuard
{
public:
    explicit CLockGuard(Tarsk::System::CCriticalSection& lock) : m_Lock(lock) { m_Lock.Lock(); }
    ~CLockGuard() { m_Lock.Unlock(); }

private:
    Tarsk::System::CCriticalSection& m_Lock;
};

}  // namespace

// The lock covers the lookup only. It does not keep the returned adapter alive.
CWidgetAdapter* FindAdapter(void* pNativeView)
{
    if (!pNativeView)
        return nullptr;
    SAdoptedViews& views = AdoptedViews();
    CLockGuard guard(views.lock);
    auto it = views.map.find(pNativeView);
    return it == views.map.end() ? nullptr : it->second;
}

// A view that already has a widget, adapted or not, answers with that one, so no view is adopted
// twice. A new adapter is not owned by the caller alone: it deletes itself when its view is
// destroyed.
IWidget* GetOrAdaptWidget(void* pNativeView)
{
    CX11View* pView = CX11View::FromHandle(pNativeView);
    if (!pView)
        return nullptr;
    if (CWidgetBase* pWidget = CWidgetBase::FromView(pView))
        return pWidget;
    auto* pAdapter = new CWidgetAdapter(pView);
    if (!pAdapter->IsCreated())
    {
        delete pAdapter;
        return nullptr;
    }
    return pAdapter;
}

// Joins the registry only if the adoption worked; the size and position kept here are the first
// known ones.
CWidgetAdapter::CWidgetAdapter(void* pNativeView)
{
    Adopt(pNativeView);
    if (m_pView)
    {
        m_LastKnownSize = GetSize();
        m_LastKnownPosition = GetPosition();
        CAdaptedViewRegistry::Add(this);
    }
}

CWidgetAdapter::~CWidgetAdapter()
{
    // Whether detached or not, a deleted adapter must not stay in the module's list.
    CAdaptedViewRegistry::Remove(this);
    Detach();
}

// Switches the view to a class derived from its present one, so that its messages reach the
// adapter while the old behaviour stays available as the superclass. Does nothing for a view that
// already has a widget.
void CWidgetAdapter::Adopt(void* pNativeView)
{
    CX11View* pView = CX11View::FromHandle(pNativeView);
    if (!pView || CWidgetBase::FromView(pView))
        return;
    CX11Class* pPriorClass = pView->GetClass();
    CX11Class* pClass = GetNativeClass(pPriorClass, kAdapterBaseName);
    if (!pClass)
        return;
    m_pView = pView;
    // Asked before the class is switched, so the answer is the view's own and not the adapter's.
    m_bCanBecomeKeyView = pView->Send(kX11SelectorCanBecomeKeyView) != 0;
    pView->SetClass(pClass);
    AttachToCurrentThread();
    StartTracking();
    {
        SAdoptedViews& views = AdoptedViews();
        CLockGuard guard(views.lock);
        views.map[pView] = this;
    }
    Private::WatchForeignWindow(pView, true);
}

void CWidgetAdapter::Unadopt()
{
    CX11View* pView = CX11View::FromHandle(m_pView);
    if (!pView)
        return;
    if (m_pNativeSuperclass)
        pView->SetClass(m_pNativeSuperclass);
    SAdoptedViews& views = AdoptedViews();
    CLockGuard guard(views.lock);
    auto it = views.map.find(pView);
    // Only this adapter's own entry is removed, never one that another adapter holds for the same
    // view.
    if (it != views.map.end() && it->second == this)
        views.map.erase(it);
}

// The view is forgotten last because the steps before it still need it. Without a view the call
// does nothing, so the destructor can always make it.
void CWidgetAdapter::Detach()
{
    CX11View* pView = CX11View::FromHandle(m_pView);
    if (!pView)
        return;
    StopTracking();
    Private::WatchForeignWindow(pView, false);
    Unadopt();
    ForgetView();
}

void CWidgetAdapter::OnNativeDestroyed(INativeEvent& nativeEvent)
{
    CX11Class* pPriorClass = m_pNativeSuperclass;
    Unadopt();
    // The base handling runs the prior class's dealloc through the remembered superclass.
    m_pNativeSuperclass = pPriorClass;
    CWidgetBase::OnNativeDestroyed(nativeEvent);
    ForgetView();
    CAdaptedViewRegistry::Remove(this);
    // The destructor runs its clean-up again and finds nothing left to do. No member may be
    // touched after this line.
    delete this;
}

// Three children lead to Move(2). With none, or without a view, Move(-1) gives false.
bool CWidgetIterator::Last()
{
    CX11View* pView = m_pWidget ? CX11View::FromHandle(m_pWidget->GetNativeHandle()) : nullptr;
    int32_t count = 0;
    if (pView)
        count = Private::IsForeignView(pView) ? int32_t(Private::QueryWindowChildren(pView).size())
                                              : int32_t(pView->GetSubviews().size());
    return Move(count - 1);
}

bool CWidgetIterator::Move(int32_t index)
{
    m_Index = index;
    m_pCurrent = nullptr;
    CX11View* pView = m_pWidget ? CX11View::FromHandle(m_pWidget->GetNativeHandle()) : nullptr;
    if (!pView || index < 0)
        return false;
    // A foreign window's children are queried from X on each call and may have changed since Last
    // counted them, hence the new bounds check. An index past the end leaves no current widget.
    if (Private::IsForeignView(pView))
    {
        const std::vector<CX11View*> children = Private::QueryWindowChildren(pView);
        if (size_t(index) < children.size())
            m_pCurrent = GetOrAdaptWidget(children[size_t(index)]);
    }
    else if (size_t(index) < pView->GetSubviews().size())
        m_pCurrent = GetOrAdaptWidget(pView->GetSubviews()[size_t(index)]);
    return m_pCurrent != nullptr;
}

}  // namespace Tarsk::GUI

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/ThreadInvoker.h"
#include "gui/IsolationWidget.h"
#include "gui/WidgetAdapter.h"
#include "gui/x11/OSXGUIUtils.h"
#include "gui/x11/OSXNativeHelpers.h"
#include "gui/x11/X11Class.h"
#include "gui/x11/X11SystemClasses.h"
#include "gui/x11/X11View.h"
#include "gui/x11/X11ViewHost.h"
#include "tests/gui/WidgetTestSupport.h"

// Xlib after GoogleTest.
#include <X11/Xlib.h>

using Tarsk::Core::C2DRectangle;
using namespace Tarsk::GUI;
using namespace WidgetTest;

namespace
{

using WidgetAdapter = WidgetOnScreen;

CX11View* ViewOf(IWidget* pWidget)
{
    return CX11View::FromObject(static_cast<CX11Object*>(pWidget->GetNativeHandle()));
}

}  // namespace

TEST_F(WidgetAdapter, HostWindowIsTheRootsParentThroughOneAdapter)
{
    CIsolationWidget* pRoot = MakeRoot();
    IWidget* pParent = pRoot->GetParent();
    ASSERT_NE(pParent, nullptr);
    EXPECT_EQ(pParent, m_pHostWidget);
    EXPECT_EQ(pRoot->GetParent(), pParent);
    auto* pAdapter = dynamic_cast<CWidgetAdapter*>(pParent);
    ASSERT_NE(pAdapter, nullptr);
    EXPECT_EQ(FindAdapter(m_pHostView), pAdapter);
    EXPECT_EQ(pAdapter->GetSize(), Tarsk::Core::C2DSize(300, 200));
    // The host's view keeps its own behaviour under a class of ours.
    const std::string adoptedClass = m_pHostView->GetClass()->GetName();
    EXPECT_EQ(adoptedClass.rfind("GUIWidgetAdapter", 0), 0u) << adoptedClass;
    EXPECT_EQ(adoptedClass.substr(adoptedClass.size() - 7), "_NSView");
    // Asking the adapter's view for a widget answers the adapter, never a second one.
    EXPECT_EQ(GetOrAdaptWidget(m_pHostView), pAdapter);

    pAdapter->Detach();
    EXPECT_FALSE(pAdapter->IsCreated());
    EXPECT_STREQ(m_pHostView->GetClass()->GetName(), kX11ViewClassName);
    EXPECT_EQ(FindAdapter(m_pHostView), nullptr);
    const size_t adapters = CAdaptedViewRegistry::GetCount();
    delete pAdapter;  // touches no view, and leaves the module's list
    EXPECT_EQ(CAdaptedViewRegistry::GetCount(), adapters - 1);

    m_pHostWidget = pRoot->GetParent();
    ASSERT_NE(m_pHostWidget, nullptr);
    EXPECT_NE(dynamic_cast<CWidgetAdapter*>(m_pHostWidget), nullptr);
}

TEST_F(WidgetAdapter, IteratorWalksTheSubviewsAskingAnewOnEveryMove)
{
    CIsolationWidget* pRoot = MakeRoot();
    CShowWidget* pFirst = MakeShow(pRoot, C2DRectangle(0, 0, 10, 10), nullptr);
    CShowWidget* pSecond = MakeShow(pRoot, C2DRectangle(10, 0, 10, 10), nullptr);
    CShowWidget* pThird = MakeShow(pRoot, C2DRectangle(20, 0, 10, 10), nullptr);
    std::unique_ptr<IWidgetIterator> pIterator(pRoot->CreateChildrenIterator());
    auto* pWalker = dynamic_cast<CWidgetIterator*>(pIterator.get());
    ASSERT_NE(pWalker, nullptr);
    EXPECT_TRUE(pWalker->IsDone());  // nothing before First

    EXPECT_TRUE(pWalker->First());
    EXPECT_EQ(pWalker->GetCurrent(), pFirst);
    EXPECT_TRUE(pWalker->Next());
    EXPECT_EQ(pWalker->GetCurrent(), pSecond);
    EXPECT_TRUE(pWalker->Next());
    EXPECT_EQ(pWalker->GetCurrent(), pThird);
    EXPECT_FALSE(pWalker->Next());
    EXPECT_TRUE(pWalker->IsDone());
    EXPECT_EQ(pWalker->GetCurrent(), nullptr);

    EXPECT_TRUE(pWalker->Last());
    EXPECT_EQ(pWalker->GetCurrent(), pThird);
    EXPECT_TRUE(pWalker->Previous());
    EXPECT_EQ(pWalker->GetCurrent(), pSecond);
    // A view taken away between two moves is no longer seen: the second child is now the first.
    pFirst->DestroyNative();
    EXPECT_TRUE(pWalker->Previous());
    EXPECT_EQ(pWalker->GetCurrent(), pSecond);
    EXPECT_FALSE(pWalker->Previous());
    EXPECT_TRUE(pWalker->IsDone());

    // Foreign children come from the X server: the host's window holds the root's window.
    std::unique_ptr<IWidgetIterator> pHostChildren(m_pHostWidget->CreateChildrenIterator());
    EXPECT_TRUE(pHostChildren->First());
    EXPECT_EQ(pHostChildren->GetCurrent(), pRoot);
    EXPECT_FALSE(pHostChildren->Next());

    // Without a view there is nothing to walk.
    auto* pLoose = Keep(new CCustomWidget);
    std::unique_ptr<IWidgetIterator> pNone(pLoose->CreateChildrenIterator());
    EXPECT_FALSE(pNone->First());
    EXPECT_TRUE(pNone->IsDone());
}

TEST_F(WidgetAdapter, DestroyedHostWindowEndsTheAdapterAndTheEditorsViews)
{
    CIsolationWidget* pRoot = MakeRoot();
    CShowWidget* pChild = MakeShow(pRoot, C2DRectangle(0, 0, 10, 10), nullptr);
    CCounter& adapterDestroyed = Counter();
    CCounter& adapterDeleted = Counter();
    CCounter& rootDestroyed = Counter();
    CCounter& childDestroyed = Counter();
    m_pHostWidget->GetNativeDestroyedEvent().AddListener(adapterDestroyed);
    dynamic_cast<CWidgetRoot*>(m_pHostWidget)->GetDeletedEvent().AddListener(adapterDeleted);
    pRoot->GetNativeDestroyedEvent().AddListener(rootDestroyed);
    pChild->GetNativeDestroyedEvent().AddListener(childDestroyed);

    XDestroyWindow(m_pHostDisplay, m_Host);
    XSync(m_pHostDisplay, False);
    const unsigned long host = m_Host;
    m_Host = 0;
    m_pHostWidget = nullptr;
    ASSERT_TRUE(PumpUntil([host] { return Private::FindForeignView(host) == nullptr; }));
    EXPECT_EQ(adapterDestroyed.count, 1);
    EXPECT_EQ(adapterDeleted.count, 1);
    EXPECT_EQ(rootDestroyed.count, 1);
    EXPECT_EQ(childDestroyed.count, 1);
    EXPECT_FALSE(pRoot->IsCreated());
    EXPECT_FALSE(pChild->IsCreated());
    EXPECT_EQ(FindAdapter(m_pHostView), nullptr);

    // Creating again under a parent without a view fails cleanly.
    EXPECT_FALSE(pChild->Create(pRoot));
    EXPECT_FALSE(pRoot->CreateChild(nullptr));
}

TEST_F(WidgetAdapter, WindowThatVanishedBeforeAdoptionIsTakenAsDestroyed)
{
    const unsigned long other = XCreateSimpleWindow(m_pHostDisplay, DefaultRootWindow(m_pHostDisplay), 0, 0, 20, 20, 0, 0, 0);
    XSync(m_pHostDisplay, False);
    CX11View* pRecord = Private::GetForeignView(other);
    ASSERT_NE(pRecord, nullptr);
    XDestroyWindow(m_pHostDisplay, other);
    XSync(m_pHostDisplay, False);

    IWidget* pAdapter = GetOrAdaptWidget(pRecord);
    ASSERT_NE(pAdapter, nullptr);
    CCounter& destroyed = Counter();
    pAdapter->GetNativeDestroyedEvent().AddListener(destroyed);
    EXPECT_TRUE(PumpUntil([other] { return Private::FindForeignView(other) == nullptr; }));
    EXPECT_EQ(destroyed.count, 1);
    // A window that is gone gets no record at all.
    EXPECT_EQ(Private::GetForeignView(other), nullptr);
}

TEST_F(WidgetAdapter, ClassRecordsPerKindAndSuperclass)
{
    CCustomWidget first, second;
    CX11Class* pView = OSXGUIUtils::GetClassByName(kX11ViewClassName);
    CX11Class* pControl = OSXGUIUtils::GetClassByName(kX11ControlClassName);
    CX11Class* pOverView = first.GetNativeClass(pView, "WidgetTestKind");
    CX11Class* pOverControl = second.GetNativeClass(pControl, "WidgetTestKind");
    ASSERT_NE(pOverView, nullptr);
    ASSERT_NE(pOverControl, nullptr);
    EXPECT_NE(pOverView, pOverControl);
    EXPECT_EQ(pOverView->GetSuperclass(), pView);
    EXPECT_EQ(pOverControl->GetSuperclass(), pControl);
    EXPECT_EQ(second.GetNativeClass(pView, "WidgetTestKind"), pOverView);
    EXPECT_EQ(first.GetNativeSuperclass(), pView);

    // Every plain widget of the module shares one class with the module's suffix.
    CIsolationWidget* pRoot = MakeRoot();
    CShowWidget* pCustom = MakeShow(pRoot, C2DRectangle(0, 0, 5, 5), nullptr);
    EXPECT_EQ(ViewOf(pRoot)->GetClass(), ViewOf(pCustom)->GetClass());
    const std::string name = ViewOf(pRoot)->GetClass()->GetName();
    EXPECT_EQ(name, "CWidget" + OSXGUIUtils::GetModuleClassSuffix() + "_NSView");
}

TEST_F(WidgetAdapter, DeletingAnAdapterGivesTheViewBackInsteadOfEndingIt)
{
    CIsolationWidget* pRoot = MakeRoot();
    const size_t adapters = CAdaptedViewRegistry::GetCount();
    delete m_pHostWidget;
    m_pHostWidget = nullptr;
    EXPECT_EQ(CAdaptedViewRegistry::GetCount(), adapters - 1);
    // The host's view and the editor's views below it live on with their own behaviour.
    EXPECT_EQ(Private::FindForeignView(m_Host), m_pHostView);
    EXPECT_STREQ(m_pHostView->GetClass()->GetName(), kX11ViewClassName);
    EXPECT_TRUE(pRoot->IsCreated());
    m_pHostWidget = pRoot->GetParent();
    EXPECT_NE(m_pHostWidget, nullptr);
}

// The server hands a gone window's id out again: a host's new connection gets the ids its closed one had.
// The news of the old window's end, read only after the editor adopted the new window with that id (on a
// loaded machine it may come that late), must leave the new window's editor alone, whether the old
// window went after the editor let go of it or while the editor still watched it.
TEST_F(WidgetAdapter, NewsOfAGoneHostWindowLeavesTheEditorInTheNextWindowWithItsIdAlone)
{
    for (const bool bGoneWhileWatched : {false, true})
    {
        SCOPED_TRACE(bGoneWhileWatched ? "gone while watched" : "gone after the editor let go");
        Display* pFirst = XOpenDisplay(nullptr);
        ASSERT_NE(pFirst, nullptr);
        const Window old = XCreateSimpleWindow(pFirst, DefaultRootWindow(pFirst), 0, 0, 120, 80, 0, 0, 0);
        XSync(pFirst, False);
        CX11View* pOld = Private::GetForeignView(old);
        ASSERT_NE(pOld, nullptr);
        Private::WatchForeignWindow(pOld, true);
        if (bGoneWhileWatched)
        {
            XDestroyWindow(pFirst, old);
            XSync(pFirst, False);
        }
        // The editor closes; no loop pass reads the news before the next window is adopted.
        Private::ForgetForeignView(old);
        XCloseDisplay(pFirst);

        Display* pSecond = XOpenDisplay(nullptr);
        ASSERT_NE(pSecond, nullptr);
        const Window reused = XCreateSimpleWindow(pSecond, DefaultRootWindow(pSecond), 0, 0, 120, 80, 0, 0, 0);
        XMapWindow(pSecond, reused);
        XSync(pSecond, False);
        ASSERT_EQ(reused, old) << "the server no longer reuses ids: nothing to show";
        CX11View* pHostView = Private::GetForeignView(reused);
        ASSERT_NE(pHostView, nullptr);
        IWidget* pHost = GetOrAdaptWidget(pHostView);
        ASSERT_NE(pHost, nullptr);
        auto* pRoot = Keep(new CIsolationWidget);
        pRoot->SetSize(Tarsk::Core::C2DSize(120, 80));
        ASSERT_TRUE(pRoot->Create(pHost));

        // The news is read and dispatched: the editor keeps its views, and work posted to it runs.
        CCounter& posted = Counter();
        ASSERT_TRUE(pRoot->GetThreadInvoker()->InvokeAsync(&posted, 0));
        EXPECT_TRUE(PumpUntil([&posted] { return posted.count == 1; }, 50));
        Pump(5);
        EXPECT_EQ(Private::FindForeignView(reused), pHostView);
        EXPECT_TRUE(pRoot->IsCreated());
        EXPECT_TRUE(pRoot->GetThreadInvoker()->IsInvokerThread());

        // The new window's own end still ends the editor's views.
        XDestroyWindow(pSecond, reused);
        XSync(pSecond, False);
        EXPECT_TRUE(PumpUntil([reused] { return Private::FindForeignView(reused) == nullptr; }));
        EXPECT_FALSE(pRoot->IsCreated());
        XCloseDisplay(pSecond);
    }
}

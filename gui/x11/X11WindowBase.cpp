// The native side of the toolkit's windows: the run-time window class and its methods, the X window
// with its content view and back buffer, window-manager hints for the style, the close request, owner
// observation, modal runs and keys that no view took.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gui/GUIUtils.h"
#include "gui/LightWidget.h"
#include "gui/WidgetAdapter.h"
#include "gui/WidgetBase.h"
#include "gui/Window.h"
#include "gui/graphics/NativeFont.h"
#include "gui/x11/OSXGUIUtils.h"
#include "gui/x11/OSXNativeEvents.h"
#include "gui/x11/OSXThreadInvoker.h"
#include "gui/x11/OSXTimerProvider.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11Modality.h"
#include "gui/x11/X11SystemClasses.h"
#include "gui/x11/X11View.h"
#include "gui/x11/X11ViewHost.h"
#include "gui/x11/X11Window.h"
#include "gui/x11/X11WindowAnchor.h"

namespace Tarsk::GUI
{

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;
using Tarsk::Core::C2DSize;
using namespace Private;
namespace Native = OSXGUIUtils;

namespace
{

// The classes made in CreateNativeClass carry this instance variable. It is cleared together with
// the framework pointer when a window is detached; the lookups below go through GetFrameworkWindow
// and do not read it.
const char* const kWindowIvar = "m_GUIWindowBaseMember";
const char* const kContentViewBaseName = "CWindowBase_ContentView";
const char* const kWillCloseSelector = "CWindowBase_OnWillClose:";
const char* const kParentWillCloseSelector = "CWindowBase_OnParentWillClose:";
const char* const kResizedSelector = "CWindowBase_OnResized:";
const char* const kMovedSelector = "CWindowBase_OnMoved:";
const char* const kOwningWindowSelector = "CWindowBase_GetOwningWindow";
const char* const kBecomeKeySelector = "becomeKeyWindow";
const char* const kResignKeySelector = "resignKeyWindow";

// Motif window-manager hints: which functions and decorations the window offers.
enum : unsigned long
{
    // The first two bits go into the first word of the property and say which of the next two
    // words count: the functions, then the decorations. Bit 1 of those two words is left out on
    // purpose, as in Motif it means "all" and turns the other bits into exceptions.
    kMwmHintsFunctions = 1,
    kMwmHintsDecorations = 2,
    kMwmFuncResize = 2,
    kMwmFuncMove = 4,
    kMwmFuncMinimize = 8,
    kMwmFuncMaximize = 16,
    kMwmFuncClose = 32,
    kMwmDecorBorder = 2,
    kMwmDecorResizeH = 4,
    kMwmDecorTitle = 8,
    kMwmDecorMenu = 16,
    kMwmDecorMinimize = 32,
    kMwmDecorMaximize = 64,
};

// The handle is read as a CX11Object pointer, which is why methods that hand out windows or views
// as void pointers cast them to that base first. Null gives null.
CX11Window* AsWindow(void* pHandle)
{
    return pHandle ? CX11Window::FromObject(static_cast<CX11Object*>(pHandle)) : nullptr;
}

// Whether the record still exists (callbacks may close windows).
bool IsAlive(CX11Window* pWindow, TX11WindowId window)
{
    // The pointer is only compared, not followed, so it may already dangle. The X id must have
    // been read while the record existed.
    return pWindow && CX11Window::FromX11Window(window) == pWindow;
}

// False makes the server create an atom it does not know yet, so a name nobody used before still
// gets a valid atom.
Atom Intern(Display* pDisplay, const char* name)
{
    return XInternAtom(pDisplay, name, False);
}

}  // namespace

// The window class's methods and the X events of the window ----------------------------------------------

struct SWindowBaseNative
{
    // The framework pointer was stored as an IWindow, so it must be read back as one before the
    // cast down to CWindowBase. The answer is null once the window was detached, which happens
    // before the native record goes, so callers have to handle null.
    static CWindowBase* Window(CX11Object* pReceiver)
    {
        CX11Window* pWindow = CX11Window::FromObject(pReceiver);
        if (!pWindow || !pWindow->GetFrameworkWindow())
            return nullptr;
        return dynamic_cast<CWindowBase*>(static_cast<IWindow*>(pWindow->GetFrameworkWindow()));
    }

    static intptr_t Key(CX11Object* pReceiver, const char* selector, void* pArgument)
    {
        CWindowBase* pFramework = Window(pReceiver);
        if (!pFramework || !pArgument)
            return 0;
        COSXNativeNSEvent event(pReceiver, selector, static_cast<XEvent*>(pArgument));
        pFramework->OnNativeKey(event);
        return 0;
    }

    static intptr_t AcceptsFirstResponder(CX11Object* pReceiver, const char* selector, void*)
    {
        CWindowBase* pFramework = Window(pReceiver);
        if (!pFramework)
            return 0;
        // The event carries the answer: the virtual method, or the superclass it falls back to,
        // leaves a result in it, and that result goes back to the sender.
        COSXNativeBoolReturnEvent event(pReceiver, selector);
        pFramework->OnAcceptsFirstResponder(event);
        return event.GetResult();
    }

    static intptr_t CanBecomeKeyWindow(CX11Object* pReceiver, const char* selector, void*)
    {
        CWindowBase* pFramework = Window(pReceiver);
        if (!pFramework)
            return 0;
        COSXNativeBoolReturnEvent event(pReceiver, selector);
        pFramework->OnCanBecomeKeyWindow(event);
        return event.GetResult();
    }

    static intptr_t KeyStatus(CX11Object* pReceiver, const char* selector, void*)
    {
        // Here the superclass runs first and the listeners follow, so they are told after the
        // native class has handled the change. The framework window is looked up only after that
        // call. Gaining and losing the keys both end here.
        CX11Class* pClass = pReceiver->GetClass();
        if (pClass && pClass->GetSuperclass())
            SendToClass(pClass->GetSuperclass(), pReceiver, selector);
        if (CWindowBase* pFramework = Window(pReceiver))
            pFramework->m_FocusChangedEvent.Notify();
        return 0;
    }

    // Answers whether the window may close.
    static intptr_t ShouldClose(CX11Object* pReceiver, const char* selector, void* pArgument)
    {
        // A record with no framework window has nobody to object, so it may close.
        CWindowBase* pFramework = Window(pReceiver);
        if (!pFramework)
            return 1;
        COSXNativeShouldCloseEvent event(pReceiver, selector, static_cast<CX11Object*>(pArgument));
        return pFramework->HandleCloseRequest(event);
    }

    static intptr_t WillClose(CX11Object* pReceiver, const char*, void*)
    {
        if (CWindowBase* pFramework = Window(pReceiver))
            pFramework->HandleWillClose();
        return 0;
    }

    static intptr_t ParentWillClose(CX11Object* pReceiver, const char*, void*)
    {
        // A window goes with its owner, unanswered.
        if (CWindowBase* pFramework = Window(pReceiver))
            pFramework->Dismiss();
        return 0;
    }

    static intptr_t Resized(CX11Object* pReceiver, const char*, void*)
    {
        CWindowBase* pFramework = Window(pReceiver);
        if (!pFramework)
            return 0;
        // The copy of the shared flag outlives the window object, whose destructor sets it to
        // false. Any listener may delete the window, so after each call the flag decides whether
        // pFramework may still be touched.
        auto pAlive = pFramework->m_pAlive;
        pFramework->GetSize();
        pFramework->GetPosition();
        pFramework->OnResized();
        if (!*pAlive)
            return 0;
        pFramework->m_FrameChangedEvent.Notify();
        if (!*pAlive)
            return 0;
        pFramework->m_SizeChangedEvent.Notify();
        if (!*pAlive)
            return 0;
        CDummyEvent event;
        pFramework->m_NativeEvent.Notify(event);
        return 0;
    }

    // Same pattern as Resized, without the size event: a window that only moved does not tell its
    // size listeners.
    static intptr_t Moved(CX11Object* pReceiver, const char*, void*)
    {
        CWindowBase* pFramework = Window(pReceiver);
        if (!pFramework)
            return 0;
        auto pAlive = pFramework->m_pAlive;
        pFramework->GetPosition();
        pFramework->OnMoved();
        if (!*pAlive)
            return 0;
        pFramework->m_FrameChangedEvent.Notify();
        if (!*pAlive)
            return 0;
        CDummyEvent event;
        pFramework->m_NativeEvent.Notify(event);
        return 0;
    }

    // The record went without a close (destroyed through the facade): the window is closed now.
    static intptr_t Dealloc(CX11Object* pReceiver, const char* selector, void*)
    {
        // No framework window means that the close already went through OnNativeClosed or the
        // destructor, which cut the link. Only the superclass's part is left to run.
        CWindowBase* pFramework = Window(pReceiver);
        if (!pFramework)
        {
            CX11Class* pClass = pReceiver->GetClass();
            return pClass && pClass->GetSuperclass() ? SendToClass(pClass->GetSuperclass(), pReceiver, selector) : 0;
        }
        // The record stops observing its owner before it goes, so that the owner's close has no
        // dead observer to call.
        if (auto* pWindow = CX11Window::FromObject(pReceiver))
            pWindow->ObserveWillClose(nullptr);
        // This event carries the dealloc selector, and OnNativeClosed ends by handing its event to
        // the superclass. So the superclass's part runs on this path too.
        COSXNativeEvent event(pReceiver, selector);
        pFramework->OnNativeClosed(event);
        return 0;
    }

    static intptr_t OwningWindow(CX11Object* pReceiver, const char*, void*)
    {
        CWindowBase* pFramework = Window(pReceiver);
        return pFramework ? reinterpret_cast<intptr_t>(pFramework->GetParentWindow()) : 0;
    }

    // Content view: keys that went up the whole view tree reach the window.
    static intptr_t ContentKey(CX11Object* pReceiver, const char* selector, void* pArgument)
    {
        // Only the window's own content view passes keys on; the comparison keeps any other view
        // of this class from sending the same key to the window a second time.
        CX11View* pView = CX11View::FromObject(pReceiver);
        CX11Window* pWindow = pView ? CX11Window::FromX11Window(pView->GetX11Window()) : nullptr;
        if (pWindow && pWindow->GetContentView() == pView)
            pWindow->Send(selector, pArgument);
        return 0;
    }
    static intptr_t Ignore(CX11Object*, const char*, void*) { return 0; }

    // The window's background under whatever the content widget leaves uncovered.
    static intptr_t ContentDraw(CX11Object*, const char*, void*)
    {
        Tarsk::Graphics::CPaintContext* pContext = CX11ViewHost::GetCurrentPaintContext();
        if (!pContext || !pContext->pTarget)
            return 0;
        // The colour is packed with red in the lowest byte, then green, then blue. For 0xF0E0D0
        // that gives red 0xD0 (208 / 255, about 0.82), green 0xE0 (about 0.88) and blue 0xF0
        // (about 0.94).
        const uint32_t colour = Native::GetSystemColor(kSystemColorWindowBackground);
        cairo_t* cr = cairo_create(pContext->pTarget);
        // The target may be larger than this view; after the shift the damage rectangles can be
        // added in the view's own coordinates.
        cairo_translate(cr, pContext->origin.x, pContext->origin.y);
        if (pContext->pDamage)
        {
            // The rectangles are gathered into one path and clipped once; clipping inside the loop
            // would intersect them and leave nothing for two separate ones. An empty region leaves
            // an empty clip, so nothing is painted, while no region at all paints without a clip.
            for (int i = 0, n = cairo_region_num_rectangles(pContext->pDamage); i < n; ++i)
            {
                cairo_rectangle_int_t r;
                cairo_region_get_rectangle(pContext->pDamage, i, &r);
                cairo_rectangle(cr, r.x, r.y, r.width, r.height);
            }
            cairo_clip(cr);
        }
        cairo_set_source_rgb(cr, (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                             ((colour >> 16) & 0xFF) / 255.0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_mark_dirty(pContext->pTarget);
        return 0;
    }

    static CX11Class* ContentViewClass()
    {
        // The name comes as an array the caller must delete, so it is copied at once and freed
        // before any return. The class is made on the first call and found by name after that.
        char* moduleName = Native::MakeModuleClassName(kContentViewBaseName);
        const std::string name = moduleName;
        delete[] moduleName;
        if (CX11Class* pClass = Native::GetClassByName(name.c_str()))
            return pClass;
        CX11Class* pClass = Native::AllocateClass(name.c_str(), kX11ViewClassName);
        if (!pClass)
            return nullptr;
        pClass->AddMethod("keyDown:", ContentKey);
        pClass->AddMethod("keyUp:", ContentKey);
        // Changes of the modifier keys end at the content view and are not passed to the window,
        // unlike key presses and releases.
        pClass->AddMethod("flagsChanged:", Ignore);
        pClass->AddMethod(kX11SelectorDrawRect, ContentDraw);
        // The view may call itself opaque because ContentDraw fills the whole damaged area with a
        // solid colour.
        pClass->AddMethod(kX11SelectorIsOpaque, [](CX11Object*, const char*, void*) -> intptr_t { return 1; });
        Native::RegisterClass(pClass);
        return pClass;
    }
};

namespace
{

// The window's own X events, then the content view's host.
class CWindowEventHandler : public IX11EventHandler
{
public:
    void OnX11Event(XEvent& event) override
    {
        const Window window = event.xany.window;
        // The host handles the event first and its callbacks may close the window. The record is
        // therefore looked up by id only afterwards.
        if (CX11ViewHost* pHost = CX11ViewHost::FromWindow(window))
            pHost->OnX11Event(event);
        CX11Window* pWindow = CX11Window::FromX11Window(window);
        if (!pWindow)
            return;
        switch (event.type)
        {
        case ClientMessage:
            // The window manager's close button arrives as a WM_PROTOCOLS message whose first data
            // word names the protocol; other protocols are ignored.
            if (event.xclient.message_type == Intern(event.xany.display, "WM_PROTOCOLS") &&
                Atom(event.xclient.data.l[0]) == Intern(event.xany.display, "WM_DELETE_WINDOW"))
            {
                // Asking runs listeners that may destroy the window themselves, so a yes alone is
                // not enough: the record must still be there before it is closed.
                if (pWindow->Send(kX11SelectorWindowShouldClose, pWindow) && IsAlive(pWindow, window))
                    CloseNativeWindow(pWindow);
            }
            break;
        case ConfigureNotify:
            // The event can also report a child to its parent. Then the two window fields differ,
            // and the child's geometry must not be taken for the window's.
            if (event.xconfigure.window == window)
            {
                const C2DSize size(event.xconfigure.width, event.xconfigure.height);
                const C2DPoint position(event.xconfigure.x, event.xconfigure.y);
                // Both comparisons are made and the entry is written before anything is sent,
                // because a callback may close the window and erase the entry that last refers to.
                // With 400 x 300 at (10, 10) stored, an event for 400 x 300 at (50, 10) sends only
                // the moved selector; a repeated event sends nothing.
                SFrame& last = Frames()[window];
                const bool bResized = last.size != size, bMoved = last.position != position;
                last.size = size;
                last.position = position;
                if (bResized)
                    pWindow->Send(kResizedSelector);
                if (bMoved && IsAlive(pWindow, window))
                    pWindow->Send(kMovedSelector);
            }
            break;
        case FocusIn:
        case FocusOut:
            // NotifyInferior means the focus moved between the window and one of its own child
            // windows, and NotifyPointer that it merely follows the pointer. Neither changes
            // whether this window has the keys.
            if (event.xfocus.detail != NotifyPointer && event.xfocus.detail != NotifyInferior)
                pWindow->Send(event.type == FocusIn ? kBecomeKeySelector : kResignKeySelector);
            break;
        case MapNotify:
            // Centred on the screen before it had a frame: centred with its frame now, which the window
            // manager has put around it (nothing moves without one).
            if (pWindow->IsCentredWhenFramed())
            {
                // Cleared before the move, so the window is centred once and a later map leaves it
                // where the user put it.
                pWindow->SetCentredWhenFramed(false);
                const C2DSize frame = Native::GetWindowSize(pWindow);
                if (frame != Native::GetWindowClientSize(pWindow))
                    Native::SetWindowPosition(pWindow, Private::CentreInWorkArea(frame));
            }
            // Asked for the keys before it could take them.
            if (pWindow->IsFocusedOnMap())
            {
                pWindow->SetFocusedOnMap(false);
                Native::MakeWindowKey(pWindow);
            }
            break;
        case DestroyNotify:
            // The X window is gone on the server, so its stored frame goes too; a later window
            // that gets the same id must not be compared with it.
            Frames().erase(window);
            break;
        default:
            break;
        }
    }

    // Tells the observers and the window that it closes, then destroys it.
    static void CloseNativeWindow(CX11Window* pWindow)
    {
        // The id is kept because any message below may destroy the record, after which only the id
        // can tell whether it is still there.
        const Window window = pWindow->GetX11Window();
        // Windows that observe this one go first: each gets the parent-will-close message and
        // dismisses itself while its owner still exists. If one of them takes this window down as
        // well, the work is done and the loop ends.
        for (CX11Window* pObserver : pWindow->TakeWillCloseObservers())
        {
            const TX11WindowId observerWindow = pObserver->GetX11Window();
            if (IsAlive(pObserver, observerWindow))
                pObserver->Send(kParentWillCloseSelector, pWindow);
            if (!IsAlive(pWindow, window))
                return;
        }
        // This message runs HandleWillClose, which notifies the listeners and detaches the
        // framework window. When DestroyWindow then releases the record, Dealloc finds no
        // framework window and the listeners are not told twice.
        pWindow->Send(kWillCloseSelector);
        if (IsAlive(pWindow, window))
        {
            Frames().erase(window);
            Native::DestroyWindow(pWindow);
        }
    }

    struct SFrame
    {
        C2DSize size;
        C2DPoint position;
    };
    // Last known geometry by X id, shared by all windows of the toolkit. Entries appear with the
    // first ConfigureNotify and go in CloseNativeWindow or on DestroyNotify.
    static std::map<Window, SFrame>& Frames()
    {
        static std::map<Window, SFrame> frames;
        return frames;
    }
};

// One handler serves all windows: it finds the record from the event's window id and keeps no
// state of its own beyond Frames. CreateWindow registers its address with the event loop.
CWindowEventHandler s_WindowHandler;

}  // namespace

// CWindowBase ------------------------------------------------------------------------------------------

CWindowBase::CWindowBase()
    : m_pTimerProvider(std::make_unique<COSXTimerProvider>()),
      m_pThreadInvoker(std::make_unique<COSXThreadInvoker>()),
      m_pAlive(std::make_shared<bool>(true))
{
}

CWindowBase::~CWindowBase()
{
    *m_pAlive = false;
    // Done whether or not a native window exists, so the modality list cannot keep a pointer to a
    // deleted window.
    Private::CX11Modality::Get().Remove(this);
    if (CX11Window* pWindow = AsWindow(m_pNativeWindow))
    {
        m_bModalRunning = false;
        m_bModalRequested = false;
        // The link is cut before the native close below, so the close messages find no
        // CWindowBase. No virtual method runs on a half-destroyed object, and m_ClosedEvent is not
        // notified for a window that is simply deleted. Windows that observe this one are still
        // told.
        if (pWindow->GetFrameworkWindow() == static_cast<IWindow*>(this))
        {
            pWindow->SetFrameworkWindow(nullptr);
            pWindow->SetIvar(kWindowIvar, nullptr);
            StopObserving();
        }
        m_pNativeWindow = nullptr;
        m_pNativeSuperclass = nullptr;
        Native::SetOwningWindow(pWindow, nullptr);
        CWindowEventHandler::CloseNativeWindow(pWindow);
    }
    m_pThreadInvoker.reset();
    m_pTimerProvider.reset();
}

Tarsk::System::ITimerProvider* CWindowBase::GetTimerProvider()
{
    return m_pTimerProvider.get();
}

Tarsk::System::IThreadInvoker* CWindowBase::GetThreadInvoker()
{
    return m_pThreadInvoker.get();
}

// Builds a subclass of pSuperclass whose methods lead into SWindowBaseNative. The caller must
// register it, and the name must not be taken yet. Selectors not added here keep the superclass's
// behaviour, and the virtual methods reach it through DefaultProc.
CX11Class* CWindowBase::CreateNativeClass(CX11Class* pSuperclass, const char* className)
{
    CX11Class* pClass = Native::AllocateClass(className, pSuperclass ? pSuperclass->GetName() : nullptr);
    if (!pClass)
        return nullptr;
    pClass->AddIvar(kWindowIvar);
    pClass->AddMethod("keyDown:", SWindowBaseNative::Key);
    pClass->AddMethod("keyUp:", SWindowBaseNative::Key);
    pClass->AddMethod(kX11SelectorAcceptsFirstResponder, SWindowBaseNative::AcceptsFirstResponder);
    pClass->AddMethod(kX11SelectorCanBecomeKeyWindow, SWindowBaseNative::CanBecomeKeyWindow);
    pClass->AddMethod(kBecomeKeySelector, SWindowBaseNative::KeyStatus);
    pClass->AddMethod(kResignKeySelector, SWindowBaseNative::KeyStatus);
    pClass->AddMethod(kX11SelectorWindowShouldClose, SWindowBaseNative::ShouldClose);
    pClass->AddMethod(kWillCloseSelector, SWindowBaseNative::WillClose);
    pClass->AddMethod(kParentWillCloseSelector, SWindowBaseNative::ParentWillClose);
    pClass->AddMethod(kResizedSelector, SWindowBaseNative::Resized);
    pClass->AddMethod(kMovedSelector, SWindowBaseNative::Moved);
    pClass->AddMethod(kOwningWindowSelector, SWindowBaseNative::OwningWindow);
    pClass->AddMethod(kX11SelectorDealloc, SWindowBaseNative::Dealloc);
    return pClass;
}

void CWindowBase::StartObserving()
{
    m_bObserving = true;
}

void CWindowBase::StopObserving()
{
    m_bObserving = false;
}

void* CWindowBase::GetContentView() const
{
    CX11Window* pWindow = AsWindow(m_pNativeWindow);
    return pWindow ? static_cast<CX11Object*>(pWindow->GetContentView()) : nullptr;
}

bool CWindowBase::CreateWindow(void* pOwnerWindow, CX11Class* pSuperclass, const char* baseName, uint32_t styleMask)
{
    // Creating again replaces the old window. The handle is tested once more afterwards, because a
    // listener of the close may have created a new window in the meantime; that one is kept and
    // this call fails.
    if (m_pNativeWindow)
        Destroy();
    if (m_pNativeWindow || !pSuperclass || !baseName || !LoadApplicationFramework())
        return false;
    CX11EventLoop& loop = CX11EventLoop::Get();
    Display* pDisplay = loop.GetDisplay();

    char* moduleName = Native::MakeModuleClassName(baseName);
    // The superclass's name is part of the class name, so a plain window and a panel made from the
    // same base name get two classes, each with the right parent. Later windows of the same kind
    // reuse the registered class.
    const std::string className = std::string(moduleName) + "_" + pSuperclass->GetName();
    delete[] moduleName;
    CX11Class* pClass = Native::GetClassByName(className.c_str());
    if (!pClass)
    {
        pClass = CreateNativeClass(pSuperclass, className.c_str());
        if (!pClass || !Native::RegisterClass(pClass))
            return false;
    }
    CX11Class* pContentClass = SWindowBaseNative::ContentViewClass();
    if (!pContentClass)
        return false;
    m_pNativeSuperclass = pSuperclass;

    // Without a window manager the frame is the content area.
    const C2DSize size(std::max(m_Size.width, 1), std::max(m_Size.height, 1));
    XSetWindowAttributes attributes;
    std::memset(&attributes, 0, sizeof(attributes));
    attributes.background_pixmap = 0;  // only our paint covers the window
    // On a resize the server keeps the old pixels at the top left instead of dropping them, so the
    // content does not vanish until the next paint.
    attributes.bit_gravity = NorthWestGravity;
    // XCreateWindow returns an id even when the server refuses the request, as errors arrive
    // later. XSync waits for them, and a changed error count shows that the id is worthless.
    const uint64_t errors = CX11EventLoop::GetErrorCount();
    const Window window = XCreateWindow(pDisplay, DefaultRootWindow(pDisplay), m_Position.x, m_Position.y,
                                        unsigned(size.width), unsigned(size.height), 0, CopyFromParent, InputOutput,
                                        CopyFromParent, CWBackPixmap | CWBitGravity, &attributes);
    XSync(pDisplay, False);
    if (!window || CX11EventLoop::GetErrorCount() != errors)
        return false;

    auto* pContent = new CX11View(pContentClass, C2DRectangle(m_Position, size));
    CX11ViewHost::AttachToWindow(pContent, window);
    auto* pWindow = new CX11Window(window, pContent, pClass);
    // From here on events reach the handler. The record exists already, so the lookup by id
    // succeeds.
    loop.RegisterWindow(window, &s_WindowHandler);

    // Without this protocol a window manager has no way to ask for a close and may cut the
    // program's connection to the server instead.
    Atom protocols[] = {Intern(pDisplay, "WM_DELETE_WINDOW")};
    XSetWMProtocols(pDisplay, window, protocols, 1);
    XWMHints* pHints = XAllocWMHints();
    if (pHints)
    {
        pHints->flags = InputHint;
        pHints->input = True;
        XSetWMHints(pDisplay, window, pHints);
        XFree(pHints);
    }
    XClassHint classHint;
    classHint.res_name = const_cast<char*>("tarsk");
    classHint.res_class = const_cast<char*>("Tarsk");
    XSetClassHint(pDisplay, window, &classHint);

    // The record is complete and attached before m_pNativeWindow is set, and only then do
    // ApplyStyle and SetParentWindow run: both do nothing for the window while that handle is
    // null.
    Native::SetWindowPosition(pWindow, m_Position);
    Native::AttachWindow(pWindow, static_cast<IWindow*>(this));
    m_pNativeWindow = pWindow;
    m_StyleMask = styleMask;
    m_RemovedButtons = 0;
    ApplyStyle();
    AttachToCurrentThread();

    auto pAlive = m_pAlive;
    StartObserving();
    SetParentWindow(pOwnerWindow, false);
    // Without an owner of ours the window belongs to the program whose window holds our editor.
    if (!AsWindow(pOwnerWindow))
        Private::ApplyAnchorTransientFor(window, Private::FindHolder(m_pHolderView));
    // A widget set before the window existed moves in now, at the top-left corner of the content
    // view. Its size does not change the window's here, unlike in SetContentWidget.
    if (IWidget* pContentWidget = m_ContentWidget.Get())
    {
        if (CX11View* pView = CX11View::FromObject(static_cast<CX11Object*>(pContentWidget->GetNativeHandle())))
        {
            Native::SetViewParent(pView, pContent);
            Native::SetViewPosition(pView, C2DPoint());
        }
    }
    Native::SetWindowTitle(pWindow, m_Title.GetCString());
    if (m_Opacity != 1.0f)
        Native::SetWindowAlpha(pWindow, m_Opacity);

    // The first point where the user's code runs with the window in place. Answering false takes
    // the window down again, unless the call already deleted it.
    COSXOpenEvent openEvent(C2DRectangle(m_Position, m_Size));
    if (!NotifyOpen(openEvent))
    {
        if (*pAlive)
            Destroy();
        return false;
    }
    // Mapped once its content is laid out: a window manager places and sizes a window by what it reads
    // when the window maps, and a window that maps as a point is placed as a point.
    if (*pAlive && m_pNativeWindow && m_bVisible && !Native::IsWindowVisible(m_pNativeWindow))
        Native::ShowWindow(m_pNativeWindow, true);
    // Asked to be modal before it existed.
    if (*pAlive && m_pNativeWindow && m_bModalRequested)
        BeginModal();
    // Showing the window and starting a modal run may both call back and close it, so success
    // means that it still exists now, not just that it was made.
    return *pAlive && m_pNativeWindow != nullptr;
}

// Writes all hints anew from the style mask and the removed buttons, so it can be called again
// after either changes. Needs the native window and does nothing before it exists.
void CWindowBase::ApplyStyle()
{
    CX11Window* pWindow = AsWindow(m_pNativeWindow);
    Display* pDisplay = CX11EventLoop::Get().GetDisplay();
    if (!pWindow || !pDisplay)
        return;
    const Window window = pWindow->GetX11Window();
    const bool bTitled = m_StyleMask & kStyleTitled;
    const bool bResizable = m_StyleMask & kStyleResizable;
    const bool bClose = (m_StyleMask & kStyleClosable) && !(m_RemovedButtons & (1u << kButtonClose));
    const bool bMinimize = (m_StyleMask & kStyleMiniaturizable) && !(m_RemovedButtons & (1u << kButtonMiniaturize));
    // There is no style bit for maximizing: a window that can be resized offers it until its zoom
    // button is removed.
    const bool bMaximize = bResizable && !(m_RemovedButtons & (1u << kButtonZoom));

    // The five words are flags, functions, decorations, input mode and status; the last two stay 0
    // as their flags are not set. A titled, closable window of fixed size gets functions 4 + 32 =
    // 36 and decorations 2 + 8 + 16 = 26.
    unsigned long hints[5] = {kMwmHintsFunctions | kMwmHintsDecorations, kMwmFuncMove, 0, 0, 0};
    if (bResizable)
        hints[1] |= kMwmFuncResize;
    if (bMinimize)
        hints[1] |= kMwmFuncMinimize;
    if (bMaximize)
        hints[1] |= kMwmFuncMaximize;
    if (bClose)
        hints[1] |= kMwmFuncClose;
    if (bTitled || bResizable)
        hints[2] |= kMwmDecorBorder;
    if (bTitled)
        hints[2] |= kMwmDecorTitle | kMwmDecorMenu;
    if (bResizable)
        hints[2] |= kMwmDecorResizeH;
    if (bMinimize)
        hints[2] |= kMwmDecorMinimize;
    if (bMaximize)
        hints[2] |= kMwmDecorMaximize;
    const Atom motif = Intern(pDisplay, "_MOTIF_WM_HINTS");
    // For format 32 Xlib reads an array of long, also where a long has 64 bits. The hints must
    // therefore stay unsigned long and not become a 32-bit type.
    XChangeProperty(pDisplay, window, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints), 5);

    // The dialog type wins over the utility style when a window has both.
    const Atom type = Intern(pDisplay, m_bDialogType                   ? "_NET_WM_WINDOW_TYPE_DIALOG"
                                       : (m_StyleMask & kStyleUtility) ? "_NET_WM_WINDOW_TYPE_UTILITY"
                                                                       : "_NET_WM_WINDOW_TYPE_NORMAL");
    XChangeProperty(pDisplay, window, Intern(pDisplay, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&type), 1);

    XSizeHints* pSize = XAllocSizeHints();
    if (pSize)
    {
        // Says that the position was chosen by the user, which asks the window manager to keep it
        // instead of placing the window itself.
        pSize->flags = USPosition;
        pSize->x = m_Position.x;
        pSize->y = m_Position.y;
        // Equal minimum and maximum are what tells a window manager that the size is fixed. They
        // must follow when the content changes size, or the window manager holds the window at the
        // old one.
        if (!bResizable)
        {
            const C2DSize size(std::max(m_Size.width, 1), std::max(m_Size.height, 1));
            pSize->flags |= PMinSize | PMaxSize;
            pSize->min_width = pSize->max_width = size.width;
            pSize->min_height = pSize->max_height = size.height;
        }
        XSetWMNormalHints(pDisplay, window, pSize);
        XFree(pSize);
    }
    XFlush(pDisplay);
}

// Needs to come after the window was created: CreateWindow starts again with no button removed. A
// removed close button also makes HandleCloseRequest refuse.
void CWindowBase::RemoveWindowButton(EWindowButton button)
{
    m_RemovedButtons |= 1u << button;
    ApplyStyle();
}

bool CWindowBase::HandleCloseRequest(INativeEvent& nativeEvent)
{
    // A window without a close function ignores the request.
    if (!(m_StyleMask & kStyleClosable) || (m_RemovedButtons & (1u << kButtonClose)))
        return false;
    auto pAlive = m_pAlive;
    // The superclass sees the request too, but its answer is not used; the result depends only on
    // the rules here.
    DefaultProc(nativeEvent);
    if (!*pAlive)
        return false;
    // Hiding answers no, so the caller does not destroy the window and it can be shown again. Its
    // modal run ends all the same, else the windows it holds would stay blocked by something
    // invisible.
    if (m_bHideOnClose)
    {
        SetVisible(false);
        EndModal();
        SetModal(false);
        return false;
    }
    // Remembered until OnNativeClosed, which then notifies m_CloseRequestedEvent before
    // m_ClosedEvent. A window closed through Destroy gets only the second.
    m_bCloseRequested = true;
    return true;
}

void CWindowBase::HandleWillClose()
{
    auto pAlive = m_pAlive;
    // The modal run ends while the window and its owner are still linked. Only then is the owner
    // let go, and OnNativeClosed does the rest.
    EndModal();
    OnWillClose();
    if (!*pAlive)
        return;
    SetParentWindow(nullptr, false);
    CDummyEvent event;
    OnNativeClosed(event);
}

// The common end of a close message and of a record destroyed directly. Listeners are told while
// the native handle is still valid, then timers and invoker are detached, then the link to the
// record is cut. Each step may delete the window, hence the repeated tests.
void CWindowBase::OnNativeClosed(INativeEvent& nativeEvent)
{
    auto pAlive = m_pAlive;
    const CClosing closing(*this);
    if (m_bCloseRequested)
    {
        m_bCloseRequested = false;
        m_CloseRequestedEvent.Notify();
        if (!*pAlive)
            return;
    }
    m_ClosedEvent.Notify();
    if (!*pAlive)
        return;
    // Not redundant after HandleWillClose: Dealloc comes here directly, and a listener may have
    // started a modal run just now.
    EndModal();
    SetModal(false);
    OnNativeDetach(nativeEvent);
    if (!*pAlive)
        return;
    StopObserving();
    CDummyEvent event;
    m_NativeEvent.Notify(event);
    if (!*pAlive)
        return;
    if (CX11Window* pWindow = AsWindow(m_pNativeWindow))
    {
        // Cut before the superclass runs, so whatever it sends to the record finds no framework
        // window and the close is not handled twice.
        pWindow->SetFrameworkWindow(nullptr);
        pWindow->SetIvar(kWindowIvar, nullptr);
    }
    // Has to come before the two pointers below are cleared, because DefaultProc does nothing
    // without them.
    DefaultProc(nativeEvent);
    m_pNativeWindow = nullptr;
    m_pNativeSuperclass = nullptr;
    m_pObservedOwner = nullptr;
}

void CWindowBase::OnNativeKey(INativeEvent& nativeEvent)
{
    // Only real X key events count.
    auto* pEvent = static_cast<XEvent*>(nativeEvent.GetNativeArgument());
    if (pEvent && (pEvent->type == KeyPress || pEvent->type == KeyRelease))
        OnKey(nativeEvent);
}

// Hands the event to the native superclass. It does nothing once the window is detached, or for an
// event without a selector.
void CWindowBase::DefaultProc(INativeEvent& nativeEvent)
{
    if (m_pNativeWindow && m_pNativeSuperclass && nativeEvent.GetSelector())
        nativeEvent.CallDefault(m_pNativeSuperclass);
}

void CWindowBase::OnNativeDetach(INativeEvent&)
{
    // Undoes AttachToCurrentThread: without a thread and a run loop, the two providers are no
    // longer tied to the window's thread.
    m_pThreadInvoker->SetThread(std::nullopt);
    m_pTimerProvider->SetRunLoop(nullptr);
}

void CWindowBase::OnKey(INativeEvent& nativeEvent)
{
    DefaultProc(nativeEvent);
}

void CWindowBase::OnAcceptsFirstResponder(INativeEvent& nativeEvent)
{
    DefaultProc(nativeEvent);
}

void CWindowBase::OnCanBecomeKeyWindow(INativeEvent& nativeEvent)
{
    DefaultProc(nativeEvent);
}

// Must run on the thread that creates the window, as that thread is the one recorded for invoked
// calls. Timers run on the toolkit's event loop.
void CWindowBase::AttachToCurrentThread()
{
    m_pThreadInvoker->SetThread(pthread_self());
    m_pTimerProvider->SetRunLoop(&CX11EventLoop::Get());
}

void CWindowBase::SetParentWindow(void* pOwnerWindow, bool bAsChild)
{
    CX11Window* pWindow = AsWindow(m_pNativeWindow);
    if (pWindow)
    {
        // The old tie is dropped first in any case, so a null owner simply frees the window and a
        // new owner never adds to the previous one.
        pWindow->ObserveWillClose(nullptr);
        Native::SetOwningWindow(pWindow, nullptr);
    }
    m_pObservedOwner = nullptr;
    CX11Window* pOwner = AsWindow(pOwnerWindow);
    if (!pOwner || !pWindow)
        return;
    // The window manager keeps an owned window above its owner either way; X has no windows that move
    // with their owner.
    Native::SetOwningWindow(pWindow, pOwner);
    // An owned window observes its owner and is dismissed when that closes. One attached as a
    // child has only the native owner link and gets no such message; GetParentWindow then answers
    // from that link.
    if (!bAsChild)
    {
        pWindow->ObserveWillClose(pOwner);
        m_pObservedOwner = pOwnerWindow;
    }
}

void* CWindowBase::GetParentWindow()
{
    if (m_pObservedOwner)
        return m_pObservedOwner;
    CX11Window* pWindow = AsWindow(m_pNativeWindow);
    return pWindow ? static_cast<CX11Object*>(pWindow->GetOwner()) : nullptr;
}

IWidget* CWindowBase::GetContentWidget()
{
    if (!m_pNativeWindow)
        return nullptr;
    if (IWidget* pContent = m_ContentWidget.Get())
        return pContent;
    // Without a widget of its own the window answers its content view's, adopting the view when needed
    // (the adapter lives as long as the view).
    void* pView = GetContentView();
    if (CWidgetBase* pWidget = CWidgetBase::FromView(pView))
        return pWidget;
    auto* pAdapter = new CWidgetAdapter(pView);
    return pAdapter->GetNativeHandle() ? pAdapter : nullptr;
}

void CWindowBase::SetContentWidget(IWidget* pWidget, bool bOwned)
{
    IWidget* pPrevious = m_ContentWidget.Get();
    // The listener and the deletion watch come off while the previous widget surely exists:
    // replacing it below deletes it when the window owns it.
    if (m_bContentListenerInstalled && pPrevious)
        pPrevious->GetSizeChangedEvent().RemoveAllListeners(&m_ContentSizeListener);
    if (pPrevious)
        WatchContentDeletion(pPrevious, false);
    m_bContentListenerInstalled = false;
    // The new view moves to the window first: it may sit inside the previous content widget, which
    // goes next when the window owns it.
    CX11Window* pWindow = AsWindow(m_pNativeWindow);
    CX11View* pView = pWidget ? CX11View::FromObject(static_cast<CX11Object*>(pWidget->GetNativeHandle())) : nullptr;
    // The content view itself is excluded, since GetContentWidget may have given out a widget for
    // it and a view cannot be its own parent.
    if (pWindow && pView && pWindow->GetContentView() && pView != pWindow->GetContentView())
    {
        Native::SetViewParent(pView, pWindow->GetContentView());
        Native::SetViewPosition(pView, C2DPoint());
    }
    m_ContentWidget.Set(pWidget, bOwned);
    if (!pWidget)
        return;
    // The window takes the size the widget has now. The listener is added last, so only later
    // changes of the widget's size go through it. Without a widget the method has returned already
    // and the window keeps its size.
    if (pWindow && pView)
        Native::SetWindowContentSize(pWindow, pView->GetFrame().size);
    WatchContentDeletion(pWidget, true);
    pWidget->GetSizeChangedEvent().AddListener(&m_ContentSizeListener);
    m_bContentListenerInstalled = true;
}

unsigned long CWindowBase::FindHolderWindow()
{
    // Its owner when the owner is a window of ours, else the editor it was opened from.
    if (CX11Window* pOwner = AsWindow(GetParentWindow()))
        if (pOwner->GetFrameworkWindow() || CX11ViewHost::FromWindow(pOwner->GetX11Window()))
            return pOwner->GetX11Window();
    return Private::FindHolder(m_pHolderView);
}

void CWindowBase::BeginModal()
{
    CX11Window* pWindow = AsWindow(m_pNativeWindow);
    // Before the window exists only m_bModalRequested remembers the wish, and CreateWindow calls
    // this again. A second call during a run changes nothing.
    if (!pWindow || m_bModalRunning)
        return;
    m_bModalRunning = true;
    m_CarriedGesture = CCarriedGesture();
    // The modality list gets the window that is to be held and the one that holds it, before the
    // modal window is shown.
    Private::CX11Modality::Get().Add(this, FindHolderWindow(), pWindow->GetX11Window());
    Native::SetWindowState(m_pNativeWindow, "_NET_WM_STATE_MODAL", true);
    SetVisible(true);
    if (m_pNativeWindow)
        Native::ActivateWindow(m_pNativeWindow);
}

void CWindowBase::EndModal()
{
    // The flag is cleared before anything else, so the many close paths may all call this and
    // OnModalEnded still runs once for each run.
    if (!m_bModalRunning)
        return;
    m_bModalRunning = false;
    Private::CX11Modality::Get().Remove(this);
    if (m_pNativeWindow)
        Native::SetWindowState(m_pNativeWindow, "_NET_WM_STATE_MODAL", false);
    OnModalEnded();
}

void CWindowBase::SetModal(bool bModal)
{
    // Compares with the request, not with the running state. After EndModal alone the request is
    // still set and SetModal(true) would do nothing, which is why the closing paths call EndModal
    // and then SetModal(false).
    if (bModal == m_bModalRequested)
        return;
    m_bModalRequested = bModal;
    if (bModal)
        BeginModal();
    else
        EndModal();
}

void CWindowBase::CloseAndDeliver(std::function<void()> deliver, bool byUser)
{
    // Copied to the stack because Destroy may delete the window. The delivery below captures the
    // copy and not the window, so it can run after the window is gone.
    const CCarriedGesture gesture = m_CarriedGesture;
    auto pAlive = m_pAlive;
    EndModal();
    // From inside a close the window is going already.
    if (*pAlive && IsCreated() && !m_bClosing)
        Destroy();
    Private::DeliverLater([gesture, deliver = std::move(deliver), byUser] { gesture.Run(byUser, deliver); });
}

void CWindowBase::Destroy()
{
    CX11Window* pWindow = AsWindow(m_pNativeWindow);
    if (!pWindow)
        return;
    auto pAlive = m_pAlive;
    const CClosing closing(*this);
    // Closes without asking: neither HandleCloseRequest nor a missing close button can stop it.
    // Normally the close message clears m_pNativeWindow through OnNativeClosed, and the method
    // returns at the test below.
    Native::SetOwningWindow(pWindow, nullptr);
    CWindowEventHandler::CloseNativeWindow(pWindow);
    if (!*pAlive || !m_pNativeWindow)
        return;
    // The close did not reach this window (it was detached meanwhile): finish here.
    m_ClosedEvent.Notify();
    if (!*pAlive)
        return;
    CDummyEvent event;
    OnNativeDetach(event);
    StopObserving();
    m_pNativeWindow = nullptr;
    m_pNativeSuperclass = nullptr;
}

void CWindowBase::Center()
{
    CX11Window* pWindow = AsWindow(m_pNativeWindow);
    Display* pDisplay = CX11EventLoop::Get().GetDisplay();
    if (!pWindow || !pDisplay)
        return;
    // Over what the window belongs to (its owner, else the editor it was opened from), on the screen;
    // once more when it maps, should its content change its size before.
    CX11Window* pOwner = pWindow->GetOwner();
    // The owner is preferred; without one the view the window was created from leads to the
    // editor's window.
    const Private::SWindowAnchor anchor =
        Private::FindWindowAnchor(pOwner ? pOwner->GetX11Window() : Private::FindHolder(m_pHolderView));
    SetPosition(Private::CentreOver(anchor, AskedFrameSize()));
    pWindow->SetCentred(true);
}

C2DSize CWindowBase::AskedFrameSize()
{
    // The size the content asked for (a window manager may not have granted it yet), with the frame the
    // window manager has told of (none before the window first maps).
    C2DSize size = GetSize();
    CX11Window* pWindow = AsWindow(m_pNativeWindow);
    if (CX11View* pContent = pWindow ? pWindow->GetContentView() : nullptr)
    {
        const C2DSize client = Native::GetWindowClientSize(m_pNativeWindow);
        const C2DSize content = pContent->GetFrame().size;
        // Takes the frame's thickness from the current size and puts it around the content's size.
        // With a window of 410 x 330, a client area of 400 x 300 and content of 500 x 200, the
        // result is 510 x 230.
        size =
            C2DSize(size.width - client.width + content.width, size.height - client.height + content.height);
    }
    return size;
}

void CWindowBase::CenterOnScreen()
{
    CX11Window* pWindow = AsWindow(m_pNativeWindow);
    if (!pWindow)
        return;
    SetPosition(Private::CentreInWorkArea(AskedFrameSize()));
    // Before its first map the window manager has not told of the frame it adds: the window is centred again
    // with it when it maps.
    if (GetSize() == Native::GetWindowClientSize(m_pNativeWindow))
        pWindow->SetCentredWhenFramed(true);
}

// CWindow ------------------------------------------------------------------------------------------------

CWindow::CWindow() : m_EventsHandler(this), m_KeyboardTarget(this) {}

CWindow::~CWindow() = default;

bool CWindow::CreateInLightWidget(ILightWidget* pParent)
{
    // A light widget's host is a native widget: the window is owned by the window that widget is in.
    IWidget* pHost = pParent ? dynamic_cast<IWidget*>(pParent->GetHostWidget()) : nullptr;
    return pHost && Create(pHost);
}

bool CWindow::Create(IWidget* pParent)
{
    // The widget's top level is what the window belongs to when its owner window is none of ours.
    if (pParent && !m_pHolderView)
        m_pHolderView = pParent->GetNativeHandle();
    return CreateInNativeWindow(pParent ? pParent->GetNativeWindow() : nullptr);
}

bool CWindow::CreateInWindow(IWindow* pParent)
{
    return CreateInNativeWindow(pParent ? pParent->GetNativeHandle() : nullptr);
}

// The toolkit's classes are loaded before the lookup. A class that is not found comes back as
// null, which CreateWindow turns into a failed creation.
static CX11Class* SystemClass(const char* name)
{
    LoadApplicationFramework();
    return Native::GetClassByName(name);
}

bool CWindow::CreateAsDialog(void* pOwnerWindow)
{
    // Without the resizable style the size hints are fixed, so the user can move and close the
    // dialog but not resize it.
    return CreateWindow(pOwnerWindow, SystemClass(kX11WindowClassName), "CWindow", kStyleTitled | kStyleClosable);
}

bool CWindow::CreateTitledWindow(void* pOwnerWindow)
{
    return CreateAsDialog(pOwnerWindow);
}

bool CWindow::CreateAsUtilityWindow(void* pOwnerWindow)
{
    if (!CreateWindow(pOwnerWindow, SystemClass(kX11PanelClassName), "CWindow",
                      kStyleTitled | kStyleClosable | kStyleUtility))
        return false;
    RemoveWindowButton(kButtonZoom);
    RemoveWindowButton(kButtonMiniaturize);
    return true;
}

bool CWindow::CreateAsFixedUtilityWindow(void* pOwnerWindow)
{
    // Leaves out the closable style, so HandleCloseRequest refuses the window manager's request
    // and the program has to close the window itself.
    if (!CreateWindow(pOwnerWindow, SystemClass(kX11PanelClassName), "CWindow", kStyleTitled | kStyleUtility))
        return false;
    RemoveWindowButton(kButtonZoom);
    RemoveWindowButton(kButtonMiniaturize);
    return true;
}

bool CWindow::CreateAsPopupPanel(void* pOwnerWindow)
{
    // Neither titled nor closable: the window manager draws no frame around it.
    return CreateWindow(pOwnerWindow, SystemClass(kX11PanelClassName), "CWindow", kStyleUtility);
}

bool CWindow::CreateWithFlags(void* pOwnerWindow, uint32_t flags)
{
    uint32_t mask = 0;
    if (flags & kFlagTitleBar)
        mask |= kStyleTitled;
    if (flags & kFlagClose)
        mask |= kStyleClosable;
    if (flags & kFlagMinimize)
        mask |= kStyleMiniaturizable;
    // Either flag makes the window resizable, as maximizing needs that style. With kFlagResize
    // alone the zoom button is removed again below, so the window resizes but does not maximize.
    if (flags & (kFlagMaximize | kFlagResize))
        mask |= kStyleResizable;
    const bool bPanel = flags & kFlagFloating;
    if (bPanel)
        mask |= kStyleUtility;
    if (!CreateWindow(pOwnerWindow, SystemClass(bPanel ? kX11PanelClassName : kX11WindowClassName), "CWindow", mask))
        return false;
    if (bPanel)
    {
        // A floating window with kFlagTitleBar and kFlagResize only loses zoom, minimize and close
        // here. The last else belongs to the test for a panel: an ordinary window loses at most
        // its zoom button, and its mask settles the others.
        if (!(flags & kFlagMaximize))
            RemoveWindowButton(kButtonZoom);
        if (!(flags & kFlagMinimize))
        {
            RemoveWindowButton(kButtonMiniaturize);
            if (!(flags & kFlagClose))
                RemoveWindowButton(kButtonClose);
        }
    }
    else if (!(flags & kFlagMaximize))
        RemoveWindowButton(kButtonZoom);
    return true;
}

namespace
{

// The stops of the focus loop under a view, in tree order (parents before children, bottom to top).
void CollectKeyViews(CX11View* pView, std::vector<CX11View*>& stops)
{
    for (CX11View* pChild : pView->GetSubviews())
    {
        // A hidden or disabled view is left out with everything under it, so a control inside a
        // disabled group is no stop. Children with an X window of their own are left out in the
        // same way.
        if (pChild->IsHidden() || !pChild->IsEnabled() || pChild->GetX11Window())
            continue;
        if (pChild->Send(kX11SelectorCanBecomeKeyView))
            stops.push_back(pChild);
        CollectKeyViews(pChild, stops);
    }
}

// Tab and Shift+Tab: the keys go to the next (previous) stop of the focus loop. False without stops.
bool MoveKeyFocus(CX11View* pContent, bool bBackwards)
{
    if (!pContent)
        return false;
    std::vector<CX11View*> stops;
    CollectKeyViews(pContent, stops);
    if (stops.empty())
        return false;
    // When the focus is on none of the stops, Tab starts at the first and Shift+Tab at the last.
    const auto current = std::find(stops.begin(), stops.end(), pContent->GetFirstResponder());
    size_t next = 0;
    if (current == stops.end())
        next = bBackwards ? stops.size() - 1 : 0;
    else
    {
        const size_t index = size_t(current - stops.begin());
        // The count is added before 1 is taken off because the index is unsigned. With three
        // stops, going back from 0 gives (0 + 2) % 3 = 2, and going on from 2 gives 3 % 3 = 0. A
        // single stop leads to itself.
        next = bBackwards ? (index + stops.size() - 1) % stops.size() : (index + 1) % stops.size();
    }
    Native::FocusView(stops[next]);
    return true;
}

}  // namespace

// Tries the window's own uses of the key in order: Tab, the default button, closing on Return or
// Escape. What is left goes to the owner, and only without an available owner to the native
// superclass. Tab without any stop also goes on down this list.
void CWindow::OnKey(INativeEvent& nativeEvent)
{
    auto* pEvent = static_cast<XEvent*>(nativeEvent.GetNativeArgument());
    if (!pEvent)
        return;
    auto pAlive = m_pAlive;
    const bool bDown = pEvent->type == KeyPress;
    // Tab that no focused control took moves along the focus loop.
    if (bDown && GetX11KeyCode(pEvent) == KeyTab && !IsX11ModifierDown(pEvent, 0) && !IsX11ModifierDown(pEvent, 2) &&
        MoveKeyFocus(CX11View::FromHandle(GetContentView()), IsX11ModifierDown(pEvent, 1)))
        return;
    // Return (or Enter) that no focused control took presses the default button.
    if (bDown && GetX11KeyCode(pEvent) == KeyReturn)
    {
        // A default button that is disabled neither clicks nor lets Return close the window; the
        // key then goes on to the owner.
        if (IButton* pButton = m_DefaultButtonManager.GetDefaultButton(); pButton && pButton->IsEnabled())
        {
            pButton->Click();
            return;
        }
        if (m_bCloseOnReturn && !m_DefaultButtonManager.GetDefaultButton())
        {
            Destroy();
            return;
        }
    }
    if (bDown && GetX11KeyCode(pEvent) == KeyEscape && m_bCloseOnEscape)
    {
        // Closes at once, without HandleCloseRequest, so it also works in a window that has no
        // close button and ignores m_bHideOnClose.
        Destroy();
        return;
    }
    // Presses and releases have a flag each, so a release that arrives while a press is being
    // handed on still gets through.
    bool& bForwarding = bDown ? m_bForwardingKeyDown : m_bForwardingKeyUp;
    CX11Window* pOwner = AsWindow(GetNativeWindow());
    // An owner held by a modal window of its own takes no keys, handed on or not.
    if (pOwner && !bForwarding && !Private::CX11Modality::Get().IsHeld(pOwner->GetX11Window()))
    {
        // The flag keeps the key from bouncing back when the owner hands it on.
        bForwarding = true;
        pOwner->Send(bDown ? "keyDown:" : "keyUp:", pEvent);
        // The flag is a reference into this window, and the owner may have deleted the window
        // while handling the key, so it is written only if the window is still alive.
        if (*pAlive)
            bForwarding = false;
        return;
    }
    DefaultProc(nativeEvent);
}

void CWindow::OnCanBecomeKeyWindow(INativeEvent& nativeEvent)
{
    // Borderless windows and panels take the keyboard too.
    if (auto* pEvent = dynamic_cast<COSXNativeBoolReturnEvent*>(&nativeEvent))
        pEvent->SetResult(true);
}

void CWindow::OnNativeDetach(INativeEvent& nativeEvent)
{
    auto pAlive = m_pAlive;
    CDummyEvent event;
    (void)nativeEvent;
    // The target hears of the close before the base class detaches the timers and the invoker, so
    // both still work in its handler. It may delete the window, hence the test.
    GetEventsTarget()->OnClose(event);
    if (*pAlive)
        CWindowBase::OnNativeDetach(nativeEvent);
}

bool CWindowBase::NotifyOpen(const IWindowCreateEvent&)
{
    return true;
}

bool CWindow::NotifyOpen(const IWindowCreateEvent& event)
{
    // The target's answer decides whether CreateWindow keeps the window; the base class's version
    // accepts every opening.
    return GetEventsTarget()->OnOpen(event);
}

}  // namespace Tarsk::GUI

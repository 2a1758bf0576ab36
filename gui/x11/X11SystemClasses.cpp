/*
 * Fills the toolkit's built-in classes with their default methods. MakeSystemClasses builds each
 * class through the two callbacks, superclass before subclass, and adds only what a class answers
 * differently from its superclass. The functions before it are the method bodies: constant
 * answers, the climb of input events to the parent view, and thin bridges to the view's damage,
 * paint and hit test code. Each body gets the receiver, the selector and one untyped argument, and
 * packs a flag, a pointer or a meaningless 0 into the returned integer.
 */
#include "gui/x11/X11SystemClasses.h"

#include "core/Geometry.h"
#include "gui/x11/OSXGUIUtils.h"
#include "gui/x11/X11View.h"
#include "gui/x11/X11ViewHost.h"

#include <cstring>

namespace Tarsk::GUI
{

namespace
{

intptr_t AnswerTrue(CX11Object*, const char*, void*)
{
    return 1;
}

// Also serves as the empty body of methods that have nothing to do, such as dealloc and drawRect:,
// where the 0 means nothing.
intptr_t AnswerNo(CX11Object*, const char*, void*)
{
    return 0;
}

// Responder default: the event goes up the view tree, through the parent's own class.
intptr_t ForwardToNextResponder(CX11Object* pReceiver, const char* selector, void* pArgument)
{
    CX11View* pView = CX11View::FromObject(pReceiver);
    CX11View* pNext = pView ? pView->GetSuperview() : nullptr;
    // With view C inside B inside A, C's default sends to B; if B has no override, this same
    // function runs for B and sends to A. The answer travels back down the same chain.
    if (pNext)
        return pNext->Send(selector, pArgument);
    // A key nobody in the tree wanted goes to the host's window, so that its shortcuts keep working.
    if (pView && (!std::strcmp(selector, "keyDown:") || !std::strcmp(selector, "keyUp:") ||
                  !std::strcmp(selector, "flagsChanged:")))
        Private::PassKeyToHost(pView, pArgument);
    return 0;
}

intptr_t ViewSetNeedsDisplayInRect(CX11Object* pReceiver, const char*, void* pArgument)
{
    // The argument must point at a C2DRectangle. A null one adds no damage; it does not stand for
    // the whole view.
    CX11View* pView = CX11View::FromObject(pReceiver);
    if (pView && pArgument)
        Private::AddViewDamage(pView, *static_cast<const Tarsk::Core::C2DRectangle*>(pArgument));
    return 0;
}

intptr_t ViewDisplayIfNeeded(CX11Object* pReceiver, const char*, void*)
{
    if (CX11View* pView = CX11View::FromObject(pReceiver))
        Private::DisplayViewIfNeeded(pView);
    return 0;
}

intptr_t ViewHitTest(CX11Object* pReceiver, const char*, void* pArgument)
{
    CX11View* pView = CX11View::FromObject(pReceiver);
    if (!pView || !pArgument)
        return 0;
    // The pointer becomes a CX11Object* before it becomes an integer, so the number is the address
    // of that base. A null hit stays 0 through both casts.
    return reinterpret_cast<intptr_t>(static_cast<CX11Object*>(
        pView->HitTest(*static_cast<const Tarsk::Core::C2DPoint*>(pArgument))));
}

}  // namespace

void MakeSystemClasses(const std::function<CX11Class*(const char*, CX11Class*)>& allocate,
                       const std::function<bool(CX11Class*)>& registerClass)
{
    // Methods go in between allocate and registerClass, so a class is complete when it is
    // registered. The returned pointer then serves as superclass for later calls, which fixes the
    // order of the calls below.
    auto make = [&](const char* name, CX11Class* pSuperclass, auto&& fill) {
        CX11Class* pClass = allocate(name, pSuperclass);
        fill(pClass);
        registerClass(pClass);
        return pClass;
    };
    auto nothing = [](CX11Class*) {};

    // The only class without a superclass. Its empty dealloc gives an override further down a
    // default to pass the call up to.
    CX11Class* pRoot = make(kX11RootClassName, nullptr, [](CX11Class* pClass) {
        pClass->AddMethod(kX11SelectorDealloc, AnswerNo);
    });
    CX11Class* pResponder = make(kX11ResponderClassName, pRoot, [](CX11Class* pClass) {
        // One function can serve the whole list because it is handed the selector it was called by
        // and sends that same one on.
        for (const char* selector : kX11InputSelectors)
            pClass->AddMethod(selector, ForwardToNextResponder);
        // Taking the focus is opt-in: this no holds for views and windows until a subclass answers
        // otherwise, as the text field and the button do below.
        pClass->AddMethod(kX11SelectorAcceptsFirstResponder, AnswerNo);
        pClass->AddMethod(kX11SelectorBecomeFirstResponder, AnswerTrue);
        pClass->AddMethod(kX11SelectorResignFirstResponder, AnswerTrue);
    });
    CX11Class* pView = make(kX11ViewClassName, pResponder, [](CX11Class* pClass) {
        pClass->AddMethod(kX11SelectorIsFlipped, AnswerTrue);  // X is top-left already
        pClass->AddMethod(kX11SelectorIsOpaque, AnswerNo);
        pClass->AddMethod(kX11SelectorDrawRect, AnswerNo);
        pClass->AddMethod(kX11SelectorHitTest, ViewHitTest);
        pClass->AddMethod(kX11SelectorAcceptsFirstMouse, AnswerNo);
        pClass->AddMethod(kX11SelectorSetNeedsDisplayInRect, ViewSetNeedsDisplayInRect);
        pClass->AddMethod(kX11SelectorDisplayIfNeeded, ViewDisplayIfNeeded);
        pClass->AddMethod(kX11SelectorCanBecomeKeyView, AnswerNo);
    });
    CX11Class* pControl = make(kX11ControlClassName, pView, nothing);
    make(kX11ScrollViewClassName, pView, nothing);
    make(kX11TextFieldClassName, pControl, [](CX11Class* pClass) {
        pClass->AddMethod(kX11SelectorAcceptsFirstResponder, AnswerTrue);
    });
    CX11Class* pButton = make(kX11ButtonClassName, pControl, [](CX11Class* pClass) {
        pClass->AddMethod(kX11SelectorAcceptsFirstResponder, AnswerTrue);
    });
    // Adds nothing, so the pop-up takes over the button's yes to acceptsFirstResponder, whereas
    // the scroll view and the tab view keep the responder's no.
    make(kX11PopUpButtonClassName, pButton, nothing);
    make(kX11TabViewClassName, pView, nothing);
    make(kX11OpenGLViewClassName, pView, [](CX11Class* pClass) {
        pClass->AddMethod(kX11SelectorIsOpaque, AnswerTrue);
    });
    // Derived from the responder and not from the view, so a window has the input defaults but no
    // drawing, damage or hit test methods.
    CX11Class* pWindow = make(kX11WindowClassName, pResponder, [](CX11Class* pClass) {
        pClass->AddMethod(kX11SelectorCanBecomeKeyWindow, AnswerTrue);
        pClass->AddMethod(kX11SelectorCanBecomeMainWindow, AnswerTrue);
        pClass->AddMethod(kX11SelectorWindowShouldClose, AnswerTrue);
    });
    // A panel can still become the key window through the inherited answer; only the main window
    // role is refused.
    make(kX11PanelClassName, pWindow, [](CX11Class* pClass) {
        pClass->AddMethod(kX11SelectorCanBecomeMainWindow, AnswerNo);
    });
}

}  // namespace Tarsk::GUI

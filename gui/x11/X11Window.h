#pragma once
// The native window of the X11 layer: an object of the window (or panel) class around one top-level X
// window, with its content view (the top-level view that paints into that X window), its owner and the
// windows it owns. The facade's window operations take these records; the records are found again by
// their X window id.

#include <cstdint>
#include <vector>

#include "gui/x11/X11Class.h"
#include "gui/x11/X11View.h"

namespace Tarsk::GUI
{

class CX11Window : public CX11Object
{
public:
    // A record for an existing X window (not created here), of the system window class when pClass is
    // null. The content view, when given, is owned by the record from then on.
    CX11Window(TX11WindowId window, CX11View* pContentView = nullptr, CX11Class* pClass = nullptr);
    // Leaves its owner, forgets the windows it owns (they stay) and deletes the content view. The X
    // window is not destroyed here (OSXGUIUtils::DestroyWindow does that).
    ~CX11Window() override;

    TX11WindowId GetX11Window() const { return m_X11Window; }
    CX11View* GetContentView() const { return m_pContentView; }
    // The previous content view goes back to the caller.
    CX11View* SetContentView(CX11View* pView);

    CX11Window* GetOwner() const { return m_pOwner; }
    const std::vector<CX11Window*>& GetOwnedWindows() const { return m_Owned; }
    // Makes pOwner (none: no owner) this window's owner; false when that would make a cycle.
    bool SetOwner(CX11Window* pOwner);

    // The visibility asked for last (a window manager may map it later).
    bool IsVisible() const { return m_bVisible; }
    void SetVisible(bool bVisible) { m_bVisible = bVisible; }
    // Centred over what it belongs to, to be centred again at its size when it maps and when its content
    // gets its size (a dialog asks before its content is laid out). The content's size clears it, and so
    // does a position given by code.
    bool IsCentred() const { return m_bCentred; }
    void SetCentred(bool bCentred) { m_bCentred = bCentred; }
    // Centred on the screen before the window manager put its frame around it: centred once more, the frame
    // included, when it maps. A position given by code clears it.
    bool IsCentredWhenFramed() const { return m_bCentredWhenFramed; }
    void SetCentredWhenFramed(bool bCentred) { m_bCentredWhenFramed = bCentred; }
    // Asked to take the keys while not mapped: it takes them when it maps.
    bool IsFocusedOnMap() const { return m_bFocusOnMap; }
    void SetFocusedOnMap(bool bFocus) { m_bFocusOnMap = bFocus; }
    // The opacity asked for last, as given.
    double GetAlpha() const { return m_Alpha; }
    void SetAlpha(double alpha) { m_Alpha = alpha; }

    // The framework window the record belongs to (not owned); classes that declare the instance
    // variable of framework windows carry it there too.
    void* GetFrameworkWindow() const { return m_pFrameworkWindow; }
    void SetFrameworkWindow(void* pWindow) { m_pFrameworkWindow = pWindow; }

    // Will-close observation: a window that observes another is told "CWindowBase_OnParentWillClose:"
    // when the observed one closes. One observed window at a time; none stops observing.
    void ObserveWillClose(CX11Window* pObserved);
    CX11Window* GetObservedWindow() const { return m_pObserved; }
    // The observers in the order they started; the list is let go of (observers forget this window).
    std::vector<CX11Window*> TakeWillCloseObservers();

    // The record of an X window; none for an unknown one.
    static CX11Window* FromX11Window(TX11WindowId window);
    // The object as a window; none for null or another kind of object.
    static CX11Window* FromObject(CX11Object* pObject) { return dynamic_cast<CX11Window*>(pObject); }
    static CX11Class* GetDefaultClass();

private:
    TX11WindowId m_X11Window;
    CX11View* m_pContentView = nullptr;
    CX11Window* m_pOwner = nullptr;
    void* m_pFrameworkWindow = nullptr;
    std::vector<CX11Window*> m_Owned;
    CX11Window* m_pObserved = nullptr;
    std::vector<CX11Window*> m_Observers;
    double m_Alpha = 1.0;
    bool m_bVisible = false;
    bool m_bCentred = false;
    bool m_bCentredWhenFramed = false;
    bool m_bFocusOnMap = false;
};

}  // namespace Tarsk::GUI

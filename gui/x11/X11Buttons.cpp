// The native side of the push button, the check box, the drop-down list and the frame window: views of
// the system button classes, painted with the toolkit's control look, driven by the mouse and the keys.

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstring>

#include "gui/Buttons.h"
#include "gui/GUIUtils.h"
#include "gui/graphics/Font.h"
#include "gui/x11/OSXGUIUtils.h"
#include "gui/x11/OSXNativeEvents.h"
#include "gui/x11/X11ControlLook.h"
#include "gui/x11/X11Menu.h"
#include "gui/x11/X11Modality.h"
#include "gui/x11/X11SystemClasses.h"
#include "gui/x11/X11View.h"

namespace Tarsk::GUI
{

using Tarsk::Core::C2DPoint;
using Tarsk::Core::C2DRectangle;
using Tarsk::Core::C2DSize;
using namespace Private;
namespace Look = Private::ControlLook;

namespace
{

// The lookup goes by text into the class registry, so this is null when no class is registered
// under the name. The callers here pass the names of the system classes, which the registry builds
// on its first lookup.
CX11Class* SystemClass(const char* name)
{
    return OSXGUIUtils::GetClassByName(name);
}

bool Is(const char* selector, const char* name)
{
    return selector && std::strcmp(selector, name) == 0;
}

// A key event that is a press or release of the space bar without modifiers other than Shift.
bool IsSpaceKey(const XEvent* pEvent)
{
    return GetX11KeyCode(pEvent) == KeySpace && !IsX11ModifierDown(pEvent, 0) && !IsX11ModifierDown(pEvent, 2);
}

// The press tracking of a button-like control: answers true when the release completes a click.
// Mouse messages the control does not track fall to the widget's own handling.
enum class ETrack
{
    kNone,      // not a message of the tracking
    kChanged,   // the look changed
    kClicked,   // released inside after a press inside
};

// Turns a press, drag and release into at most one click. A press arms the tracking, drags flip
// the pressed look as the pointer leaves and re-enters, and the release decides. The caller owns
// the tracking state between calls and must repaint on kChanged and run the click on kClicked.
ETrack TrackPress(Widgets::SControlTracking& tracking, COSXNativeNSEvent& event, const C2DSize& size, bool bEnabled)
{
    const char* selector = event.GetSelector();
    COSXMouseEvent mouse(event, true, false, false);
    const C2DPoint point = mouse.GetPosition();
    // The right and bottom edges are outside: in a control 80 wide, x = 79 is inside and x = 80 is
    // not.
    const bool bInside = point.x >= 0 && point.y >= 0 && point.x < size.width && point.y < size.height;
    if (Is(selector, "mouseDown:"))
    {
        // A press on a disabled control is consumed without arming the tracking, so it does not
        // reach the widget's default handling and the later release cannot become a click.
        if (!bEnabled)
            return ETrack::kChanged;
        tracking.bTracking = true;
        tracking.bPressed = true;
        return ETrack::kChanged;
    }
    if (Is(selector, "mouseDragged:"))
    {
        // While a press is tracked, a drag that changes nothing is still answered with kChanged to
        // keep it from the base widget. A drag that began elsewhere is not ours and falls through
        // as kNone.
        if (!tracking.bTracking || tracking.bPressed == bInside)
            return tracking.bTracking ? ETrack::kChanged : ETrack::kNone;
        tracking.bPressed = bInside;
        return ETrack::kChanged;
    }
    if (Is(selector, "mouseUp:"))
    {
        // The enabled state is tested again, since the control may have been disabled between
        // press and release. The answer has to be worked out before the next line clears the
        // tracking.
        const bool bClick = tracking.bTracking && bInside && bEnabled;
        tracking = Widgets::SControlTracking();
        return bClick ? ETrack::kClicked : ETrack::kChanged;
    }
    return ETrack::kNone;
}

// Gathers the state the painters need. The widget and its native view must both be enabled, while
// a widget without a view goes by its own flag and counts as unfocused. The highlight is left for
// the caller to set, because its meaning differs: the default role for a push button, the checked
// state for a push-like check box.
Look::SFaceState FaceState(CWidget& widget, bool bPressed)
{
    Look::SFaceState state;
    CX11View* pView = CX11View::FromHandle(widget.GetNativeHandle());
    state.enabled = widget.IsEnabled() && (!pView || pView->IsEnabled());
    state.pressed = bPressed;
    state.focused = pView && pView->GetTopLevel()->GetFirstResponder() == pView;
    return state;
}

}  // namespace

// Frame window ---------------------------------------------------------------------------------------------

bool CFrameWindow::CreateInNativeWindow(void* pOwnerWindow)
{
    return CreateWindow(pOwnerWindow, SystemClass(kX11WindowClassName), "CWindow", kStyleTitled | kStyleClosable);
}

namespace Widgets
{

// Push button ----------------------------------------------------------------------------------------------

CButton::CButton() : m_ClickCommand(this, &CButton::RunClickSequence)
{
    m_pActionTarget = OSXGUIUtils::CreateActionTarget(&m_ClickCommand);
    SetSize(C2DSize(80, 25));
    SetCanBecomeKeyView(true);
}

CButton::~CButton()
{
    // The window must not keep a button that goes.
    if (CDefaultButtonManager* pManager = GetWindowManager())
        pManager->RemoveButton(this);
    delete m_pActionTarget;
    m_pActionTarget = nullptr;
}

// Answers null at whichever step is missing: no view, no native window, or no toolkit window
// behind it. Callers treat null as "no default role to manage".
CDefaultButtonManager* CButton::GetWindowManager()
{
    void* pNativeWindow = m_pView ? GetNativeWindow() : nullptr;
    IWindow* pWindow = pNativeWindow ? GUIUtils::GetWindowFromNative(pNativeWindow) : nullptr;
    return pWindow ? &pWindow->GetDefaultButtonManager() : nullptr;
}

bool CButton::Create(IWidget* pParent)
{
    if (!pParent || !CreateView(pParent->GetNativeHandle(), SystemClass(kX11ButtonClassName), "CButton"))
        return false;
    // SetDefault called before the view existed could only store the flag, as there was no window
    // to ask. It is repeated here so that the window's manager learns of it.
    if (m_bDefault)
        SetDefault(true);
    return true;
}

void CButton::SetDefault(bool bDefault)
{
    // The flag and the repaint come before the re-entry test, so a call back from the manager
    // still updates the look and only skips asking the manager again.
    m_bDefault = bDefault;
    InvalidateAll();
    if (m_bInSetDefault)
        return;  // the manager telling us of the role we asked for
    CDefaultButtonManager* pManager = GetWindowManager();
    if (!pManager)
        return;
    m_bInSetDefault = true;
    // The manager is asked only when its answer would change. Clearing the flag on a button that
    // is not the current default must leave the other button's role alone, hence the comparison
    // with this.
    if (bDefault && pManager->GetDefaultButton() != this)
        pManager->SetDefaultButton(this);
    else if (!bDefault && pManager->GetDefaultButton() == this)
        pManager->SetDefaultButton(nullptr);
    m_bInSetDefault = false;
}

// Mouse, space bar and program clicks share this path. It does not test the enabled state;
// OnNativeInput does that before calling.
void CButton::Click()
{
    if (m_pActionTarget)
        m_pActionTarget->Send("onAction:", m_pView);
}

void CButton::RunClickSequence()
{
    // The button's own OnClick runs first, then the listeners of m_ClickEvent, so listeners see
    // what OnClick has already done.
    OnClick();
    m_ClickEvent.Notify();
}

void CButton::SetText(const char* text)
{
    m_Text = Look::CleanLine(text).c_str();
    InvalidateAll();
}

void CButton::OnDraw(INativeEvent&)
{
    Look::PaintView(m_pView, [this](cairo_t* cr, const C2DSize& size) {
        // The pressed look follows the tracking, so it goes away while the pointer is dragged
        // outside and returns when it comes back.
        Look::SFaceState state = FaceState(*this, m_Tracking.bPressed);
        state.highlighted = m_bDefault;
        const C2DRectangle face(0, 0, size.width, size.height);
        Look::DrawButtonFace(cr, face, state);
        Look::SetFont(cr);
        // The label keeps 6 units free on each side: a button 80 wide gives it 68, from 6 to 74.
        // Alignment 1 centres it there.
        Look::DrawText(cr, m_Text.GetCString(), C2DRectangle(6, 0, size.width - 12, size.height), 1,
                       Look::FaceTextColour(state));
    });
}

// Handles the space bar and the press tracking, and passes what neither uses to the base widget.
// Events of another kind, or without an X event behind them, go straight to the base.
void CButton::OnNativeInput(INativeEvent& nativeEvent)
{
    auto* pEvent = dynamic_cast<COSXNativeNSEvent*>(&nativeEvent);
    if (!pEvent || !pEvent->GetXEvent() || !m_pView)
    {
        CWidget::OnNativeInput(nativeEvent);
        return;
    }
    const bool bEnabled = FaceState(*this, false).enabled;
    if (Is(pEvent->GetSelector(), "keyDown:") && IsSpaceKey(pEvent->GetXEvent()))
    {
        // The space bar acts on the press, not the release. It is consumed on a disabled button
        // too, so it does not go on to the base widget.
        if (bEnabled)
            Click();
        return;
    }
    switch (TrackPress(m_Tracking, *pEvent, GetSize(), bEnabled))
    {
        case ETrack::kNone:
            CWidget::OnNativeInput(nativeEvent);
            return;
        case ETrack::kChanged:
            InvalidateAll();
            return;
        case ETrack::kClicked:
            // The repaint is requested before Click so that nothing here touches the button once
            // the click handlers have run; a handler may take it away.
            InvalidateAll();
            Click();
            return;
    }
}

void CButton::OnBecomeFirstResponder(INativeEvent& nativeEvent)
{
    CWidget::OnBecomeFirstResponder(nativeEvent);
    InvalidateAll();
}

void CButton::OnResignFirstResponder(INativeEvent& nativeEvent)
{
    CWidget::OnResignFirstResponder(nativeEvent);
    InvalidateAll();
}

void CButton::OnNativeDetach(INativeEvent& nativeEvent)
{
    // The manager is found through the view's window, so the button has to be taken out before the
    // base class handles the detach.
    if (CDefaultButtonManager* pManager = GetWindowManager())
        pManager->RemoveButton(this);
    CWidget::OnNativeDetach(nativeEvent);
}

// Check box ------------------------------------------------------------------------------------------------

CCheckBoxBase::CCheckBoxBase() : m_ClickCommand(this, &CCheckBoxBase::OnAction)
{
    m_pActionTarget = OSXGUIUtils::CreateActionTarget(&m_ClickCommand);
    SetSize(C2DSize(18, 18));
    SetCanBecomeKeyView(true);
}

CCheckBoxBase::~CCheckBoxBase()
{
    delete m_pActionTarget;
    m_pActionTarget = nullptr;
}

// The new view starts unchecked, whatever the flag held before. A check mark must therefore be set
// after Create; SetChecked does nothing without a view.
bool CCheckBoxBase::Create(IWidget* pParent)
{
    if (!pParent || !CreateView(pParent->GetNativeHandle(), SystemClass(kX11ButtonClassName), "CCheckBoxBase"))
        return false;
    m_bChecked = false;
    InvalidateAll();
    return true;
}

void CCheckBoxBase::SetPushLike(bool bPushLike)
{
    m_bPushLike = bPushLike;
    InvalidateAll();
}

void CCheckBoxBase::SetText(const char* text)
{
    m_Text = Look::CleanLine(text).c_str();
    InvalidateAll();
}

// Without a view the answer is false even if the flag is still set from an earlier one.
bool CCheckBoxBase::IsChecked() const
{
    return m_pView && m_bChecked;
}

// Changes the state without telling the handler or the listeners; Click is the path that reports.
// Setting the same value again costs no repaint.
void CCheckBoxBase::SetChecked(bool bChecked)
{
    if (!m_pView || m_bChecked == bChecked)
        return;
    m_bChecked = bChecked;
    InvalidateAll();
}

void CCheckBoxBase::Click()
{
    if (!m_pView)
        return;
    // The state flips before the action is sent, so handlers that call IsChecked read the new
    // value. The repaint is requested first as well, since nothing should touch the control after
    // the handlers have run.
    m_bChecked = !m_bChecked;
    InvalidateAll();
    if (m_pActionTarget)
        m_pActionTarget->Send("onAction:", m_pView);
}

void CCheckBoxBase::OnAction()
{
    // The events handler is optional and hears the click before the listeners do.
    if (IButtonEventsHandler* pHandler = GetEventsHandler())
        pHandler->OnClick();
    m_ClickEvent.Notify();
}

void CCheckBoxBase::OnDraw(INativeEvent&)
{
    Look::PaintView(m_pView, [this](cairo_t* cr, const C2DSize& size) {
        Look::SFaceState state = FaceState(*this, m_Tracking.bPressed);
        Look::SetFont(cr);
        if (m_bPushLike)
        {
            // A push-like box has no check mark, so the accent face of a highlighted button stands
            // for the checked state.
            state.highlighted = m_bChecked;
            Look::DrawButtonFace(cr, C2DRectangle(0, 0, size.width, size.height), state);
            Look::DrawText(cr, m_Text.GetCString(), C2DRectangle(6, 0, size.width - 12, size.height), 1,
                           Look::FaceTextColour(state));
            return;
        }
        // Centres the box, which covers 14 by 14: at the default height of 18 the top is 2. With
        // the left edge also at 2, the focus ring, which reaches 2 beyond the box, just fits. The
        // label starts at 22, clear of both.
        const double top = (size.height - 14) / 2;
        Look::DrawCheckBox(cr, 2, top, m_bChecked, state);
        Look::DrawText(cr, m_Text.GetCString(), C2DRectangle(22, 0, size.width - 22, size.height), 0,
                       state.enabled ? Look::kText : Look::kDisabledText);
    });
}

void CCheckBoxBase::OnNativeInput(INativeEvent& nativeEvent)
{
    auto* pEvent = dynamic_cast<COSXNativeNSEvent*>(&nativeEvent);
    if (!pEvent || !pEvent->GetXEvent() || !m_pView)
    {
        CWidget::OnNativeInput(nativeEvent);
        return;
    }
    const bool bEnabled = FaceState(*this, false).enabled;
    if (Is(pEvent->GetSelector(), "keyDown:") && IsSpaceKey(pEvent->GetXEvent()))
    {
        if (bEnabled)
            Click();
        return;
    }
    switch (TrackPress(m_Tracking, *pEvent, GetSize(), bEnabled))
    {
        case ETrack::kNone:
            CWidget::OnNativeInput(nativeEvent);
            return;
        case ETrack::kChanged:
            InvalidateAll();
            return;
        case ETrack::kClicked:
            // No repaint is needed here, because Click requests one itself after flipping the
            // state.
            Click();
            return;
    }
}

void CCheckBoxBase::OnBecomeFirstResponder(INativeEvent& nativeEvent)
{
    CWidget::OnBecomeFirstResponder(nativeEvent);
    InvalidateAll();
}

void CCheckBoxBase::OnResignFirstResponder(INativeEvent& nativeEvent)
{
    CWidget::OnResignFirstResponder(nativeEvent);
    InvalidateAll();
}

// Drop-down list -------------------------------------------------------------------------------------------

CDropDownListWidgetBase::CDropDownListWidgetBase() : m_SelectionCommand(this, &CDropDownListWidgetBase::OnSelection)
{
    SetSize(C2DSize(80, 25));
    SetCanBecomeKeyView(true);
}

CDropDownListWidgetBase::~CDropDownListWidgetBase()
{
    *m_pAlive = false;
    // The tracking was started with a pointer to m_pMenu, so it goes before the menu is deleted.
    m_pTracking.reset();
    delete m_pFont;
    m_pFont = nullptr;
    delete m_pMenu;
    m_pMenu = nullptr;
}

bool CDropDownListWidgetBase::Create(IWidget* pParent)
{
    if (!pParent ||
        !CreateView(pParent->GetNativeHandle(), SystemClass(kX11PopUpButtonClassName), "CDropDownListWidgetBase"))
        return false;
    // Each Create starts with an empty menu and no selection, so items have to be added
    // afterwards. The menu reports a pick through m_SelectionCommand, which leads to OnSelection.
    delete m_pMenu;
    m_pMenu = new CX11Menu();
    m_pMenu->SetSelectionHandler(&m_SelectionCommand);
    m_Selected = -1;
    return true;
}

void CDropDownListWidgetBase::DestroyNative()
{
    // The menu goes with the control, unanswered.
    if (m_pTracking)
        m_pTracking->Close();
    // Cleared by hand, so the list can open again after a new Create whether or not closing the
    // tracking ran the callback.
    m_bMenuOpen = false;
    CWidget::DestroyNative();
    delete m_pMenu;
    m_pMenu = nullptr;
    m_Selected = -1;
}

int32_t CDropDownListWidgetBase::AddItem(const char* title)
{
    if (!m_pMenu)
        return -1;
    // A new item goes to the end, so its index is the count from before. If the count did not
    // grow, the menu took no item and the answer is -1.
    const int32_t before = m_pMenu->GetCount();
    m_pMenu->AddItem(title, "");
    return m_pMenu->GetCount() > before ? before : -1;
}

int32_t CDropDownListWidgetBase::GetItemsCount() const
{
    return m_pMenu ? m_pMenu->GetCount() : 0;
}

void CDropDownListWidgetBase::RemoveAllItems()
{
    if (!m_pMenu)
        return;
    // Removing from the end leaves the indices of the remaining items unchanged.
    while (m_pMenu->GetCount() > 0)
        m_pMenu->RemoveItem(m_pMenu->GetCount() - 1);
    m_Selected = -1;
    InvalidateAll();
}

// Selects without notifying the events handler; OnSelection adds that for a user's pick. An index
// outside the list clears the selection: with 3 items, both 3 and -7 become -1.
void CDropDownListWidgetBase::SelectItem(int32_t index)
{
    if (!m_pMenu)
        return;
    m_Selected = index >= 0 && index < m_pMenu->GetCount() ? index : -1;
    // Every item is rewritten, so the previous check mark goes and at most one remains. With -1 no
    // index matches and none is left.
    for (int32_t i = 0; i < m_pMenu->GetCount(); ++i)
        m_pMenu->GetItem(i)->checked = i == m_Selected;
    InvalidateAll();
}

int32_t CDropDownListWidgetBase::GetSelectedIndex() const
{
    // The two empty cases differ: 0 when there is no menu, -1 when there is a menu but nothing is
    // selected.
    return m_pMenu ? m_Selected : 0;
}

void CDropDownListWidgetBase::SetFont(const Tarsk::Graphics::IFont* pFont)
{
    delete m_pFont;
    m_pFont = pFont ? pFont->Clone() : nullptr;
    InvalidateAll();
}

// Runs when the menu reports a pick. The selection is stored before the handler is called, so
// GetSelectedIndex already gives the new item inside its three calls.
void CDropDownListWidgetBase::OnSelection(int32_t index)
{
    SelectItem(index);
    if (IDropDownListEventsHandler* pHandler = GetEventsHandler())
    {
        pHandler->OnBeginChange();
        pHandler->OnSelectionChanged(index);
        pHandler->OnEndChange();
    }
}

// Opens the menu and returns; the pick arrives in the callback, possibly before Start returns. An
// empty list or one already open is left alone.
void CDropDownListWidgetBase::OpenMenu()
{
    if (!m_pMenu || m_bMenuOpen || m_pMenu->GetCount() == 0)
        return;
    // The selected item opens over the control.
    C2DPoint origin;
    CWidget::ClientToScreen(this, origin);
    const int32_t shown = m_Selected >= 0 ? m_Selected : 0;
    const C2DRectangle first = m_pMenu->GetItemRect(0);
    const C2DRectangle item = m_pMenu->GetItemRect(shown);
    const C2DSize size = GetSize();
    // Moves the menu up by the selected item's offset, then centres that item on the control. With
    // a control 26 high, items 20 high and the selected one 40 below the first, y is origin.y + 3
    // - 40, which is 37 above the control's top.
    C2DPoint point(origin.x, origin.y + (size.height - item.size.height) / 2 - (item.origin.y - first.origin.y));
    if (!m_pTracking)
        m_pTracking = std::make_unique<CX11MenuTracking>();
    // Lets the callback and the code after Start notice that the control was destroyed meanwhile;
    // both would otherwise use a dangling this.
    std::weak_ptr<bool> alive = m_pAlive;
    // Made while the opening event is being handled and copied into the callback, which may run
    // much later.
    const CCarriedGesture gesture;
    // Set before Start because the callback may run inside it and clear the flag; setting it
    // afterwards would leave the list marked open for good.
    m_bMenuOpen = true;
    InvalidateAll();
    const bool shownNow = m_pTracking->Start(
        m_pMenu, point, Private::FindHolder(GetNativeHandle()), [this, alive, gesture](CX11Menu* pPicked, int32_t index) {
            if (alive.expired())
                return;
            // Cleared before the pick runs, so a selection handler that opens the list again is
            // not turned away by the open test.
            m_bMenuOpen = false;
            // The pick runs as the user's answer; the list's own menu hears it through its selection handler.
            if (pPicked)
                gesture.Run(true, [&] { pPicked->Pick(index); });
            // The pick may have destroyed the control or its view, so both are tested again before
            // the repaint.
            if (!alive.expired() && m_pView)
                InvalidateAll();
        });
    // A test responder's pick is done already, and may have taken the control away.
    if (alive.expired())
        return;
    // If the menu did not appear or has closed already, the open look must be taken back here, as
    // no later callback can be relied on.
    if (!shownNow || !m_pTracking->IsOpen())
    {
        m_bMenuOpen = false;
        if (m_pView)
            InvalidateAll();
    }
}

void CDropDownListWidgetBase::OnDraw(INativeEvent&)
{
    Look::PaintView(m_pView, [this](cairo_t* cr, const C2DSize& size) {
        // The face looks pressed for as long as the menu is open, not just while the mouse button
        // is down.
        Look::SFaceState state = FaceState(*this, m_bMenuOpen);
        Look::DrawButtonFace(cr, C2DRectangle(0, 0, size.width, size.height), state);
        Look::SetFont(cr, m_pFont);
        // With nothing selected the face stays blank apart from the arrows.
        const CX11Menu::SItem* pItem = m_pMenu && m_Selected >= 0 ? m_pMenu->GetItem(m_Selected) : nullptr;
        const Look::SColour colour = Look::FaceTextColour(state);
        if (pItem)
            Look::DrawText(cr, pItem->title, C2DRectangle(8, 0, size.width - 30, size.height), 0, colour);
        // The arrows' column, set off by a thin line.
        const double column = size.width - 20;
        cairo_set_source_rgba(cr, 0, 0, 0, 0.12);
        cairo_rectangle(cr, column, 5, 1, size.height - 10);
        cairo_fill(cr);
        Look::DrawPopUpArrows(cr, column + 10.5, size.height / 2.0, state.enabled ? Look::kText : Look::kDisabledText);
    });
}

void CDropDownListWidgetBase::OnNativeInput(INativeEvent& nativeEvent)
{
    auto* pEvent = dynamic_cast<COSXNativeNSEvent*>(&nativeEvent);
    if (!pEvent || !pEvent->GetXEvent() || !m_pView)
    {
        CWidget::OnNativeInput(nativeEvent);
        return;
    }
    const bool bEnabled = FaceState(*this, false).enabled;
    const char* selector = pEvent->GetSelector();
    // Space and the down arrow open the list like a mouse press. Once open, the menu tracking
    // takes over and this control changes nothing until the callback.
    const bool bOpenKey = Is(selector, "keyDown:") &&
                          (IsSpaceKey(pEvent->GetXEvent()) || GetX11KeyCode(pEvent->GetXEvent()) == KeyDown);
    if (Is(selector, "mouseDown:") || bOpenKey)
    {
        if (bEnabled)
            OpenMenu();
        return;
    }
    // The list opens on the press, so drags and releases have no work here. They are consumed to
    // keep them from the base widget.
    if (Is(selector, "mouseUp:") || Is(selector, "mouseDragged:"))
        return;
    CWidget::OnNativeInput(nativeEvent);
}

// Gaining or losing the focus changes the face, because FaceState reads the first responder at
// paint time; hence the repaint in both handlers.
void CDropDownListWidgetBase::OnBecomeFirstResponder(INativeEvent& nativeEvent)
{
    CWidget::OnBecomeFirstResponder(nativeEvent);
    InvalidateAll();
}

void CDropDownListWidgetBase::OnResignFirstResponder(INativeEvent& nativeEvent)
{
    CWidget::OnResignFirstResponder(nativeEvent);
    InvalidateAll();
}

}  // namespace Widgets

}  // namespace Tarsk::GUI

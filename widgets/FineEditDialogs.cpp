/*
 * Pop-up editors for a single parameter or string, opened over a control. OpenAt creates the
 * window; OnOpen begins a capture on the edited object and builds the content through OpenContent,
 * and OnClose ends that capture. When the edit box loses focus the text is committed and the
 * window closed at once, while focus lost by the window itself posts the same step for later. A
 * shared token tells the posted command whether the dialog still exists. Derived destructors call
 * TearDown while their edit box is still alive.
 */
#include "widgets/FineEditDialogs.h"

#include "core/ThreadInvoker.h"
#include "gui/layout/WidgetLayoutCell.h"

namespace Tarsk::DataModel::GUIWidgets
{

using namespace GUI;
using GUI::Widgets::CTextEditBoxBase;

namespace
{
constexpr int32_t kEditWidth = 110;
constexpr int32_t kContentSpacing = 2;

void SetWidth(CTextEditBoxBase& box, int32_t width)
{
    Core::C2DSize size = box.GetSize();
    size.width = width;
    box.SetSize(size);
}
}  // namespace

// The text control is held in a base class because the edit box base takes its address; the holder
// must stay ahead of it in the base list to be constructed first.
CGUISysParamTextEditBox::CGUISysParamTextEditBox(ICaptureParam* param)
    : Core::THolder<Controls::CParamTextControl>(param), CTextEditBoxBase(&m_held)
{
    // Typing alone is not meant to change the value; the text is taken as a whole, for instance by
    // CommitEditing in Commit.
    SetChangeOnType(false);
}

CGUISysParamTextEditBox::~CGUISysParamTextEditBox() = default;

CGUISysStringEditBox::CGUISysStringEditBox(ICaptureString* string)
    : Core::THolder<Controls::CStringControl>(string), CTextEditBoxBase(&m_held)
{
    SetChangeOnType(false);
}

CGUISysStringEditBox::~CGUISysStringEditBox() = default;

// ---------------------------------------------------------------------------------------------------

namespace Private
{

// The deferred close: it reaches the dialog only while the dialog's token lives.
class CPostedClose : public Core::ICommand
{
public:
    CPostedClose(CFineEditDialogBase* pDialog, const std::shared_ptr<bool>& token)
        : m_pDialog(pDialog), m_Token(token)
    {
    }
    void Execute() override
    {
        // Must come before any use of m_pDialog, which dangles once the dialog is gone.
        if (m_Token.expired())
            return;
        // Cleared before the commit, so that a window opened again can post a new close.
        m_pDialog->m_bClosePending = false;
        m_pDialog->Commit();
    }

private:
    CFineEditDialogBase* m_pDialog;
    // Weak, so a waiting command does not keep the token alive and TearDown can expire it.
    std::weak_ptr<bool> m_Token;
};

CFineEditDialogBase::CFineEditDialogBase()
    : CWidgetEventsTarget(&m_EventsHandler),
      m_CloseIfInactiveCommand(this, &CFineEditDialogBase::CloseIfInactive),
      m_EditFocusCommand(this, &CFineEditDialogBase::OnEditFocusChanged),
      m_ReturnCommand(this, &CFineEditDialogBase::OnReturn),
      m_pAliveToken(std::make_shared<bool>(true))
{
}

CFineEditDialogBase::~CFineEditDialogBase() = default;

// Called from the derived destructors and not from the base one: closing needs the derived OnClose
// to end the capture, and removing the listeners needs the derived class's edit box. Both are gone
// by the time the base destructor runs.
void CFineEditDialogBase::TearDown()
{
    // Goes first, so a close still in the queue does nothing from here on.
    m_pAliveToken.reset();
    if (IsCreated())
        Destroy();
    RemoveCloseListeners();
    m_pContentCell.reset();
}

// A transient pop-up over its control: no title bar (its title still names it to the window manager).
bool CFineEditDialogBase::CreateInNativeWindow(void* pOwnerWindow) { return CreateAsPopupPanel(pOwnerWindow); }

bool CFineEditDialogBase::OpenAt(CLightWidget& widget, const Core::C2DPoint& point)
{
    // Kept hidden until it is created and placed, so it does not appear elsewhere first.
    SetVisible(false);
    IWidget* pHost = dynamic_cast<IWidget*>(widget.GetHostWidget());
    // Fails if the host is not an IWidget or the window cannot be created; the dialog is then not
    // modal and the caller may drop it.
    if (pHost == nullptr || !Create(pHost))
        return false;
    SetPosition(widget.ClientToScreen(point));
    BringToFront();
    SetFocus(true);
    SetVisible(true);
    // The editor waits for the value: a click there or its wheel turns no other control meanwhile.
    BeginModal();
    return true;
}

void CFineEditDialogBase::CloseIfInactive()
{
    // Focus events also report gains, and one waiting close is enough.
    if (HasFocus() || m_bClosePending || !IsCreated())
        return;
    System::IThreadInvoker* pInvoker = GetThreadInvoker();
    if (pInvoker == nullptr)
        return;
    // Posted because this runs inside the window's own focus event, where destroying the window
    // would pull it away from its caller. If posting fails the flag stays false and the next loss
    // of focus tries again.
    m_bClosePending = pInvoker->InvokeAsync(new CPostedClose(this, m_pAliveToken), 1);
}

void CFineEditDialogBase::Close()
{
    if (IsCreated())
        Destroy();
}

void CFineEditDialogBase::Commit()
{
    if (!IsCreated())
        return;
    CTextEditBoxBase& box = GetEditBox();
    // The text is committed while the box still exists. Committing may itself lead to a close;
    // Close checks IsCreated again, so a second one does nothing.
    if (box.IsCreated())
        box.CommitEditing();
    Close();
}

bool CFineEditDialogBase::OnHolderPressed()
{
    Commit();
    return true;
}

void CFineEditDialogBase::OnEditFocusChanged()
{
    // The event comes for gained focus too; only a loss commits.
    if (!GetEditBox().HasFocus())
        Commit();
}

void CFineEditDialogBase::OnReturn()
{
    // A text the field refused stays for another try: the window too.
    if (!GetEditBox().IsShowingRefusedText())
        Close();
}

void CFineEditDialogBase::RemoveCloseListeners()
{
    // Makes repeated calls harmless: both OpenContent and TearDown call this, whether or not an
    // opening got as far as adding the listeners.
    if (!m_bListening)
        return;
    m_bListening = false;
    GetEditBox().GetFocusChangedEvent().RemoveAllListeners(&m_EditFocusCommand);
    GetFocusChangedEvent().RemoveAllListeners(&m_CloseIfInactiveCommand);
    GetEditBox().GetReturnKeyEvent().RemoveAllListeners(&m_ReturnCommand);
}

bool CFineEditDialogBase::OpenContent(const IWindowCreateEvent& event, const char* title)
{
    SetCloseOnEscape(true);
    if (!CWidgetEventsTarget::OnOpen(event))
        return false;
    // The dialog object can be opened again after a close, which leaves the listeners registered;
    // without this they would be added twice.
    RemoveCloseListeners();
    SetTitle(title != nullptr ? title : "");
    IWidget* pContent = GetContentWidget();
    if (pContent == nullptr)
        return false;
    m_pContentCell = std::make_unique<CWidgetLayoutCell>(pContent, 0, 0, kContentSpacing, Layout::kHorizontal);
    m_pContentCell->SetAutoWidth(true);
    m_pContentCell->SetAutoHeight(true);
    CTextEditBoxBase& box = GetEditBox();
    if (!box.Create(pContent))
        return false;
    box.SelectAll();
    auto* pBoxCell = new CWidgetLayoutCell(&box, 0, 0, 0, Layout::kVertical);
    // Hands the box's current size to the layout, so a width set before opening is the one shown.
    pBoxCell->SetPresetSize(box.GetSize());
    m_pContentCell->AddChild(pBoxCell, Layout::CLayoutOptions(), true);
    m_pContentCell->UpdateLayoutAt(Core::C2DPoint(0, 0));
    // Focus is set before the listeners are added; otherwise the focus changes made while opening
    // could commit and close the window.
    box.SetFocus(true);
    m_bListening = true;
    box.GetFocusChangedEvent().AddListener(m_EditFocusCommand);
    GetFocusChangedEvent().AddListener(m_CloseIfInactiveCommand);
    box.GetReturnKeyEvent().AddListener(m_ReturnCommand);
    return true;
}

}  // namespace Private

// ---------------------------------------------------------------------------------------------------

CGUISysParamFineEditDialog::CGUISysParamFineEditDialog(Controls::IParamControl& control)
    : m_ParamEditBox(control.GetParam()),
      m_ParamChangedCommand(this, &CGUISysParamFineEditDialog::OnParamChanged),
      m_Control(control)
{
    SetWidth(m_ParamEditBox, kEditWidth);
    // The control is held by reference and must outlive the dialog, whose destructor still uses
    // it.
    m_Control.GetParamInfoChangedEvent()->AddListener(m_ParamChangedCommand);
    // A value that cannot be read is refused on Return, the window left open for another try.
    m_ParamEditBox.SetTextCheck(
        [this](const std::string& text) { return m_ParamEditBox.GetTextControl().CanRead(text.c_str()); });
}

CGUISysParamFineEditDialog::~CGUISysParamFineEditDialog()
{
    // Removed before the teardown, so a parameter change during it can no longer rebind the field.
    m_Control.GetParamInfoChangedEvent()->RemoveAllListeners(&m_ParamChangedCommand);
    TearDown();
}

bool CGUISysParamFineEditDialog::OnOpen(const IWindowCreateEvent& event)
{
    m_Control.BeginCapture();
    // Remembers that a capture is open, so OnClose ends it once however often it is called.
    m_bGestureOpen = true;
    const Objects::IConstParamInfo* pInfo = m_Control.GetParamInfo();
    return OpenContent(event, pInfo != nullptr ? pInfo->GetName() : "");
}

void CGUISysParamFineEditDialog::OnClose(const IEvent& event)
{
    if (m_bGestureOpen)
    {
        m_bGestureOpen = false;
        m_Control.EndCapture();
    }
    CFineEditDialogBase::OnClose(event);
}

void CGUISysParamFineEditDialog::OnParamChanged()
{
    ICaptureParam* pParam = m_Control.GetParam();
    // The event can come without a change of parameter; returning here leaves the text being typed
    // alone.
    if (pParam == m_ParamEditBox.GetTextControl().GetParam())
        return;
    if (!pParam)
    {
        // The control let go of its parameter, which is going away with its skin: so does the field, and
        // the window has nothing left to edit.
        m_ParamEditBox.GetTextControl().SetParam(nullptr);
        Close();
        return;
    }
    // The window stays open and moves on to the new parameter, with its text selected for
    // overtyping.
    m_ParamEditBox.GetTextControl().SetParam(pParam);
    if (m_ParamEditBox.IsCreated())
        m_ParamEditBox.SelectAll();
    // Rebinding closed the control's gesture on the old parameter; the window is still open.
    if (m_bGestureOpen)
        m_Control.BeginCapture();
}

// ---------------------------------------------------------------------------------------------------

CGUISysStringFineEditDialog::CGUISysStringFineEditDialog(ICaptureString& string)
    : m_StringEditBox(&string), m_String(string)
{
    SetWidth(m_StringEditBox, kEditWidth);
}

CGUISysStringFineEditDialog::~CGUISysStringFineEditDialog() { TearDown(); }

// Takes effect on the next opening, because OpenContent copies the size into the layout when it
// runs.
void CGUISysStringFineEditDialog::SetEditWidth(int32_t width) { SetWidth(m_StringEditBox, width); }

bool CGUISysStringFineEditDialog::OnOpen(const IWindowCreateEvent& event)
{
    // Paired with EndCapture in OnClose through the flag, as in the parameter dialog.
    m_String.BeginCapture();
    m_bGestureOpen = true;
    return OpenContent(event, m_String.GetInfo().GetName());
}

void CGUISysStringFineEditDialog::OnClose(const IEvent& event)
{
    if (m_bGestureOpen)
    {
        m_bGestureOpen = false;
        m_String.EndCapture();
    }
    CFineEditDialogBase::OnClose(event);
}

// ---------------------------------------------------------------------------------------------------

void OpenParamFineEditDialog(std::unique_ptr<CGUISysParamFineEditDialog>& slot, CLightWidget& widget,
                             Controls::IParamControl& control, const Core::C2DPoint& point)
{
    // The old dialog is destroyed before the new one is built, so its capture ends before another
    // begins. Assigning alone would construct the new dialog first.
    slot.reset();
    slot = std::make_unique<CGUISysParamFineEditDialog>(control);
    // A failed opening leaves the slot empty, so a filled slot means the dialog did open.
    if (!slot->OpenAt(widget, point))
        slot.reset();
}

}  // namespace Tarsk::DataModel::GUIWidgets

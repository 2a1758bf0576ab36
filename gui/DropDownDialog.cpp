/*
 * Asks the user to pick from a list and hands back one answer through a stored completion instead
 * of a return value. Choices are collected first, OnOpen builds the widgets from them, and Show
 * then starts the modal state or lets a test responder answer. Both buttons go through
 * CloseWithButton, a close without a button through OnModalEnded, and these two ways meet in
 * Deliver. m_Done is the shared state: it is emptied before an answer goes out, so a second way
 * out finds nothing left to deliver.
 */
#include "gui/DropDownDialog.h"

#include <cstring>

#include "gui/GUITestResponder.h"
#include "gui/layout/WidgetLayoutCell.h"

namespace Tarsk::GUI::Dialogs
{

namespace
{

constexpr int32_t kHMargin = 20;
constexpr int32_t kVMargin = 10;
constexpr int32_t kSpacing = 5;
constexpr int32_t kButtonSpacing = 10;

}  // namespace

CDropDownDialog::CDropDownDialog() : CWidgetEventsTarget(&m_EventsHandler)
{
    // The manager is given the addresses of member buttons, so the destructor empties it before
    // they go.
    GetDefaultButtonManager().AddButton(&m_OkButton);
    GetDefaultButtonManager().AddButton(&m_CancelButton);
    SetCloseOnEscape(true);
    SetDialogType(true);
}

CDropDownDialog::~CDropDownDialog()
{
    // A dialog destroyed with its question still open gives no answer: the completion is dropped
    // before Destroy closes the window.
    m_Done = TCompletion<SAnswer>();
    m_Tie.Untie();
    // A dialog still on screen closes while its parts are still there.
    if (IsCreated())
        Destroy();
    GetDefaultButtonManager().RemoveAllButtons();
    // The click events were given the commands by reference, so the listeners go before the
    // commands are released.
    if (m_pOkCommand)
        m_OkButton.GetClickEvent().RemoveAllListeners(m_pOkCommand.get());
    if (m_pCancelCommand)
        m_CancelButton.GetClickEvent().RemoveAllListeners(m_pCancelCommand.get());
    m_pOkCommand.reset();
    m_pCancelCommand.reset();
    m_Choices.clear();
    m_pLayout.reset();
}

void CDropDownDialog::SetMessage(const char* text)
{
    m_Message.m_Text.SetValue(text != nullptr ? text : "");
}

void CDropDownDialog::AddChoice(const char* text)
{
    m_Choices.emplace_back(text != nullptr ? text : "");
}

void CDropDownDialog::Show(TCompletion<SAnswer> done)
{
    m_SelectedIndex = -1;
    // A flag left from an earlier Ok must not turn a later Escape into a confirmation.
    m_bResult = false;
    m_Done = std::move(done);

    CGUITestRecord record;
    record.kind = CGUITestRecord::kDialog;
    record.title = GetTitle();
    record.text = m_Message.m_Text.GetValue();
    for (const Core::CCharString& choice : m_Choices)
        record.items.emplace_back(choice.GetCString());
    record.values.emplace_back("Ok");
    record.values.emplace_back("Cancel");
    CGUITestAnswer answer;
    if (CGUITestResponder::Respond(record, CGUITestAnswer(), answer))
    {
        // "Cancel" with index 2 gives confirmed false but keeps selection 2, just as a real click
        // on Cancel reports the list's selection.
        const bool bCancel = !answer.texts.empty() && answer.texts.front() == "Cancel";
        const bool bButton = !answer.texts.empty() || answer.index >= 0;
        m_bResult = bButton && !bCancel;
        m_SelectedIndex = bButton ? answer.index : -1;
        // With three choices an index of 3 becomes -1, while m_bResult stays as the button
        // decided.
        if (bButton && (m_SelectedIndex < -1 || m_SelectedIndex >= int32_t(m_Choices.size())))
            m_SelectedIndex = -1;
        if (IsCreated())
            Destroy();
        // The member is emptied before the call, so an answer handler that calls Show again does
        // not have its new completion overwritten here.
        TCompletion<SAnswer> answered = std::move(m_Done);
        m_Done = TCompletion<SAnswer>();
        CCarriedGesture().Run(bButton, [&] { answered(SAnswer{m_bResult, m_SelectedIndex}); });
        return;
    }

    if (!IsCreated())
    {
        // Result and index still hold the values set at the top, so the caller hears an
        // unconfirmed answer with index -1.
        Deliver(false);
        return;
    }
    m_Tie.Tie(this, m_Done);
    BeginModal();
}

void CDropDownDialog::Dismiss()
{
    // The completion goes before the window closes, so OnModalEnded has nothing to deliver and the
    // caller hears no answer.
    m_Done = TCompletion<SAnswer>();
    m_Tie.Untie();
    CWindow::Dismiss();
}

// After a button click Deliver has already emptied m_Done, so this does nothing then and the
// button's answer stands.
void CDropDownDialog::OnModalEnded()
{
    // Closed by Escape or its close box: no button.
    if (m_Done.IsWanted())
    {
        m_bResult = false;
        m_SelectedIndex = -1;
        Deliver(true);
    }
}

void CDropDownDialog::Deliver(bool byUser)
{
    TCompletion<SAnswer> done = std::move(m_Done);
    m_Done = TCompletion<SAnswer>();
    m_Tie.Untie();
    // The answer is copied into the closure along with the completion, so delivering it later
    // reads no member of the dialog.
    const SAnswer answer{m_bResult, m_SelectedIndex};
    CloseAndDeliver([done, answer]() mutable { done(answer); }, byUser);
}

bool CDropDownDialog::OnOpen(const IWindowCreateEvent& event)
{
    if (!CWidgetEventsTarget::OnOpen(event))
        return false;
    return CreateContent();
}

bool CDropDownDialog::CreateContent()
{
    IWidget* pContent = GetContentWidget();
    if (pContent == nullptr)
        return false;

    if (!m_ChoiceList.Create(pContent))
        return false;
    // The list is filled here, at opening: a choice added afterwards reaches the test record and
    // the range check in Show, but not the list on screen.
    for (const Core::CCharString& choice : m_Choices)
        m_ChoiceList.AddItem(choice.GetCString());
    // With the first choice preselected, an immediate Ok answers with index 0.
    m_ChoiceList.SelectItem(0);

    if (!m_OkButton.Create(pContent) || !m_CancelButton.Create(pContent) || !m_MessageAdapter.Create(pContent))
        return false;
    GetDefaultButtonManager().SetDefaultButton(&m_OkButton);
    m_OkButton.SetText("Ok");
    m_CancelButton.SetText("Cancel");

    using Layout::CGroupLayoutCell;
    using Layout::CLayoutOptions;
    m_pLayout = std::make_unique<CWidgetLayoutCell>(pContent, kHMargin, kVMargin, kSpacing, Layout::kVertical);
    m_pLayout->AddChild(new CWidgetLayoutCell(&m_MessageAdapter, 0, 0, 0, Layout::kVertical), CLayoutOptions(), true);
    CLayoutOptions fullWidth;
    fullWidth.SetRelativeWidth(1.0f);
    m_pLayout->AddChild(new CWidgetLayoutCell(&m_ChoiceList, 0, 0, 0, Layout::kVertical), fullWidth, true);
    m_pLayout->AddChild(new CGroupLayoutCell(0, 0, 0, 0, 0, Layout::kVertical), CLayoutOptions(), true);
    auto* pButtons = new CGroupLayoutCell(0, 0, 0, 0, kButtonSpacing, Layout::kHorizontal);
    pButtons->AddChild(new CWidgetLayoutCell(&m_OkButton, 0, 0, 0, Layout::kHorizontal), CLayoutOptions(), true);
    pButtons->AddChild(new CWidgetLayoutCell(&m_CancelButton, 0, 0, 0, Layout::kHorizontal), CLayoutOptions(), true);
    CLayoutOptions rightAligned;
    rightAligned.SetHAlign(Core::Align::kRight);
    rightAligned.SetVAlign(Core::Align::kVCenter);
    m_pLayout->AddChild(pButtons, rightAligned, true);
    // The content widget takes the size of its content, and the window follows it.
    m_pLayout->SetAutoWidth(true);
    m_pLayout->SetAutoHeight(true);
    // The layout runs before centering, because the window's size comes from its content.
    m_pLayout->UpdateLayoutAt(Core::C2DPoint(0, 0));
    Center();

    // The commands outlive one opening of the window. Without this check a second opening would
    // add the listeners again, and one click would run its handler twice.
    if (!m_pOkCommand)
    {
        m_pOkCommand = std::make_unique<Core::TCommand<CDropDownDialog>>(this, &CDropDownDialog::OnOk);
        m_pCancelCommand = std::make_unique<Core::TCommand<CDropDownDialog>>(this, &CDropDownDialog::OnCancel);
        m_OkButton.GetClickEvent().AddListener(*m_pOkCommand);
        m_CancelButton.GetClickEvent().AddListener(*m_pCancelCommand);
    }
    m_ChoiceList.SetFocus(true);
    return true;
}

void CDropDownDialog::OnOk()
{
    CloseWithButton(true);
}

void CDropDownDialog::OnCancel()
{
    CloseWithButton(false);
}

void CDropDownDialog::CloseWithButton(bool bOk)
{
    m_bResult = bOk;
    // The selection is read before Deliver closes the window, and for Cancel as well as for Ok.
    m_SelectedIndex = m_ChoiceList.GetSelectedIndex();
    // The button is still inside its click: the window closes now, the answer follows from a later pass.
    Deliver(true);
}

}  // namespace Tarsk::GUI::Dialogs

#pragma once
// A small modal window with a message, a drop-down list of choices and the buttons "Ok" (the default
// button) and "Cancel"; it answers whether the user confirmed and which choice was selected, through a
// completion (it never holds the caller). Built from
// the toolkit's own parts: a window, a text light widget in an adapter, a drop-down list, two push
// buttons and layout cells. Escape and the close box close it without a button. User-interface thread
// only.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/CharString.h"
#include "core/Command.h"
#include "gui/Completion.h"
#include "gui/Buttons.h"
#include "gui/LightWidgetAdapter.h"
#include "gui/TextLightWidget.h"
#include "gui/Window.h"

namespace Tarsk::GUI
{
class CWidgetLayoutCell;
}

namespace Tarsk::GUI::Dialogs
{

class CDropDownDialog : public CWindow, public CWidgetEventsTarget
{
public:
    // Registers both buttons with the window's default button manager and closes on Escape.
    CDropDownDialog();
    ~CDropDownDialog() override;
    CDropDownDialog(const CDropDownDialog&) = delete;
    CDropDownDialog& operator=(const CDropDownDialog&) = delete;

    // UTF-8; shown above the list.
    void SetMessage(const char* text);
    // UTF-8; choices appear in the order added.
    void AddChoice(const char* text);
    struct SAnswer
    {
        // Closed with Ok.
        bool confirmed = false;
        // The list's selection at the button's click; -1 when closed without a button (or never created).
        int32_t selectedIndex = -1;
    };
    // Shows the created dialog as a modal dialog and returns at once (see Completion.h): done hears the
    // answer once the dialog has closed (at once for a dialog never created).
    //
    // With a test responder set nothing is shown: the answer's texts "Ok" or "Cancel" name the button
    // and its index the selection; an answer without texts is Ok with its index, or a close without a
    // button when the index is negative (also when nothing was queued).
    void Show(TCompletion<SAnswer> done);
    void Dismiss() override;

    // A titled, closable standard window.
    bool CreateInNativeWindow(void* pOwnerWindow) override;
    IWidgetEventsTarget* GetEventsTarget() override { return this; }
    // Builds the content once the native window exists.
    bool OnOpen(const IWindowCreateEvent& event) override;

    // The parts, for tests and callers that style them.
    Widgets::CDropDownList& GetChoiceList() { return m_ChoiceList; }
    Widgets::CButton& GetOkButton() { return m_OkButton; }
    Widgets::CButton& GetCancelButton() { return m_CancelButton; }
    CLightWidgetAdapter& GetMessageAdapter() { return m_MessageAdapter; }
    const std::vector<Core::CCharString>& GetChoices() const { return m_Choices; }

private:
    bool CreateContent();
    void OnOk();
    void OnCancel();
    void CloseWithButton(bool bOk);
    void OnModalEnded() override;
    void Deliver(bool byUser);

    LightWidgets::CTextLightWidget m_Message{true};
    CLightWidgetAdapter m_MessageAdapter{&m_Message, false};
    Widgets::CDropDownList m_ChoiceList;
    Widgets::CButton m_OkButton;
    Widgets::CButton m_CancelButton;
    bool m_bResult = false;
    std::vector<Core::CCharString> m_Choices;
    int32_t m_SelectedIndex = -1;
    std::unique_ptr<Core::TCommand<CDropDownDialog>> m_pOkCommand;
    std::unique_ptr<Core::TCommand<CDropDownDialog>> m_pCancelCommand;
    std::unique_ptr<CWidgetLayoutCell> m_pLayout;
    TCompletion<SAnswer> m_Done;
    CPieceTie m_Tie;
};

}  // namespace Tarsk::GUI::Dialogs

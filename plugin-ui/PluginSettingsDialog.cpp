/*
 * Runs the plug-in's settings window from creation to its answer. The constructor binds three
 * panes to the opener's working copies, and OnOpen builds the tabs, the layout and the two
 * buttons. Show needs the window to exist already; it stores the completion and starts the modal
 * run. "Ok", "Cancel" and a modal end without a button all go through Finish, which empties the
 * stored completion before the window closes, so that one run gives one answer. Dismiss and the
 * destructor drop the completion instead, and the opener hears nothing.
 */
#include "plugin-ui/PluginSettingsDialog.h"

#include <algorithm>

#include "gui/GUIUtils.h"
#include "gui/layout/GroupLayoutCell.h"
#include "gui/layout/WidgetLayoutCell.h"

namespace Tarsk::Audio::Plugin
{

namespace
{
// DeSerialize requires that a version is stored but does not compare it, so raising this number
// does not by itself turn older states away.
constexpr int32_t kSettingsStateVersion = 0;
}  // namespace

CPluginSettingsDialog::CPluginSettingsDialog(const IConstMIDICCMessage& messageSource,
                                             DataModel::CCaptureText& skinPath, const TParams& inputParams,
                                             IMIDICCSettings& inputSettings, const TParams& outputParams,
                                             IMIDICCSettings& outputSettings, Core::TIValue<double>* refreshRate,
                                             Core::TIValue<bool>* useGlobalSkin, Core::TIValue<bool>* inputUseDefault,
                                             Core::TIValue<bool>* outputUseDefault)
    : CWidgetEventsTarget(&m_EventsHandler),
      m_GeneralPane(skinPath, useGlobalSkin, refreshRate),
      m_InputPane(messageSource, inputParams, inputSettings, inputUseDefault),
      m_OutputPane(messageSource, outputParams, outputSettings, outputUseDefault),
      m_InputSettings(inputSettings),
      m_OutputSettings(outputSettings)
{
    // One pane class serves both directions. The flag has to be set before the pane opens, because
    // output rows carry an automation control that input rows lack.
    m_OutputPane.SetOutput(true);
    SetCloseOnEscape(true);
    // Return that no control takes presses "Ok", as in the message boxes and file dialogs.
    GetDefaultButtonManager().AddButton(&m_OkButton);
    GetDefaultButtonManager().AddButton(&m_CancelButton);
}

CPluginSettingsDialog::~CPluginSettingsDialog()
{
    // Emptied before Destroy, so that a modal end caused by the destruction finds no wanted
    // completion in OnModalEnded and calls nobody.
    m_Done = GUI::TCompletion<bool>();
    m_Tie.Untie();
    if (IsCreated())
        Destroy();
    // The manager was given the addresses of the member buttons, so they are taken out while they
    // still exist.
    GetDefaultButtonManager().RemoveAllButtons();
    // The commands are made in OnOpen. A dialog that was never opened has none and no listeners to
    // remove.
    if (m_pOkCommand)
        m_OkButton.GetClickEvent().RemoveAllListeners(m_pOkCommand.get());
    if (m_pCancelCommand)
        m_CancelButton.GetClickEvent().RemoveAllListeners(m_pCancelCommand.get());
}

bool CPluginSettingsDialog::CreateInNativeWindow(void* pOwnerWindow)
{
    return CreateAsDialog(pOwnerWindow);
}

void CPluginSettingsDialog::Show(GUI::TCompletion<bool> done)
{
    // A dialog shown again must not report the answer of its previous run.
    m_bResult = false;
    m_Done = std::move(done);
    if (!IsCreated())
    {
        // Without a window there is nothing to run modally, but the opener still gets its answer,
        // false, by the same path as "Cancel".
        Finish(false);
        return;
    }
    // Finish, Dismiss and the destructor each untie this again.
    m_Tie.Tie(this, m_Done);
    BeginModal();
}

void CPluginSettingsDialog::Dismiss()
{
    // Dropped before the base class closes the window, so that the closing is not answered as a
    // cancel.
    m_Done = GUI::TCompletion<bool>();
    m_Tie.Untie();
    CWindow::Dismiss();
}

// After a button, Finish has already emptied m_Done, so the check keeps a confirmed dialog from
// being answered a second time with false.
void CPluginSettingsDialog::OnModalEnded()
{
    // Escape or the close box: cancelled.
    if (m_Done.IsWanted())
        Finish(false);
}

void CPluginSettingsDialog::Finish(bool bConfirmed)
{
    m_bResult = bConfirmed;
    // The completion moves into a local and from there into the delivery, so it no longer depends
    // on the member. The member is then reset explicitly, since a moved-from object need not be
    // empty.
    GUI::TCompletion<bool> done = std::move(m_Done);
    m_Done = GUI::TCompletion<bool>();
    m_Tie.Untie();
    // The buttons are inside their click: the window closes now, the answer follows from a later pass.
    CloseAndDeliver([done, bConfirmed]() mutable { done(bConfirmed); }, true);
}

bool CPluginSettingsDialog::Serialize(Serialization::IWriteDataStream& stream) const
{
    // Both writes are attempted even when the first one fails; the result is true when both
    // succeeded.
    const bool versionWritten = stream.WriteInt("v", kSettingsStateVersion);
    const bool tabWritten = stream.WriteInt("tab", m_TabWidget.GetSelectedTab());
    return versionWritten && tabWritten;
}

bool CPluginSettingsDialog::DeSerialize(const Serialization::IReadDataStream& stream)
{
    // Both values are read before the selection is touched, so an incomplete state leaves the
    // current tab alone.
    int32_t version = 0;
    int32_t tab = 0;
    if (!stream.ReadInt("v", version) || !stream.ReadInt("tab", tab))
        return false;
    m_TabWidget.SelectTab(tab);
    return true;
}

void CPluginSettingsDialog::SelectTab(int32_t index)
{
    if (index >= 0)
        m_TabWidget.SelectTab(index);
}

bool CPluginSettingsDialog::OnOpen(const GUI::IWindowCreateEvent& event)
{
    // Building the panes takes a moment: the busy cursor meanwhile.
    void* previousCursor = GUI::GUIUtils::GetCurrentCursor();
    void* busyCursor = GUI::GUIUtils::CreateStandardCursor(GUI::kCursorWorking);
    GUI::GUIUtils::SetCurrentCursor(busyCursor);
    // Both returns after this point have to call it. The previous cursor is set first, so that the
    // busy one is no longer current when it is released.
    auto restoreCursor = [&] {
        GUI::GUIUtils::SetCurrentCursor(previousCursor);
        GUI::GUIUtils::ReleaseCursor(busyCursor);
    };

    CWidgetEventsTarget::OnOpen(event);
    GUI::IWidget* pContent = GetContentWidget();
    if (!pContent)
    {
        restoreCursor();
        return false;
    }

    // The layout tree lives for this call alone: positions are computed once by UpdateLayoutAt,
    // after all cells are in.
    GUI::CWidgetLayoutCell outer(pContent, 4, 4, 4, Layout::kVertical);
    outer.SetAutoWidth(true);
    outer.SetAutoHeight(true);

    m_TabWidget.Create(pContent);
    auto addTab = [this](GUI::IWidget& pane, const char* label) {
        pane.SetSize(Core::C2DSize(kPaneWidth, kPaneHeight));
        pane.SetPosition(Core::C2DPoint(kPaneLeft, kPaneTop));
        m_TabWidget.AddTab(&pane, label);
    };
    addTab(m_GeneralPane, "General");
    // A missing tab shifts those after it: without input settings "Control Output" comes second
    // instead of third. The stored tab is a position, so it depends on which tabs are present.
    if (m_InputSettings.GetCount() > 0)
        addTab(m_InputPane, "Control Input");
    if (m_OutputSettings.GetCount() > 0)
        addTab(m_OutputPane, "Control Output");
    // The control tables show whole where the screen allows: the panes widen to the widest table, with room
    // for the vertical scroll bar of a table taller than its pane.
    int32_t paneWidth = kPaneWidth;
    for (CMIDICCSettingsPane* pane : {&m_InputPane, &m_OutputPane})
    {
        GUI::IWidget* content = pane->IsCreated() ? pane->GetContent() : nullptr;
        if (!content)
            continue;
        const Core::C2DSize size = content->GetSize();
        const int32_t bar = size.height > kPaneHeight ? GUI::Widgets::CScrollablePane::kBarWidth : 0;
        // With a table 800 wide and 400 high the pane becomes 802 wide; at 600 high the bar width
        // is added too. A table 500 wide leaves the least width of 695, and one 1200 wide is cut
        // to 1080 and scrolls.
        paneWidth = std::max(paneWidth, std::min(size.width + bar + 2, kMaxPaneWidth));
    }
    for (GUI::IWidget* pane : {static_cast<GUI::IWidget*>(&m_GeneralPane), static_cast<GUI::IWidget*>(&m_InputPane),
                               static_cast<GUI::IWidget*>(&m_OutputPane)})
        if (pane->IsCreated())
            pane->SetSize(Core::C2DSize(paneWidth, kPaneHeight));
    // The tab view keeps its 15 pixels (710 - 695) beyond the pane: a pane of 802 gives a view of
    // 817.
    m_TabWidget.SetSize(Core::C2DSize(paneWidth + kTabViewWidth - kPaneWidth, kTabViewHeight));
    auto* tabCell = new GUI::CWidgetLayoutCell(&m_TabWidget, 0, 0, 0, Layout::kVertical);
    tabCell->SetPresetSize(m_TabWidget.GetSize());
    outer.AddChild(tabCell, Layout::CLayoutOptions(), true);

    auto* buttons = new Layout::CGroupLayoutCell(0, 0, 2, 2, 5, Layout::kHorizontal);
    for (auto* button : {&m_OkButton, &m_CancelButton})
    {
        button->Create(pContent);
        button->SetText(button == &m_OkButton ? "Ok" : "Cancel");
        auto* cell = new GUI::CWidgetLayoutCell(button, 0, 0, 0, Layout::kVertical);
        cell->SetPresetSize(button->GetSize());
        buttons->AddChild(cell, Layout::CLayoutOptions(), true);
    }
    Layout::CLayoutOptions right;
    right.SetHAlign(Core::Align::kRight);
    outer.AddChild(buttons, right, true);
    outer.UpdateLayoutAt(pContent->GetPosition());
    GetDefaultButtonManager().SetDefaultButton(&m_OkButton);

    // The commands outlast a close. Creating and adding them again on a second opening would run
    // Finish twice for one click.
    if (!m_pOkCommand)
    {
        m_pOkCommand = std::make_unique<Core::TCommand<CPluginSettingsDialog>>(this, &CPluginSettingsDialog::OnOk);
        m_OkButton.GetClickEvent().AddListener(*m_pOkCommand);
    }
    if (!m_pCancelCommand)
    {
        m_pCancelCommand =
            std::make_unique<Core::TCommand<CPluginSettingsDialog>>(this, &CPluginSettingsDialog::OnCancel);
        m_CancelButton.GetClickEvent().AddListener(*m_pCancelCommand);
    }
    restoreCursor();
    return true;
}

void CPluginSettingsDialog::OnClose(const GUI::IEvent& event)
{
    CWidgetEventsTarget::OnClose(event);
    // The panes are members and stay. Their tabs must go, because the next OnOpen adds them again.
    m_TabWidget.RemoveAllTabs();
}

}  // namespace Tarsk::Audio::Plugin

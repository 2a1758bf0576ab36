/*
 * Runs a modal dialog that edits a channel map: how many inputs and outputs a hosted processor
 * gets, which host channel each is tied to, and whether unused channels are muted. Picks are
 * written to m_Map as they are made; Ok and Cancel only decide the bool that ShowOver's completion
 * receives. The constructor makes the channel drop-downs for the processor's largest counts and
 * keeps them as long as the object, while labels, count lists and layout cells are built in OnOpen
 * and dropped by ReleaseWidgets. A changed count comes back as an event that shows or hides the
 * ready-made rows. Answer, Dismiss and the destructor all take the completion away before closing,
 * so a closing window cannot answer twice.
 */
#include "hosting/AudioPluginIOWindow.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "gui/LightWidgetAdapter.h"
#include "gui/TextLightWidget.h"
#include "gui/graphics/TextDrawer.h"
#include "gui/layout/GroupLayoutCell.h"
#include "gui/layout/WidgetLayoutCell.h"
#include "widgets/SysParamControls.h"

namespace Tarsk::Audio::PluginHost
{

using Core::C2DSize;
using DataModel::GUIWidgets::CGUISysParamCheckBox;
using DataModel::GUIWidgets::CGUISysParamDropDownList;
using DataModel::Objects::CParamInfo;
using GUI::Widgets::CDropDownList;
using Layout::CGroupLayoutCell;
using Layout::CLayoutOptions;

namespace
{

constexpr int32_t kRootHMargin = 15;
constexpr int32_t kRootVMargin = 10;
constexpr int32_t kRootSpacing = 4;
constexpr int32_t kCaptionWidth = 120;
constexpr int32_t kCountListWidth = 140;
constexpr int32_t kColumnsSpacing = 4;
constexpr int32_t kMuteRowSpacing = 5;
constexpr int32_t kButtonsSpacing = 8;
constexpr int32_t kListGroupMargin = 4;
constexpr int32_t kListGroupMaxHeight = 420;
constexpr int32_t kChannelRowWidth = 140;
constexpr int32_t kChannelRowSpacing = 1;

// Gives a wrapper its type and bounds, which it is constructed without.
void SetRange(CParamInfo& info, uint32_t type, double min, double max, double defaultValue)
{
    info.SetType(type);
    info.SetMin(min);
    info.SetMax(max);
    info.SetDefault(defaultValue);
}

// The largest channel count of a side; the process information's lists are as long as its largest
// configuration.
int32_t CountOf(const Containers::IConstCount& list)
{
    // A negative count becomes 0, because the constructor casts the result to size_t to size its
    // vectors and -1 would turn into a huge length.
    const int32_t count = list.GetCount();
    return count > 0 ? count : 0;
}

// An empty cell that only keeps rows apart.
Layout::ILayoutCell* Gap(int32_t height)
{
    // The width is 0, so the gap adds height without widening the column it stands in.
    auto* cell = new CGroupLayoutCell(0, 0, 0, 0, 0, Layout::kVertical);
    cell->SetFixedSize(C2DSize(0, height));
    return cell;
}

// The format must hold exactly one int conversion such as %d. Text beyond 63 characters is cut off
// by snprintf rather than overrunning the buffer.
std::string Format(const char* format, int32_t value)
{
    char text[64];
    std::snprintf(text, sizeof(text), format, int(value));
    return text;
}

}  // namespace

// The processor is kept by reference and asked again on opening, so it must outlive the window.
// Host channel counts below zero are taken as 0, which leaves "None" as the only choice in that
// side's channel lists.
CAudioPluginIOWindow::CAudioPluginIOWindow(DSP::CProcessorIOMap& map, const Plugin::IAudioProcessor& processor,
                                           int32_t hostInputChannels, int32_t hostOutputChannels)
    : CWidgetEventsTarget(&m_EventsHandler),
      m_Map(map),
      m_Processor(processor),
      m_HostInputChannels(hostInputChannels > 0 ? hostInputChannels : 0),
      m_HostOutputChannels(hostOutputChannels > 0 ? hostOutputChannels : 0),
      m_MaxInputs(CountOf(processor.GetProcessInfo().GetInputsInfo())),
      m_MaxOutputs(CountOf(processor.GetProcessInfo().GetOutputsInfo())),
      m_InputsCountCommand(this, &CAudioPluginIOWindow::OnInputsCountChanged),
      m_OutputsCountCommand(this, &CAudioPluginIOWindow::OnOutputsCountChanged),
      m_OkCommand(GetThreadInvoker(), this, &CAudioPluginIOWindow::OnOk),
      m_CancelCommand(GetThreadInvoker(), this, &CAudioPluginIOWindow::OnCancel)
{
    using namespace DataModel::Objects;
    // No source events: the map announces nothing, so each wrapper announces its own writes.
    m_pInputsCount = std::make_unique<CCountValue>(&m_Map, &DSP::CProcessorIOMap::GetInputsCount,
                                                   &DSP::CProcessorIOMap::SetInputsCount, nullptr, nullptr, nullptr);
    // -1 stands for the automatic count and is both the lowest value and the default. A processor
    // with at most 2 inputs gets the range -1 .. 2, four values for the four items BuildCountRow
    // adds.
    SetRange(m_pInputsCount->GetInfo(), kParamTypeInteger, -1, m_MaxInputs, -1);
    m_pOutputsCount = std::make_unique<CCountValue>(&m_Map, &DSP::CProcessorIOMap::GetOutputsCount,
                                                    &DSP::CProcessorIOMap::SetOutputsCount, nullptr, nullptr, nullptr);
    SetRange(m_pOutputsCount->GetInfo(), kParamTypeInteger, -1, m_MaxOutputs, -1);
    m_pMute = std::make_unique<CFlagValue>(&m_Map, &DSP::CProcessorIOMap::GetMuteUnusedChannels,
                                           &DSP::CProcessorIOMap::SetMuteUnusedChannels, nullptr, nullptr, nullptr);
    SetRange(m_pMute->GetInfo(), kParamTypeBoolean, 0, 1, 0);

    // One slot per possible channel, null until BuildColumn fills it at the same index as the
    // channel's drop-down.
    m_InputRowCells.assign(size_t(m_MaxInputs), nullptr);
    m_OutputRowCells.assign(size_t(m_MaxOutputs), nullptr);
    // Makes a drop-down and its command at the same index of two vectors; the destructor relies on
    // that pairing to unhook them. The command carries the channel index, so one handler serves a
    // whole side. Both are held by pointer, so a growing vector does not move a command that is
    // already registered as a listener.
    auto makeLists = [this](int32_t count, std::vector<std::unique_ptr<CDropDownList>>& lists,
                            std::vector<std::unique_ptr<CSelectionCommand>>& commands,
                            void (CAudioPluginIOWindow::*handler)(int32_t)) {
        for (int32_t i = 0; i < count; ++i)
        {
            lists.push_back(std::make_unique<CDropDownList>());
            commands.push_back(std::make_unique<CSelectionCommand>(
                Core::TArgCommand<CAudioPluginIOWindow, int32_t>(this, handler), i));
            lists.back()->GetSelectionEvent().AddListener(*commands.back());
        }
    };
    makeLists(m_MaxInputs, m_InputChannelLists, m_InputSelectionCommands,
              &CAudioPluginIOWindow::OnInputChannelSelected);
    makeLists(m_MaxOutputs, m_OutputChannelLists, m_OutputSelectionCommands,
              &CAudioPluginIOWindow::OnOutputChannelSelected);

    // A count picked in a drop-down goes through its wrapper, whose event arrives here and brings
    // the channel rows up to date.
    m_pInputsCount->GetValueChangedEventProvider()->AddListener(m_InputsCountCommand);
    m_pOutputsCount->GetValueChangedEventProvider()->AddListener(m_OutputsCountCommand);
    m_OkButton.GetClickEvent().AddListener(m_OkCommand);
    m_CancelButton.GetClickEvent().AddListener(m_CancelCommand);
    GetDefaultButtonManager().AddButton(&m_OkButton);
    SetCloseOnEscape(true);
}

CAudioPluginIOWindow::~CAudioPluginIOWindow()
{
    // Dropped before Destroy, so that if closing ends the modal state, OnModalEnded finds no
    // completion and calls nobody from a half-destroyed window.
    m_Done = GUI::TCompletion<bool>();
    m_Tie.Untie();
    // A window still on screen closes while its controls are still there.
    if (IsCreated())
        Destroy();
    // Listeners are taken off while the events and the commands both still exist.
    m_pInputsCount->GetValueChangedEventProvider()->RemoveAllListeners(&m_InputsCountCommand);
    m_pOutputsCount->GetValueChangedEventProvider()->RemoveAllListeners(&m_OutputsCountCommand);
    m_OkButton.GetClickEvent().RemoveAllListeners(&m_OkCommand);
    m_CancelButton.GetClickEvent().RemoveAllListeners(&m_CancelCommand);
    GetDefaultButtonManager().RemoveAllButtons();
    for (size_t i = 0; i < m_InputChannelLists.size(); ++i)
        m_InputChannelLists[i]->GetSelectionEvent().RemoveAllListeners(m_InputSelectionCommands[i].get());
    for (size_t i = 0; i < m_OutputChannelLists.size(); ++i)
        m_OutputChannelLists[i]->GetSelectionEvent().RemoveAllListeners(m_OutputSelectionCommands[i].get());
    // The controls bound to the wrappers go before them.
    ReleaseWidgets();
    // The loops above have already unhooked these commands, so they can go before the lists whose
    // events called them.
    m_InputSelectionCommands.clear();
    m_OutputSelectionCommands.clear();
    m_InputChannelLists.clear();
    m_OutputChannelLists.clear();
    m_pInputsCount.reset();
    m_pOutputsCount.reset();
    m_pMute.reset();
}

// The completion gets true after Ok, and false after Cancel, Escape, the close box or a window
// that could not be created. A window that still exists is centred and shown again without the
// creation steps, so the parent given then has no effect.
void CAudioPluginIOWindow::ShowOver(GUI::IWidget* pParent, GUI::TCompletion<bool> done)
{
    // An Ok of an earlier showing must not turn this one's Escape into a confirmation.
    m_bResult = false;
    m_Done = std::move(done);
    if (!IsCreated())
    {
        // Shown only once it is centred.
        SetVisible(false);
        SetDialogType(true);
        if (pParent)
            SetHolderView(pParent->GetNativeHandle());
        if (!CreateInNativeWindow(pParent ? pParent->GetNativeWindow() : nullptr))
        {
            // m_bResult is still false here, so a failed creation reaches the caller as not
            // confirmed instead of leaving it waiting.
            Answer();
            return;
        }
    }
    Center();
    SetVisible(true);
    SetFocus(true);
    // Tied before the modal state begins. Whatever takes or drops m_Done later has to untie as
    // well, as Answer, Dismiss and the destructor do.
    m_Tie.Tie(this, m_Done);
    BeginModal();
}

// Closes without calling the completion: it is emptied first, so OnModalEnded has nothing to
// answer.
void CAudioPluginIOWindow::Dismiss()
{
    m_Done = GUI::TCompletion<bool>();
    m_Tie.Untie();
    CWindow::Dismiss();
}

// After Ok or Cancel, Answer has already emptied m_Done, so the check below keeps the end of the
// modal state from answering a second time.
void CAudioPluginIOWindow::OnModalEnded()
{
    // Escape or the close box: not confirmed.
    if (m_Done.IsWanted())
        Answer();
}

void CAudioPluginIOWindow::Answer()
{
    // The completion moves to a local and the member is emptied explicitly, since a moved-from
    // object need not be empty. This has to happen before the close, which may lead back into
    // OnModalEnded.
    GUI::TCompletion<bool> done = std::move(m_Done);
    m_Done = GUI::TCompletion<bool>();
    m_Tie.Untie();
    // The result is copied so that the callback uses no member of the window; the receiver may
    // then show the window again or delete it.
    const bool result = m_bResult;
    CloseAndDeliver([done, result]() mutable { done(result); }, true);
}

bool CAudioPluginIOWindow::CreateInNativeWindow(void* pOwnerWindow)
{
    if (!CreateAsDialog(pOwnerWindow))
        return false;
    // Only these two buttons go; the close box stays as a way to leave without confirming.
    RemoveWindowButton(kButtonMiniaturize);
    RemoveWindowButton(kButtonZoom);
    return true;
}

// A negative width lets the label size itself to its text; otherwise the width is a minimum, so a
// 150 wide text in a 120 wide column gets 150. The returned widget belongs to m_OwnedWidgets and
// is valid until the next ReleaseWidgets.
GUI::IWidget& CAudioPluginIOWindow::AddLabel(const char* text, int32_t width)
{
    auto* label = new GUI::LightWidgets::CTextLightWidget(true);
    label->m_Text.SetValue(text);
    Graphics::CTextFormat format;
    format.flags = Graphics::CTextFormat::kSingleLine;
    format.vAlign = Graphics::CTextFormat::kVCenter;
    format.hAlign = Graphics::CTextFormat::kLeft;
    label->m_Drawer.SetTextFormat(format);
    label->m_Drawer.SetAutoSize(width < 0, true);
    // A caption gets its column's width, or more where the font needs it: never a clipped text.
    if (width >= 0)
        label->m_Drawer.SetSize(C2DSize(std::max(width, label->m_Drawer.MeasureText(-1, nullptr).width),
                                        label->m_Drawer.GetSize().height));
    auto* host = new GUI::CLightWidgetAdapter(label, true);
    // A line of text paints straight into the window: a bitmap of its own would buy nothing.
    host->SetOffscreenMode(0);
    m_OwnedWidgets.emplace_back(host);
    host->Create(GetContentWidget());
    return *host;
}

// The cell only points at the widget, which stays owned by the window (the Ok and Cancel buttons
// are plain members). Cells must therefore be gone before their widgets.
GUI::CWidgetLayoutCell* CAudioPluginIOWindow::PlaceWidget(GUI::IWidget& widget)
{
    return new GUI::CWidgetLayoutCell(&widget, 0, 0, 0, Layout::kHorizontal);
}

// Builds the caption and the count list of one side. With a maximum of 2 the inputs list reads
// "Automatic", "0 Inputs", "1 Input", "2 Inputs", for the values -1, 0, 1 and 2. The order must
// not change, as the position of an item decides its value.
Layout::ILayoutCell* CAudioPluginIOWindow::BuildCountRow(const char* title, CCountValue& value, bool inputs)
{
    auto* row = new CGroupLayoutCell(0, 0, 0, 0, 0, Layout::kHorizontal);
    row->AddChild(PlaceWidget(AddLabel(title, kCaptionWidth)), CLayoutOptions(), true);

    auto* list = new CGUISysParamDropDownList(&value, false);
    m_OwnedWidgets.emplace_back(list);
    list->SetSize(C2DSize(kCountListWidth, list->GetSize().height));
    list->Create(GetContentWidget());
    const int32_t maximum = inputs ? m_MaxInputs : m_MaxOutputs;
    const int32_t count = inputs ? m_Map.GetInputsCount() : m_Map.GetOutputsCount();
    // A negative count means automatic, and the item then also tells what the processor currently
    // runs with, such as "Automatic (2)". The text is made on opening and stays as it is while the
    // window is open.
    if (count < 0)
    {
        const DSP::CIOConfiguration& current = m_Processor.GetCurrentIOConfiguration();
        const int32_t currentCount =
            inputs ? current.GetInputsInfo().GetCount() : current.GetOutputsInfo().GetCount();
        list->AddItem(Format("Automatic (%d)", currentCount).c_str());
    }
    else
        list->AddItem("Automatic");
    // Item k stands for the count k - 1: the list spreads its items evenly over -1 .. maximum.
    for (int32_t n = 0; n <= maximum; ++n)
    {
        std::string text = Format(inputs ? "%d Inputs" : "%d Outputs", n);
        // Turns "1 Inputs" into "1 Input". This relies on both formats ending in the plural "s".
        if (n == 1)
            text.pop_back();
        list->AddItem(text.c_str());
    }
    list->Redraw();
    row->AddChild(PlaceWidget(*list), CLayoutOptions(), true);
    (inputs ? m_pInputsCountList : m_pOutputsCountList) = list;
    return row;
}

// Builds a heading and one row for every channel the processor could have, not just for the
// current count. UpdateRowsVisibility then picks the rows to show, so a new count needs no
// rebuilding.
Layout::ILayoutCell* CAudioPluginIOWindow::BuildColumn(bool inputs)
{
    auto* column = new CGroupLayoutCell(0, 0, 0, 0, 0, Layout::kVertical);
    auto* label = new GUI::LightWidgets::CTextLightWidget(true);
    label->m_Text.SetValue(inputs ? "Input Channels" : "Output Channels");
    label->m_Drawer.SetAutoSize(true);
    auto* host = new GUI::CLightWidgetAdapter(label, true);
    host->SetOffscreenMode(0);
    m_OwnedWidgets.emplace_back(host);
    host->Create(GetContentWidget());
    Layout::ILayoutCell* title = PlaceWidget(*host);
    column->AddChild(title, CLayoutOptions(), true);
    (inputs ? m_pInputLabelCell : m_pOutputLabelCell) = title;

    auto* lists = new CGroupLayoutCell(0, 0, kListGroupMargin, kListGroupMargin, 0, Layout::kVertical);
    lists->SetReflow(true);
    lists->SetMaxSize(C2DSize(-1, kListGroupMaxHeight));
    auto& channelLists = inputs ? m_InputChannelLists : m_OutputChannelLists;
    auto& rowCells = inputs ? m_InputRowCells : m_OutputRowCells;
    for (size_t i = 0; i < channelLists.size(); ++i)
    {
        auto* row = new CGroupLayoutCell(0, 0, 0, 0, kChannelRowSpacing, Layout::kHorizontal);
        row->SetFixedWidth(C2DSize(kChannelRowWidth, 0));
        // Numbers start at 1 for the user while the map's indices start at 0: index 0 is labelled
        // "01.".
        row->AddChild(PlaceWidget(AddLabel(Format("%02d.", int32_t(i) + 1).c_str(), -1)), CLayoutOptions(), true);
        CDropDownList& list = *channelLists[i];
        // The channel lists outlive the layout, so on a later opening one may already have its
        // native control.
        if (!list.GetNativeHandle())
            list.Create(GetContentWidget());
        list.SetVisible(true);
        // The list is the row's only flexible child and takes the part of the fixed row width that
        // the number leaves.
        CLayoutOptions flexible;
        flexible.SetFlex(1.0f);
        row->AddChild(PlaceWidget(list), flexible, true);
        lists->AddChild(row, CLayoutOptions(), true);
        // A plain pointer into the tree owned by the root cell; ReleaseWidgets nulls it together
        // with that tree.
        rowCells[i] = row;
    }
    column->AddChild(lists, CLayoutOptions(), true);
    return column;
}

bool CAudioPluginIOWindow::OnOpen(const GUI::IWindowCreateEvent& event)
{
    if (!CWidgetEventsTarget::OnOpen(event))
        return false;
    GUI::IWidget* pContent = GetContentWidget();
    if (!pContent)
        return true;
    // Drops whatever an earlier opening left, so no stored pointer refers to an old layout.
    ReleaseWidgets();

    m_pRootCell = std::make_unique<GUI::CWidgetLayoutCell>(pContent, kRootHMargin, kRootVMargin, kRootSpacing,
                                                           Layout::kVertical);
    GUI::CWidgetLayoutCell& root = *m_pRootCell;
    root.SetAutoWidth(true);
    root.SetAutoHeight(true);
    // Notifications stay off while the tree is incomplete; the former setting is put back once the
    // rows are in place.
    const bool notifying = root.EnableNotifications(false);

    root.AddChild(BuildCountRow("Audio Inputs:", *m_pInputsCount, true), CLayoutOptions(), true);
    root.AddChild(BuildCountRow("Audio Outputs:", *m_pOutputsCount, false), CLayoutOptions(), true);
    root.AddChild(Gap(8), CLayoutOptions(), true);

    auto* columns = new CGroupLayoutCell(0, 0, 0, 0, kColumnsSpacing, Layout::kHorizontal);
    columns->SetInternalAlignment({Core::Align::kCenter, Core::Align::kVCenter});
    CLayoutOptions columnOptions;
    columnOptions.SetHAlign(Core::Align::kCenter);
    columnOptions.SetVAlign(Core::Align::kTop);
    columns->AddChild(BuildColumn(true), columnOptions, true);
    columns->AddChild(BuildColumn(false), columnOptions, true);
    root.AddChild(columns, CLayoutOptions(), true);

    auto* muteRow = new CGroupLayoutCell(0, 0, 0, 0, kMuteRowSpacing, Layout::kHorizontal);
    auto* box = new CGUISysParamCheckBox(m_pMute.get());
    m_OwnedWidgets.emplace_back(box);
    box->Create(pContent);
    box->Redraw();
    m_pMuteBox = box;
    muteRow->AddChild(PlaceWidget(*box), CLayoutOptions(), true);
    muteRow->AddChild(PlaceWidget(AddLabel("Mute unused channels", kCaptionWidth)), CLayoutOptions(), true);
    root.AddChild(muteRow, CLayoutOptions(), true);
    root.AddChild(Gap(4), CLayoutOptions(), true);

    auto* buttons = new CGroupLayoutCell(0, 0, 0, 0, kButtonsSpacing, Layout::kHorizontal);
    // The buttons are members that are kept between openings, so they are created only when they
    // have no native control.
    if (!m_OkButton.GetNativeHandle())
        m_OkButton.Create(pContent);
    if (!m_CancelButton.GetNativeHandle())
        m_CancelButton.Create(pContent);
    m_OkButton.SetText("Ok");
    m_CancelButton.SetText("Cancel");
    GetDefaultButtonManager().SetDefaultButton(&m_OkButton);
    buttons->AddChild(PlaceWidget(m_OkButton), CLayoutOptions(), true);
    buttons->AddChild(PlaceWidget(m_CancelButton), CLayoutOptions(), true);
    CLayoutOptions rightAligned;
    rightAligned.SetHAlign(Core::Align::kRight);
    rightAligned.SetVAlign(Core::Align::kVCenter);
    root.AddChild(buttons, rightAligned, true);

    // Needs the cells both BuildColumn calls have stored, and comes before the first layout so
    // that hidden rows take no part in the window's initial size.
    UpdateRowsVisibility();
    UpdateChannelLabels();

    root.EnableNotifications(notifying);
    root.UpdateLayoutAt(pContent->GetPosition());
    // From here on, rows shown and hidden move what follows them and resize the window.
    root.SetActive(true);
    return true;
}

void CAudioPluginIOWindow::OnClose(const GUI::IEvent& event)
{
    CWidgetEventsTarget::OnClose(event);
    ReleaseWidgets();
}

// Undoes what OnOpen built, and does no harm when there is nothing to undo, as it runs from
// OnOpen, OnClose and the destructor. The root cell goes first because its cells point at the
// widgets cleared last. The row vectors keep their length, so lookups by index still work and give
// null. Channel lists and buttons are left alone.
void CAudioPluginIOWindow::ReleaseWidgets()
{
    m_pRootCell.reset();
    m_pInputLabelCell = nullptr;
    m_pOutputLabelCell = nullptr;
    for (Layout::ILayoutCell*& cell : m_InputRowCells)
        cell = nullptr;
    for (Layout::ILayoutCell*& cell : m_OutputRowCells)
        cell = nullptr;
    m_pInputsCountList = nullptr;
    m_pOutputsCountList = nullptr;
    m_pMuteBox = nullptr;
    m_OwnedWidgets.clear();
}

void CAudioPluginIOWindow::UpdateRowsVisibility()
{
    // With four rows and a count of 2, rows 0 and 1 are shown and rows 2 and 3 hidden. A count of
    // 0 or -1 (automatic) hides all rows and the heading too.
    auto update = [](Layout::ILayoutCell* label, const std::vector<Layout::ILayoutCell*>& rows, int32_t count) {
        if (label)
            label->SetDisplayed(count > 0);
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i])
                rows[i]->SetDisplayed(int32_t(i) < count);
    };
    update(m_pInputLabelCell, m_InputRowCells, m_Map.GetInputsCount());
    update(m_pOutputLabelCell, m_OutputRowCells, m_Map.GetOutputsCount());
}

// The mapped value is a host channel counted from 0, with -1 for none, so the item is one higher:
// with 2 host channels, 1 selects item 2, "Channel 2". Call it with m_bRefilling set, as it
// empties the list and selects anew.
void CAudioPluginIOWindow::FillChannelList(CDropDownList& list, int32_t hostChannels, int32_t mapped)
{
    list.RemoveAllItems();
    list.AddItem("None");
    for (int32_t k = 1; k <= hostChannels; ++k)
        list.AddItem(Format("Channel %d", k).c_str());
    // A channel the host does not offer shows as "None" but stays in the map until the user picks another.
    const int32_t item = mapped + 1;
    list.SelectItem(item >= 0 && item < list.GetItemsCount() ? item : 0);
}

void CAudioPluginIOWindow::UpdateChannelLabels()
{
    // While this is set, the selection handlers ignore events from the lists. Otherwise a channel
    // shown as "None" only because the host lacks it would be written back as -1, and its mapping
    // lost.
    m_bRefilling = true;
    for (size_t i = 0; i < m_InputChannelLists.size(); ++i)
        FillChannelList(*m_InputChannelLists[i], m_HostInputChannels, m_Map.GetInputMapping(int32_t(i)));
    for (size_t i = 0; i < m_OutputChannelLists.size(); ++i)
        FillChannelList(*m_OutputChannelLists[i], m_HostOutputChannels, m_Map.GetOutputMapping(int32_t(i)));
    m_bRefilling = false;
}

void CAudioPluginIOWindow::OnInputsCountChanged()
{
    // The lists are refilled as well, so they show the mapping the map holds after the new count
    // was set.
    UpdateRowsVisibility();
    UpdateChannelLabels();
}

void CAudioPluginIOWindow::OnOutputsCountChanged()
{
    UpdateRowsVisibility();
    UpdateChannelLabels();
}

void CAudioPluginIOWindow::OnInputChannelSelected(int32_t index)
{
    if (m_bRefilling || index < 0 || size_t(index) >= m_InputChannelLists.size())
        return;
    // Reverses the shift made in FillChannelList: "None" is item 0 and writes -1, "Channel 2" is
    // item 2 and writes 1.
    m_Map.SetInputMapping(index, m_InputChannelLists[size_t(index)]->GetSelectedIndex() - 1);
}

void CAudioPluginIOWindow::OnOutputChannelSelected(int32_t index)
{
    if (m_bRefilling || index < 0 || size_t(index) >= m_OutputChannelLists.size())
        return;
    m_Map.SetOutputMapping(index, m_OutputChannelLists[size_t(index)]->GetSelectedIndex() - 1);
}

void CAudioPluginIOWindow::OnOk()
{
    // Set before Answer, which copies the flag. There is nothing else to commit, as the picks are
    // already in the map.
    m_bResult = true;
    Answer();
}

void CAudioPluginIOWindow::OnCancel()
{
    m_bResult = false;
    Answer();
}

// Gives null for an index out of range and also for a valid one while no layout is built. The cell
// is valid only until the next ReleaseWidgets.
Layout::ILayoutCell* CAudioPluginIOWindow::GetInputRowCell(int32_t index) const
{
    return index >= 0 && size_t(index) < m_InputRowCells.size() ? m_InputRowCells[size_t(index)] : nullptr;
}

Layout::ILayoutCell* CAudioPluginIOWindow::GetOutputRowCell(int32_t index) const
{
    return index >= 0 && size_t(index) < m_OutputRowCells.size() ? m_OutputRowCells[size_t(index)] : nullptr;
}

// Unlike the row cells, the lists exist from construction on, so a valid index gives a list even
// while the window is closed.
CDropDownList* CAudioPluginIOWindow::GetInputChannelList(int32_t index) const
{
    return index >= 0 && size_t(index) < m_InputChannelLists.size() ? m_InputChannelLists[size_t(index)].get()
                                                                     : nullptr;
}

CDropDownList* CAudioPluginIOWindow::GetOutputChannelList(int32_t index) const
{
    return index >= 0 && size_t(index) < m_OutputChannelLists.size() ? m_OutputChannelLists[size_t(index)].get()
                                                                      : nullptr;
}

}  // namespace Tarsk::Audio::PluginHost

#pragma once
// The modal window in which the user chooses how many channels a hosted processor runs with, which host
// channel feeds each of its inputs and receives each of its outputs, and whether unused channels are muted.
// It edits the given I/O map in place (the opener hands it a copy and applies it when the window answers
// true). Built in code from the toolkit's native controls and layout cells. User-interface thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "SkinEngine/CaptureValueWrapper.h"
#include "core/AsyncCommand.h"
#include "core/Command.h"
#include "datamodel/ParamInfo.h"
#include "dsp/ProcessorIOMap.h"
#include "gui/Buttons.h"
#include "gui/Completion.h"
#include "gui/Window.h"
#include "hosting/AudioPlugin.h"

namespace Tarsk::Layout
{
class ILayoutCell;
}
namespace Tarsk::GUI
{
class CWidgetLayoutCell;
}
namespace Tarsk::DataModel::GUIWidgets
{
class CGUISysParamCheckBox;
class CGUISysParamDropDownList;
}  // namespace Tarsk::DataModel::GUIWidgets

namespace Tarsk::Audio::PluginHost
{

class CAudioPluginIOWindow : public GUI::CWindow, public GUI::CWidgetEventsTarget
{
public:
    using CCountValue = DataModel::TCaptureValueWrapper<DSP::CProcessorIOMap, DataModel::Objects::IConstParamInfo,
                                                         DataModel::Objects::CParamInfo, int32_t, int32_t>;
    using CFlagValue = DataModel::TCaptureValueWrapper<DSP::CProcessorIOMap, DataModel::Objects::IConstParamInfo,
                                                        DataModel::Objects::CParamInfo, bool, bool>;

    // The map and the processor are not owned and must outlive the window. The largest channel counts of the
    // processor are read here, once; each channel list offers "None" and the given number of host channels.
    CAudioPluginIOWindow(DSP::CProcessorIOMap& map, const Plugin::IAudioProcessor& processor,
                         int32_t hostInputChannels, int32_t hostOutputChannels);
    ~CAudioPluginIOWindow() override;

    CAudioPluginIOWindow(const CAudioPluginIOWindow&) = delete;
    CAudioPluginIOWindow& operator=(const CAudioPluginIOWindow&) = delete;

    // Opens the window centred on the screen (owned by the window that holds the parent, when there is one)
    // as a modal dialog of the parent's window, and returns at once (see gui/Completion.h). done hears true
    // only when Ok closed it; the map holds the edits either way. The caller sets the title first.
    void ShowOver(GUI::IWidget* pParent, GUI::TCompletion<bool> done);
    void Dismiss() override;

    // A titled, closable dialog that can neither be resized nor minimised.
    bool CreateInNativeWindow(void* pOwnerWindow) override;
    GUI::IWidgetEventsTarget* GetEventsTarget() override { return this; }
    // Builds the controls; a window without a content widget opens empty.
    bool OnOpen(const GUI::IWindowCreateEvent& event) override;
    void OnClose(const GUI::IEvent& event) override;

    // Deletes the layout and the controls made by the last opening (not the channel lists or the buttons).
    void ReleaseWidgets();
    // Shows the rows of the channels in use and the column titles of the sides that have any.
    void UpdateRowsVisibility();
    // Refills every channel list and selects what the map says, without writing the map.
    void UpdateChannelLabels();

    int32_t GetMaxInputs() const { return m_MaxInputs; }
    int32_t GetMaxOutputs() const { return m_MaxOutputs; }
    CCountValue& GetInputsCountValue() { return *m_pInputsCount; }
    CCountValue& GetOutputsCountValue() { return *m_pOutputsCount; }
    CFlagValue& GetMuteValue() { return *m_pMute; }
    // The controls and cells of the current opening; null while the window is closed.
    DataModel::GUIWidgets::CGUISysParamDropDownList* GetInputsCountList() const { return m_pInputsCountList; }
    DataModel::GUIWidgets::CGUISysParamDropDownList* GetOutputsCountList() const { return m_pOutputsCountList; }
    DataModel::GUIWidgets::CGUISysParamCheckBox* GetMuteBox() const { return m_pMuteBox; }
    Layout::ILayoutCell* GetInputChannelsLabelCell() const { return m_pInputLabelCell; }
    Layout::ILayoutCell* GetOutputChannelsLabelCell() const { return m_pOutputLabelCell; }
    Layout::ILayoutCell* GetInputRowCell(int32_t index) const;
    Layout::ILayoutCell* GetOutputRowCell(int32_t index) const;
    // Null outside 0 .. maximum - 1.
    GUI::Widgets::CDropDownList* GetInputChannelList(int32_t index) const;
    GUI::Widgets::CDropDownList* GetOutputChannelList(int32_t index) const;
    GUI::Widgets::CButton& GetOkButton() { return m_OkButton; }
    GUI::Widgets::CButton& GetCancelButton() { return m_CancelButton; }
    bool GetResult() const { return m_bResult; }

private:
    void OnModalEnded() override;
    // Closes the window; done hears the result from a later pass.
    void Answer();

    using CSelectionCommand = Core::TArgCommandWrapper<Core::TArgCommand<CAudioPluginIOWindow, int32_t>>;

    void OnInputsCountChanged();
    void OnOutputsCountChanged();
    void OnInputChannelSelected(int32_t index);
    void OnOutputChannelSelected(int32_t index);
    void OnOk();
    void OnCancel();

    GUI::IWidget& AddLabel(const char* text, int32_t width);
    GUI::CWidgetLayoutCell* PlaceWidget(GUI::IWidget& widget);
    Layout::ILayoutCell* BuildCountRow(const char* title, CCountValue& value, bool inputs);
    Layout::ILayoutCell* BuildColumn(bool inputs);
    static void FillChannelList(GUI::Widgets::CDropDownList& list, int32_t hostChannels, int32_t mapped);

    DSP::CProcessorIOMap& m_Map;
    const Plugin::IAudioProcessor& m_Processor;
    const int32_t m_HostInputChannels;
    const int32_t m_HostOutputChannels;
    const int32_t m_MaxInputs;
    const int32_t m_MaxOutputs;
    std::unique_ptr<GUI::CWidgetLayoutCell> m_pRootCell;
    std::vector<std::unique_ptr<GUI::IWidget>> m_OwnedWidgets;
    std::unique_ptr<CCountValue> m_pInputsCount;
    std::unique_ptr<CCountValue> m_pOutputsCount;
    std::unique_ptr<CFlagValue> m_pMute;
    Core::TCommand<CAudioPluginIOWindow> m_InputsCountCommand;
    Core::TCommand<CAudioPluginIOWindow> m_OutputsCountCommand;
    std::vector<std::unique_ptr<CSelectionCommand>> m_InputSelectionCommands;
    std::vector<std::unique_ptr<CSelectionCommand>> m_OutputSelectionCommands;
    System::TAsyncCommand<CAudioPluginIOWindow> m_OkCommand;
    System::TAsyncCommand<CAudioPluginIOWindow> m_CancelCommand;
    GUI::Widgets::CButton m_OkButton;
    GUI::Widgets::CButton m_CancelButton;
    bool m_bResult = false;
    bool m_bRefilling = false;
    GUI::TCompletion<bool> m_Done;
    GUI::CPieceTie m_Tie;
    Layout::ILayoutCell* m_pInputLabelCell = nullptr;   // owned by the root cell
    Layout::ILayoutCell* m_pOutputLabelCell = nullptr;  // owned by the root cell
    std::vector<Layout::ILayoutCell*> m_InputRowCells;   // owned by the root cell; null while closed
    std::vector<Layout::ILayoutCell*> m_OutputRowCells;
    std::vector<std::unique_ptr<GUI::Widgets::CDropDownList>> m_InputChannelLists;
    std::vector<std::unique_ptr<GUI::Widgets::CDropDownList>> m_OutputChannelLists;
    DataModel::GUIWidgets::CGUISysParamDropDownList* m_pInputsCountList = nullptr;   // in m_OwnedWidgets
    DataModel::GUIWidgets::CGUISysParamDropDownList* m_pOutputsCountList = nullptr;  // in m_OwnedWidgets
    DataModel::GUIWidgets::CGUISysParamCheckBox* m_pMuteBox = nullptr;                // in m_OwnedWidgets
};

}  // namespace Tarsk::Audio::PluginHost

#pragma once
// The plug-in core: everything of one plug-in instance that does not depend on the host format. It owns
// the effect, a bypass manager around it, its own "Bypass" parameter, the thread-safe objects through
// which the effect's strings, curves, surfaces and custom properties cross threads, the meters, the MIDI
// controller, the undo history, the presets, the plug-in model and one message-loop thread with its
// timers. The host wrapper drives it block by block and for every set-up, state transfer and MIDI event.
//
// Threads: blocks, MIDI and output publication on the host's audio thread; set-up, suspend and state
// transfers on other host threads; the idle, value-release and program-change timers on the core's own
// message-loop thread; presets and edits on the user-interface thread.
//
// Locks, all recursive, always taken in this order: the process lock (every block, set-up and suspend;
// only tried by the idle timer); then either the inputs lock (hand-over of input objects) or the outputs
// lock (publication of output objects), never both; innermost the processing lock, used only when the
// effect has an internal DSP state. The presets lock stands apart: preset operations never take the
// process lock, and a set-up that loads the default preset takes the presets lock inside it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/Command.h"
#include "core/CriticalSection.h"
#include "core/DynamicCollection.h"
#include "core/DynamicVector.h"
#include "core/HistoryManager.h"
#include "core/HostClock.h"
#include "core/MTEventProvider.h"
#include "core/MessageLoop.h"
#include "core/ModuleUse.h"
#include "datamodel/MTCaptureObjects.h"
#include "datamodel/PackageInfo.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/Value.h"
#include "dsp/Filter.h"
#include "dsp/FilterBypassManager.h"
#include "dsp/FilterProductInfo.h"
#include "dsp/FilterPropertiesVariations.h"
#include "dsp/OutputDataSync.h"
#include "plugin/AudioPluginConfig.h"
#include "plugin/AudioPluginCustomPropertyInit.h"
#include "plugin/AudioPluginDescription.h"
#include "plugin/ConstVectorMux.h"
#include "plugin/GUIConnections.h"
#include "plugin/MIDIController.h"
#include "plugin/MIDIEvent.h"
#include "plugin/MTCaptureObjectFactory.h"
#include "plugin/MTRefCountCaptureObjectFactory.h"
#include "plugin/PluginGUI.h"
#include "plugin/PluginStateModel.h"
#include "plugin/PresetsManager.h"

namespace Tarsk::Audio::Plugin
{

class CAudioPluginInternalsBase : public virtual IPresetsHost, public virtual ICustomPropertyInitSource
{
public:
    using IStaticSettings = Plugin::IStaticSettings;
    using CValueInt = Core::TValue<int32_t, System::CMTEventProvider>;
    using CValueBool = Core::TValue<bool, System::CMTEventProvider>;
    using CValueDouble = Core::TValue<double, System::CMTEventProvider>;

    static constexpr const char* kBypassName = "Bypass";
    static constexpr int32_t kStateVersion = 4;
    static constexpr int32_t kIdleTimerPeriodMs = 50;
    static constexpr int32_t kProgramChangeTimerPeriodMs = 50;
    static constexpr int32_t kValueReleaseTimerPeriodMs = 100;
    // Without a block, set-up or suspend for this long the host counts as stopped.
    static constexpr int32_t kHostStoppedAfterMs = 1500;
    static constexpr double kBypassRampMs = 20.0;

    // Takes over the description's processor (required) and user interface; the static settings are not
    // owned and must outlive the core. A clock may be given for the core's timers (null: the host clock).
    CAudioPluginInternalsBase(const AudioPluginDescription& description, IStaticSettings& staticSettings,
                              const System::IHostClock* clock = nullptr);
    // Shuts down when that was not done yet, then deletes the user interface.
    ~CAudioPluginInternalsBase() override;

    CAudioPluginInternalsBase(const CAudioPluginInternalsBase&) = delete;
    CAudioPluginInternalsBase& operator=(const CAudioPluginInternalsBase&) = delete;

    // --- Life cycle (host wrapper) ---

    // Once, from the wrapper's constructor: the host parameter objects ("Bypass" first, then the
    // effect's inputs; outputs may be null), an optional command run whenever an input object changes,
    // and the command run after each idle update. Fills the connections record and connects the model
    // and the user interface; from then on the idle timer may run.
    void Connect(IInputParams* inputParams, const IConstOutputParams* outputParams, Core::ICommand* inputChange,
                 Core::ICommand* outputsUpdated);
    // Under the process lock: publishes the processing values, loads the default preset when the record
    // asks for defaults, initialises the effect, hands it the complete input set and publishes outputs.
    void Setup(const DSP::CFilterInitConfig& config, double sampleRate);
    // Timers, thread, disconnections, the effect. Later calls do nothing.
    void Shutdown();
    bool IsShutDown() const { return m_shutDown; }

    // --- Block protocol (audio thread) ---

    // Takes the process lock (blocking) and marks the host as processing.
    void BeginProcessing();
    // The changes of the inputs since the last block with their per-sample steps over the block, or null
    // when nothing changed. The caller commits them after the block (ApplyPendingInputChanges).
    const DSP::IConstFilterPropertiesVariations* GetInputVariations(int32_t frames);
    // Bracket the effect's block call; a no-op unless the effect has an internal DSP state.
    void LockProcessing();
    void UnlockProcessing();
    // Counts the block toward the output refresh (when the effect keeps no refresh clock of its own).
    void EndOfBlock(int32_t frames);
    // After the block: the handed-over values become the effect's current ones.
    void ApplyPendingInputChanges();
    // Meters and output objects. Non-blocking: false, with nothing done, when the outputs lock is busy.
    bool PublishOutputs(bool blocking);
    void EndProcessing();
    // The host stops processing: the effect is terminated under the process lock.
    void Suspend();

    // --- MIDI (audio thread) ---

    // Program change and bank select bookkeeping, then controller messages applied to the inputs. True
    // for a control change while the input objects are connected; the scratch message then holds it.
    bool HandleMIDIEvent(const MIDI::IConstMIDIEvent& event, IMIDICCMessage& scratch);
    // True when a control change reporting public output i was written into the event.
    bool GetOutputMIDICC(int32_t outputIndex, MIDI::IMIDIEvent& event);
    // Selects and loads the preset of a MIDI bank and program (message-loop or user-interface thread).
    virtual void ApplyProgramChange(int32_t bank, int32_t program);

    // --- Timer and command bodies (core's thread; public so that they can be driven directly) ---

    void OnIdleTimer();
    void ReleaseUnusedValues();
    void OnProgramChangeTimer();
    // The user interface's idle command, when one of the idle options is on.
    void OnGUIIdle();

    // --- State ---

    // The plug-in state; true when every write succeeded.
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // Applies a state as far as it goes; always true.
    bool Deserialize(const Serialization::IReadDataStream& stream);
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;
    // The state as a host chunk: the compact text of a "Preset" document (an empty one when the
    // serialize-state option is off), new[] and freed by the caller; null when a write failed.
    char* CreateStateChunk() const;
    // Reads a host chunk (length without any terminating zero). Text that is not XML, or whose root
    // element is not "Preset", is refused: false, and the state stays as it was.
    bool ReadStateChunk(const char* text, size_t length);

    // --- Defaults ---

    // Every input parameter object ("Bypass" included) and every input object to its default.
    void ResetToDefaults() override;
    void ResetInputObjectsToDefaults();

    // --- Queries ---

    // The effect's largest channel counts; a zero count takes the other one, two zeros give 2 and 2.
    void GetChannelCounts(int32_t& inputs, int32_t& outputs) const;
    const DSP::IConstFilterProductInfo& GetProductInfo() const;
    // The effect's own refresh clock, or the core's when it keeps none.
    DSP::IOutputDataSync& GetOutputDataSync();
    // The message loop's timers; the wrapper registers its latency timer here. Until the shut-down only:
    // with other instances open the loop leaves with it (the last instance keeps its stopped loop).
    System::ITimerProvider& GetTimerProvider() { return *m_messageLoop; }
    System::CMessageLoop& GetMessageLoop() { return *m_messageLoop; }

    DSP::IFilter* GetProcessor() const { return m_processor; }
    DSP::CFilterBypassManager& GetBypassManager() { return m_bypassManager; }
    DSP::CFilterPropertiesVariations& GetInputVariationsRecord() { return m_variations; }
    // "Bypass" followed by the effect's input descriptors: the host's parameter order.
    const DSP::IConstParamInfos& GetInputParamsInfo() const { return m_inputParamsInfo; }
    const DSP::IConstParamInfos& GetOutputParamsInfo() const;
    IInputParams* GetInputParams() const { return m_inputParams; }
    const IConstOutputParams* GetOutputParams() const { return m_outputParams; }
    CMIDIController& GetMIDIController() { return m_midiController; }
    const IPluginGUIConnections& GetGUIConnections() const { return m_connections; }
    IPluginGUI* GetUserInterface() const { return m_userInterface; }
    IPluginStateModel& GetPluginModel() { return *m_model; }
    const SAudioPluginOptions& GetOptions() const { return m_options; }
    Serialization::CIncrementalHistoryManager& GetHistory() { return m_history; }
    CPresetsManager& GetPresetsManager() { return m_presets; }
    IStaticSettings& GetStaticSettings() const { return m_staticSettings; }
    // Raised whenever a part of the plug-in state changes (input objects, user interface, model).
    Core::IEventProvider* GetChangeEvent() { return &m_changeEvent; }

    const CValueInt& GetInputChannelsCountValue() const { return m_inputChannelsCount; }
    const CValueInt& GetOutputChannelsCountValue() const { return m_outputChannelsCount; }
    const CValueInt& GetInputBusesCountValue() const { return m_inputBusesCount; }
    const CValueInt& GetOutputBusesCountValue() const { return m_outputBusesCount; }
    const CValueDouble& GetSampleRateValue() const { return m_sampleRate; }
    const CValueDouble& GetMaxBlockSizeValue() const { return m_maxBlockSize; }
    CValueBool& GetDefaultInputMIDISettings() { return m_defaultInputMIDISettings; }
    CValueBool& GetDefaultOutputMIDISettings() { return m_defaultOutputMIDISettings; }

    // The thread-safe objects of the effect's inputs and outputs, and its meters.
    CMTInputStringFactories& GetInputStrings() { return m_inputStrings; }
    CMTInputCurveFactories& GetInputCurves() { return m_inputCurves; }
    CMTInputSurfaceFactories& GetInputSurfaces() { return m_inputSurfaces; }
    CMTInputCustomPropertyFactories& GetInputCustomProperties() { return m_inputCustomProperties; }
    CMTOutputStringFactories& GetOutputStrings() { return m_outputStrings; }
    CMTOutputCurveFactories& GetOutputCurves() { return m_outputCurves; }
    CMTOutputSurfaceFactories& GetOutputSurfaces() { return m_outputSurfaces; }
    CMTOutputCustomPropertyFactories& GetOutputCustomProperties() { return m_outputCustomProperties; }
    const IConstOutputParams& GetPrivateOutputParams() const { return m_privateOutputs; }

    // True while the host is considered to be processing blocks.
    bool IsHostProcessing() const { return m_hostProcessing.load(); }
    bool IsSetUp() const { return m_setUp.load(); }
    int32_t GetIdleTickCount() const { return m_idleTicks; }

    // Program-change state.
    int32_t GetCurrentMIDIBank() const { return m_presets.GetCurrentMIDIBank(); }
    int32_t GetPendingProgram() const { return m_pendingProgram.load(); }
    bool IsProgramChangePending() const { return m_programChangePending.load() != 0; }

    // --- IPresetsHost ---
    bool IsStateSavedInPresets() const override { return m_options.serializeState; }
    const DSP::ILegacyPresets* GetLegacyPresets() const override;
    IInputParamObjects* GetInputParamObjects() override { return m_inputParams; }
    const char* GetFactoryPresetsFolder() const override;
    const char* GetUserPresetsFolder() const override;

    // --- ICustomPropertyInitSource ---
    SAudioProcessingValues GetAudioProcessingValues() const override;
    const ICustomPropertyModel* GetCustomPropertyModel() const override { return nullptr; }

protected:
    // Input changes since the last hand-over written into the incoming set; null when nothing changed
    // and the effect already has the complete set.
    DSP::CFilterProperties* CollectInputChanges();
    // The idle timer's work while it holds the process lock.
    void UpdateWhenIdle();

private:
    // A meter: a thread-safe parameter that the core writes at each output refresh.
    class CPrivateOutputParam : public DataModel::Objects::CMTCaptureParam
    {
    public:
        CPrivateOutputParam() : CMTCaptureParam(nullptr) {}
    };
    using CPrivateOutputParams =
        CoreUtilities::TDynamicCollection<CPrivateOutputParam, DataModel::IConstCaptureParam, IConstOutputParams,
                                          Core::TNCDynamicVector<CPrivateOutputParam>>;
    using CCoreParams = CoreUtilities::TDynamicCollection<DataModel::Objects::CParamInfo,
                                                          DataModel::Objects::IConstParamInfo>;

    bool HasInputObjects() const;
    bool HasOutputObjects() const;
    void ForwardChangeEvent();
    void OnInputCCSettingsChanged();
    void OnOutputCCSettingsChanged();
    void OnRefreshRateChanged();
    void ApplyPendingProgramChange();
    void UpdateInputCustomPropertiesForSetup();
    void RegisterInputObjectListener(Core::ICommand* command);
    void UnregisterInputObjectListener(Core::ICommand* command);
    void ResetLastOutputControllerValues();
    void FillConnections();

    // The core's threads (its message loop, the editor it serves) use the static objects of the module or
    // program: while it lives they are left alone at exit (first member, so that it is the last to go).
    System::CModuleUse m_moduleUse;
    // Owned; deleted at shut-down.
    DSP::IFilter* m_processor;
    // Owned; deleted with the core.
    IPluginGUI* m_userInterface;
    DSP::CFilterBypassManager m_bypassManager;
    CCoreParams m_coreParams;
    Containers::TConstVectorMux<DataModel::Objects::IConstParamInfo> m_inputParamsInfo;
    CGUIConnections m_connections;
    std::unique_ptr<IPluginStateModel> m_model;
    std::unique_ptr<DSP::CFilterProductInfo> m_productInfo;
    CMIDIController m_midiController;
    CValueBool m_defaultInputMIDISettings;
    CValueBool m_defaultOutputMIDISettings;
    CValueInt m_inputChannelsCount;
    CValueInt m_outputChannelsCount;
    CValueInt m_inputBusesCount;
    CValueInt m_outputBusesCount;
    CValueDouble m_sampleRate;
    CValueDouble m_maxBlockSize;
    // One per public output; -1 never equals a sent value.
    Core::TDynamicVector<int32_t> m_lastOutputControllerValues;
    // Program-change state; the bank itself lives with the presets.
    std::atomic<int32_t> m_bankMSB{-1};
    std::atomic<int32_t> m_bankLSB{-1};
    std::atomic<int32_t> m_pendingProgram{-1};
    std::atomic<int32_t> m_programChangePending{0};
    std::atomic<int32_t> m_bankSelectPending{0};
    Serialization::CIncrementalHistoryManager m_history;
    IStaticSettings& m_staticSettings;
    DSP::CFilterPropertiesVariations m_variations;
    // The last block's hand-over is waiting to be committed.
    bool m_variationsPending = false;
    bool m_publicationPending = false;
    CPackageInfo m_packageInfo;
    mutable System::CCriticalSection m_inputsLock;
    mutable System::CCriticalSection m_processingLock;
    bool m_processingLockInUse = false;
    mutable System::CCriticalSection m_outputsLock;
    CMTInputCurveFactories m_inputCurves;
    CMTInputStringFactories m_inputStrings;
    CMTInputSurfaceFactories m_inputSurfaces;
    CMTInputCustomPropertyFactories m_inputCustomProperties;
    CPrivateOutputParams m_privateOutputs;
    CMTOutputCurveFactories m_outputCurves;
    CMTOutputStringFactories m_outputStrings;
    CMTOutputSurfaceFactories m_outputSurfaces;
    CMTOutputCustomPropertyFactories m_outputCustomProperties;
    Core::TCommand<CAudioPluginInternalsBase> m_inputCCSettingsListener;
    Core::TCommand<CAudioPluginInternalsBase> m_outputCCSettingsListener;
    Core::TCommand<CAudioPluginInternalsBase> m_refreshRateListener;
    Core::ICommand* m_inputChangeCommand = nullptr;  // not owned
    DSP::COutputDataSync m_outputRefreshClock;
    CPresetsManager m_presets;
    std::atomic<bool> m_completeInputsHanded{false};
    SAudioPluginOptions m_options;
    // Runs the core's timers and the wrapper's latency timer off the host's threads. Shutdown removes the
    // timers before anything they use goes away, then stops and joins the loop or hands it over to the
    // release thread (DeferredRelease.h).
    std::unique_ptr<System::CMessageLoop> m_messageLoop;
    bool m_loopOnHostClock;
    Core::TCommand<CAudioPluginInternalsBase> m_valueReleaseTimer;
    Core::TCommand<CAudioPluginInternalsBase> m_programChangeTimer;
    Core::TCommand<CAudioPluginInternalsBase> m_idleCommand;
    Core::TCommand<CAudioPluginInternalsBase> m_changeForwarder;
    System::CMTEventProvider m_changeEvent;
    std::atomic<bool> m_activity{false};
    System::CCriticalSection m_processLock;
    // The host-processing flag that goes with the process lock; the idle timer reads it without the lock.
    std::atomic<bool> m_hostProcessing{true};
    Core::TCommand<CAudioPluginInternalsBase> m_idleTimer;
    std::atomic<int32_t> m_idleTicks{0};
    std::atomic<Core::ICommand*> m_outputsUpdatedCommand{nullptr};  // not owned
    bool m_shutDown = false;
    std::atomic<bool> m_readingState{false};
    std::atomic<bool> m_setUp{false};
    CAudioCustomPropInitFactory m_customPropertyInitFactory;
    IInputParams* m_inputParams = nullptr;               // not owned
    const IConstOutputParams* m_outputParams = nullptr;  // not owned
    bool m_timersRegistered[3] = {false, false, false};
};

// The core as the host wrapper holds it: it takes the process-wide configuration (created on first use
// from the description's package information) as its static settings.
class CAudioPluginInternals : public CAudioPluginInternalsBase
{
public:
    explicit CAudioPluginInternals(const AudioPluginDescription& description);
    // For tests and hosts of their own: explicit static settings and clock.
    CAudioPluginInternals(const AudioPluginDescription& description, IStaticSettings& staticSettings,
                          const System::IHostClock* clock = nullptr);
    ~CAudioPluginInternals() override;
};

}  // namespace Tarsk::Audio::Plugin

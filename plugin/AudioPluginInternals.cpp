/*
 * Runs one plug-in instance around its effect: it holds the parameters, input and output objects,
 * presets, undo history, model and user interface, and moves values between them and the effect.
 * During a host block, changed inputs are collected into the next property set and given to the
 * effect as variations, and outputs are published to listeners afterwards; when the host stops
 * sending blocks, a timer does the same work without audio. One lock keeps blocks, set-up,
 * suspension and the idle pass apart, a second covers the effect's internal state, and two more
 * cover the input and output objects. Connect and Setup must both have run before the idle pass
 * does anything. Shutdown takes the parts down in a fixed order and leaves the effect pointer
 * null, which most queries test.
 */
#include "plugin/AudioPluginInternals.h"

#include "plugin/DeferredRelease.h"

#include <pthread.h>

#include <cmath>
#include <cstring>

#include <tinyxml2.h>

#include "core/CStringFunctions.h"
#include "core/CompactXml.h"
#include "core/DynamicObject.h"
#include "core/EmptyDataObject.h"
#include "core/ModuleUse.h"
#include "core/NamedAttributes.h"
#include "core/XmlDataObject.h"
#include "datamodel/EnumToText.h"
#include "datamodel/MTSharedMetadata.h"
#include "dsp/IOConfiguration.h"
#include "dsp/ProcessInfo.h"
#include "plugin/AudioInit.h"
#include "plugin/AudioPluginStateSerializers.h"
#include "plugin/MIDIValueMapping.h"
#include "plugin/PluginDrivenChange.h"

namespace Tarsk::Audio::Plugin
{

namespace
{

// Holds the processing lock for a scope when the effect has an internal DSP state.
class CProcessingLockScope
{
public:
    // A null pointer records that no lock was taken. The destructor tests that pointer and not the
    // flag, so lock and unlock stay paired within the scope.
    CProcessingLockScope(System::CCriticalSection& lock, bool inUse) : m_lock(inUse ? &lock : nullptr)
    {
        if (m_lock)
            m_lock->Lock();
    }
    ~CProcessingLockScope()
    {
        if (m_lock)
            m_lock->Unlock();
    }
    CProcessingLockScope(const CProcessingLockScope&) = delete;
    CProcessingLockScope& operator=(const CProcessingLockScope&) = delete;

private:
    System::CCriticalSection* m_lock;
};

// A stream without a context answers false, so callers need no null test of their own.
bool IsContext(const Containers::IConstNamedAttributes* context, const char* name)
{
    return context && Core::StringsEqual(context->GetValue(Serialization::kApplicativeContext), name);
}

int32_t InputChannelsOf(const DSP::IIOConfiguration& configuration)
{
    return configuration.GetInputsInfo().GetCount();
}

int32_t OutputChannelsOf(const DSP::IIOConfiguration& configuration)
{
    return configuration.GetOutputsInfo().GetCount();
}

// The processor without descriptors of a kind still answers an empty list.
template <class TFactories, class TItems>
bool HandOverChangedItems(TFactories& factories, TItems& items, Core::CDirtyFlags& flags)
{
    // Moves each changed value from its factory into the slot of the next property set and raises
    // the matching flag. The slot takes over the reference that AcquireChangedItem gave, so it
    // isn't released here. The caller holds the inputs lock.
    bool changed = false;
    // The shortest of the three lists sets the limit: with 4 factories, 4 items and 3 flags,
    // entries 0 to 2 are handed over.
    const int32_t count = factories.GetCount() < items.GetCount() ? factories.GetCount() : items.GetCount();
    for (int32_t i = 0; i < count && i < flags.GetCount(); ++i)
    {
        auto* item = factories.GetItem(i).AcquireChangedItem();
        if (!item)
            continue;
        // The item it replaces is still held by the current set or by its factory, so this release never
        // deletes a value here.
        auto*& slot = items.Get(i);
        if (slot)
            slot->Release();
        slot = item;
        flags.GetItem(i).SetDirty();
        changed = true;
    }
    return changed;
}

// Marks every entry as changed, whatever its value, so that the effect takes a complete set and
// not just the differences.
void RaiseAll(Core::CDirtyFlags& flags)
{
    for (int32_t i = 0; i < flags.GetCount(); ++i)
        flags.GetItem(i).SetDirty();
}

// Passes on only the objects the effect has flagged. The caller holds the outputs lock; telling
// listeners is left to NotifyChangedFactories, after that lock is released.
template <class TFactories, class TValues>
void PublishObjects(TFactories& factories, DSP::IDirtyFlags& dirtyFlags, const TValues& values)
{
    const int32_t count = factories.GetCount();
    for (int32_t i = 0; i < count && i < dirtyFlags.GetCount() && i < values.GetCount(); ++i)
    {
        Core::IDirty& dirty = dirtyFlags.Get(i);
        if (!dirty.IsDirty())
            continue;
        // Cleared before the value is read, so a flag raised after this point stays up for the
        // next publication.
        dirty.Clear();
        factories.GetItem(i).SetReference(values.GetValue(i));
    }
}

template <class TFactories>
void NotifyChangedFactories(TFactories& factories)
{
    for (int32_t i = 0; i < factories.GetCount(); ++i)
        factories.GetItem(i).NotifyIfChanged();
}

// The descriptor type that GetInfo returns selects the capture kind, and with it the matching
// GetDefault, so one template serves strings, curves, surfaces and custom properties.
template <class TFactories>
void ResetFactoriesToDefaults(TFactories& factories)
{
    for (int32_t i = 0; i < factories.GetCount(); ++i)
    {
        auto& factory = factories.GetItem(i);
        factory.SetValue(DataModel::TCaptureKind<std::remove_cvref_t<decltype(factory.GetInfo())>>::GetDefault(
            factory.GetInfo()));
    }
}

template <class TFactories>
void AddListenerToAll(TFactories& factories, Core::ICommand* command)
{
    for (int32_t i = 0; i < factories.GetCount(); ++i)
        factories.GetItem(i).GetValueChangedEventProvider()->AddListener(command);
}

template <class TFactories>
void RemoveListenerFromAll(TFactories& factories, Core::ICommand* command)
{
    for (int32_t i = 0; i < factories.GetCount(); ++i)
        factories.GetItem(i).GetValueChangedEventProvider()->RemoveAllListeners(command);
}

// Reads a part of the state; a part missing from a complete state is read from an empty stream, which
// brings it back to its defaults.
bool ReadPartOrDefaults(const Serialization::IReadDataStream& stream, const char* name,
                        Serialization::IDeSerialize& reader)
{
    // Wraps the reader to learn whether the stream called it at all. The result of ReadObject
    // alone would not tell a missing part from one that was found but failed to read, and only a
    // missing part is brought back to its defaults.
    class CPresence : public virtual Serialization::IDeSerialize
    {
    public:
        explicit CPresence(Serialization::IDeSerialize& inner) : m_inner(inner) {}
        bool DeSerialize(const Serialization::IReadDataStream& s) override
        {
            present = true;
            return m_inner.DeSerialize(s);
        }
        bool present = false;

    private:
        Serialization::IDeSerialize& m_inner;
    } presence(reader);

    // An incremental stream that lacks the part leaves the current values alone, since there a gap
    // means "unchanged". The value returned is that of this read, even when the defaults were
    // applied afterwards.
    const bool result = stream.ReadObject(name, presence);
    if (!presence.present && !stream.IsIncremental())
    {
        Serialization::CEmptyDataObject empty(false, stream.GetContext());
        reader.DeSerialize(empty);
    }
    return result;
}

// A state document: its root element must be "Preset".
class CStateDocument : public Serialization::CXmlDataObject
{
public:
    CStateDocument() : CXmlDataObject(kStateRootElement) {}
    bool HasStateRoot() const
    {
        const tinyxml2::XMLElement* root = GetElement();
        return root && std::strcmp(root->Name(), kStateRootElement) == 0;
    }
    static constexpr const char* kStateRootElement = "Preset";
};

// Describes the core's own switch, which the constructor places at index 0 ahead of the effect's
// inputs. Its two values show as "Off" and "On".
DataModel::Objects::CParamInfo MakeBypassInfo()
{
    DataModel::Objects::CParamInfo info(DataModel::Objects::kParamTypeBoolean, CAudioPluginInternalsBase::kBypassName,
                                        "", "", new DataModel::Objects::CEnumToText("Off;On", 0), 0, 1, 0, nullptr);
    // Loading a preset never switches the bypass; chunks and undo steps do. The entry is a writable one,
    // so that states carry it as "p0.meta".
    DataModel::Objects::CMTSharedMetadata metadata;
    metadata.AddLockedParam(true);
    info.SetMetadata(&metadata);
    return info;
}

}  // namespace

// --- Construction ---

CAudioPluginInternalsBase::CAudioPluginInternalsBase(const AudioPluginDescription& description,
                                                     IStaticSettings& staticSettings, const System::IHostClock* clock)
    : m_processor(description.processor),
      m_userInterface(description.userInterface),
      m_coreParams(1),
      m_model(description.createPluginModel ? description.createPluginModel() : nullptr),
      m_midiController(1 + description.processor->GetInputParamsInfo().GetCount(),
                       description.processor->GetOutputParamsInfo().GetCount()),
      m_history(this),
      m_staticSettings(staticSettings),
      m_inputCurves(description.processor->GetInputCurvesInfo(), &m_inputsLock),
      m_inputStrings(description.processor->GetInputStringsInfo(), &m_inputsLock),
      m_inputSurfaces(description.processor->GetInputSurfacesInfo(), &m_inputsLock),
      m_inputCustomProperties(description.processor->GetInputCustomPropertiesInfo(), &m_inputsLock),
      m_outputCurves(description.processor->GetOutputCurvesInfo(), description.processor->GetOutputCurves(),
                     &m_outputsLock),
      m_outputStrings(description.processor->GetOutputStringsInfo(), description.processor->GetOutputStrings(),
                      &m_outputsLock),
      m_outputSurfaces(description.processor->GetOutputSurfacesInfo(), description.processor->GetOutputSurfaces(),
                       &m_outputsLock),
      m_outputCustomProperties(description.processor->GetOutputCustomPropertiesInfo(),
                               description.processor->GetOutputCustomProperties(), &m_outputsLock),
      m_inputCCSettingsListener(this, &CAudioPluginInternalsBase::OnInputCCSettingsChanged),
      m_outputCCSettingsListener(this, &CAudioPluginInternalsBase::OnOutputCCSettingsChanged),
      m_refreshRateListener(this, &CAudioPluginInternalsBase::OnRefreshRateChanged),
      m_presets(*this),
      m_options(description.options),
      m_messageLoop(std::make_unique<System::CMessageLoop>(clock)),
      m_loopOnHostClock(clock == nullptr),
      m_valueReleaseTimer(this, &CAudioPluginInternalsBase::ReleaseUnusedValues),
      m_programChangeTimer(this, &CAudioPluginInternalsBase::OnProgramChangeTimer),
      m_idleCommand(this, &CAudioPluginInternalsBase::OnGUIIdle),
      m_changeForwarder(this, &CAudioPluginInternalsBase::ForwardChangeEvent),
      m_idleTimer(this, &CAudioPluginInternalsBase::OnIdleTimer),
      m_customPropertyInitFactory(*this)
{
    // Covers both a description without a creation function and a function that returned null. The
    // rest of the class uses the model without testing it.
    if (!m_model)
        m_model.reset(CreatePluginStateModel());
    // "Bypass" first, then the effect's inputs: the host's parameter order everywhere.
    m_coreParams.GetItem(0) = MakeBypassInfo();
    // Shifts the effect's inputs by one: its input 0 is parameter 1 for the host, the MIDI
    // controller and the states. The MIDI controller was sized with the same extra entry.
    m_inputParamsInfo.SetVectors(&m_coreParams, &m_processor->GetInputParamsInfo());

    // True means that this instance follows the global controller assignments; false, that it
    // keeps a list of its own, which is then written into its states.
    m_defaultInputMIDISettings.SetValue(true);
    m_defaultOutputMIDISettings.SetValue(true);
    m_inputChannelsCount.SetValue(0);
    m_outputChannelsCount.SetValue(0);
    m_inputBusesCount.SetValue(0);
    m_outputBusesCount.SetValue(0);
    m_sampleRate.SetValue(0);
    m_maxBlockSize.SetValue(0);
    m_lastOutputControllerValues.SetSize(m_processor->GetOutputParamsInfo().GetCount(), true);
    ResetLastOutputControllerValues();

    if (description.packageInfo)
    {
        // The connections point at this copy and not at the description's object. The pointer is
        // set once here, and FillConnections leaves it alone.
        m_packageInfo.Assign(*description.packageInfo);
        m_connections.m_packageInfo = &m_packageInfo;
    }

    const DSP::IConstParamInfos& privateInfos = m_processor->GetPrivateOutputParamsInfo();
    m_privateOutputs.SetCount(privateInfos.GetCount(), true);
    for (int32_t i = 0; i < privateInfos.GetCount(); ++i)
    {
        CPrivateOutputParam& param = m_privateOutputs.GetItem(i);
        param.GetInfo().CopyFrom(privateInfos.Get(i));
        param.SetValue(privateInfos.Get(i).GetDefault());
    }

    // These events belong to the settings shared by the process, so the listeners must be removed
    // before this instance goes. That happens in the destructor, after Shutdown, which is why a
    // handler can still run when the effect is already gone.
    CAudioPluginDefaultSettings& settings = m_staticSettings.GetDefaultSettings();
    settings.GetInputCCSettingsChangedEvent()->AddListener(m_inputCCSettingsListener);
    settings.GetOutputCCSettingsChangedEvent()->AddListener(m_outputCCSettingsListener);
    settings.GetOutputRefreshRateChangedEvent()->AddListener(m_refreshRateListener);

    if (description.productInfo)
        m_productInfo = std::make_unique<DSP::CFilterProductInfo>(*description.productInfo);

    // Sizes the variations so that they are usable before the first Setup, which calls Init again
    // with the host's own frame count.
    m_variations.Init(*m_processor, 2);
    m_variations.Reset(*m_processor, 2);

    m_history.SetMaxDepth(m_options.undoHistoryDepth);
    m_history.SetIncremental(true);

    // The effect's preferred rate has to be the default before InitOnce runs. The controller lists
    // and the refresh rate are copied only after it, so that they reflect what InitOnce left in
    // the shared settings.
    settings.SetDefaultOutputRefreshRate(description.outputRefreshRate);
    m_staticSettings.InitOnce(m_inputParamsInfo, m_processor->GetOutputParamsInfo());
    settings.GetInputCCSettings(m_midiController.GetInputSettings());
    settings.GetOutputCCSettings(m_midiController.GetOutputSettings());
    m_outputRefreshClock.SetRefreshRate(settings.GetOutputRefreshRate());
    // An effect with its own output timing gets the rate as well, because GetOutputDataSync then
    // prefers it to the core's clock.
    if (DSP::IOutputDataSync* own = m_processor->GetOutputDataSync())
        own->SetRefreshRate(settings.GetOutputRefreshRate());

    m_presets.Initialize();

    // Decided once here and not changed later, so LockProcessing and UnlockProcessing agree for
    // the whole life of the instance. Effects without an internal state skip this lock altogether.
    m_processingLockInUse = m_processor->GetInternalState() != nullptr;

    m_messageLoop->Start();

    if (HasInputObjects())
    {
        // With release by the idle command, the constructing thread counts as owner of these
        // values until OnGUIIdle names the thread it runs on.
        if (m_options.customPropertiesFromIdle)
            for (int32_t i = 0; i < m_inputCustomProperties.GetCount(); ++i)
                m_inputCustomProperties.GetItem(i).SetOwnerThread(pthread_self());
        // The result of AddTimer is kept so that Shutdown removes only timers that were really
        // added. Effects without input objects have no values to release and get no such timer.
        m_timersRegistered[0] = m_messageLoop->AddTimer(kValueReleaseTimerPeriodMs, &m_valueReleaseTimer);
    }

    // Channel counts as the effect reports them before any set-up; Setup replaces them with the
    // configured ones.
    const DSP::IProcessInfo& processInfo = m_processor->GetProcessInfo();
    m_inputChannelsCount.SetValue(InputChannelsOf(processInfo));
    m_outputChannelsCount.SetValue(OutputChannelsOf(processInfo));

    // Changes of the input objects, the user interface state and the model's persistent values all
    // end in the one change event. Input parameters are not among these sources.
    RegisterInputObjectListener(&m_changeForwarder);
    if (m_userInterface)
        m_userInterface->GetStateChangedEvent()->AddListener(m_changeForwarder);
    m_model->GetPersistentValueChangedEvent()->AddListener(m_changeForwarder);

    // The timer may tick at once, but OnIdleTimer returns early until an outputs command is
    // connected and Setup has finished.
    m_timersRegistered[1] = m_messageLoop->AddTimer(kIdleTimerPeriodMs, &m_idleTimer);
    if (!m_options.programChangesFromIdle)
        m_timersRegistered[2] = m_messageLoop->AddTimer(kProgramChangeTimerPeriodMs, &m_programChangeTimer);
    // Pairs with InstanceClosing in Shutdown. As the last statement of the constructor it doesn't
    // count an instance whose construction threw, for which no destructor would run.
    DeferredRelease::InstanceOpened();
}

// Shutdown comes first because it disconnects the user interface from the effect and the model;
// only then can the interface be deleted. If Shutdown was called earlier, the call here returns at
// once.
CAudioPluginInternalsBase::~CAudioPluginInternalsBase()
{
    Shutdown();
    delete m_userInterface;
    m_userInterface = nullptr;
    CAudioPluginDefaultSettings& settings = m_staticSettings.GetDefaultSettings();
    settings.GetInputCCSettingsChangedEvent()->RemoveAllListeners(&m_inputCCSettingsListener);
    settings.GetOutputCCSettingsChangedEvent()->RemoveAllListeners(&m_outputCCSettingsListener);
    settings.GetOutputRefreshRateChangedEvent()->RemoveAllListeners(&m_refreshRateListener);
}

// --- Connection, set-up, shut-down ---

void CAudioPluginInternalsBase::FillConnections()
{
    // Nearly everything handed out is a pointer to a member or to an object the core keeps, so the
    // user interface and the model may use it only until they are connected to null. The options
    // are the exception and are copied by value.
    CGUIConnections& c = m_connections;
    c.m_productInfo = &GetProductInfo();
    c.m_processInfo = &m_processor->GetProcessInfo();
    c.m_inputChannelsCount = &m_inputChannelsCount;
    c.m_outputChannelsCount = &m_outputChannelsCount;
    c.m_inputBusesCount = &m_inputBusesCount;
    c.m_outputBusesCount = &m_outputBusesCount;
    c.m_inputParams = m_inputParams;
    c.m_inputStrings = &m_inputStrings;
    c.m_inputCurves = &m_inputCurves;
    c.m_inputSurfaces = &m_inputSurfaces;
    c.m_inputCustomProperties = &m_inputCustomProperties;
    c.m_outputParams = m_outputParams;
    c.m_privateOutputParams = &m_privateOutputs;
    c.m_outputStrings = &m_outputStrings;
    c.m_outputCurves = &m_outputCurves;
    c.m_outputSurfaces = &m_outputSurfaces;
    c.m_outputCustomProperties = &m_outputCustomProperties;
    c.m_pluginModel = m_model.get();
    c.m_applicativeState = this;
    c.m_history = &m_history;
    c.m_midiController = &m_midiController;
    c.m_globalSettings = &m_staticSettings.GetDefaultSettings();
    c.m_defaultInputMIDISettings = &m_defaultInputMIDISettings;
    c.m_defaultOutputMIDISettings = &m_defaultOutputMIDISettings;
    c.m_dataPaths = &m_staticSettings.GetDataPaths();
    c.m_presetsManager = &m_presets;
    c.m_sampleRate = &m_sampleRate;
    c.m_maxBlockSize = &m_maxBlockSize;
    c.m_options = m_options;
    // The idle command is offered only when one of the two idle options needs it; otherwise the
    // core's own timers do the work and the pointer stays null.
    c.m_idleCommand = nullptr;
    if (m_options.customPropertiesFromIdle || m_options.programChangesFromIdle)
        c.m_idleCommand = &m_idleCommand;
    c.m_customPropertyInitFactory = &m_customPropertyInitFactory;
}

// May be called again with other parameters or commands. The connections are filled before the
// model and then the user interface see them, and nothing happens after Shutdown.
void CAudioPluginInternalsBase::Connect(IInputParams* inputParams, const IConstOutputParams* outputParams,
                                        Core::ICommand* inputChange, Core::ICommand* outputsUpdated)
{
    if (m_shutDown)
        return;
    m_inputParams = inputParams;
    m_outputParams = outputParams;
    FillConnections();
    m_model->Connect(&m_connections);
    if (m_userInterface)
        m_userInterface->Connect(&m_connections);
    // The earlier command is taken off all input objects first; otherwise it would go on being
    // called beside the new one. A null command just detaches.
    if (m_inputChangeCommand)
        UnregisterInputObjectListener(m_inputChangeCommand);
    m_inputChangeCommand = inputChange;
    if (m_inputChangeCommand)
        RegisterInputObjectListener(m_inputChangeCommand);
    // Stored last and atomically: the idle timer does nothing while this is null, so its work
    // starts only once everything above is connected.
    m_outputsUpdatedCommand.store(outputsUpdated);
}

// Prepares the effect for a sample rate and block size, hands it a complete set of inputs and
// publishes its first outputs. The process lock is held for all of it, so neither a block nor the
// idle pass can run the effect half set up.
void CAudioPluginInternalsBase::Setup(const DSP::CFilterInitConfig& config, double sampleRate)
{
    if (m_shutDown)
        return;
    m_activity.store(true);
    {
        Core::CAutoLock processLock(m_processLock);
        m_hostProcessing.store(true);

        m_sampleRate.SetValue(sampleRate);
        m_maxBlockSize.SetValue(config.maxBlockSize > 0 ? static_cast<double>(config.maxBlockSize) : 0.0);

        m_variations.Init(*m_processor, config.variationFrames);
        m_outputRefreshClock.SetSampleRate(sampleRate);

        // Defaults are applied through the preset manager, so that parameters and input objects
        // take them too. The flag is then cleared in the copy for the effect, which receives its
        // values with the input set below.
        if (config.applyDefaults)
            m_presets.LoadDefaultPreset();

        DSP::CFilterInitConfig processorConfig = config;
        processorConfig.applyDefaults = false;
        {
            CProcessingLockScope lock(m_processingLock, m_processingLockInUse);
            m_processor->Initialize(processorConfig, sampleRate);
        }

        const DSP::IIOConfiguration& current = m_processor->GetCurrentIOConfiguration();
        // A negative count means "whatever the effect has now": -1 with an effect on 2 inputs
        // gives 2, while an explicit 0 stays 0.
        const int32_t inputs = config.inputsCount < 0 ? InputChannelsOf(current) : config.inputsCount;
        const int32_t outputs = config.outputsCount < 0 ? OutputChannelsOf(current) : config.outputsCount;
        m_inputChannelsCount.SetValue(inputs);
        m_outputChannelsCount.SetValue(outputs);
        const int32_t inputBuses = current.GetInputBuses().GetCount();
        const int32_t outputBuses = current.GetOutputBuses().GetCount();
        // A configuration that lists no buses but has channels counts as one bus: 0 buses with 2
        // channels give 1, and 0 buses with 0 channels give 0.
        m_inputBusesCount.SetValue(inputBuses > 0 ? inputBuses : (InputChannelsOf(current) > 0 ? 1 : 0));
        m_outputBusesCount.SetValue(outputBuses > 0 ? outputBuses : (OutputChannelsOf(current) > 0 ? 1 : 0));

        m_bypassManager.Init(m_processor, config.maxBlockSize, sampleRate);
        m_bypassManager.SetRampTime(kBypassRampMs);

        // Lowering this flag makes the next CollectInputChanges return the full set even when no
        // value differs, so the freshly initialized effect receives all its inputs. The custom
        // properties are updated first, so that this set already carries the new sample rate.
        m_completeInputsHanded.store(false);
        UpdateInputCustomPropertiesForSetup();

        if (DSP::CFilterProperties* set = CollectInputChanges())
        {
            m_completeInputsHanded.store(true);
            CProcessingLockScope lock(m_processingLock, m_processingLockInUse);
            m_processor->SetInputs(*set);
        }
        // SetInputs took the set as a whole, so no variations remain for a later
        // ApplyPendingInputChanges.
        m_variations.ApplyPendingChanges();
        m_variationsPending = false;
        {
            CProcessingLockScope lock(m_processingLock, m_processingLockInUse);
            m_processor->UpdateOutputs();
        }
        // Waits for the outputs lock, unlike the idle pass, so the first outputs are published
        // before Setup returns. Forgetting the last controller values makes each enabled output
        // controller send again.
        PublishOutputs(true);
        ResetLastOutputControllerValues();
        m_setUp.store(true);
    }
    // Raised a second time because a timer tick during a long set-up may have consumed the first
    // one; the count towards "host stopped" then starts from the end of the set-up.
    m_activity.store(true);
}

// Tells custom property values about the new audio settings by editing a value from CreateValue
// and having the factory adopt it, so a value that others still hold is not altered under them.
// Values supporting neither interface are left as they are.
void CAudioPluginInternalsBase::UpdateInputCustomPropertiesForSetup()
{
    if (m_inputCustomProperties.GetCount() == 0)
        return;
    const double rate = m_sampleRate.GetValue();
    Core::CAutoLock lock(m_inputsLock);
    for (int32_t i = 0; i < m_inputCustomProperties.GetCount(); ++i)
    {
        CMTInputCustomPropertyFactory& factory = m_inputCustomProperties.GetItem(i);
        DataModel::Objects::IDynamicPropertyValue* clone = factory.CreateValue();
        auto* sampleRate = Runtime::QueryInterface<DSP::ISampleRate>(clone);
        auto* audioInit = Runtime::QueryInterface<DSP::IAudioInit>(clone);
        if (!sampleRate && !audioInit)
        {
            delete clone;
            continue;
        }
        bool changed = false;
        // A value already at the new rate counts as unchanged: at 48000 with a setting of 48000
        // the clone is deleted, and no change is flagged for the effect. Values that take the
        // audio settings are adopted on every set-up.
        if (sampleRate && sampleRate->GetSampleRate() != rate)
        {
            sampleRate->SetSampleRate(rate);
            changed = true;
        }
        if (audioInit)
        {
            audioInit->SetAudioInit(MakeAudioInitSettings(GetAudioProcessingValues()));
            changed = true;
        }
        // Each clone ends in exactly one place, adopted by the factory or deleted here.
        if (changed)
            factory.AdoptValue(clone);
        else
            delete clone;
    }
}

// Order matters here: timers, listeners and connections go before the effect they use, and values
// are released once nothing refers to them any more. A second call does nothing.
void CAudioPluginInternalsBase::Shutdown()
{
    if (m_shutDown)
        return;

    // The timers go first because their callbacks reach the effect, the presets and the input
    // objects taken down below.
    if (m_timersRegistered[0])
        m_messageLoop->RemoveTimer(&m_valueReleaseTimer, false);
    if (m_timersRegistered[1])
        m_messageLoop->RemoveTimer(&m_idleTimer, false);
    if (m_timersRegistered[2])
        m_messageLoop->RemoveTimer(&m_programChangeTimer, false);
    m_timersRegistered[0] = m_timersRegistered[1] = m_timersRegistered[2] = false;
    // With other instances open, the effect and the loop (idle now: its timers are gone) are released on the
    // module's release thread, and the host's close waits for neither; the last instance waits for what
    // the others handed over and releases its own here.
    // A loop on a clock of the caller's (tests) stops here: the clock may go with the instance.
    const bool handOver = DeferredRelease::InstanceClosing() && m_loopOnHostClock;
    // InstanceClosing stands first in the condition above so that it runs for every closing
    // instance, even one on a caller's clock, and the count of open instances stays right.
    if (!handOver)
        m_messageLoop->Stop();

    if (m_inputChangeCommand)
        UnregisterInputObjectListener(m_inputChangeCommand);
    UnregisterInputObjectListener(&m_changeForwarder);

    // From here on the idle timer's first test fails, and the command, which belongs to the caller
    // of Connect, is not run again.
    m_outputsUpdatedCommand.store(nullptr);

    if (m_userInterface)
    {
        m_userInterface->GetStateChangedEvent()->RemoveAllListeners(&m_changeForwarder);
        m_userInterface->Connect(nullptr);
    }
    // The model's links read the descriptors of the parameters they follow, which the effect owns (the
    // host wrapper's parameters share them): the model lets go of them before the effect goes.
    m_model->GetPersistentValueChangedEvent()->RemoveAllListeners(&m_changeForwarder);
    m_model->Connect(nullptr);

    {
        // Nothing may run the effect once it is gone.
        Core::CAutoLock processLock(m_processLock);
        // The pointer is cleared under the process lock, and code that takes this lock tests it
        // again before using the effect. The bypass manager was given the same pointer in Setup
        // and must drop it before the effect is released.
        DSP::IFilter* processor = m_processor;
        m_processor = nullptr;
        m_bypassManager.Init(nullptr, 0, 0);
        if (handOver)
            DeferredRelease::Release(processor);
        else
            delete processor;
    }
    if (handOver)
    {
        // Woken and joined by its destructor, on the release thread.
        DeferredRelease::Release(m_messageLoop.release());
        m_messageLoop = nullptr;
    }

    // The property sets still hold references to input values. Letting go of them first allows
    // ReleaseUnusedValues below to find values that only these sets were keeping.
    m_variations.GetNext().ClearChangeFlags();
    m_variations.GetCurrent().ClearChangeFlags();
    m_variations.ReleaseObjects();

    // With this option on, ReleaseUnusedValues leaves the custom properties to the idle command,
    // which can't be relied on any more. The option is therefore off for this one call, and the
    // owner thread is cleared because Shutdown may run on a different thread.
    const bool customPropertiesFromIdle = m_options.customPropertiesFromIdle;
    m_options.customPropertiesFromIdle = false;
    for (int32_t i = 0; i < m_inputCustomProperties.GetCount(); ++i)
        m_inputCustomProperties.GetItem(i).ClearOwnerThread();
    ReleaseUnusedValues();
    m_options.customPropertiesFromIdle = customPropertiesFromIdle;

    m_shutDown = true;
}

// --- Listeners ---

void CAudioPluginInternalsBase::RegisterInputObjectListener(Core::ICommand* command)
{
    // The same four kinds must appear in UnregisterInputObjectListener; a kind left out there
    // would go on calling a command that may no longer exist.
    AddListenerToAll(m_inputStrings, command);
    AddListenerToAll(m_inputCurves, command);
    AddListenerToAll(m_inputSurfaces, command);
    AddListenerToAll(m_inputCustomProperties, command);
}

void CAudioPluginInternalsBase::UnregisterInputObjectListener(Core::ICommand* command)
{
    RemoveListenerFromAll(m_inputStrings, command);
    RemoveListenerFromAll(m_inputCurves, command);
    RemoveListenerFromAll(m_inputSurfaces, command);
    RemoveListenerFromAll(m_inputCustomProperties, command);
}

void CAudioPluginInternalsBase::ForwardChangeEvent() { m_changeEvent.Notify(); }

void CAudioPluginInternalsBase::OnInputCCSettingsChanged()
{
    // Only an instance that follows the global assignments takes the new list; one with its own
    // assignments keeps them.
    if (m_defaultInputMIDISettings.GetValue())
        m_staticSettings.GetDefaultSettings().GetInputCCSettings(m_midiController.GetInputSettings());
}

void CAudioPluginInternalsBase::OnOutputCCSettingsChanged()
{
    if (m_defaultOutputMIDISettings.GetValue())
        m_staticSettings.GetDefaultSettings().GetOutputCCSettings(m_midiController.GetOutputSettings());
}

void CAudioPluginInternalsBase::OnRefreshRateChanged()
{
    // The listener stays attached until the destructor, so a change of the global rate can arrive
    // after Shutdown has released the effect.
    if (!m_processor)
        return;
    GetOutputDataSync().SetRefreshRate(m_staticSettings.GetDefaultSettings().GetOutputRefreshRate());
}

// --- Queries ---

bool CAudioPluginInternalsBase::HasInputObjects() const
{
    return m_inputStrings.GetCount() > 0 || m_inputCurves.GetCount() > 0 || m_inputSurfaces.GetCount() > 0 ||
           m_inputCustomProperties.GetCount() > 0;
}

bool CAudioPluginInternalsBase::HasOutputObjects() const
{
    return m_outputStrings.GetCount() > 0 || m_outputCurves.GetCount() > 0 || m_outputSurfaces.GetCount() > 0 ||
           m_outputCustomProperties.GetCount() > 0;
}

// Gives usable counts even when the effect reports none: 0 in and 0 out become 2 and 2, 0 in and 6
// out become 6 and 6, 1 in and 0 out become 1 and 1. Two non-zero counts are kept as they are.
void CAudioPluginInternalsBase::GetChannelCounts(int32_t& inputs, int32_t& outputs) const
{
    inputs = 0;
    outputs = 0;
    if (m_processor)
    {
        const DSP::IProcessInfo& info = m_processor->GetProcessInfo();
        inputs = InputChannelsOf(info);
        outputs = OutputChannelsOf(info);
    }
    if (inputs == 0 && outputs == 0)
        inputs = outputs = 2;
    else if (inputs == 0)
        inputs = outputs;
    else if (outputs == 0)
        outputs = inputs;
}

// Looks at the copy from the description first, then at the effect, then at a shared empty object.
// The effect's own information is out of reach after Shutdown, so an instance without a copy then
// answers the empty one.
const DSP::IConstFilterProductInfo& CAudioPluginInternalsBase::GetProductInfo() const
{
    if (m_productInfo)
        return *m_productInfo;
    if (m_processor)
        return m_processor->GetProductInfo();
    static const System::TModuleStatic<DSP::CFilterProductInfo> none(nullptr, nullptr, nullptr, nullptr,
                                                                     nullptr, 13, nullptr);
    return none.Get();
}

// The effect's own timing wins over the core's clock. A reference to it is good only as long as
// the effect, so callers ask again each time and don't keep it.
DSP::IOutputDataSync& CAudioPluginInternalsBase::GetOutputDataSync()
{
    if (m_processor)
        if (DSP::IOutputDataSync* own = m_processor->GetOutputDataSync())
            return *own;
    return m_outputRefreshClock;
}

// After Shutdown this answers a shared empty list, so callers can loop over it without a null
// test.
const DSP::IConstParamInfos& CAudioPluginInternalsBase::GetOutputParamsInfo() const
{
    static const System::TModuleStatic<CCoreParams> none;
    return m_processor ? m_processor->GetOutputParamsInfo() : none.Get();
}

const DSP::ILegacyPresets* CAudioPluginInternalsBase::GetLegacyPresets() const
{
    return m_processor ? &m_processor->GetLegacyPresets() : nullptr;
}

const char* CAudioPluginInternalsBase::GetFactoryPresetsFolder() const
{
    return m_staticSettings.GetDataPaths().GetFactoryPresetsFolder();
}

const char* CAudioPluginInternalsBase::GetUserPresetsFolder() const
{
    return m_staticSettings.GetDataPaths().GetUserPresetsFolder();
}

SAudioProcessingValues CAudioPluginInternalsBase::GetAudioProcessingValues() const
{
    SAudioProcessingValues values;
    values.sampleRate = m_sampleRate.GetValue();
    values.maxBlockSize = m_maxBlockSize.GetValue();
    values.inputChannelsCount = m_inputChannelsCount.GetValue();
    values.outputChannelsCount = m_outputChannelsCount.GetValue();
    values.inputBusesCount = m_inputBusesCount.GetValue();
    values.outputBusesCount = m_outputBusesCount.GetValue();
    return values;
}

// --- Defaults ---

void CAudioPluginInternalsBase::ResetToDefaults()
{
    // Marks the changes made in this scope as a restore, so they aren't taken for the user's
    // automation.
    const CPluginDrivenChange restoring(CPluginDrivenChange::EKind::kRestore);
    // The loop starts at 0, so the bypass goes back to its default along with the effect's
    // parameters. Before Connect there are no parameter objects, and only the input objects are
    // reset.
    if (m_inputParams)
        for (int32_t i = 0; i < m_inputParams->GetCount(); ++i)
        {
            DataModel::ICaptureParam& param = m_inputParams->Get(i);
            param.SetValue(param.GetInfo().GetDefault());
        }
    ResetInputObjectsToDefaults();
}

void CAudioPluginInternalsBase::ResetInputObjectsToDefaults()
{
    ResetFactoriesToDefaults(m_inputStrings);
    ResetFactoriesToDefaults(m_inputCurves);
    ResetFactoriesToDefaults(m_inputSurfaces);
    ResetFactoriesToDefaults(m_inputCustomProperties);
}

// --- Block protocol ---

void CAudioPluginInternalsBase::BeginProcessing()
{
    // Raised before waiting for the lock, so a block held up by an idle pass already counts as
    // activity. The lock stays held until EndProcessing, which must follow on the same thread.
    m_activity.store(true);
    m_processLock.Lock();
    // Set while the lock is held: the idle timer tests it again after taking the lock and so can't
    // miss a host that has just resumed.
    m_hostProcessing.store(true);
}

void CAudioPluginInternalsBase::EndProcessing()
{
    m_processLock.Unlock();
    m_activity.store(true);
}

void CAudioPluginInternalsBase::LockProcessing()
{
    if (m_processingLockInUse)
        m_processingLock.Lock();
}

void CAudioPluginInternalsBase::UnlockProcessing()
{
    if (m_processingLockInUse)
        m_processingLock.Unlock();
}

// Counts as host activity like a block, so the idle pass doesn't run the terminated effect at
// once, only after the host has been quiet for the full waiting time.
void CAudioPluginInternalsBase::Suspend()
{
    m_activity.store(true);
    {
        Core::CAutoLock processLock(m_processLock);
        m_hostProcessing.store(true);
        if (m_processor)
        {
            CProcessingLockScope lock(m_processingLock, m_processingLockInUse);
            m_processor->Terminate();
        }
    }
    m_activity.store(true);
}

void CAudioPluginInternalsBase::EndOfBlock(int32_t frames)
{
    // An effect with its own output timing is left to count for itself; the core's clock advances
    // only when it is the one in use.
    if (m_processor && !m_processor->GetOutputDataSync())
        m_outputRefreshClock.AddSamples(frames);
}

// Compares the live values with the next property set, stores the differences there and returns
// that set, or null when there is nothing to hand over. It doesn't record the hand-over: the
// caller sets m_completeInputsHanded once it takes the set.
DSP::CFilterProperties* CAudioPluginInternalsBase::CollectInputChanges()
{
    if (!m_processor)
        return nullptr;
    DSP::CFilterProperties& next = m_variations.GetNext();
    bool changed = false;

    if (m_inputParams)
    {
        DSP::IParamsValues& values = next.GetParamsValues();
        // One is taken off the object count for the bypass: 4 parameter objects serve 3 effect
        // inputs, read from objects 1 to 3. The smaller count wins when the lists disagree.
        int32_t count = m_processor->GetInputParamsInfo().GetCount();
        if (count > m_inputParams->GetCount() - 1)
            count = m_inputParams->GetCount() - 1;
        if (count > values.GetCount())
            count = values.GetCount();
        // Object 0 is "Bypass", which reaches the effect through the bypass manager only.
        for (int32_t i = 0; i < count; ++i)
        {
            const double value = m_inputParams->Get(i + 1).GetValue();
            // NaN differs from every number, itself included, so without the second test it would
            // be reported as a change each time. It is skipped, and the effect keeps its last
            // value.
            if (value != values.GetValue(i) && !std::isnan(value))
            {
                next.SetParam(i, value);
                changed = true;
            }
        }
    }

    if (HasInputObjects())
    {
        Core::CAutoLock lock(m_inputsLock);
        // The hand-over stands to the left of "||" on purpose: with "changed" first, a change
        // already found would skip the call, and the objects of the remaining kinds would not be
        // handed over.
        changed = HandOverChangedItems(m_inputStrings, next.GetStrings(), next.GetFlags(DSP::kInputStrings)) || changed;
        changed = HandOverChangedItems(m_inputCurves, next.GetCurves(), next.GetFlags(DSP::kInputCurves)) || changed;
        changed =
            HandOverChangedItems(m_inputSurfaces, next.GetSurfaces(), next.GetFlags(DSP::kInputSurfaces)) || changed;
        changed = HandOverChangedItems(m_inputCustomProperties, next.GetCustomProperties(),
                                       next.GetFlags(DSP::kInputCustomProperties)) ||
                  changed;
    }

    // Until the effect has had a full set, all flags go up and the set is returned even if nothing
    // changed, so it doesn't run on values it was never given.
    if (!m_completeInputsHanded.load())
    {
        for (int32_t kind = 0; kind < DSP::kInputKindsCount; ++kind)
            RaiseAll(next.GetFlags(kind));
        return &next;
    }
    return changed ? &next : nullptr;
}

// Null means that the inputs have not changed for this block. Otherwise the result belongs to the
// core, and ApplyPendingInputChanges has to follow when the effect is done with it, so that the
// next block starts from the new values.
const DSP::IConstFilterPropertiesVariations* CAudioPluginInternalsBase::GetInputVariations(int32_t frames)
{
    DSP::CFilterProperties* set = CollectInputChanges();
    if (!set)
        return nullptr;
    m_completeInputsHanded.store(true);
    m_variations.ComputeVariations(frames);
    m_variationsPending = true;
    return &m_variations;
}

void CAudioPluginInternalsBase::ApplyPendingInputChanges()
{
    if (!m_variationsPending)
        return;
    m_variations.ApplyPendingChanges();
    m_variationsPending = false;
}

// Copies the private output numbers, then the objects the effect flagged. With output objects,
// false from a connected effect means that the outputs lock was busy: the numbers are already
// updated, the objects are not, and the caller may try again.
bool CAudioPluginInternalsBase::PublishOutputs(bool blocking)
{
    if (!m_processor)
        return false;
    const DSP::IConstParamsValues& values = m_processor->GetPrivateOutputParamsValues();
    for (int32_t i = 0; i < m_privateOutputs.GetCount(); ++i)
        m_privateOutputs.GetItem(i).SetValue(values.GetValue(i));

    if (!HasOutputObjects())
        return true;
    if (blocking)
        m_outputsLock.Lock();
    else if (!m_outputsLock.TryLock())
        return false;
    {
        // Taken inside the outputs lock, and in host and idle work both lie inside the process
        // lock. Code that needs more than one of them must keep this order, or two threads can
        // block each other.
        CProcessingLockScope lock(m_processingLock, m_processingLockInUse);
        m_processor->UpdateOutputObjects();
    }
    PublishObjects(m_outputStrings, m_processor->GetOutputStringsDirtyFlags(), m_processor->GetOutputStrings());
    PublishObjects(m_outputCurves, m_processor->GetOutputCurvesDirtyFlags(), m_processor->GetOutputCurves());
    PublishObjects(m_outputSurfaces, m_processor->GetOutputSurfacesDirtyFlags(), m_processor->GetOutputSurfaces());
    PublishObjects(m_outputCustomProperties, m_processor->GetOutputCustomPropertiesDirtyFlags(),
                   m_processor->GetOutputCustomProperties());
    m_outputsLock.Unlock();

    // Listeners hear of the new objects with no lock of the core held.
    NotifyChangedFactories(m_outputStrings);
    NotifyChangedFactories(m_outputCurves);
    NotifyChangedFactories(m_outputSurfaces);
    NotifyChangedFactories(m_outputCustomProperties);
    return true;
}

// --- Idle processing ---

void CAudioPluginInternalsBase::UpdateWhenIdle()
{
    // Does what a host block would do apart from the audio: inputs, outputs, listeners,
    // publication. The caller holds the process lock and has made sure that the effect exists.
    // Between due times only a publication still pending is tried.
    DSP::IOutputDataSync& sync = GetOutputDataSync();
    if (sync.IsDue())
    {
        sync.Reset();
        // With no frames to spread the changes over, the effect takes the set as a whole and no
        // variations are computed.
        if (DSP::CFilterProperties* set = CollectInputChanges())
        {
            m_completeInputsHanded.store(true);
            CProcessingLockScope lock(m_processingLock, m_processingLockInUse);
            m_processor->SetInputs(*set);
        }
        m_variations.ApplyPendingChanges();
        m_variationsPending = false;
        {
            CProcessingLockScope lock(m_processingLock, m_processingLockInUse);
            m_processor->UpdateOutputs();
        }
        if (Core::ICommand* command = m_outputsUpdatedCommand.load())
            command->Execute();
        // A reader holding the outputs lock makes this fail. It is then tried once more just below
        // and again on later ticks, even when no new outputs are due.
        m_publicationPending = !PublishOutputs(false);
    }
    if (m_publicationPending)
        m_publicationPending = !PublishOutputs(false);
}

void CAudioPluginInternalsBase::OnIdleTimer()
{
    // No idle work before Connect and Setup, during a state load, when parameters and model may
    // not match yet, or after Shutdown.
    if (!m_outputsUpdatedCommand.load() || !m_setUp.load() || m_readingState.load() || m_shutDown)
        return;

    // Reading and clearing in one step means that any block since the last tick restarts the
    // count. Only ticks without activity bring the host closer to being regarded as stopped.
    if (m_activity.exchange(false))
        m_idleTicks = 0;
    else if (m_hostProcessing.load())
    {
        ++m_idleTicks;
        // The quiet time is ticks times the timer period. TryLock fails while a block is still
        // running, however long it takes, so such a host isn't taken for stopped; the test is
        // repeated on the next tick.
        if (m_idleTicks * kIdleTimerPeriodMs >= kHostStoppedAfterMs && m_processLock.TryLock())
        {
            m_idleTicks = 0;
            m_hostProcessing.store(false);
            m_processLock.Unlock();
        }
    }
    else
        m_idleTicks = 0;

    if (m_hostProcessing.load())
        return;
    // Never waits: if a block or a set-up has the lock, this tick is simply skipped.
    if (!m_processLock.TryLock())
        return;
    // A block may have started between the flag test and the lock.
    if (m_hostProcessing.load() || !m_processor)
    {
        m_processLock.Unlock();
        return;
    }
    // No blocks advance the clock now, so each pass adds 0.05 s of samples in their place: 2400 at
    // 48000 Hz. The outputs thus come due at about the usual rate without audio.
    if (!m_processor->GetOutputDataSync())
        m_outputRefreshClock.AddSamples(static_cast<int32_t>(m_sampleRate.GetValue() * 0.05));
    UpdateWhenIdle();
    m_processLock.Unlock();
}

// Deletes values that nothing refers to any more, away from the audio processing. Custom
// properties are left out when the idle command releases them, so that this happens on the thread
// which owns them.
void CAudioPluginInternalsBase::ReleaseUnusedValues()
{
    m_inputStrings.ReleaseUnreferencedValues();
    m_inputCurves.ReleaseUnreferencedValues();
    m_inputSurfaces.ReleaseUnreferencedValues();
    if (!m_options.customPropertiesFromIdle)
        m_inputCustomProperties.ReleaseUnreferencedValues();
}

void CAudioPluginInternalsBase::OnGUIIdle()
{
    if (m_options.customPropertiesFromIdle)
        for (int32_t i = 0; i < m_inputCustomProperties.GetCount(); ++i)
        {
            CMTInputCustomPropertyFactory& factory = m_inputCustomProperties.GetItem(i);
            // Set again on every pass, before the release, so the thread that runs the idle
            // command now is the owner even if an earlier one was another thread.
            factory.SetOwnerThread(pthread_self());
            factory.ReleaseUnreferencedValues();
        }
    if (m_options.programChangesFromIdle)
        ApplyPendingProgramChange();
}

// --- MIDI ---

bool CAudioPluginInternalsBase::HandleMIDIEvent(const MIDI::IConstMIDIEvent& event, IMIDICCMessage& scratch)
{
    // Handles program changes and bank selection first, then controllers assigned to parameters.
    // Once parameters are connected it returns true for every control change, assigned or not,
    // with scratch filled in; for other messages it returns false.
    const int32_t type = MIDI::GetMessageType(event);
    const int32_t channel = MIDI::GetChannel(event);
    const int32_t programChannel = m_staticSettings.GetDefaultSettings().GetProgramChangeChannel();

    // A setting of -1 takes no program changes, 0 takes them from any channel, and 5 only from
    // channel 5.
    if (programChannel != -1 && (programChannel == 0 || programChannel == channel))
    {
        if (type == MIDI::kMIDIProgramChange)
        {
            // The number is stored before the pending flag is raised at the end, so whoever takes
            // the flag finds the program that belongs to it.
            m_pendingProgram.store(MIDI::GetProgramNumber(event));
            int32_t expected = 1;
            // A bank selection is used once. Later program changes without a new selection stay in
            // the current bank.
            if (m_bankSelectPending.compare_exchange_strong(expected, 0))
            {
                const int32_t msb = m_bankMSB.load();
                const int32_t lsb = m_bankLSB.load();
                // Both halves combine as msb * 128 + lsb, so 1 and 3 give bank 131. A single half
                // is the bank number itself: msb 2 alone gives bank 2, lsb 5 alone gives bank 5. A
                // half at -1 has not been received.
                if (msb >= 0 && lsb >= 0)
                    m_presets.SetCurrentMIDIBank(msb * 128 + lsb);
                else if (msb >= 0)
                    m_presets.SetCurrentMIDIBank(msb);
                else if (lsb >= 0)
                    m_presets.SetCurrentMIDIBank(lsb);
                m_bankMSB.store(-1);
                m_bankLSB.store(-1);
            }
            m_programChangePending.exchange(1);
        }
        else if (type == MIDI::kMIDIControlChange)
        {
            // Any controller on this channel cancels a program change not applied yet.
            m_programChangePending.exchange(0);
            const int32_t controller = MIDI::GetControllerNumber(event);
            // Controllers 0 and 32 are the high and low part of a MIDI bank select. They are only
            // remembered here; the bank changes when a program change follows.
            if (controller == 0)
            {
                m_bankMSB.store(MIDI::GetControllerValue(event));
                m_bankSelectPending.exchange(1);
            }
            else if (controller == 32)
            {
                m_bankLSB.store(MIDI::GetControllerValue(event));
                m_bankSelectPending.exchange(1);
            }
        }
    }

    if (!m_inputParams || type != MIDI::kMIDIControlChange)
        return false;

    const int32_t number = MIDI::GetControllerNumber(event);
    const int32_t value = MIDI::GetControllerValue(event);
    scratch.SetChannel(channel);
    scratch.SetNumber(number);
    scratch.SetValue(value);

    // The factor is 1/127, which maps 0 to 127 onto 0 to 1: value 127 gives 1.0 and value 64 about
    // 0.504.
    const double position = value * 0.007874015748031496;
    const IConstMIDICCSettings& settings = m_midiController.GetConstInputSettings();
    int32_t count = m_inputParams->GetCount();
    if (count > settings.GetCount())
        count = settings.GetCount();
    // The loop doesn't stop at the first match, so one controller can move several parameters.
    // Entry i of the settings belongs to parameter i, with the bypass at 0.
    for (int32_t i = 0; i < count; ++i)
    {
        // A setting on channel 0 listens to all channels; any other must equal the channel of the
        // event.
        const IMIDICCSetting& setting = settings.Get(i);
        if (!setting.IsMIDIEnabled() || setting.GetType() != kMIDICCTypeControlChange ||
            (setting.GetChannel() != 0 && setting.GetChannel() != channel) || setting.GetNumber() != number)
            continue;
        DataModel::ICaptureParam& param = m_inputParams->Get(i);
        const double parameterValue = DenormalizeParamValue(param.GetInfo(), setting, position);
        // A parameter being dragged keeps its gesture; otherwise the controller makes one of its own, which
        // the host hears of as a value only.
        const CPluginDrivenChange byTheController;
        const bool captured = param.IsCaptured();
        param.BeginCapture();
        param.SetValue(parameterValue);
        if (!captured)
            param.EndCapture();
    }
    return true;
}

// Fills the event only when an enabled output has moved to a new 7-bit value since its last event.
// False means there is nothing to send, which includes an index outside any of the lists.
bool CAudioPluginInternalsBase::GetOutputMIDICC(int32_t outputIndex, MIDI::IMIDIEvent& event)
{
    const IConstMIDICCSettings& settings = m_midiController.GetConstOutputSettings();
    if (!m_processor || outputIndex < 0 || outputIndex >= settings.GetCount() ||
        outputIndex >= m_lastOutputControllerValues.GetSize() ||
        outputIndex >= m_processor->GetOutputParamsInfo().GetCount())
        return false;
    const IMIDICCSetting& setting = settings.Get(outputIndex);
    if (!setting.IsMIDIEnabled())
        return false;
    const double value = m_processor->GetOutputParamsValues().GetValue(outputIndex);
    const double position =
        NormalizeParamValue(m_processor->GetOutputParamsInfo().Get(outputIndex), setting, value) * 127.0;
    // Rounds to the nearest step and stays within 0 to 127: 63.5 gives 64, 0.2 gives 0 and -3
    // gives 0. NaN fails both comparisons and also gives 0, so it never reaches the cast.
    int32_t controllerValue = 127;
    if (!(position >= 127.0))
        controllerValue = position > 0 ? static_cast<int32_t>(position + 0.5) : 0;
    // Small movements within the same step send nothing. After a reset this holds -1, which no
    // controller value equals, so the next value is sent in any case.
    int32_t& last = m_lastOutputControllerValues[outputIndex];
    if (controllerValue == last)
        return false;
    last = controllerValue;
    event.SetSize(3);
    MIDI::SetMessageType(event, MIDI::kMIDIControlChange);
    MIDI::SetChannel(event, setting.GetChannel());
    MIDI::SetControllerNumber(event, setting.GetNumber());
    MIDI::SetControllerValue(event, controllerValue);
    event.SetTimeStamp(0);
    return true;
}

void CAudioPluginInternalsBase::ResetLastOutputControllerValues()
{
    for (int32_t i = 0; i < m_lastOutputControllerValues.GetSize(); ++i)
        m_lastOutputControllerValues[i] = -1;
}

void CAudioPluginInternalsBase::OnProgramChangeTimer() { ApplyPendingProgramChange(); }

// Swapping the flag from 1 to 0 takes each request once. A controller that arrived in the meantime
// has set it to 0, and then nothing is applied.
void CAudioPluginInternalsBase::ApplyPendingProgramChange()
{
    int32_t expected = 1;
    if (m_programChangePending.compare_exchange_strong(expected, 0))
        ApplyProgramChange(m_presets.GetCurrentMIDIBank(), m_pendingProgram.load());
}

void CAudioPluginInternalsBase::ApplyProgramChange(int32_t bank, int32_t program)
{
    m_presets.ApplyProgramChange(bank, program);
}

// --- State ---

bool CAudioPluginInternalsBase::Serialize(Serialization::IWriteDataStream& stream) const
{
    // In the counted parts the write stands to the left of "&& result", so a failed part doesn't
    // keep the later ones from being written, while the failure is still reported at the end.
    bool result = stream.WriteInt("version", kStateVersion);
    {
        // Name and path are read under one lock so that both belong to the same preset.
        Core::CAutoLock lock(m_presets.GetPresetsLock());
        char* name = m_presets.GetCurrentPresetName();
        result = stream.WriteString("progName", name ? name : "") && result;
        delete[] name;
        if (IsContext(stream.GetContext(), "Undo"))
        {
            // Not counted: an undo step without its path is still a good step.
            char* path = m_presets.GetCurrentPresetPath();
            stream.WriteString("currentPresetFilePath", path ? path : "");
            delete[] path;
        }
    }

    const CMIDIController& controller = m_midiController;
    // The instance's own assignments are stored only when it doesn't follow the global ones.
    // Deserialize depends on the same rule when it chooses between the global list and the stored
    // one.
    const bool inputDefault = m_defaultInputMIDISettings.GetValue();
    result = stream.WriteBool("MIDIInputDefault", inputDefault) && result;
    if (!inputDefault)
        result = stream.WriteObject("MIDIInputSettings", CMIDICCSettingsSerializer(controller.GetConstInputSettings())) &&
                 result;
    const bool outputDefault = m_defaultOutputMIDISettings.GetValue();
    result = stream.WriteBool("MIDIOutputDefault", outputDefault) && result;
    if (!outputDefault)
        result =
            stream.WriteObject("MIDIOutputSettings", CMIDICCSettingsSerializer(controller.GetConstOutputSettings())) &&
            result;

    if (m_inputParams && m_inputParams->GetCount() > 0)
        result = stream.WriteObject("inputParams", CInputParamsSerializer(*m_inputParams)) && result;
    if (m_inputStrings.GetCount() > 0)
        result = stream.WriteObject("inputStrings", CInputStringsSerializer(m_inputStrings)) && result;
    if (m_inputCurves.GetCount() > 0)
        result = stream.WriteObject("inputCurves", CInputCurvesSerializer(m_inputCurves)) && result;
    if (m_inputSurfaces.GetCount() > 0)
        result = stream.WriteObject("inputSurfaces", CInputSurfacesSerializer(m_inputSurfaces)) && result;
    if (m_inputCustomProperties.GetCount() > 0)
        result = stream.WriteObject("inputCustomProperties", CInputCustomPropertiesSerializer(m_inputCustomProperties)) &&
                 result;

    // The processing lock keeps the idle pass and the set-up from changing the internal state
    // while it is being written.
    if (m_processor && m_processingLockInUse)
        if (Serialization::ISerializable* internalState = m_processor->GetInternalState())
        {
            CProcessingLockScope lock(m_processingLock, true);
            result = stream.WriteObject("internalDSPState", *internalState) && result;
        }

    result = stream.WriteObject("model", *m_model) && result;
    if (m_userInterface)
        result = stream.WriteObject("GUI", *m_userInterface) && result;
    return result;
}

// Differs from Deserialize only in the case of one letter: this is the interface's entry point,
// the other does the work.
bool CAudioPluginInternalsBase::DeSerialize(const Serialization::IReadDataStream& stream)
{
    Deserialize(stream);
    return true;
}

bool CAudioPluginInternalsBase::Deserialize(const Serialization::IReadDataStream& stream)
{
    // A state, a preset or an undo step: the plug-in's own values, never the user's automation.
    const CPluginDrivenChange restoring(CPluginDrivenChange::EKind::kRestore);
    // Keeps the idle timer away until the last part is read, so the effect isn't run from there on
    // a mixture of old and new values.
    m_readingState.store(true);
    ResetLastOutputControllerValues();
    // The user interface is told first and the model is disabled second; at the end the model is
    // enabled before the interface hears that loading is over. Everything in between may change
    // values freely.
    if (m_userInterface)
        m_userInterface->BeginStateLoad();
    m_model->Enable(false);

    // Decides what a missing entry means below: in an incremental stream the value is unchanged,
    // in a complete state it goes back to its default.
    const bool partial = stream.IsIncremental();
    const Containers::IConstNamedAttributes* context = stream.GetContext();
    // A state without a version counts as version 0 and so takes the path of the oldest states.
    int32_t version = 0;
    if (!stream.ReadInt("version", version))
        version = 0;

    {
        Core::CAutoLock lock(m_presets.GetPresetsLock());
        char* name = nullptr;
        // Without a name in the stream, a complete state gets the default preset name, while an
        // incremental one keeps the current name.
        if (stream.ReadString("progName", name))
            m_presets.SetCurrentPresetName(name ? name : "");
        else if (!partial)
            m_presets.SetCurrentPresetName(CPresetsManager::kDefaultPresetName);
        delete[] name;
        // Serialize writes the path for undo steps only. Any other state says nothing of a file,
        // so the path is emptied and the previous preset's path doesn't stay with the new values.
        if (IsContext(context, "Undo"))
        {
            char* path = nullptr;
            if (stream.ReadString("currentPresetFilePath", path))
                m_presets.SetCurrentPresetPath(path ? path : "");
            else if (!partial)
                m_presets.SetCurrentPresetPath("");
            delete[] path;
        }
        else
            m_presets.SetCurrentPresetPath("");
    }
    // Listeners are told after the lock is released and after name and path both have their new
    // values.
    m_presets.NotifyPresetChanged();

    CAudioPluginDefaultSettings& settings = m_staticSettings.GetDefaultSettings();
    bool flag = false;
    // If the entry is missing, the current mode stays and decides whether the global list is
    // copied again or the instance's own list is read.
    if (stream.ReadBool("MIDIInputDefault", flag))
        m_defaultInputMIDISettings.SetValue(flag);
    if (m_defaultInputMIDISettings.GetValue())
        settings.GetInputCCSettings(m_midiController.GetInputSettings());
    else
    {
        CInputMIDICCSettingsDeSerializer reader(m_midiController.GetInputSettingsCollection());
        stream.ReadObject("MIDIInputSettings", reader);
    }
    if (stream.ReadBool("MIDIOutputDefault", flag))
        m_defaultOutputMIDISettings.SetValue(flag);
    if (m_defaultOutputMIDISettings.GetValue())
        settings.GetOutputCCSettings(m_midiController.GetOutputSettings());
    else
    {
        COutputMIDICCSettingsDeSerializer reader(m_midiController.GetOutputSettingsCollection());
        stream.ReadObject("MIDIOutputSettings", reader);
    }

    if (m_inputParams && m_inputParams->GetCount() > 0)
    {
        CInputParamsSerializer reader(*m_inputParams);
        // Tests the result of the read, where ReadPartOrDefaults tests only whether the part was
        // there. In a complete state an unsuccessful read therefore also ends in default
        // parameters.
        if (!stream.ReadObject("inputParams", reader) && !partial)
        {
            Serialization::CEmptyDataObject empty(partial, context);
            reader.DeSerialize(empty);
        }
    }

    // Incremental streams are exempt because they may lack a version, which then reads as 0;
    // resetting would wipe objects that the step doesn't mention.
    if (version <= 2 && !partial)
        ResetInputObjectsToDefaults();  // such states predate the input objects
    else
    {
        if (m_inputStrings.GetCount() > 0)
        {
            CInputStringsDeSerializer reader(m_inputStrings);
            ReadPartOrDefaults(stream, "inputStrings", reader);
        }
        if (m_inputCurves.GetCount() > 0)
        {
            CInputCurvesDeSerializer reader(m_inputCurves);
            ReadPartOrDefaults(stream, "inputCurves", reader);
        }
        if (m_inputSurfaces.GetCount() > 0)
        {
            CInputSurfacesDeSerializer reader(m_inputSurfaces);
            ReadPartOrDefaults(stream, "inputSurfaces", reader);
        }
        if (m_inputCustomProperties.GetCount() > 0)
        {
            // Gives the reader the current sample rate, block size and channel counts, to be used
            // for the custom property values it creates.
            CCustomPropertyValuePostCreateCallback callback(GetCustomPropertyModel(),
                                                            MakeAudioInitSettings(GetAudioProcessingValues()));
            CInputCustomPropertiesDeSerializer reader(m_inputCustomProperties, &callback);
            ReadPartOrDefaults(stream, "inputCustomProperties", reader);
        }
    }

    bool internalStateRead = false;
    // Complete states before version 4 are not searched for an internal state, and the effect
    // keeps the one it has. An incremental stream is tried whatever its version.
    if (m_processor && m_processingLockInUse && (version >= 4 || partial))
        if (Serialization::ISerializable* internalState = m_processor->GetInternalState())
        {
            CProcessingLockScope lock(m_processingLock, true);
            internalStateRead = stream.ReadObject("internalDSPState", *internalState);
        }

    ReadPartOrDefaults(stream, "model", *m_model);
    if (m_userInterface)
        ReadPartOrDefaults(stream, "GUI", *m_userInterface);

    m_model->Enable(true);
    if (m_userInterface)
        m_userInterface->EndStateLoad();
    // The command is attached to the input objects only, so a new internal state would pass
    // unnoticed. It runs after the model and the user interface have finished loading.
    if (internalStateRead && m_inputChangeCommand)
        m_inputChangeCommand->Execute();
    m_readingState.store(false);
    return true;
}

// Null means that a part of the state or the text itself could not be written. With state storing
// switched off, the text has just the root element, and reading it back counts as a complete state
// with everything missing.
char* CAudioPluginInternalsBase::CreateStateChunk() const
{
    Serialization::CCompactXmlWriter document(CStateDocument::kStateRootElement);
    if (m_options.serializeState && !Serialize(document))
        return nullptr;
    char* text = nullptr;
    if (!document.PrintToString(text))
        return nullptr;
    return text;
}

bool CAudioPluginInternalsBase::ReadStateChunk(const char* text, size_t length)
{
    // Chunks this plug-in gave are read without a document model; any other text goes through the
    // parser, which accepts or refuses it.
    Serialization::CCompactXmlReader compact;
    // Once the compact reader has parsed the text its answer is final: a wrong root element is
    // refused without a second parse.
    if (compact.Parse(text, length))
        return std::strcmp(compact.GetRootName(), CStateDocument::kStateRootElement) == 0 && Deserialize(compact);
    CStateDocument document;
    // The root is tested before anything is read, so an unrelated document changes nothing.
    // Deserialize itself reports no failure; false comes from the parsing or from this test.
    if (!document.Parse(text, length) || !document.HasStateRoot())
        return false;
    return Deserialize(document);
}

// --- The wrapper's core ---

CAudioPluginInternals::CAudioPluginInternals(const AudioPluginDescription& description)
    : CAudioPluginInternalsBase(description, GetAudioPluginConfig(description.packageInfo))
{
}

// Takes the shared settings and the clock from the caller, where the constructor above finds the
// settings through the package information. An instance given a clock stops its message loop
// itself in Shutdown.
CAudioPluginInternals::CAudioPluginInternals(const AudioPluginDescription& description,
                                             IStaticSettings& staticSettings, const System::IHostClock* clock)
    : CAudioPluginInternalsBase(description, staticSettings, clock)
{
}

CAudioPluginInternals::~CAudioPluginInternals() = default;

}  // namespace Tarsk::Audio::Plugin

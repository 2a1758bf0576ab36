/*
 * Supplies the publication tests with a filled plug-in record, helpers that fire, mute or count
 * events, and a metadata store that can lead back to itself. CTestRecord fills its own vectors and
 * then points its record at them; SModelFixture hands such a record to ExposePluginObjects with
 * its model and four counting commands. The pointers in the record only borrow, so a CTestRecord
 * has to outlive the use of its record. A static object redirects the home folder before the tests
 * start.
 */
#include "PublicationTestSupport.h"

#include <stdlib.h>

#include <cstring>
#include <filesystem>

#include "plugin-ui/publication/ExposePluginObjects.h"

namespace PublicationTest
{

namespace
{

// HOME and XDG_CONFIG_HOME point into a fresh folder before any test runs, so that nothing here touches
// the real home folder; the folder goes when the process ends.
class CTestHome
{
public:
    CTestHome()
    {
        // A writable array and not a pointer to a literal, because mkdtemp replaces the six X
        // characters in place.
        char pattern[] = "/tmp/tarsk-plugin-ui-XXXXXX";
        if (mkdtemp(pattern))
        {
            // Set only on success. After a failure the name stays empty, the environment is left
            // as it was and the destructor removes nothing.
            m_home = pattern;
            setenv("HOME", m_home.c_str(), 1);
            setenv("XDG_CONFIG_HOME", (m_home + "/.config").c_str(), 1);
        }
    }
    ~CTestHome()
    {
        // The overload with an error code does not throw, and an exception leaving a destructor
        // would end the process.
        std::error_code ignored;
        if (!m_home.empty())
            std::filesystem::remove_all(m_home, ignored);
    }

private:
    std::string m_home;
};

// Built during static initialisation, so the variables are set before main runs the first test,
// and destroyed at normal exit.
CTestHome testHome;

// The factory type is taken from the vector's own element type, so the caller names only the
// descriptor class, which has to be the one that factory accepts.
template <class CInfo, class TVector>
void AddFactory(TVector& vector, const char* name)
{
    auto factory = std::make_unique<typename decltype(vector.items)::value_type::element_type>();
    CInfo info;
    info.SetName(name);
    factory->SetInfo(info);
    vector.items.push_back(std::move(factory));
}

// The range always starts at 0; only its upper end is chosen by the caller.
std::unique_ptr<DataModel::Objects::CMTCaptureParam> MakeParam(const std::string& name, uint32_t type,
                                                               double max)
{
    auto param = std::make_unique<DataModel::Objects::CMTCaptureParam>(nullptr);
    DataModel::Objects::CParamInfo& info = param->GetInfo();
    info.SetName(name.c_str());
    info.SetUnit("dB");
    info.SetType(type);
    info.SetMin(0);
    info.SetMax(max);
    return param;
}

// A value entry's change event, as a metadata store hands it out.
class CEntryEvent : public virtual Core::IValueChangedEventProvider
{
public:
    // The event is borrowed from a store entry, so it must outlive this object.
    explicit CEntryEvent(Core::IEventProvider* event) : m_event(event) {}
    Core::IEventProvider* GetValueChangedEventProvider() const override { return m_event; }

private:
    Core::IEventProvider* m_event;
};

// Carries no data: both directions report success and touch nothing, which is enough for an entry
// that only has to count as holding a value.
class CEntryValue : public virtual Serialization::IValueSerializable
{
public:
    bool Serialize(Serialization::IWriteDataHolder&) const override { return true; }
    bool DeSerialize(const Serialization::IReadDataHolder&) override { return true; }
};

// A descriptor whose metadata is a store that it does not own.
class CBorrowedMetadataInfo : public virtual DataModel::IConstObjectInfo
{
public:
    // Keeps the bare pointer, so the store has to live longer than the descriptor.
    explicit CBorrowedMetadataInfo(const Runtime::IClonableNamedObjectsFactory* metadata)
        : m_metadata(metadata)
    {
    }
    const char* GetName() const override { return "nested"; }
    const char* GetComment() const override { return ""; }
    const Runtime::IClonableNamedObjectsFactory* GetMetadata() const override { return m_metadata; }
    Core::IEventProvider* GetEventProvider() const override { return &m_event; }

private:
    const Runtime::IClonableNamedObjectsFactory* m_metadata;
    // Mutable because the const getter hands out a pointer through which listeners are added.
    mutable Core::CEventProvider m_event;
};

// Walks its own copy of the names, so later changes to the store do not disturb it.
class CNamesIterator : public virtual Containers::IConstValueIterator<const char*>
{
public:
    // The names are declared before the index and so are initialised first; the size is read from
    // the member, not from the emptied argument. The iterator starts at its end, so First has to
    // come before GetCurrent.
    explicit CNamesIterator(std::vector<std::string> names)
        : m_names(std::move(names)), m_index(m_names.size())
    {
    }
    bool IsDone() const override { return m_index >= m_names.size(); }
    void Close() override { m_index = m_names.size(); }
    bool First() override
    {
        m_index = 0;
        return !IsDone();
    }
    // Stays at the end once there. With two names First gives index 0, Next gives 1 and returns
    // true, and the following Next gives 2 and returns false.
    bool Next() override
    {
        if (!IsDone())
            ++m_index;
        return !IsDone();
    }
    // Valid only while IsDone is false; the text belongs to the iterator.
    const char* GetCurrent() const override { return m_names[m_index].c_str(); }

private:
    std::vector<std::string> m_names;
    size_t m_index;
};

}  // namespace

CTestRecord::CTestRecord(const SOptions& options)
{
    sampleRate.SetValue(48000.0);
    maxBlockSize.SetValue(512.0);
    inputChannels.SetValue(2);
    outputChannels.SetValue(2);
    inputBuses.SetValue(1);
    outputBuses.SetValue(1);
    for (int32_t i = 0; i < options.inputs; ++i)
    {
        // The default of -1 matches no index. With 3 inputs and index 1 the names are "In0",
        // "Trigger" and "In2": the trigger takes a place and the numbering does not close up.
        const bool trigger = i == options.triggerIndex;
        inputs.items.push_back(
            MakeParam(trigger ? "Trigger" : "In" + std::to_string(i),
                      trigger ? DataModel::Objects::kParamTypeBoolean2 : DataModel::Objects::kParamTypeReal,
                      trigger ? 1 : 10));
    }
    for (int32_t i = 0; i < options.outputs; ++i)
        outputs.items.push_back(MakeParam("Out" + std::to_string(i), DataModel::Objects::kParamTypeReal, 10));
    for (int32_t i = 0; i < options.privateOutputs; ++i)
        privateOutputs.items.push_back(
            MakeParam("Private" + std::to_string(i), DataModel::Objects::kParamTypeReal, 10));
    // Without objects these record fields are not assigned and keep what the record's constructor
    // gave them.
    if (options.objects)
    {
        using namespace DataModel::Objects;
        AddFactory<CCurveInfo>(inputCurves, "Shape");
        AddFactory<CCurveInfo>(outputCurves, "Response");
        AddFactory<CStringInfo>(inputStrings, "Label");
        AddFactory<CStringInfo>(outputStrings, "Status");
        AddFactory<CSurfaceInfo>(inputSurfaces, "Field");
        AddFactory<CSurfaceInfo>(outputSurfaces, "Map");
        AddFactory<CCustomPropertyInfo>(inputProperties, "Hosted");
        AddFactory<CCustomPropertyInfo>(outputProperties, "Report");
        record.m_inputCurves = &inputCurves;
        record.m_outputCurves = &outputCurves;
        record.m_inputStrings = &inputStrings;
        record.m_outputStrings = &outputStrings;
        record.m_inputSurfaces = &inputSurfaces;
        record.m_outputSurfaces = &outputSurfaces;
        record.m_inputCustomProperties = &inputProperties;
        record.m_outputCustomProperties = &outputProperties;
    }
    if (options.midi)
        midi = std::make_unique<CMIDIController>(options.inputs, options.outputs);

    record.m_processInfo = nullptr;
    if (options.processInfo)
        record.m_processInfo = &processInfo;
    record.m_sampleRate = &sampleRate;
    record.m_maxBlockSize = &maxBlockSize;
    record.m_inputChannelsCount = &inputChannels;
    record.m_outputChannelsCount = &outputChannels;
    record.m_inputBusesCount = &inputBuses;
    record.m_outputBusesCount = &outputBuses;
    record.m_inputParams = &inputs;
    record.m_outputParams = &outputs;
    record.m_privateOutputParams = &privateOutputs;
    // Null when the options leave MIDI out, as the unique pointer is then still empty.
    record.m_midiController = midi.get();
}

// Adds the fixture's own model and commands, so a test can tell from the counters which of the
// four was executed.
void SModelFixture::ExposePluginObjectsInto(const IPluginGUIConnections& record,
                                            const AppEngine::ISkinModelExposure* exposure, bool alwaysPoll)
{
    ExposePluginObjects(&record, &model, exposure, &change, &state, &midiInput, &midiOutput, alwaysPoll);
}

void NotifyWithoutChange(Core::IEventProvider* provider)
{
    // A null provider, or one that cannot notify, is passed over without an error.
    if (auto* notify = dynamic_cast<Core::INotify*>(provider))
        notify->Notify();
}

void SetSilently(DataModel::Objects::CMTCaptureParam& param, double value)
{
    // The parameter's provider has to be a CEventProvider. It is muted only around SetValue, so
    // the new value can be found by reading the parameter but not through an event.
    auto* event = dynamic_cast<Core::CEventProvider*>(param.GetValueChangedEventProvider());
    event->EnableNotifications(false);
    param.SetValue(value);
    event->EnableNotifications(true);
}

int32_t ListenersOf(Core::IEventProvider* provider)
{
    auto* event = dynamic_cast<Core::CEventProvider*>(provider);
    // -1 tells a null or foreign provider from one with no listeners, which gives 0.
    return event ? event->GetListenersCount() : -1;
}

// Entries sit behind unique pointers, so the returned reference stays valid as the list grows. The
// list is shared, so copies see the new entry too.
CLoopMetadata::SEntry& CLoopMetadata::AddEntry(const char* name, bool holdsValue, bool leadsBack)
{
    auto entry = std::make_unique<SEntry>();
    entry->name = name;
    entry->holdsValue = holdsValue;
    entry->leadsBack = leadsBack;
    m_entries->push_back(std::move(entry));
    return *m_entries->back();
}

const CLoopMetadata::SEntry* CLoopMetadata::Find(const char* name) const
{
    // Names are not checked for duplicates; the first one added wins. A null name finds nothing.
    for (const auto& entry : *m_entries)
        if (name && entry->name == name)
            return entry.get();
    return nullptr;
}

void* CLoopMetadata::CreateObject(const char* name, const char* interfaceId, System::IThreadInvoker*) const
{
    const SEntry* entry = Find(name);
    if (!entry || !interfaceId)
        return nullptr;
    // Each result is cast to the requested interface before it becomes a void pointer. The
    // interfaces are virtual bases, whose address may differ from the object's, and the caller can
    // only cast back to the interface it asked for.
    if (std::strcmp(interfaceId, Serialization::kIValueSerializableId) == 0 && entry->holdsValue)
        return static_cast<Serialization::IValueSerializable*>(new CEntryValue);
    if (std::strcmp(interfaceId, Core::IValueChangedEventProvider::kTypeId) == 0 && entry->holdsValue)
    {
        // Counts event objects alone, in a number shared with all copies, so a test sees those
        // made through a clone as well.
        ++*m_created;
        return static_cast<Core::IValueChangedEventProvider*>(
            new CEntryEvent(const_cast<Core::CEventProvider*>(&entry->event)));
    }
    // The descriptor's metadata is this very store, so following it finds the same entry again,
    // without end unless the reader stops by itself.
    if (std::strcmp(interfaceId, DataModel::IConstObjectInfo::kTypeId) == 0 && entry->leadsBack)
        return static_cast<DataModel::IConstObjectInfo*>(new CBorrowedMetadataInfo(this));
    return nullptr;
}

Containers::IConstValueIterator<const char*>* CLoopMetadata::CreateNamesIterator() const
{
    // A snapshot in the order of adding; entries added later do not show up in an iterator already
    // handed out.
    std::vector<std::string> names;
    for (const auto& entry : *m_entries)
        names.push_back(entry->name);
    return new CNamesIterator(std::move(names));
}

}  // namespace PublicationTest

#pragma once
// Test doubles of the publication tests: a plug-in record with a few objects of every kind, an exposure
// set that holds exact identifiers only, counting listeners, and a metadata store whose entries can lead
// back to the store itself.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelExposure.h"
#include "core/Command.h"
#include "core/DataStream.h"
#include "core/DynamicObject.h"
#include "core/EventProvider.h"
#include "core/Iterator.h"
#include "core/MTEventProvider.h"
#include "core/Vector.h"
#include "datamodel/CurveInfo.h"
#include "datamodel/CustomPropertyInfo.h"
#include "datamodel/MTCaptureObjects.h"
#include "datamodel/NamedObjectsFactory.h"
#include "datamodel/ObjectInfo.h"
#include "datamodel/StringInfo.h"
#include "datamodel/SurfaceInfo.h"
#include "datamodel/Value.h"
#include "dsp/ProcessInfo.h"
#include "plugin/GUIConnections.h"
#include "plugin/MIDIController.h"
#include "plugin/MTCaptureObjectFactory.h"
#include "tests/support/ManualTimerProvider.h"

namespace PublicationTest
{

using namespace Tarsk;
using namespace Tarsk::Audio::Plugin;

// Holds exactly the identifiers given, no prefixes and no patterns.
class CExactExposure : public virtual AppEngine::ISkinModelExposure
{
public:
    CExactExposure(std::initializer_list<const char*> ids)
    {
        for (const char* id : ids)
            m_ids.insert(id);
    }
    void Add(const char* identifier) override { m_ids.insert(identifier); }
    bool Contains(const char* identifier) const override { return identifier && m_ids.count(identifier) > 0; }
    void CopyTo(AppEngine::ISkinModelExposure&, const char*, const char*) const override {}

private:
    std::set<std::string> m_ids;
};

class CCountingCommand : public virtual Core::ICommand
{
public:
    void Execute() override { ++count; }
    int count = 0;
};

// A vector of owned objects seen through an interface.
template <class I, class C>
class TOwningVector : public virtual Containers::IVector<I>
{
public:
    int32_t GetCount() const override { return static_cast<int32_t>(items.size()); }
    const I& Get(int32_t index) const override { return *items[index]; }
    I& Get(int32_t index) override { return *items[index]; }
    C& At(int32_t index) { return *items[index]; }

    std::vector<std::unique_ptr<C>> items;
};

using CParams = TOwningVector<DataModel::ICaptureParam, DataModel::Objects::CMTCaptureParam>;
using CConstParams = TOwningVector<DataModel::IConstCaptureParam, DataModel::Objects::CMTCaptureParam>;
template <class IConstInfo, class CInfo>
using TFactories = TOwningVector<
    DataModel::TICaptureObjectFactory<typename DataModel::TCaptureKind<IConstInfo>::TValueType, IConstInfo>,
    TMTCaptureObjectFactory<IConstInfo, CInfo>>;
template <class IConstInfo, class CInfo>
using TConstFactories =
    TOwningVector<DataModel::TIConstCaptureObjectFactory<
                      typename DataModel::TCaptureKind<IConstInfo>::TValueType, IConstInfo>,
                  TMTCaptureObjectFactory<IConstInfo, CInfo>>;

// A plug-in record: "In0" ... input parameters (range 0 to 10; the one named "Trigger" has type 3), outputs
// "Out0" ..., private outputs "Private0" ..., one object of each other kind on both sides, the six figures,
// a process information of 2 inputs and 2 outputs, and a MIDI control with a setting per parameter.
class CTestRecord
{
public:
    struct SOptions
    {
        int32_t inputs = 3;
        int32_t outputs = 2;
        int32_t privateOutputs = 1;
        int32_t triggerIndex = -1;  // the input of type 3, -1 for none
        bool processInfo = true;
        bool midi = true;
        bool objects = true;
    };

    CTestRecord() : CTestRecord(SOptions()) {}
    explicit CTestRecord(const SOptions& options);

    DataModel::Objects::CMTCaptureParam& Input(int32_t i) { return inputs.At(i); }
    DataModel::Objects::CMTCaptureParam& Output(int32_t i) { return outputs.At(i); }

    CGUIConnections record;
    Core::TValue<double, System::CMTEventProvider> sampleRate;
    Core::TValue<double, System::CMTEventProvider> maxBlockSize;
    Core::TValue<int32_t, System::CMTEventProvider> inputChannels;
    Core::TValue<int32_t, System::CMTEventProvider> outputChannels;
    Core::TValue<int32_t, System::CMTEventProvider> inputBuses;
    Core::TValue<int32_t, System::CMTEventProvider> outputBuses;
    Audio::DSP::CProcessInfo processInfo{2, 2};
    CParams inputs;
    CConstParams outputs;
    CConstParams privateOutputs;
    TFactories<DataModel::Objects::IConstCurveInfo, DataModel::Objects::CCurveInfo> inputCurves;
    TConstFactories<DataModel::Objects::IConstCurveInfo, DataModel::Objects::CCurveInfo> outputCurves;
    TFactories<DataModel::Objects::IConstStringInfo, DataModel::Objects::CStringInfo> inputStrings;
    TConstFactories<DataModel::Objects::IConstStringInfo, DataModel::Objects::CStringInfo> outputStrings;
    TFactories<DataModel::Objects::IConstSurfaceInfo, DataModel::Objects::CSurfaceInfo> inputSurfaces;
    TConstFactories<DataModel::Objects::IConstSurfaceInfo, DataModel::Objects::CSurfaceInfo> outputSurfaces;
    TFactories<DataModel::Objects::IConstCustomPropertyInfo, DataModel::Objects::CCustomPropertyInfo>
        inputProperties;
    TConstFactories<DataModel::Objects::IConstCustomPropertyInfo, DataModel::Objects::CCustomPropertyInfo>
        outputProperties;
    std::unique_ptr<CMIDIController> midi;
};

// A skin model over a hand-ticked timer provider, with the counting listeners the publication takes.
struct SModelFixture
{
    SModelFixture() : model(&timers, nullptr, nullptr, nullptr) {}

    void Publish(const CTestRecord& source, const AppEngine::ISkinModelExposure* exposure,
                 bool alwaysPoll = false)
    {
        ExposePluginObjectsInto(source.record, exposure, alwaysPoll);
    }
    void ExposePluginObjectsInto(const IPluginGUIConnections& record,
                                 const AppEngine::ISkinModelExposure* exposure, bool alwaysPoll);

    Runtime::IDynamicObject* Find(const char* id) { return model.GetObjects().Find(id); }
    DataModel::IConstCaptureParam* ConstParam(const char* id)
    {
        return Runtime::QueryInterface<DataModel::IConstCaptureParam>(Find(id));
    }
    DataModel::ICaptureParam* Param(const char* id)
    {
        return Runtime::QueryInterface<DataModel::ICaptureParam>(Find(id));
    }

    TarskTest::CManualTimerProvider timers;
    AppEngine::CSkinModel model;
    CCountingCommand change;
    CCountingCommand state;
    CCountingCommand midiInput;
    CCountingCommand midiOutput;
};

// Counts the notifications of one model object while it lives.
class CNotificationCounter
{
public:
    explicit CNotificationCounter(Core::IEventProvider* provider) : m_provider(provider)
    {
        m_provider->AddListener(&command);
    }
    ~CNotificationCounter() { m_provider->RemoveAllListeners(&command); }
    CNotificationCounter(const CNotificationCounter&) = delete;
    CNotificationCounter& operator=(const CNotificationCounter&) = delete;

    int Count() const { return command.count; }

    CCountingCommand command;

private:
    Core::IEventProvider* m_provider;
};

// Notifies the listeners of a provider without any change behind it.
void NotifyWithoutChange(Core::IEventProvider* provider);
// Changes the parameter without telling anyone.
void SetSilently(DataModel::Objects::CMTCaptureParam& param, double value);
// Listeners registered on a provider (it must be one of the framework's providers).
int32_t ListenersOf(Core::IEventProvider* provider);

// Metadata whose entries may hold a value (with an event the test fires) and may lead to a descriptor whose
// metadata is this store again. Copies share the entries, so a clone held by a descriptor still answers
// to the test's events.
class CLoopMetadata : public virtual Runtime::IClonableNamedObjectsFactory
{
public:
    struct SEntry
    {
        std::string name;
        bool holdsValue = false;
        bool leadsBack = false;
        Core::CEventProvider event;
    };

    CLoopMetadata()
        : m_entries(std::make_shared<std::vector<std::unique_ptr<SEntry>>>()),
          m_created(std::make_shared<int>(0))
    {
    }

    SEntry& AddEntry(const char* name, bool holdsValue, bool leadsBack);
    // Event objects handed out so far, by this store and its copies.
    int CreatedEvents() const { return *m_created; }

    void* CreateObject(const char* name, const char* interfaceId,
                       System::IThreadInvoker* targetInvoker) const override;
    bool ReleaseObject(void*, const char*) const override { return false; }
    Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override;
    Runtime::IClonableNamedObjectsFactory* Clone() const override { return new CLoopMetadata(*this); }

private:
    CLoopMetadata(const CLoopMetadata&) = default;
    const SEntry* Find(const char* name) const;

    std::shared_ptr<std::vector<std::unique_ptr<SEntry>>> m_entries;
    std::shared_ptr<int> m_created;
};

}  // namespace PublicationTest

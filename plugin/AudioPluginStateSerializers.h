#pragma once
// The parts of the plug-in state that are lists: the MIDI settings of the parameters, the values of the
// host input parameters, and the effect's input strings, curves, surfaces and custom properties. Each
// serializer is built on the stack for one write or read and borrows what it works on.
//
// A missing value resets its part to the default when the stream is complete, and leaves it as it is
// when the stream is partial (undo steps). Values go through the persistency policy: a locked value keeps
// its current value when read in one of its lock contexts.

#include <cstdint>

#include "core/DataStream.h"
#include "datamodel/CustomPropertyInfo.h"
#include "datamodel/ParamInfo.h"
#include "plugin/AudioInit.h"
#include "plugin/GUIConnections.h"
#include "plugin/MIDICCSetting.h"
#include "plugin/MTRefCountCaptureObjectFactory.h"

namespace Tarsk::Audio::Plugin
{

class ICustomPropertyModel;

// A value read from a state, brought into the descriptor's range and snapped to its kind (integers and
// booleans). The value must be finite.
double ConformToDescriptor(const DataModel::Objects::IConstParamInfo& info, double value);

// "settingCount" and one object "setting<i>" per setting.
class CMIDICCSettingsSerializer : public virtual Serialization::ISerialize
{
public:
    explicit CMIDICCSettingsSerializer(const IConstMIDICCSettings& settings) : m_settings(settings) {}
    bool Serialize(Serialization::IWriteDataStream& stream) const override;

private:
    const IConstMIDICCSettings& m_settings;
};

// Reads "setting<i>" into every setting the list has; the count is not read and the list not resized,
// and a setting whose object is missing keeps its values. True when every read succeeded, else the
// stream's partial flag.
template <class TSettings>
class TMIDICCSettingsDeSerializer : public virtual Serialization::IDeSerialize
{
public:
    explicit TMIDICCSettingsDeSerializer(TSettings& settings) : m_settings(settings) {}
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

private:
    TSettings& m_settings;
};

using CInputMIDICCSettingsDeSerializer = TMIDICCSettingsDeSerializer<CInputMIDICCSettings>;
using COutputMIDICCSettingsDeSerializer = TMIDICCSettingsDeSerializer<CMIDICCSettings>;

// "count", then "p<i>" for every host input parameter ("p0" is "Bypass"), each after its metadata
// object "p<i>.meta" when the descriptor has metadata. Reading changes every parameter inside one edit
// gesture each; each value goes through ConformToDescriptor, and a value that is not finite leaves its
// parameter as it was.
class CInputParamsSerializer : public virtual Serialization::ISerializable
{
public:
    explicit CInputParamsSerializer(IInputParams& params) : m_params(params) {}
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // True when "count" was present, else the stream's partial flag.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

private:
    IInputParams& m_params;
};

// "count", then the text "s<i>" of every input string.
class CInputStringsSerializer : public virtual Serialization::ISerialize
{
public:
    explicit CInputStringsSerializer(const CMTInputStringFactories& factories) : m_factories(factories) {}
    bool Serialize(Serialization::IWriteDataStream& stream) const override;

private:
    const CMTInputStringFactories& m_factories;
};

class CInputStringsDeSerializer : public virtual Serialization::IDeSerialize
{
public:
    explicit CInputStringsDeSerializer(CMTInputStringFactories& factories) : m_factories(factories) {}
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

private:
    CMTInputStringFactories& m_factories;
};

// "count", then each object as the typed object "obj<i>" (its class id and content).
template <class TFactories>
class TInputObjectsSerializer : public virtual Serialization::ISerialize
{
public:
    explicit TInputObjectsSerializer(const TFactories& factories) : m_factories(factories) {}
    bool Serialize(Serialization::IWriteDataStream& stream) const override;

private:
    const TFactories& m_factories;
};

// Runs on every custom-property value created while a state is read, as the core's initialiser runs on
// values created elsewhere: the value gets its descriptor's metadata, the model and the audio set-up.
class CCustomPropertyValuePostCreateCallback
    : public virtual Core::TIArgCommand<DataModel::Objects::IDynamicPropertyValue*>
{
public:
    CCustomPropertyValuePostCreateCallback(const ICustomPropertyModel* model, const DSP::AudioInitSettings& settings)
        : m_model(model), m_settings(settings)
    {
    }
    void Execute(DataModel::Objects::IDynamicPropertyValue* value) override;
    void Connect(const DataModel::Objects::IConstCustomPropertyInfo* info) { m_info = info; }

private:
    const ICustomPropertyModel* m_model;
    DSP::AudioInitSettings m_settings;
    const DataModel::Objects::IConstCustomPropertyInfo* m_info = nullptr;
};

// Reads "obj<i>" into a new value that the factory adopts. A partial entry without a class id updates a
// copy of the current value.
template <class TFactories>
class TInputObjectsDeSerializer : public virtual Serialization::IDeSerialize
{
public:
    // The callback is used for custom properties only; it may be null.
    TInputObjectsDeSerializer(TFactories& factories, CCustomPropertyValuePostCreateCallback* callback = nullptr)
        : m_factories(factories), m_callback(callback)
    {
    }
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

private:
    TFactories& m_factories;
    CCustomPropertyValuePostCreateCallback* m_callback;
};

using CInputCurvesSerializer = TInputObjectsSerializer<CMTInputCurveFactories>;
using CInputSurfacesSerializer = TInputObjectsSerializer<CMTInputSurfaceFactories>;
using CInputCustomPropertiesSerializer = TInputObjectsSerializer<CMTInputCustomPropertyFactories>;
using CInputCurvesDeSerializer = TInputObjectsDeSerializer<CMTInputCurveFactories>;
using CInputSurfacesDeSerializer = TInputObjectsDeSerializer<CMTInputSurfaceFactories>;
using CInputCustomPropertiesDeSerializer = TInputObjectsDeSerializer<CMTInputCustomPropertyFactories>;

}  // namespace Tarsk::Audio::Plugin

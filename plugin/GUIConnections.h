/*
 * Carries a set of pointers and one options record from the code that fills them to the code that
 * reads them. The abstract class gives readers a getter per entry, and the concrete class backs
 * each getter with a public field that the filler assigns directly. A getter returns its field as
 * it stands at the call, so a reader that asks before a pointer is filled gets null. Nothing here
 * locks, so filling has to be complete before another thread reads. The objects pointed to must
 * outlive every use made through the record or its copies.
 */
#pragma once
// The record of a plug-in core's interfaces that the core fills when the host wrapper connects it and
// hands to its model and its user interface. A plain holder: it owns nothing, and its receivers never set
// anything back into it.

#include <cstdint>

#include "core/Command.h"
#include "core/Vector.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/CaptureObjectFactory.h"
#include "datamodel/Value.h"
#include "plugin/AudioPluginDescription.h"

namespace Tarsk::Serialization
{
// Declared by name only, since the record just passes pointers to it; code that calls through such
// a pointer needs the full definition of the type.
class ISerializable;
class IHistoryManager;
}  // namespace Tarsk::Serialization

namespace Tarsk::DataModel
{
class IDynamicPropertyValueObserverProvider;
}  // namespace Tarsk::DataModel

namespace Tarsk::Audio::DSP
{
class IConstFilterProductInfo;
class IProcessInfo;
}  // namespace Tarsk::Audio::DSP

namespace Tarsk::Audio::Plugin
{

class IPackageInfo;
class IPluginStateModel;
class IMIDIController;
class IAudioPluginDefaultSettings;
class IAudioPluginDataPath;
class IPresetsManager;

// The host parameter objects, "Bypass" first, then the effect's inputs in their order.
using IInputParams = Containers::IVector<DataModel::ICaptureParam>;
using IConstOutputParams = Containers::IConstVector<DataModel::IConstCaptureParam>;

using IInputStringFactories =
    Containers::IVector<DataModel::TICaptureObjectFactory<const char*, DataModel::Objects::IConstStringInfo>>;
using IInputCurveFactories = Containers::IVector<
    DataModel::TICaptureObjectFactory<const Math::IFunction&, DataModel::Objects::IConstCurveInfo>>;
using IInputSurfaceFactories = Containers::IVector<
    DataModel::TICaptureObjectFactory<const Math::IBinaryFunction&, DataModel::Objects::IConstSurfaceInfo>>;
using IInputCustomPropertyFactories =
    Containers::IVector<DataModel::TICaptureObjectFactory<const DataModel::Objects::IDynamicPropertyValue&,
                                                          DataModel::Objects::IConstCustomPropertyInfo>>;

using IConstOutputStringFactories = Containers::IConstVector<
    DataModel::TIConstCaptureObjectFactory<const char*, DataModel::Objects::IConstStringInfo>>;
using IConstOutputCurveFactories = Containers::IConstVector<
    DataModel::TIConstCaptureObjectFactory<const Math::IFunction&, DataModel::Objects::IConstCurveInfo>>;
using IConstOutputSurfaceFactories = Containers::IConstVector<
    DataModel::TIConstCaptureObjectFactory<const Math::IBinaryFunction&, DataModel::Objects::IConstSurfaceInfo>>;
using IConstOutputCustomPropertyFactories =
    Containers::IConstVector<DataModel::TIConstCaptureObjectFactory<const DataModel::Objects::IDynamicPropertyValue&,
                                                                    DataModel::Objects::IConstCustomPropertyInfo>>;

using ICustomPropertyInitFactory = DataModel::IDynamicPropertyValueObserverProvider;

// Every getter may answer null when the core had nothing to give.
class IPluginGUIConnections
{
public:
    // The const on a getter covers the record, not the object it leads to: where the result is a
    // pointer to non-const, as in GetInputParams, a receiver holding only a const record can still
    // change that object.
    virtual const DSP::IConstFilterProductInfo* GetProductInfo() const = 0;
    virtual const IPackageInfo* GetPackageInfo() const = 0;
    virtual const DSP::IProcessInfo* GetProcessInfo() const = 0;
    // A pointer to a value object and not the number itself, so null (no count supplied) stays
    // distinct from a count of 0.
    virtual const Core::TIConstValue<int32_t>* GetInputChannelsCount() const = 0;
    virtual const Core::TIConstValue<int32_t>* GetOutputChannelsCount() const = 0;
    virtual const Core::TIConstValue<int32_t>* GetInputBusesCount() const = 0;
    virtual const Core::TIConstValue<int32_t>* GetOutputBusesCount() const = 0;
    // The list keeps the order given at its alias: index 0 is "Bypass", so the effect's input 0 is
    // at index 1 and its input 4 at index 5.
    virtual IInputParams* GetInputParams() const = 0;
    virtual IInputStringFactories* GetInputStrings() const = 0;
    virtual IInputCurveFactories* GetInputCurves() const = 0;
    virtual IInputSurfaceFactories* GetInputSurfaces() const = 0;
    virtual IInputCustomPropertyFactories* GetInputCustomProperties() const = 0;
    virtual const IConstOutputParams* GetOutputParams() const = 0;
    // Same type as GetOutputParams, so the compiler cannot catch one list passed for the other.
    virtual const IConstOutputParams* GetPrivateOutputParams() const = 0;
    virtual const IConstOutputStringFactories* GetOutputStrings() const = 0;
    virtual const IConstOutputCurveFactories* GetOutputCurves() const = 0;
    virtual const IConstOutputSurfaceFactories* GetOutputSurfaces() const = 0;
    virtual const IConstOutputCustomPropertyFactories* GetOutputCustomProperties() const = 0;
    virtual IPluginStateModel* GetPluginModel() const = 0;
    // The plug-in state: the applicative context of the undo history and of the presets.
    virtual Serialization::ISerializable* GetApplicativeState() const = 0;
    virtual Serialization::IHistoryManager* GetHistory() const = 0;
    virtual IMIDIController* GetMIDIController() const = 0;
    virtual IAudioPluginDefaultSettings* GetGlobalSettings() const = 0;
    virtual Core::TIValue<bool>* GetDefaultInputMIDISettings() const = 0;
    virtual Core::TIValue<bool>* GetDefaultOutputMIDISettings() const = 0;
    virtual IPresetsManager* GetPresetsManager() const = 0;
    virtual const IAudioPluginDataPath* GetDataPaths() const = 0;
    virtual const Core::TIConstValue<double>* GetSampleRate() const = 0;
    virtual const Core::TIConstValue<double>* GetMaxBlockSize() const = 0;
    // The one getter that answers by reference and so has no null case. In CGUIConnections the
    // reference leads into the record itself and is valid only while that record lives.
    virtual const SAudioPluginOptions& GetOptions() const = 0;
    // Present only when the user interface is to service the core from its idle processing.
    virtual Core::ICommand* GetIdleCommand() const = 0;
    virtual ICustomPropertyInitFactory* GetCustomPropertyInitFactory() const = 0;
    virtual ~IPluginGUIConnections() = default;
};

// A new entry takes three matching additions: the pure getter above, an override here and a field
// that starts as null. The override keyword makes the compiler reject a getter whose signature
// differs from the interface's.
class CGUIConnections : public virtual IPluginGUIConnections
{
public:
    CGUIConnections() = default;
    // Copies share the objects pointed to but hold their own m_options. If m_history is filled in
    // the source later, a copy made earlier still answers null from GetHistory.
    CGUIConnections(const CGUIConnections&) = default;
    // Replaces every field, with null too: assigning a freshly constructed record clears all the
    // pointers that were set before.
    CGUIConnections& operator=(const CGUIConnections&) = default;
    ~CGUIConnections() override = default;

    const DSP::IConstFilterProductInfo* GetProductInfo() const override { return m_productInfo; }
    const IPackageInfo* GetPackageInfo() const override { return m_packageInfo; }
    const DSP::IProcessInfo* GetProcessInfo() const override { return m_processInfo; }
    const Core::TIConstValue<int32_t>* GetInputChannelsCount() const override { return m_inputChannelsCount; }
    const Core::TIConstValue<int32_t>* GetOutputChannelsCount() const override { return m_outputChannelsCount; }
    const Core::TIConstValue<int32_t>* GetInputBusesCount() const override { return m_inputBusesCount; }
    const Core::TIConstValue<int32_t>* GetOutputBusesCount() const override { return m_outputBusesCount; }
    IInputParams* GetInputParams() const override { return m_inputParams; }
    IInputStringFactories* GetInputStrings() const override { return m_inputStrings; }
    IInputCurveFactories* GetInputCurves() const override { return m_inputCurves; }
    IInputSurfaceFactories* GetInputSurfaces() const override { return m_inputSurfaces; }
    IInputCustomPropertyFactories* GetInputCustomProperties() const override { return m_inputCustomProperties; }
    const IConstOutputParams* GetOutputParams() const override { return m_outputParams; }
    const IConstOutputParams* GetPrivateOutputParams() const override { return m_privateOutputParams; }
    const IConstOutputStringFactories* GetOutputStrings() const override { return m_outputStrings; }
    const IConstOutputCurveFactories* GetOutputCurves() const override { return m_outputCurves; }
    const IConstOutputSurfaceFactories* GetOutputSurfaces() const override { return m_outputSurfaces; }
    const IConstOutputCustomPropertyFactories* GetOutputCustomProperties() const override
    {
        return m_outputCustomProperties;
    }
    IPluginStateModel* GetPluginModel() const override { return m_pluginModel; }
    Serialization::ISerializable* GetApplicativeState() const override { return m_applicativeState; }
    Serialization::IHistoryManager* GetHistory() const override { return m_history; }
    IMIDIController* GetMIDIController() const override { return m_midiController; }
    IAudioPluginDefaultSettings* GetGlobalSettings() const override { return m_globalSettings; }
    Core::TIValue<bool>* GetDefaultInputMIDISettings() const override { return m_defaultInputMIDISettings; }
    Core::TIValue<bool>* GetDefaultOutputMIDISettings() const override { return m_defaultOutputMIDISettings; }
    IPresetsManager* GetPresetsManager() const override { return m_presetsManager; }
    const IAudioPluginDataPath* GetDataPaths() const override { return m_dataPaths; }
    const Core::TIConstValue<double>* GetSampleRate() const override { return m_sampleRate; }
    const Core::TIConstValue<double>* GetMaxBlockSize() const override { return m_maxBlockSize; }
    // A receiver that keeps this reference sees new values once m_options is assigned again,
    // whereas a pointer kept from another getter stays the old one when its field is reassigned.
    const SAudioPluginOptions& GetOptions() const override { return m_options; }
    Core::ICommand* GetIdleCommand() const override { return m_idleCommand; }
    ICustomPropertyInitFactory* GetCustomPropertyInitFactory() const override { return m_customPropertyInitFactory; }

    // Filled by the plug-in core; the fields are public like those of any plain record.
    const DSP::IConstFilterProductInfo* m_productInfo = nullptr;
    // The null starting values make an entry that was never filled detectable; without them a
    // getter could return an indeterminate pointer and a receiver's null check would mean nothing.
    const IPackageInfo* m_packageInfo = nullptr;
    const DSP::IProcessInfo* m_processInfo = nullptr;
    // This and the next three fields share one type, so a swapped assignment compiles; match each
    // to its getter by name.
    const Core::TIConstValue<int32_t>* m_inputChannelsCount = nullptr;
    const Core::TIConstValue<int32_t>* m_outputChannelsCount = nullptr;
    const Core::TIConstValue<int32_t>* m_inputBusesCount = nullptr;
    const Core::TIConstValue<int32_t>* m_outputBusesCount = nullptr;
    IInputParams* m_inputParams = nullptr;
    IInputStringFactories* m_inputStrings = nullptr;
    IInputCurveFactories* m_inputCurves = nullptr;
    IInputSurfaceFactories* m_inputSurfaces = nullptr;
    IInputCustomPropertyFactories* m_inputCustomProperties = nullptr;
    const IConstOutputParams* m_outputParams = nullptr;
    const IConstOutputParams* m_privateOutputParams = nullptr;
    const IConstOutputStringFactories* m_outputStrings = nullptr;
    const IConstOutputCurveFactories* m_outputCurves = nullptr;
    const IConstOutputSurfaceFactories* m_outputSurfaces = nullptr;
    const IConstOutputCustomPropertyFactories* m_outputCustomProperties = nullptr;
    // The model, the applicative state and the history are stored independently and nothing checks
    // that they are set together, so a receiver that uses several of them tests each one.
    IPluginStateModel* m_pluginModel = nullptr;
    Serialization::ISerializable* m_applicativeState = nullptr;
    Serialization::IHistoryManager* m_history = nullptr;
    IMIDIController* m_midiController = nullptr;
    IAudioPluginDefaultSettings* m_globalSettings = nullptr;
    Core::TIValue<bool>* m_defaultInputMIDISettings = nullptr;
    Core::TIValue<bool>* m_defaultOutputMIDISettings = nullptr;
    // Stands before m_presetsManager although the getters come the other way round; nothing
    // depends on this order, because the fields are assigned by name.
    const IAudioPluginDataPath* m_dataPaths = nullptr;
    IPresetsManager* m_presetsManager = nullptr;
    const Core::TIConstValue<double>* m_sampleRate = nullptr;
    const Core::TIConstValue<double>* m_maxBlockSize = nullptr;
    // The only field kept by value and the only one with no initialiser here. Filling it copies
    // the options in, and its type must be fully defined at this point, so a forward declaration
    // would not do.
    SAudioPluginOptions m_options;
    // Null is a meaningful answer here: a record left as constructed asks for no idle servicing,
    // so the receiver tests the pointer before using it.
    Core::ICommand* m_idleCommand = nullptr;
    ICustomPropertyInitFactory* m_customPropertyInitFactory = nullptr;
};

}  // namespace Tarsk::Audio::Plugin

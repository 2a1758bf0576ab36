#pragma once
// A hosted VST3 plug-in's parameters as model parameters. The model value is the plain value; the plug-in's
// controller converts. The collection also keeps the mirror of normalized values that the audio processor
// turns into parameter changes, and the lookups from parameter ids. Every call into the controller goes
// through the plug-in's guard: one that throws refuses the plug-in, and the parameters answer as if it had
// none.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/CharString.h"
#include "core/EventProvider.h"
#include "core/MTEventProvider.h"
#include "datamodel/CaptureInterfaces.h"
#include "hosting/AudioPlugin.h"
#include "hosting/HostedPluginGuard.h"
#include "hosting/vst3/VST3Interfaces.h"

namespace Tarsk::Audio::VST3Host
{

class CVST3HostParamAdapter : public virtual DataModel::ICaptureParam, public virtual Plugin::IHostedParamUse
{
public:
    class CVST3PositionMapper : public virtual DataModel::Objects::IParamPositionMapper
    {
    public:
        explicit CVST3PositionMapper(const CVST3HostParamAdapter& owner) : m_owner(owner) {}
        double ValueToPosition(double value) const override;
        double PositionToValue(double position) const override;
        IParamPositionMapper* Clone() const override { return new CVST3PositionMapper(m_owner); }

    private:
        const CVST3HostParamAdapter& m_owner;
    };

    class CVST3ParamInfoAdapter : public virtual DataModel::Objects::IConstParamInfo,
                                  public virtual DataModel::Objects::IParamValueToText
    {
    public:
        explicit CVST3ParamInfoAdapter(CVST3HostParamAdapter& owner) : m_owner(owner), m_mapper(owner) {}
        const char* GetName() const override { return m_name; }
        const char* GetComment() const override { return m_comment; }
        const Runtime::IClonableNamedObjectsFactory* GetMetadata() const override { return nullptr; }
        Core::IEventProvider* GetEventProvider() const override { return &m_changed; }
        uint32_t GetType() const override;
        const char* GetUnit() const override { return m_unit; }
        DataModel::Objects::IParamValueToText* GetValueToText() const override
        {
            return const_cast<CVST3ParamInfoAdapter*>(this);
        }
        DataModel::Objects::IParamPositionMapper* GetPositionMapper() const override
        {
            return const_cast<CVST3PositionMapper*>(&m_mapper);
        }
        double GetMin() const override;
        double GetDefault() const override;
        double GetMax() const override;
        // A new text (array) for the caller; none without a controller.
        void ValueToText(char** text, double value) const override;
        bool TextToValue(const char* text, double* value) const override;
        // A converter that forwards to this descriptor; it must not outlive the parameter.
        DataModel::Objects::IParamValueToText* Clone() const override;

        // Reads the parameter's information from the controller.
        void LoadInfo();

    private:
        CVST3HostParamAdapter& m_owner;
        Core::CCharString m_unit;
        Core::CCharString m_name;
        Core::CCharString m_comment;
        mutable Core::CEventProvider m_changed;  // never notified: the descriptor does not change
        CVST3PositionMapper m_mapper;
    };

    CVST3HostParamAdapter(Steinberg::Vst::IEditController* controller, int32_t index,
                          std::atomic<double>* valueSlot, PluginHost::CHostedPluginGuard& guard);
    CVST3HostParamAdapter(const CVST3HostParamAdapter&) = delete;
    CVST3HostParamAdapter& operator=(const CVST3HostParamAdapter&) = delete;
    ~CVST3HostParamAdapter() override = default;

    Core::IEventProvider* GetValueChangedEventProvider() const override { return &m_valueChanged; }
    double GetValue() const override;
    const DataModel::IConstObjectInfo& GetObjectInfo() const override { return m_descriptor; }
    const DataModel::Objects::IConstParamInfo& GetInfo() const override { return m_descriptor; }
    void SetValue(double plainValue) override;
    void BeginCapture() override;
    void EndCapture() override;
    bool IsCaptured() const override { return m_captured.load() == 1; }
    Core::IEventProvider* GetBeginCaptureEventProvider() const override { return &m_beginCapture; }
    Core::IEventProvider* GetEndCaptureEventProvider() const override { return &m_endCapture; }

    // Writes the value to the plug-in without comparing or notifying.
    void SetRawValue(double plainValue);
    // A value change reported by the plug-in; notified unless a host-side set of this parameter is under way.
    void OnPluginEdit();
    // Forgets the controller and the value slot.
    void Detach();

    int32_t GetIndex() const { return m_index; }
    Steinberg::Vst::ParamID GetID() const { return m_info.id; }
    const Steinberg::Vst::ParameterInfo& GetParameterInfo() const { return m_info; }
    // Read-only and hidden parameters are the plug-in's own.
    bool IsUserSettable() const override
    {
        using Steinberg::Vst::ParameterInfo;
        return (m_info.flags & (ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden)) == 0;
    }
    Steinberg::Vst::IEditController* GetController() const { return m_controller.load(); }
    PluginHost::CHostedPluginGuard& GetGuard() const { return m_guard; }
    // The controller's conversions, through the guard (0 without a controller, once refused, or when it
    // throws).
    double ToNormalized(double plainValue) const;
    double ToPlain(double normalizedValue) const;

private:
    void NotifyValueChanged();

    PluginHost::CHostedPluginGuard& m_guard;
    int32_t m_index;
    Steinberg::Vst::ParameterInfo m_info{};
    std::atomic<Steinberg::Vst::IEditController*> m_controller;
    mutable System::CMTEventProvider m_valueChanged;
    mutable System::CMTEventProvider m_beginCapture;
    mutable System::CMTEventProvider m_endCapture;
    std::atomic<int32_t> m_captured{0};
    std::atomic<int32_t> m_hostSetCount{0};
    CVST3ParamInfoAdapter m_descriptor;
    std::atomic<std::atomic<double>*> m_valueSlot;
};

class CVST3HostParamsAdapter : public virtual Plugin::IAudioProcessorParams
{
public:
    static constexpr Steinberg::Vst::ParamID kUnreadableID = 0xFFFFFFFF;

    // A null controller gives an empty collection. The guard is the plug-in adapter's (none: one of its own).
    explicit CVST3HostParamsAdapter(Steinberg::Vst::IEditController* controller,
                                    PluginHost::CHostedPluginGuard* guard = nullptr);
    CVST3HostParamsAdapter(const CVST3HostParamsAdapter&) = delete;
    CVST3HostParamsAdapter& operator=(const CVST3HostParamsAdapter&) = delete;
    ~CVST3HostParamsAdapter() override;

    int32_t GetCount() const override { return static_cast<int32_t>(m_params.size()); }
    const DataModel::ICaptureParam& Get(int32_t index) const override { return *m_params[index]; }
    DataModel::ICaptureParam& Get(int32_t index) override { return *m_params[index]; }
    CVST3HostParamAdapter& GetParam(int32_t index) { return *m_params[index]; }

    // The index of the automatable parameter with that id, or -1.
    int32_t IndexOfAutomatable(Steinberg::Vst::ParamID id) const;
    // The index of any readable parameter with that id, or -1.
    int32_t IndexOf(Steinberg::Vst::ParamID id) const;
    Steinberg::Vst::ParamID GetParamID(int32_t index) const { return m_ids[index]; }
    // Number of the controller's parameters (mirror and id list), objects or not: at most as many as can
    // be hosted.
    int32_t GetControllerParamCount() const { return static_cast<int32_t>(m_ids.size()); }
    // The number the controller declared, which may be more (the plug-in is then refused).
    int32_t GetDeclaredParamCount() const { return m_declaredCount; }

    // An edit the plug-in reports through the component handler.
    void OnPluginPerformEdit(Steinberg::Vst::ParamID id, double normalizedValue);
    // Every parameter forgets the controller and its value slot; the controller reference is released.
    void Detach();

    // The mirror of normalized values, read by the processor without a lock.
    double GetMirrorValue(int32_t index) const { return m_mirror[index].load(std::memory_order_relaxed); }
    void SetMirrorValue(int32_t index, double value) { m_mirror[index].store(value, std::memory_order_relaxed); }

private:
    void Read(Steinberg::Vst::IEditController* controller);

    std::unique_ptr<PluginHost::CHostedPluginGuard> m_ownGuard;
    PluginHost::CHostedPluginGuard* m_guard;
    std::vector<std::unique_ptr<CVST3HostParamAdapter>> m_params;
    std::unique_ptr<std::atomic<double>[]> m_mirror;
    std::vector<Steinberg::Vst::ParamID> m_ids;
    Steinberg::Vst::IEditController* m_controller = nullptr;
    int32_t m_declaredCount = 0;
    std::map<Steinberg::Vst::ParamID, int32_t> m_automatable;
    std::map<Steinberg::Vst::ParamID, int32_t> m_byId;
};

}  // namespace Tarsk::Audio::VST3Host

#pragma once
// The parameters of a hosted VST 2.4 plug-in as model parameters: values are the plug-in's normalized values
// (0 to 1), names, units and display texts come from the plug-in. Changes made here reach the listeners the
// same way as changes made in the plug-in's own editor: through the host callback's automation request.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/CharString.h"
#include "core/EventProvider.h"
#include "core/MTEventProvider.h"
#include "core/Vector.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/LinearPositionMapper.h"
#include "datamodel/ParamConverters.h"
#include "hosting/AudioPlugin.h"
#include "hosting/vst/VSTEffectCalls.h"
#include "plugin/vst/VSTInterface.h"

namespace Tarsk::Audio::VSTHost
{

class CVSTHostParamsAdapter;

class CVSTHostParamAdapter : public virtual DataModel::ICaptureParam, public virtual Plugin::IHostedParamUse
{
public:
    class CVSTParamInfoAdapter : public virtual DataModel::Objects::IConstParamInfo,
                                 public virtual DataModel::Objects::IParamValueToText
    {
    public:
        explicit CVSTParamInfoAdapter(const CVSTHostParamAdapter& owner);
        CVSTParamInfoAdapter(const CVSTParamInfoAdapter&) = delete;
        CVSTParamInfoAdapter& operator=(const CVSTParamInfoAdapter&) = delete;

        // Reads the name and the unit from the plug-in (once, when the collection is built).
        void RefreshNames();

        const char* GetName() const override { return m_name.GetCString(); }
        const char* GetComment() const override { return m_comment.GetCString(); }
        const Runtime::IClonableNamedObjectsFactory* GetMetadata() const override { return nullptr; }
        Core::IEventProvider* GetEventProvider() const override { return &m_changed; }
        uint32_t GetType() const override { return 2; }
        const char* GetUnit() const override { return m_unit.GetCString(); }
        DataModel::Objects::IParamValueToText* GetValueToText() const override
        {
            return const_cast<CVSTParamInfoAdapter*>(this);
        }
        DataModel::Objects::IParamPositionMapper* GetPositionMapper() const override
        {
            return const_cast<DataModel::Objects::CLinearPositionMapper*>(&m_mapper);
        }
        double GetMin() const override { return 0.0; }
        double GetDefault() const override { return 0.0; }
        double GetMax() const override { return 1.0; }

        // The plug-in's display text for its current value, "%.2f" for any other value.
        void ValueToText(char** text, double value) const override;
        bool TextToValue(const char* text, double* value) const override;
        DataModel::Objects::IParamValueToText* Clone() const override;

    private:
        const CVSTHostParamAdapter& m_owner;
        Core::CCharString m_unit;
        Core::CCharString m_name;
        Core::CCharString m_comment;
        mutable Core::CEventProvider m_changed;
        DataModel::Objects::CLinearPositionMapper m_mapper{2, 0.0, 1.0};
    };

    CVSTHostParamAdapter(int32_t index, const CVSTEffectCalls& calls, audioMasterCallback hostCallback);
    CVSTHostParamAdapter(const CVSTHostParamAdapter&) = delete;
    CVSTHostParamAdapter& operator=(const CVSTHostParamAdapter&) = delete;
    ~CVSTHostParamAdapter() override = default;

    Core::IEventProvider* GetValueChangedEventProvider() const override { return &m_valueChanged; }
    double GetValue() const override;
    const DataModel::IConstObjectInfo& GetObjectInfo() const override { return m_info; }
    const DataModel::Objects::IConstParamInfo& GetInfo() const override { return m_info; }
    // Sends the value to the plug-in and announces it as the plug-in's own automation; a value equal to the
    // current one (in single precision) does nothing.
    void SetValue(double value) override;
    void BeginCapture() override;
    void EndCapture() override;
    bool IsCaptured() const override { return m_captured; }
    Core::IEventProvider* GetBeginCaptureEventProvider() const override { return &m_beginCapture; }
    Core::IEventProvider* GetEndCaptureEventProvider() const override { return &m_endCapture; }

    // Requests of the plug-in, through the host callback.
    void OnPluginAutomate() { m_valueChanged.Notify(); }
    void OnPluginBeginEdit();
    void OnPluginEndEdit();

    // Straight to the plug-in: no comparison, no notification.
    void SetRawValue(double value);

    int32_t GetIndex() const { return m_index; }
    AEffect* GetEffect() const { return m_calls.GetEffect(); }
    const CVSTEffectCalls& GetCalls() const { return m_calls; }
    // What the collection it belongs to says (true outside one).
    bool IsUserSettable() const override;
    void SetCollection(const CVSTHostParamsAdapter* collection) { m_collection = collection; }
    CVSTParamInfoAdapter& GetInfoAdapter() { return m_info; }

private:
    int32_t m_index;
    CVSTEffectCalls m_calls;
    mutable System::CMTEventProvider m_valueChanged;
    mutable System::CMTEventProvider m_beginCapture;
    mutable System::CMTEventProvider m_endCapture;
    // Written by the plug-in's threads, read by the user interface.
    std::atomic<bool> m_captured{false};
    audioMasterCallback m_hostCallback;
    CVSTParamInfoAdapter m_info;
    const CVSTHostParamsAdapter* m_collection = nullptr;
};

class CVSTHostParamsAdapter : public virtual Containers::IVector<DataModel::ICaptureParam>
{
public:
    // One adapter per parameter of the effect, with its name and unit read.
    CVSTHostParamsAdapter(const CVSTEffectCalls& calls, audioMasterCallback hostCallback);
    CVSTHostParamsAdapter(const CVSTHostParamsAdapter&) = delete;
    CVSTHostParamsAdapter& operator=(const CVSTHostParamsAdapter&) = delete;

    int32_t GetCount() const override { return static_cast<int32_t>(m_params.size()); }
    const DataModel::ICaptureParam& Get(int32_t index) const override { return *m_params[size_t(index)]; }
    DataModel::ICaptureParam& Get(int32_t index) override { return *m_params[size_t(index)]; }

    // Null for an index out of range.
    CVSTHostParamAdapter* GetAdapter(int32_t index);

    // Whether a user may steer parameter `index`. The plug-in is asked effCanBeAutomated for every parameter
    // the first time (on the user-interface thread, when mapping is offered): one that says yes to some is
    // taken at its word for each, one that says no to all does not answer the question and all its
    // parameters are the user's.
    bool IsUserSettable(int32_t index) const;

private:
    void AskAutomatable() const;

    std::vector<std::unique_ptr<CVSTHostParamAdapter>> m_params;
    mutable std::once_flag m_automatableAsked;
    // Empty while the plug-in has not answered (every parameter is the user's).
    mutable std::vector<bool> m_automatable;
};

}  // namespace Tarsk::Audio::VSTHost

#pragma once
// The two listeners the load-plug-in action attaches to hosted parameters. Both only run on the
// user-interface thread: the hosted parameter's events reach them through the skin model's invoker.

#include <cstdint>

#include "hosting/LoadAudioPluginAction.h"
#include "hosting/ParameterListener.h"

namespace Tarsk::Audio::PluginHost
{

// Keeps a hosted parameter and a mapping control in step, both ways. The hosted parameter's value and
// gestures reach the control through the invoker; a gesture the user runs on the control itself is left
// alone: values move the control only while its gesture state is the mirrored one. The control's own
// changes (it lives on the user-interface thread) set the hosted parameter at once, and a drag of the
// control is one gesture of the hosted parameter.
class CLoadAudioPluginAction::CMappedParameter : public CParameterListener
{
public:
    CMappedParameter(DataModel::ICaptureParam* hosted, DataModel::ICaptureParam* control,
                     System::IThreadInvoker* invoker);
    ~CMappedParameter() override;

    // The hosted parameter's gesture, when one runs, begins on the control at once.
    void Start();
    // Ends a mirrored gesture on the control and the control's gesture on the hosted parameter, and forgets
    // both.
    void Disconnect() override;
    void OnBeginGesture() override;
    void OnValueChanged() override;
    void OnEndGesture() override;

    DataModel::ICaptureParam* GetControl() const { return m_control; }
    bool IsGestureMirrored() const { return m_gestureMirrored; }
    // A drag of the control is under way as a gesture of the hosted parameter.
    bool IsControlGestureRelayed() const { return m_controlGesture; }

    // The value of `to` at the position `from` is at, through both position mappers.
    static double MapValue(const DataModel::IConstCaptureParam& from, const DataModel::IConstCaptureParam& to);

private:
    void OnControlBeginGesture();
    void OnControlValueChanged();
    void OnControlEndGesture();
    void ListenToControl(bool listen);

    DataModel::ICaptureParam* m_control;
    bool m_gestureMirrored = false;
    bool m_controlGesture = false;
    // Set while the control is written from the hosted side, so that the write does not travel back.
    bool m_settingControl = false;
    Core::TCommand<CMappedParameter> m_controlBegin;
    Core::TCommand<CMappedParameter> m_controlChanged;
    Core::TCommand<CMappedParameter> m_controlEnd;
};

// In learn mode, maps its hosted parameter to a free control as soon as the parameter is touched.
class CLoadAudioPluginAction::CParamLearner : public CParameterListener
{
public:
    CParamLearner(CLoadAudioPluginAction* action, DataModel::ICaptureParam* hosted, int32_t paramIndex,
                  System::IThreadInvoker* invoker);
    ~CParamLearner() override;

    void Disconnect() override;
    void OnBeginGesture() override { Learn(); }
    void OnValueChanged() override { Learn(); }
    void OnEndGesture() override { Learn(); }

    int32_t GetParamIndex() const { return m_paramIndex; }
    bool MayLearn() const { return m_mayLearn; }
    void SetMayLearn(bool mayLearn) { m_mayLearn = mayLearn; }

private:
    void Learn();

    CLoadAudioPluginAction* m_action;
    int32_t m_paramIndex;
    bool m_mayLearn = false;
};

}  // namespace Tarsk::Audio::PluginHost

#pragma once
// A parameter viewer: a viewer configuration bound to a read-only model parameter. It keeps the
// parameter's current position, follows the parameter's value, descriptor and gestures, and reports
// position changes. Knobs, sliders, meters and buttons are built on it.

#include "core/Capture.h"
#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/Update.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/ParamViewerConfig.h"

namespace Tarsk::DataModel::Controls
{

class IParamViewer : public virtual Core::IConstCapture, public virtual IParamViewerConfig
{
public:
    // Null while nothing is bound.
    virtual const IConstCaptureParam* GetParam() const = 0;
    // The parameter's value as a position in [0, 1].
    virtual double GetPosition() const = 0;
    // Captured while the parameter is in an edit gesture, whoever opened it.
    virtual const Core::IConstCapture* GetParamCapture() const = 0;
    virtual Core::IEventProvider* GetPositionChangedEvent() const = 0;
};

// The gesture it reports as its own (IsCaptured and its begin and end events) is the one a control built
// on it opens; the parameter's gesture, whoever opened it, is mirrored by GetParamCapture. The parameter
// is not owned and must outlive the viewer or be replaced through SetParam first.
class CBaseParamViewer : public CParamViewerConfig, public virtual IParamViewer, public virtual Core::IUpdate
{
public:
    explicit CBaseParamViewer(const IConstCaptureParam* param);
    ~CBaseParamViewer() override;

    Core::IEventProvider* GetPositionChangedEvent() const override { return &m_positionChangedEvent; }
    const IConstCaptureParam* GetParam() const override { return m_param; }
    double GetPosition() const override { return m_position; }
    const Core::IConstCapture* GetParamCapture() const override { return &m_paramCapture; }
    // Recomputes the position from the parameter's value.
    void Update() override;
    Core::IEventProvider* GetBeginCaptureEventProvider() const override { return &m_beginCaptureEvent; }
    Core::IEventProvider* GetEndCaptureEventProvider() const override { return &m_endCaptureEvent; }
    bool IsCaptured() const override { return m_captured; }
    // Stores the clamped position of the parameter's value and notifies when it moved.
    virtual void UpdatePosition();

    // Moves the listeners to another parameter (null detaches) and follows its descriptor.
    void SetParam(const IConstCaptureParam* param);
    // Lets go of the parameter and its descriptor without recomputing anything: for a viewer about to be
    // destroyed. The position stays as it was; only a mirrored gesture still open is closed.
    void ForgetParam();

protected:
    mutable Core::CEventProvider m_beginCaptureEvent;
    mutable Core::CEventProvider m_endCaptureEvent;
    bool m_captured = false;
    // Begun and ended by the parameter's gesture events.
    Core::CCapture m_paramCapture;

private:
    void DetachParam();

    double m_position = 0;
    const IConstCaptureParam* m_param = nullptr;  // not owned
    mutable Core::CEventProvider m_positionChangedEvent;
    Core::TCommand<CBaseParamViewer> m_valueListener;
    Core::TCommand<Core::CCapture> m_paramBeginListener;
    Core::TCommand<Core::CCapture> m_paramEndListener;
    Core::TCommand<CBaseParamViewer> m_configListener;
};

}  // namespace Tarsk::DataModel::Controls

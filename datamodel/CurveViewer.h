#pragma once
// A model curve (a function of one variable) seen through one viewer configuration per axis. Graphs,
// grids and rulers draw through it; the curve is never written here.

#include "core/Capture.h"
#include "core/Command.h"
#include "core/Connect.h"
#include "core/EventProvider.h"
#include "core/Update.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/ParamViewerConfig.h"

namespace Tarsk::DataModel::Controls
{

class ICurveViewer : public virtual Core::IConstCapture
{
public:
    // Drawn along the vertical: x runs up the view.
    virtual void SetVertical(bool vertical) = 0;
    virtual bool IsVertical() const = 0;
    virtual const IParamViewerConfig& GetXConfig() const = 0;
    virtual IParamViewerConfig& GetXConfig() = 0;
    virtual const IParamViewerConfig& GetYConfig() const = 0;
    virtual IParamViewerConfig& GetYConfig() = 0;
    // Null while nothing is bound.
    virtual const IConstCaptureCurve* GetCurve() const = 0;
    // The y position of the curve at an x position, through both axes.
    virtual double GetYPosition(bool clamp, double xPosition) const = 0;
    virtual void ResetPositionsCounts() = 0;
    // Notified on any change: the curve's value, either configuration, the orientation.
    virtual Core::IEventProvider* GetChangedEvent() const = 0;
    virtual Core::IEventProvider* GetConfigChangedEvent() const = 0;
    virtual Core::IEventProvider* GetZoomChangedEvent() const = 0;
};

// Its gesture is the curve's own. The curve is not owned and must outlive the binding.
class CCurveViewer : public virtual ICurveViewer,
                     public virtual Core::IUpdate,
                     public virtual Core::TIConnect<const IConstCaptureCurve>
{
public:
    explicit CCurveViewer(const IConstCaptureCurve* curve);
    ~CCurveViewer() override;

    CCurveViewer(const CCurveViewer&) = delete;
    CCurveViewer& operator=(const CCurveViewer&) = delete;

    Core::IEventProvider* GetBeginCaptureEventProvider() const override { return &m_beginCaptureEvent; }
    Core::IEventProvider* GetEndCaptureEventProvider() const override { return &m_endCaptureEvent; }
    bool IsCaptured() const override { return m_curve && m_curve->IsCaptured(); }
    void SetVertical(bool vertical) override;
    bool IsVertical() const override { return m_vertical; }
    const IParamViewerConfig& GetXConfig() const override { return m_xConfig; }
    IParamViewerConfig& GetXConfig() override { return m_xConfig; }
    const IParamViewerConfig& GetYConfig() const override { return m_yConfig; }
    IParamViewerConfig& GetYConfig() override { return m_yConfig; }
    const IConstCaptureCurve* GetCurve() const override { return m_curve; }
    // 0 while nothing is bound.
    double GetYPosition(bool clamp, double xPosition) const override;
    void ResetPositionsCounts() override;
    Core::IEventProvider* GetChangedEvent() const override { return &m_changedEvent; }
    Core::IEventProvider* GetConfigChangedEvent() const override { return &m_configChangedEvent; }
    Core::IEventProvider* GetZoomChangedEvent() const override { return &m_zoomChangedEvent; }
    // Moves the listeners to another curve (null detaches), hands its axes to the configurations and
    // notifies the changed event.
    virtual void SetCurve(const IConstCaptureCurve* curve);
    // Notifies the changed event.
    void Update() override;

    void Connect(const IConstCaptureCurve& curve) override { SetCurve(&curve); }

private:
    void DetachCurve();
    void OnCurveBegin() { m_beginCaptureEvent.Notify(); }
    void OnCurveEnd() { m_endCaptureEvent.Notify(); }
    void OnConfigChanged();
    void OnZoomChanged() { m_zoomChangedEvent.Notify(); }

    const IConstCaptureCurve* m_curve = nullptr;  // not owned
    CParamViewerConfig m_xConfig;
    CParamViewerConfig m_yConfig;
    mutable Core::CEventProvider m_changedEvent;
    mutable Core::CEventProvider m_beginCaptureEvent;
    mutable Core::CEventProvider m_endCaptureEvent;
    mutable Core::CEventProvider m_configChangedEvent;
    mutable Core::CEventProvider m_zoomChangedEvent;
    bool m_vertical = false;
    Core::TCommand<CCurveViewer> m_valueListener;
    Core::TCommand<CCurveViewer> m_beginListener;
    Core::TCommand<CCurveViewer> m_endListener;
    Core::TCommand<CCurveViewer> m_configListener;
    Core::TCommand<CCurveViewer> m_zoomListener;
};

}  // namespace Tarsk::DataModel::Controls

#pragma once
// A model surface (a function of two variables) seen through one viewer configuration per axis. Colour
// maps and 3-D plots draw through it; the surface is never written here.

#include "core/Capture.h"
#include "core/Command.h"
#include "core/Connect.h"
#include "core/EventProvider.h"
#include "core/Update.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/ParamViewerConfig.h"

namespace Tarsk::DataModel::Controls
{

class ISurfaceViewer : public virtual Core::IConstCapture
{
public:
    virtual const IParamViewerConfig& GetXConfig() const = 0;
    virtual IParamViewerConfig& GetXConfig() = 0;
    virtual const IParamViewerConfig& GetYConfig() const = 0;
    virtual IParamViewerConfig& GetYConfig() = 0;
    // The axis of the surface's values.
    virtual const IParamViewerConfig& GetZConfig() const = 0;
    virtual IParamViewerConfig& GetZConfig() = 0;
    // The z position of the surface at an (x, y) position, through the three axes.
    virtual double GetZPosition(bool clamp, double xPosition, double yPosition) const = 0;
    virtual void ResetPositionsCounts() = 0;
    // Notified on any change: the surface's value or any configuration.
    virtual Core::IEventProvider* GetChangedEvent() const = 0;
    virtual Core::IEventProvider* GetConfigChangedEvent() const = 0;
    virtual Core::IEventProvider* GetZoomChangedEvent() const = 0;
    // Null while nothing is bound.
    virtual const IConstCaptureSurface* GetSurface() const = 0;
};

// Its gesture is the surface's own. The surface is not owned and must outlive the binding.
class CSurfaceViewer : public virtual ISurfaceViewer,
                       public virtual Core::IUpdate,
                       public virtual Core::TIConnect<const IConstCaptureSurface>
{
public:
    explicit CSurfaceViewer(const IConstCaptureSurface* surface);
    ~CSurfaceViewer() override;

    CSurfaceViewer(const CSurfaceViewer&) = delete;
    CSurfaceViewer& operator=(const CSurfaceViewer&) = delete;

    Core::IEventProvider* GetBeginCaptureEventProvider() const override { return &m_beginCaptureEvent; }
    Core::IEventProvider* GetEndCaptureEventProvider() const override { return &m_endCaptureEvent; }
    bool IsCaptured() const override { return m_surface && m_surface->IsCaptured(); }
    const IParamViewerConfig& GetXConfig() const override { return m_xConfig; }
    IParamViewerConfig& GetXConfig() override { return m_xConfig; }
    const IParamViewerConfig& GetYConfig() const override { return m_yConfig; }
    IParamViewerConfig& GetYConfig() override { return m_yConfig; }
    const IParamViewerConfig& GetZConfig() const override { return m_zConfig; }
    IParamViewerConfig& GetZConfig() override { return m_zConfig; }
    // 0 while nothing is bound.
    double GetZPosition(bool clamp, double xPosition, double yPosition) const override;
    void ResetPositionsCounts() override;
    Core::IEventProvider* GetChangedEvent() const override { return &m_changedEvent; }
    Core::IEventProvider* GetConfigChangedEvent() const override { return &m_configChangedEvent; }
    Core::IEventProvider* GetZoomChangedEvent() const override { return &m_zoomChangedEvent; }
    const IConstCaptureSurface* GetSurface() const override { return m_surface; }
    void Connect(const IConstCaptureSurface& surface) override { SetSurface(&surface); }
    // Notifies the changed event.
    void Update() override;
    // Moves the listeners to another surface (null detaches) and hands its axes to the configurations,
    // whose own notifications reach the changed event.
    virtual void SetSurface(const IConstCaptureSurface* surface);

private:
    void DetachSurface();
    void OnSurfaceBegin() { m_beginCaptureEvent.Notify(); }
    void OnSurfaceEnd() { m_endCaptureEvent.Notify(); }
    void OnConfigChanged();
    void OnZoomChanged() { m_zoomChangedEvent.Notify(); }

    const IConstCaptureSurface* m_surface = nullptr;  // not owned
    CParamViewerConfig m_xConfig;
    CParamViewerConfig m_yConfig;
    CParamViewerConfig m_zConfig;
    mutable Core::CEventProvider m_changedEvent;
    mutable Core::CEventProvider m_beginCaptureEvent;
    mutable Core::CEventProvider m_endCaptureEvent;
    mutable Core::CEventProvider m_configChangedEvent;
    mutable Core::CEventProvider m_zoomChangedEvent;
    Core::TCommand<CSurfaceViewer> m_valueListener;
    Core::TCommand<CSurfaceViewer> m_beginListener;
    Core::TCommand<CSurfaceViewer> m_endListener;
    Core::TCommand<CSurfaceViewer> m_configListener;
    Core::TCommand<CSurfaceViewer> m_zoomListener;
};

}  // namespace Tarsk::DataModel::Controls

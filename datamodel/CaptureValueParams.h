#pragma once
// Read-only parameters whose value is read from a function held by another model object: the value of a
// curve at the x given by a parameter, or of a surface at the x and y given by two parameters. The value
// is computed at every read; nothing is cached, clamped or snapped. The descriptor is a copy of the
// function's value axis.
//
// The sources are borrowed and must outlive the parameter or be detached first. Nothing is locked: the
// parameter runs on the thread that notifies its sources.

#include "core/Command.h"
#include "core/EventProvider.h"
#include "datamodel/CaptureObjectWrapper.h"

namespace Tarsk::DataModel::Objects
{

// What both kinds share: the events, the descriptor, and the gesture of several sources seen as one (it
// begins with the first source's gesture and ends with the last).
class CBaseCaptureValueParam : public virtual TIConstCaptureObjectWrapper<double, IConstParamInfo>
{
public:
    CBaseCaptureValueParam();
    ~CBaseCaptureValueParam() override;

    CBaseCaptureValueParam(const CBaseCaptureValueParam&) = delete;
    CBaseCaptureValueParam& operator=(const CBaseCaptureValueParam&) = delete;

    const IConstObjectInfo& GetObjectInfo() const override { return m_info; }
    const IConstParamInfo& GetInfo() const override { return m_info; }
    Core::IEventProvider* GetValueChangedEventProvider() const override { return &m_valueChangedEvent; }
    Core::IEventProvider* GetBeginCaptureEventProvider() const override { return &m_beginCaptureEvent; }
    Core::IEventProvider* GetEndCaptureEventProvider() const override { return &m_endCaptureEvent; }

protected:
    // One source's listeners and gesture flag.
    class CSource
    {
    public:
        explicit CSource(CBaseCaptureValueParam* owner);
        ~CSource();

        // Null detaches; a gesture of the previous source counted here is ended.
        void Attach(const Core::IValueChangedEventProvider* value, const Core::IConstCapture* capture);
        bool IsCaptured() const { return m_captured; }

    private:
        void OnBegin();
        void OnEnd();

        CBaseCaptureValueParam* m_owner;
        const Core::IValueChangedEventProvider* m_value = nullptr;  // not owned
        const Core::IConstCapture* m_capture = nullptr;            // not owned
        bool m_captured = false;
        Core::TCommand<CSource> m_beginListener;
        Core::TCommand<CSource> m_endListener;
    };

    // Whether any source is in a gesture (the derived class knows its sources).
    virtual bool AnySourceCaptured() const = 0;
    void NotifyValueChanged() const { m_valueChangedEvent.Notify(); }

    CParamInfo m_info;  // the empty real descriptor until a function is connected

private:
    void OnSourceValueChanged() { m_valueChangedEvent.Notify(); }

    mutable Core::CEventProvider m_valueChangedEvent;
    mutable Core::CEventProvider m_beginCaptureEvent;
    mutable Core::CEventProvider m_endCaptureEvent;
    Core::TCommand<CBaseCaptureValueParam> m_valueListener;
};

class CCaptureCurveValueParam : public CBaseCaptureValueParam
{
public:
    // Either may be null.
    CCaptureCurveValueParam(const IConstCaptureCurve* curve = nullptr, const IConstCaptureParam* x = nullptr);
    ~CCaptureCurveValueParam() override;

    // Without the curve or the x parameter: the descriptor's default.
    double GetValue() const override;
    bool IsCaptured() const override { return AnySourceCaptured(); }
    void Disconnect() override;

    // None of the setters notifies value-changed.
    void SetCurve(const IConstCaptureCurve* curve);
    void SetXParam(const IConstCaptureParam* x);
    const IConstCaptureCurve* GetCurve() const { return m_curve; }
    const IConstCaptureParam* GetXParam() const { return m_x; }

protected:
    bool AnySourceCaptured() const override;

private:
    void OnCurveInfoChanged();

    const IConstCaptureCurve* m_curve = nullptr;  // not owned
    const IConstCaptureParam* m_x = nullptr;      // not owned
    CSource m_xSource;
    CSource m_curveSource;
    Core::TCommand<CCaptureCurveValueParam> m_curveInfoListener;
};

class CCaptureSurfaceValueParam : public CBaseCaptureValueParam
{
public:
    CCaptureSurfaceValueParam(const IConstCaptureSurface* surface = nullptr, const IConstCaptureParam* x = nullptr,
                              const IConstCaptureParam* y = nullptr);
    ~CCaptureSurfaceValueParam() override;

    // Without the surface or either argument parameter: the descriptor's default.
    double GetValue() const override;
    bool IsCaptured() const override { return AnySourceCaptured(); }
    void Disconnect() override;

    void SetSurface(const IConstCaptureSurface* surface);
    void SetXParam(const IConstCaptureParam* x);
    void SetYParam(const IConstCaptureParam* y);
    const IConstCaptureSurface* GetSurface() const { return m_surface; }
    const IConstCaptureParam* GetXParam() const { return m_x; }
    const IConstCaptureParam* GetYParam() const { return m_y; }

protected:
    bool AnySourceCaptured() const override;

private:
    void OnSurfaceInfoChanged();

    const IConstCaptureSurface* m_surface = nullptr;  // not owned
    const IConstCaptureParam* m_x = nullptr;          // not owned
    const IConstCaptureParam* m_y = nullptr;          // not owned
    CSource m_xSource;
    CSource m_ySource;
    CSource m_surfaceSource;
    Core::TCommand<CCaptureSurfaceValueParam> m_surfaceInfoListener;
};

}  // namespace Tarsk::DataModel::Objects

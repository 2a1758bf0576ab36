#pragma once
// How a widget maps a parameter's value onto a normalized position from 0 to 1 and back: the descriptor's
// range and position mapper (or a logarithmic scale), a response curve, reversal, zoom with an offset, and
// an optional number of discrete positions that can grow with the zoom.

#include "core/Command.h"
#include "core/EventProvider.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/Reverse.h"
#include "math/Function.h"

namespace Tarsk::DataModel::Controls
{

class IParamViewerConfig : public virtual IReverse
{
public:
    // May be null only while nothing is bound.
    virtual const Objects::IConstParamInfo* GetParamInfo() const = 0;
    // The stock pair of functions of a response-curve kind; unknown kinds are linear.
    virtual void SetResponseCurve(int kind) = 0;
    // Borrowed functions of [0, 1]; they must outlive their use here. A null function acts as the identity.
    virtual void SetResponseCurveFunctions(const Math::IFunction* toValue, const Math::IFunction* toPosition) = 0;
    // Takes precedence over the descriptor's position mapper.
    virtual void SetLogScale(bool logScale) = 0;
    virtual void SetUseParameterCurve(bool use) = 0;
    // Values below 1 are stored as 1.
    virtual void SetZoom(double zoom) = 0;
    virtual double GetZoom() const = 0;
    virtual void SetOffset(double offset) = 0;
    virtual double GetOffset() const = 0;
    virtual void SetPositionsZoomEnabled(bool enabled) = 0;
    virtual bool IsPositionsZoomEnabled() const = 0;
    virtual void SetPositionsZoomBaseFactor(int factor) = 0;
    // -1: no maximum.
    virtual void SetMaxPositionsZoom(int maxZoom) = 0;
    // -1: continuous; n >= 1: n discrete positions. Discrete parameters cap the count at their natural one.
    virtual void SetPositionsCount(int count) = 0;
    virtual int GetPositionsCount() const = 0;
    // The count multiplied by the positions zoom.
    virtual int GetEffectivePositionsCount() const = 0;
    // How many positions the zoomed window shows.
    virtual double GetVisiblePositionsCount() const = 0;
    // Back to the descriptor's natural count (2 for booleans, the range for integers, -1 for reals).
    virtual void ResetPositionsCount() = 0;
    virtual double GetDefaultPosition(bool clamp) const = 0;
    // The positions of the minimum and of the maximum (1 and 0 when reversed).
    virtual double GetStartPosition(bool clamp) const = 0;
    virtual double GetEndPosition(bool clamp) const = 0;
    // With clamp, the result is limited to [0, 1] and a NaN becomes 0.
    virtual double ValueToPosition(bool clamp, double value) const = 0;
    virtual double PositionToValue(double position) const = 0;
    // Notified after any change of the mapping, including every descriptor change.
    virtual Core::IEventProvider* GetConfigChangedEvent() const = 0;
    virtual Core::IEventProvider* GetZoomChangedEvent() const = 0;
    virtual Core::IEventProvider* GetOffsetChangedEvent() const = 0;
    virtual Core::IEventProvider* GetParamInfoChangedEvent() const = 0;
};

// Follows its descriptor (not owned): each change of it recomputes the cached range and may reset the
// positions count. Runs on the thread of the model that owns the descriptor; no locks.
class CParamViewerConfig : public virtual IParamViewerConfig
{
public:
    explicit CParamViewerConfig(const Objects::IConstParamInfo* info);
    ~CParamViewerConfig() override;

    CParamViewerConfig(const CParamViewerConfig&) = delete;
    CParamViewerConfig& operator=(const CParamViewerConfig&) = delete;

    void SetReverse(bool reverse) override;
    bool IsReverse() const override { return m_reverse; }
    Core::IEventProvider* GetReverseChangedEventProvider() const override { return &m_reverseChangedEvent; }

    const Objects::IConstParamInfo* GetParamInfo() const override { return m_info; }
    void SetResponseCurve(int kind) override;
    void SetResponseCurveFunctions(const Math::IFunction* toValue, const Math::IFunction* toPosition) override;
    void SetLogScale(bool logScale) override;
    void SetUseParameterCurve(bool use) override;
    // A NaN, an infinity or the current zoom changes nothing.
    void SetZoom(double zoom) override;
    double GetZoom() const override { return m_zoom; }
    // A NaN, an infinity or the current offset changes nothing; no range check otherwise.
    void SetOffset(double offset) override;
    double GetOffset() const override { return m_offset; }
    void SetPositionsZoomEnabled(bool enabled) override;
    bool IsPositionsZoomEnabled() const override { return m_positionsZoomEnabled; }
    void SetPositionsZoomBaseFactor(int factor) override;
    void SetMaxPositionsZoom(int maxZoom) override;
    void SetPositionsCount(int count) override;
    int GetPositionsCount() const override { return m_positionsCount; }
    int GetEffectivePositionsCount() const override;
    double GetVisiblePositionsCount() const override;
    void ResetPositionsCount() override;
    double GetDefaultPosition(bool clamp) const override;
    double GetStartPosition(bool clamp) const override;
    double GetEndPosition(bool clamp) const override;
    double ValueToPosition(bool clamp, double value) const override;
    double PositionToValue(double position) const override;
    Core::IEventProvider* GetConfigChangedEvent() const override { return &m_configChangedEvent; }
    Core::IEventProvider* GetZoomChangedEvent() const override { return &m_zoomChangedEvent; }
    Core::IEventProvider* GetOffsetChangedEvent() const override { return &m_offsetChangedEvent; }
    Core::IEventProvider* GetParamInfoChangedEvent() const override { return &m_paramInfoChangedEvent; }

    // Changes the count as SetPositionsCount does, without notifying. True when the count changed.
    virtual bool ApplyPositionsCount(int count);

    // Moves the descriptor listener to the new descriptor (null detaches), recomputes and notifies the
    // descriptor-changed event.
    void SetParamInfo(const Objects::IConstParamInfo* info);
    // Stops following the descriptor without recomputing or notifying (the viewer is being destroyed).
    void ForgetParamInfo();

    // 2 for the boolean types, max + 1 - min for integers, -1 (continuous) otherwise and without a
    // descriptor.
    int GetNaturalPositionsCount() const;
    // The factor by which the positions zoom multiplies the count at the current zoom.
    double GetPositionsZoomFactor() const;

    bool IsLogScale() const { return m_logScale; }
    bool IsUsingParameterCurve() const { return m_useParameterCurve; }
    int GetPositionsZoomBaseFactor() const { return static_cast<int>(m_positionsZoomBaseFactor); }
    int GetMaxPositionsZoom() const { return static_cast<int>(m_maxPositionsZoom); }
    const Math::IFunction* GetToValueFunction() const { return m_toValue; }
    const Math::IFunction* GetToPositionFunction() const { return m_toPosition; }

private:
    void Recompute();
    void NotifyConfigChanged() const { m_configChangedEvent.Notify(); }
    uint32_t GetParamType() const;

    int m_positionsCount = -1;
    bool m_reverse = false;
    bool m_logScale = false;
    const Objects::IConstParamInfo* m_info = nullptr;  // not owned
    mutable Core::CEventProvider m_reverseChangedEvent;
    mutable Core::CEventProvider m_zoomChangedEvent;
    mutable Core::CEventProvider m_offsetChangedEvent;
    mutable Core::CEventProvider m_configChangedEvent;
    mutable Core::CEventProvider m_paramInfoChangedEvent;
    const Math::IFunction* m_toValue = nullptr;     // not owned
    const Math::IFunction* m_toPosition = nullptr;  // not owned
    double m_zoom = 1;
    double m_offset = 0;
    double m_positionsZoomBaseFactor = 1;
    double m_maxPositionsZoom = -1;
    double m_min = 0;
    double m_max = 0;
    double m_inverseRange = 0;     // 1 / (max - min), 0 for an empty range
    double m_inverseLogRatio = 0;  // 1 / ln(max / min), 0 when min is 0 or the ratio is 1
    double m_ratio = 0;            // max / min
    double m_offsetShift = 0;      // (zoom - 1) * offset
    double m_inverseZoom = 1;
    Core::TCommand<CParamViewerConfig> m_infoListener;
    bool m_positionsZoomEnabled = false;
    bool m_useParameterCurve = true;
};

}  // namespace Tarsk::DataModel::Controls

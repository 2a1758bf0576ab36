/*
 * Samples a source object on a timer into a history ring and publishes the ring as the object's
 * value. The shared template owns the tick, the period and the sizing of the ring, and reaches the
 * concrete history through virtual methods. A tick reads the stopwatch, has the derived class
 * store the source's value at that time, then notifies. The derived classes also listen to the
 * source's descriptor, so that axes and default values follow it. A source must stay alive until
 * it is detached, because detaching goes through its descriptor.
 */
#include "datamodel/ObjectsOverTime.h"

#include <algorithm>

#include "datamodel/ParamValueHelpers.h"
#include "math/Constant.h"
#include "math/SweptRing.h"

namespace Tarsk::DataModel::Objects
{

template <class T, class IConstInfo>
void TObjectOverTime<T, IConstInfo>::SetRefreshTime(int32_t ms)
{
    // A period below 1 ms would make a busy timer.
    const int32_t period = std::max(ms, 1);
    m_period = period;
    if (m_timer)
    {
        // The running timer is removed before its replacement is added, so that one tick command
        // at a time samples this object.
        if (m_tickCommand)
            m_timer->RemoveTimer(m_tickCommand, true);
        m_tickCommand = new Core::TCommand<TObjectOverTime>(this, &TObjectOverTime::Tick);
        m_timer->AddTimer(period, m_tickCommand);
    }
    // The ring holds one point per period: 10 s of history at 50 ms gives 10000 / 50 = 200 points.
    SetHistorySize(PointsCount(double(int64_t(GetHistoryDuration() * 1000.0)) / m_period));
}

template <class T, class IConstInfo>
void TObjectOverTime<T, IConstInfo>::SetDuration(int32_t ms)
{
    ms = std::max(ms, 0);
    m_durationMs = ms;
    const double seconds = double(float(ms) * 0.001f);
    SetHistoryDuration(seconds);
    SetHistorySize(PointsCount(seconds * 1000.0 / m_period));
    // Time runs from the past up to now: 10000 ms gives an axis from -10 to 0 seconds.
    CParamInfo timeAxis(kParamTypeReal, "time", "s", "", nullptr, -(ms * 0.001), 0.0, 0.0);
    OnDurationChanged(timeAxis);
}

template <class T, class IConstInfo>
void TObjectOverTime<T, IConstInfo>::Tick()
{
    // AddSample reads the source without checking it, so this test has to come first.
    if (!m_running || !HasSource())
        return;
    const double t = double(float(m_watch.GetElapsedMilliseconds() * 0.001));
    AddSample(t);
    m_valueChangedEvent.Notify();
}

template <class T, class IConstInfo>
void TObjectOverTime<T, IConstInfo>::Start(int32_t period)
{
    // Called from the derived constructors, since the setters use virtual methods that are still
    // pure while the base is being built. SetDuration comes second and fixes the final ring size
    // from the period just set.
    SetRefreshTime(period);
    SetDuration(kDefaultDuration);
    m_watch.Start();
}

template <class T, class IConstInfo>
void TObjectOverTime<T, IConstInfo>::ClearHistory()
{
    // Setting the size again is what empties the ring, so the count is worked out as in
    // SetRefreshTime.
    SetHistorySize(PointsCount(double(int64_t(GetHistoryDuration() * 1000.0)) / m_period));
    m_valueChangedEvent.Notify();
}

// The history rings are bounded; the count is brought into range before it is converted.
template <class T, class IConstInfo>
uint32_t TObjectOverTime<T, IConstInfo>::PointsCount(double count)
{
    // Written as a negation so that NaN also gives 0.
    if (!(count > 0.0))
        return 0;
    // Converting a double beyond the range of uint32_t is undefined, hence the limit before the
    // cast.
    return uint32_t(std::min(count, double(Math::SweptRing::kMaxSize)));
}

// The member definitions are in this source file, so a further kind of history needs its own
// instantiation here.
template class TObjectOverTime<const Math::IFunction&, IConstCurveInfo>;
template class TObjectOverTime<const Math::IBinaryFunction&, IConstSurfaceInfo>;

CCurveFromParamOverTime::CCurveFromParamOverTime(const IConstCaptureParam* source, System::ITimerProvider* timer,
                                                 const System::IHostClock* clock)
    : TObjectOverTime<const Math::IFunction&, IConstCurveInfo>(timer, clock),
      m_sourceInfoListener(this, &CCurveFromParamOverTime::OnSourceInfoChanged)
{
    SetSource(source);
    Start(kDefaultRefreshTime);
}

CCurveFromParamOverTime::~CCurveFromParamOverTime()
{
    Disconnect();
}

void CCurveFromParamOverTime::SetSource(const IConstCaptureParam* source)
{
    // Detaching first keeps a single listener registration, also when the same source is set
    // again.
    Disconnect();
    if (!source)
        return;
    m_source = source;
    m_info.SetYInfo(source->GetInfo());
    m_history.SetDefaultValue(source->GetInfo().GetDefault());
    source->GetInfo().GetEventProvider()->AddListener(m_sourceInfoListener);
}

void CCurveFromParamOverTime::Connect(const IConstCaptureParam& source)
{
    SetSource(&source);
    // SetSource alone does not clear the ring; Connect does, and thereby also notifies
    // value-changed.
    ClearHistory();
}

void CCurveFromParamOverTime::Disconnect()
{
    if (m_source)
        m_source->GetInfo().GetEventProvider()->RemoveAllListeners(&m_sourceInfoListener);
    m_source = nullptr;
    // With no source there is no descriptor to take a default from, so the curve falls back to 0.
    m_history.SetDefaultValue(0.0);
}

void CCurveFromParamOverTime::AddSample(double t)
{
    m_history.AddPoint(t, m_source->GetValue());
}

void CCurveFromParamOverTime::OnDurationChanged(const CParamInfo& timeAxis)
{
    m_info.SetXInfo(timeAxis);
}

void CCurveFromParamOverTime::OnSourceInfoChanged()
{
    if (!m_source)
        return;
    m_info.SetYInfo(m_source->GetInfo());
    m_history.SetDefaultValue(m_source->GetInfo().GetDefault());
}

CCaptureSurfaceFromCurveOverTime::CCaptureSurfaceFromCurveOverTime(const IConstCaptureCurve* source,
                                                                   System::ITimerProvider* timer,
                                                                   const System::IHostClock* clock)
    : TObjectOverTime<const Math::IBinaryFunction&, IConstSurfaceInfo>(timer, clock),
      m_sourceInfoListener(this, &CCaptureSurfaceFromCurveOverTime::OnSourceInfoChanged)
{
    SetSource(source);
    Start(kDefaultRefreshTime);
}

CCaptureSurfaceFromCurveOverTime::~CCaptureSurfaceFromCurveOverTime()
{
    // Detaches without calling Disconnect, which would also notify value-changed while the object
    // is being destroyed.
    if (m_source)
        m_source->GetInfo().GetEventProvider()->RemoveAllListeners(&m_sourceInfoListener);
    m_source = nullptr;
}

void CCaptureSurfaceFromCurveOverTime::SetSource(const IConstCaptureCurve* source)
{
    Disconnect();
    if (!source)
        return;
    m_source = source;
    CopySourceAxes();
    source->GetInfo().GetEventProvider()->AddListener(m_sourceInfoListener);
}

void CCaptureSurfaceFromCurveOverTime::Connect(const IConstCaptureCurve& source)
{
    SetSource(&source);
    ClearHistory();
}

void CCaptureSurfaceFromCurveOverTime::Disconnect()
{
    if (m_source)
        m_source->GetInfo().GetEventProvider()->RemoveAllListeners(&m_sourceInfoListener);
    m_source = nullptr;
    m_history.SetDefaultFunction(Math::CConstantFunction(0.0));
    // Notified last, so that listeners already find no source and a flat zero default. SetSource
    // passes through here too, so they hear this before the new source is in place.
    m_valueChangedEvent.Notify();
}

void CCaptureSurfaceFromCurveOverTime::AddSample(double t)
{
    m_history.AddCurve(m_source->GetValue(), t);
}

void CCaptureSurfaceFromCurveOverTime::OnDurationChanged(const CParamInfo& timeAxis)
{
    m_info.SetXInfo(timeAxis);
    m_valueChangedEvent.Notify();
}

void CCaptureSurfaceFromCurveOverTime::OnSourceInfoChanged()
{
    if (m_source)
        CopySourceAxes();
}

void CCaptureSurfaceFromCurveOverTime::CopySourceAxes()
{
    const IConstCurveInfo& info = m_source->GetInfo();
    // A curve whose y default is -60 gives a flat surface at -60 as the default. The x axis is
    // left alone, as it is time and belongs to OnDurationChanged.
    m_history.SetDefaultFunction(Math::CConstantFunction(info.GetYInfo().GetDefault()));
    m_info.SetYInfo(info.GetXInfo());
    m_info.SetZInfo(info.GetYInfo());
}

}  // namespace Tarsk::DataModel::Objects

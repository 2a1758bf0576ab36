/*
 * Records single numbers over time in a ring and evaluates them as a function of a relative time,
 * interpolating between neighbouring points. SetBufferSize or a read has to supply the ring before
 * AddPoint accepts anything; AddPoint and Evaluate then share its index, mask and count. The
 * search and the stored layout come from SweptRing, and DeSerialize resets the object when the
 * fields read do not describe a usable ring. The same unit registers this type and the swept
 * curves with the objects factory while the program loads.
 */
#include "math/SweptValues.h"

#include <cmath>

#include "core/ObjectsFactory.h"
#include "math/SweptCurvesFunction.h"
#include "math/SweptRing.h"

namespace Tarsk::Math
{

CSweptValues::CSweptValues() = default;

CSweptValues::CSweptValues(const CSweptValues& other) : CSweptValues() { *this = other; }

// Index, mask and count only make sense for the ring they were built with, so they are copied
// together with both vectors.
CSweptValues& CSweptValues::operator=(const CSweptValues& other)
{
    m_defaultValue = other.m_defaultValue;
    m_values = other.m_values;
    m_times = other.m_times;
    m_currentIndex = other.m_currentIndex;
    m_mask = other.m_mask;
    m_pointsCount = other.m_pointsCount;
    m_duration = other.m_duration;
    m_pointsPerSecond = other.m_pointsPerSecond;
    return *this;
}

CSweptValues::~CSweptValues() = default;

IFunction* CSweptValues::Clone() const { return new CSweptValues(*this); }

void CSweptValues::SetBufferSize(uint32_t count)
{
    const int32_t size = SweptRing::SizeFor(count);
    m_values.SetSize(0, true);
    m_times.SetSize(0, true);
    m_values.SetSize(size, true);
    m_times.SetSize(size, true);
    for (int32_t i = 0; i < size; ++i)
    {
        m_values[i] = 0;
        m_times[i] = 0;
    }
    // The size is a power of two, so size - 1 works as a wrap mask: 100 points give 128 slots and
    // mask 127. Default value, duration and rate are not touched.
    m_mask = size - 1;
    // No newest point yet, so the first AddPoint skips the order check and writes slot 0.
    m_currentIndex = -1;
    m_pointsCount = 0;
}

bool CSweptValues::AddPoint(double time, double value)
{
    const int32_t size = m_values.GetSize();
    // A NaN or infinite first time would make every later point look too early.
    if (size == 0 || m_times.GetSize() != size || !std::isfinite(time))
        return false;
    // A repeated time is refused too and leaves the ring as it was; evaluation divides by the gap
    // between neighbouring times.
    if (m_currentIndex != -1 && !(time > m_times[m_currentIndex & m_mask]))
        return false;
    m_currentIndex = (m_currentIndex + 1) & m_mask;
    m_pointsCount = m_pointsCount + 1 < size ? m_pointsCount + 1 : size;
    m_values[m_currentIndex] = value;
    m_times[m_currentIndex] = time;
    // Divides intervals, not points, by the time they span: times 0, 0.5 and 1 give 2 / 1 = 2
    // points per second. In a full ring the span starts at the oldest point still held.
    if (m_pointsCount >= 2)
        m_pointsPerSecond =
            (m_pointsCount - 1) / (time - m_times[(m_currentIndex + 1 - m_pointsCount) & m_mask]);
    return true;
}

// With 10 at time 1 and 20 at time 3, x = -0.5 means time 2.5 and gives 10 + 10 * 1.5 / 2 = 17.5.
// x = -3 lies before the first point and gives the default value, while x >= 0 gives 20 without
// extrapolating.
double CSweptValues::Evaluate(double x) const
{
    const double* values = m_values.GetData();
    const double defaultValue = m_defaultValue;
    return SweptRing::Evaluate(
        x, m_times.GetData(), m_currentIndex, m_pointsCount, m_mask, m_pointsPerSecond,
        [values](int32_t slot) { return values[slot]; }, [defaultValue]() { return defaultValue; });
}

bool CSweptValues::Serialize(Serialization::IWriteDataStream& stream) const
{
    // The writer refers to the member ring instead of copying it, so it must not outlive this
    // call.
    auto writeRing = [](const CRing& ring, const char* element) {
        return SweptRing::TWriter([&ring, element](Serialization::IWriteDataStream& nested) {
            return SweptRing::WriteVector(nested, element, ring.GetSize(),
                                          [&ring](Serialization::IWriteDataStream& s, const char* key, int32_t slot) {
                                              return s.WriteDouble(key, ring[slot]);
                                          });
        });
    };
    bool ok = stream.WriteInt("version", 1);
    ok &= stream.WriteObject("values", writeRing(m_values, "value"));
    ok &= stream.WriteObject("times", writeRing(m_times, "time"));
    ok &= stream.WriteInt("currentIndex", m_currentIndex);
    ok &= stream.WriteInt("mask", m_mask);
    ok &= stream.WriteInt("pointsCount", m_pointsCount);
    ok &= stream.WriteDouble("duration", m_duration);
    ok &= stream.WriteDouble("pointsPerSecond", m_pointsPerSecond);
    ok &= stream.WriteDouble("defaultValue", m_defaultValue);
    return ok;
}

bool CSweptValues::DeSerialize(const Serialization::IReadDataStream& stream)
{
    auto readRing = [](CRing& ring, const char* element) {
        return SweptRing::TReader([&ring, element](const Serialization::IReadDataStream& nested) {
            return SweptRing::ReadVector(
                nested, element, ring.GetSize(), [&ring](int32_t count) { ring.SetSize(count, true); },
                [&ring](const Serialization::IReadDataStream& s, const char* key, int32_t slot) {
                    // Starts from the slot's present number and stores it back only after a
                    // successful read, so a missing entry leaves the slot alone.
                    double value = ring[slot];
                    if (!s.ReadDouble(key, value))
                        return false;
                    ring[slot] = value;
                    return true;
                });
        });
    };

    int32_t version = 0;
    // The version counts towards the result here: a complete stream without it returns false even
    // when the ring itself was read.
    bool ok = stream.ReadInt("version", version);
    auto valuesReader = readRing(m_values, "value");
    ok &= stream.ReadObject("values", valuesReader);
    auto timesReader = readRing(m_times, "time");
    ok &= stream.ReadObject("times", timesReader);
    ok &= SweptRing::ReadOrReset(stream, "currentIndex", m_currentIndex);
    ok &= SweptRing::ReadOrReset(stream, "mask", m_mask);
    ok &= SweptRing::ReadOrReset(stream, "pointsCount", m_pointsCount);
    ok &= SweptRing::ReadOrReset(stream, "duration", m_duration);
    ok &= SweptRing::ReadOrReset(stream, "pointsPerSecond", m_pointsPerSecond);
    ok &= SweptRing::ReadOrReset(stream, "defaultValue", m_defaultValue);

    // Evaluate reads slots through the stored mask without a bounds check, so a mask that does not
    // fit the vectors would reach outside them.
    if (!SweptRing::IsConsistent(m_values.GetSize(), m_times.GetSize(), m_mask, m_currentIndex, m_pointsCount))
    {
        Reset();
        return stream.IsIncremental();
    }
    return ok || stream.IsIncremental();
}

// With no slots left, AddPoint refuses everything until a new ring is supplied. Duration and rate
// are kept.
void CSweptValues::Reset()
{
    m_values.SetSize(0, true);
    m_times.SetSize(0, true);
    m_mask = 0;
    m_currentIndex = 0;
    m_pointsCount = 0;
    m_defaultValue = 0;
}

bool RegisterSweptFunctionTypes(Runtime::CObjectsFactory& registry)
{
    // A pair that is already registered counts as success, because the load-time initialisers of
    // both units can run this function.
    bool ok = Runtime::RegisterObjectType<CSweptValues, IFunction>(registry) ||
              registry.IsRegistered(CSweptValues::kTypeId, IFunction::kTypeId);
    // The && ok comes last so that the curves are registered even when registering the values
    // failed.
    ok = (Runtime::RegisterObjectType<CSweptCurvesFunction, IBinaryFunction>(registry) ||
          registry.IsRegistered(CSweptCurvesFunction::kTypeId, IBinaryFunction::kTypeId)) &&
         ok;
    return ok;
}

bool RegisterSweptFunctionTypes() { return RegisterSweptFunctionTypes(Runtime::CObjectsFactory::GetInstance()); }

namespace
{

// Programs that use the swept values link this unit (its members live here), so the pairs are registered at load.
[[maybe_unused]] const bool sweptValuesTypesRegistered = RegisterSweptFunctionTypes();

}  // namespace

}  // namespace Tarsk::Math

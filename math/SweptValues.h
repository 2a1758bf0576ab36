#pragma once
// The recent history of a value as a curve of time: (time, value) points kept in a power-of-two ring, evaluated at
// a time relative to the newest point (0 = the newest, -2 = two seconds before it) by linear interpolation between
// the two points around it. A model object samples a parameter into it periodically and displays draw it over
// [-duration, 0]. Storing a point and evaluating allocate nothing.
//
// No lock: storing, resizing, reading and evaluating the same object must not overlap; the owner keeps them apart.

#include <cstdint>

#include "core/DynamicVector.h"
#include "math/Function.h"

namespace Tarsk::Runtime
{
class CObjectsFactory;
}

namespace Tarsk::Math
{

class CSweptValues : public virtual IFunction
{
public:
    static constexpr const char* kTypeId = "{852FDB81-5DDA-4440-9598-AF98A8CFBC3D}";

    CSweptValues();
    CSweptValues(const CSweptValues& other);
    CSweptValues& operator=(const CSweptValues& other);
    ~CSweptValues() override;

    // "version", the rings "values" and "times", "currentIndex", "mask", "pointsCount", "duration",
    // "pointsPerSecond" and "defaultValue".
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    const char* GetTypeId() const override { return kTypeId; }
    // x: seconds relative to the newest point. Before the oldest point, or with fewer than two points for x < 0,
    // the default value.
    double Evaluate(double x) const override;
    IFunction* Clone() const override;
    // Rings that read back inconsistent (sizes, mask or indexes that do not fit) reset the whole function and the
    // result is the stream's incremental flag.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    // Starts a new, empty history in a ring sized for count points (see SweptRing::SizeFor).
    void SetBufferSize(uint32_t count);
    // Stores a point; refused (false, nothing changes) when time is not later than the newest point's, is not
    // finite, or when the ring has no slots.
    bool AddPoint(double time, double value);

    void SetDefaultValue(double value) { m_defaultValue = value; }
    double GetDefaultValue() const { return m_defaultValue; }
    // Kept for the owner, which sizes the ring from it; evaluation does not use it.
    void SetDuration(double seconds) { m_duration = seconds; }
    double GetDuration() const { return m_duration; }

    int32_t GetBufferSize() const { return m_values.GetSize(); }
    int32_t GetPointsCount() const { return m_pointsCount; }
    int32_t GetCurrentIndex() const { return m_currentIndex; }
    double GetPointsPerSecond() const { return m_pointsPerSecond; }

private:
    using CRing = Core::TDynamicVector<double, Core::CStepGrowthStrategy, Core::TEqualOperatorCopier<double>>;

    void Reset();

    double m_defaultValue = 0;
    CRing m_values;
    CRing m_times;
    int32_t m_currentIndex = -1;
    int32_t m_mask = 0;
    int32_t m_pointsCount = 0;
    double m_duration = 0;
    double m_pointsPerSecond = 0;
};

// Registers CSweptValues (as IFunction) and CSweptCurvesFunction (as IBinaryFunction); a pair already present keeps
// its first factory. True when both are registered afterwards. Also runs at load in any program that uses either.
bool RegisterSweptFunctionTypes(Runtime::CObjectsFactory& registry);
bool RegisterSweptFunctionTypes();

}  // namespace Tarsk::Math

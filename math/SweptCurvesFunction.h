#pragma once
// The recent history of a curve as a surface: (time, curve) pairs kept in a power-of-two ring; at a relative
// time x (0 = the newest pair, negative looks back) and an abscissa y it interpolates linearly between the two
// recorded curves around x, each evaluated at y. A model object samples a curve into it periodically.
//
// Owns its default function (never null) and every recorded curve. A slot without a curve (a stored null entry
// in a ring that grew on reading) reads as the default function. No lock: the owner keeps storing, resizing,
// reading and evaluating apart.

#include <cstdint>

#include "core/DynamicVector.h"
#include "math/Function.h"
#include "math/SweptValues.h"

namespace Tarsk::Math
{

class CSweptCurvesFunction : public virtual IBinaryFunction
{
public:
    static constexpr const char* kTypeId = "{D4E5AB2C-72BD-446e-BC18-BA7745DCA94A}";

    // An empty ring and a constant default function of value 0.
    CSweptCurvesFunction();
    CSweptCurvesFunction(const CSweptCurvesFunction&) = delete;
    CSweptCurvesFunction& operator=(const CSweptCurvesFunction&) = delete;
    ~CSweptCurvesFunction() override;

    // As the swept values, with the recorded curves and the default function as typed objects.
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    const char* GetTypeId() const override { return kTypeId; }
    double Evaluate(double x, double y) const override;
    // Deep: the clone owns clones of the default function and of every recorded curve.
    IBinaryFunction* Clone() const override;
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    // Deletes every recorded curve and starts a new, empty history sized for count points.
    void SetBufferSize(uint32_t count);
    // Stores a clone of the curve (the slot's previous curve is deleted); refused like a point of the swept values.
    bool AddCurve(const IFunction& curve, double time);
    // Replaces the default function by a clone of the given one.
    void SetDefaultFunction(const IFunction& function);
    const IFunction* GetDefaultFunction() const { return m_defaultFunction; }

    void SetDuration(double seconds) { m_duration = seconds; }
    double GetDuration() const { return m_duration; }

    int32_t GetBufferSize() const { return m_curves.GetSize(); }
    int32_t GetPointsCount() const { return m_pointsCount; }
    double GetPointsPerSecond() const { return m_pointsPerSecond; }
    // The curve recorded in a slot (null when the slot holds none or is out of range).
    const IFunction* GetCurve(int32_t slot) const;

private:
    using CCurves = Core::TDynamicVector<IFunction*, Core::CStepGrowthStrategy, Core::TEqualOperatorCopier<IFunction*>>;
    using CTimes = Core::TDynamicVector<double, Core::CStepGrowthStrategy, Core::TEqualOperatorCopier<double>>;

    void DeleteCurves();
    bool ReadCurves(const Serialization::IReadDataStream& stream);
    bool ReadDefaultFunction(const Serialization::IReadDataStream& stream);
    void Reset();

    IFunction* m_defaultFunction;
    CCurves m_curves;
    CTimes m_times;
    int32_t m_currentIndex = -1;
    int32_t m_mask = 0;
    int32_t m_pointsCount = 0;
    double m_duration = 0;
    double m_pointsPerSecond = 0;
};

}  // namespace Tarsk::Math

#pragma once
// The static part of the distortion as curves of one variable: one half-wave curve with two break points and
// rounded knees, the asymmetric pair of halves, and the full transfer function (curve, rectification,
// quantisation and the blend with the input). The distortion core evaluates the transfer function on every
// shaped sample and publishes the same objects as its display curves, so evaluation never allocates and the
// objects are plain values that clone and store like every other function object.

#include <cmath>
#include <cstdint>

#include "dsp/DoublePair.h"
#include "math/Function.h"

namespace PluginsFilters
{
namespace Fulminor
{

// One half-wave: slope downRatio from the origin to the lower break point, midRatio between the break points,
// upRatio above the upper one; quadratic knees of half-width downKnee and upKnee join the segments with equal
// value and slope. The defaults describe the identity.
class CWaveShapingFunction : public virtual Tarsk::Math::IFunction
{
public:
    static constexpr const char* kTypeId = "{F85A01EE-14A2-433e-B0B0-1C0D7E087306}";

    CWaveShapingFunction();
    CWaveShapingFunction(const CWaveShapingFunction& other) = default;
    CWaveShapingFunction& operator=(const CWaveShapingFunction& other) = default;

    // The nine values "upKnee", "downKnee", "xUp", "yUp", "upRatio", "midRatio", "xDown", "yDown", "downRatio".
    bool Serialize(Tarsk::Serialization::IWriteDataStream& stream) const override;
    const char* GetTypeId() const override { return kTypeId; }
    double Evaluate(double x) const override
    {
        double t = x - m_xUp;
        if (t >= m_upKnee)
            return m_yUp + m_upRatio * t;
        if (t >= -m_upKnee)
            return m_yUp + m_upLinear * t + m_upQuadratic * (t * t / m_upKnee + m_upKnee);
        t = x - m_xDown;
        if (t >= m_downKnee)
            return m_yDown + m_midRatio * t;
        if (t >= -m_downKnee)
            return m_yDown + m_downLinear * t + m_downQuadratic * (t * t / m_downKnee + m_downKnee);
        return m_downRatio * x;
    }
    Tarsk::Math::IFunction* Clone() const override { return new CWaveShapingFunction(*this); }
    // True when all nine values were read; missing ones keep their value. The knee terms follow the slopes.
    bool DeSerialize(const Tarsk::Serialization::IReadDataStream& stream) override;

    // The curve through (xDown, yDown) and (xUp, yUp) that reaches yMax at 1. Inputs of points off the
    // diagonal are scaled by the drive factor; smooth (0 to 1) sets the knee widths.
    void SetPoints(double xDown, double yDown, double xUp, double yUp, double smooth, double drive, double yMax);

    double GetUpKnee() const { return m_upKnee; }
    double GetDownKnee() const { return m_downKnee; }
    double GetXUp() const { return m_xUp; }
    double GetYUp() const { return m_yUp; }
    double GetUpRatio() const { return m_upRatio; }
    double GetMidRatio() const { return m_midRatio; }
    double GetXDown() const { return m_xDown; }
    double GetYDown() const { return m_yDown; }
    double GetDownRatio() const { return m_downRatio; }
    // Every value the same to the bit: both evaluate alike everywhere.
    bool IsSameAs(const CWaveShapingFunction& other) const;

private:
    void UpdateKneeCoefficients();

    double m_upKnee = 0;
    double m_downKnee = 0;
    double m_xUp = 1;
    double m_yUp = 1;
    double m_upRatio = 1;
    double m_midRatio = 1;
    double m_xDown = 1;
    double m_yDown = 0;
    double m_downRatio = 1;
    // Derived from the slopes, never stored.
    double m_upQuadratic = 0;
    double m_upLinear = 1;
    double m_downQuadratic = 0;
    double m_downLinear = 1;
};

// A positive half for x >= 0 and a negative half mirrored through the origin for the rest.
class CAsymWaveShapingFunction : public virtual Tarsk::Math::IFunction
{
public:
    static constexpr const char* kTypeId = "{F1C8A05E-D89E-4400-85C0-5983F727E7AF}";

    CAsymWaveShapingFunction() = default;
    CAsymWaveShapingFunction(const CAsymWaveShapingFunction& other) = default;
    CAsymWaveShapingFunction& operator=(const CAsymWaveShapingFunction& other) = default;

    // "positiveFunction", then "negativeFunction", as nested objects.
    bool Serialize(Tarsk::Serialization::IWriteDataStream& stream) const override;
    const char* GetTypeId() const override { return kTypeId; }
    double Evaluate(double x) const override
    {
        if (x >= 0)
            return m_positive.Evaluate(x);
        return -m_negative.Evaluate(-x);
    }
    Tarsk::Math::IFunction* Clone() const override { return new CAsymWaveShapingFunction(*this); }
    // Reads both halves; the answer is that of the negative half.
    bool DeSerialize(const Tarsk::Serialization::IReadDataStream& stream) override;

    bool IsSameAs(const CAsymWaveShapingFunction& other) const
    {
        return m_positive.IsSameAs(other.m_positive) && m_negative.IsSameAs(other.m_negative);
    }

    CWaveShapingFunction& GetPositive() { return m_positive; }
    const CWaveShapingFunction& GetPositive() const { return m_positive; }
    CWaveShapingFunction& GetNegative() { return m_negative; }
    const CWaveShapingFunction& GetNegative() const { return m_negative; }

private:
    CWaveShapingFunction m_positive;
    CWaveShapingFunction m_negative;
};

// The curve, then rectification of negative outputs, quantisation to 1 / maxValue steps, and a geometric
// blend with the input by the exponent p (1: the processed curve, 0: the input).
class CTransferFunction : public virtual Tarsk::Math::IFunction
{
public:
    static constexpr const char* kTypeId = "{97DFF935-BDCD-4e40-AE60-1457A78D9611}";
    // The step count that switches quantisation off.
    static constexpr double kNoQuantization = -2147483648.0;

    CTransferFunction() = default;
    CTransferFunction(const CTransferFunction& other) = default;
    CTransferFunction& operator=(const CTransferFunction& other) = default;

    // "responseCurve" as a nested object, then "rectify" and "maxValue".
    bool Serialize(Tarsk::Serialization::IWriteDataStream& stream) const override;
    const char* GetTypeId() const override { return kTypeId; }
    double Evaluate(double x) const override { return Shape(x); }
    // Evaluate without the virtual call, forced inline: the distortion core calls it on every shaped sample.
    __attribute__((always_inline)) double Shape(double x) const
    {
        double u = m_responseCurve.Evaluate(x);
        if (!(u >= 0))
            u *= rectify;
        // A step count of 0 or NaN (only possible from stored data) would divide by zero: treated as off.
        if (maxValue != kNoQuantization && maxValue != 0 && maxValue == maxValue)
            u = Quantize(u, maxValue);

        const double p = exponent;
        // The blend at its two ends, with the same results as the general form (signs of zeros included).
        if (p == 1.0)
            return u >= 0 ? std::fabs(u) : u;
        if (p == 0.0)
            return x >= 0 ? std::fabs(x) : x;
        const double sx = x >= 0 ? 1.0 : -1.0, su = u >= 0 ? 1.0 : -1.0;
        return std::pow(std::fabs(u), p) * std::pow(std::fabs(x), 1.0 - p) * (sx + p * (su - sx));
    }
    Tarsk::Math::IFunction* Clone() const override { return new CTransferFunction(*this); }
    // Shape at exponent 1 on a run of channel pairs, both lanes at once with masks in place of branches:
    // each sample takes the operations Shape would take. Only for a curve without knees and without
    // quantisation; false, changing nothing, for any other settings.
    bool ShapePairsAtFullBlend(Tarsk::Audio::DSP::DoublePair* samples, int32_t count) const;
    // Whether Shape at exponent 1 hands every finite input back unchanged (zeros as +0): both halves the
    // diagonal through (0, 0) and (1, 1) with unit slopes and no knees, no rectification, no quantisation.
    // Other curves that happen to be the diagonal are left to the general path: their break points are not
    // exact in every rounding.
    bool IsIdentityAtFullBlend() const;
    // The curve and the three fields the same to the bit: both shape alike.
    bool IsSameAs(const CTransferFunction& other) const;
    // Reads all three; the answer is that of "maxValue". The blend exponent is not stored.
    bool DeSerialize(const Tarsk::Serialization::IReadDataStream& stream) override;

    // round(u * steps) / steps, halves away from zero. Products beyond the 32-bit range saturate, NaN gives 0.
    static double Quantize(double u, double steps);

    CAsymWaveShapingFunction& GetResponseCurve() { return m_responseCurve; }
    const CAsymWaveShapingFunction& GetResponseCurve() const { return m_responseCurve; }

    // Fields the distortion core writes directly while processing.
    double rectify = 1;
    double maxValue = kNoQuantization;
    double exponent = 1;

private:
    CAsymWaveShapingFunction m_responseCurve;
};

}  // namespace Fulminor
}  // namespace PluginsFilters

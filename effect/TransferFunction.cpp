/*
 * Works out the slopes and knee terms of the shaping curves, stores and compares them, and runs
 * the transfer function over pairs of channels. Settings enter through SetPoints or DeSerialize,
 * and both end by recomputing the knee terms that Evaluate relies on. ShapePairsAtFullBlend is the
 * branch-free counterpart of Shape for simple settings; when it answers false the samples are
 * untouched and still need the general path. Arithmetic changed in Evaluate or Shape has to change
 * here as well, or the two paths give different samples.
 */
#include "effect/TransferFunction.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "core/DataStream.h"

namespace PluginsFilters
{
namespace Fulminor
{

using Tarsk::Serialization::IReadDataStream;
using Tarsk::Serialization::IWriteDataStream;

namespace
{

// Both zeros count as positive; NaN compares false and gets -1.
double Sign(double v)
{
    return v >= 0 ? 1.0 : -1.0;
}

using Tarsk::Audio::DSP::DoublePair;
using Tarsk::Audio::DSP::Int64Pair;

DoublePair Both(double v)
{
    return DoublePair{v, v};
}

// Lane by lane: a where the mask is set, b elsewhere.
DoublePair Select(Int64Pair mask, DoublePair a, DoublePair b)
{
    // The casts reinterpret bits and convert nothing, so each mask lane must be all ones or all
    // zeros, as a vector comparison yields. Signed zeros and NaN pass through intact.
    return (DoublePair)(((Int64Pair)a & mask) | ((Int64Pair)b & ~mask));
}

// A half-wave without knees on two lanes: the segments of CWaveShapingFunction::Evaluate whose knee
// branches a knee of 0 never reaches.
struct CHalfWavePair
{
    // Copies the curve's values into both lanes once, so later changes to the curve do not reach
    // this object.
    explicit CHalfWavePair(const CWaveShapingFunction& f)
        : xUp(Both(f.GetXUp())),
          yUp(Both(f.GetYUp())),
          upRatio(Both(f.GetUpRatio())),
          upKnee(Both(f.GetUpKnee())),
          xDown(Both(f.GetXDown())),
          yDown(Both(f.GetYDown())),
          midRatio(Both(f.GetMidRatio())),
          downKnee(Both(f.GetDownKnee())),
          downRatio(Both(f.GetDownRatio()))
    {
    }

    DoublePair Evaluate(DoublePair x) const
    {
        const DoublePair up = x - xUp;
        const DoublePair down = x - xDown;
        const DoublePair upper = yUp + upRatio * up;
        const DoublePair middle = yDown + midRatio * down;
        const DoublePair lower = downRatio * x;
        // All three lines are computed and the masks pick one, the upper segment taking precedence
        // as in the scalar code. NaN fails both comparisons and comes out of the lower line, still
        // NaN.
        return Select((Int64Pair)(up >= upKnee), upper, Select((Int64Pair)(down >= downKnee), middle, lower));
    }

    DoublePair xUp, yUp, upRatio, upKnee, xDown, yDown, midRatio, downKnee, downRatio;
};

}  // namespace

// ---- CWaveShapingFunction ------------------------------------------------------------------------------------

CWaveShapingFunction::CWaveShapingFunction()
{
    UpdateKneeCoefficients();
}

bool CWaveShapingFunction::Serialize(IWriteDataStream& stream) const
{
    bool ok = stream.WriteDouble("upKnee", m_upKnee);
    // The call stands before "&& ok" so that a failed write does not skip the values after it.
    ok = stream.WriteDouble("downKnee", m_downKnee) && ok;
    ok = stream.WriteDouble("xUp", m_xUp) && ok;
    ok = stream.WriteDouble("yUp", m_yUp) && ok;
    ok = stream.WriteDouble("upRatio", m_upRatio) && ok;
    ok = stream.WriteDouble("midRatio", m_midRatio) && ok;
    ok = stream.WriteDouble("xDown", m_xDown) && ok;
    ok = stream.WriteDouble("yDown", m_yDown) && ok;
    ok = stream.WriteDouble("downRatio", m_downRatio) && ok;
    return ok;
}

bool CWaveShapingFunction::DeSerialize(const IReadDataStream& stream)
{
    bool ok = stream.ReadDouble("upKnee", m_upKnee);
    ok = stream.ReadDouble("downKnee", m_downKnee) && ok;
    ok = stream.ReadDouble("xUp", m_xUp) && ok;
    ok = stream.ReadDouble("yUp", m_yUp) && ok;
    ok = stream.ReadDouble("upRatio", m_upRatio) && ok;
    ok = stream.ReadDouble("midRatio", m_midRatio) && ok;
    ok = stream.ReadDouble("xDown", m_xDown) && ok;
    ok = stream.ReadDouble("yDown", m_yDown) && ok;
    ok = stream.ReadDouble("downRatio", m_downRatio) && ok;
    // Runs even after an incomplete read, because some slopes may already have changed.
    UpdateKneeCoefficients();
    return ok;
}

namespace
{

// Unlike ==, this tells +0 from -0 and finds a NaN equal to itself when the bits match.
bool SameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

}  // namespace

bool CWaveShapingFunction::IsSameAs(const CWaveShapingFunction& other) const
{
    return SameBits(m_upKnee, other.m_upKnee) && SameBits(m_downKnee, other.m_downKnee) &&
           SameBits(m_xUp, other.m_xUp) && SameBits(m_yUp, other.m_yUp) && SameBits(m_upRatio, other.m_upRatio) &&
           SameBits(m_midRatio, other.m_midRatio) && SameBits(m_xDown, other.m_xDown) &&
           SameBits(m_yDown, other.m_yDown) && SameBits(m_downRatio, other.m_downRatio) &&
           SameBits(m_upQuadratic, other.m_upQuadratic) && SameBits(m_upLinear, other.m_upLinear) &&
           SameBits(m_downQuadratic, other.m_downQuadratic) && SameBits(m_downLinear, other.m_downLinear);
}

void CWaveShapingFunction::SetPoints(double xDown, double yDown, double xUp, double yUp, double smooth,
                                     double drive, double yMax)
{
    // Points on the diagonal stay where they are, so that an identity curve stays the identity under drive.
    double lowerX = xDown != yDown ? xDown * drive : xDown;
    double lowerY = yDown;
    double upperX = xUp != yUp ? xUp * drive : xUp;
    double upperY = yUp;
    // Drive moves only off-diagonal points, so the lower one can overtake the upper. With drive 2,
    // (0.4, 0.2) goes to x = 0.8 while (0.5, 0.5) stays; after the exchange the lower point is
    // (0.5, 0.5) and the upper (0.8, 0.2).
    if (lowerX > upperX)
    {
        const double x = lowerX, y = lowerY;
        lowerX = upperX;
        lowerY = upperY;
        upperX = x;
        upperY = y;
    }

    m_xDown = lowerX;
    m_yDown = lowerY;
    m_xUp = upperX;
    m_yUp = upperY;
    // A lower point at x = 0 has no segment beneath it, and two points at the same x have none
    // between them; slope 1 avoids the division by zero.
    m_downRatio = lowerX != 0 ? lowerY / lowerX : 1.0;
    m_midRatio = upperX != lowerX ? (upperY - lowerY) / (upperX - lowerX) : 1.0;
    // An upper point at x = 1 (also one that got there by the exchange above) leaves no room for a slope
    // towards yMax; it would divide by zero and turn full-scale input into NaN.
    m_upRatio = xUp != 1.0 && upperX != 1.0 ? (yMax - upperY) / (1.0 - upperX) : m_midRatio;

    const double halfDistance = (upperX - lowerX) * 0.5;
    const double upKnee = (1.0 - upperX) * smooth;
    const double downKnee = smooth * lowerX;
    // Each knee is held to half the distance between the points, so the two cannot overlap. For
    // points at 0.5 and 0.8 with smooth 0.5, the upper knee is 0.1, while the lower would be 0.25
    // and is cut to 0.15.
    m_upKnee = upKnee < halfDistance ? upKnee : halfDistance;
    m_downKnee = downKnee < halfDistance ? downKnee : halfDistance;
    UpdateKneeCoefficients();
}

// Must follow every change of a slope. The knee width is left to Evaluate. With slopes 1 below and
// 3 above, the quadratic term is 0.5 and the linear 2; for a knee of 0.1 the offset from yUp is
// 0.3 at t = 0.1 and -0.1 at t = -0.1, just where the straight segments are.
void CWaveShapingFunction::UpdateKneeCoefficients()
{
    m_upQuadratic = (m_upRatio - m_midRatio) * 0.25;
    m_upLinear = (m_midRatio + m_upRatio) * 0.5;
    m_downQuadratic = (m_midRatio - m_downRatio) * 0.25;
    m_downLinear = (m_downRatio + m_midRatio) * 0.5;
}

// ---- CAsymWaveShapingFunction --------------------------------------------------------------------------------

bool CAsymWaveShapingFunction::Serialize(IWriteDataStream& stream) const
{
    bool ok = stream.WriteObject("positiveFunction", m_positive);
    ok = stream.WriteObject("negativeFunction", m_negative) && ok;
    return ok;
}

bool CAsymWaveShapingFunction::DeSerialize(const IReadDataStream& stream)
{
    stream.ReadObject("positiveFunction", m_positive);
    return stream.ReadObject("negativeFunction", m_negative);
}

// ---- CTransferFunction ---------------------------------------------------------------------------------------

double CTransferFunction::Quantize(double u, double steps)
{
    // The cast below truncates towards zero, so half a step is added away from zero first: u =
    // -0.4 with 4 steps gives -1.6, then -2.1, then -2, and returns -0.5. Steps must not be 0,
    // which Shape checks before calling.
    const double scaled = steps * u + 0.5 * Sign(u);
    // Converting NaN or an out-of-range double to an integer is undefined in C++, so those cases
    // are settled before the cast.
    int32_t q;
    if (scaled != scaled)
        q = 0;
    else if (scaled >= 2147483647.0)
        q = INT32_MAX;
    else if (scaled <= -2147483648.0)
        q = INT32_MIN;
    else
        q = static_cast<int32_t>(scaled);
    return double(q) / steps;
}

// The exponent is not checked here; the caller must know it is 1. The count is in pairs, not
// single samples.
bool CTransferFunction::ShapePairsAtFullBlend(DoublePair* samples, int32_t count) const
{
    const CWaveShapingFunction& positive = m_responseCurve.GetPositive();
    const CWaveShapingFunction& negative = m_responseCurve.GetNegative();
    if (positive.GetUpKnee() != 0 || positive.GetDownKnee() != 0 || negative.GetUpKnee() != 0 ||
        negative.GetDownKnee() != 0)
        return false;
    // The same condition by which Shape decides to quantise; the two must stay in step.
    if (maxValue != kNoQuantization && maxValue != 0 && maxValue == maxValue)
        return false;
    const CHalfWavePair up(positive), down(negative);
    const DoublePair zero = Both(0.0), factor = Both(rectify);
    const Int64Pair magnitude = {0x7FFFFFFFFFFFFFFFll, 0x7FFFFFFFFFFFFFFFll};
    for (int32_t k = 0; k < count; ++k)
    {
        const DoublePair x = samples[k];
        // The response curve: the positive half from +-0 up, the mirrored negative half below and for NaN.
        DoublePair u = Select((Int64Pair)(x >= zero), up.Evaluate(x), -down.Evaluate(-x));
        // NaN gives a clear mask and is multiplied by the factor, as the negated test in Shape
        // does.
        const Int64Pair rising = (Int64Pair)(u >= zero);
        u = Select(rising, u, u * factor);
        // The blend at exponent 1: non-negative values as their magnitude (+0 for -0).
        const Int64Pair nonNegative = (Int64Pair)(u >= zero);
        // The mask is taken afresh because rectification can change the sign: with a factor of 0,
        // -0.3 becomes -0, which counts as non-negative and leaves as +0.
        samples[k] = Select(nonNegative, (DoublePair)((Int64Pair)u & magnitude), u);
    }
    return true;
}

namespace
{

// y = x: every finite input x that a float holds goes through Evaluate unchanged. Above 1 the upper line
// takes 1 + (x - 1), and x - 1 is exact (or, beyond 2^53, rounds back to x, which 1 + x does too); below it
// 0 + 1 * x and 1 * x.
bool IsDiagonal(const CWaveShapingFunction& f)
{
    // SetPoints with (0, 0) and (1, 1) passes for any finite drive and smooth. A
    // default-constructed curve does not, since its xDown is 1.
    return f.GetXUp() == 1.0 && f.GetYUp() == 1.0 && f.GetXDown() == 0.0 && f.GetYDown() == 0.0 &&
           f.GetUpRatio() == 1.0 && f.GetMidRatio() == 1.0 && f.GetDownRatio() == 1.0 && f.GetUpKnee() == 0.0 &&
           f.GetDownKnee() == 0.0;
}

}  // namespace

bool CTransferFunction::IsSameAs(const CTransferFunction& other) const
{
    // The exponent counts here although Serialize leaves it out, so two objects with equal stored
    // data can still differ.
    return m_responseCurve.IsSameAs(other.m_responseCurve) && SameBits(rectify, other.rectify) &&
           SameBits(maxValue, other.maxValue) && SameBits(exponent, other.exponent);
}

bool CTransferFunction::IsIdentityAtFullBlend() const
{
    // Must match the quantisation test in Shape, or samples that should be stepped would be passed
    // through.
    const bool quantized = maxValue != kNoQuantization && maxValue != 0 && maxValue == maxValue;
    return !quantized && rectify == 1.0 && IsDiagonal(m_responseCurve.GetPositive()) &&
           IsDiagonal(m_responseCurve.GetNegative());
}

bool CTransferFunction::Serialize(IWriteDataStream& stream) const
{
    bool ok = stream.WriteObject("responseCurve", m_responseCurve);
    ok = stream.WriteDouble("rectify", rectify) && ok;
    ok = stream.WriteDouble("maxValue", maxValue) && ok;
    return ok;
}

// The exponent keeps the value it had before the load, which is 1 in a new object.
bool CTransferFunction::DeSerialize(const IReadDataStream& stream)
{
    stream.ReadObject("responseCurve", m_responseCurve);
    stream.ReadDouble("rectify", rectify);
    return stream.ReadDouble("maxValue", maxValue);
}

}  // namespace Fulminor
}  // namespace PluginsFilters

#pragma once
// Linear gain of a cascade of second-order sections with an optional first-order stage, as a curve of
// frequency in Hz. The Butterworth blocks fill it from their cascade when outputs are refreshed.

#include <cstdint>

#include "core/DynamicVector.h"
#include "dsp/BiquadFiltersCascadeProc.h"
#include "dsp/BiquadFrequencyResponse.h"
#include "dsp/MonoQuadFrequencyResponse.h"
#include "math/Function.h"

namespace Tarsk::Audio::DSP::Functions
{

// Stored as "biquads" (a nested object: "filterCount", then "filter0", "filter1", ... each holding one
// section's values), "useOddStage" and "oddFilter" (a nested first-order section). The default cascade has
// no section and no first-order stage: it is 1 everywhere.
class CFilterCascadeGainResponse : public virtual Math::IFunction
{
public:
    static constexpr const char* kTypeId = "{72AD14F5-FAB4-49ca-ADF7-1D4E49DA19FF}";
    // Stored section counts beyond this are refused as corrupt rather than allocated.
    static constexpr int32_t kMaxStoredSections = 1024;

    using CSections = Core::TDynamicVector<CBiquadGain>;

    CFilterCascadeGainResponse() = default;
    CFilterCascadeGainResponse(const CFilterCascadeGainResponse& other) = default;
    CFilterCascadeGainResponse& operator=(const CFilterCascadeGainResponse& other) = default;

    // True only when every value and every section was written.
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    const char* GetTypeId() const override { return kTypeId; }
    // The first-order stage's gain (when in use) times every section's gain, in order.
    double Evaluate(double x) const override;
    Math::IFunction* Clone() const override { return new CFilterCascadeGainResponse(*this); }
    // Missing values take their defaults on a complete stream and stay on an incremental one. True when
    // "biquads", "useOddStage" and "oddFilter" were all read, otherwise the stream's incremental flag.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    // The inverse of the rate (0 for a rate of 0) into the first-order stage and every section.
    void SetSampleRate(double sampleRate);
    // Takes the active sections, the odd flag and the first-order coefficients of a cascade; sections share
    // the first-order stage's inverse sample rate. Answers whether anything changed. Storage only grows, so
    // that a cascade reserved for its largest order is followed without allocating.
    bool UpdateFromCascade(const Algorithm::BiquadFiltersCascadeProc<double>& cascade);

    int32_t GetSectionsCount() const { return m_biquads.GetSize(); }
    // Sections added are pass-through ones; storage may shrink.
    void SetSectionsCount(int32_t count);
    // Storage for at least count sections; the count stays.
    void ReserveSections(int32_t count);
    CBiquadGain& GetSection(int32_t index) { return m_biquads[index]; }
    const CBiquadGain& GetSection(int32_t index) const { return m_biquads[index]; }

    bool UsesOddStage() const { return m_useOddStage; }
    void SetUseOddStage(bool use) { m_useOddStage = use; }
    CMonoQuadGain& GetOddFilter() { return m_oddFilter; }
    const CMonoQuadGain& GetOddFilter() const { return m_oddFilter; }

private:
    // Resizes keeping the first sections; every section gained is a pass-through one.
    void ResizeSections(int32_t count, bool allowShrink);

    CSections m_biquads;
    bool m_useOddStage = false;
    CMonoQuadGain m_oddFilter;
};

}  // namespace Tarsk::Audio::DSP::Functions

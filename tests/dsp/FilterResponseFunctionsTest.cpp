// Response curves of sections, cascades and combs: their values against a direct complex evaluation, their
// stored forms and reading rules, and their registration.

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>

#include <gtest/gtest.h>

#include "core/EmptyDataObject.h"
#include "core/ObjectsFactory.h"
#include "core/TypeSerializer.h"
#include "core/XmlDataObject.h"
#include "dsp/BiquadFrequencyResponse.h"
#include "dsp/CombFilterFrequencyResponse.h"
#include "dsp/DspObjectTypes.h"
#include "dsp/FilterCascadeGainResponse.h"
#include "dsp/MonoQuadFrequencyResponse.h"
#include "tests/core/SerializationTestSupport.h"

namespace
{

using namespace Tarsk::Audio::DSP::Functions;
using SerializationTest::CFlaggedReadStream;
using Tarsk::Audio::DSP::Algorithm::BiquadFiltersCascadeProc;
using Tarsk::Audio::DSP::Algorithm::CBiquadCoefficients;
using Tarsk::Math::IFunction;
using Tarsk::Serialization::CEmptyDataObject;
using Tarsk::Serialization::CXmlDataObject;

constexpr double kResponsePi = std::numbers::pi;

// H(e^jw) of the section in its added-feedback form.
std::complex<double> SectionResponse(const CBiquadCoefficients& c, double f)
{
    // f is the frequency as a fraction of the sample rate, so z1 is the phase turn of a one-sample
    // delay.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kResponsePi * f);
    const std::complex<double> z2 = z1 * z1;
    // c1 and c2 are added back in the filter's recursion, which is why they are subtracted in the
    // denominator.
    return (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 - c.c1 * z1 - c.c2 * z2);
}

CBiquadGain MakeGain(const CBiquadCoefficients& c, double invSampleRate)
{
    CBiquadGain gain;
    gain.SetCoefficients(c);
    gain.SetInvSampleRate(invSampleRate);
    return gain;
}

// A resonant low-pass-like section with poles well inside the unit circle.
const CBiquadCoefficients kSection{0.2, 0.3, -0.1, 1.1, -0.5};

TEST(FilterResponseFunctions, DefaultsAreTheDocumentedNeutralResponses)
{
    const double xs[] = {0.0, 1000.0, 1e9};
    // Both passes must give the same answers: a neutral response does not depend on whether a
    // sample rate is known, nor on x lying above Nyquist.
    for (double inv : {0.0, 1.0 / 48000.0})
    {
        CBiquadGain gain;
        CBiquadPhaseShift phase;
        CMonoQuadGain monoGain;
        CCombFilterGain comb;
        CFilterCascadeGainResponse cascade;
        gain.SetInvSampleRate(inv);
        phase.SetInvSampleRate(inv);
        monoGain.SetInvSampleRate(inv);
        comb.SetInvSampleRate(inv);
        // The cascade takes the rate itself while the others take its inverse. An unknown rate is
        // 0 in both forms, so it is passed on directly instead of being inverted.
        cascade.SetSampleRate(inv == 0.0 ? 0.0 : 48000.0);
        for (double x : xs)
        {
            EXPECT_DOUBLE_EQ(gain.Evaluate(x), 1.0) << x;
            EXPECT_DOUBLE_EQ(phase.Evaluate(x), 0.0) << x;
            // The first-order stage defaults to b0 = 0, unlike the second-order section.
            EXPECT_DOUBLE_EQ(monoGain.Evaluate(x), 0.0) << x;
            EXPECT_DOUBLE_EQ(comb.Evaluate(x), 1.0) << x;
            EXPECT_DOUBLE_EQ(cascade.Evaluate(x), 1.0) << x;
        }
    }
}

TEST(FilterResponseFunctions, SectionGainAndPhaseMatchTheTransferFunctionUpToNyquist)
{
    const double rate = 48000.0;
    CBiquadGain gain = MakeGain(kSection, 1.0 / rate);
    CBiquadPhaseShift phase;
    phase.SetCoefficients(kSection);
    phase.SetInvSampleRate(1.0 / rate);
    // Steps of 997 Hz visit 0 to 23928 Hz and mostly avoid round fractions of the sample rate.
    for (double x = 0.0; x <= rate / 2; x += 997.0)
    {
        const std::complex<double> h = SectionResponse(kSection, x / rate);
        EXPECT_NEAR(gain.Evaluate(x), std::abs(h), 1e-12 * std::abs(h)) << x;
        // The phase is the lag in turns, unwrapped only by the difference of two lags in [0, 1).
        const double lagTurns = -std::arg(h) / (2.0 * kResponsePi);
        const double shift = phase.Evaluate(x);
        EXPECT_GT(shift, -1.0);
        EXPECT_LT(shift, 1.0);
        // The remainder drops whole turns, since the two values may differ by one: a shift of 0.9
        // and a lag of -0.1 describe the same angle.
        EXPECT_NEAR(std::remainder(shift - lagTurns, 1.0), 0.0, 1e-9) << x;
    }
    // Above Nyquist the gain reads as at Nyquist and the phase as 0.
    EXPECT_DOUBLE_EQ(gain.Evaluate(0.7 * rate), gain.Evaluate(0.5 * rate));
    EXPECT_DOUBLE_EQ(phase.Evaluate(0.7 * rate), 0.0);
}

TEST(FilterResponseFunctions, FirstOrderSectionAtAQuarterOfTheSampleRate)
{
    CMonoQuadGain gain;
    CMonoQuadPhaseShift phase;
    gain.SetCoefficients(1.0, 0.0, 0.5);
    phase.SetCoefficients(1.0, 0.0, 0.5);
    gain.SetInvSampleRate(1.0 / 1000.0);
    phase.SetInvSampleRate(1.0 / 1000.0);
    // At a quarter of the sample rate the one-sample delay is -j, so H = 1 / (1 + 0.5j) and the
    // gain is 1 / sqrt(1.25).
    EXPECT_NEAR(gain.Evaluate(250.0), 1.0 / std::sqrt(1.25), 1e-12);
    EXPECT_NEAR(gain.Evaluate(250.0), 0.8944, 1e-4);
    // The numerator has lag 0 and the denominator, at an angle of 0.0738 turns, has lag 0.9262.
    // The result is their difference and is not wrapped, so it reads -0.9262 and not the
    // equivalent 0.0738.
    EXPECT_NEAR(phase.Evaluate(250.0), -0.9262, 1e-4);
    // Above Nyquist: the gain at pi, the phase 0.
    EXPECT_NEAR(gain.Evaluate(700.0), 1.0 / 1.5, 1e-12);
    EXPECT_DOUBLE_EQ(phase.Evaluate(700.0), 0.0);
}

TEST(FilterResponseFunctions, WithoutSampleRateEveryKindAnswersItsDcResponse)
{
    CBiquadGain gain = MakeGain(kSection, 0.0);
    // For this section the DC gain is 0.4 / 0.4 = 1: the feed-forward terms add up to 0.4, and 1 -
    // 1.1 + 0.5 is 0.4 as well.
    const double dc = std::abs(SectionResponse(kSection, 0.0));
    EXPECT_NEAR(gain.Evaluate(12345.0), dc, 1e-12);

    CBiquadPhaseShift positive;
    positive.SetCoefficients(kSection);
    EXPECT_DOUBLE_EQ(positive.Evaluate(12345.0), 0.0);
    // A negative DC gain is half a turn behind.
    CBiquadPhaseShift negative;
    negative.SetCoefficients({-0.5, 0.0, 0.0, 0.0, 0.0});
    EXPECT_DOUBLE_EQ(negative.Evaluate(12345.0), 0.5);

    CMonoQuadGain mono;
    mono.SetCoefficients(1.0, 1.0, 0.5);
    // (1 + 1) / (1 - 0.5) = 4, whatever frequency is asked for.
    EXPECT_NEAR(mono.Evaluate(999.0), 4.0, 1e-12);
}

TEST(FilterResponseFunctions, CombPeaksAndNotches)
{
    CCombFilterGain comb;
    // Dry 1, wet 1 and a delay of 10 samples. At 1000 Hz that is 10 ms, so peaks lie at multiples
    // of 100 Hz, where both parts add to 2, and notches halfway between, where they cancel.
    comb.Set(1.0, 1.0, 10.0);
    comb.SetInvSampleRate(1.0 / 1000.0);
    EXPECT_NEAR(comb.Evaluate(0.0), 2.0, 1e-12);
    EXPECT_NEAR(comb.Evaluate(50.0), 0.0, 1e-7);
    // No Nyquist limit: the response repeats every 100 Hz, far beyond the sample rate.
    EXPECT_NEAR(comb.Evaluate(100000.0), 2.0, 1e-9);
    // 30 Hz turns by 30 * 10 / 1000 = 0.3 of a cycle during the delay.
    EXPECT_NEAR(comb.Evaluate(30.0), std::abs(1.0 + std::polar(1.0, -2.0 * kResponsePi * 0.3)), 1e-12);
}

TEST(FilterResponseFunctions, CascadeIsTheProductOfItsStagesAndClonesDeeply)
{
    CFilterCascadeGainResponse cascade;
    cascade.SetSectionsCount(2);
    cascade.GetSection(0).SetCoefficients(kSection);
    cascade.GetSection(1).SetCoefficients({0.5, -0.2, 0.1, 0.3, -0.2});
    cascade.SetUseOddStage(true);
    cascade.GetOddFilter().SetCoefficients(0.4, 0.4, 0.2);
    cascade.SetSampleRate(48000.0);

    // Clone hands over a new object that the caller must delete.
    std::unique_ptr<IFunction> clone(cascade.Clone());
    for (double x : {0.0, 440.0, 5000.0, 23999.0})
    {
        const double expected = cascade.GetOddFilter().Evaluate(x) * cascade.GetSection(0).Evaluate(x) *
                                cascade.GetSection(1).Evaluate(x);
        EXPECT_DOUBLE_EQ(cascade.Evaluate(x), expected) << x;
        EXPECT_DOUBLE_EQ(clone->Evaluate(x), expected) << x;
    }
    // The clone owns its own sections.
    cascade.GetSection(0).SetCoefficients({});
    EXPECT_NE(clone->Evaluate(440.0), cascade.Evaluate(440.0));

    // Without the odd stage its coefficients do not count.
    cascade.SetUseOddStage(false);
    EXPECT_DOUBLE_EQ(cascade.Evaluate(440.0),
                     cascade.GetSection(0).Evaluate(440.0) * cascade.GetSection(1).Evaluate(440.0));
}

TEST(FilterResponseFunctions, CascadeFollowsACascadeAndReportsOnlyRealChanges)
{
    // Order 5 is 2 * 2 + 1, so the processor has exactly the two sections filled in below, and b0,
    // b1 and c1 belong to the first-order stage.
    BiquadFiltersCascadeProc<double> proc(5);  // two sections and a first-order stage
    proc.sections[0] = kSection;
    proc.sections[1] = {0.5, -0.2, 0.1, 0.3, -0.2};
    proc.b0 = 0.4;
    proc.b1 = 0.4;
    proc.c1 = 0.2;

    CFilterCascadeGainResponse response;
    response.ReserveSections(10);
    response.SetSampleRate(48000.0);
    ASSERT_TRUE(response.UpdateFromCascade(proc));
    EXPECT_EQ(response.GetSectionsCount(), 2);
    EXPECT_TRUE(response.UsesOddStage());
    EXPECT_DOUBLE_EQ(response.GetSection(1).GetInvSampleRate(), 1.0 / 48000.0);
    // Nothing changed since the last call, so the answer is false; a caller can use it to tell
    // whether the curve needs to be published again.
    EXPECT_FALSE(response.UpdateFromCascade(proc));

    // Fewer sections: a change, and the gain is that of the remaining stages.
    proc.SetOrder(2);
    proc.odd = false;
    ASSERT_TRUE(response.UpdateFromCascade(proc));
    EXPECT_EQ(response.GetSectionsCount(), 1);
    EXPECT_FALSE(response.UsesOddStage());
    EXPECT_DOUBLE_EQ(response.Evaluate(1000.0), MakeGain(kSection, 1.0 / 48000.0).Evaluate(1000.0));

    // A new sample rate alone is a change.
    response.SetSampleRate(96000.0);
    // Following the same cascade right after SetSampleRate finds nothing new. Once the odd stage
    // holds a different rate from the response, the next update does report a change, although
    // that stage is switched off at this point.
    EXPECT_FALSE(response.UpdateFromCascade(proc));
    response.GetOddFilter().SetInvSampleRate(1.0 / 44100.0);
    EXPECT_TRUE(response.UpdateFromCascade(proc));
}

// ---- stored forms ----

class FilterResponseSerialization : public ::testing::Test
{
protected:
    // The class ids must be registered before a test can create an object from its id or read one
    // back. This runs once for the whole suite.
    static void SetUpTestSuite() { ASSERT_TRUE(Tarsk::Audio::DSP::RegisterDspObjectTypes()); }
};

// Pairs the expected class id with a way to build the same kind directly, so that the factory's
// object can be compared with a known one. The lambdas capture nothing, which lets them convert to
// plain function pointers.
struct SKind
{
    const char* classId;
    std::unique_ptr<IFunction> (*make)();
};

TEST_F(FilterResponseSerialization, EveryKindIsRegisteredUnderItsClassIdAndTheFunctionInterfaceOnly)
{
    const SKind kinds[] = {
        {"{F5A5C4CC-51D6-49ec-A269-A3B2B1E8037E}",
         [] { return std::unique_ptr<IFunction>(new CBiquadGain); }},
        {"{EAC674E4-4C25-46bd-8D83-F9BB83604BA7}",
         [] { return std::unique_ptr<IFunction>(new CBiquadPhaseShift); }},
        {"{6B11EF2E-A2FC-461f-8775-5CAA554B2F35}",
         [] { return std::unique_ptr<IFunction>(new CMonoQuadGain); }},
        {"{48B0C70A-D795-4688-B588-A030C7283963}",
         [] { return std::unique_ptr<IFunction>(new CMonoQuadPhaseShift); }},
        {"{79A2BB67-F753-4ab1-AB12-B4F6B41116AD}",
         [] { return std::unique_ptr<IFunction>(new CCombFilterGain); }},
        {"{72AD14F5-FAB4-49ca-ADF7-1D4E49DA19FF}",
         [] { return std::unique_ptr<IFunction>(new CFilterCascadeGainResponse); }},
    };
    for (const SKind& kind : kinds)
    {
        std::unique_ptr<IFunction> reference = kind.make();
        EXPECT_STREQ(reference->GetTypeId(), kind.classId);
        std::unique_ptr<IFunction> created(Tarsk::Runtime::CreateObjectAs<IFunction>(kind.classId));
        ASSERT_NE(created, nullptr) << kind.classId;
        EXPECT_STREQ(created->GetTypeId(), kind.classId);
        // The factory must return an object in its default state, so it answers the same as one
        // built directly.
        EXPECT_DOUBLE_EQ(created->Evaluate(1000.0), reference->Evaluate(1000.0));
        // Only the exact pair creates anything.
        EXPECT_EQ(Tarsk::Runtime::CreateObjectOfType(kind.classId, kind.classId), nullptr);
        EXPECT_EQ(Tarsk::Runtime::CreateObjectOfType(kind.classId, "{C3FE0CFA-7AAC-413b-B803-A9B885B86EE1}"),
                  nullptr);
    }
}

TEST_F(FilterResponseSerialization, TypedRoundTripRecreatesEveryKindWithItsValues)
{
    CBiquadPhaseShift phase;
    phase.SetCoefficients(kSection);
    phase.SetInvSampleRate(1.0 / 44100.0);
    CMonoQuadPhaseShift mono;
    mono.SetCoefficients(0.3, -0.3, 0.4);
    mono.SetInvSampleRate(1.0 / 44100.0);
    CCombFilterGain comb;
    comb.Set(1.0, -0.5, 37.5);
    comb.SetInvSampleRate(1.0 / 44100.0);
    CFilterCascadeGainResponse cascade;
    // Three sections with only the last one set: the reader must restore the count and the
    // position as well as the coefficients, and leave the first two neutral.
    cascade.SetSectionsCount(3);
    cascade.GetSection(2).SetCoefficients(kSection);
    cascade.SetUseOddStage(true);
    cascade.GetOddFilter().SetCoefficients(0.5, 0.5, 0.1);
    cascade.SetSampleRate(44100.0);

    const IFunction* objects[] = {&phase, &mono, &comb, &cascade};
    for (const IFunction* object : objects)
    {
        CXmlDataObject xml("Root");
        // The typed writer stores the class id along with the values. The reader knows only the
        // IFunction interface and needs that id to choose the class to create.
        Tarsk::Serialization::CTypeSerializer writer(object);
        ASSERT_TRUE(xml.WriteObject("curve", writer));
        IFunction* read = nullptr;
        // The reader creates the object and stores it through the pointer's address. The test then
        // owns it and hands it to a unique_ptr.
        Tarsk::Serialization::TRuntimeDeSerializer<IFunction> reader(&read);
        ASSERT_TRUE(xml.ReadObject("curve", reader)) << object->GetTypeId();
        std::unique_ptr<IFunction> owned(read);
        ASSERT_NE(owned, nullptr);
        EXPECT_STREQ(owned->GetTypeId(), object->GetTypeId());
        // The objects are compared by their curves and not by their fields, so one check serves
        // all the kinds. The frequencies stay below Nyquist for 44100 Hz, where the phase kinds do
        // not simply answer 0.
        for (double x : {0.0, 100.0, 3000.0, 20000.0})
            EXPECT_DOUBLE_EQ(owned->Evaluate(x), object->Evaluate(x)) << object->GetTypeId() << " " << x;
    }
}

TEST_F(FilterResponseSerialization, SectionValuesAreStoredUnderTheirNames)
{
    // Six different values, 2 to 7, in the order of the names below, so that name i must hold i +
    // 2 and two swapped names would be noticed.
    CBiquadGain gain = MakeGain({2, 3, 4, 5, 6}, 7);
    CXmlDataObject xml("Root");
    ASSERT_TRUE(gain.Serialize(xml));
    const char* names[] = {"inputCoeff0",  "inputCoeff1",  "inputCoeff2",
                           "outputCoeff1", "outputCoeff2", "invSampleRate"};
    for (int i = 0; i < 6; ++i)
    {
        double value = 0;
        ASSERT_TRUE(xml.ReadDouble(names[i], value)) << names[i];
        EXPECT_EQ(value, i + 2.0);
    }
}

TEST_F(FilterResponseSerialization, MissingValuesFollowTheStreamsIncrementalFlag)
{
    // Empty complete stream: defaults and false. Empty incremental stream: values kept and true.
    {
        CBiquadGain gain = MakeGain(kSection, 0.001);
        // In a complete stream a missing value counts as a failure and also resets the field, here
        // to b0 = 1 with the rest 0. An incremental stream treats a missing value as unchanged, so
        // the read succeeds.
        EXPECT_FALSE(gain.DeSerialize(CEmptyDataObject(false)));
        EXPECT_FALSE(gain.DiffersFrom({1, 0, 0, 0, 0}));
        EXPECT_EQ(gain.GetInvSampleRate(), 0.0);

        gain = MakeGain(kSection, 0.001);
        EXPECT_TRUE(gain.DeSerialize(CEmptyDataObject(true)));
        EXPECT_FALSE(gain.DiffersFrom(kSection));
        EXPECT_EQ(gain.GetInvSampleRate(), 0.001);
    }
    {
        CMonoQuadGain mono;
        mono.SetCoefficients(1, 2, 3);
        EXPECT_FALSE(mono.DeSerialize(CEmptyDataObject(false)));
        // The reset state of the first-order stage has b0 = 0, where the second-order section goes
        // back to b0 = 1.
        EXPECT_FALSE(mono.DiffersFrom(0, 0, 0));
        mono.SetCoefficients(1, 2, 3);
        EXPECT_TRUE(mono.DeSerialize(CEmptyDataObject(true)));
        EXPECT_FALSE(mono.DiffersFrom(1, 2, 3));
    }
    {
        // The comb answers true only when all four values were there, whatever the stream.
        CCombFilterGain comb;
        comb.Set(0.5, 0.25, 12);
        // The result is false even for the incremental stream, yet the flag still decides what
        // happens to the fields: the delay of 12 is kept here and goes back to 0 with the complete
        // stream below.
        EXPECT_FALSE(comb.DeSerialize(CEmptyDataObject(true)));
        EXPECT_EQ(comb.GetDelay(), 12.0);
        EXPECT_FALSE(comb.DeSerialize(CEmptyDataObject(false)));
        EXPECT_EQ(comb.GetDry(), 1.0);
        EXPECT_EQ(comb.GetWet(), 0.0);
        EXPECT_EQ(comb.GetDelay(), 0.0);

        CXmlDataObject partial("Root");
        ASSERT_TRUE(partial.WriteDouble("dry", 0.75));
        ASSERT_TRUE(partial.WriteDouble("wet", 0.5));
        ASSERT_TRUE(partial.WriteDouble("delay", 3));
        comb.SetInvSampleRate(0.01);
        // Three of the four values are present. They are taken over although the result is false,
        // and the missing inverse rate keeps its 0.01. A false result therefore does not mean that
        // the object is unchanged.
        EXPECT_FALSE(comb.DeSerialize(CFlaggedReadStream(partial, true)));
        EXPECT_EQ(comb.GetInvSampleRate(), 0.01);
        EXPECT_EQ(comb.GetDry(), 0.75);
        ASSERT_TRUE(partial.WriteDouble("invSampleRate", 0.02));
        EXPECT_TRUE(comb.DeSerialize(partial));
    }
    {
        CFilterCascadeGainResponse cascade;
        cascade.SetSectionsCount(2);
        cascade.SetUseOddStage(true);
        cascade.GetOddFilter().SetCoefficients(1, 1, 0);
        EXPECT_TRUE(cascade.DeSerialize(CEmptyDataObject(true)));
        EXPECT_EQ(cascade.GetSectionsCount(), 2);
        EXPECT_TRUE(cascade.UsesOddStage());
        // A complete stream without sections empties the cascade, turns the odd stage off and
        // resets its coefficients too.
        EXPECT_FALSE(cascade.DeSerialize(CEmptyDataObject(false)));
        EXPECT_EQ(cascade.GetSectionsCount(), 0);
        EXPECT_FALSE(cascade.UsesOddStage());
        EXPECT_FALSE(cascade.GetOddFilter().DiffersFrom(0, 0, 0));
    }
}

TEST_F(FilterResponseSerialization, StoredSectionCountDecidesTheCascadesLength)
{
    CFilterCascadeGainResponse stored;
    stored.SetSectionsCount(3);
    for (int i = 0; i < 3; ++i)
        stored.GetSection(i).SetCoefficients({1.0 + i, 0, 0, 0, 0});
    CXmlDataObject xml("Root");
    ASSERT_TRUE(stored.Serialize(xml));

    // The nested layout: "biquads" holds "filterCount" and "filter0" ...
    struct CProbe : public virtual Tarsk::Serialization::IDeSerialize
    {
        // Reads the nested object by its raw names, so the stored layout is checked without going
        // through the cascade's own reader.
        bool DeSerialize(const Tarsk::Serialization::IReadDataStream& stream) override
        {
            stream.ReadInt("filterCount", count);
            return stream.ReadObject("filter2", section);
        }
        int32_t count = -1;
        CBiquadGain section;
    } probe;
    ASSERT_TRUE(xml.ReadObject("biquads", probe));
    EXPECT_EQ(probe.count, 3);
    // Section i was stored with b0 = 1 + i, so "filter2" must hold 3.
    EXPECT_FALSE(probe.section.DiffersFrom({3, 0, 0, 0, 0}));

    CFilterCascadeGainResponse target;
    // The target starts longer than the stored cascade and full of other values, so reading has to
    // drop two sections as well as overwrite the remaining three.
    target.SetSectionsCount(5);
    for (int i = 0; i < 5; ++i)
        target.GetSection(i).SetCoefficients({9, 9, 9, 0, 0});
    ASSERT_TRUE(target.DeSerialize(xml));
    ASSERT_EQ(target.GetSectionsCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(target.GetSection(i).DiffersFrom({1.0 + i, 0, 0, 0, 0})) << i;

    // Growing again gives pass-through sections, not the old ones.
    target.SetSectionsCount(4);
    // The fourth section held 9, 9, 9 before the read shortened the cascade. Storage that is used
    // again must be reset to b0 = 1 and zeros.
    EXPECT_FALSE(target.GetSection(3).DiffersFrom({1, 0, 0, 0, 0}));
}

// A "biquads" object with a chosen count (or none) and sections with b0 = 10 + index.
struct CStoredSections : public virtual Tarsk::Serialization::ISerialize
{
    // count is what gets written and sections is how many objects really follow. Keeping them
    // apart lets a test store a count that does not match the contents, or none at all.
    CStoredSections(bool withCount, int32_t count, int32_t sections)
        : withCount(withCount), count(count), sections(sections)
    {
    }
    bool Serialize(Tarsk::Serialization::IWriteDataStream& stream) const override
    {
        if (withCount)
            stream.WriteInt("filterCount", count);
        for (int32_t i = 0; i < sections; ++i)
        {
            CBiquadGain section = MakeGain({10.0 + i, 0, 0, 0, 0}, 0);
            // The sections are numbered from 0, the same naming that the cascade uses for its own.
            stream.WriteObject(("filter" + std::to_string(i)).c_str(), section);
        }
        return true;
    }
    bool withCount;
    int32_t count;
    int32_t sections;
};

TEST_F(FilterResponseSerialization, SectionsWithoutCountOrWithABadCount)
{
    struct SCase
    {
        const char* what;
        bool withCount;
        int32_t count;
        bool incremental;
        int32_t expectedSections;
        // Tells which values won: 5 is what the cascade held before the read, 10 is what "filter0"
        // stores.
        double expectedFirstB0;
    };
    const SCase cases[] = {
        // Without a count an incremental stream updates the existing sections in place.
        {"no count, incremental", false, 0, true, 2, 10.0},
        {"no count, complete", false, 0, false, 2, 5.0},
        // Counts that cannot be right are refused without touching the sections.
        {"negative count", true, -1, false, 2, 5.0},
        {"huge count", true, 0x7FFFFFFF, false, 2, 5.0},
    };
    for (const SCase& c : cases)
    {
        CXmlDataObject xml("Root");
        ASSERT_TRUE(xml.WriteObject("biquads", CStoredSections(c.withCount, c.count, 2)));
        // The odd-stage flag is stored too, so that the sections are not the only thing this
        // stream contains.
        ASSERT_TRUE(xml.WriteBool("useOddStage", false));
        CFilterCascadeGainResponse cascade;
        // Two sections exist beforehand, as many as are stored, so a read without a count has a
        // section to match each stored one.
        cascade.SetSectionsCount(2);
        cascade.GetSection(0).SetCoefficients({5, 0, 0, 0, 0});
        const bool result = cascade.DeSerialize(CFlaggedReadStream(xml, c.incremental));
        // Only the incremental read succeeds. In the complete stream a missing count is a failure
        // just as a negative or huge one is, and in those three cases the count of 2 and the first
        // b0 of 5 stay as they were.
        EXPECT_EQ(result, c.incremental) << c.what;
        EXPECT_EQ(cascade.GetSectionsCount(), c.expectedSections) << c.what;
        EXPECT_EQ(cascade.GetSection(0).GetCoefficients().b0, c.expectedFirstB0) << c.what;
    }
}

}  // namespace

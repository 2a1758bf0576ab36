// A stock block that is prepared again (a new rate, a host's resume) runs on its current settings at once:
// its output matches that of a block that received the same settings after being prepared.

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/filters/ButterworthFilter.h"
#include "dsp/filters/CombFilter.h"
#include "dsp/filters/PeakFilter.h"
#include "dsp/filters/ShelfFilter.h"
#include "tests/dsp/FilterBlockHarness.h"

namespace
{

using namespace Tarsk::Audio::DSP;
using namespace Tarsk::Audio::DSP::Filters;
using namespace TarskDspTest;

struct SBlock
{
    const char* name;
    std::function<std::unique_ptr<IFilter>()> make;
    std::vector<std::pair<int32_t, double>> settings;
};

TEST(FilterPreparation, PreparedAgainWithoutInputChangesMatchesTheSameSettingsAppliedAfterwards)
{
    const SBlock blocks[] = {
        {"peak", [] { return std::make_unique<CPeakFilter>(2); }, {{0, 1200}, {1, 0.7}, {2, 9}}},
        {"low shelf", [] { return std::make_unique<CLowShelfFilter>(2); }, {{0, 250}, {1, -8}}},
        {"high shelf", [] { return std::make_unique<CHighShelfFilter>(2); }, {{0, 4000}, {1, 5}}},
        {"high-pass",
         [] {
             return std::make_unique<CButterworthHighPassFilter>(CButterworthFilter::CConfig{2, 20});
         },
         {{0, 150}, {1, 7}}},
        {"low-pass",
         [] {
             return std::make_unique<CButterworthLowPassFilter>(CButterworthFilter::CConfig{2, 20});
         },
         {{0, 3000}, {1, 4}}},
        {"comb", [] { return std::make_unique<CCombFilter>(2); }, {{0, 900}, {1, 60}}},
    };
    const CChannels input = {Noise(500, 11), Noise(500, 12)};
    for (const SBlock& b : blocks)
    {
        // Set up at one rate, then prepared again at another without any input change.
        std::unique_ptr<IFilter> resumed = b.make();
        {
            CBlockHarness before(*resumed, 44100);
            before.Apply(b.settings);
            before.Process(input, 2);
        }
        CFilterInitConfig resume;
        resume.applyDefaults = false;
        resumed->Initialize(resume, 48000);
        CBlockHarness after(*resumed, 48000, CBlockHarness::SAttach{});

        // Prepared at that rate, then given the settings.
        std::unique_ptr<IFilter> fresh = b.make();
        CBlockHarness freshHarness(*fresh, 48000);
        freshHarness.Apply(b.settings);
        fresh->Reset();

        EXPECT_EQ(after.Process(input, 2), freshHarness.Process(input, 2)) << b.name;

        // Their curves agree too.
        resumed->UpdateOutputObjects();
        fresh->UpdateOutputObjects();
        for (int32_t i = 0; i < fresh->GetOutputCurves().GetCount(); ++i)
            EXPECT_DOUBLE_EQ(resumed->GetOutputCurves().GetValue(i).Evaluate(1000),
                             fresh->GetOutputCurves().GetValue(i).Evaluate(1000))
                << b.name << " curve " << i;
    }
}

}  // namespace

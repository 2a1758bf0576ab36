// Nanoseconds per stereo frame through an equalizer chain of eight stock blocks (high-pass, low shelf,
// three peaks, high shelf, low-pass, comb), with static settings and with every block ramping every block.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dsp/DynamicAudioStream.h"
#include "dsp/FilterProperties.h"
#include "dsp/FilterPropertiesVariations.h"
#include "dsp/filters/ButterworthFilter.h"
#include "dsp/filters/CombFilter.h"
#include "dsp/filters/PeakFilter.h"
#include "dsp/filters/ShelfFilter.h"

using namespace Tarsk::Audio::DSP;
using namespace Tarsk::Audio::DSP::Filters;

namespace
{

constexpr int32_t kFrames = 512;
constexpr double kRate = 48000.0;

// One filter of the chain with what is needed to move it between its two settings. The unique_ptr
// members make a stage movable but not copyable, so when m_stages grows the stages move while each
// filter keeps its heap address.
struct SStage
{
    std::unique_ptr<CBaseCoreDSPFilter> filter;
    std::vector<double> a;  // settings, and the other end of the ramps
    std::vector<double> b;
    std::unique_ptr<CFilterPropertiesVariations> variations;
    // Starts true because Add loads the values of a. Run flips it before use, so the first ramp
    // heads for b.
    bool atA = true;
};

// Builds the stages once and sends one block through them per Run. Two stream sets are enough for
// the whole chain, since each stage reads one set and writes the other.
class CChain
{
public:
    CChain()
    {
        const CButterworthFilter::CConfig bw{2, 20};
        Add(new CButterworthHighPassFilter(bw), {80, 4}, {100, 5});
        Add(new CLowShelfFilter(2), {200, 3}, {240, 4});
        Add(new CPeakFilter(2), {500, 1, 4}, {550, 1.2, 5});
        Add(new CPeakFilter(2), {1500, 0.5, -6}, {1700, 0.6, -4});
        Add(new CPeakFilter(2), {5000, 2, 2}, {5500, 2.5, 3});
        Add(new CHighShelfFilter(2), {8000, -2}, {7000, -3});
        Add(new CButterworthLowPassFilter(bw), {16000, 4}, {14000, 5});
        Add(new CCombFilter(2), {1000, 30}, {1200, 35});

        // Each set serves in turn as input and output, so both need two channels of kFrames
        // samples.
        for (CDynamicAudioStreams* streams : {&m_a, &m_b})
        {
            SetStreamsCount(*streams, 2);
            SetStreamsLength(*streams, kFrames);
        }
        for (int32_t i = 0; i < kFrames; ++i)
        {
            // At 48 kHz, 0.031 radians per sample is about 237 Hz and 0.017 is about 130 Hz, so
            // the channels carry different signals.
            m_a.GetItem(0).GetData()[i] = static_cast<float>(0.5 * std::sin(0.031 * i));
            m_a.GetItem(1).GetData()[i] = static_cast<float>(0.5 * std::sin(0.017 * i));
        }
    }

    // One block through every stage; ramping stages move between their two settings every block.
    void Run(bool ramping)
    {
        CDynamicAudioStreams* in = &m_a;
        CDynamicAudioStreams* out = &m_b;
        for (SStage& stage : m_stages)
        {
            CProcessBlock block;
            block.inputs = in;
            block.outputs = out;
            block.framesCount = kFrames;
            if (ramping)
            {
                stage.atA = !stage.atA;
                const std::vector<double>& target = stage.atA ? stage.a : stage.b;
                for (size_t p = 0; p < target.size(); ++p)
                    stage.variations->GetNext().SetParam(int32_t(p), target[p]);
                // Keep this order: targets are set first, the variations are computed before
                // Process reads them, and ApplyPendingChanges follows Process, so the next ramp
                // starts from the values reached here.
                stage.variations->ComputeVariations(kFrames);
                block.variations = stage.variations.get();
            }
            stage.filter->Process(block);
            if (ramping)
                stage.variations->ApplyPendingChanges();
            // After the swap, in names the streams just written, so the next stage, or the final
            // read, gets this stage's output.
            std::swap(in, out);
        }
        benchmark::DoNotOptimize(in->Get(0).GetConstData()[kFrames - 1]);
    }

private:
    // Takes ownership of filter. The position of a value in a or b is the index of the input it
    // sets.
    void Add(CBaseCoreDSPFilter* filter, std::vector<double> a, std::vector<double> b)
    {
        SStage stage;
        stage.filter.reset(filter);
        stage.a = std::move(a);
        stage.b = std::move(b);
        CFilterInitConfig config;
        filter->Initialize(config, kRate);
        stage.variations = std::make_unique<CFilterPropertiesVariations>();
        stage.variations->Reset(*filter, 1);
        stage.variations->ApplyPendingChanges();
        CFilterProperties settings;
        settings.Resize(*filter);
        for (size_t p = 0; p < stage.a.size(); ++p)
        {
            settings.SetParam(int32_t(p), stage.a[p]);
            // Current and next both start at a, so the first ramping block departs from these
            // settings.
            stage.variations->GetCurrent().GetParams().SetValue(int32_t(p), stage.a[p]);
            stage.variations->GetNext().GetParams().SetValue(int32_t(p), stage.a[p]);
        }
        // A static run passes no variations, so the filter works with the settings given here.
        filter->SetInputs(settings);
        m_stages.push_back(std::move(stage));
    }

    std::vector<SStage> m_stages;
    CDynamicAudioStreams m_a;
    CDynamicAudioStreams m_b;
};

void RunChain(benchmark::State& state, bool ramping)
{
    CChain chain;
    for (auto _ : state)
        chain.Run(ramping);
    // Seconds per frame, printed with its SI prefix (n).
    state.counters["per_frame"] = benchmark::Counter(
        double(state.iterations()) * kFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // For example, 1000 iterations are 512000 frames. Done in 51.2 ms, that is 10 million items
    // per second, and per_frame shows the inverse, 100n.
    state.SetItemsProcessed(state.iterations() * kFrames);
}

}  // namespace

static void BM_StereoEqualizerChainStatic(benchmark::State& state)
{
    RunChain(state, false);
}
BENCHMARK(BM_StereoEqualizerChainStatic);

static void BM_StereoEqualizerChainRamping(benchmark::State& state)
{
    RunChain(state, true);
}
BENCHMARK(BM_StereoEqualizerChainRamping);

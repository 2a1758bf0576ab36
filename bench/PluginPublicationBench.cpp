// Publication of a plug-in with 100 input parameters, 20 outputs and their MIDI settings into a skin
// model: a skin that refers to three parameters against one that takes everything, and one tick of the
// model's timer with every proxy quiet, with and without polling.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelExposure.h"
#include "core/Command.h"
#include "core/TimerProvider.h"
#include "datamodel/MTCaptureObjects.h"
#include "plugin-ui/publication/ExposePluginObjects.h"
#include "plugin/GUIConnections.h"
#include "plugin/MIDIController.h"

namespace
{

using namespace Tarsk;

// Runs every registered command on Tick.
class CTickTimers : public virtual System::ITimerProvider
{
public:
    // The interval is ignored, since time advances only through Tick. The same command added twice
    // is kept twice and runs twice a tick.
    bool AddTimer(int32_t, Core::ICommand* command) override
    {
        m_commands.push_back(command);
        return true;
    }
    void RemoveTimer(Core::ICommand* command, bool destroy) override
    {
        // Every entry of the command goes before the delete, so that no later Tick reaches a freed
        // pointer.
        m_commands.erase(std::remove(m_commands.begin(), m_commands.end(), command), m_commands.end());
        if (destroy)
            delete command;
    }
    void Tick()
    {
        // The loop walks the live vector, so a command must not add or remove timers from its
        // Execute: that would invalidate the iterators.
        for (Core::ICommand* command : m_commands)
            command->Execute();
    }
    size_t GetCount() const { return m_commands.size(); }

private:
    std::vector<Core::ICommand*> m_commands;
};

template <class I>
class TParams : public virtual Containers::IVector<I>
{
public:
    explicit TParams(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            auto param = std::make_unique<DataModel::Objects::CMTCaptureParam>(nullptr);
            param->GetInfo().SetName(("Param " + std::to_string(i)).c_str());
            param->GetInfo().SetMax(10);
            m_params.push_back(std::move(param));
        }
    }
    int32_t GetCount() const override { return static_cast<int32_t>(m_params.size()); }
    // The index is not checked: callers stay within 0 to GetCount() - 1.
    const I& Get(int32_t index) const override { return *m_params[index]; }
    I& Get(int32_t index) override { return *m_params[index]; }

private:
    std::vector<std::unique_ptr<DataModel::Objects::CMTCaptureParam>> m_params;
};

// The record points at the sibling members, so an SPlugin has to stay in place and outlive
// whatever uses its record; a copy would still point into the original.
struct SPlugin
{
    // The 100 and 20 given to the MIDI controller repeat the sizes of the two lists; change them
    // together.
    SPlugin() : inputs(100), outputs(20), midi(100, 20)
    {
        record.m_inputParams = &inputs;
        record.m_outputParams = &outputs;
        record.m_midiController = &midi;
    }
    TParams<DataModel::ICaptureParam> inputs;
    TParams<DataModel::IConstCaptureParam> outputs;
    Audio::Plugin::CMIDIController midi;
    Audio::Plugin::CGUIConnections record;
};

void Publish(benchmark::State& state, bool everything)
{
    SPlugin plugin;
    AppEngine::CSkinModelExposure exposure;
    for (const char* id : {"dsp.input3", "dsp.input40", "dsp.output7"})
        exposure.Add(id);
    // Declared before the model, which holds its address, so that it is destroyed after it.
    CTickTimers timers;
    for (auto _ : state)
    {
        // A fresh model each iteration: its construction and destruction are timed along with the
        // publication.
        AppEngine::CSkinModel model(&timers, nullptr, nullptr, nullptr);
        Audio::Plugin::ExposePluginObjects(&plugin.record, &model, everything ? nullptr : &exposure, nullptr, nullptr,
                                           nullptr, nullptr, false);
        // This id is in the exposure list too, so both variants look up the same object.
        benchmark::DoNotOptimize(model.GetObjects().Find("dsp.input3"));
    }
}

void BM_PublishThreeReferencedParams(benchmark::State& state) { Publish(state, false); }
BENCHMARK(BM_PublishThreeReferencedParams);

void BM_PublishEverything(benchmark::State& state) { Publish(state, true); }
BENCHMARK(BM_PublishEverything)->Unit(benchmark::kMillisecond);

// One tick of every proxy of a fully published plug-in whose sources did not change.
void BM_QuietTick(benchmark::State& state)
{
    SPlugin plugin;
    CTickTimers timers;
    AppEngine::CSkinModel model(&timers, nullptr, nullptr, nullptr);
    // The null exposure publishes everything; the benchmark argument, 0 or 1, becomes the last
    // flag.
    Audio::Plugin::ExposePluginObjects(&plugin.record, &model, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       state.range(0) != 0);
    for (auto _ : state)
        timers.Tick();
    // Commands still registered after the loop; dividing the time of a tick by this count gives
    // the mean cost of one.
    state.counters["timers"] = static_cast<double>(timers.GetCount());
}
BENCHMARK(BM_QuietTick)->Arg(0)->Arg(1)->ArgName("alwaysPoll");

}  // namespace

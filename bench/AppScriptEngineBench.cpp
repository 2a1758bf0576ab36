// Cost of exposing a skin model to scripts (classes, layout, globals and the module build for 1 000 objects)
// and of running a script action on a model parameter.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/Dictionary.h"
#include "datamodel/CaptureObjects.h"
#include "datamodel/ModelDynamicObjectBuilder.h"
#include "scripting/ASAppScriptEngine.h"

namespace
{

using namespace Tarsk;

// 1 000 parameters in 50 groups of 20, under one top-level name per 10 groups.
void FillModel(Runtime::CDynamicObjectsDictionary& objects)
{
    DataModel::CModelDynamicObjectBuilder builder;
    for (int i = 0; i < 1000; ++i)
    {
        auto* param = new DataModel::Objects::CCaptureParam;
        param->GetInfo().SetMax(1000.0);
        // The integer divisions make every name unique: i = 437 gives "section2.group21.param17",
        // as 437 / 200 is 2, 437 / 20 is 21 and 437 % 20 is 17.
        const std::string id = "section" + std::to_string(i / 200) + ".group" + std::to_string(i / 20) +
                               ".param" + std::to_string(i % 20);
        objects.Add(id.c_str(), builder.CreateParamDynamicObject(param, true), true);
    }
}

void BM_ExposeModelOf1000Objects(benchmark::State& state)
{
    // The model is filled once, outside the timed loop, and outlives each engine built over it.
    Runtime::CDynamicObjectsDictionary objects;
    FillModel(objects);
    for (auto _ : state)
    {
        // A new engine per iteration, so its construction and Init count towards the time along
        // with the three build steps.
        AppEngineAngelScript::CASAppScriptEngine engine;
        if (!engine.Init())
        {
            state.SkipWithError("no script engine");
            return;
        }
        bool ok = engine.PreCompileScriptModel(objects);
        // The call stands left of "&& ok" so that it runs even after a failed step; the other
        // order would skip it and shorten the measured work.
        ok = engine.BuildScriptModel(objects) && ok;
        ok = engine.Compile(nullptr) && ok;
        benchmark::DoNotOptimize(ok);
        // Disconnect is left out of the time, while the engine's destructor, run at the end of the
        // loop body, is counted.
        state.PauseTiming();
        engine.Disconnect();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ExposeModelOf1000Objects)->Unit(benchmark::kMillisecond);

void BM_CommandAddsToParam(benchmark::State& state)
{
    Runtime::CDynamicObjectsDictionary objects;
    DataModel::CModelDynamicObjectBuilder builder;
    auto* gain = new DataModel::Objects::CCaptureParam;
    // At 0.1 a run, climbing 1e12 takes about 1e13 runs, so the maximum stays out of the
    // benchmark's reach.
    gain->GetInfo().SetMax(1e12);
    objects.Add("dsp.gain", builder.CreateParamDynamicObject(gain, true), true);
    AppEngineAngelScript::CASAppScriptEngine engine;
    if (!engine.Init() || !engine.PreCompileScriptModel(objects) || !engine.BuildScriptModel(objects))
    {
        state.SkipWithError("no script model");
        return;
    }
    // The command is created after the model is built and before Compile, outside the timed loop,
    // which then measures Execute alone.
    std::unique_ptr<Core::ICommand> command(engine.CreateCommand("dsp.gain += 0.1;", "", nullptr, 0));
    if (!engine.Compile(nullptr))
    {
        state.SkipWithError("no command");
        return;
    }
    for (auto _ : state)
        command->Execute();
    benchmark::DoNotOptimize(gain->GetValue());
    // Released by hand because Disconnect would otherwise run while the command still exists.
    command.reset();
    engine.Disconnect();
}
BENCHMARK(BM_CommandAddsToParam)->Unit(benchmark::kMicrosecond);

}  // namespace

// The skin state that a preset carries: capture a model of 1000 parameters and 50 curves, write the
// record into a memory data object, read it back into a fresh record and apply it to the model.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "SkinEngine/ModelState.h"
#include "core/MemDataObject.h"
#include "datamodel/CaptureObjects.h"
#include "datamodel/DataModelObjectTypes.h"
#include "datamodel/ModelDynamicObjectBuilder.h"
#include "math/Constant.h"
#include "math/MathObjectTypes.h"

namespace
{

using namespace Tarsk;

// Holds the parameters and curves and a dictionary of dynamic objects made over plain pointers to
// them, so the two vectors have to outlive the dictionary's entries.
class CBenchModel
{
public:
    CBenchModel(int params, int curves)
    {
        DataModel::CModelDynamicObjectBuilder builder;
        for (int i = 0; i < params; ++i)
        {
            auto param = std::make_unique<DataModel::Objects::CCaptureParam>();
            param->GetInfo().SetMax(1000);
            // The maximum of 1000 leaves room for the values: the last of 1000 parameters is set
            // to 999 * 0.5 = 499.5.
            param->SetValue(i * 0.5);
            m_objects.Add(("param" + std::to_string(i)).c_str(), builder.CreateParamDynamicObject(param.get(), false),
                          true);
            // Moving the unique_ptr does not move the parameter itself, so the pointer given to
            // the builder above stays valid, even when the vector grows.
            m_params.push_back(std::move(param));
        }
        for (int i = 0; i < curves; ++i)
        {
            auto curve = std::make_unique<DataModel::Objects::CCaptureCurve>();
            curve->SetValue(Math::CConstantFunction(i));
            m_objects.Add(("curve" + std::to_string(i)).c_str(), builder.CreateCurveDynamicObject(curve.get(), false),
                          true);
            m_curves.push_back(std::move(curve));
        }
    }
    // Empties the dictionary while the parameters and curves still exist. Being declared last, it
    // is also the first member to be destroyed.
    ~CBenchModel() { m_objects.RemoveAll(); }

    const Runtime::IConstDynamicObjectsDictionary& GetObjects() const { return m_objects; }

private:
    std::vector<std::unique_ptr<DataModel::Objects::CCaptureParam>> m_params;
    std::vector<std::unique_ptr<DataModel::Objects::CCaptureCurve>> m_curves;
    Runtime::CDynamicObjectsDictionary m_objects;
};

void BM_ModelStateStoreWriteReadRestore(benchmark::State& state)
{
    // The types are registered before the loop, ahead of any reading, and their registration is
    // not timed.
    Math::RegisterMathObjectTypes();
    DataModel::RegisterDataModelObjectTypes();
    CBenchModel model(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state)
    {
        // Both records and the stream are new in each iteration, so nothing carries over, and
        // making and destroying them is part of the time.
        AppEngine::CModelState captured;
        captured.Store(model.GetObjects(), nullptr);
        Serialization::CMemDataObject stream;
        bool ok = captured.Serialize(stream);
        AppEngine::CModelState read;
        // DeSerialize stands on the left of && so that it runs even if writing failed; ok then
        // holds the result of both steps.
        ok = read.DeSerialize(stream) && ok;
        // Puts back the values just captured from the same model, so each iteration starts from
        // the same state and does equal work.
        read.Restore(model.GetObjects(), nullptr, false);
        if (!ok)
            state.SkipWithError("the state did not round-trip");
        benchmark::DoNotOptimize(read);
    }
}
// The arguments are the numbers of parameters and curves, read as range(0) and range(1).
BENCHMARK(BM_ModelStateStoreWriteReadRestore)->Args({1000, 50})->Unit(benchmark::kMillisecond);

// The parts on their own, to see where the time goes.
void BM_ModelStateStore(benchmark::State& state)
{
    CBenchModel model(1000, 50);
    for (auto _ : state)
    {
        AppEngine::CModelState captured;
        captured.Store(model.GetObjects(), nullptr);
        benchmark::DoNotOptimize(captured);
    }
}
BENCHMARK(BM_ModelStateStore)->Unit(benchmark::kMillisecond);

void BM_ModelStateDeSerialize(benchmark::State& state)
{
    Math::RegisterMathObjectTypes();
    CBenchModel model(1000, 50);
    AppEngine::CModelState captured;
    captured.Store(model.GetObjects(), nullptr);
    Serialization::CMemDataObject stream;
    // Written once before the loop, so that capture and writing stay out of the time and just the
    // reading into a fresh record is measured.
    captured.Serialize(stream);
    for (auto _ : state)
    {
        AppEngine::CModelState read;
        benchmark::DoNotOptimize(read.DeSerialize(stream));
    }
}
BENCHMARK(BM_ModelStateDeSerialize)->Unit(benchmark::kMillisecond);

}  // namespace

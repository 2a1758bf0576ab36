// Building a generated model document: 1000 parameters, 1000 parameter links and 100 formula parameters of
// three variables (argument: the number of formula parameters), each published by the document itself; pre-parse, full parse and every build phase,
// then the model's objects destroyed so that the next round starts empty.

#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelFactory.h"
#include "SkinEngine/SkinParser.h"
#include "core/MemMessageLog.h"

namespace
{

std::string MakeModelDocument(int formulas)
{
    std::string text = "<MODEL id=\"bench\">\n";
    for (int i = 0; i < 1000; ++i)
        text += "<PARAM id=\"p" + std::to_string(i) + "\" min=\"0\" max=\"10\" default=\"1\" persistent=\"true\"/>\n";
    for (int i = 0; i < 1000; ++i)
        text += "<PARAM_LINK from=\"p" + std::to_string(i) + "\" to=\"p" + std::to_string((i + 1) % 1000) + "\"/>\n";
    for (int i = 0; i < formulas; ++i)
        text += "<FORMULA_PARAM id=\"f" + std::to_string(i) + "\" formula=\"p" + std::to_string(i) + "*p" +
                std::to_string(i + 100) + "+p" + std::to_string(i + 200) + "\" exposed=\"true\"/>\n";
    return text + "</MODEL>\n";
}

void BM_SkinModelFactoryParse(benchmark::State& state)
{
    char path[] = "/tmp/tarsk_model_bench_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
    {
        state.SkipWithError("no temporary file");
        return;
    }
    const std::string text = MakeModelDocument(static_cast<int>(state.range(0)));
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (!written)
    {
        unlink(path);
        state.SkipWithError("temporary file not written");
        return;
    }
    Tarsk::CoreUtilities::CMemMessageLog log;
    Tarsk::AppEngine::CSkinModel model(nullptr, nullptr, nullptr, &log);
    for (auto _ : state)
    {
        Tarsk::AppEngine::CSkinParser parser(&log);
        Tarsk::AppEngine::CSkinModelFactory factory(&log, &parser, &model, nullptr);
        const bool built = factory.Parse(path, true);
        model.DestroyObjects();
        log.Clear();
        if (!built)
        {
            state.SkipWithError("the document did not build");
            break;
        }
    }
    unlink(path);
}
// With the 100 formula parameters, and without them to show what the formula compiles cost.
BENCHMARK(BM_SkinModelFactoryParse)->Arg(100)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

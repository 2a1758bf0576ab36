// The model side of skin collections and of a whole MODEL build: a collection going from 0 to 16 items
// of 10 parameters and 5 links each; and a generated model with every element kind, a 16-item collection,
// 50 action triggers and one script file, built from the pre-parse to the last build phase.

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelFactory.h"
#include "SkinEngine/SkinParser.h"
#include "core/DynamicObject.h"
#include "core/MemMessageLog.h"
#include "datamodel/CaptureObjects.h"
#include "datamodel/Collection.h"

using namespace Tarsk;
using namespace Tarsk::AppEngine;

namespace
{

// Ten parameters and five links per item.
std::string ItemContent()
{
    // $item_id$ stays in the text for the collection to fill in item by item: with the id bands,
    // p9 of the last of 16 items is looked up later as bands[15].p9.
    std::string text;
    for (int i = 0; i < 10; ++i)
        text += "<PARAM id=\"$item_id$.p" + std::to_string(i) + "\" min=\"0\" max=\"1\" default=\"0.5\"/>";
    // The lower half feeds the upper, p0 to p5 up to p4 to p9, so no parameter is both source and
    // target and no chain forms.
    for (int i = 0; i < 5; ++i)
        text += "<PARAM_LINK from=\"$item_id$.p" + std::to_string(i) + "\" to=\"$item_id$.p" + std::to_string(i + 5) +
                "\"/>";
    return text;
}

void BM_CollectionCountTo16(benchmark::State& state)
{
    CoreUtilities::CMemMessageLog log;
    CSkinModel model(nullptr, nullptr, nullptr, &log);
    CSkinParser parser(&log);
    // Not called directly below: it ties the parser to the model, which fills while the markup is
    // read, so it has to exist before ParseString.
    CSkinModelFactory factory(&log, &parser, &model, nullptr);
    model.GetReferencedIds().Add("*");
    const std::string markup = "<MODEL><COLLECTION id=\"c\">" + ItemContent() + "</COLLECTION></MODEL>";
    if (!parser.ParseString(markup.c_str()))
    {
        state.SkipWithError("the model did not build");
        return;
    }
    auto* collection = Runtime::QueryInterface<DataModel::ICollection>(model.GetObjects().Find("c"));
    if (!collection)
    {
        state.SkipWithError("no collection");
        return;
    }
    for (auto _ : state)
    {
        collection->SetCount(16);
        // Emptying goes off the clock but cannot be dropped: from the second round on,
        // SetCount(16) would ask for the count already there.
        state.PauseTiming();
        collection->SetCount(0);
        state.ResumeTiming();
    }
    state.counters["items"] = 16;
}
BENCHMARK(BM_CollectionCountTo16)->Unit(benchmark::kMillisecond);

std::string LargeModel()
{
    std::string text = "<MODEL id=\"large\">\n";
    for (int i = 0; i < 40; ++i)
        text += "<PARAM id=\"p" + std::to_string(i) + "\" min=\"0\" max=\"10\" default=\"1\" persistent=\"true\"/>\n";
    for (int i = 0; i < 4; ++i)
    {
        const std::string n = std::to_string(i);
        text += "<CURVE id=\"curve" + n + "\" formula=\"x*x\"/>\n<STRING id=\"s" + n + "\" default=\"text\"/>\n"
                "<SURFACE id=\"surface" + n + "\" formula=\"x*y\"/>\n";
    }
    for (int i = 0; i < 20; ++i)
    {
        const std::string a = "p" + std::to_string(i);
        const std::string b = "p" + std::to_string(i + 20);
        text += "<PARAM_LINK from=\"" + a + "\" to=\"" + b + "\"/>\n";
    }
    // These name objects by id, so the loops above must go on making p0 to p10, s0, s1 and the
    // first two curves and surfaces; model.as must match the script file that BM_LargeModelBuild
    // writes.
    text += "<PARAM_CONNECTION id1=\"p0\" id2=\"p1\"/>\n"
            "<PARAM_MULTI_LINK from=\"p2;p3\" to=\"p4\"/>\n"
            "<PARAM_TO_STRING_LINK from=\"p5\" to=\"s0\"/>\n"
            "<STRING_LINK from=\"s0\" to=\"s1\"/>\n"
            "<CURVE_LINK from=\"curve0\" to=\"curve1\"/>\n"
            "<SURFACE_LINK from=\"surface0\" to=\"surface1\"/>\n"
            "<PARAM_ANIMATED_LINK from=\"p6\" to=\"p7\" duration_ms=\"100\"/>\n"
            "<FORMULA_PARAM id=\"f0\" formula=\"p8*2\"/>\n"
            "<GROUP id=\"g\" object_ids=\"p0;p1;p2\" object_aliases=\"a;b;c\"/>\n"
            "<TIMER id=\"tick\" refresh_time_ms=\"50\"/>\n"
            "<ACTION type=\"Script\" id=\"act\" requires=\"p9\" script=\"p9 = p9 + 1;\"/>\n"
            "<FUNCTION_INVOKE_ACTION id=\"web\" function=\"OpenUrl\" arg_url=\"'https://example.org'\"/>\n"
            "<PERSISTENT_PARAMS param_ids=\"p1;p2\"/>\n<EXPOSED_OBJECTS object_ids=\"p3;p4\"/>\n"
            "<SCRIPT src=\"model.as\" requires=\"p10\"/>\n";
    // 50 triggers over 40 parameters: the remainder wraps, so p0 to p9 get two each.
    for (int i = 0; i < 50; ++i)
        text += "<ACTION_TRIGGER action_id=\"act\" event_id=\"p" + std::to_string(i % 40) + ".value_changed\"/>\n";
    text += "<COLLECTION id=\"bands\" count=\"16\">" + ItemContent() + "</COLLECTION>\n"
            "<FOREACH id=\"view\" collection_id=\"bands\"><PARAM_LINK from=\"$bands_item_id$.p0\" "
            "to=\"$bands_item_id$.p1\"/></FOREACH>\n";
    return text + "</MODEL>\n";
}

void BM_LargeModelBuild(benchmark::State& state)
{
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array, not a
    // pointer to a literal.
    char folder[] = "/tmp/tarsk_bench_model_XXXXXX";
    if (!mkdtemp(folder))
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(folder) + "/model.xml";
    const std::string script = std::string(folder) + "/model.as";
    // Both streams are temporaries, flushed and closed at the end of their statements, so the
    // files are complete before the first Parse.
    std::ofstream(path) << LargeModel();
    std::ofstream(script) << "void bump() { p10 = p10 + 1; }\n";
    bool built = true;
    for (auto _ : state)
    {
        // On the heap so that they can be destroyed while the clock is stopped; plain locals would
        // go at the end of the loop body, after ResumeTiming.
        auto log = std::make_unique<CoreUtilities::CMemMessageLog>();
        auto model = std::make_unique<CSkinModel>(nullptr, nullptr, nullptr, log.get());
        auto parser = std::make_unique<CSkinParser>(log.get());
        auto factory = std::make_unique<CSkinModelFactory>(log.get(), parser.get(), model.get(), nullptr);
        // Parse stands left of && so that it runs in every round; the other way round, one failure
        // would short-circuit all later builds.
        built = factory->Parse(path.c_str(), true) && built;
        benchmark::DoNotOptimize(model->GetObjects().Find("bands[15].p9"));
        // Tearing the model down is not part of the build.
        state.PauseTiming();
        // Reverse order of creation, since the factory was given pointers to the other three, and
        // the parser and the model to the log.
        factory.reset();
        parser.reset();
        model.reset();
        log.reset();
        state.ResumeTiming();
    }
    state.counters["built"] = built ? 1 : 0;
    // rmdir takes only an empty directory, so both files go first.
    std::remove(script.c_str());
    std::remove(path.c_str());
    rmdir(folder);
}
BENCHMARK(BM_LargeModelBuild)->Unit(benchmark::kMillisecond);

}  // namespace

// Relayout of a loaded skin of 2 000 cells (40 ROWs of 50 flexible COLUMNs in a root COLUMN) after the
// root is resized, alternating between two sizes so that every round moves every cell.

#include <string>

#include <benchmark/benchmark.h>

#include "BenchSkinWidget.h"

#include "SkinEngine/SkinParser.h"
#include "skin-ui/elements/SkinUIFactory.h"
#include "core/MemMessageLog.h"
#include "gui/layout/GroupLayoutCell.h"

namespace
{

using namespace Tarsk;

std::string MakeSkin()
{
    std::string row = R"(<ROW flex="1" width="100%" spacing="1">)";
    for (int column = 0; column < 50; ++column)
        row += R"(<COLUMN flex="1" height="8"/>)";
    row += "</ROW>";
    std::string text = R"(<SKIN><COLUMN width="1000" height="600" spacing="2">)";
    for (int i = 0; i < 40; ++i)
        text += row;
    return text + "</COLUMN></SKIN>";
}

void BM_SkinRelayoutAfterResize(benchmark::State& state)
{
    CoreUtilities::CMemMessageLog log;
    AppEngine::CSkinParser parser(&log);
    TarskBench::CBenchSkinWidget skin;
    {
        AppEngine::CSkinUIFactory factory(&log, &parser, &skin, nullptr, nullptr);
        if (!factory.LoadString(MakeSkin().c_str(), nullptr))
        {
            state.SkipWithError("the skin did not load");
            return;
        }
    }
    auto* root = dynamic_cast<Layout::CGroupLayoutCell*>(skin.skinData.GetLayoutCell(0));
    if (!root)
    {
        state.SkipWithError("no root cell");
        return;
    }
    bool wide = false;
    for (auto _ : state)
    {
        wide = !wide;
        root->SetFixedSize(wide ? Core::C2DSize(1200, 700) : Core::C2DSize(1000, 600));
        benchmark::DoNotOptimize(root->GetSize());
    }
    // The rows must have followed the root, or nothing was laid out.
    const Layout::ILayoutCell* row = root->GetChild(0);
    if (!row || row->GetSize().width != root->GetSize().width)
        state.SkipWithError("the rows did not follow the root");
    state.counters["cells"] = 1 + 40 * 51;
    skin.skinData.Clear();
}
BENCHMARK(BM_SkinRelayoutAfterResize)->Unit(benchmark::kMicrosecond);

}  // namespace

#include "gui/graphics/PaintCounts.h"

#include <atomic>

namespace Tarsk::Graphics
{

namespace
{

// Drawing happens on the user-interface thread; the counts are atomic so that another thread may read them.
std::atomic<int64_t> s_Paints{0};
std::atomic<int64_t> s_WidgetsDrawn{0};
std::atomic<int64_t> s_TextsMeasured{0};
std::atomic<int64_t> s_TextsDrawn{0};

}  // namespace

SPaintCounts GetPaintCounts()
{
    SPaintCounts counts;
    counts.paints = s_Paints.load(std::memory_order_relaxed);
    counts.widgetsDrawn = s_WidgetsDrawn.load(std::memory_order_relaxed);
    counts.textsMeasured = s_TextsMeasured.load(std::memory_order_relaxed);
    counts.textsDrawn = s_TextsDrawn.load(std::memory_order_relaxed);
    return counts;
}

namespace PaintCounts
{

void CountPaint() { s_Paints.fetch_add(1, std::memory_order_relaxed); }
void CountWidgetDrawn() { s_WidgetsDrawn.fetch_add(1, std::memory_order_relaxed); }
void CountTextMeasured() { s_TextsMeasured.fetch_add(1, std::memory_order_relaxed); }
void CountTextDrawn() { s_TextsDrawn.fetch_add(1, std::memory_order_relaxed); }

}  // namespace PaintCounts

}  // namespace Tarsk::Graphics

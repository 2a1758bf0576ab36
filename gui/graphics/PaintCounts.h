#pragma once
// Counts of the drawing work the toolkit does: paints of top-level windows, light widgets drawn, texts
// measured and texts drawn, since the program started. Tests and benchmarks bound the work a change asks
// for with them (how many paints and draws one change of a value costs), rather than by time.

#include <cstdint>

namespace Tarsk::Graphics
{

struct SPaintCounts
{
    int64_t paints = 0;
    int64_t widgetsDrawn = 0;
    int64_t textsMeasured = 0;
    int64_t textsDrawn = 0;
};

SPaintCounts GetPaintCounts();

namespace PaintCounts
{
void CountPaint();
void CountWidgetDrawn();
void CountTextMeasured();
void CountTextDrawn();
}  // namespace PaintCounts

}  // namespace Tarsk::Graphics

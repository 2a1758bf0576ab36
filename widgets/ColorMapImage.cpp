/*
 * Stretches part of a bitmap over a rectangle by scaling the surface, then painting through a clip
 * of the source's size.
 */
#include "widgets/ColorMapImage.h"

#include "gui/graphics/DrawSurface.h"

namespace Tarsk::DataModel::GUIWidgets
{

namespace
{

constexpr int32_t kExtendPad = 3;  // cairo's pad extension
constexpr int32_t kFilterBilinear = 4;

}  // namespace

void DrawColorMapImage(Tarsk::Graphics::IDrawSurface& surface, const Tarsk::Graphics::IBitmap& image,
                       const Tarsk::Core::C2DRectangle& source, const Tarsk::Core::C2DRectangle& destination,
                       double opacity)
{
    // The source size is a divisor below, so empty rectangles must leave first.
    if (source.size.width <= 0 || source.size.height <= 0 || destination.size.width <= 0 ||
        destination.size.height <= 0)
        return;
    surface.SaveState();
    surface.GetTransform()->Translate(destination.origin.x, destination.origin.y);
    // From here on one unit is one source pixel: 10 cells over 200 pixels give a scale of 20.
    surface.GetTransform()->Scale(double(destination.size.width) / source.size.width,
                                  double(destination.size.height) / source.size.height);
    surface.GetSource()->SetBitmap(&image, kExtendPad, kFilterBilinear, source.origin.x, source.origin.y);
    Tarsk::Graphics::IDrawPath* path = surface.GetPath();
    path->Clear();
    path->Rectangle(0, 0, source.size.width, source.size.height);
    // The clip confines the paint to the destination; the padded bitmap would otherwise spread
    // beyond it.
    surface.ClipWithPath();
    if (opacity >= 1.0)
        surface.Paint();
    else
        surface.PaintWithAlpha(opacity);
    surface.RestoreState();
}

}  // namespace Tarsk::DataModel::GUIWidgets

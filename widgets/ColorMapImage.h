#pragma once
// Drawing of the colour maps' cached images.

#include <cstdint>

#include "core/Geometry.h"

namespace Tarsk::Graphics
{
class IBitmap;
class IDrawSurface;
}  // namespace Tarsk::Graphics

namespace Tarsk::DataModel::GUIWidgets
{

// The source part of the image stretched over the destination with the bilinear filter. The image's
// edge pixels are repeated outwards, so that the plot reaches its borders at full strength instead of
// fading into transparency over half a cell. Pixels next to the source part inside the image are
// blended in, so callers keep a copy of the edge there.
void DrawColorMapImage(Tarsk::Graphics::IDrawSurface& surface, const Tarsk::Graphics::IBitmap& image,
                       const Tarsk::Core::C2DRectangle& source, const Tarsk::Core::C2DRectangle& destination,
                       double opacity);

}  // namespace Tarsk::DataModel::GUIWidgets

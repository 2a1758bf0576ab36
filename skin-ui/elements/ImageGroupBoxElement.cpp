// IMAGE_GROUP_BOX: a light widget drawing a frame of nine images around its nested elements.

#include <algorithm>
#include <memory>

#include "skin-ui/elements/SkinUIElementsHandler.h"
#include "gui/graphics/Bitmap.h"
#include "gui/graphics/ImageGraphics.h"
#include "widgets/ImageGroupBox.h"

namespace Tarsk::AppEngine
{

namespace
{

using CGroupBoxGraphics = DataModel::GUIWidgets::CImageGroupBoxGraphics;

// In the drawer's region order.
constexpr const char* kGroupBoxPartSuffixes[CGroupBoxGraphics::kRegionsCount] = {
    "_top_left", "_top", "_top_right", "_left", "_center", "_right", "_bottom_left", "_bottom", "_bottom_right"};

}  // namespace

// Gathers the frame's images first and creates the light widget last, so the drawer already has
// its parts and edge mode when the box is handed over.
bool CSkinUIElementsHandler::OpenImageGroupBoxElement(const Containers::IConstNamedAttributes& attributes)
{
    bool ok = PushTextStyle(attributes);
    auto* box = new DataModel::GUIWidgets::CGUIImageGroupBox;
    CGroupBoxGraphics& graphics = box->GetGroupBoxGraphics();
    // The index is both the position in the suffix table and the drawer's region number, so the
    // two orders must agree. A region without an image is skipped, so a frame may be given with
    // only some of its parts.
    for (int32_t part = 0; part < CGroupBoxGraphics::kRegionsCount; ++part)
    {
        std::unique_ptr<Graphics::ISharedBitmap> image;
        std::unique_ptr<Graphics::ISharedBitmap> mouseMask;
        const bool transparent = ReadImageAndMasks(attributes, {"image", kGroupBoxPartSuffixes[part]}, image, mouseMask);
        if (!image)
            continue;
        if (transparent)
            graphics.SetAlphaImage(part, image.get(), mouseMask.get(), 255);
        else
            graphics.SetImage(part, image.get(), mouseMask.get());
    }
    // Edges and centre only; corners keep their natural size.
    if (Containers::AttributeEquals(attributes, "stretch", "true"))
        graphics.SetEdgeMode(Graphics::CImageGraphics::kStretched);

    // -1 marks a dimension that was not given. It becomes 0 in the size, while the later tests
    // against -1 still see it: width 200 without a height gives 200 by 0, with only the height
    // automatic.
    const int32_t width = Containers::GetIntAttribute(attributes, "width", -1);
    const int32_t height = Containers::GetIntAttribute(attributes, "height", -1);
    const Core::C2DSize size(std::max(width, 0), std::max(height, 0));
    // The call stands before ok, so the widget is created even when the text style failed.
    ok = CreateLightWidget(box, attributes, false, size, width == -1, height == -1, true, true) && ok;
    if (width != -1 && height != -1)
        graphics.SetSize(Core::C2DSize(width, height));
    return ok;
}

}  // namespace Tarsk::AppEngine

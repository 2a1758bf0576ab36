/*
 * Connects cairo with native paint contexts and bitmaps in both directions. For painting, a cairo
 * context is set up over the native target, narrowed by successive clips and tagged with the
 * native context, which the lookup functions later read back. Bitmaps become cairo surfaces
 * straight over their pixels where the layout allows, otherwise through their native context, and
 * a shared record is held by the surface where there is one. PNG output builds on the same
 * conversion, encoding into memory before a file is touched.
 */
#include "gui/graphics/CairoBridges.h"

#include <string>

#include "core/AtomicFileSave.h"
#include "gui/graphics/Bitmap.h"
#include "gui/graphics/CairoDrawSurface.h"

namespace Tarsk::Graphics
{

namespace
{

// Cairo tells keys apart by address, not by content, so storing and looking up must both use this
// one object.
const cairo_user_data_key_t s_NativeContextKey = {0};

// Cairo may deliver the PNG in several pieces, each added at the end, so the string has to be
// empty before the first.
cairo_status_t AppendToString(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

IAdaptedDrawSurface* CreateDrawSurfaceForCGContext(TNativeContext context, int32_t width, int32_t height)
{
    if (!context)
        return nullptr;
    cairo_t* cr = CreateCairoContextForCGContext(context, width, height);
    if (!cr)
        return nullptr;
    CAdaptedCairoSurface* surface = new CAdaptedCairoSurface(cr, context);
    // The draw surface holds its own reference of the context; this drops the local one.
    cairo_destroy(cr);
    return surface;
}

cairo_t* CreateCairoContextForCGContext(TNativeContext context, int32_t width, int32_t height)
{
    if (!context || !context->pTarget || cairo_surface_status(context->pTarget) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    if (width < 0 || height < 0)
    {
        // A missing size is measured from the view's origin to the clip's far edge. With no clip,
        // an image target gives what lies beyond the origin: 800 pixels wide with the origin at
        // 100 leaves 700.
        Core::C2DRectangle box = context->clip;
        if (box.IsEmpty() && cairo_surface_get_type(context->pTarget) == CAIRO_SURFACE_TYPE_IMAGE)
            box = Core::C2DRectangle(0, 0, cairo_image_surface_get_width(context->pTarget) - context->origin.x,
                                     cairo_image_surface_get_height(context->pTarget) - context->origin.y);
        if (width < 0)
            width = box.GetRight();
        if (height < 0)
            height = box.GetBottom();
    }
    cairo_t* cr = cairo_create(context->pTarget);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
    {
        cairo_destroy(cr);
        return nullptr;
    }
    cairo_translate(cr, context->origin.x, context->origin.y);
    // Translating first puts this and the later rectangles in view coordinates. A size that is
    // still not positive becomes 0 and clips everything away; cairo would take a negative width as
    // an area to the left.
    cairo_rectangle(cr, 0, 0, width > 0 ? width : 0, height > 0 ? height : 0);
    cairo_clip(cr);
    // An empty clip means no further limit here, not that nothing is visible.
    if (!context->clip.IsEmpty())
    {
        cairo_rectangle(cr, context->clip.origin.x, context->clip.origin.y, context->clip.size.width,
                        context->clip.size.height);
        cairo_clip(cr);
    }
    // All damage rectangles go into one path and are clipped once, which keeps their union.
    // Clipping inside the loop would intersect them and leave nothing of separate rectangles. A
    // region with no rectangles clips everything, while a null one sets no limit.
    if (context->pDamage)
    {
        const int n = cairo_region_num_rectangles(context->pDamage);
        for (int i = 0; i < n; ++i)
        {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(context->pDamage, i, &r);
            cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        }
        cairo_clip(cr);
    }
    // No destroy callback is given because the cairo context only borrows the native one, which
    // must outlive any lookup. Cairo's errors stick, so the status check below also catches
    // failures of the steps above.
    cairo_set_user_data(cr, &s_NativeContextKey, context, nullptr);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
    {
        cairo_destroy(cr);
        return nullptr;
    }
    return cr;
}

cairo_surface_t* CreateCairoSurfaceForBitmap(const IBitmap* bitmap, cairo_surface_t* /*hint*/)
{
    if (!bitmap)
        return nullptr;
    // A view of a cairo surface hands out that surface itself, which keeps its pixels alive.
    if (const CCairoBitmap* view = dynamic_cast<const CCairoBitmap*>(bitmap))
    {
        cairo_surface_t* surface = view->GetSurface();
        if (surface && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
            cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE)
            return cairo_surface_reference(surface);
        return nullptr;
    }
    const TNativeBitmap context = bitmap->GetNativeBitmap();
    const void* pixels = bitmap->GetPixels();
    // Pixels are wrapped directly when there is no native context to say otherwise, or when its
    // layout is one of these two. Other layouts go through the context further down.
    if (pixels && !(context && context->GetLayout() != CNativeBitmapContext::kARGB32 &&
                    context->GetLayout() != CNativeBitmapContext::kGrey8))
    {
        cairo_format_t format = CAIRO_FORMAT_INVALID;
        switch (bitmap->GetBitsPerPixel())
        {
        case 32:
            format = CAIRO_FORMAT_ARGB32;
            break;
        case 8:
            format = CAIRO_FORMAT_A8;
            break;
        case 1:
            format = CAIRO_FORMAT_A1;
            break;
        default:
            break;
        }
        if (format != CAIRO_FORMAT_INVALID)
        {
            const Core::C2DSize size = bitmap->GetSize();
            // Rows must already be spaced as cairo spaces them: 5 pixels of A8 take 8 bytes, 5 of
            // ARGB32 take 20. The constness is cast away, so drawing on the result would change
            // the bitmap.
            cairo_surface_t* surface = cairo_image_surface_create_for_data(
                static_cast<unsigned char*>(const_cast<void*>(pixels)), format, size.width, size.height,
                cairo_format_stride_for_width(format, size.width));
            if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS)
            {
                // Keep the pixels of a shared bitmap alive for as long as cairo may read them.
                if (const CBitmap* owner = dynamic_cast<const CBitmap*>(bitmap))
                    if (TSharedNativeBitmap* record = owner->GetSharedNativeBitmap())
                    {
                        static const cairo_user_data_key_t s_RecordKey = {0};
                        // The reference is taken before the surface is given the duty to release
                        // it, and taken back if attaching fails. For bitmaps without a record
                        // nothing is attached, and the caller must keep the pixels alive.
                        record->AddRef();
                        if (cairo_surface_set_user_data(surface, &s_RecordKey, record,
                                                        [](void* data) {
                                                            static_cast<TSharedNativeBitmap*>(data)->Release();
                                                        }) != CAIRO_STATUS_SUCCESS)
                            record->Release();
                    }
                return surface;
            }
            cairo_surface_destroy(surface);
        }
    }
    // Reached for other layouts, for depths without a format above, such as 16 or 24, and when
    // cairo refused the pixels.
    if (!context)
        return nullptr;
    const CBitmap* owner = dynamic_cast<const CBitmap*>(bitmap);
    return CreateCairoSurfaceForNativeBitmap(context, owner ? owner->GetSharedNativeBitmap() : nullptr, false);
}

// A cairo-backed bitmap has no native context and gets null here; it draws through its own
// CreateDrawSurface instead.
cairo_surface_t* CreateCairoSurfaceForBitmapContext(const IBitmap* bitmap)
{
    if (!bitmap || !bitmap->GetNativeBitmap())
        return nullptr;
    const CBitmap* owner = dynamic_cast<const CBitmap*>(bitmap);
    return CreateCairoSurfaceForNativeBitmap(bitmap->GetNativeBitmap(), owner ? owner->GetSharedNativeBitmap() : nullptr,
                                             true);
}

TNativeContext GetNativeContextOfSurface(cairo_surface_t* surface)
{
    if (!surface)
        return nullptr;
    return static_cast<TNativeContext>(cairo_surface_get_user_data(surface, &s_NativeContextKey));
}

// The tag on the cairo context comes first, since that is where CreateCairoContextForCGContext
// puts it; the target surface is only the fallback.
TNativeContext GetNativeContextOfCairo(cairo_t* cr)
{
    if (!cr)
        return nullptr;
    if (void* context = cairo_get_user_data(cr, &s_NativeContextKey))
        return static_cast<TNativeContext>(context);
    return GetNativeContextOfSurface(cairo_get_target(cr));
}

IBitmap* CreateBitmapForSurface(cairo_surface_t* surface)
{
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
        return nullptr;
    if (TNativeBitmap context = GetNativeBitmapOfSurface(surface))
    {
        CBitmapAdapter* adapter = new CBitmapAdapter(context);
        // The context belongs to whoever made it, so deleting the adapter must not free it. The
        // adapter takes no reference of the surface, unlike the cairo bitmap below, and must not
        // outlive the context.
        adapter->DropOwnership();
        return adapter;
    }
    return new CCairoBitmap(surface);
}

IBitmap* GetTargetBitmap(cairo_t* cr) { return cr ? CreateBitmapForSurface(cairo_get_target(cr)) : nullptr; }

// The string is meaningful only on true: it is empty when no surface could be made, but may hold
// part of a PNG when writing fails midway.
bool EncodePngImage(const IBitmap* bitmap, std::string& png)
{
    png.clear();
    cairo_surface_t* surface = CreateCairoSurfaceForBitmap(bitmap, nullptr);
    if (!surface)
        return false;
    const bool written = cairo_surface_write_to_png_stream(surface, &AppendToString, &png) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

bool SaveImageFile(const IBitmap* bitmap, const char* filePath)
{
    if (!filePath || !*filePath)
        return false;
    std::string png;
    // Encoding finishes in memory first, so a bitmap that cannot be encoded leaves an existing
    // file untouched.
    return EncodePngImage(bitmap, png) && Serialization::SaveTextAtomically(filePath, png);
}

}  // namespace Tarsk::Graphics

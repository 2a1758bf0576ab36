/*
 * Wraps a cairo surface in a counted record, so that clones are separate objects reading the same
 * surface. Each object holds one reference to the record from construction to destruction. The
 * record exists even when there is no surface, so the methods test the surface and not the record.
 */
#include "gui/graphics/Image.h"

namespace Tarsk::Graphics
{

void ReleaseNativeImage(TNativeImage image)
{
    if (image)
        cairo_surface_destroy(image);
}

CImage::CImage(TNativeImage image) : m_pImage(new TSharedNativeImage(image, &ReleaseNativeImage)) {}

CImage::CImage(TSharedNativeImage* record) : m_pImage(record)
{
    // The added reference pairs with the Release in the destructor; a null record is replaced by
    // an empty one, since the other methods dereference it unchecked.
    if (m_pImage)
        m_pImage->AddRef();
    else
        m_pImage = new TSharedNativeImage(nullptr, &ReleaseNativeImage);
}

CImage::~CImage() { m_pImage->Release(); }

TNativeImage CImage::GetNativeImage() { return m_pImage->Get(); }

TNativeImage CImage::GetNativeImage() const { return m_pImage->Get(); }

Core::C2DSize CImage::GetSize() const
{
    TNativeImage image = m_pImage->Get();
    // Width, height and format can be asked of image surfaces only.
    if (!image || cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE)
        return Core::C2DSize();
    return Core::C2DSize(cairo_image_surface_get_width(image), cairo_image_surface_get_height(image));
}

int32_t CImage::GetBitsPerPixel() const
{
    TNativeImage image = m_pImage->Get();
    if (!image || cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE)
        return 0;
    // Counts the bits a pixel occupies, not those carrying colour: RGB24 leaves 8 of its 32
    // unused.
    switch (cairo_image_surface_get_format(image))
    {
    case CAIRO_FORMAT_ARGB32:
    case CAIRO_FORMAT_RGB24:
    case CAIRO_FORMAT_RGB30:
        return 32;
    case CAIRO_FORMAT_RGB16_565:
        return 16;
    case CAIRO_FORMAT_A8:
        return 8;
    case CAIRO_FORMAT_A1:
        return 1;
    default:
        return 0;
    }
}

ISharedImage* CSharedImage::Clone() { return new CSharedImage(m_pImage); }

ISharedImage* CSharedImage::Clone() const { return new CSharedImage(m_pImage); }

int32_t CSharedImage::GetRefCount() const { return m_pImage->GetRefCount(); }

}  // namespace Tarsk::Graphics

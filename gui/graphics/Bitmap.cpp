/*
 * Gives two kinds of storage one bitmap interface: a native context held in a reference-counted
 * record, and a cairo image surface held by its own reference. Size, depth, pixels and drawing are
 * looked up through the record at each call, so replacing its context changes what every later
 * call sees. Drawing on either kind ends in one helper that turns a cairo surface into a draw
 * surface, and pixel access on either kind ends in one factory that picks an accessor by depth.
 * Missing storage gives empty sizes, zero depths and null pointers rather than errors.
 */
#include "gui/graphics/Bitmap.h"

#include <cstring>

#include "gui/graphics/CairoBridges.h"
#include "gui/graphics/CairoDrawSurface.h"
#include "gui/graphics/Image.h"
#include "gui/graphics/PixelAccess.h"

namespace Tarsk::Graphics
{

namespace
{

// Consumes the caller's reference of the surface on every path, failures included. The cairo
// context holds its own reference of the surface and CairoDrawSurface one of the context, so
// dropping both local references leaves the draw surface as the holder of the chain.
IDrawSurface* CreateDrawSurfaceOnCairoSurface(cairo_surface_t* surface)
{
    if (!surface)
        return nullptr;
    IDrawSurface* result = nullptr;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS)
    {
        cairo_t* cr = cairo_create(surface);
        if (cairo_status(cr) == CAIRO_STATUS_SUCCESS)
            result = new CairoDrawSurface(cr);
        cairo_destroy(cr);
    }
    cairo_surface_destroy(surface);
    return result;
}

}  // namespace

// Depths without an accessor, 1 among them, give null. The 8 and 24-bit accessors take the stride
// in bytes, the other two in whole pixels: a 64-byte row is passed as 32 for 16-bit pixels and as
// 16 for 32-bit ones.
IRGBPixelAccess* CreateDIBPixelAccess(void* pixels, int32_t bitsPerPixel, const Core::C2DSize& size,
                                      int32_t strideBytes)
{
    if (!pixels)
        return nullptr;
    switch (bitsPerPixel)
    {
    case 8:
        return new CDIB8PixelAccess(static_cast<uint8_t*>(pixels), size, strideBytes);
    case 16:
        return new CDIB16PixelAccess(static_cast<uint16_t*>(pixels), size, strideBytes / 2);
    case 24:
        return new CDIB24PixelAccess(static_cast<uint8_t*>(pixels), size, strideBytes);
    case 32:
        return new CDIB32PixelAccess(static_cast<uint32_t*>(pixels), size, strideBytes / 4);
    default:
        return nullptr;
    }
}

// ---- CBitmap

CBitmap::CBitmap(TNativeBitmap context) : m_pBitmap(CreateSharedNativeBitmap(context)) {}

// Joins an existing record instead of wrapping a context, so it must add the reference that the
// destructor later releases. A null record is replaced by a new one around no context.
CBitmap::CBitmap(TSharedNativeBitmap* record) : m_pBitmap(record)
{
    if (m_pBitmap)
        m_pBitmap->AddRef();
    else
        m_pBitmap = CreateSharedNativeBitmap(nullptr);
}

CBitmap::~CBitmap()
{
    if (m_pBitmap)
        m_pBitmap->Release();
}

TNativeBitmap CBitmap::GetNativeBitmap() const { return m_pBitmap ? m_pBitmap->Get() : nullptr; }

Core::C2DSize CBitmap::GetSize() const
{
    const TNativeBitmap context = GetNativeBitmap();
    return context ? Core::C2DSize(context->GetWidth(), context->GetHeight()) : Core::C2DSize();
}

int32_t CBitmap::GetBitsPerPixel() const
{
    const TNativeBitmap context = GetNativeBitmap();
    return context ? context->GetBitsPerPixel() : 0;
}

const void* CBitmap::GetPixels() const
{
    const TNativeBitmap context = GetNativeBitmap();
    return context ? context->GetPixels() : nullptr;
}

void* CBitmap::GetPixels()
{
    const TNativeBitmap context = GetNativeBitmap();
    return context ? context->GetPixels() : nullptr;
}

IDrawSurface* CBitmap::CreateDrawSurface(const IDrawSurface* /*reference*/)
{
    // Passing the bitmap itself, not just its context, lets the bridge find the shared record and
    // keep the pixels alive while the surface exists.
    return CreateDrawSurfaceOnCairoSurface(CreateCairoSurfaceForBitmapContext(this));
}

IDrawSurface* CBitmap::CreateDrawSurface() { return CreateDrawSurface(nullptr); }

void CBitmap::Clear()
{
    const TNativeBitmap context = GetNativeBitmap();
    // Clears whole rows, padding included. The product is formed in 64 bits because stride times
    // height can pass the 32-bit range: 160,000 bytes by 20,000 rows is 3.2 billion.
    if (context && context->GetPixels())
        std::memset(context->GetPixels(), 0, size_t(int64_t(context->GetStride()) * context->GetHeight()));
}

IImage* CBitmap::CreateImage()
{
    const TNativeBitmap context = GetNativeBitmap();
    if (!context || !context->GetPixels())
        return nullptr;
    // 32-bit layouts are read in place (the image holds the record); the others are copied.
    cairo_surface_t* image = CreateCairoSurfaceForNativeBitmap(context, m_pBitmap, false);
    if (!image)
        return nullptr;
    return new CSharedImage(image);
}

IRGBPixelAccess* CBitmap::CreatePixelAccess()
{
    const TNativeBitmap context = GetNativeBitmap();
    if (!context)
        return nullptr;
    return CreateDIBPixelAccess(context->GetPixels(), GetBitsPerPixel(), GetSize(), context->GetStride());
}

const IRGBPixelAccess* CBitmap::CreatePixelAccess() const { return const_cast<CBitmap*>(this)->CreatePixelAccess(); }

// Only this bitmap moves to the new record; clones keep the old one and its pixels, so sharing
// ends here. The old record is released first, so the context passed in must not be one that
// record still owns.
void CBitmap::SetNativeBitmap(TNativeBitmap context)
{
    if (m_pBitmap)
        m_pBitmap->Release();
    m_pBitmap = CreateSharedNativeBitmap(context);
}

void CBitmap::SetSize(const Core::C2DSize& size)
{
    if (size != GetSize() && size.width > 0 && size.height > 0)
        SetNativeBitmap(CreateNativeBitmapContext(size.width, size.height, GetBitsPerPixel()));
    else
        SetNativeBitmap(nullptr);
}

// ---- CSharedBitmap

ISharedBitmap* CSharedBitmap::Clone() { return new CSharedBitmap(m_pBitmap); }

// The clone shares the record, not a copy of the pixels: drawing into either bitmap shows in both
// until one of them is given another context.
ISharedBitmap* CSharedBitmap::Clone() const { return new CSharedBitmap(m_pBitmap); }

int32_t CSharedBitmap::GetRefCount() const { return m_pBitmap ? m_pBitmap->GetRefCount() : 0; }

// ---- CDIBBitmap

CDIBBitmap::CDIBBitmap(const Core::C2DSize& size, int32_t bitsPerPixel) : m_nBitsPerPixel(bitsPerPixel)
{
    // The base constructor has already made a record around no context, which this call replaces.
    // If no context results, the requested depth stays in the member.
    SetNativeBitmap(CreateNativeBitmapContext(size.width, size.height, bitsPerPixel));
}

// Remembers the last depth seen, hence the mutable member. SetSize asks for the depth through this
// override, so a bitmap that has lost its context can still be given a new one of the same depth.
int32_t CDIBBitmap::GetBitsPerPixel() const
{
    const TNativeBitmap context = GetNativeBitmap();
    if (context)
        m_nBitsPerPixel = context->GetBitsPerPixel();
    return m_nBitsPerPixel;
}

int32_t CDIBBitmap::GetStride() const
{
    const TNativeBitmap context = GetNativeBitmap();
    return context ? context->GetStride() : 0;
}

// ---- CBitmapAdapter

void CBitmapAdapter::SetNativeBitmap(TNativeBitmap context) { CBitmap::SetNativeBitmap(context); }

TNativeBitmap CBitmapAdapter::DetachNativeBitmap() { return m_pBitmap ? m_pBitmap->Detach() : nullptr; }

// The ownership flag belongs to the record, and SetNativeBitmap makes a new record, so this must
// be called again after the context is replaced.
void CBitmapAdapter::DropOwnership()
{
    if (m_pBitmap)
        m_pBitmap->SetOwned(false);
}

// ---- CCairoBitmap

CCairoBitmap::CCairoBitmap(cairo_surface_t* surface) : m_pSurface(surface ? cairo_surface_reference(surface) : nullptr)
{
}

CCairoBitmap::~CCairoBitmap()
{
    if (m_pSurface)
        cairo_surface_destroy(m_pSurface);
}

bool CCairoBitmap::IsImage() const
{
    return m_pSurface && cairo_surface_get_type(m_pSurface) == CAIRO_SURFACE_TYPE_IMAGE &&
           cairo_surface_status(m_pSurface) == CAIRO_STATUS_SUCCESS;
}

Core::C2DSize CCairoBitmap::GetSize() const
{
    if (!IsImage())
        return Core::C2DSize();
    return Core::C2DSize(cairo_image_surface_get_width(m_pSurface), cairo_image_surface_get_height(m_pSurface));
}

// The 24 reported for RGB24 and RGB30 counts colour bits, not storage. Row sizes must come from
// cairo's stride: 100 such pixels take 400 bytes, not 300.
int32_t CCairoBitmap::GetBitsPerPixel() const
{
    if (!IsImage())
        return 0;
    switch (cairo_image_surface_get_format(m_pSurface))
    {
    case CAIRO_FORMAT_ARGB32:
        return 32;
    case CAIRO_FORMAT_RGB24:
    case CAIRO_FORMAT_RGB30:
        return 24;
    case CAIRO_FORMAT_A8:
        return 8;
    case CAIRO_FORMAT_A1:
        return 1;
    case CAIRO_FORMAT_RGB16_565:
        return 16;
    default:
        return 0;
    }
}

const void* CCairoBitmap::GetPixels() const { return IsImage() ? cairo_image_surface_get_data(m_pSurface) : nullptr; }

void* CCairoBitmap::GetPixels() { return IsImage() ? cairo_image_surface_get_data(m_pSurface) : nullptr; }

IDrawSurface* CCairoBitmap::CreateDrawSurface(const IDrawSurface* /*reference*/)
{
    if (!m_pSurface)
        return nullptr;
    // The helper gives up one reference, so an extra one is taken to keep the bitmap's own.
    return CreateDrawSurfaceOnCairoSurface(cairo_surface_reference(m_pSurface));
}

void CCairoBitmap::Clear()
{
    void* pixels = GetPixels();
    if (!pixels)
        return;
    // Cairo's own stride: its 24-bit formats keep 32-bit pixels.
    cairo_surface_flush(m_pSurface);
    std::memset(pixels, 0,
                size_t(int64_t(cairo_image_surface_get_stride(m_pSurface)) * cairo_image_surface_get_height(m_pSurface)));
    // Cairo must be told of pixels changed behind its back. The flush before the write matters as
    // well: pending drawing could otherwise land on top of the zeros.
    cairo_surface_mark_dirty(m_pSurface);
}

// Chooses by storage format, not by GetBitsPerPixel: RGB24 reports 24 there, which would select
// the accessor for 3-byte pixels and misread every pixel after the first.
IRGBPixelAccess* CCairoBitmap::CreatePixelAccess()
{
    void* pixels = GetPixels();
    if (!pixels)
        return nullptr;
    int32_t bitsPerPixel = 0;
    switch (cairo_image_surface_get_format(m_pSurface))
    {
    case CAIRO_FORMAT_ARGB32:
    case CAIRO_FORMAT_RGB24:  // 32-bit pixels whose top byte cairo ignores
        bitsPerPixel = 32;
        break;
    case CAIRO_FORMAT_A8:
        bitsPerPixel = 8;
        break;
    default:
        return nullptr;
    }
    cairo_surface_flush(m_pSurface);
    return CreateDIBPixelAccess(pixels, bitsPerPixel, GetSize(), cairo_image_surface_get_stride(m_pSurface));
}

const IRGBPixelAccess* CCairoBitmap::CreatePixelAccess() const
{
    return const_cast<CCairoBitmap*>(this)->CreatePixelAccess();
}

}  // namespace Tarsk::Graphics

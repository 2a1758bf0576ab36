#pragma once
// Pixel images in memory: bitmaps over the toolkit's own bitmap contexts, shared by reference
// counting, drawn into through a draw surface, read and written pixel by pixel, turned into native
// images; and a view of a cairo image surface's pixels.

#include <cstdint>

#include <cairo.h>

#include "core/Geometry.h"
#include "gui/graphics/NativeBitmapContext.h"

namespace Tarsk::Graphics
{

class IDrawSurface;
class IImage;
class IRGBPixelAccess;

class IBitmap
{
public:
    virtual TNativeBitmap GetNativeBitmap() const = 0;
    virtual Core::C2DSize GetSize() const = 0;
    virtual int32_t GetBitsPerPixel() const = 0;
    virtual const void* GetPixels() const = 0;
    virtual void* GetPixels() = 0;
    // A new surface drawing into the pixels, or null. The reference surface (the one the result will be
    // drawn onto, may be null) does not change the result.
    virtual IDrawSurface* CreateDrawSurface(const IDrawSurface* reference) = 0;
    virtual IDrawSurface* CreateDrawSurface() = 0;
    virtual void Clear() = 0;
    virtual IImage* CreateImage() = 0;
    virtual IRGBPixelAccess* CreatePixelAccess() = 0;
    virtual const IRGBPixelAccess* CreatePixelAccess() const = 0;
    virtual ~IBitmap() {}
};

class ISharedBitmap : public virtual IBitmap
{
public:
    virtual ISharedBitmap* Clone() = 0;
    virtual ISharedBitmap* Clone() const = 0;
    virtual int32_t GetRefCount() const = 0;
};

class CBitmap : public virtual IBitmap
{
public:
    // Wraps the context (may be null) in a new owned record.
    explicit CBitmap(TNativeBitmap context = nullptr);
    ~CBitmap() override;

    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    TNativeBitmap GetNativeBitmap() const override;
    Core::C2DSize GetSize() const override;
    int32_t GetBitsPerPixel() const override;
    const void* GetPixels() const override;
    void* GetPixels() override;
    IDrawSurface* CreateDrawSurface(const IDrawSurface* reference) override;
    IDrawSurface* CreateDrawSurface() override;
    void Clear() override;
    IImage* CreateImage() override;
    IRGBPixelAccess* CreatePixelAccess() override;
    const IRGBPixelAccess* CreatePixelAccess() const override;

    // Lets go of the current record and wraps the context (may be null) in a new one.
    virtual void SetNativeBitmap(TNativeBitmap context);

    // A new zero-filled context of that size and the current depth; none for an empty size.
    void SetSize(const Core::C2DSize& size);

    // The record shared with clones, images and surfaces; null only after a failed allocation.
    TSharedNativeBitmap* GetSharedNativeBitmap() const { return m_pBitmap; }

protected:
    // Shares the record (one more reference).
    explicit CBitmap(TSharedNativeBitmap* record);

    TSharedNativeBitmap* m_pBitmap;
};

class CSharedBitmap : public CBitmap, public virtual ISharedBitmap
{
public:
    explicit CSharedBitmap(TNativeBitmap context = nullptr) : CBitmap(context) {}

    ISharedBitmap* Clone() override;
    ISharedBitmap* Clone() const override;
    int32_t GetRefCount() const override;

protected:
    explicit CSharedBitmap(TSharedNativeBitmap* record) : CBitmap(record) {}
};

// A bitmap of a requested depth: 32 (premultiplied B, G, R, A), 24 (32-bit pixels without alpha),
// 16, 8 or 1 (8-bit grey).
class CDIBBitmap : public CSharedBitmap
{
public:
    CDIBBitmap(const Core::C2DSize& size, int32_t bitsPerPixel);
    CDIBBitmap(int32_t width, int32_t height, int32_t bitsPerPixel)
        : CDIBBitmap(Core::C2DSize(width, height), bitsPerPixel)
    {
    }

    // The context's depth once there is one, else the requested depth.
    int32_t GetBitsPerPixel() const override;

    // Row stride in bytes; 0 without pixels.
    int32_t GetStride() const;

private:
    mutable int32_t m_nBitsPerPixel;
};

// A view of a context owned by somebody else.
class CBitmapAdapter : public CBitmap
{
public:
    explicit CBitmapAdapter(TNativeBitmap context) : CBitmap(context) {}

    void SetNativeBitmap(TNativeBitmap context) override;
    // Hands the context to the caller; the adapter is left without one.
    TNativeBitmap DetachNativeBitmap();
    // From now on neither the context nor its pixels are freed by the adapter.
    void DropOwnership();
};

// A view of a cairo image surface's pixels.
class CCairoBitmap : public virtual IBitmap
{
public:
    // Takes its own reference of the surface.
    explicit CCairoBitmap(cairo_surface_t* surface);
    ~CCairoBitmap() override;

    CCairoBitmap(const CCairoBitmap&) = delete;
    CCairoBitmap& operator=(const CCairoBitmap&) = delete;

    TNativeBitmap GetNativeBitmap() const override { return nullptr; }
    Core::C2DSize GetSize() const override;
    int32_t GetBitsPerPixel() const override;
    const void* GetPixels() const override;
    void* GetPixels() override;
    IDrawSurface* CreateDrawSurface(const IDrawSurface* reference) override;
    IDrawSurface* CreateDrawSurface() override { return CreateDrawSurface(nullptr); }
    void Clear() override;
    IImage* CreateImage() override { return nullptr; }
    IRGBPixelAccess* CreatePixelAccess() override;
    const IRGBPixelAccess* CreatePixelAccess() const override;

    cairo_surface_t* GetSurface() const { return m_pSurface; }

private:
    bool IsImage() const;

    cairo_surface_t* m_pSurface;
};

}  // namespace Tarsk::Graphics

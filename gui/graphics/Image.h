#pragma once
// Native images: a cairo image surface that reads a bitmap's pixels (holding the bitmap's record) or
// an independent copy of them.

#include <cstdint>

#include <cairo.h>

#include "core/Geometry.h"
#include "gui/graphics/SharedNativeObject.h"

namespace Tarsk::Graphics
{

typedef cairo_surface_t* TNativeImage;
typedef TSharedNativeObject<TNativeImage> TSharedNativeImage;

class IImage
{
public:
    virtual TNativeImage GetNativeImage() = 0;
    virtual TNativeImage GetNativeImage() const = 0;
    virtual Core::C2DSize GetSize() const = 0;
    virtual int32_t GetBitsPerPixel() const = 0;
    virtual ~IImage() {}
};

class ISharedImage : public virtual IImage
{
public:
    virtual ISharedImage* Clone() = 0;
    virtual ISharedImage* Clone() const = 0;
    virtual int32_t GetRefCount() const = 0;
};

class CImage : public virtual IImage
{
public:
    // Takes the caller's reference of the image (may be null).
    explicit CImage(TNativeImage image);
    ~CImage() override;

    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    TNativeImage GetNativeImage() override;
    TNativeImage GetNativeImage() const override;
    Core::C2DSize GetSize() const override;
    int32_t GetBitsPerPixel() const override;

protected:
    explicit CImage(TSharedNativeImage* record);

    TSharedNativeImage* m_pImage;
};

class CSharedImage : public CImage, public virtual ISharedImage
{
public:
    explicit CSharedImage(TNativeImage image) : CImage(image) {}

    ISharedImage* Clone() override;
    ISharedImage* Clone() const override;
    int32_t GetRefCount() const override;

private:
    explicit CSharedImage(TSharedNativeImage* record) : CImage(record) {}
};

void ReleaseNativeImage(TNativeImage image);

}  // namespace Tarsk::Graphics

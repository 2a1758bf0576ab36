/*
 * Keeps decoded image files and what is derived from them: pictures combined with a mask file,
 * grey masks and alpha masks. A request for a derived picture first goes through GetBitmap, so the
 * caller's size check runs even when the result is already kept. The maps hold clones of their
 * own, and callers own the bitmaps they get. Purge drops the kept bitmaps that nobody else holds,
 * or everything. The pixel loops work on 32-bit words with blue in the lowest byte.
 */
#include "gui/graphics/GraphicResourcesManager.h"

#include <memory>
#include <string>

#include <boost/unordered_map.hpp>

#include "core/StringHash.h"
#include "gui/graphics/Bitmap.h"
#include "gui/graphics/DrawSurface.h"
#include "gui/graphics/DrawUtils.h"
#include "gui/graphics/ImageFile.h"

namespace Tarsk::Graphics
{

namespace
{

// One kept result, with bitmap as the map's own clone. A file that failed to decode is kept as
// well, so it is not tried again until Purge(true).
struct SImageEntry
{
    ISharedBitmap* bitmap;  // null for a file that failed to decode
    bool hasAlpha;
    std::string problem;  // why it failed
    bool broken;          // the decoder could not read it (no bound refused it)
};

typedef boost::unordered_map<std::string, SImageEntry, CoreUtilities::CStdStringHash, CoreUtilities::CStdStringEquals>
    TImageMap;
typedef boost::unordered_map<std::string, ISharedBitmap*, CoreUtilities::CStdStringHash,
                             CoreUtilities::CStdStringEquals>
    TMaskMap;

bool IsPlain32(const IBitmap& bitmap) { return bitmap.GetBitsPerPixel() == 32 && bitmap.GetPixels(); }

// Bytes from one row to the next. Without a native bitmap the rows are taken as packed 32-bit
// words: width 10 gives 40.
int32_t StrideOf(const IBitmap& bitmap)
{
    const TNativeBitmap context = bitmap.GetNativeBitmap();
    return context ? context->GetStride() : bitmap.GetSize().width * 4;
}

// A new bitmap of that size and depth with the source drawn at (0, 0) in its own size.
CDIBBitmap* DrawnCopy(const IBitmap& source, const Core::C2DSize& size, int32_t depth)
{
    CDIBBitmap* copy = new CDIBBitmap(size, depth);
    std::unique_ptr<IDrawSurface> surface(copy->CreateDrawSurface());
    if (surface)
        DrawUtils::DrawBitmap(*surface, source, Core::C2DPoint(0, 0), Core::C2DPoint(0, 0), source.GetSize());
    return copy;
}

// Gives the image the mask's grey as its alpha; the image's own alpha is not read. The result is
// returned unfilled when pixels are lacking, not as null, since GetMaskedImage clones it without a
// test.
ISharedBitmap* Combine(const IBitmap& image, const IBitmap& mask)
{
    const Core::C2DSize size = image.GetSize();
    std::unique_ptr<CDIBBitmap> imageCopy;
    const IBitmap* i = &image;
    if (!IsPlain32(image))
    {
        imageCopy.reset(DrawnCopy(image, size, 32));
        i = imageCopy.get();
    }
    std::unique_ptr<CDIBBitmap> maskCopy;
    const IBitmap* m = &mask;
    // A mask of another size is redrawn unscaled from the top left into a copy of the image's
    // size, so that mw[x] below stays inside its row.
    if (!IsPlain32(mask) || mask.GetSize() != size)
    {
        maskCopy.reset(DrawnCopy(mask, size, 32));
        m = maskCopy.get();
    }
    CDIBBitmap* result = new CDIBBitmap(size, 32);
    if (!result->GetPixels() || !i->GetPixels() || !m->GetPixels())
        return result;
    const int32_t resultStride = result->GetStride();
    const int32_t imageStride = StrideOf(*i);
    const int32_t maskStride = StrideOf(*m);
    for (int32_t y = 0; y < size.height; ++y)
    {
        // Each bitmap has its own stride, and the product is taken in 64 bits: row 40000 at 80000
        // bytes a row is past the 32-bit range.
        const uint32_t* iw = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(i->GetPixels()) +
                                                               int64_t(y) * imageStride);
        const uint32_t* mw = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(m->GetPixels()) +
                                                               int64_t(y) * maskStride);
        uint32_t* rw =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(result->GetPixels()) + int64_t(y) * resultStride);
        for (int32_t x = 0; x < size.width; ++x)
        {
            const uint32_t mp = mw[x];
            const uint32_t g = ((mp & 0xFF) + 2 * ((mp >> 8) & 0xFF) + ((mp >> 16) & 0xFF)) >> 2;
            const uint32_t ip = iw[x];
            // Colours are multiplied by the new alpha and rounded down, so none exceeds it. Mask
            // word 0xFF808080 gives g = 512 / 4 = 128; image word 0xFFFF8040 then becomes
            // 0x80804020.
            rw[x] = (g << 24) | ((((ip >> 16) & 0xFF) * g / 255) << 16) | ((((ip >> 8) & 0xFF) * g / 255) << 8) |
                    ((ip & 0xFF) * g / 255);
        }
    }
    return result;
}

// The 8-bit grey copy of a 32-bit image, each grey level computed from a pixel's word as drawing would give it
// (an alpha mask: the alpha of the image drawn on transparent, turned to grey and drawn on black, is the
// alpha; a grey copy: the image drawn on black keeps its premultiplied colours, whose grey is (red + 2 green +
// blue) / 4). One pass and one byte a pixel, where drawing takes two passes through bitmaps of four bytes a
// pixel; null for images of other layouts.
CDIBBitmap* GreyOfWords(const IBitmap& image, bool alpha)
{
    const TNativeBitmap context = image.GetNativeBitmap();
    if (!context || !image.GetPixels() || context->GetBitsPerPixel() != 32)
        return nullptr;
    const bool opaque = context->GetLayout() != CNativeBitmapContext::kARGB32;
    const Core::C2DSize size = image.GetSize();
    auto* grey = new CDIBBitmap(size, 1);
    const TNativeBitmap target = grey->GetNativeBitmap();
    // Returns the unfilled bitmap rather than null, because null tells the callers to go by
    // drawing instead.
    if (!target || !grey->GetPixels() || target->GetLayout() != CNativeBitmapContext::kGrey8)
        return grey;
    for (int32_t y = 0; y < size.height; ++y)
    {
        const uint32_t* words = reinterpret_cast<const uint32_t*>(context->GetPixels() + int64_t(y) * context->GetStride());
        uint8_t* levels = target->GetPixels() + int64_t(y) * target->GetStride();
        for (int32_t x = 0; x < size.width; ++x)
        {
            const uint32_t w = words[x];
            // The word 0x80402010 gives 128 as alpha, or (64 + 2 × 32 + 16) / 4 = 36 as grey.
            levels[x] = alpha ? uint8_t(opaque ? 255 : w >> 24)
                              : uint8_t((((w >> 16) & 0xFF) + 2 * ((w >> 8) & 0xFF) + (w & 0xFF)) >> 2);
        }
    }
    return grey;
}

ISharedBitmap* BuildAlphaMask(const IBitmap& image)
{
    if (CDIBBitmap* grey = GreyOfWords(image, true))
        return grey;
    const Core::C2DSize size = image.GetSize();
    CDIBBitmap alpha(size, 32);
    // Drawing blends with what is there, so the bitmap is cleared first for its alpha to become
    // the image's.
    alpha.Clear();
    {
        std::unique_ptr<IDrawSurface> surface(alpha.CreateDrawSurface());
        if (surface)
            DrawUtils::DrawBitmapWithAlpha(*surface, image, Core::C2DPoint(0, 0), Core::C2DPoint(0, 0), size, 255);
    }
    if (alpha.GetPixels())
        for (int32_t y = 0; y < size.height; ++y)
        {
            uint32_t* w =
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(alpha.GetPixels()) + int64_t(y) * alpha.GetStride());
            for (int32_t x = 0; x < size.width; ++x)
            {
                const uint32_t a = w[x] >> 24;
                // Spreads the alpha over the colours of an opaque pixel: 0x80 gives 0xFF808080,
                // whose grey is 0x80 again in the copy made below.
                w[x] = 0xFF000000u | (a << 16) | (a << 8) | a;
            }
        }
    return DrawnCopy(alpha, size, 1);
}

template <class TMap, class TGetBitmap>
void PurgeMap(TMap& map, bool all, TGetBitmap bitmapOf)
{
    for (auto it = map.begin(); it != map.end();)
    {
        ISharedBitmap* bitmap = bitmapOf(it->second);
        // A count of 1 means that the map's clone is the last one. Failed files have no bitmap, so
        // they stay unless all is set.
        if (all || (bitmap && bitmap->GetRefCount() == 1))
        {
            delete bitmap;
            it = map.erase(it);
        }
        else
            ++it;
    }
}

}  // namespace

struct CGraphicResourcesManager::SMaps
{
    TImageMap images;
    TMaskMap masks;
};

CGraphicResourcesManager::CGraphicResourcesManager() : m_pMaps(new SMaps) {}

CGraphicResourcesManager::~CGraphicResourcesManager()
{
    // The maps hold plain pointers, so the bitmaps must be deleted before the maps go.
    Purge(true);
    delete m_pMaps;
}

ISharedBitmap* CGraphicResourcesManager::GetBitmap(const char* path, bool* hasAlpha, IImageSizeCheck* check,
                                                  std::string* problem, bool* broken)
{
    // The outputs are reset first, so the early returns leave them defined; a missing path gives
    // null without a problem text.
    if (hasAlpha)
        *hasAlpha = false;
    if (problem)
        problem->clear();
    if (broken)
        *broken = false;
    if (!path || !*path)
        return nullptr;
    const std::string key(path);
    auto it = m_pMaps->images.find(key);
    if (it != m_pMaps->images.end())
    {
        const SImageEntry& entry = it->second;
        if (!entry.bitmap)
        {
            if (problem)
                *problem = entry.problem;
            if (broken)
                *broken = entry.broken;
            return nullptr;
        }
        // A picture kept from before is allowed as one decoded now would be, with its very size.
        std::string refusal;
        const Core::C2DSize size = entry.bitmap->GetSize();
        // A refusal leaves the entry in place, since another caller's check may allow the same
        // picture.
        if (check && !check->AllowImage(path, size.width, size.height, refusal))
        {
            if (problem)
                *problem = refusal;
            return nullptr;
        }
        if (hasAlpha)
            *hasAlpha = entry.hasAlpha;
        return entry.bitmap->Clone();
    }
    SDecodedImage decoded = DecodeImageFile(path, check);
    if (!decoded.context)
    {
        if (problem)
            *problem = decoded.problem;
        if (broken)
            *broken = decoded.broken;
        // A refusal depends on the caller's check and not on the file alone, so it is not kept;
        // other failures are.
        if (!decoded.refusedByCheck)
            m_pMaps->images.emplace(key, SImageEntry{nullptr, false, decoded.problem, decoded.broken});
        return nullptr;
    }
    CSharedBitmap* bitmap = new CSharedBitmap(decoded.context);
    // The map keeps a clone and the caller gets the first bitmap, so the count tells Purge whether
    // the picture is still in use.
    m_pMaps->images.emplace(key, SImageEntry{bitmap->Clone(), decoded.hasAlpha, std::string(), false});
    if (hasAlpha)
        *hasAlpha = decoded.hasAlpha;
    return bitmap;
}

ISharedBitmap* CGraphicResourcesManager::GetMaskedImage(const char* path, const char* maskPath, bool* hasAlpha,
                                                        IImageSizeCheck* check, std::string* problem)
{
    if (!maskPath || !*maskPath)
        return GetBitmap(path, hasAlpha, check, problem);
    if (hasAlpha)
        *hasAlpha = false;
    if (problem)
        problem->clear();
    if (!path || !*path)
        return nullptr;
    // Both files' pictures are had (and checked) first, decoded or kept; then their combination.
    bool imageAlpha = false;
    std::unique_ptr<ISharedBitmap> image(GetBitmap(path, &imageAlpha, check, problem));
    if (!image)
        return nullptr;
    // A mask that cannot be had does not fail the request: the caller gets the plain image with
    // its own alpha flag, and no problem text for the mask.
    std::unique_ptr<ISharedBitmap> mask(GetBitmap(maskPath, nullptr, check));
    if (!mask)
    {
        if (hasAlpha)
            *hasAlpha = imageAlpha;
        return image.release();
    }
    // Paths a.png and b.png give the key a.png<+>b.png, in the same map as the plain files.
    std::string key(path);
    key += "<+>";
    key += maskPath;
    auto it = m_pMaps->images.find(key);
    if (it != m_pMaps->images.end() && it->second.bitmap)
    {
        if (hasAlpha)
            *hasAlpha = it->second.hasAlpha;
        return it->second.bitmap->Clone();
    }
    ISharedBitmap* combined = Combine(*image, *mask);
    // emplace does not replace an entry, so one without a bitmap under this key must go first.
    m_pMaps->images.erase(key);
    m_pMaps->images.emplace(key, SImageEntry{combined->Clone(), true, std::string(), false});
    if (hasAlpha)
        *hasAlpha = true;
    return combined;
}

ISharedBitmap* CGraphicResourcesManager::GetMaskBitmap(const char* maskPath, IImageSizeCheck* check)
{
    if (!maskPath || !*maskPath)
        return nullptr;
    const std::string key(maskPath);
    // The file's picture is had (and checked) first, decoded or kept, even for a mask made before.
    std::unique_ptr<ISharedBitmap> image(GetBitmap(maskPath, nullptr, check));
    if (!image)
        return nullptr;
    auto it = m_pMaps->masks.find(key);
    if (it != m_pMaps->masks.end())
        return it->second->Clone();
    CDIBBitmap* grey = GreyOfWords(*image, false);
    if (!grey)
        grey = DrawnCopy(*image, image->GetSize(), 1);
    m_pMaps->masks.emplace(key, grey->Clone());
    return grey;
}

ISharedBitmap* CGraphicResourcesManager::GetAlphaMask(const char* path, IImageSizeCheck* check)
{
    if (!path || !*path)
        return nullptr;
    // The suffix keeps this mask apart from the grey one that GetMaskBitmap stores under the bare
    // path in the same map.
    const std::string key = std::string(path) + ":alpha";
    // The file's picture is had (and checked) first, decoded or kept, even for a mask made before.
    bool hasAlpha = false;
    std::unique_ptr<ISharedBitmap> image(GetBitmap(path, &hasAlpha, check));
    // Null is also the answer for a picture without alpha, not just for one that failed.
    if (!image || !hasAlpha)
        return nullptr;
    auto it = m_pMaps->masks.find(key);
    if (it != m_pMaps->masks.end())
        return it->second->Clone();
    ISharedBitmap* mask = BuildAlphaMask(*image);
    m_pMaps->masks.emplace(key, mask->Clone());
    return mask;
}

void CGraphicResourcesManager::Purge(bool all)
{
    PurgeMap(m_pMaps->images, all, [](const SImageEntry& entry) { return entry.bitmap; });
    PurgeMap(m_pMaps->masks, all, [](ISharedBitmap* bitmap) { return bitmap; });
}

int32_t CGraphicResourcesManager::GetImageEntriesCount() const { return int32_t(m_pMaps->images.size()); }

int32_t CGraphicResourcesManager::GetMaskEntriesCount() const { return int32_t(m_pMaps->masks.size()); }

}  // namespace Tarsk::Graphics

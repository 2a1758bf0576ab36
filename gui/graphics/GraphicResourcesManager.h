#pragma once
// The cache of decoded images and of the masks derived from them: each file is decoded once, each
// derived bitmap built once, and what no widget holds any more is freed by a purge. Paths are keys
// exactly as given (no normalisation, case-sensitive).

#include <cstdint>

namespace Tarsk::Graphics
{

class ISharedBitmap;

class CGraphicResourcesManager
{
public:
    CGraphicResourcesManager();
    virtual ~CGraphicResourcesManager();

    CGraphicResourcesManager(const CGraphicResourcesManager&) = delete;
    CGraphicResourcesManager& operator=(const CGraphicResourcesManager&) = delete;

    // Each result is a new reference owned by the caller, or null. A file that fails to decode is
    // remembered and not read again until a full purge.
    ISharedBitmap* GetBitmap(const char* path, bool* hasAlpha = nullptr);
    // The image with the mask's grey levels as its alpha; the plain image when the mask is missing.
    ISharedBitmap* GetMaskedImage(const char* path, const char* maskPath, bool* hasAlpha = nullptr);
    // An 8-bit grey copy of the mask image composed over black.
    ISharedBitmap* GetMaskBitmap(const char* maskPath);
    // An 8-bit grey mask of the image's alpha; null for an image without transparency.
    ISharedBitmap* GetAlphaMask(const char* path);
    // all: everything; otherwise only the bitmaps nobody else holds (failures stay).
    void Purge(bool all);

    int32_t GetImageEntriesCount() const;
    int32_t GetMaskEntriesCount() const;

private:
    struct SMaps;
    SMaps* m_pMaps;
};

}  // namespace Tarsk::Graphics

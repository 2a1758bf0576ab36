#pragma once
// The cache of decoded images and of the masks derived from them: each file is decoded once, each
// derived bitmap built once, and what no widget holds any more is freed by a purge. Paths are keys
// exactly as given (no normalisation, case-sensitive).

#include <cstdint>
#include <string>

namespace Tarsk::Graphics
{

class IImageSizeCheck;
class ISharedBitmap;

class CGraphicResourcesManager
{
public:
    CGraphicResourcesManager();
    virtual ~CGraphicResourcesManager();

    CGraphicResourcesManager(const CGraphicResourcesManager&) = delete;
    CGraphicResourcesManager& operator=(const CGraphicResourcesManager&) = delete;

    // Each result is a new reference owned by the caller, or null. check, when given, is asked with the size
    // of every file's picture a result comes from, by the decoder before it allocates or, for a picture kept
    // from before, with its size (a skin charges its budget there); problem, when given, says why there is
    // none, and broken whether that is a file the decoder could not read (rather than one a bound refused). A
    // file that fails to decode is remembered with its reason and not read again until a full purge; a refusal
    // by the check is not remembered (another caller's check may allow the picture).
    ISharedBitmap* GetBitmap(const char* path, bool* hasAlpha = nullptr, IImageSizeCheck* check = nullptr,
                             std::string* problem = nullptr, bool* broken = nullptr);
    // The image with the mask's grey levels as its alpha; the plain image when the mask cannot be had.
    ISharedBitmap* GetMaskedImage(const char* path, const char* maskPath, bool* hasAlpha = nullptr,
                                  IImageSizeCheck* check = nullptr, std::string* problem = nullptr);
    // An 8-bit grey copy of the mask image composed over black.
    ISharedBitmap* GetMaskBitmap(const char* maskPath, IImageSizeCheck* check = nullptr);
    // An 8-bit grey mask of the image's alpha; null for an image without transparency.
    ISharedBitmap* GetAlphaMask(const char* path, IImageSizeCheck* check = nullptr);
    // all: everything; otherwise only the bitmaps nobody else holds (failures stay).
    void Purge(bool all);

    int32_t GetImageEntriesCount() const;
    int32_t GetMaskEntriesCount() const;

private:
    struct SMaps;
    SMaps* m_pMaps;
};

}  // namespace Tarsk::Graphics

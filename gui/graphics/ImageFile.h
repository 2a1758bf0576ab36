#pragma once
// Decoding image files into 32-bit bitmap contexts (premultiplied B, G, R, A): PNG files through libpng,
// JPEG files through the platform's image decoder. The format is read from the file's content; anything
// else (SVG, GIF, TIFF, ...) is refused unread. Image files come from skins: paths are given with their links
// resolved (as the skin's folders check them) and opened without following any link (System::OpenResolvedFile),
// so that a link swapped in after the check leads nowhere; only regular files are opened, and the size their
// header declares is checked before anything is decoded.

#include <cstdint>

#include "gui/graphics/NativeBitmapContext.h"

namespace Tarsk::Graphics
{

// Images with more pixels than this, or wider or higher than kMaxBitmapSide, are not decoded.
constexpr int64_t kMaxImagePixels = int64_t(32) << 20;
// Image files larger than this are not read.
constexpr int64_t kMaxImageFileSize = int64_t(64) << 20;

enum class EImageFormat
{
    kNone,
    kPNG,
    kJPEG,
};

// What an image file's header declares, read without decoding it.
struct SImageFileInfo
{
    EImageFormat format = EImageFormat::kNone;
    int32_t width = 0;
    int32_t height = 0;
};

// True for a regular PNG or JPEG file whose header declares a size (any size: the caller checks it).
bool ReadImageFileInfo(const char* filePath, SImageFileInfo& info);
// True when a declared size may be decoded.
bool IsDecodableImageSize(int32_t width, int32_t height);

// A new context owned by the caller, or null. hasAlpha tells whether any pixel is not fully opaque.
TNativeBitmap LoadImageFile(const char* filePath, bool& hasAlpha);
TNativeBitmap LoadPNGFile(const char* filePath, bool& hasAlpha);
// JPEG files through the platform decoder; hasAlpha is always false on this path.
TNativeBitmap LoadImageWithPlatformDecoder(const char* filePath, bool& hasAlpha);

}  // namespace Tarsk::Graphics

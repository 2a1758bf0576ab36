#pragma once
// Decoding image files into 32-bit bitmap contexts (premultiplied B, G, R, A): PNG files through libpng,
// JPEG, GIF, BMP and TIFF files through the platform's image decoder. The format is read from the file's
// content; anything else (SVG among them) is refused unread. Image files come from skins: paths are given
// with their links resolved (as the skin's folders check them) and opened without following any link
// (System::OpenResolvedFile), so that a link swapped in after the check leads nowhere; only regular files are
// opened, and the size their header declares is checked on the opened file before anything is decoded.

#include <cstdint>
#include <string>

#include "gui/graphics/NativeBitmapContext.h"

namespace Tarsk::Graphics
{

// Images with more pixels than this, or wider or higher than kMaxBitmapSide, are not decoded: the slowest
// format at this size (a GIF or TIFF through gdk-pixbuf) decodes in under half a second on one core and is
// held in 64 MiB (the skin's budget bounds what all its images together may take).
constexpr int64_t kMaxImagePixels = int64_t(16) << 20;
// Image files larger than this are not read.
constexpr int64_t kMaxImageFileSize = int64_t(64) << 20;
// A progressive JPEG keeps every coefficient of the image while its scans come in: beyond this it is not
// decoded. A photo of 16 million pixels in full colour resolution needs 96 MiB.
constexpr int64_t kMaxJpegCoefficientBytes = int64_t(96) << 20;
// Every scan of a progressive JPEG passes over the whole image: scans times pixels is bounded, so that a
// file of a few megabytes repeating its scans cannot hold the thread for a minute. Ordinary progressive
// files have about ten scans; one of 16 million pixels (the largest image allowed) may have 32.
constexpr int64_t kMaxJpegScanPixels = int64_t(512) << 20;
constexpr int32_t kMinJpegScans = 16;
// A progressive file's data decodes several times slower than a plain one's: its size is bounded apart.
constexpr int64_t kMaxProgressiveJpegBytes = int64_t(16) << 20;
// gdk-pixbuf's GIF loader takes every block of the image's data from the front of one buffer, moving the
// rest each time: its time grows with the square of the data (4 s for 5.5 MB). The first image's data is
// bounded so that it stays under half a second.
constexpr int64_t kMaxGifImageBytes = int64_t(2) << 20;

enum class EImageFormat
{
    kNone,
    kPNG,
    kJPEG,
    kGIF,
    kBMP,
    kTIFF,
};

// What an image file's header declares, read without decoding it.
struct SImageFileInfo
{
    EImageFormat format = EImageFormat::kNone;
    int32_t width = 0;
    int32_t height = 0;
    // GIF: the bytes up to the end of the first image; later frames are never decoded.
    int64_t firstImageEnd = 0;
    // Why the file is refused, when it is (empty for a file that is no image of a known format).
    std::string problem;
};

// True for a regular PNG, JPEG, GIF, BMP or TIFF file whose header declares a size (any size: the caller
// checks it) and that the decoders take. On false, info.problem may say why.
bool ReadImageFileInfo(const char* filePath, SImageFileInfo& info);
// The same for a file already opened (read with pread: the file position is left alone).
bool ReadImageFileInfo(int fd, SImageFileInfo& info);
// The same for a file's bytes already read.
bool ReadImageInfo(const std::string& bytes, SImageFileInfo& info);
// True when a declared size may be decoded.
bool IsDecodableImageSize(int32_t width, int32_t height);
// The most scans a progressive JPEG of the given size may have.
int32_t MaxJpegScans(int32_t width, int32_t height);

// A new context owned by the caller, or null. hasAlpha tells whether any pixel is not fully opaque.
TNativeBitmap LoadImageFile(const char* filePath, bool& hasAlpha);
TNativeBitmap LoadPNGFile(const char* filePath, bool& hasAlpha);
// JPEG files through libjpeg; hasAlpha is always false.
TNativeBitmap LoadJPEGFile(const char* filePath, bool& hasAlpha);
// A JPEG file's bytes already read (checked by their header, unless info says what it declares already).
TNativeBitmap DecodeJPEG(const std::string& bytes, const SImageFileInfo* info = nullptr);
// JPEG, GIF (its first image), BMP and TIFF files: the platform's image decoder.
TNativeBitmap LoadImageWithPlatformDecoder(const char* filePath, bool& hasAlpha);

}  // namespace Tarsk::Graphics

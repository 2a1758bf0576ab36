#pragma once
// Decoding image files into 32-bit bitmap contexts (premultiplied B, G, R, A): PNG files through libpng, JPEG
// files through libjpeg, TIFF files through libtiff, GIF and BMP files through gdk-pixbuf's loader of that one
// format. The format is read from the file's content; anything else (SVG among them) is refused unread. Image
// files come from skins: paths are given with their links resolved (as the skin's folders check them) and
// opened without following any link (System::OpenResolvedFile), so that a link swapped in after the check leads
// nowhere; only regular files are opened, once, and everything is read from that one descriptor.
//
// Every decode passes DecodeImageFile. The header is read first (ReadImageInfo: what the bytes can describe,
// the codings read, a TIFF naming a tag twice); then each decoder, once it has read the header itself and
// before it allocates the picture, asks for its own size: the bounds of one image, then the caller's check
// (a skin's budget). A decoder whose size differs from the header's as read here is refused, and the picture
// handed on has exactly the size that was checked.

#include <cstdint>
#include <string>

#include "gui/graphics/NativeBitmapContext.h"

namespace Tarsk::Graphics
{

// Images with more pixels than this, or wider or higher than kMaxBitmapSide, are not decoded: the slowest
// formats at this size (a GIF through gdk-pixbuf, a TIFF through libtiff) decode in under half a second on one
// core and are held in 64 MiB (the skin's budget bounds what all its images together may take).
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
// libtiff decodes a TIFF's strips or tiles whole, in the file's own samples, before they become pixels: what
// they hold uncompressed together (tiles larger than the image included) is bounded, 8 bytes a pixel for the
// largest image (16-bit RGBA), so that many or wide samples, or tiles far beyond the image, cannot cost more.
constexpr int64_t kMaxTiffDecodedBytes = int64_t(128) << 20;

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
    // The size of the picture its decoder makes (a GIF's logical screen, which its first image is cut to).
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
// True when a size may be decoded: within kMaxBitmapSide on a side and kMaxImagePixels in all (computed
// without overflow for any size a decoder reads).
bool IsDecodableImageSize(int64_t width, int64_t height);
// The most scans a progressive JPEG of the given size may have.
int32_t MaxJpegScans(int32_t width, int32_t height);

// What a caller allows an image to take, asked by the decoder with its own size (already within the bounds of
// one image) before it allocates the picture; for a picture already decoded and kept, with its size. False
// refuses the image, problem saying why. A caller that charges a budget charges it here: the picture it then
// gets has exactly this size.
class IImageSizeCheck
{
public:
    virtual bool AllowImage(const char* filePath, int32_t width, int32_t height, std::string& problem) = 0;

protected:
    ~IImageSizeCheck() = default;
};

// What decoding an image file gave.
struct SDecodedImage
{
    // A new context owned by the caller (32 bits, premultiplied), or null.
    TNativeBitmap context = nullptr;
    // Some pixel is not fully opaque.
    bool hasAlpha = false;
    // Without a context: why ("the image is 20000 x 1 pixels, more than one image may have", "a TIFF image
    // naming ImageWidth twice", the caller's reason, the file's error, ...).
    std::string problem;
    // The caller's check refused the size: the file itself may be fine for another caller.
    bool refusedByCheck = false;
    // No bound refused it: the decoder could not read the file's data (a broken or truncated file).
    bool broken = false;
};

// The one way an image file is decoded: header, decoder, the decoder's own size checked (the bounds of one
// image, then check when given) before the picture is allocated.
SDecodedImage DecodeImageFile(const char* filePath, IImageSizeCheck* check = nullptr);
// The same without a check or a reason: a new context owned by the caller, or null. hasAlpha tells whether
// any pixel is not fully opaque.
TNativeBitmap LoadImageFile(const char* filePath, bool& hasAlpha);
// PNG files only (anything else gives null).
TNativeBitmap LoadPNGFile(const char* filePath, bool& hasAlpha);

}  // namespace Tarsk::Graphics

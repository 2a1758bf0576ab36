#pragma once
// The decoders behind DecodeImageFile, one a format (or two: GIF and BMP share gdk-pixbuf's loaders). Each
// reads the header itself, asks the gate with the size it read before it allocates anything of the picture's
// size, and makes a picture of exactly that size; on failure it returns null, the gate's problem saying why
// when there is more to say than that the file is broken.

#include <cstdint>
#include <cstdio>
#include <string>

#include "gui/graphics/ImageSizeGate.h"
#include "gui/graphics/NativeBitmapContext.h"

namespace Tarsk::Graphics
{

// The TIFF compressions read, and the reason for another.
bool IsReadTiffCompression(uint32_t compression);
std::string TiffCompressionProblem(uint32_t compression);
// Whether a TIFF's strips or tiles of dataBytes can describe its pixels at the most its compression gives
// (CCITT coding at least a bit a row); problem says why not.
bool IsTiffDataDescribable(int64_t width, int64_t height, uint32_t compression, uint32_t bitsPerSample,
                           uint32_t samplesPerPixel, uint32_t photometric, int64_t dataBytes, std::string& problem);

// libpng, from an open file.
TNativeBitmap DecodePngStream(FILE* file, CImageSizeGate& gate, bool& hasAlpha);
// libjpeg; no JPEG has transparency.
TNativeBitmap DecodeJpegBytes(const std::string& bytes, CImageSizeGate& gate);
// libtiff, through its RGBA reading.
TNativeBitmap DecodeTiffBytes(const std::string& bytes, CImageSizeGate& gate, bool& hasAlpha);
// gdk-pixbuf's loader of that name ("gif", "bmp"), the size asked from its size-prepared signal; the bytes are
// let go of (emptied) as soon as the loader has them.
TNativeBitmap DecodeWithPixbufLoader(const char* loaderName, std::string& bytes, CImageSizeGate& gate,
                                     bool& hasAlpha);

}  // namespace Tarsk::Graphics

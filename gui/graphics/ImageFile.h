#pragma once
// Decoding image files into 32-bit bitmap contexts (premultiplied B, G, R, A): PNG files through
// libpng, every other format through the platform's image decoder. Images wider or higher than
// 16384 pixels are refused.

#include "gui/graphics/NativeBitmapContext.h"

namespace Tarsk::Graphics
{

// A new context owned by the caller, or null. The file's extension (text after the last ".", any
// case) chooses the decoder. hasAlpha tells whether any pixel is not fully opaque.
TNativeBitmap LoadImageFile(const char* filePath, bool& hasAlpha);
TNativeBitmap LoadPNGFile(const char* filePath, bool& hasAlpha);
// Platform decoder; hasAlpha is always false on this path.
TNativeBitmap LoadImageWithPlatformDecoder(const char* filePath, bool& hasAlpha);

}  // namespace Tarsk::Graphics

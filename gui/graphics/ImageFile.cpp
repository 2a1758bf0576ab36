#include "gui/graphics/ImageFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include <png.h>
#include <unistd.h>

#include "core/ConfinedFile.h"

namespace Tarsk::Graphics
{

namespace
{

// Everything the PNG reader allocates, kept outside the function that calls setjmp so that a long
// jump out of libpng skips no destructor and loses no pointer.
struct SPngRead
{
    FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_bytep* rows = nullptr;
    TNativeBitmap context = nullptr;
    bool hasAlpha = false;
};

bool ReadPng(SPngRead* read)
{
    read->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!read->png)
        return false;
    read->info = png_create_info_struct(read->png);
    if (!read->info)
        return false;
    if (setjmp(png_jmpbuf(read->png)))
        return false;
    png_set_user_limits(read->png, kMaxBitmapSide, kMaxBitmapSide);
    png_init_io(read->png, read->file);
    png_read_info(read->png, read->info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    png_get_IHDR(read->png, read->info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);

    const bool hasTransparency = png_get_valid(read->png, read->info, PNG_INFO_tRNS) != 0;
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(read->png);
    if (hasTransparency)
        png_set_tRNS_to_alpha(read->png);
    if (bitDepth == 16)
        png_set_strip_16(read->png);
    if (bitDepth < 8)
    {
        png_set_packing(read->png);
        // Grey samples of 1, 2 or 4 bits are scaled to the full byte; packing alone would leave them
        // at 0 to 15 and the picture nearly black.
        if (colorType == PNG_COLOR_TYPE_GRAY)
            png_set_expand_gray_1_2_4_to_8(read->png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(read->png);
    const bool withAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || hasTransparency;
    if (withAlpha)
        png_set_swap_alpha(read->png);
    else
        png_set_filler(read->png, 0xFF, PNG_FILLER_BEFORE);
    png_read_update_info(read->png, read->info);
    if (png_get_rowbytes(read->png, read->info) != png_size_t(width) * 4)
        return false;

    read->context = CreateNativeBitmapContext(int32_t(width), int32_t(height), 32);
    if (!read->context)
        return false;
    read->rows = new (std::nothrow) png_bytep[height];
    if (!read->rows)
        return false;
    for (png_uint_32 i = 0; i < height; ++i)
        read->rows[i] = read->context->GetPixels() + size_t(i) * read->context->GetStride();
    png_read_image(read->png, read->rows);
    png_read_end(read->png, nullptr);

    // A, R, G, B bytes become premultiplied words, stored as B, G, R, A.
    bool hasAlpha = false;
    for (png_uint_32 y = 0; y < height; ++y)
    {
        uint8_t* p = read->rows[y];
        uint32_t* words = reinterpret_cast<uint32_t*>(p);
        for (png_uint_32 x = 0; x < width; ++x, p += 4)
        {
            const uint32_t a = p[0];
            const uint32_t r = p[1];
            const uint32_t g = p[2];
            const uint32_t b = p[3];
            if (a != 255)
                hasAlpha = true;
            words[x] = (a << 24) | (((r * a + 127) / 255) << 16) | (((g * a + 127) / 255) << 8) | ((b * a + 127) / 255);
        }
    }
    read->hasAlpha = hasAlpha;
    return true;
}

}  // namespace

TNativeBitmap LoadPNGFile(const char* filePath, bool& hasAlpha)
{
    hasAlpha = false;
    if (!filePath || !*filePath)
        return nullptr;
    // The header is checked on the descriptor that is then decoded: a file renamed over this one in between
    // is never decoded unchecked.
    std::string error;
    const int fd = System::OpenResolvedFile(filePath, kMaxImageFileSize, error);
    if (fd < 0)
        return nullptr;
    SImageFileInfo info;
    if (!ReadImageFileInfo(fd, info) || info.format != EImageFormat::kPNG ||
        !IsDecodableImageSize(info.width, info.height))
    {
        close(fd);
        return nullptr;
    }
    SPngRead read;
    read.file = fdopen(fd, "rb");
    if (!read.file)
    {
        close(fd);
        return nullptr;
    }
    const bool ok = ReadPng(&read);
    if (read.png)
        png_destroy_read_struct(&read.png, read.info ? &read.info : nullptr, nullptr);
    delete[] read.rows;
    std::fclose(read.file);
    if (!ok)
    {
        ReleaseNativeBitmapContext(read.context);
        return nullptr;
    }
    hasAlpha = read.hasAlpha;
    return read.context;
}

TNativeBitmap LoadImageFile(const char* filePath, bool& hasAlpha)
{
    hasAlpha = false;
    if (!filePath || !*filePath)
        return nullptr;
    // The signature chooses the reader; each reads the header and checks what it declares first.
    std::string error;
    const int fd = System::OpenResolvedFile(filePath, kMaxImageFileSize, error);
    if (fd < 0)
        return nullptr;
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    uint8_t head[8] = {};
    const bool png = pread(fd, head, sizeof(head), 0) == ssize_t(sizeof(head)) &&
                     std::memcmp(head, kPngSignature, sizeof(head)) == 0;
    close(fd);
    return png ? LoadPNGFile(filePath, hasAlpha) : LoadImageWithPlatformDecoder(filePath, hasAlpha);
}

}  // namespace Tarsk::Graphics

#include "gui/graphics/ImageFile.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/ConfinedFile.h"
#include "gui/graphics/ImageDecoders.h"
#include "gui/graphics/ImageSizeGate.h"

namespace Tarsk::Graphics
{

namespace
{

constexpr png_alloc_size_t kMaxPngChunkBytes = png_alloc_size_t(1) << 20;

// Everything the PNG reader allocates, kept outside the function that calls setjmp so that a long
// jump out of libpng skips no destructor and loses no pointer.
struct SPngRead
{
    FILE* file = nullptr;
    CImageSizeGate* gate = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_bytep* rows = nullptr;
    TNativeBitmap context = nullptr;
    bool hasAlpha = false;
    std::string error;
};

// libpng's errors end the reading through its long jump, their text kept; warnings print nothing from a
// host's process.
void OnPngError(png_structp png, png_const_charp message)
{
    if (auto* read = static_cast<SPngRead*>(png_get_error_ptr(png)))
        read->error = message ? message : "";
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

bool ReadPng(SPngRead* read)
{
    read->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, read, OnPngError, OnPngWarning);
    if (!read->png)
        return false;
    read->info = png_create_info_struct(read->png);
    if (!read->info)
        return false;
    if (setjmp(png_jmpbuf(read->png)))
        return false;
    png_set_user_limits(read->png, kMaxBitmapSide, kMaxBitmapSide);
    // What a chunk before the image data (a profile, a compressed text) may take, read before the size is
    // asked: a larger one is skipped as libpng skips a chunk it cannot use.
    png_set_chunk_malloc_max(read->png, kMaxPngChunkBytes);
    png_init_io(read->png, read->file);
    png_read_info(read->png, read->info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    png_get_IHDR(read->png, read->info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    // libpng's own size, before anything of that size is allocated.
    if (!read->gate->Allow(width, height))
        return false;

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
    if (png_get_image_width(read->png, read->info) != width || png_get_image_height(read->png, read->info) != height ||
        png_get_rowbytes(read->png, read->info) != png_size_t(width) * 4)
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

// The whole of an opened regular file (its size checked when it was opened), read from its start.
bool ReadDescriptor(int fd, std::string& bytes)
{
    struct stat status;
    if (fstat(fd, &status) != 0 || status.st_size < 0 || status.st_size > kMaxImageFileSize)
        return false;
    bytes.resize(size_t(status.st_size));
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t got = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += size_t(got);
    }
    // A file that shrank since is read as far as it goes; one that grew is read up to its size when opened.
    bytes.resize(done);
    return true;
}

// The reason an open gave, without the path it starts with (the caller names the file).
std::string WithoutPath(const std::string& error, const char* filePath)
{
    const std::string prefix = std::string(filePath) + ": ";
    return error.compare(0, prefix.size(), prefix) == 0 ? error.substr(prefix.size()) : error;
}

const char* FormatName(EImageFormat format)
{
    switch (format)
    {
        case EImageFormat::kPNG:
            return "PNG";
        case EImageFormat::kJPEG:
            return "JPEG";
        case EImageFormat::kGIF:
            return "GIF";
        case EImageFormat::kBMP:
            return "BMP";
        case EImageFormat::kTIFF:
            return "TIFF";
        default:
            return "";
    }
}

}  // namespace

TNativeBitmap DecodePngStream(FILE* file, CImageSizeGate& gate, bool& hasAlpha)
{
    hasAlpha = false;
    SPngRead read;
    read.file = file;
    read.gate = &gate;
    const bool ok = ReadPng(&read);
    if (read.png)
        png_destroy_read_struct(&read.png, read.info ? &read.info : nullptr, nullptr);
    delete[] read.rows;
    if (!ok)
    {
        if (!read.error.empty())
            gate.SetProblem("the PNG image cannot be decoded: " + read.error);
        ReleaseNativeBitmapContext(read.context);
        return nullptr;
    }
    hasAlpha = read.hasAlpha;
    return read.context;
}

SDecodedImage DecodeImageFile(const char* filePath, IImageSizeCheck* check)
{
    SDecodedImage result;
    if (!filePath || !*filePath)
    {
        result.problem = "no file name given";
        return result;
    }
    // One descriptor for everything: a file renamed over this one in between is never decoded unchecked.
    std::string error;
    const int fd = System::OpenResolvedFile(filePath, kMaxImageFileSize, error);
    if (fd < 0)
    {
        result.problem = WithoutPath(error, filePath);
        return result;
    }
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    uint8_t head[8] = {};
    const bool png = pread(fd, head, sizeof(head), 0) == ssize_t(sizeof(head)) &&
                     std::memcmp(head, kPngSignature, sizeof(head)) == 0;
    // PNG files are read as a stream; the others' bytes are read once, and their header is read from the very
    // bytes that are decoded.
    SImageFileInfo header;
    std::string bytes;
    bool known = false;
    if (png)
        known = ReadImageFileInfo(fd, header);
    else if (ReadDescriptor(fd, bytes))
        known = ReadImageInfo(bytes, header);
    if (!known)
    {
        close(fd);
        result.problem = header.problem.empty() ? "no PNG, JPEG, GIF, BMP or TIFF image" : header.problem;
        return result;
    }
    if (!IsDecodableImageSize(header.width, header.height))
    {
        close(fd);
        result.problem = "the image is " + std::to_string(header.width) + " x " + std::to_string(header.height) +
                         " pixels, more than one image may have";
        return result;
    }

    CImageSizeGate gate(filePath, header, check);
    TNativeBitmap context = nullptr;
    bool hasAlpha = false;
    switch (header.format)
    {
        case EImageFormat::kPNG:
            if (FILE* file = fdopen(fd, "rb"))
            {
                context = DecodePngStream(file, gate, hasAlpha);
                std::fclose(file);
            }
            else
                close(fd);
            break;
        case EImageFormat::kJPEG:
            close(fd);
            context = DecodeJpegBytes(bytes, gate);
            break;
        case EImageFormat::kTIFF:
            close(fd);
            context = DecodeTiffBytes(bytes, gate, hasAlpha);
            break;
        case EImageFormat::kGIF:
            close(fd);
            // Up to the end of the first image: an animation's later frames would each cost a whole picture.
            bytes.resize(size_t(header.firstImageEnd));
            bytes += ';';  // the trailer
            context = DecodeWithPixbufLoader("gif", bytes, gate, hasAlpha);
            break;
        case EImageFormat::kBMP:
            close(fd);
            context = DecodeWithPixbufLoader("bmp", bytes, gate, hasAlpha);
            break;
        default:
            close(fd);
            break;
    }
    // What is handed on has exactly the size that was checked, whatever the decoder did.
    if (context && (!gate.WasAllowed() || context->GetWidth() != gate.GetWidth() ||
                    context->GetHeight() != gate.GetHeight() || context->GetBitsPerPixel() != 32))
    {
        gate.Refuse("its decoder made a picture of " + std::to_string(context->GetWidth()) + " x " +
                    std::to_string(context->GetHeight()) + " pixels without that size being checked");
        ReleaseNativeBitmapContext(context);
        context = nullptr;
    }
    if (!context)
    {
        result.problem = gate.GetProblem().empty()
                             ? std::string("the ") + FormatName(header.format) + " image cannot be decoded"
                             : gate.GetProblem();
        result.refusedByCheck = gate.IsRefusedByCheck();
        result.broken = !gate.IsRefused();
        return result;
    }
    result.context = context;
    result.hasAlpha = hasAlpha;
    return result;
}

TNativeBitmap LoadImageFile(const char* filePath, bool& hasAlpha)
{
    SDecodedImage decoded = DecodeImageFile(filePath);
    hasAlpha = decoded.hasAlpha;
    return decoded.context;
}

TNativeBitmap LoadPNGFile(const char* filePath, bool& hasAlpha)
{
    hasAlpha = false;
    SImageFileInfo info;
    if (!ReadImageFileInfo(filePath, info) || info.format != EImageFormat::kPNG)
        return nullptr;
    return LoadImageFile(filePath, hasAlpha);
}

}  // namespace Tarsk::Graphics

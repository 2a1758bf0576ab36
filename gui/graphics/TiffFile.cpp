// TIFF files through libtiff, from bytes read once. libtiff reads the first directory itself; what it read
// (not what the header reader found) decides: its compression against the codings read, its strips' bytes
// against what they can describe, what its strips or tiles hold uncompressed against a bound, and then its
// size through the gate, before the picture is allocated. The picture is libtiff's RGBA reading into a block of
// exactly the size allowed. libtiff's messages are kept for the reason and never printed.

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <tiffio.h>

#include "gui/graphics/ImageDecoders.h"
#include "gui/graphics/ImageFile.h"

namespace Tarsk::Graphics
{

namespace
{

// The bytes libtiff reads through its client procedures, and its first error.
struct STiffInput
{
    const std::string* bytes;
    uint64_t position = 0;
    std::string error;
};

tmsize_t TiffInputRead(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* input = static_cast<STiffInput*>(handle);
    if (size <= 0 || input->position >= input->bytes->size())
        return 0;
    const uint64_t count = std::min<uint64_t>(uint64_t(size), input->bytes->size() - input->position);
    std::memcpy(buffer, input->bytes->data() + input->position, size_t(count));
    input->position += count;
    return tmsize_t(count);
}

tmsize_t TiffInputWrite(thandle_t, void*, tmsize_t) { return 0; }

toff_t TiffInputSeek(thandle_t handle, toff_t offset, int whence)
{
    auto* input = static_cast<STiffInput*>(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = input->position;
    else if (whence == SEEK_END)
        base = input->bytes->size();
    // Offsets come from the file: one beyond any file is a position reads find nothing at.
    uint64_t position = 0;
    if (__builtin_add_overflow(base, uint64_t(offset), &position))
        position = UINT64_MAX;
    input->position = position;
    return toff_t(position);
}

int TiffInputClose(thandle_t) { return 0; }

toff_t TiffInputSize(thandle_t handle) { return toff_t(static_cast<STiffInput*>(handle)->bytes->size()); }

// The bytes are handed over as libtiff's view of a file mapped read-only (as TIFFOpen maps files): libtiff
// never writes into it, and reads strips where they lie (its reading of uncompressed tiles through the read
// procedure refuses honest files).
int TiffInputMap(thandle_t handle, void** base, toff_t* size)
{
    auto* input = static_cast<STiffInput*>(handle);
    *base = const_cast<char*>(input->bytes->data());
    *size = toff_t(input->bytes->size());
    return 1;
}

void TiffInputUnmap(thandle_t, void*, toff_t) {}

int OnTiffError(TIFF*, void* data, const char* module, const char* format, va_list arguments)
{
    auto* input = static_cast<STiffInput*>(data);
    if (input->error.empty())
    {
        char text[512] = {};
        std::vsnprintf(text, sizeof(text), format, arguments);
        input->error = std::string(module && *module ? module : "libtiff") + ": " + text;
    }
    return 1;  // handled: nothing printed
}

int OnTiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// What the strips or tiles hold uncompressed together, as libtiff will decode them (INT64_MAX for more than
// 64 bits hold).
int64_t TiffDecodedBytes(TIFF* tiff)
{
    const bool tiled = TIFFIsTiled(tiff) != 0;
    const uint64_t count = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    const uint64_t each = tiled ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff);
    uint64_t total = 0;
    if (__builtin_mul_overflow(count, each, &total) || total > uint64_t(INT64_MAX))
        return INT64_MAX;
    return int64_t(total);
}

// The bytes of the strips or tiles libtiff will read, as it has them; false when they overlap or lie beyond
// the file (their sum is then larger than the file).
bool TiffDataBytes(TIFF* tiff, int64_t fileSize, int64_t& sum)
{
    const uint32_t count = TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    sum = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        int error = 0;
        const uint64_t bytes = TIFFGetStrileByteCountWithErr(tiff, i, &error);
        if (error || bytes > uint64_t(fileSize))
            return false;
        sum += int64_t(bytes);
        if (sum > fileSize)
            return false;
    }
    return true;
}

// Everything the decoding allocates, released whatever happens.
struct STiffRead
{
    explicit STiffRead(const std::string& bytes) { input.bytes = &bytes; }
    ~STiffRead()
    {
        if (tiff)
            TIFFClose(tiff);
        if (options)
            TIFFOpenOptionsFree(options);
        ReleaseNativeBitmapContext(context);
    }
    STiffRead(const STiffRead&) = delete;
    STiffRead& operator=(const STiffRead&) = delete;

    STiffInput input;
    TIFFOpenOptions* options = nullptr;
    TIFF* tiff = nullptr;
    TNativeBitmap context = nullptr;
};

}  // namespace

TNativeBitmap DecodeTiffBytes(const std::string& bytes, CImageSizeGate& gate, bool& hasAlpha)
{
    hasAlpha = false;
    STiffRead read(bytes);
    read.options = TIFFOpenOptionsAlloc();
    if (!read.options)
        return nullptr;
    // Nothing libtiff allocates on its own needs more than the strips' or tiles' bound.
    TIFFOpenOptionsSetMaxSingleMemAlloc(read.options, tmsize_t(kMaxTiffDecodedBytes));
    TIFFOpenOptionsSetErrorHandlerExtR(read.options, OnTiffError, &read.input);
    TIFFOpenOptionsSetWarningHandlerExtR(read.options, OnTiffWarning, &read.input);
    read.tiff = TIFFClientOpenExt("image", "r", &read.input, TiffInputRead, TiffInputWrite, TiffInputSeek,
                                  TiffInputClose, TiffInputSize, TiffInputMap, TiffInputUnmap, read.options);
    const auto refused = [&](const std::string& problem) {
        gate.Refuse(problem);
        return nullptr;
    };
    const auto failed = [&](const std::string& problem) {
        gate.SetProblem(problem);
        return nullptr;
    };
    const auto broken = [&] {
        return failed("the TIFF image cannot be decoded" + (read.input.error.empty() ? "" : ": " + read.input.error));
    };
    if (!read.tiff)
        return broken();
    TIFF* tiff = read.tiff;
    // The first directory as libtiff read it.
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t compression = 1;
    uint16_t bitsPerSample = 1;
    uint16_t samplesPerPixel = 1;
    uint16_t photometric = 0;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height))
        return broken();
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    if (!IsReadTiffCompression(compression))
        return refused(TiffCompressionProblem(compression));
    int64_t dataBytes = 0;
    if (!TiffDataBytes(tiff, int64_t(bytes.size()), dataBytes))
        return refused("a TIFF image whose strips share their bytes or lie beyond its end");
    std::string problem;
    if (!IsTiffDataDescribable(width, height, compression, bitsPerSample, samplesPerPixel, photometric, dataBytes,
                               problem))
        return refused(problem);
    const int64_t decoded = TiffDecodedBytes(tiff);
    if (decoded > kMaxTiffDecodedBytes)
        return refused("a TIFF image whose " + std::string(TIFFIsTiled(tiff) ? "tiles" : "strips") + " hold " +
                      (decoded == INT64_MAX ? std::string("more than 2^63") : std::to_string(decoded)) +
                      " bytes uncompressed; at most " + std::to_string(kMaxTiffDecodedBytes >> 20) + " MiB are read");
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tiff, message))
        return failed(std::string("the TIFF image cannot be decoded: ") + message);
    // libtiff's own size, before anything of that size is allocated.
    if (!gate.Allow(width, height))
        return nullptr;
    read.context = CreateNativeBitmapContext(int32_t(width), int32_t(height), 32);
    if (!read.context || read.context->GetStride() != int32_t(width) * 4)
        return nullptr;
    auto* words = reinterpret_cast<uint32_t*>(read.context->GetPixels());
    if (!TIFFReadRGBAImageOriented(tiff, width, height, words, ORIENTATION_TOPLEFT, 1))
        return broken();
    // libtiff's words hold R, G, B, A from the lowest byte up, colours already multiplied by their alpha; they
    // become B, G, R, A words, colours kept within the alpha.
    const size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t word = words[i];
        const uint32_t a = TIFFGetA(word);
        if (a != 255)
            hasAlpha = true;
        words[i] = (a << 24) | (std::min(TIFFGetR(word), a) << 16) | (std::min(TIFFGetG(word), a) << 8) |
                   std::min(TIFFGetB(word), a);
    }
    TNativeBitmap context = read.context;
    read.context = nullptr;
    return context;
}

}  // namespace Tarsk::Graphics

#pragma once
// Image files for tests and benchmarks, written the way other programs write them: GIF with its own LZW
// coder (no library here writes GIF), JPEG through libjpeg (baseline, progressive, CMYK, with scans
// repeated as a hostile file repeats them), BMP and TIFF through gdk-pixbuf's savers. Pixels come from a
// function of (x, y) giving 0xAARRGGBB.

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <jpeglib.h>

namespace TarskTest
{

using TPixelFunction = std::function<uint32_t(int32_t x, int32_t y)>;

inline bool WriteBytes(const std::string& path, const std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

namespace ImageWritersDetail
{

inline void AppendLittleEndian16(std::string& bytes, uint32_t value)
{
    bytes += char(value & 0xFF);
    bytes += char((value >> 8) & 0xFF);
}

// Codes of varying width packed into bytes, least significant bit first (GIF's LZW codes).
struct SLsbCodeWriter
{
    std::string bytes;
    uint32_t accumulator = 0;
    int bits = 0;

    void Put(int code, int size)
    {
        accumulator |= uint32_t(code) << bits;
        bits += size;
        while (bits >= 8)
        {
            bytes += char(accumulator & 0xFF);
            accumulator >>= 8;
            bits -= 8;
        }
    }
    // The bytes, the last one padded with zero bits.
    std::string Finish()
    {
        if (bits > 0)
            bytes += char(accumulator & 0xFF);
        bits = 0;
        accumulator = 0;
        return std::move(bytes);
    }
};

// Image data as GIF stores it: blocks of at most 255 bytes, each after its length, and an empty block.
inline void AppendGifSubBlocks(std::string& bytes, const std::string& data)
{
    for (size_t at = 0; at < data.size(); at += 255)
    {
        const size_t length = std::min<size_t>(255, data.size() - at);
        bytes += char(length);
        bytes.append(data, at, length);
    }
    bytes += char(0);
}

// GIF's variable-length LZW codes, least significant bit first.
inline std::string LzwCode(const std::vector<uint8_t>& indexes, int minimumCodeSize)
{
    SLsbCodeWriter writer;
    auto put = [&](int code, int size) { writer.Put(code, size); };
    const int clear = 1 << minimumCodeSize;
    const int end = clear + 1;
    int next = end + 1;
    int size = minimumCodeSize + 1;
    std::unordered_map<uint32_t, int> table;
    put(clear, size);
    int prefix = indexes.empty() ? -1 : indexes[0];
    for (size_t i = 1; i < indexes.size(); ++i)
    {
        const uint32_t key = (uint32_t(prefix) << 8) | indexes[i];
        const auto found = table.find(key);
        if (found != table.end())
        {
            prefix = found->second;
            continue;
        }
        put(prefix, size);
        if (next < 4096)
        {
            table[key] = next++;
            if (next > (1 << size) && size < 12)
                ++size;
        }
        else
        {
            put(clear, size);
            table.clear();
            next = end + 1;
            size = minimumCodeSize + 1;
        }
        prefix = indexes[i];
    }
    if (prefix >= 0)
        put(prefix, size);
    put(end, size);
    return writer.Finish();
}

}  // namespace ImageWritersDetail

// A GIF of up to 255 colours and one transparent index (every pixel not fully opaque), repeated as
// frames more times; garbageAfterFirst puts frames of broken codes after the first one instead.
inline std::string GifBytes(int32_t width, int32_t height, const TPixelFunction& pixel, int32_t frames = 1,
                            bool garbageAfterFirst = false)
{
    using namespace ImageWritersDetail;
    std::vector<uint32_t> colours;
    std::unordered_map<uint32_t, uint8_t> indexOf;
    std::vector<uint8_t> indexes(size_t(width) * size_t(height));
    const uint8_t transparent = 255;
    bool anyTransparent = false;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            const uint32_t argb = pixel(x, y);
            uint8_t index = transparent;
            if ((argb >> 24) == 255)
            {
                const uint32_t rgb = argb & 0xFFFFFF;
                const auto found = indexOf.find(rgb);
                if (found != indexOf.end())
                    index = found->second;
                else if (colours.size() < 255)
                {
                    index = uint8_t(colours.size());
                    indexOf[rgb] = index;
                    colours.push_back(rgb);
                }
                else
                    index = 0;
            }
            else
                anyTransparent = true;
            indexes[size_t(y) * size_t(width) + size_t(x)] = index;
        }
    colours.resize(256, 0);
    std::string bytes = "GIF89a";
    AppendLittleEndian16(bytes, uint32_t(width));
    AppendLittleEndian16(bytes, uint32_t(height));
    bytes += char(0xF7);  // a global table of 256 colours
    bytes += char(0);
    bytes += char(0);
    for (const uint32_t rgb : colours)
    {
        bytes += char((rgb >> 16) & 0xFF);
        bytes += char((rgb >> 8) & 0xFF);
        bytes += char(rgb & 0xFF);
    }
    const std::string codes = LzwCode(indexes, 8);
    for (int32_t frame = 0; frame < frames; ++frame)
    {
        if (anyTransparent)
        {
            // Graphic control: a transparent index.
            bytes += std::string("\x21\xF9\x04\x01\x00\x00", 6);
            bytes += char(transparent);
            bytes += char(0);
        }
        bytes += char(0x2C);
        AppendLittleEndian16(bytes, 0);
        AppendLittleEndian16(bytes, 0);
        AppendLittleEndian16(bytes, uint32_t(width));
        AppendLittleEndian16(bytes, uint32_t(height));
        bytes += char(0);
        bytes += char(8);
        AppendGifSubBlocks(bytes,
                           frame > 0 && garbageAfterFirst ? std::string(codes.size(), '\xFF') : codes);
    }
    bytes += char(0x3B);
    return bytes;
}

// A GIF of one colour, width x height, coded as an LZW coder codes a run of one index: each code one pixel
// longer than the last, a clear when the table is full (so that a picture of millions of pixels is made in a
// moment). The logical screen may be declared larger than the image.
inline std::string SolidGifBytes(int32_t width, int32_t height, uint32_t rgb = 0x808080, int32_t screenWidth = 0,
                                 int32_t screenHeight = 0)
{
    using namespace ImageWritersDetail;
    std::string bytes = "GIF89a";
    AppendLittleEndian16(bytes, uint32_t(std::max(width, screenWidth)));
    AppendLittleEndian16(bytes, uint32_t(std::max(height, screenHeight)));
    bytes += char(0x80);  // a global table of two colours
    bytes += char(0);
    bytes += char(0);
    for (const uint32_t colour : {rgb, 0xFFFFFFu})
    {
        bytes += char((colour >> 16) & 0xFF);
        bytes += char((colour >> 8) & 0xFF);
        bytes += char(colour & 0xFF);
    }
    bytes += char(0x2C);
    AppendLittleEndian16(bytes, 0);
    AppendLittleEndian16(bytes, 0);
    AppendLittleEndian16(bytes, uint32_t(width));
    AppendLittleEndian16(bytes, uint32_t(height));
    bytes += char(0);
    const int minimumCodeSize = 2;
    bytes += char(minimumCodeSize);
    // The codes, as LzwCode gives them for a run of index 0: the entry of a string of n pixels is the
    // (n - 1)th made since the last clear.
    SLsbCodeWriter writer;
    auto put = [&](int code, int size) { writer.Put(code, size); };
    const int clear = 1 << minimumCodeSize;
    const int end = clear + 1;
    const int first = end + 1;
    int next = first;
    int size = minimumCodeSize + 1;
    int64_t longest = 1;  // the longest string in the table
    auto codeOf = [&](int64_t length) { return length == 1 ? 0 : int(first + length - 2); };
    int64_t remaining = int64_t(width) * height - 1;
    int64_t prefix = 1;
    put(clear, size);
    while (remaining > 0)
    {
        const int64_t longer = std::min(longest - prefix, remaining);
        prefix += longer;
        remaining -= longer;
        if (remaining == 0)
            break;
        put(codeOf(prefix), size);
        if (next < 4096)
        {
            ++next;
            longest = prefix + 1;
            if (next > (1 << size) && size < 12)
                ++size;
        }
        else
        {
            put(clear, size);
            next = first;
            size = minimumCodeSize + 1;
            longest = 1;
        }
        prefix = 1;
        --remaining;
    }
    put(codeOf(prefix), size);
    put(end, size);
    AppendGifSubBlocks(bytes, writer.Finish());
    bytes += char(0x3B);
    return bytes;
}

namespace ImageWritersDetail
{

inline void AppendLittleEndian32(std::string& bytes, uint32_t value)
{
    AppendLittleEndian16(bytes, value & 0xFFFF);
    AppendLittleEndian16(bytes, value >> 16);
}

}  // namespace ImageWritersDetail

// An 8-bit BMP of one colour compressed by runs: runs of 255 pixels and an end of line for every row, as
// the programs that write such files write them; endAtOnce ends the picture after its header instead (every
// pixel left undefined, as a hostile file of a kilobyte declares millions of them).
inline std::string RleBmpBytes(int32_t width, int32_t height, bool endAtOnce = false)
{
    using namespace ImageWritersDetail;
    std::string data;
    if (!endAtOnce)
        for (int32_t y = 0; y < height; ++y)
        {
            for (int32_t x = 0; x < width; x += 255)
            {
                data += char(std::min(255, width - x));
                data += char(1);
            }
            data += std::string("\0\0", 2);
        }
    data += std::string("\0\1", 2);
    const uint32_t offset = 14 + 40 + 2 * 4;
    std::string bytes = "BM";
    AppendLittleEndian32(bytes, offset + uint32_t(data.size()));
    AppendLittleEndian32(bytes, 0);
    AppendLittleEndian32(bytes, offset);
    AppendLittleEndian32(bytes, 40);
    AppendLittleEndian32(bytes, uint32_t(width));
    AppendLittleEndian32(bytes, uint32_t(height));
    AppendLittleEndian16(bytes, 1);
    AppendLittleEndian16(bytes, 8);
    AppendLittleEndian32(bytes, 1);  // runs of 8-bit indexes
    AppendLittleEndian32(bytes, uint32_t(data.size()));
    AppendLittleEndian32(bytes, 2835);
    AppendLittleEndian32(bytes, 2835);
    AppendLittleEndian32(bytes, 2);  // colours in the table
    AppendLittleEndian32(bytes, 0);
    AppendLittleEndian32(bytes, 0x00000000);
    AppendLittleEndian32(bytes, 0x00C08040);
    return bytes + data;
}

// A white bilevel TIFF compressed by CCITT group 4 (g4) or group 3 with two-dimensional coding: every row the
// same as the one above it, a code of one bit each (group 3 adds an end of line and a tag to every row).
inline std::string CcittTiffBytes(int32_t width, int32_t height, bool g4)
{
    using namespace ImageWritersDetail;
    std::string data;
    uint32_t accumulator = 0;
    int bits = 0;
    auto put = [&](uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i)
        {
            accumulator = (accumulator << 1) | ((code >> i) & 1);
            if (++bits == 8)
            {
                data += char(accumulator);
                accumulator = 0;
                bits = 0;
            }
        }
    };
    for (int32_t y = 0; y < height; ++y)
    {
        if (!g4)
        {
            put(1, 12);  // end of line
            put(0, 1);   // the row is coded against the one above
        }
        put(1, 1);  // the same changes as the row above: none
    }
    if (g4)
    {
        put(1, 12);  // end of the facsimile block
        put(1, 12);
    }
    if (bits > 0)
        data += char(accumulator << (8 - bits));
    struct SEntry
    {
        uint16_t tag;
        uint16_t type;  // 3 short, 4 long
        uint32_t value;
    };
    std::vector<SEntry> entries = {{256, 4, uint32_t(width)}, {257, 4, uint32_t(height)}, {258, 3, 1},
                                   {259, 3, g4 ? 4u : 3u},   {262, 3, 0},                 {273, 4, 0},
                                   {277, 3, 1},              {278, 4, uint32_t(height)},  {279, 4, uint32_t(data.size())}};
    if (!g4)
        entries.push_back({292, 4, 1});  // two-dimensional coding
    const uint32_t dataOffset = 8 + 2 + 12 * uint32_t(entries.size()) + 4;
    std::string bytes("II*\0", 4);
    AppendLittleEndian32(bytes, 8);
    AppendLittleEndian16(bytes, uint32_t(entries.size()));
    for (const SEntry& entry : entries)
    {
        AppendLittleEndian16(bytes, entry.tag);
        AppendLittleEndian16(bytes, entry.type);
        AppendLittleEndian32(bytes, 1);
        const uint32_t value = entry.tag == 273 ? dataOffset : entry.value;
        if (entry.type == 3)
        {
            AppendLittleEndian16(bytes, value);
            AppendLittleEndian16(bytes, 0);
        }
        else
            AppendLittleEndian32(bytes, value);
    }
    AppendLittleEndian32(bytes, 0);
    return bytes + data;
}

// A classic little-endian TIFF of one directory whose entries are written as given, in that order and repeats
// included (as a hostile file writes them). Values that do not fit their entry follow the directory; the data
// comes last, and a value kTiffDataOffset stands for where it starts. Types: 3 SHORT, 4 LONG.
constexpr uint32_t kTiffDataOffset = 0xFFFFFFFFu;

struct STiffEntry
{
    uint16_t tag;
    uint16_t type;
    std::vector<uint32_t> values;
};

inline std::string HandTiffBytes(const std::vector<STiffEntry>& entries, const std::string& data)
{
    using namespace ImageWritersDetail;
    const uint32_t directoryEnd = 8 + 2 + 12 * uint32_t(entries.size()) + 4;
    uint32_t extra = 0;
    for (const STiffEntry& entry : entries)
    {
        const uint32_t bytes = uint32_t(entry.values.size()) * (entry.type == 3 ? 2 : 4);
        if (bytes > 4)
            extra += (bytes + 3) & ~3u;
    }
    const uint32_t dataOffset = directoryEnd + extra;
    auto value = [&](uint32_t v) { return v == kTiffDataOffset ? dataOffset : v; };
    auto append = [](std::string& bytes, uint16_t type, uint32_t v) {
        if (type == 3)
            AppendLittleEndian16(bytes, v & 0xFFFF);
        else
            AppendLittleEndian32(bytes, v);
    };
    std::string bytes("II*\0", 4);
    AppendLittleEndian32(bytes, 8);
    AppendLittleEndian16(bytes, uint32_t(entries.size()));
    std::string outside;
    for (const STiffEntry& entry : entries)
    {
        AppendLittleEndian16(bytes, entry.tag);
        AppendLittleEndian16(bytes, entry.type);
        AppendLittleEndian32(bytes, uint32_t(entry.values.size()));
        const uint32_t size = uint32_t(entry.values.size()) * (entry.type == 3 ? 2 : 4);
        if (size <= 4)
        {
            std::string field;
            for (const uint32_t v : entry.values)
                append(field, entry.type, value(v));
            field.resize(4, '\0');
            bytes += field;
            continue;
        }
        AppendLittleEndian32(bytes, directoryEnd + uint32_t(outside.size()));
        for (const uint32_t v : entry.values)
            append(outside, entry.type, value(v));
        outside.resize((outside.size() + 3) & ~size_t(3), '\0');
    }
    AppendLittleEndian32(bytes, 0);
    return bytes + outside + data;
}

// An uncompressed TIFF of grey bytes in one strip whose directory names ImageWidth and ImageLength twice:
// first x first, then second (the strip holds the second's bytes).
inline std::string TiffNamingItsSizeTwice(uint32_t firstWidth, uint32_t firstHeight, uint32_t width, uint32_t height)
{
    const std::string data(size_t(width) * height, '\x80');
    return HandTiffBytes({{256, 4, {firstWidth}},
                          {256, 4, {width}},
                          {257, 4, {firstHeight}},
                          {257, 4, {height}},
                          {258, 3, {8}},
                          {259, 3, {1}},
                          {262, 3, {1}},
                          {273, 4, {kTiffDataOffset}},
                          {277, 3, {1}},
                          {278, 4, {height}},
                          {279, 4, {uint32_t(data.size())}}},
                         data);
}

// A TIFF of grey bytes in one strip whose directory names Compression twice, first then second.
inline std::string TiffNamingCompressionTwice(uint16_t first, uint16_t second, uint32_t width, uint32_t height)
{
    const std::string data(size_t(width) * height, '\x80');
    return HandTiffBytes({{256, 4, {width}},
                          {257, 4, {height}},
                          {258, 3, {8}},
                          {259, 3, {first}},
                          {259, 3, {second}},
                          {262, 3, {1}},
                          {273, 4, {kTiffDataOffset}},
                          {277, 3, {1}},
                          {278, 4, {height}},
                          {279, 4, {uint32_t(data.size())}}},
                         data);
}

// An uncompressed TIFF of grey bytes in tiles of tileSide x tileSide (a multiple of 16), each pixel
// pixel(x, y)'s red byte.
inline std::string TiledGreyTiffBytes(int32_t width, int32_t height, int32_t tileSide, const TPixelFunction& pixel)
{
    const int32_t across = (width + tileSide - 1) / tileSide;
    const int32_t down = (height + tileSide - 1) / tileSide;
    std::string data;
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> counts;
    for (int32_t ty = 0; ty < down; ++ty)
        for (int32_t tx = 0; tx < across; ++tx)
        {
            offsets.push_back(uint32_t(data.size()));
            for (int32_t y = 0; y < tileSide; ++y)
                for (int32_t x = 0; x < tileSide; ++x)
                {
                    const int32_t px = tx * tileSide + x;
                    const int32_t py = ty * tileSide + y;
                    data += px < width && py < height ? char((pixel(px, py) >> 16) & 0xFF) : '\0';
                }
            counts.push_back(uint32_t(tileSide) * uint32_t(tileSide));
        }
    // Offsets are relative to the data until the directory's size is known: written twice.
    std::vector<STiffEntry> entries = {{256, 4, {uint32_t(width)}}, {257, 4, {uint32_t(height)}}, {258, 3, {8}},
                                       {259, 3, {1}},                {262, 3, {1}},                 {277, 3, {1}},
                                       {322, 4, {uint32_t(tileSide)}}, {323, 4, {uint32_t(tileSide)}},
                                       {324, 4, offsets},           {325, 4, counts}};
    const std::string probe = HandTiffBytes(entries, data);
    const uint32_t start = uint32_t(probe.size() - data.size());
    for (uint32_t& offset : entries[8].values)
        offset += start;
    return HandTiffBytes(entries, data);
}

// A PNG's signature and header (its checksum right), and an image data chunk of dataBytes zero bytes: what a
// decoder reads before the pixels is valid whatever size the header declares (colour type 6 is RGBA).
inline std::string DeclaredPngBytes(uint32_t width, uint32_t height, int bitDepth = 8, int colourType = 6,
                                    size_t dataBytes = 16)
{
    auto crc = [](const std::string& bytes) {
        uint32_t c = 0xFFFFFFFFu;
        for (const char b : bytes)
        {
            c ^= uint8_t(b);
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return ~c;
    };
    auto bigEndian = [](uint32_t v) {
        std::string bytes;
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += char((v >> shift) & 0xFF);
        return bytes;
    };
    std::string header = "IHDR" + bigEndian(width) + bigEndian(height);
    header += char(bitDepth);
    header += char(colourType);
    header += std::string(3, '\0');  // deflate, adaptive filtering, no interlace
    std::string bytes("\x89PNG\r\n\x1a\n", 8);
    bytes += bigEndian(13) + header + bigEndian(crc(header));
    const std::string data = "IDAT" + std::string(dataBytes, '\0');
    bytes += bigEndian(uint32_t(dataBytes)) + data + bigEndian(crc(data));
    return bytes;
}

// A pixbuf of the pixels (with alpha), or null; without a pixel function it is plain grey (quick to make at
// any size).
inline GdkPixbuf* MakePixbuf(int32_t width, int32_t height, const TPixelFunction& pixel, bool withAlpha)
{
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, withAlpha, 8, width, height);
    if (!pixbuf)
        return nullptr;
    if (!pixel)
    {
        gdk_pixbuf_fill(pixbuf, 0x808080FFu);
        return pixbuf;
    }
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            const uint32_t argb = pixel(x, y);
            guchar* p = pixels + size_t(y) * size_t(stride) + size_t(x) * size_t(channels);
            p[0] = guchar(argb >> 16);
            p[1] = guchar(argb >> 8);
            p[2] = guchar(argb);
            if (withAlpha)
                p[3] = guchar(argb >> 24);
        }
    return pixbuf;
}

// "bmp" or "tiff" (or any other saver gdk-pixbuf has), with the saver's options as key, value pairs.
inline bool WritePixbufFile(const std::string& path, const char* type, int32_t width, int32_t height,
                            const TPixelFunction& pixel, bool withAlpha,
                            const std::vector<std::pair<std::string, std::string>>& options = {})
{
    GdkPixbuf* pixbuf = MakePixbuf(width, height, pixel, withAlpha);
    if (!pixbuf)
        return false;
    std::vector<char*> keys;
    std::vector<char*> values;
    for (const auto& option : options)
    {
        keys.push_back(const_cast<char*>(option.first.c_str()));
        values.push_back(const_cast<char*>(option.second.c_str()));
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    const bool ok = gdk_pixbuf_savev(pixbuf, path.c_str(), type, keys.data(), values.data(), nullptr);
    g_object_unref(pixbuf);
    return ok;
}

struct SJpegOptions
{
    bool progressive = false;
    // Inks stored inverted with Adobe's marker, as the programs that write CMYK files store them.
    bool cmyk = false;
    int quality = 90;
    // Colour at the full resolution of the image (4:4:4) rather than halved each way.
    bool fullChroma = false;
};

// A JPEG file's bytes; empty on failure. Without a pixel function the picture is plain grey (quick to make
// at any size).
inline std::string JpegBytes(int32_t width, int32_t height, const TPixelFunction& pixel, const SJpegOptions& options)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = options.cmyk ? 4 : 3;
    info.in_color_space = options.cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, options.quality, TRUE);
    if (options.fullChroma)
        for (int i = 0; i < info.num_components; ++i)
            info.comp_info[i].h_samp_factor = info.comp_info[i].v_samp_factor = 1;
    if (options.progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(width) * size_t(info.input_components));
    while (info.next_scanline < info.image_height)
    {
        const int32_t y = int32_t(info.next_scanline);
        if (!pixel)
            std::fill(row.begin(), row.end(), JSAMPLE(128));
        for (int32_t x = 0; pixel && x < width; ++x)
        {
            const uint32_t argb = pixel(x, y);
            JSAMPLE* p = row.data() + size_t(x) * size_t(info.input_components);
            const int r = int((argb >> 16) & 0xFF), g = int((argb >> 8) & 0xFF), b = int(argb & 0xFF);
            if (options.cmyk)
            {
                // Inks 255 - r, 255 - g, 255 - b and no black, each stored inverted.
                p[0] = JSAMPLE(r);
                p[1] = JSAMPLE(g);
                p[2] = JSAMPLE(b);
                p[3] = 255;
            }
            else
            {
                p[0] = JSAMPLE(r);
                p[1] = JSAMPLE(g);
                p[2] = JSAMPLE(b);
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}

// A progressive JPEG's scans after the first (each a start-of-scan segment and its data, up to the next
// marker that is neither a restart nor a stuffed byte) repeated before the end of the image, this many
// times over: the decoder warns and goes on, as hostile files count on.
inline std::string RepeatJpegScans(const std::string& bytes, int32_t times)
{
    size_t firstScan = std::string::npos;
    size_t secondScan = std::string::npos;
    for (size_t at = 2; at + 1 < bytes.size(); ++at)
        if (uint8_t(bytes[at]) == 0xFF && uint8_t(bytes[at + 1]) == 0xDA)
        {
            if (firstScan == std::string::npos)
                firstScan = at;
            else
            {
                secondScan = at;
                break;
            }
        }
    if (secondScan == std::string::npos || bytes.size() < 4)
        return bytes;
    const size_t end = bytes.size() - 2;  // the end-of-image marker
    const std::string later = bytes.substr(secondScan, end - secondScan);
    std::string repeated = bytes.substr(0, end);
    for (int32_t i = 0; i < times; ++i)
        repeated += later;
    repeated += bytes.substr(end);
    return repeated;
}

}  // namespace TarskTest

// What image files declare, read from their headers without decoding them: the format told by the content,
// the size, and for GIF files where the first image ends.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "core/ConfinedFile.h"
#include "gui/graphics/ImageDecoders.h"
#include "gui/graphics/ImageFile.h"

namespace Tarsk::Graphics
{

namespace
{

// Bytes of a file or of memory, read at offsets; false past the end or on an error.
class CByteSource
{
public:
    virtual bool ReadAt(int64_t offset, uint8_t* bytes, size_t size) = 0;
    // Up to size bytes at offset; how many there were.
    virtual size_t ReadSome(int64_t offset, uint8_t* bytes, size_t size) = 0;
    virtual int64_t GetSize() = 0;
    virtual ~CByteSource() = default;
};

class CMemorySource : public CByteSource
{
public:
    explicit CMemorySource(const std::string& bytes) : m_bytes(bytes) {}
    bool ReadAt(int64_t offset, uint8_t* bytes, size_t size) override
    {
        if (offset < 0 || uint64_t(offset) > m_bytes.size() || size > m_bytes.size() - size_t(offset))
            return false;
        std::memcpy(bytes, m_bytes.data() + offset, size);
        return true;
    }
    int64_t GetSize() override { return int64_t(m_bytes.size()); }
    size_t ReadSome(int64_t offset, uint8_t* bytes, size_t size) override
    {
        if (offset < 0 || uint64_t(offset) >= m_bytes.size())
            return 0;
        size = std::min(size, m_bytes.size() - size_t(offset));
        std::memcpy(bytes, m_bytes.data() + offset, size);
        return size;
    }

private:
    const std::string& m_bytes;
};

// A file read through a window of its bytes: walking a GIF's blocks reads a few bytes at a time.
class CFileSource : public CByteSource
{
public:
    explicit CFileSource(int fd) : m_fd(fd) {}
    bool ReadAt(int64_t offset, uint8_t* bytes, size_t size) override
    {
        if (offset < 0)
            return false;
        if (offset < m_start || offset + int64_t(size) > m_start + int64_t(m_window.size()))
        {
            if (!Fill(offset, std::max(size, kWindow)))
                return false;
            if (offset + int64_t(size) > m_start + int64_t(m_window.size()))
                return false;
        }
        std::memcpy(bytes, m_window.data() + (offset - m_start), size);
        return true;
    }
    int64_t GetSize() override
    {
        struct stat status;
        return fstat(m_fd, &status) == 0 ? int64_t(status.st_size) : 0;
    }
    size_t ReadSome(int64_t offset, uint8_t* bytes, size_t size) override
    {
        size_t done = 0;
        while (offset >= 0 && done < size)
        {
            const ssize_t got = pread(m_fd, bytes + done, size - done, static_cast<off_t>(offset + int64_t(done)));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += size_t(got);
        }
        return done;
    }

private:
    static constexpr size_t kWindow = 64 * 1024;

    bool Fill(int64_t offset, size_t size)
    {
        m_window.resize(size);
        size_t done = 0;
        while (done < size)
        {
            const ssize_t got = pread(m_fd, m_window.data() + done, size - done, static_cast<off_t>(offset + int64_t(done)));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return false;
            if (got == 0)
                break;
            done += size_t(got);
        }
        m_window.resize(done);
        m_start = offset;
        return true;
    }

    int m_fd;
    int64_t m_start = 0;
    std::string m_window;
};

uint32_t BigEndian(const uint8_t* bytes, int count)
{
    uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

uint32_t LittleEndian(const uint8_t* bytes, int count)
{
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

// The product of sizes that are not negative, or INT64_MAX where it would be larger: sizes come from headers
// (a side of up to 2^32 - 1 pixels, 64 samples of 64 bits), and their products are compared with bounds far
// below INT64_MAX, so that a product too large for 64 bits compares as larger than any bound.
int64_t SizeProduct(std::initializer_list<int64_t> factors)
{
    int64_t product = 1;
    for (const int64_t factor : factors)
    {
        if (factor <= 0)
            return 0;
        if (__builtin_mul_overflow(product, factor, &product))
            return INT64_MAX;
    }
    return product;
}

// The most a byte of compressed data gives, by coding: what a file of a few bytes may declare is bounded by
// what its bytes can describe, and a file declaring more is refused before any decoder sees it (a decoder
// would otherwise fill in the whole picture from nothing).
// Deflate (PNG, TIFF): a match of 258 bytes coded in two bits.
constexpr int64_t kDeflateBytesPerByte = 1032;
// LZW (GIF, TIFF): a code of w bits stands for a string of fewer than 2^w bytes, and codes are at most 12
// bits wide: at most 4096 bytes for 12 bits.
constexpr int64_t kLzwBytesPerByte = 4096 * 8 / 12 + 1;
// PackBits (TIFF): a run of 128 bytes coded in two.
constexpr int64_t kPackBitsBytesPerByte = 64;

std::string Declared(int64_t width, int64_t height)
{
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// The reason for a file whose header declares more than its bytes can describe.
std::string MoreThanItsBytes(const char* kind, int64_t width, int64_t height, int64_t bytes)
{
    return std::string(kind) + " declaring " + Declared(width, height) + ", more than its " + std::to_string(bytes) +
           " bytes can describe";
}

// Blocks of 8 x 8 samples a JPEG codes, from its frame header: every component's, at its sampling. A
// progressive file keeps the coefficients of whole units of each component (wholeUnits), two bytes for each
// of the 64 in a block.
int64_t JpegBlocks(const uint8_t* components, int count, int32_t width, int32_t height, bool wholeUnits)
{
    int maxH = 1;
    int maxV = 1;
    for (int i = 0; i < count; ++i)
    {
        maxH = std::max(maxH, components[i * 3 + 1] >> 4);
        maxV = std::max(maxV, components[i * 3 + 1] & 15);
    }
    int64_t blocks = 0;
    for (int i = 0; i < count; ++i)
    {
        const int h = std::max(components[i * 3 + 1] >> 4, 1);
        const int v = std::max(components[i * 3 + 1] & 15, 1);
        int64_t blocksWide = (int64_t(width) * h + 8 * maxH - 1) / (8 * maxH);
        int64_t blocksHigh = (int64_t(height) * v + 8 * maxV - 1) / (8 * maxV);
        if (wholeUnits)
        {
            blocksWide = (blocksWide + h - 1) / h * h;
            blocksHigh = (blocksHigh + v - 1) / v * v;
        }
        blocks += blocksWide * blocksHigh;
    }
    return blocks;
}

// Counts the scans of a JPEG from offset (after its frame header), up to more than enough: every start of
// scan, its entropy-coded data skipped up to the next marker. The data is searched a chunk at a time: it is
// most of the file.
int32_t CountJpegScans(CByteSource& source, int64_t offset, int32_t enough)
{
    std::vector<uint8_t> chunk(size_t(1) << 16);
    int64_t base = 0;
    size_t size = 0;  // the chunk holds [base, base + size)
    int32_t scans = 0;
    while (scans <= enough)
    {
        // A marker and a segment's length need four bytes in the chunk.
        if (offset < base || offset + 4 > base + int64_t(size))
        {
            const size_t got = source.ReadSome(offset, chunk.data(), chunk.size());
            if (got < 2)
                break;
            base = offset;
            size = got;
        }
        const uint8_t* data = chunk.data() + (offset - base);
        const size_t left = size - size_t(offset - base);
        if (data[0] != 0xFF)
        {
            const void* marker = std::memchr(data, 0xFF, left);
            offset += marker ? static_cast<const uint8_t*>(marker) - data : int64_t(left);
            continue;
        }
        const uint8_t code = data[1];
        if (code == 0x00 || code == 0xFF || (code >= 0xD0 && code <= 0xD7))
        {
            offset += code == 0xFF ? 1 : 2;  // a stuffed byte, fill, or a restart inside the data
            continue;
        }
        if (code == 0xD9 || left < 4)
            break;
        if (code == 0xDA)
            ++scans;
        offset += 2 + BigEndian(data + 2, 2);
    }
    return scans;
}

// The frame header of a JPEG file: the markers are walked segment by segment up to the first start of frame.
// A progressive file's coefficients and scans are checked against the bounds its size allows.
bool ReadJpegSize(CByteSource& source, SImageFileInfo& info)
{
    int64_t offset = 2;
    // A file of bounded size holds a bounded number of segments; the count is a second line.
    for (int segments = 0; segments < 65536; ++segments)
    {
        uint8_t marker[2];
        if (!source.ReadAt(offset, marker, 2) || marker[0] != 0xFF)
            return false;
        if (marker[1] == 0xFF)
        {
            ++offset;  // fill byte
            continue;
        }
        offset += 2;
        const uint8_t code = marker[1];
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD8))
            continue;  // markers without a segment
        if (code == 0xD9 || code == 0xDA)
            return false;  // end of image, or scan data before any frame
        uint8_t length[2];
        if (!source.ReadAt(offset, length, 2))
            return false;
        const uint32_t segmentLength = BigEndian(length, 2);
        if (segmentLength < 2)
            return false;
        const bool frame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (!frame)
        {
            offset += segmentLength;
            continue;
        }
        // Huffman coding, sequential or progressive. Arithmetic coding (which no web browser shows either)
        // can code a block in a small fraction of a bit, so that nothing bounds its pixels by its bytes; the
        // lossless and hierarchical processes libjpeg does not decode.
        if (code != 0xC0 && code != 0xC1 && code != 0xC2)
        {
            info.problem = "a JPEG of coding process " + std::to_string(code - 0xC0) +
                           "; only Huffman-coded baseline, extended and progressive JPEG images are read";
            return false;
        }
        uint8_t header[6 + 3 * 255];
        if (segmentLength < 8 || !source.ReadAt(offset + 2, header, 6))
            return false;
        info.height = int32_t(BigEndian(header + 1, 2));
        info.width = int32_t(BigEndian(header + 3, 2));
        info.format = EImageFormat::kJPEG;
        if (info.width <= 0 || info.height <= 0)
            return false;
        const int components = header[5];
        if (components == 0 || segmentLength < 8 + 3u * components || !source.ReadAt(offset + 8, header + 6, 3u * components))
            return false;
        // Every block of every component is coded in at least one bit (its DC difference).
        if (JpegBlocks(header + 6, components, info.width, info.height, false) > 8 * source.GetSize())
        {
            info.problem = MoreThanItsBytes("a JPEG", info.width, info.height, source.GetSize());
            return false;
        }
        const bool progressive = code == 0xC2;
        if (!progressive || !IsDecodableImageSize(info.width, info.height))
            return true;
        if (source.GetSize() > kMaxProgressiveJpegBytes)
        {
            info.problem = "a progressive JPEG of more than " + std::to_string(kMaxProgressiveJpegBytes >> 20) +
                           " MiB, more than such a file may have";
            return false;
        }
        if (128 * JpegBlocks(header + 6, components, info.width, info.height, true) > kMaxJpegCoefficientBytes)
        {
            info.problem = "a progressive JPEG of " + std::to_string(info.width) + " x " + std::to_string(info.height) +
                           " pixels in " + std::to_string(components) +
                           " colours at this resolution, more than such a file may keep while it decodes";
            return false;
        }
        const int32_t allowed = MaxJpegScans(info.width, info.height);
        const int32_t scans = CountJpegScans(source, offset + segmentLength, allowed);
        if (scans > allowed)
        {
            info.problem = "a progressive JPEG of more than " + std::to_string(allowed) + " scans; one of " +
                           std::to_string(info.width) + " x " + std::to_string(info.height) +
                           " pixels may have at most " + std::to_string(allowed);
            return false;
        }
        return true;
    }
    return false;
}

// Skips a GIF's data sub-blocks from offset; gives the offset after their terminator, and the bytes of data
// they held.
bool SkipGifSubBlocks(CByteSource& source, int64_t& offset, int64_t* dataBytes = nullptr)
{
    for (;;)
    {
        uint8_t length = 0;
        if (!source.ReadAt(offset, &length, 1))
            return false;
        offset += 1 + length;
        if (dataBytes)
            *dataBytes += length;
        if (length == 0)
            return true;
    }
}

// A GIF's logical screen and its first image. gdk-pixbuf's loader makes a picture of the logical screen (its
// size is what the loader reports) with the first image cut to it; the image's codes are decoded whole, so
// the screen and the image together are bounded as one picture, and decoding stops after that image (an
// animation's later frames would each cost a whole picture).
bool ReadGifSize(CByteSource& source, SImageFileInfo& info)
{
    uint8_t header[13];
    if (!source.ReadAt(0, header, sizeof(header)))
        return false;
    const int32_t screenWidth = int32_t(LittleEndian(header + 6, 2));
    const int32_t screenHeight = int32_t(LittleEndian(header + 8, 2));
    int64_t offset = 13;
    if (header[10] & 0x80)
        offset += 3 * (int64_t(2) << (header[10] & 7));
    for (;;)
    {
        uint8_t kind = 0;
        if (!source.ReadAt(offset, &kind, 1))
            return false;
        if (kind == 0x21)
        {
            offset += 2;  // introducer and label
            if (!SkipGifSubBlocks(source, offset))
                return false;
            continue;
        }
        if (kind != 0x2C)
            return false;  // the trailer, or anything else, before any image
        uint8_t descriptor[10];
        if (!source.ReadAt(offset, descriptor, sizeof(descriptor)))
            return false;
        const int32_t right = int32_t(LittleEndian(descriptor + 1, 2) + LittleEndian(descriptor + 5, 2));
        const int32_t bottom = int32_t(LittleEndian(descriptor + 3, 2) + LittleEndian(descriptor + 7, 2));
        const int32_t width = std::max(screenWidth, right);
        const int32_t height = std::max(screenHeight, bottom);
        offset += sizeof(descriptor);
        if (descriptor[9] & 0x80)
            offset += 3 * (int64_t(2) << (descriptor[9] & 7));
        offset += 1;  // the code size
        int64_t dataBytes = 0;
        if (!SkipGifSubBlocks(source, offset, &dataBytes))
            return false;
        if (screenWidth <= 0 || screenHeight <= 0)
        {
            info.problem = "a GIF of an empty logical screen";  // of which the loader makes no picture
            return false;
        }
        if (dataBytes > kMaxGifImageBytes)
        {
            info.problem = "a GIF whose first image has " + std::to_string(dataBytes) + " bytes of data; at most " +
                           std::to_string(kMaxGifImageBytes >> 20) + " MiB are read";
            return false;
        }
        // Every pixel of the picture, the parts of the screen the image leaves empty too, comes from the
        // first image's codes.
        if (SizeProduct({width, height}) > kLzwBytesPerByte * dataBytes)
        {
            info.problem = MoreThanItsBytes("a GIF", width, height, dataBytes);
            return false;
        }
        if ((width != screenWidth || height != screenHeight) && !IsDecodableImageSize(width, height))
        {
            info.problem = "a GIF whose first image reaches " + Declared(width, height) +
                           ", more than one image may have";
            return false;
        }
        info.format = EImageFormat::kGIF;
        info.width = screenWidth;
        info.height = screenHeight;
        info.firstImageEnd = offset;
        return true;
    }
}

// The headers of a BMP file. Only the header sizes of the known versions are taken: gdk-pixbuf's loader
// reserves whatever size a header declares (4 GiB for a file of 45 bytes), and as much again for a pixel
// offset beyond the file, and for the colour table its header declares (4 GiB for a count read as -1). The
// pixel data must lie in the file: rows of an uncompressed file whole, a file of runs at most 255 pixels for
// every two bytes.
bool ReadBmpSize(CByteSource& source, SImageFileInfo& info)
{
    uint8_t header[50];
    if (!source.ReadAt(0, header, 18))
        return false;
    const uint32_t headerSize = LittleEndian(header + 14, 4);
    const int64_t dataOffset = LittleEndian(header + 10, 4);
    int64_t width = 0;
    int64_t height = 0;
    uint32_t depth = 0;
    uint32_t compression = 0;
    uint32_t colours = 0;  // in the colour table; 0: as many as the depth has
    if (headerSize == 12)
    {
        if (!source.ReadAt(0, header, 26))
            return false;
        width = LittleEndian(header + 18, 2);
        height = LittleEndian(header + 20, 2);
        depth = LittleEndian(header + 24, 2);
    }
    else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 64 || headerSize == 108 ||
             headerSize == 124)
    {
        if (!source.ReadAt(0, header, 50))
            return false;
        width = int32_t(LittleEndian(header + 18, 4));
        // Rows stored top-down have a negative height.
        height = int32_t(LittleEndian(header + 22, 4));
        if (height < 0)
            height = -height;
        depth = LittleEndian(header + 28, 2);
        compression = LittleEndian(header + 30, 4);
        colours = LittleEndian(header + 46, 4);
    }
    else
        return false;
    if (width <= 0 || height <= 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return false;
    const bool runs = compression == 1 || compression == 2;
    if (compression > 3)
    {
        info.problem = "a BMP image compressed by scheme " + std::to_string(compression) +
                       "; only uncompressed and run-length BMP images are read";
        return false;
    }
    if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32)
        return false;
    // Pictures of up to 8 bits a pixel index a colour table of at most one colour an index.
    if (depth <= 8 && colours > (1u << depth))
    {
        info.problem = "a BMP image whose colour table declares " + std::to_string(colours) + " colours; " +
                       std::to_string(depth) + " bits a pixel index at most " + std::to_string(1u << depth);
        return false;
    }
    const int64_t fileSize = source.GetSize();
    if (dataOffset < 14 + int64_t(headerSize) || dataOffset > fileSize)
        return false;
    const int64_t dataBytes = fileSize - dataOffset;
    const int64_t rowBytes = (width * depth + 31) / 32 * 4;
    if (runs ? SizeProduct({width, height}) > 255 * dataBytes / 2 : SizeProduct({rowBytes, height}) > dataBytes)
    {
        info.problem = MoreThanItsBytes("a BMP", int32_t(width), int32_t(height), dataBytes);
        return false;
    }
    info.format = EImageFormat::kBMP;
    info.width = int32_t(width);
    info.height = int32_t(height);
    return true;
}

// The value of a directory entry's count values of type SHORT or LONG at index (in the entry or where it
// points); false past the file's end or for another type.
bool ReadTiffValue(CByteSource& source, const uint8_t* entry, bool big, uint32_t index, uint32_t& value)
{
    auto read = [big](const uint8_t* bytes, int count) {
        return big ? BigEndian(bytes, count) : LittleEndian(bytes, count);
    };
    const uint32_t type = read(entry + 2, 2);
    const int size = type == 3 ? 2 : type == 4 ? 4 : 0;
    const uint32_t count = read(entry + 4, 4);
    if (size == 0 || index >= count)
        return false;
    uint8_t bytes[4];
    if (int64_t(count) * size <= 4)
        std::memcpy(bytes, entry + 8 + int64_t(index) * size, size_t(size));
    else if (!source.ReadAt(int64_t(read(entry + 8, 4)) + int64_t(index) * size, bytes, size_t(size)))
        return false;
    value = read(bytes, size);
    return true;
}

// The bytes of a TIFF's strips or tiles together: what a decoder reads. Strips that share their bytes, or lie
// beyond the file's end, would let a few bytes stand for many.
bool SumTiffDataBytes(CByteSource& source, const uint8_t* entry, bool big, int64_t& sum)
{
    const uint32_t count = big ? BigEndian(entry + 4, 4) : LittleEndian(entry + 4, 4);
    const int64_t fileSize = source.GetSize();
    if (int64_t(count) > fileSize)
        return false;
    sum = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t bytes = 0;
        if (!ReadTiffValue(source, entry, big, i, bytes))
            return false;
        sum += bytes;
        if (sum > fileSize)
            return false;
    }
    return true;
}

// The names of the tags a repeat of which is named in a refusal.
std::string TiffTagName(uint32_t tag)
{
    switch (tag)
    {
        case 256:
            return "ImageWidth";
        case 257:
            return "ImageLength";
        case 258:
            return "BitsPerSample";
        case 259:
            return "Compression";
        case 262:
            return "PhotometricInterpretation";
        case 273:
            return "StripOffsets";
        case 277:
            return "SamplesPerPixel";
        case 278:
            return "RowsPerStrip";
        case 279:
            return "StripByteCounts";
        case 322:
            return "TileWidth";
        case 323:
            return "TileLength";
        case 324:
            return "TileOffsets";
        case 325:
            return "TileByteCounts";
        default:
            return "tag " + std::to_string(tag);
    }
}

// The first image directory of a classic TIFF file: its width, height and compression, and what its strips
// can describe. A directory that names a tag twice is refused: readers differ in which of the two they take
// (libtiff takes the first), so no check of one of them holds for the decoder.
bool ReadTiffSize(CByteSource& source, SImageFileInfo& info)
{
    uint8_t header[8];
    if (!source.ReadAt(0, header, sizeof(header)))
        return false;
    const bool big = header[0] == 'M';
    auto read = [big](const uint8_t* bytes, int count) {
        return big ? BigEndian(bytes, count) : LittleEndian(bytes, count);
    };
    if (read(header + 2, 2) != 42)
        return false;
    const int64_t directory = read(header + 4, 4);
    uint8_t countBytes[2];
    if (!source.ReadAt(directory, countBytes, 2))
        return false;
    const uint32_t count = read(countBytes, 2);
    std::string entries(size_t(count) * 12, '\0');
    if (!source.ReadAt(directory + 2, reinterpret_cast<uint8_t*>(entries.data()), entries.size()))
        return false;
    std::vector<uint32_t> tags(count);
    for (uint32_t i = 0; i < count; ++i)
        tags[i] = read(reinterpret_cast<const uint8_t*>(entries.data()) + size_t(i) * 12, 2);
    std::sort(tags.begin(), tags.end());
    const auto repeated = std::adjacent_find(tags.begin(), tags.end());
    if (repeated != tags.end())
    {
        info.problem = "a TIFF image naming " + TiffTagName(*repeated) + " twice";
        return false;
    }
    int64_t width = 0;
    int64_t height = 0;
    uint32_t compression = 1;
    uint32_t bitsPerSample = 1;
    uint32_t samplesPerPixel = 1;
    uint32_t photometric = 0;
    const uint8_t* byteCounts = nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* entry = reinterpret_cast<const uint8_t*>(entries.data()) + size_t(i) * 12;
        const uint32_t tag = read(entry, 2);
        const uint32_t type = read(entry + 2, 2);
        // A SHORT value sits in the first two bytes of the value field, a LONG fills it.
        const uint32_t value = type == 3 ? read(entry + 8, 2) : type == 4 ? read(entry + 8, 4) : 0;
        if (tag == 256)
            width = value;
        else if (tag == 257)
            height = value;
        else if (tag == 259)
            compression = value;
        else if (tag == 258)
            ReadTiffValue(source, entry, big, 0, bitsPerSample);  // every sample's; the first stands for all
        else if (tag == 277)
            samplesPerPixel = value;
        else if (tag == 262)
            photometric = value;
        else if (tag == 279 || tag == 325)  // strips' or tiles' byte counts
            byteCounts = entry;
    }
    if (width <= 0 || height <= 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return false;
    if (!IsReadTiffCompression(compression))
    {
        info.problem = TiffCompressionProblem(compression);
        return false;
    }
    // Without byte counts the decoder reads at most the file.
    int64_t dataBytes = source.GetSize();
    if (byteCounts && !SumTiffDataBytes(source, byteCounts, big, dataBytes))
    {
        info.problem = "a TIFF image whose strips share their bytes or lie beyond its end";
        return false;
    }
    if (!IsTiffDataDescribable(width, height, compression, bitsPerSample, samplesPerPixel, photometric, dataBytes,
                               info.problem))
        return false;
    info.format = EImageFormat::kTIFF;
    info.width = int32_t(width);
    info.height = int32_t(height);
    return true;
}

bool ReadPngSize(CByteSource& source, SImageFileInfo& info)
{
    uint8_t head[24];
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (!source.ReadAt(0, head, sizeof(head)) || std::memcmp(head, kPngSignature, 8) != 0 ||
        std::memcmp(head + 12, "IHDR", 4) != 0)
        return false;
    const uint32_t width = BigEndian(head + 16, 4);
    const uint32_t height = BigEndian(head + 20, 4);
    // Sizes beyond an int are no size any decoder takes.
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return false;
    // The filtered rows (a filter byte and the samples of each) come out of Deflate.
    uint8_t depthAndColour[2];
    if (!source.ReadAt(24, depthAndColour, 2))
        return false;
    static const int kSamples[] = {1, 0, 3, 1, 2, 0, 4};
    const int samples = depthAndColour[1] < 7 ? kSamples[depthAndColour[1]] : 0;
    if (samples == 0 || depthAndColour[0] == 0 || depthAndColour[0] > 16)
        return false;
    const int64_t rowBytes = 1 + (int64_t(width) * samples * depthAndColour[0] + 7) / 8;
    if (SizeProduct({rowBytes, height}) > kDeflateBytesPerByte * source.GetSize())
    {
        info.problem = MoreThanItsBytes("a PNG", int32_t(width), int32_t(height), source.GetSize());
        return false;
    }
    info.format = EImageFormat::kPNG;
    info.width = int32_t(width);
    info.height = int32_t(height);
    return true;
}

bool ReadInfo(CByteSource& source, SImageFileInfo& info)
{
    info = SImageFileInfo();
    uint8_t magic[6];
    bool ok = false;
    if (!source.ReadAt(0, magic, 4))
        ok = false;
    else if (magic[0] == 0xFF && magic[1] == 0xD8)
        ok = ReadJpegSize(source, info);
    else if (magic[0] == 0x89 && magic[1] == 'P')
        ok = ReadPngSize(source, info);
    else if (source.ReadAt(0, magic, 6) &&
             (std::memcmp(magic, "GIF87a", 6) == 0 || std::memcmp(magic, "GIF89a", 6) == 0))
        ok = ReadGifSize(source, info);
    else if (magic[0] == 'B' && magic[1] == 'M')
        ok = ReadBmpSize(source, info);
    else if ((magic[0] == 'I' && magic[1] == 'I' && magic[2] == 42 && magic[3] == 0) ||
             (magic[0] == 'M' && magic[1] == 'M' && magic[2] == 0 && magic[3] == 42))
        ok = ReadTiffSize(source, info);
    if (!ok)
    {
        const std::string problem = std::move(info.problem);
        info = SImageFileInfo();
        info.problem = problem;
    }
    return ok;
}

}  // namespace

// TIFF compressions read here: none, the CCITT ones, LZW, Deflate and PackBits. The others (JPEG in TIFF among
// them, whose scans no bound covers) are left to formats made for them.
bool IsReadTiffCompression(uint32_t compression)
{
    switch (compression)
    {
        case 1:      // none
        case 2:      // CCITT modified Huffman
        case 3:      // CCITT group 3
        case 4:      // CCITT group 4
        case 5:      // LZW
        case 8:      // Deflate
        case 32773:  // PackBits
        case 32946:  // Deflate (old code)
            return true;
        default:
            return false;
    }
}

std::string TiffCompressionProblem(uint32_t compression)
{
    return "a TIFF image compressed by scheme " + std::to_string(compression) +
           "; only uncompressed, LZW, Deflate, PackBits and CCITT TIFF images are read";
}

bool IsTiffDataDescribable(int64_t width, int64_t height, uint32_t compression, uint32_t bitsPerSample,
                           uint32_t samplesPerPixel, uint32_t photometric, int64_t dataBytes, std::string& problem)
{
    // Subsampled colour (YCbCr) keeps the full resolution of one sample only.
    const int64_t bitsPerPixel = std::max<int64_t>(1, int64_t(std::min(bitsPerSample, 64u)) *
                                                          (photometric == 6 ? 1 : std::min(samplesPerPixel, 64u)));
    const int64_t dataBits = SizeProduct({width, height, bitsPerPixel});
    int64_t bytesPerByte = 1;
    if (compression == 5)
        bytesPerByte = kLzwBytesPerByte;
    else if (compression == 8 || compression == 32946)
        bytesPerByte = kDeflateBytesPerByte;
    else if (compression == 32773)
        bytesPerByte = kPackBitsBytesPerByte;
    const bool ccitt = compression >= 2 && compression <= 4;
    if (ccitt ? height > 8 * dataBytes : dataBits > 8 * bytesPerByte * dataBytes)
    {
        problem = MoreThanItsBytes("a TIFF image", width, height, dataBytes);
        return false;
    }
    return true;
}

bool ReadImageFileInfo(const char* filePath, SImageFileInfo& info)
{
    info = SImageFileInfo();
    std::string error;
    const int fd = System::OpenResolvedFile(filePath, kMaxImageFileSize, error);
    if (fd < 0)
        return false;
    const bool ok = ReadImageFileInfo(fd, info);
    close(fd);
    return ok;
}

bool ReadImageFileInfo(int fd, SImageFileInfo& info)
{
    info = SImageFileInfo();
    CFileSource source(fd);
    return ReadInfo(source, info);
}

bool ReadImageInfo(const std::string& bytes, SImageFileInfo& info)
{
    CMemorySource source(bytes);
    return ReadInfo(source, info);
}

bool IsDecodableImageSize(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= kMaxBitmapSide && height <= kMaxBitmapSide &&
           width * height <= kMaxImagePixels;
}

int32_t MaxJpegScans(int32_t width, int32_t height)
{
    const int64_t pixels = std::max<int64_t>(int64_t(width) * height, 1);
    return int32_t(std::clamp<int64_t>(kMaxJpegScanPixels / pixels, kMinJpegScans, 65536));
}

}  // namespace Tarsk::Graphics

// An image file from the fuzzer's bytes, decoded as a skin's image is decoded (DecodeImageFile, with a check
// standing for the skin's budget). The first byte chooses how many pixels the check allows (2^0 to 2^24, or no
// check); the rest is the file. The property is that the decoded size is the size the checks saw:
// - the check is asked at most once, with the size the header reader found in the same bytes, and only for a
//   size one image may have;
// - a picture comes only from a size the check was asked and allowed, and has exactly that size (32 bits,
//   premultiplied, hasAlpha telling whether any pixel is not opaque);
// - refused by the check, there is no picture and the check's reason is the reason;
// - nothing of the picture's order is allocated before the check is asked: every allocation before it is
//   within the file's size and a few MiB; and none after it is larger than what the size allowed and the
//   decoders' own bounds give (a loader reserving what a header declares, gigabytes, breaks this at once).

#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "gui/graphics/ImageFile.h"

using namespace Tarsk::Graphics;

namespace
{

// Larger inputs only take longer: the readers' and decoders' own bounds are what the fuzzer is after.
constexpr size_t kMaxInput = 256 * 1024;
// What decoders may allocate for themselves before they know the picture's size (tables, a copy of a header).
constexpr size_t kMaxAllocationBeforeTheCheck = size_t(4) << 20;

// The largest single allocations since the last reset, before the check was asked and after.
std::atomic<size_t> g_largestBeforeCheck{0};
std::atomic<size_t> g_largestAfterCheck{0};
std::atomic<bool> g_checkAsked{false};
std::atomic<bool> g_watching{false};

void OnMalloc(const volatile void*, size_t size)
{
    if (!g_watching.load(std::memory_order_relaxed))
        return;
    std::atomic<size_t>& largestSoFar =
        g_checkAsked.load(std::memory_order_relaxed) ? g_largestAfterCheck : g_largestBeforeCheck;
    size_t largest = largestSoFar.load(std::memory_order_relaxed);
    while (size > largest && !largestSoFar.compare_exchange_weak(largest, size))
    {
    }
}

void OnFree(const volatile void*) {}

class CFuzzCheck final : public IImageSizeCheck
{
public:
    explicit CFuzzCheck(int64_t allowed) : m_allowed(allowed) {}
    bool AllowImage(const char*, int32_t width, int32_t height, std::string& problem) override
    {
        g_checkAsked = true;
        ++asked;
        askedWidth = width;
        askedHeight = height;
        if (int64_t(width) * height <= m_allowed)
            return true;
        problem = "refused by the fuzz check";
        return false;
    }
    int asked = 0;
    int32_t askedWidth = 0;
    int32_t askedHeight = 0;

private:
    int64_t m_allowed;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > kMaxInput)
        return 0;
    const uint8_t choice = data[0];
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string path = TarskFuzz::ScratchFolder() + "/image";
    if (!TarskFuzz::WriteFile(path, bytes.data(), bytes.size()))
        return 0;
    const bool checked = choice != 0xFF;
    CFuzzCheck check(int64_t(1) << (choice % 25));

    SImageFileInfo header;
    const bool readable = ReadImageInfo(bytes, header);

    g_largestBeforeCheck = 0;
    g_largestAfterCheck = 0;
    g_checkAsked = false;
    g_watching = true;
    SDecodedImage decoded = DecodeImageFile(path.c_str(), checked ? &check : nullptr);
    g_watching = false;

    TARSK_FUZZ_CHECK(check.asked <= 1, "the check is asked at most once");
    if (checked)
    {
        TARSK_FUZZ_CHECK(g_largestBeforeCheck.load() <= bytes.size() + kMaxAllocationBeforeTheCheck,
                         "nothing of the picture's order is allocated before the check is asked");
        // The picture (and a copy of a decoder's picture of three bytes a pixel), and what a decoder may keep
        // at most besides: a progressive JPEG's coefficients, a TIFF's strips or tiles.
        const size_t pixels = size_t(check.askedWidth) * size_t(check.askedHeight);
        const size_t allowed = 8 * pixels + size_t(std::max(kMaxJpegCoefficientBytes, kMaxTiffDecodedBytes)) +
                               bytes.size() + kMaxAllocationBeforeTheCheck;
        TARSK_FUZZ_CHECK(g_largestAfterCheck.load() <= allowed,
                         "nothing larger than the size allowed and the decoders' bounds is allocated");
    }
    if (check.asked)
    {
        TARSK_FUZZ_CHECK(readable, "the check is asked only for a file whose header was read");
        TARSK_FUZZ_CHECK(check.askedWidth == header.width && check.askedHeight == header.height,
                         "the check is asked with the size the header reader found");
        TARSK_FUZZ_CHECK(IsDecodableImageSize(check.askedWidth, check.askedHeight),
                         "the check is asked only for a size one image may have");
    }
    if (decoded.context)
    {
        const TNativeBitmap context = decoded.context;
        TARSK_FUZZ_CHECK(readable && IsDecodableImageSize(header.width, header.height),
                         "a picture comes from a header read and within the bounds of one image");
        TARSK_FUZZ_CHECK(context->GetWidth() == header.width && context->GetHeight() == header.height,
                         "the picture has the size the header reader found");
        if (checked)
        {
            TARSK_FUZZ_CHECK(check.asked == 1, "a picture comes only from a size the check was asked");
            TARSK_FUZZ_CHECK(context->GetWidth() == check.askedWidth && context->GetHeight() == check.askedHeight,
                             "the picture has exactly the size the check allowed");
        }
        TARSK_FUZZ_CHECK(context->GetBitsPerPixel() == 32 && context->GetStride() >= context->GetWidth() * 4,
                         "the picture is of 32-bit words");
        bool anyTransparent = false;
        bool premultiplied = true;
        for (int32_t y = 0; y < context->GetHeight(); ++y)
        {
            const auto* words = reinterpret_cast<const uint32_t*>(context->GetPixels() + size_t(y) * context->GetStride());
            for (int32_t x = 0; x < context->GetWidth(); ++x)
            {
                const uint32_t word = words[x];
                const uint32_t a = word >> 24;
                anyTransparent = anyTransparent || a != 255;
                premultiplied = premultiplied && ((word >> 16) & 0xFF) <= a && ((word >> 8) & 0xFF) <= a && (word & 0xFF) <= a;
            }
        }
        TARSK_FUZZ_CHECK(premultiplied, "colours are within their alpha");
        TARSK_FUZZ_CHECK(anyTransparent == decoded.hasAlpha, "hasAlpha tells whether any pixel is not opaque");
        TARSK_FUZZ_CHECK(decoded.problem.empty() && !decoded.refusedByCheck, "a picture has no reason against it");
        ReleaseNativeBitmapContext(decoded.context);
    }
    else
    {
        TARSK_FUZZ_CHECK(!decoded.problem.empty(), "no picture comes with a reason");
        TARSK_FUZZ_CHECK(!decoded.hasAlpha, "no picture has no transparency");
        TARSK_FUZZ_CHECK(!(decoded.broken && decoded.refusedByCheck), "a refusal is never a broken file");
        if (decoded.refusedByCheck)
        {
            TARSK_FUZZ_CHECK(checked && check.asked == 1 &&
                                 int64_t(check.askedWidth) * check.askedHeight > (int64_t(1) << (choice % 25)),
                             "a refusal by the check is the check's own");
            TARSK_FUZZ_CHECK(decoded.problem == "refused by the fuzz check", "the check's reason is the reason");
        }
    }
    return 0;
}

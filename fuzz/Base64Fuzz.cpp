// Base64: any bytes encode to text that decodes to the same bytes; any text decodes without running past
// the block its decoded length promises, and what it decodes to survives a second round trip.

#include <cstdint>
#include <cstring>
#include <string>

#include "core/Base64.h"
#include "fuzz/FuzzSupport.h"

using namespace Tarsk::Serialization;

namespace
{

void CheckBytesRoundTrip(const uint8_t* data, size_t size)
{
    char* text = EncodeBase64(data, size);
    TARSK_FUZZ_CHECK(text != nullptr, "encoding gives text");
    TARSK_FUZZ_CHECK(std::strlen(text) == (size + 2) / 3 * 4, "encoded length");
    TARSK_FUZZ_CHECK(GetBase64DecodedLength(text, std::strlen(text)) == size, "decoded length of an encoding");
    uint64_t count = 0;
    uint8_t* back = static_cast<uint8_t*>(DecodeBase64(text, count));
    TARSK_FUZZ_CHECK(back != nullptr && count == size, "an encoding decodes");
    TARSK_FUZZ_CHECK(size == 0 || std::memcmp(back, data, size) == 0, "bytes survive encoding");
    delete[] back;
    delete[] text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckBytesRoundTrip(data, size);

    // The input as text, up to its first zero byte.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* cText = text.c_str();
    const uint64_t length = std::strlen(cText);
    const uint64_t promised = GetBase64DecodedLength(cText, length);
    // Exactly the promised size: the decoder must not write past it.
    uint8_t* exact = new uint8_t[promised ? promised : 1];
    TARSK_FUZZ_CHECK(DecodeBase64(exact, cText) == promised, "decoded count as promised");

    uint64_t count = 0;
    uint8_t* block = static_cast<uint8_t*>(DecodeBase64(cText, count));
    TARSK_FUZZ_CHECK((block != nullptr) == (length % 4 == 0), "refused exactly when the length is no multiple of 4");
    if (block)
    {
        TARSK_FUZZ_CHECK(count == promised, "block size as promised");
        TARSK_FUZZ_CHECK(count == 0 || std::memcmp(block, exact, count) == 0, "both decoders agree");
        int32_t narrowCount = -1;
        uint8_t* narrow = static_cast<uint8_t*>(DecodeBase64(cText, narrowCount));
        TARSK_FUZZ_CHECK(narrow != nullptr && uint64_t(narrowCount) == count, "32-bit form agrees");
        delete[] narrow;
        CheckBytesRoundTrip(block, count);
    }
    delete[] block;
    delete[] exact;
    return 0;
}

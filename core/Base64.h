#pragma once

#include <cstdint>

namespace Tarsk::Serialization {

// Standard Base64 alphabet with "=" padding and no line breaks.

// New[] zero-terminated text owned by the caller; zero bytes give the empty text.
char* EncodeBase64(const void* bytes, uint64_t count);

// Number of bytes the text decodes to; 0 for a null text or a length that is
// not a multiple of four.
uint64_t GetBase64DecodedLength(const char* text, uint64_t length);

// Decodes into a caller buffer of at least GetBase64DecodedLength bytes and
// returns the number of bytes written.
uint64_t DecodeBase64(void* buffer, const char* text);

// New[] block owned by the caller, or null for a null text or a length that is
// not a multiple of four. An empty text gives a zero-length block. The 32-bit
// form sets the count to 0 when it returns null; the 64-bit form leaves it.
void* DecodeBase64(const char* text, uint64_t& count);
void* DecodeBase64(const char* text, int32_t& count);

} // namespace Tarsk::Serialization

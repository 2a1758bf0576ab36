#pragma once

namespace Tarsk::Core {

// New[] zero-terminated copy with the five XML special characters written as
// their entities and every byte below 32 as "&#xHH;"; null for a null or empty
// text. Bytes of 128 and above pass unchanged. Every "&" is escaped, so that
// DecodeXmlEntities gives the original text back whatever it holds.
char* EscapeXML(const char* text);

} // namespace Tarsk::Core

namespace Tarsk::Serialization {

// Decodes the one reference that starts at text (which points at an "&").
// Numeric references ("&#x41;", "&#65;") give the number modulo 256 and the
// five predefined entities their character, both with count 1. Any other "&"
// gives "&" itself with count 0 and the position after it. Returns the
// position after the reference, or null for a numeric reference without ";"
// or with a character that is no digit of its base.
const char* DecodeXmlCharacterReference(const char* text, char& character, int& count);

// New[] zero-terminated copy with references decoded; null for a null or
// empty text. An "&" that starts no known reference is dropped; a malformed
// numeric reference ends the decoding there.
char* DecodeXmlEntities(const char* text);

} // namespace Tarsk::Serialization

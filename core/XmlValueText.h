#pragma once
// How the XML data streams turn a stored value text into the typed results of their reads, and a typed
// value into its text: shared by the document-model stream (core/XmlDataObject.h) and the compact one
// (core/CompactXml.h), so that both read and write every value alike.

#include <cstdint>
#include <string>

namespace Tarsk::Serialization::XmlValueText {

// Significant digits of stored floating-point values.
constexpr int kFloatDigits = 11;
constexpr int kDoubleDigits = 20;

bool FormatBool(bool value, std::string& text);
bool FormatInt(int32_t value, std::string& text);
bool FormatInt64(int64_t value, std::string& text);
bool FormatFloat(float value, std::string& text);
bool FormatDouble(double value, std::string& text);

// present: the stream holds a value or an object of that name; text: the value's stored text, null when
// it has none (an object, or a value element without text).
bool ReadString(bool present, const char* text, char*& out);
bool ReadData(bool present, const char* text, void*& data, int32_t& size);
bool ReadData(bool present, const char* text, void*& data, uint64_t& size);
bool ReadDataIntoBuffer(bool present, const char* text, void* buffer, uint64_t& length);

} // namespace Tarsk::Serialization::XmlValueText

#pragma once
// Text helpers shared by the skin parser and its template recorder.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Tarsk::Containers
{
class IConstNamedAttributes;
}

namespace Tarsk::AppEngine
{

class CFlatAttributes;

// No attribute value or expanded text grows past this by substitution: a variable that doubles itself
// on every pass of a REPEAT would otherwise take all memory within a few dozen iterations.
constexpr size_t kMaxSubstitutedLength = size_t(1) << 20;

enum class ESubstitution
{
    kUnchanged,  // no known name between two '$' signs; out is untouched
    kReplaced,   // out holds the text with the known names replaced
    kTooLong     // the result would exceed maxLength; out is unspecified
};

// Replaces every name written between two '$' signs that the table knows by its value, both signs
// included. An unknown name stays as written and its closing sign opens the next candidate; a known
// one consumes both signs. One pass: inserted values are not scanned again.
ESubstitution SubstituteVariables(const Containers::IConstNamedAttributes& table, const char* text,
                                  std::string& out, size_t maxLength = kMaxSubstitutedLength);

// The same over a text of known length, and over a flat attribute set, which is searched without copies.
ESubstitution SubstituteVariables(const Containers::IConstNamedAttributes& table, const std::string& text,
                                  std::string& out, size_t maxLength = kMaxSubstitutedLength);
ESubstitution SubstituteVariables(const CFlatAttributes& table, const std::string& text, std::string& out,
                                  size_t maxLength = kMaxSubstitutedLength);

// A new[] copy of text with the table's names replaced; the copy of the text as written when nothing
// is replaced or the result would be too long. Null for null.
char* CreateSubstitutedText(const Containers::IConstNamedAttributes& table, const char* text);

// The text of a formula's value: the decimal integer when the value is a whole number that fits in 32
// bits, otherwise the general notation with 20 significant digits in the "C" locale ("nan" and "inf"
// included).
std::string FormatFormulaValue(double value);

// A new[] copy of the text; null for null.
char* CopyText(const char* text);

}  // namespace Tarsk::AppEngine

/*
 * Expands names written between '$' signs in skin text, and turns formula values and plain text
 * into strings. The SubstituteVariables overloads differ in how they measure the text and in the
 * table they search; each wraps its table in a small lookup object and hands it to one template
 * loop. The loop asks for a value pointer with its length and copies the bytes into out at once,
 * so a lookup can return memory that the table owns.
 */
#include "SkinEngine/ParserText.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "core/NamedAttributes.h"
#include "SkinEngine/FlatAttributes.h"

namespace Tarsk::AppEngine
{

namespace
{

// The one substitution loop; lookup(name, length, valueLength) gives a value or null.
template <class TLookup>
ESubstitution Substitute(const TLookup& lookup, const char* text, size_t length, std::string& out, size_t maxLength)
{
    const char* const end = text + length;
    const char* open = static_cast<const char*>(memchr(text, '$', length));
    if (open == nullptr)
        return ESubstitution::kUnchanged;
    const char* copied = text;  // start of the part not yet copied to out
    bool replaced = false;
    while (open != nullptr)
    {
        const char* close = static_cast<const char*>(memchr(open + 1, '$', size_t(end - open - 1)));
        if (close == nullptr)
            break;
        size_t valueLength = 0;
        // An empty name, as in "$$", is not looked up; the second sign then opens the next
        // candidate, so "$$x$" with x = 5 becomes "$5".
        const char* value = close == open + 1 ? nullptr : lookup(open + 1, size_t(close - open - 1), valueLength);
        if (value == nullptr)
        {
            // In "$a$b$" with only b = 7 known, the sign after a becomes the new open while copied
            // stays at the start, so the later append brings "$a" along and the result is "$a7".
            open = close;
            continue;
        }
        if (!replaced)
        {
            // Cleared only at the first hit, which keeps out untouched for kUnchanged. The source
            // text is still read after this, so out must not be the string being expanded.
            out.clear();
            replaced = true;
        }
        // Checked before the append, so the expansion never writes more than maxLength bytes, even
        // when it fails.
        if (out.size() + size_t(open - copied) + valueLength > maxLength)
            return ESubstitution::kTooLong;
        out.append(copied, open);
        out.append(value, valueLength);
        copied = close + 1;
        open = static_cast<const char*>(memchr(copied, '$', size_t(end - copied)));
    }
    if (!replaced)
        return ESubstitution::kUnchanged;
    if (out.size() + size_t(end - copied) > maxLength)
        return ESubstitution::kTooLong;
    out.append(copied, end);
    return ESubstitution::kReplaced;
}

struct CTableLookup
{
    const Containers::IConstNamedAttributes& table;
    const char* operator()(const char* name, size_t length, size_t& valueLength) const
    {
        // The table wants a terminated name: names are short, so a copy on the stack, a string only for a
        // long one (nothing kept per thread, which would tie the module to the thread that parses).
        char shortName[128];
        std::string longName;
        const char* terminated = shortName;
        // At most 127 characters fit beside the terminator.
        if (length < sizeof(shortName))
        {
            std::memcpy(shortName, name, length);
            shortName[length] = '\0';
        }
        else
        {
            longName.assign(name, length);
            terminated = longName.c_str();
        }
        const char* value = table.GetValue(terminated);
        if (value != nullptr)
            valueLength = strlen(value);
        return value;
    }
};

struct CFlatLookup
{
    const CFlatAttributes& table;
    const char* operator()(const char* name, size_t length, size_t& valueLength) const
    {
        const std::string* value = table.Find(name, length);
        if (value == nullptr)
            return nullptr;
        valueLength = value->size();
        return value->c_str();
    }
};

}  // namespace

ESubstitution SubstituteVariables(const Containers::IConstNamedAttributes& table, const char* text,
                                  std::string& out, size_t maxLength)
{
    if (text == nullptr)
        return ESubstitution::kUnchanged;
    return Substitute(CTableLookup{table}, text, strlen(text), out, maxLength);
}

ESubstitution SubstituteVariables(const Containers::IConstNamedAttributes& table, const std::string& text,
                                  std::string& out, size_t maxLength)
{
    return Substitute(CTableLookup{table}, text.data(), text.size(), out, maxLength);
}

ESubstitution SubstituteVariables(const CFlatAttributes& table, const std::string& text, std::string& out,
                                  size_t maxLength)
{
    return Substitute(CFlatLookup{table}, text.data(), text.size(), out, maxLength);
}

char* CreateSubstitutedText(const Containers::IConstNamedAttributes& table, const char* text)
{
    if (text == nullptr)
        return nullptr;
    std::string out;
    // kTooLong can leave a partial text in out, so it falls through with kUnchanged to the copy of
    // the original.
    if (SubstituteVariables(table, text, out) == ESubstitution::kReplaced)
        return CopyText(out.c_str());
    return CopyText(text);
}

std::string FormatFormulaValue(double value)
{
    // The range is tested before the cast, because converting a double outside int32_t is
    // undefined. 3.0 gives "3"; 2.5 fails the whole-number test and 2147483648.0 the range test,
    // and both go on to to_chars.
    if (std::isfinite(value) && value >= -2147483648.0 && value <= 2147483647.0)
    {
        const double truncated = std::trunc(value);
        if (truncated == value)
            return std::to_string(static_cast<int32_t>(truncated));
    }
    char buffer[64];
    // Twenty digits show what the double really holds: 0.1 gives "0.10000000000000000555".
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 20);
    return std::string(buffer, result.ptr);
}

char* CopyText(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t length = strlen(text);
    char* copy = new char[length + 1];
    memcpy(copy, text, length + 1);
    return copy;
}

}  // namespace Tarsk::AppEngine

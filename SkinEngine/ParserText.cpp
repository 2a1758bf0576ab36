#include "SkinEngine/ParserText.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "core/NamedAttributes.h"

namespace Tarsk::AppEngine
{

ESubstitution SubstituteVariables(const Containers::IConstNamedAttributes& table, const char* text,
                                  std::string& out, size_t maxLength)
{
    if (text == nullptr)
        return ESubstitution::kUnchanged;
    const char* open = strchr(text, '$');
    if (open == nullptr)
        return ESubstitution::kUnchanged;
    const char* copied = text;  // start of the part not yet copied to out
    bool replaced = false;
    thread_local std::string name;
    while (open != nullptr)
    {
        const char* close = strchr(open + 1, '$');
        if (close == nullptr)
            break;
        name.assign(open + 1, close);
        const char* value = name.empty() ? nullptr : table.GetValue(name.c_str());
        if (value == nullptr)
        {
            open = close;
            continue;
        }
        if (!replaced)
        {
            out.clear();
            replaced = true;
        }
        const size_t valueLength = strlen(value);
        if (out.size() + size_t(open - copied) + valueLength > maxLength)
            return ESubstitution::kTooLong;
        out.append(copied, open);
        out.append(value, valueLength);
        copied = close + 1;
        open = strchr(copied, '$');
    }
    if (!replaced)
        return ESubstitution::kUnchanged;
    const size_t rest = strlen(copied);
    if (out.size() + rest > maxLength)
        return ESubstitution::kTooLong;
    out.append(copied, rest);
    return ESubstitution::kReplaced;
}

char* CreateSubstitutedText(const Containers::IConstNamedAttributes& table, const char* text)
{
    if (text == nullptr)
        return nullptr;
    std::string out;
    if (SubstituteVariables(table, text, out) == ESubstitution::kReplaced)
        return CopyText(out.c_str());
    return CopyText(text);
}

std::string FormatFormulaValue(double value)
{
    if (std::isfinite(value) && value >= -2147483648.0 && value <= 2147483647.0)
    {
        const double truncated = std::trunc(value);
        if (truncated == value)
            return std::to_string(static_cast<int32_t>(truncated));
    }
    char buffer[64];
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

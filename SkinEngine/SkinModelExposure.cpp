#include "SkinEngine/SkinModelExposure.h"

#include <cstring>
#include <string>

#include "core/CStringFunctions.h"

namespace Tarsk::AppEngine
{

namespace
{

// Adds the running prefixes of the identifier cut at the separator: every segment's end when the last
// segment counts too, otherwise every segment's end but the last. Empty segments are kept.
template <class TAdd>
void AddPrefixes(const char* identifier, char separator, bool withLast, TAdd add)
{
    Core::CCharString running;
    const char* segment = identifier;
    for (;;)
    {
        const char* end = std::strchr(segment, separator);
        const bool last = end == nullptr;
        if (last && !withLast)
            break;
        const size_t length = last ? std::strlen(segment) : static_cast<size_t>(end - segment);
        running.AppendCString(std::string(segment, length).c_str());
        add(running);
        if (last)
            break;
        const char separatorText[2] = {separator, '\0'};
        running.AppendCString(separatorText);
        segment = end + 1;
    }
}

}  // namespace

void CSkinModelExposure::Add(const char* identifier)
{
    if (!identifier || !*identifier)
        return;
    auto add = [this](const Core::CCharString& entry) { AddEntry(entry); };
    AddPrefixes(identifier, '.', true, add);
    AddPrefixes(identifier, '[', false, add);
}

void CSkinModelExposure::AddEntry(const Core::CCharString& entry)
{
    if (Core::HasWildcard(entry.GetCString()))
        m_patterns.insert(entry);
    else if (entry.GetLength() > 0)
        m_exact.insert(entry);
}

bool CSkinModelExposure::Contains(const char* identifier) const
{
    if (!identifier)
        return false;
    // Looked up as it stands: every exposure of a model object asks, with a new identifier each time.
    if (!m_exact.empty() && m_exact.find(identifier, CoreUtilities::CCharHash(), CoreUtilities::CCharToCharStringEquals()) !=
                                m_exact.end())
        return true;
    for (const Core::CCharString& pattern : m_patterns)
    {
        if (Core::WildcardMatch(identifier, pattern.GetCString(), true))
            return true;
    }
    return false;
}

void CSkinModelExposure::CopyTo(ISkinModelExposure& target, const char* prefix, const char* replacement) const
{
    Core::CCharString fullPrefix;
    if (prefix && *prefix)
    {
        fullPrefix = prefix;
        fullPrefix.AppendCString(".");
    }
    const size_t prefixLength = static_cast<size_t>(fullPrefix.GetLength());

    auto copy = [&](const Core::CCharString& entry) {
        const char* text = entry.GetCString();
        if (prefixLength == 0 || std::strncmp(text, fullPrefix.GetCString(), prefixLength) != 0)
        {
            target.Add(text);
            return;
        }
        Core::CCharString rewritten;
        if (replacement)
        {
            rewritten = replacement;
            rewritten.AppendCString(".");
        }
        rewritten.AppendCString(text + prefixLength);
        target.Add(rewritten.GetCString());
    };
    // Adding to ourselves would change the sets while they are walked.
    if (&target == this)
    {
        CSkinModelExposure copyOfThis;
        CopyTo(copyOfThis, nullptr, nullptr);
        copyOfThis.CopyTo(target, prefix, replacement);
        return;
    }
    for (const Core::CCharString& entry : m_exact)
        copy(entry);
    for (const Core::CCharString& entry : m_patterns)
        copy(entry);
}

void CSkinModelExposure::Clear()
{
    m_exact.clear();
    m_patterns.clear();
}

}  // namespace Tarsk::AppEngine

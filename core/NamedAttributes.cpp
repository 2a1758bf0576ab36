/*
 * Keeps a map of named text values and reads, substitutes and copies them. Values enter through
 * SetValue, which CopyFrom and the copying operations also use, and leave through GetValue or a
 * pair of iterators walked in step, one for names and one for values. The free functions below
 * work on the interfaces alone, so they take other implementations too: typed readers fall back to
 * a default or null when a value is missing, and the variable and prefix functions rewrite or copy
 * whole sets. The map's keys are raw text owned by this class, so each way of dropping an entry
 * must also free its key.
 */
#include "core/NamedAttributes.h"

#include "core/FilePath.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "core/TextCopy.h"

namespace Tarsk::Containers {

namespace {

// Lets the value iterator hand out plain text from the stored string object, so that names and
// values share one iterator interface.
struct ValueAccess {
    template <class TPair>
    static const char* Get(const TPair& entry) {
        return entry.second.GetCString();
    }
};

using NamesIterator = TStdConstValueIterator<CNamedAttributes::Map, const char*, TStdPairFirstValueAccess>;
using ValuesIterator = TStdConstValueIterator<CNamedAttributes::Map, const char*, ValueAccess>;

// Numbers in attributes follow the "C" locale whatever the host has set.
locale_t ClassicLocale() {
    // Created once, on first use, and kept for later calls.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// Leaves value untouched on failure. Text after the number is ignored: "1.5 x" gives 1.5, and
// "1,5" gives 1 because the comma ends the number in this locale.
bool ParseDouble(const char* text, double& value) {
    if (text == nullptr)
        return false;
    char* end = nullptr;
    const double parsed = strtod_l(text, &end, ClassicLocale());
    if (end == text)
        return false;
    value = parsed;
    return true;
}

} // namespace

CNamedAttributes::CNamedAttributes() : m_values(16) {}

CNamedAttributes::CNamedAttributes(const IConstNamedAttributes& other) : m_values(16) { CopyFrom(other); }

// A memberwise copy would share the raw key pointers between two maps, and both would free them.
// Copying entry by entry gives this object keys of its own.
CNamedAttributes::CNamedAttributes(const CNamedAttributes& other)
    : IConstNamedAttributes(), INamedAttributes(), m_values(16) {
    CopyFrom(other);
}

CNamedAttributes& CNamedAttributes::operator=(const CNamedAttributes& other) {
    // The cast selects the interface overload; without it this operator would call itself.
    return *this = static_cast<const IConstNamedAttributes&>(other);
}

CNamedAttributes& CNamedAttributes::operator=(const IConstNamedAttributes& other) {
    // Clearing first would destroy the source of a self-assignment before it was read.
    if (&other != static_cast<const IConstNamedAttributes*>(this)) {
        Clear();
        CopyFrom(other);
    }
    return *this;
}

CNamedAttributes::~CNamedAttributes() { Clear(); }

// Adds to what is already there, so assignment clears beforehand. Pairing relies on both iterators
// of the source visiting its entries in the same order.
void CNamedAttributes::CopyFrom(const IConstNamedAttributes& other) {
    std::unique_ptr<IConstValueIterator<const char*>> names(other.CreateNamesIterator());
    std::unique_ptr<IConstValueIterator<const char*>> values(other.CreateValuesIterator());
    if (!names || !values)
        return;
    for (names->First(), values->First(); !names->IsDone() && !values->IsDone(); names->Next(), values->Next())
        SetValue(names->GetCurrent(), values->GetCurrent());
}

const char* CNamedAttributes::GetValue(const char* name) const {
    if (name == nullptr)
        return nullptr;
    const auto found = m_values.find(name);
    return found == m_values.end() ? nullptr : found->second.GetCString();
}

// The caller owns the iterator and deletes it.
IConstValueIterator<const char*>* CNamedAttributes::CreateNamesIterator() const { return new NamesIterator(m_values); }

IConstValueIterator<const char*>* CNamedAttributes::CreateValuesIterator() const {
    return new ValuesIterator(m_values);
}

void CNamedAttributes::SetValue(const char* name, const char* value) {
    if (name == nullptr)
        return;
    if (value == nullptr)
        value = "";
    const auto found = m_values.find(name);
    if (found != m_values.end()) {
        // The existing key stays in place, so no second copy of the name is made.
        found->second.AssignCString(value, false);
        return;
    }
    // An entry with an empty name is never created.
    if (*name == '\0')
        return;
    // The map takes over the copied key; RemoveValue and Clear release it with delete[].
    m_values.emplace(CoreUtilities::CopyText(name), Core::CCharString(value));
}

void CNamedAttributes::RemoveValue(const char* name) {
    if (name == nullptr)
        return;
    const auto found = m_values.find(name);
    if (found == m_values.end())
        return;
    // The key is remembered, the entry erased, and the text freed last, so the map never holds a
    // pointer to freed text. The name argument is not read after the lookup, so it may even be the
    // key itself.
    const char* key = found->first;
    m_values.erase(found);
    delete[] key;
}

void CNamedAttributes::Clear() {
    for (auto it = m_values.begin(); it != m_values.end();) {
        const char* key = it->first;
        // The erase supplies the next position, since the old iterator is no longer valid.
        it = m_values.erase(it);
        delete[] key;
    }
}

int32_t CNamedAttributes::GetCount() const { return static_cast<int32_t>(m_values.size()); }

// ---------------------------------------------------------------------------
// Typed readers

bool AttributeEquals(const IConstNamedAttributes& attributes, const char* name, const char* text) {
    const char* value = attributes.GetValue(name);
    // A missing attribute equals nothing, not even a null text.
    return value != nullptr && text != nullptr && strcmp(value, text) == 0;
}

double GetDoubleAttribute(const IConstNamedAttributes& attributes, const char* name, double defaultValue) {
    double value = defaultValue;
    return ParseDouble(attributes.GetValue(name), value) ? value : defaultValue;
}

float GetFloatAttribute(const IConstNamedAttributes& attributes, const char* name, float defaultValue) {
    double value = 0;
    return ParseDouble(attributes.GetValue(name), value) ? static_cast<float>(value) : defaultValue;
}

int32_t GetIntAttribute(const IConstNamedAttributes& attributes, const char* name, int32_t defaultValue) {
    const char* text = attributes.GetValue(name);
    if (text == nullptr)
        return defaultValue;
    char* end = nullptr;
    const long value = strtol(text, &end, 10);
    // Without any leading digits the default applies; otherwise trailing text is ignored, so
    // "12px" gives 12.
    return end == text ? defaultValue : static_cast<int32_t>(value);
}

uint32_t GetColorAttribute(const IConstNamedAttributes& attributes, const char* name, uint32_t defaultColor) {
    const char* text = attributes.GetValue(name);
    if (text == nullptr || strchr(text, '#') == nullptr)
        return defaultColor;
    // The number starts at the second character, wherever the "#" stands.
    const unsigned long rgb = strtoul(text + 1, nullptr, 16);
    // Each cast keeps the low eight bits: "#FF8000" splits into 255, 128 and 0.
    return PackColor(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb));
}

char* GetPathAttribute(const IConstNamedAttributes& attributes, const char* name, const char* baseFolder) {
    const char* value = attributes.GetValue(name);
    if (value == nullptr)
        return nullptr;
    System::CFilePath path(value);
    path.Normalize();
    if (!path.IsAbsolute()) {
        System::CFilePath joined(baseFolder);
        joined.AppendComponent(path.GetPath());
        // Normalised again because the base folder and the relative part meet only here. The
        // caller owns the returned copy.
        joined.Normalize();
        return joined.CreateCopy();
    }
    return path.CreateCopy();
}

// ---------------------------------------------------------------------------
// Variables

bool ReplaceVariables(const IConstNamedAttributes& variables, Core::CCharString& text, char delimiter) {
    // Works on a copy in a single pass, so delimiters inside an inserted value are not expanded
    // again.
    const std::string source = text.GetCString();
    size_t open = source.find(delimiter);
    if (open == std::string::npos)
        return false;
    std::string output;
    size_t copied = 0; // end of the previous replacement
    bool replaced = false;
    for (;;) {
        const size_t close = source.find(delimiter, open + 1);
        if (close == std::string::npos)
            break;
        const std::string name = source.substr(open + 1, close - open - 1);
        if (const char* value = variables.GetValue(name.c_str())) {
            // A delimiter shared with the previous replacement is consumed already.
            if (open > copied)
                output.append(source, copied, open - copied);
            output += value;
            copied = close + 1;
            replaced = true;
        }
        // The closing delimiter may open the next name, so a stray one does no harm. In "50% of
        // %x%" the name " of " is looked up first; if it is unknown, the search goes on from the
        // second "%" and finds "x". With a=1 and b=2, "%a%b%" becomes "12".
        open = close;
    }
    if (!replaced)
        return false;
    output.append(source, copied, std::string::npos);
    text.AssignCString(output.c_str(), true);
    return true;
}

bool ReplaceVariablesInAttributes(const IConstNamedAttributes& variables, INamedAttributes& target, char delimiter) {
    std::unique_ptr<IConstValueIterator<const char*>> names(target.CreateNamesIterator());
    std::unique_ptr<IConstValueIterator<const char*>> values(target.CreateValuesIterator());
    if (!names || !values)
        return false;
    bool changed = false;
    for (names->First(), values->First(); !names->IsDone() && !values->IsDone(); names->Next(), values->Next()) {
        // A private copy, so the stored value changes only when something was replaced.
        Core::CCharString value(values->GetCurrent());
        if (ReplaceVariables(variables, value, delimiter)) {
            // Replacing an existing value leaves the map's structure alone,
            // so the walk stays valid.
            target.SetValue(names->GetCurrent(), value.GetCString());
            changed = true;
        }
    }
    return changed;
}

void CopyPrefixedAttributes(const IConstNamedAttributes& source, INamedAttributes& target, const char* prefix) {
    std::unique_ptr<IConstValueIterator<const char*>> names(source.CreateNamesIterator());
    std::unique_ptr<IConstValueIterator<const char*>> values(source.CreateValuesIterator());
    if (!names || !values)
        return;
    // A null or empty prefix selects every attribute. Otherwise the prefix is cut off: with "io.",
    // the name "io.rate" arrives as "rate".
    const size_t prefixLength = prefix ? strlen(prefix) : 0;
    // Collected first: the target may be the source itself, whose walk an
    // insertion would break.
    std::vector<std::pair<std::string, std::string>> copies;
    for (names->First(), values->First(); !names->IsDone() && !values->IsDone(); names->Next(), values->Next()) {
        const char* name = names->GetCurrent();
        if (prefixLength == 0 || strncmp(name, prefix, prefixLength) == 0)
            copies.emplace_back(name + prefixLength, values->GetCurrent());
    }
    // The walks end before the first write to the target.
    names.reset();
    values.reset();
    for (const auto& [name, value] : copies)
        target.SetValue(name.c_str(), value.c_str());
}

} // namespace Tarsk::Containers

#pragma once

#include "core/CharString.h"
#include "core/Iterator.h"
#include "core/StringHash.h"

#include <boost/unordered_map.hpp>

#include <cstdint>

namespace Tarsk::Containers {

// A set of named text values. Names are unique and never empty; a value may
// be empty and then reads as "", never null.
class IConstNamedAttributes {
public:
    // The value, or null when the name is absent (also for a null name). The
    // text stays valid until the value changes or leaves.
    virtual const char* GetValue(const char* name) const = 0;
    // New iterators (freed by the caller) that walk the same entries in the
    // same order, so the i-th name belongs to the i-th value.
    virtual IConstValueIterator<const char*>* CreateNamesIterator() const = 0;
    virtual IConstValueIterator<const char*>* CreateValuesIterator() const = 0;
    virtual ~IConstNamedAttributes() = default;
};

class INamedAttributes : public virtual IConstNamedAttributes {
public:
    // A null name does nothing; a null value stores the empty text; an empty
    // name is refused.
    virtual void SetValue(const char* name, const char* value) = 0;
    virtual void RemoveValue(const char* name) = 0;
    virtual void Clear() = 0;
};

class CNamedAttributes : public virtual INamedAttributes {
public:
    CNamedAttributes();
    explicit CNamedAttributes(const IConstNamedAttributes& other);
    CNamedAttributes(const CNamedAttributes& other);
    CNamedAttributes& operator=(const CNamedAttributes& other);
    CNamedAttributes& operator=(const IConstNamedAttributes& other);
    ~CNamedAttributes() override;

    const char* GetValue(const char* name) const override;
    IConstValueIterator<const char*>* CreateNamesIterator() const override;
    IConstValueIterator<const char*>* CreateValuesIterator() const override;
    void SetValue(const char* name, const char* value) override;
    void RemoveValue(const char* name) override;
    void Clear() override;

    int32_t GetCount() const;

    // Keys are new[] copies owned by the set.
    using Map = boost::unordered_map<const char*, Core::CCharString, CoreUtilities::CCharHash,
                                     CoreUtilities::CCharEquals>;

private:
    void CopyFrom(const IConstNamedAttributes& other);

    Map m_values;
};

// Typed readers. An absent attribute never fails a reader: each returns its
// default (null for paths). Numbers are read from the start of the text in the
// classic "C" locale, whatever the process locale; trailing characters are
// ignored and nothing read gives the default.
bool AttributeEquals(const IConstNamedAttributes& attributes, const char* name, const char* text);
double GetDoubleAttribute(const IConstNamedAttributes& attributes, const char* name, double defaultValue);
float GetFloatAttribute(const IConstNamedAttributes& attributes, const char* name, float defaultValue);
int32_t GetIntAttribute(const IConstNamedAttributes& attributes, const char* name, int32_t defaultValue);

// Colours are packed as red + green * 256 + blue * 65536.
inline uint32_t PackColor(uint8_t red, uint8_t green, uint8_t blue) {
    return uint32_t(red) | (uint32_t(green) << 8) | (uint32_t(blue) << 16);
}
// "#RRGGBB": the hexadecimal number after the first character gives red from
// its bits 16-23, green from 8-15 and blue from 0-7. The default (packed)
// when the attribute is absent or holds no "#".
uint32_t GetColorAttribute(const IConstNamedAttributes& attributes, const char* name, uint32_t defaultColor);

// The value normalized as a path; a relative one is joined to the base
// folder. New[] text owned by the caller, or null when the attribute is absent.
char* GetPathAttribute(const IConstNamedAttributes& attributes, const char* name, const char* baseFolder);

// Replaces each name written between two delimiters by its value in the
// variables set ("w=$width$px" with width = 120 gives "w=120px"). The closing
// delimiter of one candidate opens the next. True when anything was replaced;
// the text is unchanged otherwise.
bool ReplaceVariables(const IConstNamedAttributes& variables, Core::CCharString& text, char delimiter);
// ReplaceVariables on every value of the target; true when any value changed.
bool ReplaceVariablesInAttributes(const IConstNamedAttributes& variables, INamedAttributes& target,
                                  char delimiter);
inline bool ReplaceVariablesInParam(const IConstNamedAttributes& variables, INamedAttributes& target,
                                    char delimiter) {
    return ReplaceVariablesInAttributes(variables, target, delimiter);
}
// Copies each attribute whose name starts with the prefix under the name
// without it; a null or empty prefix copies every attribute unchanged.
void CopyPrefixedAttributes(const IConstNamedAttributes& source, INamedAttributes& target, const char* prefix);

} // namespace Tarsk::Containers

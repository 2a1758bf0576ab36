#pragma once
// Sets of model object identifiers and '*' patterns: which objects the user interface refers to, which
// are saved with the skin state and which are handed to scripts. Adding a.b[2].c also adds every prefix
// that ends before a '.' or a '[' (a, a.b[2], a.b), so that the objects holding a sub-object count too.

#include <set>

#include <boost/unordered_set.hpp>

#include "core/CharString.h"
#include "core/StringHash.h"

namespace Tarsk::AppEngine
{

class ISkinModelExposure
{
public:
    // Adds the identifier and its prefixes; the empty identifier adds nothing.
    virtual void Add(const char* identifier) = 0;
    // Exact entries first, then the patterns (case-sensitive, whole identifier); false for null.
    virtual bool Contains(const char* identifier) const = 0;
    // Adds every entry to the target through its Add. An entry that starts with prefix + "." is added
    // as replacement + "." + the rest, or as the rest alone without a replacement; others unchanged.
    virtual void CopyTo(ISkinModelExposure& target, const char* prefix, const char* replacement) const = 0;
    virtual ~ISkinModelExposure() {}
};

class CSkinModelExposure : public virtual ISkinModelExposure
{
public:
    CSkinModelExposure() = default;
    ~CSkinModelExposure() override = default;

    CSkinModelExposure(const CSkinModelExposure&) = delete;
    CSkinModelExposure& operator=(const CSkinModelExposure&) = delete;

    void Add(const char* identifier) override;
    bool Contains(const char* identifier) const override;
    void CopyTo(ISkinModelExposure& target, const char* prefix, const char* replacement) const override;

    void Clear();

    int32_t GetExactCount() const { return static_cast<int32_t>(m_exact.size()); }
    int32_t GetPatternsCount() const { return static_cast<int32_t>(m_patterns.size()); }

private:
    void AddEntry(const Core::CCharString& entry);

    boost::unordered_set<Core::CCharString, CoreUtilities::CCharStringHash, CoreUtilities::CCharStringEquals> m_exact;
    std::set<Core::CCharString> m_patterns;  // ascending byte-wise
};

}  // namespace Tarsk::AppEngine

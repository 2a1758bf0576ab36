#pragma once

#include <cstdint>

#include "core/CharString.h"
#include "core/DynamicVector.h"
#include "datamodel/ParamConverters.h"

namespace Tarsk::DataModel::Objects
{

// One name per integer value, for switches and enumerations: "Off;On" names the values 0 and 1 (with
// first value 0). Values without a name read "Out Of Bounds".
class CEnumToText : public virtual IParamValueToText
{
public:
    // names: the names separated by ";" (empty names included, "A;" gives "A" and ""); null or empty
    // gives no names.
    explicit CEnumToText(const char* names = nullptr, int32_t firstValue = 0);
    CEnumToText(const CEnumToText& other);
    ~CEnumToText() override;

    CEnumToText& operator=(const CEnumToText&) = delete;

    void ValueToText(char** text, double value) const override;
    // A name (compared ignoring case unless case sensitive) gives first value + its index; any other text
    // is read as a base-10 integer.
    bool TextToValue(const char* text, double* value) const override;
    IParamValueToText* Clone() const override;

    void SetNames(const char* names, int32_t firstValue);
    int32_t GetFirstValue() const { return m_firstValue; }
    void SetCaseSensitive(bool caseSensitive) { m_caseSensitive = caseSensitive; }
    bool IsCaseSensitive() const { return m_caseSensitive; }

    int32_t GetNamesCount() const { return m_names.GetSize(); }
    const char* GetName(int32_t index) const;

private:
    using CNames = Core::TDynamicVector<Core::CCharString>;

    CNames m_names;
    int32_t m_firstValue;
    bool m_caseSensitive = false;
};

}  // namespace Tarsk::DataModel::Objects

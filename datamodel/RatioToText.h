#pragma once

#include "core/CharString.h"
#include "datamodel/NumberText.h"
#include "datamodel/ParamConverters.h"

namespace Tarsk::DataModel::Objects
{

// Ratios for compressors and gates: 0.25 reads "4.0:1", 2 reads "1:2.0", 1 reads "1:1" and 0 "oo:1"
// (with the format "%.1f"). A format that is not exactly one floating-point conversion is replaced by
// the default "%.2f".
class CRatioToText : public virtual IParamValueToText
{
public:
    explicit CRatioToText(const char* format = kDefaultNumberFormat);
    CRatioToText(const CRatioToText& other);
    ~CRatioToText() override;

    CRatioToText& operator=(const CRatioToText&) = delete;

    void ValueToText(char** text, double value) const override;
    // "oo:1..." gives 0, "a:b" gives b / a (a not 0), anything else is read as a real number.
    bool TextToValue(const char* text, double* value) const override;
    IParamValueToText* Clone() const override;

    const char* GetFormat() const { return m_format; }

private:
    Core::CCharString m_format;
};

}  // namespace Tarsk::DataModel::Objects

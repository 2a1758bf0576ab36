#pragma once
// Converters that print a number with a printf format inside a text template: optional rounding to
// significant digits, SI prefixes and removal of trailing zeros.

#include <cstdint>
#include <string>

#include "core/CharString.h"
#include "core/EventProvider.h"
#include "datamodel/ParamConverters.h"
#include "datamodel/NumberText.h"
#include "datamodel/ParamInfo.h"

namespace Tarsk::DataModel::Objects
{

// A value text as the converters print it, split where a unit joins it: the number without the blanks
// after it, and the multiplier it ends with ("k" of "22.0 k"; empty for "20.0 " or "On"). Number and
// multiplier followed by the unit read "22.0 kHz"; a host that shows a display and a label joins them
// with one blank, so the display is the number and the label the multiplier and the unit.
void SplitValueText(const char* text, std::string& number, std::string& multiplier);

// The template is copied as it is, except "{{" (one "{") and known keys between braces: "{value}" is the
// formatted number. Numbers are printed in the classic locale; a format that is not exactly one
// floating-point conversion among literal text is not used: the default "%.2f" takes its place.
class CParamValueToText : public virtual IParamValueToText
{
public:
    explicit CParamValueToText(const char* format = kDefaultNumberFormat, bool useSIPrefixes = true,
                               const char* textTemplate = "{value}");
    // Copies the settings, not the listeners.
    CParamValueToText(const CParamValueToText& other);
    ~CParamValueToText() override;

    CParamValueToText& operator=(const CParamValueToText&) = delete;

    void ValueToText(char** text, double value) const override;
    // Reads the text as a real number whatever the parameter's type.
    bool TextToValue(const char* text, double* value) const override;
    IParamValueToText* Clone() const override;

    // Each notifies the changed event when the setting changes (texts compared exactly).
    void SetTemplate(const char* textTemplate);
    void SetFormat(const char* format);
    void SetUseSIPrefixes(bool use);
    // 0 or less: no rounding.
    void SetSignificantDigits(int32_t digits);
    void SetRemoveTrailingZeros(bool remove);
    // A blank after the number, also when no prefix follows.
    void SetSpaceBeforePrefix(bool space);

    const char* GetTemplate() const { return m_template; }
    const char* GetFormat() const { return m_format; }
    bool GetUseSIPrefixes() const { return m_useSIPrefixes; }
    int32_t GetSignificantDigits() const { return m_significantDigits; }
    bool GetRemoveTrailingZeros() const { return m_removeTrailingZeros; }
    bool GetSpaceBeforePrefix() const { return m_spaceBeforePrefix; }
    Core::IEventProvider* GetChangedEvent() { return &m_changedEvent; }

    // The number alone as the settings print it (rounding, prefix, trailing zeros).
    void FormatNumber(Core::CCharString& out, double value) const;

protected:
    // Expands the template for value; with info, the descriptor's keys are known too.
    void ExpandTemplate(Core::CCharString& out, double value, const IConstParamInfo* info) const;

    void NotifyChanged() const { m_changedEvent.Notify(); }

private:
    Core::CCharString m_template;
    Core::CCharString m_format;
    bool m_useSIPrefixes;
    mutable Core::CEventProvider m_changedEvent;
    int32_t m_significantDigits = -1;
    bool m_removeTrailingZeros = false;
    bool m_spaceBeforePrefix = false;
};

// The same, with a template that can also show the descriptor it holds: "{text_value}" (the descriptor's
// own text of the value), "{unit}", "{min}", "{max}", "{default}", "{name}" and "{comment}".
class CParamDataToText : public CParamValueToText
{
public:
    explicit CParamDataToText(const char* format = kDefaultNumberFormat, bool useSIPrefixes = true,
                              const char* textTemplate = "{value}");
    CParamDataToText(const CParamDataToText& other);
    ~CParamDataToText() override;

    // Copies the descriptor into the embedded one, then notifies the changed event.
    void SetParamInfo(const IConstParamInfo& info);
    const CParamInfo& GetParamInfo() const { return m_info; }

    void ValueToText(char** text, double value) const override;
    // The descriptor's own converter first, then a parse by the descriptor's type.
    bool TextToValue(const char* text, double* value) const override;
    // The same formatting settings over the empty real descriptor; the owner sets the descriptor again.
    IParamValueToText* Clone() const override;

private:
    CParamInfo m_info;
};

}  // namespace Tarsk::DataModel::Objects

/*
 * Turns parameter values into display text by expanding a template, and reads such text back into
 * values. ValueToText runs ExpandTemplate, which copies the literal text, replaces the keys it
 * knows and sends the numbers it prints itself through FormatNumber for rounding, prefix scaling,
 * printing and zero trimming. The derived converter takes the same path but hands in its own copy
 * of a descriptor, which makes the descriptor's keys known. The setters store a changed setting
 * before they notify, so a listener that prints again at once gets the new form.
 */
#include "datamodel/ParamValueToText.h"

#include <cmath>
#include <cstring>
#include <string>

#include "datamodel/NumberText.h"
#include "datamodel/ParamValueHelpers.h"

namespace Tarsk::DataModel::Objects
{

namespace
{

constexpr int32_t kNumberBufferSize = 512;

const char* SIPrefix(int k)
{
    switch (k)
    {
    case -3:
        return "p";
    case -2:
        return "u";
    case -1:
        return "m";
    case 1:
        return "k";
    case 2:
        return "M";
    case 3:
        return "G";
    case 4:
        return "T";
    // Step 0 and steps beyond the table have no prefix, and FormatNumber then leaves the number
    // unscaled: 2e15 gives step 5 and is printed in full.
    default:
        return nullptr;
    }
}

bool KeyIs(const char* key, int32_t length, const char* name)
{
    // The key points into the template and has no terminator at its end, so the lengths must match
    // before memcmp may read that many chars of both.
    return static_cast<size_t>(length) == std::strlen(name) && std::memcmp(key, name, static_cast<size_t>(length)) == 0;
}

bool IsSIPrefix(char c)
{
    // strchr also finds the terminator of the list, so a zero char has to be ruled out first.
    return c != '\0' && std::strchr("pumkMGT", c) != nullptr;
}

// A value text and its unit as "{text_value} {unit}" asks for them: one blank between the two, and a
// multiplier the value text ends with joined to the unit. Value texts that keep a blank before their
// multiplier ("22.0 k", and "20.0 " without one) would otherwise read "22.0 k Hz" and "20.0  Hz".
void AppendValueAndUnit(Core::CCharString& out, const char* text, const char* unit)
{
    std::string number;
    std::string multiplier;
    SplitValueText(text, number, multiplier);
    out.AppendCString(number.c_str());
    out.AppendCString(" ");
    out.AppendCString(multiplier.c_str());
    out.AppendCString(unit);
}

}  // namespace

void SplitValueText(const char* text, std::string& number, std::string& multiplier)
{
    number = text ? text : "";
    multiplier.clear();
    // Trailing blanks go first, so "20.0 " becomes "20.0" and the test below sees the last visible
    // char.
    while (!number.empty() && number.back() == ' ')
        number.pop_back();
    const size_t n = number.size();
    // A letter counts as a multiplier only after a digit and one blank: "22.0 k" splits into
    // "22.0" and "k", while "22.0k" and "Type M" stay whole.
    if (n >= 3 && IsSIPrefix(number[n - 1]) && number[n - 2] == ' ' && number[n - 3] >= '0' && number[n - 3] <= '9')
    {
        multiplier = number.substr(n - 1);
        number.resize(n - 2);
    }
}

CParamValueToText::CParamValueToText(const char* format, bool useSIPrefixes, const char* textTemplate)
    : m_template(textTemplate), m_format(format), m_useSIPrefixes(useSIPrefixes)
{
}

CParamValueToText::CParamValueToText(const CParamValueToText& other)
    : IParamValueToText(),
      m_template(other.m_template),
      m_format(other.m_format),
      m_useSIPrefixes(other.m_useSIPrefixes),
      m_significantDigits(other.m_significantDigits),
      m_removeTrailingZeros(other.m_removeTrailingZeros),
      m_spaceBeforePrefix(other.m_spaceBeforePrefix)
{
}

CParamValueToText::~CParamValueToText() = default;

void CParamValueToText::ValueToText(char** text, double value) const
{
    if (!text)
        return;
    Core::CCharString out;
    // Without a descriptor only "{value}" is known; a key such as "{unit}" is printed literally.
    ExpandTemplate(out, value, nullptr);
    *text = out.CreateCopy();
}

bool CParamValueToText::TextToValue(const char* text, double* value) const
{
    return ParseParamValue(text, value, kParamTypeReal);
}

IParamValueToText* CParamValueToText::Clone() const
{
    return new CParamValueToText(*this);
}

void CParamValueToText::SetTemplate(const char* textTemplate)
{
    // An unchanged text ends here, so a listener that sets the same template again from its
    // handler does not start another round of notifications.
    if (m_template == textTemplate)
        return;
    m_template = textTemplate;
    NotifyChanged();
}

void CParamValueToText::SetFormat(const char* format)
{
    if (m_format == format)
        return;
    m_format = format;
    NotifyChanged();
}

void CParamValueToText::SetUseSIPrefixes(bool use)
{
    if (m_useSIPrefixes == use)
        return;
    m_useSIPrefixes = use;
    NotifyChanged();
}

void CParamValueToText::SetSignificantDigits(int32_t digits)
{
    if (m_significantDigits == digits)
        return;
    m_significantDigits = digits;
    NotifyChanged();
}

void CParamValueToText::SetRemoveTrailingZeros(bool remove)
{
    if (m_removeTrailingZeros == remove)
        return;
    m_removeTrailingZeros = remove;
    NotifyChanged();
}

void CParamValueToText::SetSpaceBeforePrefix(bool space)
{
    if (m_spaceBeforePrefix == space)
        return;
    m_spaceBeforePrefix = space;
    NotifyChanged();
}

void CParamValueToText::FormatNumber(Core::CCharString& out, double value) const
{
    double x = value;
    // Rounding comes before the prefix is chosen, because it can carry into the next step: with 3
    // digits, 999.96 becomes 1000 and is then shown as 1 with "k".
    if (m_significantDigits > 0)
        x = RoundToSignificantDigits(m_significantDigits, x);

    const char* prefix = nullptr;
    // The logarithm is finite only for positive finite numbers; zero, negative and non-finite ones
    // are printed without a prefix.
    if (m_useSIPrefixes && x > 0 && std::isfinite(x))
    {
        // Both truncations go toward zero: 22000 has log10 4.34, so 4 / 3 gives step 1 and the
        // number becomes 22 with "k". 0.05 has log10 -1.3, which gives step 0 and no prefix.
        double k = std::trunc(std::trunc(std::log10(x)) / 3);
        prefix = SIPrefix(static_cast<int>(k));  // |k| stays below 110 for finite doubles
        if (prefix)
        {
            // The scale factor is single precision on purpose: the printed digits depend on it.
            float factor = static_cast<float>(std::pow(10.0, -3 * k));
            x *= static_cast<double>(factor);
        }
    }

    char buffer[kNumberBufferSize];
    int32_t length = PrintNumber(buffer, kNumberBufferSize, m_format, x);

    // Zeros are dropped only when a decimal separator was printed, so that "100" is not cut to
    // "1".
    if (m_removeTrailingZeros && length > 0 && (std::strchr(buffer, '.') || std::strchr(buffer, ',')))
    {
        // The floor is the digit count plus one char for the separator: with 3 digits "22.00"
        // stops at "22.0". Without rounding the zeros go as far as "22.", and the separator is
        // removed below.
        int32_t minLength = m_significantDigits > 0 ? m_significantDigits + 1 : 1;
        while (length > minLength && buffer[length - 1] == '0')
            --length;
        if (length > 0 && (buffer[length - 1] == '.' || buffer[length - 1] == ','))
            --length;
        buffer[length] = 0;
    }

    out.AppendChars(buffer, length);
    if (m_spaceBeforePrefix)
        out.AppendCString(" ");
    if (prefix)
        out.AppendCString(prefix);
}

void CParamValueToText::ExpandTemplate(Core::CCharString& out, double value, const IConstParamInfo* info) const
{
    const char* tmpl = m_template.GetCString();
    const int32_t length = m_template.GetLength();
    // Everything before copied has been written or consumed. scan may run ahead of it past a brace
    // that turned out to be plain text.
    int32_t scan = 0;
    int32_t copied = 0;  // end of the last consumed piece
    while (scan < length)
    {
        const char* open = std::strchr(tmpl + scan, '{');
        if (!open)
            break;
        int32_t openAt = static_cast<int32_t>(open - tmpl);
        // Reading one char past the brace is within bounds even at the end of the template, where
        // it is the terminator.
        if (tmpl[openAt + 1] == '{')
        {
            out.AppendChars(tmpl + copied, openAt - copied);
            out.AppendCString("{");
            scan = copied = openAt + 2;
            continue;
        }
        const char* close = std::strchr(open, '}');
        if (!close)
        {
            scan = openAt + 1;  // an ordinary char, copied with the text around it
            continue;
        }
        int32_t closeAt = static_cast<int32_t>(close - tmpl);
        out.AppendChars(tmpl + copied, openAt - copied);

        const char* key = open;
        int32_t keyLength = closeAt - openAt + 1;
        // Keys are compared with their braces. One that matches no branch, or needs a descriptor
        // when info is null, is copied unchanged by the last branch.
        if (KeyIs(key, keyLength, "{value}"))
            FormatNumber(out, value);
        else if (info && KeyIs(key, keyLength, "{text_value}"))
        {
            // The descriptor's converter allocates this text, and it is freed with delete[] after
            // use.
            char* text = nullptr;
            info->GetValueToText()->ValueToText(&text, value);
            constexpr const char kThenUnit[] = " {unit}";
            const char* unit = info->GetUnit();
            // The unit is joined here only if it is not empty and " {unit}" follows directly:
            // "22.0 k" with "Hz" then gives "22.0 kHz".
            if (unit && *unit && std::strncmp(tmpl + closeAt + 1, kThenUnit, sizeof kThenUnit - 1) == 0)
            {
                AppendValueAndUnit(out, text, unit);
                // Steps over the 7 chars of " {unit}", which would otherwise be expanded again as
                // a key of their own.
                closeAt += int32_t(sizeof kThenUnit - 1);
            }
            else
                out.AppendCString(text);
            delete[] text;
        }
        else if (info && KeyIs(key, keyLength, "{unit}"))
            out.AppendCString(info->GetUnit());
        else if (info && KeyIs(key, keyLength, "{min}"))
            FormatNumber(out, info->GetMin());
        else if (info && KeyIs(key, keyLength, "{max}"))
            FormatNumber(out, info->GetMax());
        else if (info && KeyIs(key, keyLength, "{default}"))
            FormatNumber(out, info->GetDefault());
        else if (info && KeyIs(key, keyLength, "{name}"))
            out.AppendCString(info->GetName());
        else if (info && KeyIs(key, keyLength, "{comment}"))
            out.AppendCString(info->GetComment());
        else
            out.AppendChars(key, keyLength);
        scan = copied = closeAt + 1;
    }
    // The text after the last key, or the whole template when it has none.
    out.AppendChars(tmpl + copied, length - copied);
}

CParamDataToText::CParamDataToText(const char* format, bool useSIPrefixes, const char* textTemplate)
    : CParamValueToText(format, useSIPrefixes, textTemplate)
{
}

// The most derived class constructs a virtual base, so IParamValueToText is initialized here and
// not by the copy constructor of CParamValueToText.
CParamDataToText::CParamDataToText(const CParamDataToText& other) : IParamValueToText(), CParamValueToText(other), m_info(other.m_info)
{
}

CParamDataToText::~CParamDataToText() = default;

void CParamDataToText::SetParamInfo(const IConstParamInfo& info)
{
    // There is no comparison with the old descriptor, so each call notifies, even with an equal
    // one.
    m_info.CopyFrom(info);
    NotifyChanged();
}

void CParamDataToText::ValueToText(char** text, double value) const
{
    if (!text)
        return;
    Core::CCharString out;
    ExpandTemplate(out, value, &m_info);
    *text = out.CreateCopy();
}

bool CParamDataToText::TextToValue(const char* text, double* value) const
{
    // The descriptor's converter may refuse a text that the type still accepts: "yes" then becomes
    // 1 for a boolean descriptor.
    if (m_info.GetValueToText()->TextToValue(text, value))
        return true;
    return ParseParamValue(text, value, m_info.GetType());
}

IParamValueToText* CParamDataToText::Clone() const
{
    // Built from the settings alone, since the copy constructor would take m_info along.
    auto* clone = new CParamDataToText(GetFormat(), GetUseSIPrefixes(), GetTemplate());
    clone->SetSignificantDigits(GetSignificantDigits());
    clone->SetRemoveTrailingZeros(GetRemoveTrailingZeros());
    clone->SetSpaceBeforePrefix(GetSpaceBeforePrefix());
    return clone;
}

}  // namespace Tarsk::DataModel::Objects

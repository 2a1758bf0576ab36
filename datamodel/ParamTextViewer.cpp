/*
 * Shows a parameter as text and writes typed text back to it. Changes of the parameter's value,
 * its descriptor or the converter lead to UpdateText, which formats the value and notifies only
 * when the text differs. In the other direction SetText has ReadTypedValue parse the text, limits
 * the result to the range and writes it inside a gesture, while m_holdText keeps that write from
 * reformatting the text early. The parameter is borrowed and must live until SetParam or the
 * destructor has removed the listeners.
 */
#include "datamodel/ParamTextViewer.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "datamodel/NumberText.h"
#include "datamodel/ParamValueHelpers.h"

namespace Tarsk::DataModel::Controls
{

namespace
{

std::string Trimmed(const std::string& text)
{
    // The casts matter: std::isspace is undefined for a negative char other than EOF, and text
    // beyond ASCII can hold such values.
    size_t first = 0, last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}

bool EndsWithNoCase(const std::string& text, const char* suffix)
{
    const size_t length = std::strlen(suffix);
    if (length == 0 || length > text.size())
        return false;
    for (size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - length + i])) !=
            std::tolower(static_cast<unsigned char>(suffix[i])))
            return false;
    return true;
}

// The power of ten of a unit prefix as value texts print them; 0 for any other character.
int PrefixExponent(char prefix)
{
    switch (prefix)
    {
        case 'p':
            return -12;
        case 'u':
            return -6;
        case 'm':
            return -3;
        case 'k':
            return 3;
        case 'M':
            return 6;
        case 'G':
            return 9;
        case 'T':
            return 12;
        default:
            return 0;
    }
}

// What a user types into a value field, read as strictly as the field shows values: a number, or, where
// the field prints multipliers, a number with one ("2k", "2.00 k"), either with or without the unit and
// blanks ("2 kHz", "2.00 k Hz"); the converter's own words and ratios ("Gate", "On", "1:4"). A number
// followed by anything else is not a value ("2x", "20 Hz 3"): the converters read such text up to the
// first unknown character, which would turn a mistyped value silently into another one.
bool ReadTypedValue(const Objects::CParamDataToText& converter, const char* text, double* value)
{
    const Objects::IConstParamInfo& info = converter.GetParamInfo();
    const char* unit = info.GetUnit();
    // Another kind of converter gives null here, so multipliers are read only where a
    // CParamValueToText prints them.
    const auto* numbers = dynamic_cast<const Objects::CParamValueToText*>(info.GetValueToText());
    const bool prefixes = numbers && numbers->GetUseSIPrefixes();
    const std::string typed = Trimmed(text ? text : "");
    std::string rest = typed;
    // The unit is removed before a multiplier is looked for: with the unit "m", "5 m" is 5 and not
    // 0.005. The match ignores case.
    if (unit && EndsWithNoCase(rest, unit))
        rest = Trimmed(rest.substr(0, rest.size() - std::strlen(unit)));
    double number = 0;
    const int32_t read = rest.empty() ? 0 : Objects::ReadDouble(rest.c_str(), number);
    if (read <= 0)
        // No number first: the converter's own words, compared whole.
        return !typed.empty() && converter.TextToValue(typed.c_str(), value);
    std::string after = Trimmed(rest.substr(size_t(read)));
    // With the unit "Hz", "2.00 k Hz" has become "2.00 k" by now: 2 is read, "k" is left, and the
    // number becomes 2 * 10^3 = 2000. Case counts here, "m" being -3 and "M" 6.
    if (prefixes && after.size() == 1 && PrefixExponent(after[0]) != 0)
    {
        number *= std::pow(10.0, PrefixExponent(after[0]));
        after.clear();
    }
    if (after.empty())
    {
        // A multiplier can carry a large number past the range of double.
        if (!std::isfinite(number))
            return false;
        // The plain number goes through the converter, which says what a number means for it.
        char canonical[64];
        // 17 significant digits are enough to bring back the same double when the text is read.
        std::snprintf(canonical, sizeof canonical, "%.17g", number);
        return converter.TextToValue(canonical, value);
    }
    // A ratio as ratio texts print it.
    const size_t colon = rest.find(':');
    // Exactly one colon, with a number filling each side: "1:4" goes whole to the converter,
    // "1:4:2" is refused.
    if (colon != std::string::npos && rest.find(':', colon + 1) == std::string::npos)
    {
        double a = 0, b = 0;
        const std::string left = Trimmed(rest.substr(0, colon)), right = Trimmed(rest.substr(colon + 1));
        if (!left.empty() && !right.empty() && Objects::ReadDouble(left.c_str(), a) == int32_t(left.size()) &&
            Objects::ReadDouble(right.c_str(), b) == int32_t(right.size()))
            return converter.TextToValue(rest.c_str(), value);
    }
    return false;
}

}  // namespace

CBaseParamTextViewer::CBaseParamTextViewer(const IConstCaptureParam* param)
    : m_converter("%.1f", false, "{text_value} {unit}"),
      m_valueListener(this, &CBaseParamTextViewer::OnValueChanged),
      m_beginListener(this, &CBaseParamTextViewer::OnParamBegin),
      m_endListener(this, &CBaseParamTextViewer::OnParamEnd),
      m_infoListener(this, &CBaseParamTextViewer::OnInfoChanged),
      m_converterListener(this, &CBaseParamTextViewer::Update)
{
    SetParam(param);
    if (param)
    {
        // The format is picked from the type only here; a later SetParam keeps whatever format the
        // converter has.
        const uint32_t type = param->GetInfo().GetType();
        if (type == Objects::kParamTypeBoolean || type == Objects::kParamTypeInteger ||
            type == Objects::kParamTypeBoolean2)
            m_converter.SetFormat("%.0f");
    }
    // Listening starts after the format is set, so SetFormat above causes no update through this
    // listener; the call below formats the text again with the final format.
    m_converter.GetChangedEvent()->AddListener(m_converterListener);
    UpdateText();
}

CBaseParamTextViewer::~CBaseParamTextViewer()
{
    DetachParam();
    m_converter.GetChangedEvent()->RemoveAllListeners(&m_converterListener);
}

void CBaseParamTextViewer::DetachParam()
{
    if (!m_param)
        return;
    m_param->GetValueChangedEventProvider()->RemoveAllListeners(&m_valueListener);
    m_param->GetBeginCaptureEventProvider()->RemoveAllListeners(&m_beginListener);
    m_param->GetEndCaptureEventProvider()->RemoveAllListeners(&m_endListener);
    m_param->GetInfo().GetEventProvider()->RemoveAllListeners(&m_infoListener);
    m_param = nullptr;
}

void CBaseParamTextViewer::SetParam(const IConstCaptureParam* param)
{
    // Detaching first also keeps a second call with the same parameter from registering the
    // listeners twice.
    DetachParam();
    m_param = param;
    // With null the last text stays as it is and no text change is notified.
    if (!m_param)
        return;
    m_param->GetValueChangedEventProvider()->AddListener(m_valueListener);
    m_param->GetBeginCaptureEventProvider()->AddListener(m_beginListener);
    m_param->GetEndCaptureEventProvider()->AddListener(m_endListener);
    m_param->GetInfo().GetEventProvider()->AddListener(m_infoListener);
    m_converter.SetParamInfo(m_param->GetInfo());
    UpdateText();
}

void CBaseParamTextViewer::UpdateText()
{
    if (!m_param)
        return;
    char* text = nullptr;
    m_converter.ValueToText(&text, m_param->GetValue());
    if (m_text != text)
        ShowText(text);
    delete[] text;
}

void CBaseParamTextViewer::ShowText(const char* text)
{
    m_text = text;
    m_textChangedEvent.Notify();
}

void CBaseParamTextViewer::OnValueChanged()
{
    if (!m_holdText)
        Update();
}

void CBaseParamTextViewer::OnInfoChanged()
{
    if (!m_param)
        return;
    m_converter.SetParamInfo(m_param->GetInfo());
    UpdateText();
}

CParamTextControl::CParamTextControl(ICaptureParam* param) : CBaseParamTextViewer(param)
{
    // The base constructor has bound the parameter but cannot set m_writableParam, so the binding
    // is done again here; SetParam detaches first, so no listener is registered twice.
    SetParam(param);
}

CParamTextControl::~CParamTextControl() = default;

void CParamTextControl::SetParam(ICaptureParam* param)
{
    m_writableParam = param;
    CBaseParamTextViewer::SetParam(param);
}

void CParamTextControl::BeginCapture()
{
    if (m_writableParam)
        m_writableParam->BeginCapture();
}

void CParamTextControl::EndCapture()
{
    if (m_writableParam)
        m_writableParam->EndCapture();
}

void CParamTextControl::SetValue(const char* text)
{
    SetText(text);
}

bool CParamTextControl::CanRead(const char* text) const
{
    double value = 0;
    // The range is not checked, because SetText limits such a value instead of refusing it.
    return m_writableParam && ReadTypedValue(GetConverter(), text, &value) && !std::isnan(value);
}

bool CParamTextControl::SetText(const char* text)
{
    // Copied first: the text may be this control's own.
    const Core::CCharString typed(text);
    double value = 0;
    bool written = false;
    if (m_writableParam && ReadTypedValue(GetConverter(), typed, &value) && !std::isnan(value))
    {
        const Objects::IConstParamInfo& info = m_writableParam->GetInfo();
        // In a range of 0 to 10, a typed "25" is written as 10.
        if (value < info.GetMin())
            value = info.GetMin();
        if (value > info.GetMax())
            value = info.GetMax();
        // A gesture that is already open belongs to whoever began it, so it is neither nested nor
        // ended here.
        const bool ownGesture = !m_writableParam->IsCaptured();
        // Without this, OnValueChanged would show the formatted value before the typed text.
        m_holdText = true;
        if (ownGesture)
            m_writableParam->BeginCapture();
        m_writableParam->SetValue(value);
        if (ownGesture)
            m_writableParam->EndCapture();
        m_holdText = false;
        written = true;
    }
    // With the unit "Hz" and the starting format for reals, typing "2" shows "2" and then "2.0
    // Hz". After refused text the second call brings back the text of the unchanged value; with no
    // parameter the typed text stays.
    ShowText(typed);
    UpdateText();
    return written;
}

}  // namespace Tarsk::DataModel::Controls

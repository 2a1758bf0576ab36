/*
 * Converts between integer values and a list of names, where a name's index is its value minus the
 * first value. SetNames replaces the list and the first value together; ValueToText rounds and
 * looks up, while TextToValue searches the names before it tries to read a number.
 */
#include "datamodel/EnumToText.h"

#include <cmath>

#include "core/CStringFunctions.h"
#include "core/StringTokenizer.h"
#include "datamodel/ParamValueHelpers.h"

namespace Tarsk::DataModel::Objects
{

namespace
{

constexpr const char* kOutOfBounds = "Out Of Bounds";

}  // namespace

CEnumToText::CEnumToText(const char* names, int32_t firstValue) : m_firstValue(firstValue)
{
    SetNames(names, firstValue);
}

CEnumToText::CEnumToText(const CEnumToText& other)
    : IParamValueToText(), m_names(other.m_names), m_firstValue(other.m_firstValue), m_caseSensitive(other.m_caseSensitive)
{
}

CEnumToText::~CEnumToText() = default;

void CEnumToText::SetNames(const char* names, int32_t firstValue)
{
    m_firstValue = firstValue;
    m_names.SetSize(0, true);
    Core::CCharString source(names);
    Core::CStringTokenizer tokens(source, ';');
    for (bool more = tokens.First(); more; more = tokens.Next())
    {
        // Names are appended in text order, empty ones included, because the position decides the
        // value.
        int32_t index = m_names.GetSize();
        m_names.SetSize(index + 1, false);
        m_names[index] = tokens.GetToken();
    }
}

const char* CEnumToText::GetName(int32_t index) const
{
    // The pointer is the list's own text, so it must not be kept across SetNames.
    return index >= 0 && index < m_names.GetSize() ? m_names[index].GetCString() : nullptr;
}

void CEnumToText::ValueToText(char** text, double value) const
{
    if (!text)
        return;
    const char* name = kOutOfBounds;
    // In doubles first: NaN and values beyond any index must not reach an integer conversion.
    double index = std::trunc(value >= 0 ? value + 0.5 : value - 0.5) - m_firstValue;
    // With "Off;On" and first value 0, 0.6 becomes 1 and reads "On", while 1.5 becomes 2 and is
    // out of bounds. NaN fails both comparisons and keeps the default text.
    if (index >= 0 && index < m_names.GetSize())
        name = m_names[static_cast<int32_t>(index)].GetCString();
    *text = Core::CCharString(name).CreateCopy();
}

bool CEnumToText::TextToValue(const char* text, double* value) const
{
    if (!text || !value)
        return false;
    Core::CCharString wanted(text);
    if (!m_caseSensitive)
        Core::MakeUpper(wanted.GetBuffer());
    for (int32_t i = 0; i < m_names.GetSize(); ++i)
    {
        // Upper case is applied to a copy, so the stored name keeps its spelling.
        Core::CCharString name(m_names[i]);
        if (!m_caseSensitive)
            Core::MakeUpper(name.GetBuffer());
        // The first match wins: of two equal names, the later one's value cannot be reached by
        // name.
        if (name == wanted)
        {
            *value = static_cast<double>(m_firstValue) + i;
            return true;
        }
    }
    // Names come first, so a name that looks like a number gives its index-based value and not the
    // number.
    return ParseParamValue(text, value, kParamTypeInteger);
}

IParamValueToText* CEnumToText::Clone() const
{
    return new CEnumToText(*this);
}

}  // namespace Tarsk::DataModel::Objects

/*
 * Writes a value as a ratio text and reads such a text back. Values below 1 put their reciprocal
 * on the left of the colon, values above 1 stand on the right, so reading divides the right side
 * by the left. The written precision limits how exactly a value survives the round trip.
 */
#include "datamodel/RatioToText.h"

#include <cmath>
#include <cstring>

#include "datamodel/ParamValueHelpers.h"

namespace Tarsk::DataModel::Objects
{

namespace
{

constexpr int32_t kRatioTextSize = 100;  // 99 chars and the terminator

}  // namespace

CRatioToText::CRatioToText(const char* format) : m_format(format)
{
}

CRatioToText::CRatioToText(const CRatioToText& other) : IParamValueToText(), m_format(other.m_format)
{
}

CRatioToText::~CRatioToText() = default;

void CRatioToText::ValueToText(char** text, double value) const
{
    if (!text)
        return;
    char buffer[kRatioTextSize];
    // Tested first so that zero never reaches the reciprocal below. A NaN gets the same text and
    // therefore reads back as 0.
    if (value == 0 || std::isnan(value))
        std::strcpy(buffer, "oo:1");
    else if (value < 1)
    {
        int32_t length = PrintNumber(buffer, kRatioTextSize, m_format, 1 / value);
        // The limit leaves room for the terminator: after 4 printed characters at most 95 more may
        // be appended.
        std::strncat(buffer, ":1", static_cast<size_t>(kRatioTextSize - 1 - length));
    }
    else if (value > 1)
    {
        std::strcpy(buffer, "1:");
        PrintNumber(buffer + 2, kRatioTextSize - 2, m_format, value);
    }
    else
        std::strcpy(buffer, "1:1");
    *text = Core::CCharString(buffer).CreateCopy();
}

bool CRatioToText::TextToValue(const char* text, double* value) const
{
    if (!text || !value)
        return false;
    // Only the first four characters count, and "oo" is handled here because it is not a number.
    if (std::strncmp(text, "oo:1", 4) == 0)
    {
        *value = 0;
        return true;
    }
    const char* colon = std::strchr(text, ':');
    if (colon)
    {
        Core::CCharString first;
        first.AppendChars(text, static_cast<int32_t>(colon - text));
        const char* second = colon + 1;
        // A second colon ends the right side, so "4:1:9" gives 1 / 4 = 0.25.
        const char* secondEnd = std::strchr(second, ':');
        Core::CCharString secondPiece;
        secondPiece.AppendChars(second, secondEnd ? static_cast<int32_t>(secondEnd - second)
                                                  : static_cast<int32_t>(std::strlen(second)));
        double a = 0;
        double b = 0;
        // A zero left side or an unreadable piece falls through to the plain number parser with
        // the whole text.
        if (ReadDouble(first, a) > 0 && a != 0 && ReadDouble(secondPiece, b) > 0)
        {
            *value = b / a;
            return true;
        }
    }
    return ParseParamValue(text, value, kParamTypeReal);
}

IParamValueToText* CRatioToText::Clone() const
{
    return new CRatioToText(*this);
}

}  // namespace Tarsk::DataModel::Objects

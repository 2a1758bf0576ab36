/*
 * Formats the number in a local stream, then hands the finished digits to the caller's string in
 * one assignment.
 */
#include "plugin/IntToString.h"

#include <locale>
#include <sstream>
#include <string>

namespace Tarsk::Core
{

void IntToString(const int32_t& value, CCharString& text, bool allowShrink)
{
    std::ostringstream stream;
    // A new stream takes the global locale, whose grouping could turn 1234 into "1,234".
    stream.imbue(std::locale::classic());
    stream << value;
    if (stream.fail())
        return;
    const std::string digits = stream.str();
    text.AssignCString(digits.c_str(), allowShrink);
}

}  // namespace Tarsk::Core

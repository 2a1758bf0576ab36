#pragma once
// Decimal text of an integer, independent of the process's locale: numbered value names ("item12") and
// texts written to files must read the same everywhere.

#include <cstdint>

#include "core/CharString.h"

namespace Tarsk::Core
{

// Writes the value in the classic "C" locale (no digit grouping, "-" for negative values) into text;
// allowShrink goes to the string's assignment. On a stream failure the text is left unchanged.
void IntToString(const int32_t& value, CCharString& text, bool allowShrink);

}  // namespace Tarsk::Core

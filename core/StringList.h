#pragma once
// Ordered lists of framework strings (root folders, recent files) and the two readers shared by
// everything that keeps one.

#include <cstdint>
#include <vector>

#include "core/CharString.h"

namespace Tarsk::CoreUtilities
{

using TStringList = std::vector<Core::CCharString>;

// True when the list has no entry.
bool IsStringListEmpty(const TStringList& list);
// The entry at index; the first entry when index is negative or not below the size; none (null) when
// the list is empty. The text stays valid while the list is unchanged.
const char* GetStringListItem(const TStringList& list, int32_t index);

}  // namespace Tarsk::CoreUtilities

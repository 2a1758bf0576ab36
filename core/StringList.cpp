/*
 * Answers whether a string list is empty and hands out entries as C strings.
 */
#include "core/StringList.h"

namespace Tarsk::CoreUtilities
{

bool IsStringListEmpty(const TStringList& list)
{
    return list.empty();
}

const char* GetStringListItem(const TStringList& list, int32_t index)
{
    if (list.empty())
        return nullptr;
    // The list is not empty here, so entry 0 exists.
    if (index < 0 || size_t(index) >= list.size())
        index = 0;
    return list[size_t(index)].GetCString();
}

}  // namespace Tarsk::CoreUtilities

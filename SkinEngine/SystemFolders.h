#pragma once
// The platform folders that skins reach through the built-in variables.

#include <string>

namespace Tarsk::AppEngine
{

enum class ESystemFolder
{
    kApplications,
    kUserDocuments
};

// The folder as the platform reports it; the empty text when it reports none.
std::string GetSystemFolderText(ESystemFolder folder);

}  // namespace Tarsk::AppEngine

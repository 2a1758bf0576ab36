/*
 * Asks the platform for a folder and returns its path as a string, freeing the buffer that carried
 * it.
 */
#include "SkinEngine/SystemFolders.h"

#include <memory>

#include "core/SystemUtilities.h"

namespace Tarsk::AppEngine
{

std::string GetSystemFolderText(ESystemFolder folder)
{
    // Stays null if the call sets nothing, which gives the empty text below.
    char* text = nullptr;
    if (folder == ESystemFolder::kApplications)
        System::GetApplicationsFolder(text);
    else
        System::GetUserDocumentsFolder(text);
    std::unique_ptr<char[]> owned(text);
    return owned ? std::string(owned.get()) : std::string();
}

}  // namespace Tarsk::AppEngine

#include "SkinEngine/SystemFolders.h"

namespace Tarsk::AppEngine
{

std::string GetSystemFolderText(ESystemFolder)
{
    return std::string();
}

}  // namespace Tarsk::AppEngine

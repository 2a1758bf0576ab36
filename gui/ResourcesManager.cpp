#include "gui/ResourcesManager.h"

#include "gui/graphics/Font.h"

namespace Tarsk::GUI
{

CResourcesManager::~CResourcesManager() { m_GraphicResources.Purge(true); }

CResourcesManager& CResourcesManager::GetInstance()
{
    static CResourcesManager s_Instance;
    return s_Instance;
}

Graphics::CFontManager* CResourcesManager::GetFontManager() { return Graphics::GetFontManager(); }

}  // namespace Tarsk::GUI

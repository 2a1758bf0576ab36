#pragma once
// The process-wide owner of the graphic resources cache, with access to the font manager.

#include "gui/graphics/GraphicResourcesManager.h"

namespace Tarsk::Graphics
{
class CFontManager;
}

namespace Tarsk::GUI
{

class CResourcesManager
{
public:
    CResourcesManager() = default;
    // Purges everything.
    virtual ~CResourcesManager();

    CResourcesManager(const CResourcesManager&) = delete;
    CResourcesManager& operator=(const CResourcesManager&) = delete;

    // Made on first use; lives until the library unloads.
    static CResourcesManager& GetInstance();

    Graphics::CFontManager* GetFontManager();
    void Purge(bool all) { m_GraphicResources.Purge(all); }

    Graphics::CGraphicResourcesManager m_GraphicResources;
};

}  // namespace Tarsk::GUI

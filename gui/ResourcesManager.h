#pragma once
// The process-wide owner of the graphic resources cache, with access to the font manager.

#include <cstdint>

#include "gui/graphics/GraphicResourcesManager.h"

namespace Tarsk::Graphics
{
class CFontManager;
}

namespace Tarsk::GUI
{

class CCursor;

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

    // A new cursor of the kind (cursor kinds of the platform facade), owned by the caller; null when the
    // platform has none.
    CCursor* CreateStandardCursor(int32_t kind);
    // Cursors are not made from image files on this platform: always null.
    CCursor* CreateCursorFromFile(const char* path);

    Graphics::CGraphicResourcesManager m_GraphicResources;
};

}  // namespace Tarsk::GUI

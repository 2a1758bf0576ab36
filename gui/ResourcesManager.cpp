/*
 * Hands out one shared manager object, which passes on the font manager, wraps platform cursors
 * and purges the graphic resources as it is destroyed.
 */
#include "gui/ResourcesManager.h"

#include "gui/Cursor.h"
#include "gui/GUIUtils.h"
#include "gui/graphics/Font.h"

namespace Tarsk::GUI
{

CResourcesManager::~CResourcesManager() { m_GraphicResources.Purge(true); }

CResourcesManager& CResourcesManager::GetInstance()
{
    // Initialization of a function-local static is thread-safe, so simultaneous first calls still
    // build one object.
    static CResourcesManager s_Instance;
    return s_Instance;
}

Graphics::CFontManager* CResourcesManager::GetFontManager() { return Graphics::GetFontManager(); }

CCursor* CResourcesManager::CreateStandardCursor(int32_t kind)
{
    void* cursor = GUIUtils::CreateStandardCursor(kind);
    return cursor ? new CCursor(cursor) : nullptr;
}

CCursor* CResourcesManager::CreateCursorFromFile(const char* /*path*/) { return nullptr; }

}  // namespace Tarsk::GUI

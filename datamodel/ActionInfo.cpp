/*
 * Hands an action's name and comment to the base descriptor and keeps its icon, owned only when
 * the flag is exactly 1.
 */
#include "datamodel/ActionInfo.h"

namespace Tarsk::DataModel::Objects
{

CActionInfo::CActionInfo(const char* name, const char* comment, const Graphics::I2DGraphics* icon, int32_t owned)
    : CObjectInfo(name, comment), m_icon(icon, owned == 1)
{
}

CActionInfo::~CActionInfo() = default;

void CActionInfo::SetIcon(const Graphics::I2DGraphics* icon, int32_t owned)
{
    m_icon.Set(icon, owned == 1);
}

}  // namespace Tarsk::DataModel::Objects

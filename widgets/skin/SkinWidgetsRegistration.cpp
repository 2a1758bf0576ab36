#include "widgets/skin/SkinWidgetsRegistration.h"

#include "core/ObjectsFactory.h"

namespace Tarsk::AppEngine
{

bool RegisterSkinWidgetClasses(Runtime::CObjectsFactory&)
{
    return true;
}

bool RegisterSkinWidgetClasses()
{
    return RegisterSkinWidgetClasses(Runtime::CObjectsFactory::GetInstance());
}

}  // namespace Tarsk::AppEngine

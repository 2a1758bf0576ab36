/*
 * Registers the sub-skin widget under its interface, in a given factory or the shared one.
 */
#include "widgets/skin/SkinWidgetsRegistration.h"

#include "core/ObjectsFactory.h"
#include "widgets/skin/SubSkinLightWidget.h"

namespace Tarsk::AppEngine
{

bool RegisterSkinWidgetClasses(Runtime::CObjectsFactory& registry)
{
    // When registering returns false, an entry already present for this pair still counts as
    // success.
    return Runtime::RegisterObjectType<CGUISubSkinLightWidget, ISubSkinWidget>(registry) ||
           registry.IsRegistered(CGUISubSkinLightWidget::kTypeId, ISubSkinWidget::kTypeId);
}

bool RegisterSkinWidgetClasses()
{
    return RegisterSkinWidgetClasses(Runtime::CObjectsFactory::GetInstance());
}

}  // namespace Tarsk::AppEngine

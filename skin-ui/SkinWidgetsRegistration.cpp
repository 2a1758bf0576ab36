/*
 * Enters two classes, each under its interface, in the object factory the caller passes or in the
 * process-wide one.
 */
#include "skin-ui/SkinWidgetsRegistration.h"

#include "core/ObjectsFactory.h"
#include "skin-ui/CustomWidgetElements.h"
#include "skin-ui/SubSkinLightWidget.h"

namespace Tarsk::AppEngine
{

namespace
{
template <class TClass, class TInterface>
bool Register(Runtime::CObjectsFactory& registry)
{
    // A refused registration still counts when the pair is already there.
    return Runtime::RegisterObjectType<TClass, TInterface>(registry) ||
           registry.IsRegistered(TClass::kTypeId, TInterface::kTypeId);
}
}  // namespace

bool RegisterSkinWidgetClasses(Runtime::CObjectsFactory& registry)
{
    bool ok = Register<CGUISubSkinLightWidget, ISubSkinWidget>(registry);
    // The call stands before ok, so a failure of the first class does not skip the second.
    ok = Register<CCustomWidgetParser, ICustomWidgetRecord>(registry) && ok;
    return ok;
}

bool RegisterSkinWidgetClasses()
{
    return RegisterSkinWidgetClasses(Runtime::CObjectsFactory::GetInstance());
}

}  // namespace Tarsk::AppEngine

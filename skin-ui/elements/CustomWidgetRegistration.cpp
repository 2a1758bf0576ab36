/*
 * Wraps a host's widget factory in a record that the element handler keeps, or refuses it when the
 * name, the factory or the record is missing.
 */
#include "skin-ui/elements/CustomWidgetInterfaces.h"
#include "skin-ui/elements/SkinUIElementsHandler.h"
#include "core/ObjectsFactory.h"

namespace Tarsk::AppEngine
{

bool CSkinUIElementsHandler::AddCustomWidgetFactory(const char* name, const ICustomWidgetFactory* factory, bool owned)
{
    std::unique_ptr<ICustomWidgetRecord> record(
        Runtime::CreateObjectAs<ICustomWidgetRecord>(ICustomWidgetRecord::kRecordClassId));
    if (!name || !*name || !factory || !record)
    {
        // An owned factory is consumed even on refusal, so the caller must not use it afterwards.
        if (owned)
            delete factory;
        return false;
    }
    record->Initialize(name, factory, owned, *this);
    m_customWidgets.push_back(std::move(record));
    return true;
}

}  // namespace Tarsk::AppEngine

#pragma once
// A model object made of a variable number of items. Listeners learn of a new count twice: before any
// item changes (with the new count) and once after the items changed.

#include <cstdint>

#include "core/EventProvider.h"
#include "datamodel/Count.h"
#include "datamodel/Disconnect.h"

namespace Tarsk::DataModel
{

class IConstCollection : public virtual Containers::IConstCount, public virtual Core::IDisconnect
{
public:
    static constexpr const char* kTypeId = "{678763D0-382C-4946-A1B9-5F13ACD72127}";
    static constexpr const char* kTypeName = "IConstCollection";

    // Notified with the new count before any item is created or destroyed; never null.
    virtual Core::TIArgEventProvider<int32_t>* GetCountChangingEvent() = 0;
    // Notified once after the items changed; never null.
    virtual Core::IEventProvider* GetCountChangedEvent() = 0;
    // Builds the template item that lets the script model know an item's objects before any item exists.
    virtual bool PreCompile() = 0;
};

class ICollection : public virtual IConstCollection, public virtual Containers::ICount
{
public:
    static constexpr const char* kTypeId = "{933F7F5A-E9E7-41f1-BD26-D139A3175F33}";
    static constexpr const char* kTypeName = "ICollection";
};

}  // namespace Tarsk::DataModel

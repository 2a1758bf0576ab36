#pragma once

#include "core/EventProvider.h"

namespace Tarsk::Core
{

// Something that can be switched on and off, with a provider notified at each change.
class IConstEnable
{
public:
    virtual bool IsEnabled() const = 0;
    virtual IEventProvider* GetEnableEventProvider() = 0;
    virtual ~IConstEnable() {}
};

class IEnable : public virtual IConstEnable
{
public:
    virtual void Enable(bool bEnabled) = 0;
};

}  // namespace Tarsk::Core

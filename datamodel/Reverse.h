#pragma once

#include "core/EventProvider.h"

namespace Tarsk::DataModel
{

// Objects whose direction can be flipped (viewer configurations, links, connections).
class IReverse
{
public:
    virtual void SetReverse(bool reverse) = 0;
    virtual bool IsReverse() const = 0;
    // Notified when the direction changes; never null.
    virtual Core::IEventProvider* GetReverseChangedEventProvider() const = 0;
    virtual ~IReverse() {}
};

}  // namespace Tarsk::DataModel

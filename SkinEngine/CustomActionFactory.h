#pragma once
// The makers of the action types that ACTION elements name beyond scripts. The model factory keeps
// them by type name; the creation operations come with the action types themselves.
#include "core/MessageLog.h"

namespace Tarsk::AppEngine
{

class ICustomActionFactory
{
public:
    // Returns the log held before.
    virtual Core::IMessageLog* SetMessageLog(Core::IMessageLog* log) = 0;
    virtual ~ICustomActionFactory() {}
};

}  // namespace Tarsk::AppEngine

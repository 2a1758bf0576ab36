#pragma once

#include "datamodel/Disconnect.h"

namespace Tarsk::DataModel
{

// Links, connections and animations: they let go of their objects on Disconnect and can be held still
// without losing their settings.
class IDisconnectAndPause : public virtual Core::IDisconnect
{
public:
    // While paused, source changes are not carried over; resuming re-synchronises.
    virtual void Pause(bool paused) = 0;
};

}  // namespace Tarsk::DataModel

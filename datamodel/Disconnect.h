#pragma once

namespace Tarsk::Core
{

// Objects that hold on to others (groups, links, connections) let go of them on Disconnect.
class IDisconnect
{
public:
    virtual void Disconnect() = 0;
    virtual ~IDisconnect() {}
};

}  // namespace Tarsk::Core

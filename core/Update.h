#pragma once

namespace Tarsk::Core
{

// Something that can be told to refresh itself from its source.
class IUpdate
{
public:
    virtual void Update() = 0;
    virtual ~IUpdate() {}
};

}  // namespace Tarsk::Core

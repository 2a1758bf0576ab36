#pragma once

namespace Tarsk::Core
{

// A binding that can be dropped quietly, notifying nobody, when the target is about to be destroyed
// together with everything that shows it: cheaper than moving it to a placeholder first. False when this
// target has no quiet form; the caller then connects it to the placeholder as usual.
class IDropConnection
{
public:
    virtual bool DropConnection() = 0;
    virtual ~IDropConnection() {}
};

}  // namespace Tarsk::Core

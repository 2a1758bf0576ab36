#pragma once

namespace Tarsk::GUI
{

// A framework object that adopted a foreign native object: Detach gives the foreign object back its
// own behaviour and leaves the adapter without it.
class IObjectAdapter
{
public:
    virtual void Detach() = 0;
    virtual ~IObjectAdapter() = default;
};

}  // namespace Tarsk::GUI

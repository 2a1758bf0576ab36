#pragma once

#include <cstdint>

namespace Tarsk::Core
{

// A period in milliseconds at which something refreshes.
class IRefreshTime
{
public:
    virtual void SetRefreshTime(int32_t ms) = 0;
    virtual int32_t GetRefreshTime() const = 0;
    virtual ~IRefreshTime() {}
};

}  // namespace Tarsk::Core

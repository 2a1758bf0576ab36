#include "core/ModuleUse.h"

namespace Tarsk::System
{

namespace
{

// Constant-initialised and trivially destructible: it never needs an exit handler of its own.
std::atomic<int32_t> s_users{0};

}  // namespace

bool IsModuleInUse()
{
    return s_users.load(std::memory_order_acquire) > 0;
}

CModuleUse::CModuleUse()
{
    s_users.fetch_add(1, std::memory_order_acq_rel);
}

CModuleUse::~CModuleUse()
{
    s_users.fetch_sub(1, std::memory_order_acq_rel);
}

}  // namespace Tarsk::System

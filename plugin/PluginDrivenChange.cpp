#include "plugin/PluginDrivenChange.h"

#include <algorithm>
#include <array>

namespace Tarsk::Audio::Plugin
{

namespace
{
thread_local int t_depth = 0;
thread_local int t_restoreDepth = 0;

// A restore reaches one plug-in instance, sometimes a hosted one beside it: a few places are plenty, and a
// fixed array keeps thread-local storage free of anything to destroy.
constexpr size_t kMaxListeners = 8;
thread_local std::array<IRestoreEndListener*, kMaxListeners> t_listeners{};
thread_local size_t t_listenerCount = 0;
}  // namespace

CPluginDrivenChange::CPluginDrivenChange(EKind kind) : m_restore(kind == EKind::kRestore)
{
    ++t_depth;
    if (m_restore)
        ++t_restoreDepth;
}

CPluginDrivenChange::~CPluginDrivenChange()
{
    --t_depth;
    if (!m_restore || --t_restoreDepth > 0)
        return;
    // Listeners may start restores of their own: the list is taken first.
    const std::array<IRestoreEndListener*, kMaxListeners> listeners = t_listeners;
    const size_t count = t_listenerCount;
    t_listeners.fill(nullptr);
    t_listenerCount = 0;
    for (size_t i = 0; i < count; ++i)
        listeners[i]->OnRestoreEnded();
}

bool CPluginDrivenChange::IsActive()
{
    return t_depth > 0;
}

bool CPluginDrivenChange::IsRestoring()
{
    return t_restoreDepth > 0;
}

bool CPluginDrivenChange::NotifyAtRestoreEnd(IRestoreEndListener& listener)
{
    if (t_restoreDepth == 0)
        return false;
    const auto end = t_listeners.begin() + std::ptrdiff_t(t_listenerCount);
    if (std::find(t_listeners.begin(), end, &listener) != end)
        return true;
    if (t_listenerCount == kMaxListeners)
        return false;
    t_listeners[t_listenerCount++] = &listener;
    return true;
}

}  // namespace Tarsk::Audio::Plugin

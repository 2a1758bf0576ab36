#pragma once

#include <atomic>
#include <cstdint>

#include "core/CriticalSection.h"
#include "core/EventProvider.h"

namespace Tarsk::System
{

// Event provider usable from several threads. Listeners run while the provider's recursive section
// is held: they may use this provider again on the same thread, but must hand anything that waits
// for another thread to a message loop.
class CMTEventProvider : public Tarsk::Core::CEventProvider
{
public:
    CMTEventProvider() = default;
    ~CMTEventProvider() override = default;

    Tarsk::Core::TListenerHandle AddListener(Tarsk::Core::ICommand* pCommand) override;
    Tarsk::Core::TListenerHandle AddListener(Tarsk::Core::ICommand& command) override;
    void RemoveListener(Tarsk::Core::ICommand*& pCommand, bool bDestroy) override;
    void RemoveAllListeners(Tarsk::Core::ICommand* pCommand) override;

    // Takes no lock while no listener is registered and notifications are enabled: there is nobody to run,
    // and a listener added at the same moment is one added just after.
    void Notify() const override;

protected:
    mutable CCriticalSection m_Lock;

private:
    void CountListeners() { m_listening.store(GetListenersCount(), std::memory_order_release); }

    std::atomic<int32_t> m_listening{0};
};

}  // namespace Tarsk::System

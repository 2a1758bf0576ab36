#pragma once
// Small objects the skin model makes beside the sub-objects of its model objects: one event fed by two
// others (a gesture's begin and end), the byte length of a string object, and the chain of listeners
// through which the model follows the metadata items of its persistent objects.

#include <cstdint>
#include <memory>

#include "SkinEngine/DestroyAdapter.h"
#include "core/CallbackHelper.h"
#include "core/Command.h"
#include "core/EventProvider.h"
#include "datamodel/CaptureInterfaces.h"

namespace Tarsk::System
{
class IThreadInvoker;
}

namespace Tarsk::CoreUtilities
{

// Notifies its own listeners once per notification of either source, synchronously, without merging.
// The sources are borrowed and must outlive the mux.
class CEventProviderMux : public Core::CEventProvider
{
public:
    CEventProviderMux(Core::IEventProvider* first, Core::IEventProvider* second)
        : m_relay(this, &Core::INotify::Notify), m_first(first, &m_relay), m_second(second, &m_relay)
    {
    }
    ~CEventProviderMux() override = default;

    CEventProviderMux(const CEventProviderMux&) = delete;
    CEventProviderMux& operator=(const CEventProviderMux&) = delete;

private:
    Core::TConstCommand<Core::INotify> m_relay;
    // Declared after the relay: both registrations go (second first) before the relay does.
    CCallbackHelper m_first;
    CCallbackHelper m_second;
};

}  // namespace Tarsk::CoreUtilities

namespace Tarsk::AppEngine
{

// The byte length of a string object's current value (0 for a null value). The string is borrowed.
class CStringLength
{
public:
    explicit CStringLength(const Core::TIConstValue<const char*>* string) : m_string(string) {}
    int32_t GetLength() const;

private:
    const Core::TIConstValue<const char*>* m_string;
};

// One node of the chain that keeps the model's value-changed (and, when tracking state, state-changed)
// command registered with the change event of one metadata item, plus the chain of that item's own
// metadata and the next node. Destroying the first node destroys the chain.
class MetadataHelperCallback : public virtual Core::IDestroy
{
public:
    // Nested metadata is followed this deep; deeper items are not watched.
    static constexpr int32_t kMaxDepth = 32;

    // The first node of a new chain for the descriptor's metadata, owned by the caller; null when no item
    // is worth watching. Items are created with the invoker (may be null).
    static MetadataHelperCallback* Build(const DataModel::IConstObjectInfo& descriptor, bool trackState,
                                         Core::ICommand* valueChangedCommand, Core::ICommand* stateChangedCommand,
                                         System::IThreadInvoker* invoker, int32_t depth = 0);

    ~MetadataHelperCallback() override;

    MetadataHelperCallback(const MetadataHelperCallback&) = delete;
    MetadataHelperCallback& operator=(const MetadataHelperCallback&) = delete;

    // Nodes in this chain, nested chains included.
    int32_t CountNodes() const;

private:
    MetadataHelperCallback() = default;
    bool IsEmpty() const { return !m_item && !m_nested; }

    // Destroyed in reverse: the state registration, the value registration, the item, the nested chain,
    // then the next node.
    std::unique_ptr<MetadataHelperCallback> m_next;
    std::unique_ptr<MetadataHelperCallback> m_nested;
    std::unique_ptr<Core::IValueChangedEventProvider> m_item;
    std::unique_ptr<CoreUtilities::CCallbackHelper> m_valueRegistration;
    std::unique_ptr<CoreUtilities::CCallbackHelper> m_stateRegistration;
};

}  // namespace Tarsk::AppEngine

/*
 * Measures model strings and follows value changes across the metadata attached to an object
 * descriptor. Build turns the metadata names into a linked chain of nodes, each able to hold an
 * item, its callback registrations and a nested chain for the item's own metadata. The same two
 * commands are handed down to every level, and destroying the head node takes down the whole
 * structure.
 */
#include "SkinEngine/SkinModelHelpers.h"

#include <cstring>

#include "core/DataStream.h"
#include "core/Iterator.h"
#include "datamodel/ObjectInfo.h"

namespace Tarsk::AppEngine
{

int32_t CStringLength::GetLength() const
{
    // A missing string object and a null text both count as length 0; otherwise the result is in
    // bytes, not characters.
    const char* text = m_string ? m_string->GetValue() : nullptr;
    return text ? static_cast<int32_t>(std::strlen(text)) : 0;
}

// The caller owns the returned head. Null means no metadata, no names, the depth limit reached or
// no item worth a node.
MetadataHelperCallback* MetadataHelperCallback::Build(const DataModel::IConstObjectInfo& descriptor, bool trackState,
                                                      Core::ICommand* valueChangedCommand,
                                                      Core::ICommand* stateChangedCommand,
                                                      System::IThreadInvoker* invoker, int32_t depth)
{
    const Runtime::INamedObjectsFactory* metadata = descriptor.GetMetadata();
    if (!metadata || depth >= kMaxDepth)
        return nullptr;
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(metadata->CreateNamesIterator());
    if (!names)
        return nullptr;

    MetadataHelperCallback* first = nullptr;
    // Points at the m_next slot of the last kept node, so appending needs no walk and skipped
    // names leave no gap: with A, B, C and B skipped, C lands in A's m_next.
    std::unique_ptr<MetadataHelperCallback>* tail = nullptr;
    for (bool more = names->First(); more; more = names->Next())
    {
        const char* name = names->GetCurrent();
        // Only items whose values are saved are worth following.
        void* probe = metadata->CreateObject(name, Serialization::kIValueSerializableId, nullptr);
        if (!probe)
            continue;
        metadata->ReleaseObject(probe, Serialization::kIValueSerializableId);

        std::unique_ptr<MetadataHelperCallback> node(new MetadataHelperCallback);
        if (void* item = metadata->CreateObject(name, Core::IValueChangedEventProvider::kTypeId, invoker))
        {
            node->m_item.reset(static_cast<Core::IValueChangedEventProvider*>(item));
            Core::IEventProvider* event = node->m_item->GetValueChangedEventProvider();
            node->m_valueRegistration = std::make_unique<CoreUtilities::CCallbackHelper>(event, valueChangedCommand);
            // Listens to the same event as the value registration, only with the other command.
            if (trackState)
                node->m_stateRegistration =
                    std::make_unique<CoreUtilities::CCallbackHelper>(event, stateChangedCommand);
        }
        if (void* info = metadata->CreateObject(name, DataModel::IConstObjectInfo::kTypeId, nullptr))
        {
            const auto* itemInfo = static_cast<const DataModel::IConstObjectInfo*>(info);
            node->m_nested.reset(
                Build(*itemInfo, trackState, valueChangedCommand, stateChangedCommand, invoker, depth + 1));
            // Released only now because the nested Build reads its metadata through this
            // descriptor.
            metadata->ReleaseObject(info, DataModel::IConstObjectInfo::kTypeId);
        }
        if (node->IsEmpty())
            continue;
        if (!first)
        {
            first = node.release();
            tail = &first->m_next;
        }
        else
        {
            // Taken before the move, which leaves node null.
            MetadataHelperCallback* added = node.get();
            *tail = std::move(node);
            tail = &added->m_next;
        }
    }
    return first;
}

MetadataHelperCallback::~MetadataHelperCallback()
{
    // Registrations go before the item, whose event they were made on.
    m_stateRegistration.reset();
    m_valueRegistration.reset();
    m_item.reset();
    m_nested.reset();
    // A long chain is taken apart iteratively rather than by recursion through m_next.
    std::unique_ptr<MetadataHelperCallback> next = std::move(m_next);
    while (next)
    {
        // Detaching the successor first leaves next with an empty m_next, so its destructor has no
        // chain to walk.
        std::unique_ptr<MetadataHelperCallback> after = std::move(next->m_next);
        next.reset();
        next = std::move(after);
    }
}

int32_t MetadataHelperCallback::CountNodes() const
{
    int32_t count = 0;
    // Siblings are looped over and only nested chains recurse: two nodes, the first with three
    // nested, give 1 + 3 + 1 = 5.
    for (const MetadataHelperCallback* node = this; node; node = node->m_next.get())
        count += 1 + (node->m_nested ? node->m_nested->CountNodes() : 0);
    return count;
}

}  // namespace Tarsk::AppEngine

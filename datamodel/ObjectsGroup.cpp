/*
 * Turns value changes of single members into one event of the group. The dictionary's added and
 * removed events lead to OnMemberAdded and OnMemberRemoved, which put one shared listener on a
 * member that offers a value-changed event and take it off again. That listener notifies the
 * group's own event. The two content serializers pass the group's dictionary and the policy to the
 * metadata functions.
 */
#include "datamodel/ObjectsGroup.h"

#include "datamodel/MetaDataValueSerializer.h"

namespace Tarsk::DataModel
{

namespace
{

Core::IValueChangedEventProvider* GetValueProvider(Runtime::IDynamicObject* object)
{
    return object ? static_cast<Core::IValueChangedEventProvider*>(
                        object->GetInterface(Core::IValueChangedEventProvider::kTypeId))
                  : nullptr;
}

}  // namespace

CObjectsGroup::CObjectsGroup()
    : m_addedListener(this, &CObjectsGroup::OnMemberAdded), m_removedListener(this, &CObjectsGroup::OnMemberRemoved),
      m_memberChangedListener(this, &CObjectsGroup::OnMemberValueChanged)
{
    m_objects.GetAddedEventProvider()->AddListener(m_addedListener);
    m_objects.GetRemovedEventProvider()->AddListener(m_removedListener);
}

CObjectsGroup::~CObjectsGroup()
{
    // Members leave while m_removedListener is still attached, so that their removal can take
    // m_memberChangedListener off them; otherwise a member that outlives the group could notify a
    // destroyed listener.
    Disconnect();
    m_objects.GetAddedEventProvider()->RemoveAllListeners(&m_addedListener);
    m_objects.GetRemovedEventProvider()->RemoveAllListeners(&m_removedListener);
}

void CObjectsGroup::Disconnect()
{
    m_objects.RemoveAll();
}

bool CObjectsGroup::AddObject(const char* name, Runtime::IDynamicObject* object)
{
    // No tracking is set up here: the dictionary's added event does it through OnMemberAdded.
    return m_objects.Add(name, object, false);
}

void CObjectsGroup::OnMemberAdded(CEntry& entry)
{
    if (Core::IValueChangedEventProvider* provider = GetValueProvider(entry.object))
        provider->GetValueChangedEventProvider()->AddListener(m_memberChangedListener);
}

void CObjectsGroup::OnMemberRemoved(CEntry& entry)
{
    // One registration per membership: an object that is a member under two names stays tracked while it
    // keeps one of them.
    if (Core::IValueChangedEventProvider* provider = GetValueProvider(entry.object))
    {
        Core::ICommand* listener = &m_memberChangedListener;
        provider->GetValueChangedEventProvider()->RemoveListener(listener, false);
    }
}

void CObjectsGroup::OnMemberValueChanged()
{
    m_valueChangedEvent.Notify();
}

bool CObjectsGroupContentSerializer::Serialize(Serialization::IWriteDataStream& stream) const
{
    return Serialization::SerializeObjectsGroupWithMetaData(stream, m_group.GetObjects(), m_policy);
}

bool CObjectsGroupContentDeSerializer::DeSerialize(const Serialization::IReadDataStream& stream)
{
    // Set before reading, so a failed read still counts as found; DeSerialize never sets it back.
    m_found = true;
    return Serialization::DeSerializeObjectsGroupWithMetaData(stream, m_group.GetObjects(), m_policy);
}

}  // namespace Tarsk::DataModel

#pragma once
// A named group of model objects, saved and restored as one value, that reports a value change of any of
// its members.

#include "core/Command.h"
#include "core/DataStream.h"
#include "core/Dictionary.h"
#include "core/EventProvider.h"
#include "datamodel/Disconnect.h"
#include "datamodel/ObjectInfo.h"
#include "datamodel/Value.h"

namespace Tarsk::DataModel
{

class IDataModelPersistencyPolicy;

class IConstObjectsGroup : public virtual Core::IDisconnect, public virtual Core::IValueChangedEventProvider
{
public:
    static constexpr const char* kTypeId = "{0779F8E6-34E0-4DA5-9307-ECC37BE0FA8A}";
    static constexpr const char* kTypeName = "IConstObjectsGroup";

    virtual const IConstObjectInfo& GetInfo() const = 0;
    virtual const Runtime::IConstDynamicObjectsDictionary& GetObjects() const = 0;
};

class IObjectsGroup : public virtual IConstObjectsGroup
{
public:
    static constexpr const char* kTypeId = "{12663D68-42B5-49C5-B0FD-980E2E9CC844}";
    static constexpr const char* kTypeName = "IObjectsGroup";

    using IConstObjectsGroup::GetInfo;
    using IConstObjectsGroup::GetObjects;

    virtual IObjectInfo& GetInfo() = 0;
    // Adds the object without ownership; false when the name is taken (the first member stays).
    virtual bool AddObject(const char* name, Runtime::IDynamicObject* object) = 0;
    virtual Runtime::IDynamicObjectsDictionary& GetObjects() = 0;
};

// Members may also be added and removed through the writable dictionary; the group follows both ways.
// A member that offers a value-changed event is tracked: each of its notifications notifies the group's
// value-changed event synchronously, on the notifying thread.
class CObjectsGroup : public virtual IObjectsGroup
{
public:
    CObjectsGroup();
    ~CObjectsGroup() override;

    CObjectsGroup(const CObjectsGroup&) = delete;
    CObjectsGroup& operator=(const CObjectsGroup&) = delete;

    // Removes every member.
    void Disconnect() override;
    Core::IEventProvider* GetValueChangedEventProvider() const override { return &m_valueChangedEvent; }
    const IConstObjectInfo& GetInfo() const override { return m_info; }
    IObjectInfo& GetInfo() override { return m_info; }
    const Runtime::IConstDynamicObjectsDictionary& GetObjects() const override { return m_objects; }
    Runtime::IDynamicObjectsDictionary& GetObjects() override { return m_objects; }
    bool AddObject(const char* name, Runtime::IDynamicObject* object) override;

private:
    using CEntry = Runtime::IConstDynamicObjectsDictionary::Entry;

    void OnMemberAdded(CEntry& entry);
    void OnMemberRemoved(CEntry& entry);
    void OnMemberValueChanged();

    CObjectInfo m_info;
    Runtime::CDynamicObjectsDictionary m_objects;  // members held without ownership
    mutable Core::CEventProvider m_valueChangedEvent;
    Core::TArgCommand<CObjectsGroup, CEntry&> m_addedListener;
    Core::TArgCommand<CObjectsGroup, CEntry&> m_removedListener;
    Core::TCommand<CObjectsGroup> m_memberChangedListener;
};

// Writes every member by its name, with its metadata, under the policy (may be null).
class CObjectsGroupContentSerializer : public virtual Serialization::ISerialize
{
public:
    CObjectsGroupContentSerializer(const IConstObjectsGroup& group, const IDataModelPersistencyPolicy* policy)
        : m_group(group), m_policy(policy)
    {
    }

    bool Serialize(Serialization::IWriteDataStream& stream) const override;

private:
    const IConstObjectsGroup& m_group;
    const IDataModelPersistencyPolicy* m_policy;  // not owned
};

// Reads every member by its name and answers true only when each member was read (absent members follow
// the stream's reading rules); the found flag tells the owner whether the stream held content for the
// group at all.
class CObjectsGroupContentDeSerializer : public virtual Serialization::IDeSerialize
{
public:
    CObjectsGroupContentDeSerializer(IObjectsGroup& group, const IDataModelPersistencyPolicy* policy)
        : m_group(group), m_policy(policy)
    {
    }

    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    bool IsFound() const { return m_found; }

private:
    bool m_found = false;
    IObjectsGroup& m_group;
    const IDataModelPersistencyPolicy* m_policy;  // not owned
};

}  // namespace Tarsk::DataModel

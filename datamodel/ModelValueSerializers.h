#pragma once
// The value serializers of the model objects: each saves and restores its object's value as one nameless
// value of a data holder. Generic code finds them in the objects' dynamic objects by interface id.
//
// Stored forms: a parameter is a double, a string a string, a curve, surface or custom property an object
// of run-time type ("isNull", "type" and its content), an object group a nested object holding each member
// by name with its metadata.
//
// Reading follows the absent-value rule: a value missing from a complete stream resets the object to its
// descriptor's default and the read answers false; missing from an incremental stream it is kept and the
// read answers true. The serializers refer to their objects without owning them and must not outlive them.

#include <cmath>
#include <type_traits>
#include <utility>

#include "core/Command.h"
#include "core/DataStream.h"
#include "core/TypeSerializer.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/ParamValueHelpers.h"
#include "datamodel/StoredCodeLoads.h"

namespace Tarsk::Serialization
{

// Looks at a stored object of run-time type without reading it: on an incremental stream it tells whether
// "isNull" and "type" are present. On a complete stream it only notes that it ran.
class CTypeDeSerializerTester : public virtual IDeSerialize
{
public:
    bool DeSerialize(const IReadDataStream& stream) override;

    bool incremental = false;
    bool called = false;
    bool isNull = false;
    bool hasIsNull = false;
    bool hasType = false;
};

}  // namespace Tarsk::Serialization

namespace Tarsk::DataModel
{

class IConstObjectsGroup;
class IObjectsGroup;
class IDataModelPersistencyPolicy;

// Told the descriptor of the object about to be read, then sees each value object created by the read
// before its content is read (for example to hand it resources that the descriptor names).
template <class TValueInterface, class TInfo>
class TIValueObserver : public virtual Core::TIArgCommand<TValueInterface*>
{
public:
    virtual void SetObjectInfo(const TInfo& info) = 0;
};

using IDynamicPropertyValueObserver = TIValueObserver<Objects::IDynamicPropertyValue, Objects::IConstCustomPropertyInfo>;

// Parameters and strings.
template <class TObject>
class ModelValueSerializer : public virtual Serialization::IValueSerialize
{
public:
    explicit ModelValueSerializer(const TObject* object) : m_constObject(object) {}

    bool Serialize(Serialization::IWriteDataHolder& holder) const override
    {
        if constexpr (std::is_same_v<decltype(m_constObject->GetValue()), double>)
            return holder.WriteDouble(m_constObject->GetValue());
        else
            return holder.WriteString(m_constObject->GetValue());
    }

private:
    const TObject* m_constObject;  // not owned
};

template <class TObject>
class ModelValueDeSerializer : public ModelValueSerializer<TObject>, public virtual Serialization::IValueSerializable
{
public:
    explicit ModelValueDeSerializer(TObject* object) : ModelValueSerializer<TObject>(object), m_object(object) {}

    bool DeSerialize(const Serialization::IReadDataHolder& holder) override
    {
        using TInfo = std::remove_cvref_t<decltype(m_object->GetInfo())>;
        if constexpr (std::is_same_v<decltype(m_object->GetValue()), double>)
        {
            double value = 0;
            if (holder.ReadDouble(value))
            {
                // A stored value is outside input: it goes through the descriptor, and one that is no
                // number leaves the object as it was.
                if (!std::isfinite(value))
                    return true;
                const auto& info = m_object->GetInfo();
                if constexpr (requires { info.GetType(); info.GetMin(); info.GetMax(); })
                    value = Objects::ConformParamValue(info.GetType(), value, info.GetMin(), info.GetMax());
                m_object->SetValue(value);
                return true;
            }
        }
        else
        {
            char* text = nullptr;
            if (holder.ReadString(text))
            {
                m_object->SetValue(text);
                delete[] text;
                return true;
            }
        }
        if (!holder.IsIncremental())
            m_object->SetValue(TCaptureKind<TInfo>::GetDefault(m_object->GetInfo()));
        return holder.IsIncremental();
    }

private:
    TObject* m_object;  // not owned
};

// Curves, surfaces and custom properties: stored by run-time type.
template <class TObject>
class ModelTypedValueSerializer : public virtual Serialization::IValueSerialize
{
public:
    explicit ModelTypedValueSerializer(const TObject* object) : m_constObject(object) {}

    bool Serialize(Serialization::IWriteDataHolder& holder) const override
    {
        Serialization::CTypeSerializer writer(&m_constObject->GetValue());
        return holder.WriteObject(writer);
    }

private:
    const TObject* m_constObject;  // not owned
};

template <class TObject>
class ModelTypedValueDeSerializer : public virtual ModelTypedValueSerializer<TObject>,
                                    public virtual Serialization::IValueSerializable
{
public:
    using TValueInterface = std::remove_cvref_t<decltype(std::declval<const TObject&>().GetValue())>;
    using TInfo = std::remove_cvref_t<decltype(std::declval<const TObject&>().GetInfo())>;
    using IObserver = TIValueObserver<TValueInterface, TInfo>;

    // Takes the observer (may be null) as owned.
    ModelTypedValueDeSerializer(TObject* object, IObserver* observer)
        : ModelTypedValueSerializer<TObject>(object), m_object(object), m_observer(observer)
    {
    }
    ~ModelTypedValueDeSerializer() override { delete m_observer; }

    ModelTypedValueDeSerializer(const ModelTypedValueDeSerializer&) = delete;
    ModelTypedValueDeSerializer& operator=(const ModelTypedValueDeSerializer&) = delete;

    bool DeSerialize(const Serialization::IReadDataHolder& holder) override
    {
        const bool incremental = holder.IsIncremental();
        Serialization::CTypeDeSerializerTester probe;
        holder.ReadObject(probe);

        // An incremental state that holds only some values of the object, without its type, changes a
        // copy of the current value; the current value itself is never read into.
        TValueInterface* start = nullptr;
        if (probe.called && incremental && !(probe.hasIsNull && probe.isNull) && !probe.hasType)
            start = m_object->GetValue().Clone();

        if (m_observer)
            m_observer->SetObjectInfo(m_object->GetInfo());
        TValueInterface* value = start;
        Serialization::TRuntimeDeSerializer<TValueInterface> reader(&value, m_observer);
        const int32_t refusedBefore = CStoredCodeLoads::GetRefusedCount();
        const bool read = holder.ReadObject(reader);
        // A value that was refused the load of what it names is not taken: the object stays as it was.
        if (CStoredCodeLoads::GetRefusedCount() != refusedBefore)
        {
            if (value != start)
                delete value;
            delete start;
            return false;
        }
        if (read && value)
            m_object->SetValue(*value);  // the object keeps its own copy
        else if (!incremental)
            m_object->SetValue(TCaptureKind<TInfo>::GetDefault(m_object->GetInfo()));

        if (value != start)
            delete value;
        delete start;
        return read || incremental;
    }

private:
    TObject* m_object;      // not owned
    IObserver* m_observer;  // owned, may be null
};

// An object group's members with their metadata, under a persistency policy (may be null).
class CObjectsGroupContentValueSerializer : public virtual Serialization::IValueSerialize
{
public:
    CObjectsGroupContentValueSerializer(const IConstObjectsGroup* group, const IDataModelPersistencyPolicy* policy)
        : m_constGroup(group), m_policy(policy)
    {
    }

    bool Serialize(Serialization::IWriteDataHolder& holder) const override;

protected:
    const IConstObjectsGroup* m_constGroup;       // not owned
    const IDataModelPersistencyPolicy* m_policy;  // not owned
};

class CObjectsGroupContentValueDeSerializer : public CObjectsGroupContentValueSerializer,
                                              public virtual Serialization::IValueSerializable
{
public:
    CObjectsGroupContentValueDeSerializer(IObjectsGroup* group, const IDataModelPersistencyPolicy* policy);

    // A group absent from the stream has each member reset (complete stream) or kept (incremental).
    bool DeSerialize(const Serialization::IReadDataHolder& holder) override;

private:
    IObjectsGroup* m_group;  // not owned
};

}  // namespace Tarsk::DataModel

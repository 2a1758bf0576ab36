#pragma once
// Attribute sets stored as a list of name/value items, sorted by name so that the stored order does
// not depend on the hash map:
//     "namedValues" { "itemCount", "item0" { "name", "value" }, "item1" ... }

#include <cstring>

#include "core/CharString.h"
#include "core/DataStream.h"
#include "core/StdContainerSerializer.h"

namespace Tarsk::Containers
{
class IConstNamedAttributes;
class INamedAttributes;
}  // namespace Tarsk::Containers

namespace Tarsk::Serialization
{

// A name and a value, stored as "name" and "value". The value is any element type of the list
// serializers: a number, a text (CCharString) or a serializable object.
template <class T>
class TSerializableNamedValue : public virtual ISerializable
{
public:
    TSerializableNamedValue() : m_value() {}
    TSerializableNamedValue(const char* name, const T& value) : m_name(name), m_value(value) {}
    TSerializableNamedValue(const TSerializableNamedValue& other)
        : ISerialize(), IDeSerialize(), ISerializable(), m_name(other.m_name), m_value(other.m_value)
    {
    }
    TSerializableNamedValue& operator=(const TSerializableNamedValue& other)
    {
        m_name = other.m_name;
        m_value = other.m_value;
        return *this;
    }

    bool Serialize(IWriteDataStream& stream) const override
    {
        const bool name = stream.WriteString("name", m_name.GetCString());
        const bool value = WriteStreamItem(stream, "value", m_value);
        return name && value;
    }

    // Each value is taken only when read.
    bool DeSerialize(const IReadDataStream& stream) override
    {
        const bool name = ReadStreamItem(stream, "name", m_name);
        const bool value = ReadStreamItem(stream, "value", m_value);
        return (name && value) ? true : stream.IsIncremental();
    }

    const Core::CCharString& GetName() const { return m_name; }
    void SetName(const char* name) { m_name = name; }
    const T& GetValue() const { return m_value; }
    T& GetValue() { return m_value; }
    void SetValue(const T& value) { m_value = value; }

private:
    Core::CCharString m_name;
    T m_value;
};

// A name and a serializable object (not owned), stored as "name" and the nested object "value".
template <class T>
class TSerializableNamedPointer : public virtual ISerializable
{
public:
    TSerializableNamedPointer() = default;
    TSerializableNamedPointer(const char* name, T* object) : m_name(name), m_object(object) {}
    TSerializableNamedPointer(const TSerializableNamedPointer& other)
        : ISerialize(), IDeSerialize(), ISerializable(), m_name(other.m_name), m_object(other.m_object)
    {
    }
    TSerializableNamedPointer& operator=(const TSerializableNamedPointer& other)
    {
        m_name = other.m_name;
        m_object = other.m_object;
        return *this;
    }

    bool Serialize(IWriteDataStream& stream) const override
    {
        const bool name = stream.WriteString("name", m_name.GetCString());
        const bool value = m_object && stream.WriteObject("value", *m_object);
        return name && value;
    }

    bool DeSerialize(const IReadDataStream& stream) override
    {
        const bool name = ReadStreamItem(stream, "name", m_name);
        const bool value = m_object && stream.ReadObject("value", *m_object);
        return (name && value) ? true : stream.IsIncremental();
    }

    const Core::CCharString& GetName() const { return m_name; }
    T* GetObject() const { return m_object; }
    void SetObject(T* object) { m_object = object; }

private:
    Core::CCharString m_name;
    T* m_object = nullptr;
};

class CNamedAttributesSerializer : public virtual ISerialize
{
public:
    explicit CNamedAttributesSerializer(const Containers::IConstNamedAttributes* source) : m_source(source) {}
    bool Serialize(IWriteDataStream& stream) const override;

private:
    const Containers::IConstNamedAttributes* m_source;  // not owned
};

// Replaces the target's pairs by the stored ones. A failed read on a complete stream leaves the
// target empty and gives false; an incremental stream keeps the pairs it does not mention.
class CNamedAttributesDeSerializer : public virtual IDeSerialize
{
public:
    explicit CNamedAttributesDeSerializer(Containers::INamedAttributes* target) : m_target(target) {}
    bool DeSerialize(const IReadDataStream& stream) override;

private:
    Containers::INamedAttributes* m_target;  // not owned
};

// Both directions over one set.
class CSerializableNamedAttributes : public virtual ISerializable
{
public:
    explicit CSerializableNamedAttributes(Containers::INamedAttributes* attributes);
    bool Serialize(IWriteDataStream& stream) const override;
    bool DeSerialize(const IReadDataStream& stream) override;

private:
    CNamedAttributesSerializer m_serializer;
    CNamedAttributesDeSerializer m_deserializer;
};

}  // namespace Tarsk::Serialization

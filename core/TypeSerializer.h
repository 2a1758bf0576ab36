#pragma once
// Objects whose class is known only at run time (function objects, custom property values) are
// stored with their class id and created again through the object factory when read:
//     "isNull"  bool, true when there is no object (nothing else follows)
//     "type"    the class id
//     Base64("content" + class id)  the object's own values as a nested object

#include <cstring>
#include <string>

#include "core/Command.h"
#include "core/DataStream.h"
#include "core/ObjectsFactory.h"

namespace Tarsk::Serialization
{

class ITypeSerializable : public virtual ISerializable
{
public:
    // The class id (a static text, never freed by the caller).
    virtual const char* GetTypeId() const = 0;
};

// The name of an object's content: the Base64 text of "content" followed by the class id.
std::string GetTypeContentName(const char* typeId);

// Reads the content of an object stored under the type's content name, or under the plain name
// "content" when that fails.
bool ReadTypeContent(const IReadDataStream& stream, const char* typeId, IDeSerialize& object);

// Writes one object (or its absence). A plain value type, so that arrays of them serialize arrays
// of objects.
class CTypeSerializer : public virtual ISerialize
{
public:
    CTypeSerializer() = default;
    explicit CTypeSerializer(const ITypeSerializable* object) : m_object(object) {}
    CTypeSerializer(const CTypeSerializer& other) : ISerialize(), m_object(other.m_object) {}
    CTypeSerializer& operator=(const CTypeSerializer& other)
    {
        m_object = other.m_object;
        return *this;
    }

    bool Serialize(IWriteDataStream& stream) const override;

    const ITypeSerializable* GetObject() const { return m_object; }

private:
    const ITypeSerializable* m_object = nullptr;  // not owned
};

// Reads an object of run-time type into the caller's pointer variable. An object of the stored
// type already in the variable is read in place; otherwise a new one is created through the
// object factory as TInterface. The previous object is never freed here: its owner compares the
// pointer and frees it. The creation observer, when set, sees each new object before its content
// is read.
template <class TInterface>
class TRuntimeDeSerializer : public virtual IDeSerialize
{
public:
    TRuntimeDeSerializer(TInterface** target, Core::TIArgCommand<TInterface*>* observer = nullptr)
        : m_target(target), m_observer(observer)
    {
    }

    bool DeSerialize(const IReadDataStream& stream) override
    {
        if (!m_target)
            return false;
        const bool incremental = stream.IsIncremental();

        bool isNull = false;
        const bool hasIsNull = stream.ReadBool("isNull", isNull);
        if (hasIsNull && isNull)
        {
            *m_target = nullptr;
            return true;
        }
        if (!hasIsNull && !incremental)
            return false;

        TInterface* current = *m_target;
        char* type = nullptr;
        if (!stream.ReadString("type", type) || !type || !*type)
        {
            delete[] type;
            // Only an incremental stream may leave the type out, and only for an object in place.
            if (!incremental || !current || !current->GetTypeId())
                return false;
            return ReadTypeContent(stream, current->GetTypeId(), *current);
        }

        bool result = false;
        const char* currentType = current ? current->GetTypeId() : nullptr;
        if (currentType && std::strcmp(currentType, type) == 0)
            result = ReadTypeContent(stream, type, *current);
        else
        {
            auto* created = static_cast<TInterface*>(
                Runtime::CreateObjectOfType(type, Runtime::TTypeTraits<TInterface>::GetId()));
            if (created)
            {
                if (m_observer)
                    m_observer->Execute(created);
                result = ReadTypeContent(stream, type, *created);
                if (!result)
                {
                    delete created;
                    created = nullptr;
                }
            }
            *m_target = created;
        }
        delete[] type;
        return result;
    }

private:
    TInterface** m_target;
    Core::TIArgCommand<TInterface*>* m_observer;
};

}  // namespace Tarsk::Serialization

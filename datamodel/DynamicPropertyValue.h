#pragma once
// Values of custom properties: opaque structured values that answer their interfaces by id, compare
// themselves, clone themselves and are saved with their class id.

#include "core/DynamicObject.h"
#include "core/TypeSerializer.h"

namespace Tarsk::DataModel::Objects
{

class IDynamicPropertyValue : public virtual Runtime::IDynamicObject, public virtual Serialization::ITypeSerializable
{
public:
    static constexpr const char* kTypeId = "{DED55871-A4C3-4ccf-856E-9EBFB0637FD9}";
    static constexpr const char* kTypeName = "IDynamicPropertyValue";

    // A new value of the same class and content, owned by the caller.
    virtual IDynamicPropertyValue* Clone() const = 0;
    virtual bool IsEqual(const IDynamicPropertyValue& other) const = 0;
};

// The value of a custom property without content; saved custom properties without content are created
// again from its class id.
class CEmptyDynamicPropertyValue : public virtual IDynamicPropertyValue
{
public:
    static constexpr const char* kTypeId = "{161949FE-1A10-44e5-80F6-0B946CA65F5B}";
    static constexpr const char* kTypeName = "CEmptyDynamicPropertyValue";

    CEmptyDynamicPropertyValue() = default;
    ~CEmptyDynamicPropertyValue() override;

    // The object itself for its class id, null for any other id.
    void* GetInterface(const char* interfaceId) override;
    const void* GetConstInterface(const char* interfaceId) const override;
    IDynamicPropertyValue* Clone() const override;
    // True when the other value is an empty value too.
    bool IsEqual(const IDynamicPropertyValue& other) const override;
    const char* GetTypeId() const override { return kTypeId; }
    // Nothing to write or read.
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;
};

}  // namespace Tarsk::DataModel::Objects

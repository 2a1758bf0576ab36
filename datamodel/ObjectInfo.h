#pragma once
// The base descriptor of every model object, DSP input and output, and host parameter: a name, a comment,
// optional metadata and a change event.

#include <cstdint>

#include "core/CharString.h"
#include "core/EventProvider.h"
#include "core/Ownership.h"
#include "datamodel/NamedObjectsFactory.h"

namespace Tarsk::DataModel
{

class IConstObjectInfo
{
public:
    static constexpr const char* kTypeId = "{F72B56FD-F79E-4C90-9E81-D9C03EF13B48}";
    static constexpr const char* kTypeName = "IConstObjectInfo";

    // Never null.
    virtual const char* GetName() const = 0;
    virtual const char* GetComment() const = 0;
    // May be null; the descriptor keeps ownership.
    virtual const Runtime::IClonableNamedObjectsFactory* GetMetadata() const = 0;
    // Notified after every change of the descriptor; never null.
    virtual Core::IEventProvider* GetEventProvider() const = 0;
    virtual ~IConstObjectInfo() {}
};

class IObjectInfo : public virtual IConstObjectInfo
{
public:
    virtual void SetName(const char* name) = 0;
    virtual void SetComment(const char* comment) = 0;
    // Stores an owned clone (null stores null).
    virtual void SetMetadata(const Runtime::IClonableNamedObjectsFactory* metadata) = 0;
    // Name, comment and a metadata clone; one notification.
    virtual void CopyFrom(const IConstObjectInfo& source) = 0;
    // Name and comment only; one notification.
    virtual void CopyTextsFrom(const IConstObjectInfo& source) = 0;
    virtual void Assign(const IObjectInfo& source) = 0;
    // Names and comments equal byte for byte; nothing else is compared.
    virtual bool IsEqual(const IConstObjectInfo& other) const = 0;
};

// Every change notifies the change event synchronously: text setters always, copy operations once at
// their end.
class CObjectInfo : public virtual IObjectInfo
{
public:
    explicit CObjectInfo(const char* name = "", const char* comment = "",
                         const Runtime::IClonableNamedObjectsFactory* metadata = nullptr);
    CObjectInfo(const CObjectInfo& other);
    explicit CObjectInfo(const IConstObjectInfo& other);
    ~CObjectInfo() override;

    CObjectInfo& operator=(const CObjectInfo& other);

    const char* GetName() const override;
    const char* GetComment() const override;
    const Runtime::IClonableNamedObjectsFactory* GetMetadata() const override;
    Core::IEventProvider* GetEventProvider() const override;

    void SetName(const char* name) override;
    void SetComment(const char* comment) override;
    void SetMetadata(const Runtime::IClonableNamedObjectsFactory* metadata) override;
    void CopyFrom(const IConstObjectInfo& source) override;
    void CopyTextsFrom(const IConstObjectInfo& source) override;
    void Assign(const IObjectInfo& source) override;
    bool IsEqual(const IConstObjectInfo& other) const override;

    // Stores the object itself under the given flag (1: owned); the previous owned metadata is deleted
    // unless it is the same object. Notifies.
    void SetMetadata(const Runtime::IClonableNamedObjectsFactory* metadata, int32_t owned);

protected:
    // Helpers of the derived descriptors' copy operations; none of them notifies.
    void AssignWithoutNotify(const IConstObjectInfo& source);
    void CopyTextsWithoutNotify(const IConstObjectInfo& source);
    void SetMetadataWithoutNotify(const Runtime::IClonableNamedObjectsFactory* metadata);

    void NotifyChanged() const { m_changedEvent.Notify(); }

private:
    mutable Core::CEventProvider m_changedEvent;
    Core::CCharString m_name;
    Core::CCharString m_comment;
    Core::TOwnership<const Runtime::IClonableNamedObjectsFactory> m_metadata;
};

}  // namespace Tarsk::DataModel

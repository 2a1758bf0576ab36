#pragma once
// Decides from an object's metadata and the purpose of the current serialization whether the object's
// value and its metadata values are written and read.
//
// Metadata entries read (looked up by name as read-only model objects):
//   "persistent"    parameter: 0 means never saved nor restored; absent or any other value, saved.
//   "locked"        parameter: exactly 1 locks the object in its lock contexts.
//   "lock_context"  string: the ";"-separated contexts in which the lock applies; absent means "Preset".
// The context of a serialization is its "ApplicativeContext" text: "Preset" for preset files, "Undo" for
// the undo history, others set by their writers. So by default a locked object keeps its value when a
// preset loads, while the undo history still restores it.

namespace Tarsk::Containers
{
class IConstNamedAttributes;
}

namespace Tarsk::Runtime
{
class INamedObjectsFactory;
}

namespace Tarsk::DataModel::Objects
{
class CMTSharedMetadata;
}

namespace Tarsk::DataModel
{

class IConstObjectInfo;

class IDataModelPersistencyPolicy
{
public:
    // False only for the value "locked" when the object is locked in the context.
    virtual bool ShouldSerializeMetaDataValue(const Containers::IConstNamedAttributes* context,
                                              const Runtime::INamedObjectsFactory* metadata,
                                              const char* valueName) const = 0;
    virtual bool ShouldDeSerializeMetaDataValue(const Containers::IConstNamedAttributes* context,
                                                const Runtime::INamedObjectsFactory* metadata,
                                                const char* valueName) const = 0;
    // False only when "persistent" is 0; the context is not consulted.
    virtual bool ShouldSerializeValue(const Containers::IConstNamedAttributes* context,
                                      const IConstObjectInfo* info) const = 0;
    // False when "persistent" is 0, or when "locked" is 1 and the object is locked in the context.
    virtual bool ShouldDeSerializeValue(const Containers::IConstNamedAttributes* context,
                                        const IConstObjectInfo* info) const = 0;
    virtual ~IDataModelPersistencyPolicy() {}
};

class CDataModelPersistencyPolicy : public virtual IDataModelPersistencyPolicy
{
public:
    // The process-wide policy: created on first use, never destroyed.
    static CDataModelPersistencyPolicy& GetInstance();

    CDataModelPersistencyPolicy() = default;
    ~CDataModelPersistencyPolicy() override = default;

    bool ShouldSerializeMetaDataValue(const Containers::IConstNamedAttributes* context,
                                      const Runtime::INamedObjectsFactory* metadata,
                                      const char* valueName) const override;
    bool ShouldDeSerializeMetaDataValue(const Containers::IConstNamedAttributes* context,
                                        const Runtime::INamedObjectsFactory* metadata,
                                        const char* valueName) const override;
    bool ShouldSerializeValue(const Containers::IConstNamedAttributes* context,
                              const IConstObjectInfo* info) const override;
    bool ShouldDeSerializeValue(const Containers::IConstNamedAttributes* context,
                                const IConstObjectInfo* info) const override;

    // True when the context's "ApplicativeContext" is one of the metadata's lock contexts. Without
    // metadata, without a context, or without that text, nothing is locked.
    static bool IsLockedInContext(const Containers::IConstNamedAttributes* context,
                                  const Runtime::INamedObjectsFactory* metadata);

    // The answers above for a descriptor or a metadata item whose metadata is shared thread-safe metadata
    // without further stores, for a caller that holds its mutex already (the state serializers, which
    // hold it for the whole value): the same answers, without taking the mutex again.
    static bool ShouldSerializeSharedMetaDataValue(const Containers::IConstNamedAttributes* context,
                                                   const Objects::CMTSharedMetadata& metadata, const char* valueName);
    static bool ShouldSerializeSharedValue(const Objects::CMTSharedMetadata& metadata);
    static bool ShouldDeSerializeSharedValue(const Containers::IConstNamedAttributes* context,
                                             const Objects::CMTSharedMetadata& metadata);
};

}  // namespace Tarsk::DataModel

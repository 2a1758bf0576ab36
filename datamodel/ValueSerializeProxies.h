#pragma once
// Value serializers of an object that lives on another thread: each call runs the source serializer on
// the source thread, synchronously, and answers its result.

#include "core/Command.h"
#include "core/DataStream.h"
#include "core/ThreadInvoker.h"

namespace Tarsk::DataModel
{

class CValueDeSerializeProxy : public virtual Serialization::IValueDeSerialize
{
public:
    // Both borrowed.
    CValueDeSerializeProxy(Serialization::IValueDeSerialize* source, System::IThreadInvoker* sourceInvoker);
    ~CValueDeSerializeProxy() override;

    CValueDeSerializeProxy(const CValueDeSerializeProxy&) = delete;
    CValueDeSerializeProxy& operator=(const CValueDeSerializeProxy&) = delete;

    // False also when the source thread did not run the call.
    bool DeSerialize(const Serialization::IReadDataHolder& holder) override;

private:
    void Run();

    Serialization::IValueDeSerialize* m_source;  // not owned
    System::IThreadInvoker* m_sourceInvoker;     // not owned
    const Serialization::IReadDataHolder* m_holder = nullptr;
    bool m_result = false;
    Core::TCommand<CValueDeSerializeProxy> m_command;
};

class CValueSerializeProxy : public virtual Serialization::IValueSerialize
{
public:
    CValueSerializeProxy(const Serialization::IValueSerialize* source, System::IThreadInvoker* sourceInvoker);
    ~CValueSerializeProxy() override;

    CValueSerializeProxy(const CValueSerializeProxy&) = delete;
    CValueSerializeProxy& operator=(const CValueSerializeProxy&) = delete;

    bool Serialize(Serialization::IWriteDataHolder& holder) const override;

private:
    void Run();

    const Serialization::IValueSerialize* m_source;  // not owned
    System::IThreadInvoker* m_sourceInvoker;         // not owned
    mutable Serialization::IWriteDataHolder* m_holder = nullptr;
    mutable bool m_result = false;
    mutable Core::TCommand<CValueSerializeProxy> m_command;
};

// Reading and writing over the same source.
class CValueSerializableProxy : public virtual Serialization::IValueSerializable
{
public:
    CValueSerializableProxy(Serialization::IValueSerializable* source, System::IThreadInvoker* sourceInvoker);
    ~CValueSerializableProxy() override;

    bool Serialize(Serialization::IWriteDataHolder& holder) const override { return m_writer.Serialize(holder); }
    bool DeSerialize(const Serialization::IReadDataHolder& holder) override { return m_reader.DeSerialize(holder); }

private:
    CValueDeSerializeProxy m_reader;
    CValueSerializeProxy m_writer;
};

}  // namespace Tarsk::DataModel

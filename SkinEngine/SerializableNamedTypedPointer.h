#pragma once
// A named object of run-time type (a function, a custom-property value) in a saved state: "name" and
// "value", the value written as "isNull", "type" and its content. The object and its initialiser are
// shared between copies of the entry through reference-counted holders; an entry never changes the
// pointer inside a holder, it makes a new holder instead, so copies keep what they had.

#include <utility>

#include "core/Command.h"
#include "core/DataStream.h"
#include "core/NamedAttributesSerializer.h"
#include "core/Ownership.h"
#include "core/TypeSerializer.h"

namespace Tarsk::Serialization
{

template <class T>
class TSerializableNamedTypedPointer : public virtual ISerializable
{
public:
    using TInit = Core::TIArgCommand<T*>;
    using TValueHolder = Core::RefCountItem<T*, Core::OwnedPtr<T>>;
    using TInitHolder = Core::RefCountItem<TInit*, Core::OwnedPtr<TInit>>;

    TSerializableNamedTypedPointer() : m_value(new TValueHolder(nullptr)), m_init(new TInitHolder(nullptr)) {}
    // Takes the value and the initialiser (each may be null) as owned.
    TSerializableNamedTypedPointer(const char* name, T* value, TInit* init = nullptr)
        : m_name(name), m_value(new TValueHolder(value)), m_init(new TInitHolder(init))
    {
    }
    TSerializableNamedTypedPointer(const TSerializableNamedTypedPointer& other)
        : ISerialize(), IDeSerialize(), ISerializable(), m_name(other.m_name), m_value(other.m_value),
          m_init(other.m_init)
    {
        if (m_value)
            m_value->AddRef();
        if (m_init)
            m_init->AddRef();
    }
    TSerializableNamedTypedPointer(TSerializableNamedTypedPointer&& other) noexcept
        : ISerialize(), IDeSerialize(), ISerializable(), m_name(std::move(other.m_name)),
          m_value(std::exchange(other.m_value, nullptr)), m_init(std::exchange(other.m_init, nullptr))
    {
    }
    TSerializableNamedTypedPointer& operator=(const TSerializableNamedTypedPointer& other)
    {
        if (this != &other)
        {
            if (other.m_value)
                other.m_value->AddRef();
            if (other.m_init)
                other.m_init->AddRef();
            ReleaseHolders();
            m_name = other.m_name;
            m_value = other.m_value;
            m_init = other.m_init;
        }
        return *this;
    }
    TSerializableNamedTypedPointer& operator=(TSerializableNamedTypedPointer&& other) noexcept
    {
        if (this != &other)
        {
            ReleaseHolders();
            m_name = std::move(other.m_name);
            m_value = std::exchange(other.m_value, nullptr);
            m_init = std::exchange(other.m_init, nullptr);
        }
        return *this;
    }
    ~TSerializableNamedTypedPointer() override { ReleaseHolders(); }

    const Core::CCharString& GetName() const { return m_name; }
    void SetName(const char* name) { m_name = name; }

    T* GetValue() const { return m_value ? m_value->Get() : nullptr; }
    TInit* GetInit() const { return m_init ? m_init->Get() : nullptr; }
    // Take the object as owned, in a holder of its own unless it is the one already held.
    void SetValue(T* value) { Replace(m_value, value); }
    void SetInit(TInit* init) { Replace(m_init, init); }

    // How many entries share the value holder (for tests and diagnostics).
    int32_t GetValueShareCount() const { return m_value ? m_value->GetRefCount() : 0; }

    bool Serialize(IWriteDataStream& stream) const override
    {
        const bool name = stream.WriteString("name", m_name.GetCString());
        CTypeSerializer writer(GetValue());
        const bool value = stream.WriteObject("value", writer);
        return name && value;
    }

    bool DeSerialize(const IReadDataStream& stream) override
    {
        const bool incremental = stream.IsIncremental();
        const bool name = ReadStreamItem(stream, "name", m_name);
        T* const current = GetValue();
        T* value = current;
        TRuntimeDeSerializer<T> reader(&value, GetInit());
        const bool read = stream.ReadObject("value", reader);
        if (!read && !incremental)
            value = nullptr;
        if (value != current)
            SetValue(value);
        return (name && read) ? true : incremental;
    }

private:
    template <class THolder, class TPointer>
    static void Replace(THolder*& holder, TPointer* pointer)
    {
        if (holder && holder->Get() == pointer)
            return;
        auto* replacement = new THolder(pointer);
        if (holder)
            holder->Release();
        holder = replacement;
    }

    void ReleaseHolders()
    {
        if (m_value)
            m_value->Release();
        if (m_init)
            m_init->Release();
        m_value = nullptr;
        m_init = nullptr;
    }

    Core::CCharString m_name;
    TValueHolder* m_value;  // shared; null only in a moved-from entry
    TInitHolder* m_init;    // shared; null only in a moved-from entry
};

}  // namespace Tarsk::Serialization

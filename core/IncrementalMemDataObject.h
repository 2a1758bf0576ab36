#pragma once
// In-memory snapshots for undo chains. A snapshot is written against a base (the snapshot taken
// before it): a value written equal to the base's value of the same name is not stored again but
// shares the base's record, counted by reference. A snapshot therefore holds every name of a state
// but costs memory only for what changed, and knows after writing whether it differs from its base.
// Two neighbouring snapshots give their difference, which reads as an incremental stream when it
// leaves anything out.

#include <cstdint>
#include <string>

#include <boost/unordered_map.hpp>

#include "core/DataStream.h"
#include "core/EventProvider.h"
#include "core/StringHash.h"

namespace Tarsk::Serialization
{

class CIncrementalMemDataObject;

// One value cell of a snapshot. Kinds and sizes are those of CDataBuffer; an object value is a
// nested snapshot.
class CIncrementalDataBuffer final
{
public:
    CIncrementalDataBuffer(uint64_t size, const Containers::IConstNamedAttributes* context);
    ~CIncrementalDataBuffer();

    CIncrementalDataBuffer(const CIncrementalDataBuffer&) = delete;
    CIncrementalDataBuffer& operator=(const CIncrementalDataBuffer&) = delete;

    bool ReadBool(bool& value) const;
    bool ReadInt(int32_t& value) const;
    bool ReadInt64(int64_t& value) const;
    bool ReadFloat(float& value) const;
    bool ReadDouble(double& value) const;
    bool ReadString(char*& text) const;
    // Writes the count even when the read fails (0 then).
    bool ReadData(void*& data, int32_t& size) const;
    bool ReadAllocatedData(void*& data, uint64_t& size) const;
    bool ReadDataIntoBuffer(void* buffer, uint64_t& length) const;
    bool ReadObject(IDeSerialize& reader) const;

    bool WriteBool(const bool& value);
    bool WriteInt(const int32_t& value);
    bool WriteInt64(const int64_t& value);
    bool WriteFloat(const float& value);
    bool WriteDouble(const double& value);
    bool WriteString(const char* text);
    bool WriteData(const void* data, uint64_t size);
    // Writes a new nested snapshot whose base is the object held by baseValue (when it holds one);
    // unchanged tells whether the nested snapshot equals that base. Returns the writer's result.
    bool WriteObject(const ISerialize& writer, const CIncrementalDataBuffer* baseValue, bool& unchanged);

    // Equality with a value of the same kind. Numbers compare numerically, except that NaN equals
    // NaN, so that a state holding NaN is not seen as changed on every save.
    bool IsEqual(const bool& value) const;
    bool IsEqual(const int32_t& value) const;
    bool IsEqual(const int64_t& value) const;
    bool IsEqual(const float& value) const;
    bool IsEqual(const double& value) const;
    bool IsEqual(const char* text) const;
    bool IsEqual(const void* data, uint64_t size) const;
    // Kind, size and bytes; object values are equal only when they are the same object.
    bool IsEqual(const CIncrementalDataBuffer& other) const;

    CIncrementalMemDataObject* GetObject() const { return m_object; }
    int32_t GetKind() const { return m_kind; }
    uint64_t GetSize() const { return m_size; }
    // Adopts an object as this cell's storage; frees nothing.
    void SetObject(CIncrementalMemDataObject* object, uint64_t size, int32_t kind);

private:
    void FreeStorage();
    template <class T>
    bool WriteScalar(int32_t kind, const T& value);
    template <class T>
    bool ReadScalar(int32_t kind, T& value) const;

    uint64_t m_size;
    int32_t m_kind;
    uint8_t* m_bytes = nullptr;
    CIncrementalMemDataObject* m_object = nullptr;
    const Containers::IConstNamedAttributes* m_context;
};

// A stored value shared by every snapshot level that holds it.
struct CSharedIncrementalValue
{
    Core::CEventProvider changed;  // notified after every change of count
    CIncrementalDataBuffer* holder = nullptr;
    int32_t count = 0;
};

class CIncrementalMemDataObject : public virtual IReadWriteDataStream
{
public:
    // A snapshot written against base (null for none).
    CIncrementalMemDataObject(const CIncrementalMemDataObject* base, bool incremental,
                              const Containers::IConstNamedAttributes* context);
    // No base, not incremental: the form that receives differences.
    explicit CIncrementalMemDataObject(const Containers::IConstNamedAttributes* context = nullptr);
    ~CIncrementalMemDataObject() override;

    CIncrementalMemDataObject(const CIncrementalMemDataObject&) = delete;
    CIncrementalMemDataObject& operator=(const CIncrementalMemDataObject&) = delete;

    // This level's own flag; nested levels answer theirs.
    bool IsIncremental() const override;
    // Reads look in this level's own table only: a snapshot holds every name of its state.
    bool ReadBool(const char* name, bool& value) const override;
    bool ReadInt(const char* name, int32_t& value) const override;
    bool ReadInt64(const char* name, int64_t& value) const override;
    bool ReadFloat(const char* name, float& value) const override;
    bool ReadDouble(const char* name, double& value) const override;
    bool ReadString(const char* name, char*& text) const override;
    bool ReadData(const char* name, void*& data, int32_t& size) const override;
    bool ReadData(const char* name, void*& data, uint64_t& size) const override;
    bool ReadObject(const char* name, IDeSerialize& reader) const override;
    bool ReadData(const char* name, void* buffer, uint64_t& length) const override;
    const Containers::IConstNamedAttributes* GetContext() const override;

    virtual bool HasValue(const char* name) const;

    bool WriteBool(const char* name, const bool& value) override;
    bool WriteInt(const char* name, const int32_t& value) override;
    bool WriteInt64(const char* name, const int64_t& value) override;
    bool WriteFloat(const char* name, const float& value) override;
    bool WriteDouble(const char* name, const double& value) override;
    bool WriteString(const char* name, const char* text) override;
    bool WriteData(const char* name, const void* data, uint64_t size) override;
    bool WriteObject(const char* name, const ISerialize& writer) override;

    virtual void Clear();
    // True in every case.
    virtual bool RemoveValue(const char* name);

    const CIncrementalMemDataObject* GetBase() const { return m_base; }
    void SetBase(const CIncrementalMemDataObject* base);
    // True when every value written since construction (or ResetUnchanged) shares the base's
    // record and no name of the base was left out. Consults the base, which must still exist.
    bool IsUnchanged() const;
    void ResetUnchanged();

    // Fills result with the values of target that this object does not share, as target has
    // them; result reads as incremental when anything was left out. False, and result untouched,
    // unless one of the two is the other's base.
    bool GetDifferences(const CIncrementalMemDataObject& target, CIncrementalMemDataObject& result) const;

    int32_t GetCount() const { return static_cast<int32_t>(m_values.size()); }
    // The shared record of a name; null when absent.
    const CSharedIncrementalValue* GetRecord(const char* name) const;

private:
    using CValueMap = boost::unordered_map<std::string, CSharedIncrementalValue*, CoreUtilities::CStdStringHash,
                                           CoreUtilities::CStdStringEquals>;

    CSharedIncrementalValue* Find(const char* name) const;
    template <class TEqual, class TWrite>
    bool WritePlain(const char* name, TEqual isEqual, TWrite write);
    void Insert(const char* name, CSharedIncrementalValue* record);
    static CSharedIncrementalValue* NewRecord(const Containers::IConstNamedAttributes* context);
    static void Share(CSharedIncrementalValue* record);
    static void Release(CSharedIncrementalValue* record);
    void FillDifferences(const CIncrementalMemDataObject& target, CIncrementalMemDataObject& result) const;

    const CIncrementalMemDataObject* m_base;  // not owned
    CValueMap m_values;                       // each entry holds one count of its record
    bool m_unchanged;
    bool m_incremental;
    const Containers::IConstNamedAttributes* m_context;
};

}  // namespace Tarsk::Serialization

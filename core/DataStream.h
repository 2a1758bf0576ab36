#pragma once

#include <cstdint>

namespace Tarsk::Containers {
class IConstNamedAttributes;
}

namespace Tarsk::Serialization {

class IWriteDataStream;
class IReadDataStream;
class IWriteDataHolder;
class IReadDataHolder;

// Context key that tells serializers why they run ("Preset", "Undo", ...).
inline constexpr const char* kApplicativeContext = "ApplicativeContext";

class ISerialize {
public:
    virtual bool Serialize(IWriteDataStream& stream) const = 0;
    virtual ~ISerialize() = default;
};

class IDeSerialize {
public:
    virtual bool DeSerialize(const IReadDataStream& stream) = 0;
    virtual ~IDeSerialize() = default;
};

class ISerializable : public virtual ISerialize, public virtual IDeSerialize {};

// The read side of a set of named values and nested objects. A read that fails
// returns false and leaves its outputs alone (see each medium for the few
// exceptions). Allocated outputs are new[] blocks that the caller frees.
class IReadDataStream {
public:
    // True when the stream holds only part of an object's values, so that an
    // absent value means "unchanged" rather than "lost".
    virtual bool IsIncremental() const = 0;
    virtual bool ReadBool(const char* name, bool& value) const = 0;
    virtual bool ReadInt(const char* name, int32_t& value) const = 0;
    virtual bool ReadInt64(const char* name, int64_t& value) const = 0;
    virtual bool ReadFloat(const char* name, float& value) const = 0;
    virtual bool ReadDouble(const char* name, double& value) const = 0;
    virtual bool ReadString(const char* name, char*& text) const = 0;
    virtual bool ReadData(const char* name, void*& data, int32_t& size) const = 0;
    virtual bool ReadData(const char* name, void*& data, uint64_t& size) const = 0;
    // Runs the reader on the nested object; false without calling it when
    // there is none.
    virtual bool ReadObject(const char* name, IDeSerialize& reader) const = 0;
    // Copies into a caller buffer: a null buffer asks for the size; a buffer
    // that is too small gets the needed size in length and false.
    virtual bool ReadData(const char* name, void* buffer, uint64_t& length) const = 0;
    virtual const Containers::IConstNamedAttributes* GetContext() const = 0;
    virtual ~IReadDataStream() = default;

    // A void* lvalue matches both the allocating and the buffer form of the
    // 64-bit ReadData; these pick one explicitly.
    bool ReadAllocatedData(const char* name, void*& data, uint64_t& size) const {
        using Allocating = bool (IReadDataStream::*)(const char*, void*&, uint64_t&) const;
        return (this->*static_cast<Allocating>(&IReadDataStream::ReadData))(name, data, size);
    }
    bool ReadDataIntoBuffer(const char* name, void* buffer, uint64_t& length) const {
        return ReadData(name, static_cast<void*>(buffer), length);
    }
};

class IWriteDataStream {
public:
    virtual bool WriteBool(const char* name, const bool& value) = 0;
    virtual bool WriteInt(const char* name, const int32_t& value) = 0;
    virtual bool WriteInt64(const char* name, const int64_t& value) = 0;
    virtual bool WriteFloat(const char* name, const float& value) = 0;
    virtual bool WriteDouble(const char* name, const double& value) = 0;
    virtual bool WriteString(const char* name, const char* text) = 0;
    virtual bool WriteData(const char* name, const void* data, uint64_t size) = 0;
    // Creates the nested object (replacing any value of that name) and runs
    // the writer on it.
    virtual bool WriteObject(const char* name, const ISerialize& writer) = 0;
    virtual const Containers::IConstNamedAttributes* GetContext() const = 0;
    virtual ~IWriteDataStream() = default;
};

// Reads a number that may be missing: a full (non-incremental) read sets a missing one to the fallback, an
// incremental read leaves it alone. True when the stream held it.
inline bool ReadDoubleOrDefault(const IReadDataStream& stream, const char* name, double& value, double fallback)
{
    if (stream.ReadDouble(name, value))
        return true;
    if (!stream.IsIncremental())
        value = fallback;
    return false;
}

class IReadWriteDataStream : public virtual IReadDataStream, public virtual IWriteDataStream {
public:
    // Both sides answer the same context; declared once more so that a call
    // through this interface is not ambiguous.
    const Containers::IConstNamedAttributes* GetContext() const override = 0;
};

// One nameless value.
class IReadDataHolder {
public:
    virtual bool IsIncremental() const = 0;
    virtual bool ReadBool(bool& value) const = 0;
    virtual bool ReadInt(int32_t& value) const = 0;
    virtual bool ReadInt64(int64_t& value) const = 0;
    virtual bool ReadFloat(float& value) const = 0;
    virtual bool ReadDouble(double& value) const = 0;
    virtual bool ReadString(char*& text) const = 0;
    virtual bool ReadData(void*& data, int32_t& size) const = 0;
    virtual bool ReadData(void*& data, uint64_t& size) const = 0;
    virtual bool ReadObject(IDeSerialize& reader) const = 0;
    virtual const Containers::IConstNamedAttributes* GetContext() const = 0;
    virtual ~IReadDataHolder() = default;
};

class IWriteDataHolder {
public:
    virtual bool WriteBool(const bool& value) = 0;
    virtual bool WriteInt(const int32_t& value) = 0;
    virtual bool WriteInt64(const int64_t& value) = 0;
    virtual bool WriteFloat(const float& value) = 0;
    virtual bool WriteDouble(const double& value) = 0;
    virtual bool WriteString(const char* text) = 0;
    virtual bool WriteData(const void* data, uint64_t size) = 0;
    virtual bool WriteObject(const ISerialize& writer) = 0;
    virtual ~IWriteDataHolder() = default;
};

class IReadWriteDataHolder : public virtual IReadDataHolder, public virtual IWriteDataHolder {};

class IValueSerialize {
public:
    virtual bool Serialize(IWriteDataHolder& holder) const = 0;
    virtual ~IValueSerialize() = default;
};

class IValueDeSerialize {
public:
    virtual bool DeSerialize(const IReadDataHolder& holder) = 0;
    virtual ~IValueDeSerialize() = default;
};

class IValueSerializable : public virtual IValueSerialize, public virtual IValueDeSerialize {};

// Ids under which dynamic objects register the value serializers.
inline constexpr const char* kIValueSerializeId = "{953AB8FA-6848-432F-8E73-D4F694BF659F}";
inline constexpr const char* kIValueDeSerializeId = "{D1F0A0F3-3AD5-4A22-8010-78E0372FD076}";
inline constexpr const char* kIValueSerializableId = "{4D6801CB-A793-4C49-ABD4-A1DC158287FA}";

} // namespace Tarsk::Serialization

#pragma once
// The host's own implementations of the small VST3 objects it hands to plug-ins: ids, event lists, parameter
// change lists, memory streams, messages and attribute lists, and the UTF-16 text conversions.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hosting/vst3/VST3Interfaces.h"

namespace Tarsk::Audio::VST3Host
{

// The reference count and FUnknown answers shared by the host's VST3 objects: a count of 1 at creation (the
// creator's reference); the release that reaches 0 deletes the object.
class VST3FUnknown
{
public:
    VST3FUnknown() = default;
    VST3FUnknown(const VST3FUnknown&) = delete;
    VST3FUnknown& operator=(const VST3FUnknown&) = delete;
    virtual ~VST3FUnknown() = default;

    Steinberg::uint32 AddRef() { return static_cast<Steinberg::uint32>(++m_refCount); }
    Steinberg::uint32 Release();
    int32_t GetRefCount() const { return m_refCount.load(); }

private:
    std::atomic<int32_t> m_refCount{1};
};

#define TARSK_VST3_REFCOUNT_METHODS                                              \
    Steinberg::uint32 addRef() override { return VST3FUnknown::AddRef(); }      \
    Steinberg::uint32 release() override { return VST3FUnknown::Release(); }

// UTF-16 text of at most maxChars code units (stopping at a terminator) as UTF-8; invalid surrogates become
// U+FFFD.
std::string UTF16ToUTF8(const char16_t* text, int32_t maxChars = 128);
// UTF-8 text into a terminated UTF-16 buffer of capacity code units; truncated on a whole character. Invalid
// bytes become U+FFFD. A null text gives the empty string.
void UTF8ToUTF16(const char* text, char16_t* buffer, int32_t capacity);
std::u16string UTF8ToUTF16(const char* text);

}  // namespace Tarsk::Audio::VST3Host

namespace Steinberg
{

// A 16-byte class or interface id.
class FUID
{
public:
    FUID();
    FUID(uint32 l1, uint32 l2, uint32 l3, uint32 l4);
    explicit FUID(const TUID uid);

    // A new random id (version 4 form); false when no random source could be read.
    bool generate();
    bool isValid() const;
    bool operator==(const FUID& other) const;
    bool operator!=(const FUID& other) const { return !(*this == other); }
    bool operator<(const FUID& other) const;

    uint32 getLong1() const { return Word(0); }
    uint32 getLong2() const { return Word(1); }
    uint32 getLong3() const { return Word(2); }
    uint32 getLong4() const { return Word(3); }

    // 32 hexadecimal digits (upper case) without separators, terminated: the buffer holds 33 chars.
    void toString(char8* string) const;
    // Reads 32 hexadecimal digits; false (id unchanged) for anything else.
    bool fromString(const char8* string);
    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" form, the buffer holds 39 chars.
    void toRegistryString(char8* string) const;
    void toTUID(TUID result) const;
    const TUID& toTUID() const { return m_data; }

private:
    uint32 Word(int index) const;
    TUID m_data;
};

// An IBStream over a growable block of memory, or over a part of a shared buffer that it only reads.
class MemoryStream : public IBStream, public Tarsk::Audio::VST3Host::VST3FUnknown
{
public:
    MemoryStream();
    // A stream that reads a copy of the data.
    MemoryStream(const void* data, TSize size);
    // A stream that reads size bytes at offset of the buffer, which it shares (no copy of a large file's
    // part; the buffer lives as long as any stream the plug-in keeps) and never writes. An offset and size
    // outside the buffer give an empty stream.
    MemoryStream(std::shared_ptr<const std::vector<char>> buffer, TSize offset, TSize size);

    tresult queryInterface(const TUID iid, void** obj) override;
    TARSK_VST3_REFCOUNT_METHODS
    tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override;
    tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
    tresult seek(int64 pos, int32 mode, int64* result) override;
    tresult tell(int64* pos) override;

    const char* getData() const { return m_shared ? m_view : m_data.data(); }
    TSize getSize() const { return m_shared ? m_viewSize : static_cast<TSize>(m_data.size()); }
    // Truncates or zero-fills; the position stays unless it lies beyond the new end.
    void setSize(TSize size);

private:
    std::vector<char> m_data;
    std::shared_ptr<const std::vector<char>> m_shared;
    const char* m_view = nullptr;
    TSize m_viewSize = 0;
    TSize m_position = 0;
};

// Refuses data larger than this, as no plug-in state is anywhere near it.
constexpr TSize kMaxMemoryStreamSize = TSize(1) << 31;

namespace Vst
{

// A fixed-capacity event list: adding beyond the capacity fails, nothing is allocated after construction.
class EventList : public IEventList, public Tarsk::Audio::VST3Host::VST3FUnknown
{
public:
    explicit EventList(int32 maxSize = 2048);

    tresult queryInterface(const TUID iid, void** obj) override;
    TARSK_VST3_REFCOUNT_METHODS
    int32 getEventCount() override { return m_count; }
    tresult getEvent(int32 index, Event& e) override;
    tresult addEvent(Event& e) override;

    void clear() { m_count = 0; }
    int32 getMaxSize() const { return static_cast<int32>(m_events.size()); }
    Event* getEventByIndex(int32 index) { return index >= 0 && index < m_count ? &m_events[index] : nullptr; }

private:
    std::vector<Event> m_events;
    int32 m_count = 0;
};

// The points of one parameter in a block. Its room is reserved beforehand; a point beyond it replaces the
// last point, so that the latest value still arrives.
class ParameterValueQueue : public IParamValueQueue, public Tarsk::Audio::VST3Host::VST3FUnknown
{
public:
    explicit ParameterValueQueue(ParamID id = kNoParamId, int32 room = 16);

    tresult queryInterface(const TUID iid, void** obj) override;
    TARSK_VST3_REFCOUNT_METHODS
    ParamID getParameterId() override { return m_id; }
    int32 getPointCount() override { return m_count; }
    tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) override;
    tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) override;

    void setParamID(ParamID id) { m_id = id; }
    void clear() { m_count = 0; }

private:
    struct Point
    {
        int32 offset;
        ParamValue value;
    };
    ParamID m_id;
    std::vector<Point> m_points;
    int32 m_count = 0;
};

// The changes of a block: a fixed number of queues, handed out in order of first use.
class ParameterChanges : public IParameterChanges, public Tarsk::Audio::VST3Host::VST3FUnknown
{
public:
    explicit ParameterChanges(int32 maxParameters = 0);
    ~ParameterChanges() override;

    tresult queryInterface(const TUID iid, void** obj) override;
    TARSK_VST3_REFCOUNT_METHODS
    int32 getParameterCount() override { return m_usedCount; }
    IParamValueQueue* getParameterData(int32 index) override;
    // The queue of the id, the one already in use or the next free one; null when all are taken.
    IParamValueQueue* addParameterData(const ParamID& id, int32& index) override;

    // Empties every queue in use.
    void clearQueue();
    int32 getMaxParameters() const { return static_cast<int32>(m_queues.size()); }

private:
    std::vector<ParameterValueQueue*> m_queues;
    int32 m_usedCount = 0;
};

// The attributes of a message: integers, floats, UTF-16 strings and binary blocks by name.
class HostAttributeList : public IAttributeList, public Tarsk::Audio::VST3Host::VST3FUnknown
{
public:
    HostAttributeList() = default;

    tresult queryInterface(const TUID iid, void** obj) override;
    TARSK_VST3_REFCOUNT_METHODS
    tresult setInt(AttrID id, int64 value) override;
    tresult getInt(AttrID id, int64& value) override;
    tresult setFloat(AttrID id, double value) override;
    tresult getFloat(AttrID id, double& value) override;
    tresult setString(AttrID id, const TChar* string) override;
    // Copies at most sizeInBytes bytes, always terminated; kResultFalse when the attribute is missing.
    tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) override;
    tresult setBinary(AttrID id, const void* data, uint32 sizeInBytes) override;
    tresult getBinary(AttrID id, const void*& data, uint32& sizeInBytes) override;

private:
    enum class Kind
    {
        Int,
        Float,
        String,
        Binary
    };
    struct Attribute
    {
        Kind kind = Kind::Int;
        int64 intValue = 0;
        double floatValue = 0;
        std::u16string stringValue;
        std::vector<char> binaryValue;
    };
    std::map<std::string, Attribute> m_attributes;
};

// A message between a plug-in's component and controller, with its own attribute list.
class HostMessage : public IMessage, public Tarsk::Audio::VST3Host::VST3FUnknown
{
public:
    HostMessage();
    ~HostMessage() override;

    tresult queryInterface(const TUID iid, void** obj) override;
    TARSK_VST3_REFCOUNT_METHODS
    FIDString getMessageID() override { return m_hasId ? m_id.c_str() : nullptr; }
    void setMessageID(FIDString id) override;
    IAttributeList* getAttributes() override { return m_attributes; }

private:
    std::string m_id;
    bool m_hasId = false;
    HostAttributeList* m_attributes;
};

}  // namespace Vst
}  // namespace Steinberg

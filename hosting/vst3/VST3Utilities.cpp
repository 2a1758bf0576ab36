/*
 * Supplies the host's side of the VST3 interfaces, along with text conversion and class ids.
 * Streams, event lists, parameter changes, attributes and messages are reference counted:
 * queryInterface adds a reference the caller has to release, and VST3FUnknown deletes the object
 * with the last one. The event list and the parameter queues get their room when they are made and
 * reuse it through counters of used entries, so filling them does not enlarge them. Failures are
 * told through result codes, and the text converters put a replacement character where input is
 * malformed.
 */
#include "hosting/vst3/VST3Utilities.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace Tarsk::Audio::VST3Host
{

// Out of line: inlined into the release of a class that derives from an interface first, g++ takes the
// deletion through this base for a deletion of memory it did not allocate.
Steinberg::uint32 VST3FUnknown::Release()
{
    // The new count is held in a local because the member is gone once the object has deleted
    // itself.
    const int32_t count = --m_refCount;
    if (count == 0)
        delete this;
    return static_cast<Steinberg::uint32>(count);
}

namespace
{
constexpr char32_t kReplacement = 0xFFFD;

// Picks the shortest form for the code point and puts six bits in each byte after the first.
// U+20AC takes the three-byte branch: E0 | 2, 80 | 2, 80 | 2C, which is E2 82 AC. Surrogates are
// not tested here; UTF16ToUTF8 has replaced lone ones before.
void AppendUTF8(std::string& out, char32_t c)
{
    if (c < 0x80)
        out += static_cast<char>(c);
    else if (c < 0x800)
    {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The next code point of UTF-8 text; advances past it. A malformed sequence gives one replacement.
char32_t NextCodePoint(const unsigned char*& p)
{
    // The caller must have seen that *p is not the terminator, since this steps past the byte
    // without looking.
    const unsigned char lead = *p++;
    if (lead < 0x80)
        return lead;
    int extra;
    char32_t c;
    char32_t minimum;
    // The minimum is the smallest code point that needs this length; it serves the test for
    // overlong forms below.
    if ((lead & 0xE0) == 0xC0)
        extra = 1, c = lead & 0x1F, minimum = 0x80;
    else if ((lead & 0xF0) == 0xE0)
        extra = 2, c = lead & 0x0F, minimum = 0x800;
    else if ((lead & 0xF8) == 0xF0)
        extra = 3, c = lead & 0x07, minimum = 0x10000;
    else
        return kReplacement;
    const unsigned char* q = p;
    for (int i = 0; i < extra; ++i, ++q)
    {
        // The terminator is no continuation byte either, so a sequence cut off by the end of the
        // text stops here without reading on. p still stands just behind the lead byte, and what
        // follows is decoded afresh: E2 82 41 gives a replacement for E2, another for 82, then
        // "A".
        if ((*q & 0xC0) != 0x80)
            return kReplacement;
        c = (c << 6) | (*q & 0x3F);
    }
    p = q;
    // Refuses overlong forms, values beyond Unicode and encoded surrogates. The bytes are already
    // consumed, so C0 80, which would decode to 0, gives one replacement for both.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return kReplacement;
    return c;
}
}  // namespace

// maxChars counts 16-bit units, not characters. Reading ends there or at a zero unit, whichever
// comes first, so a full fixed-size buffer needs no terminator.
std::string UTF16ToUTF8(const char16_t* text, int32_t maxChars)
{
    std::string out;
    if (!text)
        return out;
    for (int32_t i = 0; i < maxChars && text[i] != 0; ++i)
    {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF)
        {
            // The second half must lie within maxChars as well; a pair cut by the limit becomes
            // one replacement.
            if (i + 1 < maxChars && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            }
            else
                c = kReplacement;
        }
        else if (c >= 0xDC00 && c <= 0xDFFF)
            c = kReplacement;
        AppendUTF8(out, c);
    }
    return out;
}

// Cuts the text to fit and terminates it whenever there is a buffer with room for one unit; null
// text gives an empty string.
void UTF8ToUTF16(const char* text, char16_t* buffer, int32_t capacity)
{
    if (!buffer || capacity < 1)
        return;
    int32_t n = 0;
    if (text)
    {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
        while (*p)
        {
            const char32_t c = NextCodePoint(p);
            const int32_t units = c >= 0x10000 ? 2 : 1;
            // One unit is kept for the terminator, and a surrogate pair goes in whole or not at
            // all. With a capacity of 4, "ab" followed by U+1F600 would need 2 + 2 units where 3
            // are free, so the result is "ab".
            if (n + units > capacity - 1)
                break;
            if (units == 2)
            {
                // Splits the value above 0x10000 into its upper and lower ten bits: 0x1F600 leaves
                // 0xF600, which gives D83D and DE00.
                buffer[n++] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
                buffer[n++] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            }
            else
                buffer[n++] = static_cast<char16_t>(c);
        }
    }
    buffer[n] = 0;
}

// The same decoding into a string that grows, so nothing is cut off.
std::u16string UTF8ToUTF16(const char* text)
{
    std::u16string out;
    if (!text)
        return out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p)
    {
        const char32_t c = NextCodePoint(p);
        if (c >= 0x10000)
        {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        else
            out += static_cast<char16_t>(c);
    }
    return out;
}

}  // namespace Tarsk::Audio::VST3Host

namespace Steinberg
{


// ---- FUID

FUID::FUID() { std::memset(m_data, 0, sizeof(m_data)); }

// Goes through IID16 so that the four words get the same byte layout as the interface ids.
FUID::FUID(uint32 l1, uint32 l2, uint32 l3, uint32 l4)
{
    const IID16 id(l1, l2, l3, l4);
    std::memcpy(m_data, id.bytes, sizeof(m_data));
}

FUID::FUID(const TUID uid) { std::memcpy(m_data, uid, sizeof(m_data)); }

// Leaves the id as it was when the random bytes cannot be read in full.
bool FUID::generate()
{
    std::ifstream random("/dev/urandom", std::ios::binary);
    char bytes[16];
    if (!random.read(bytes, sizeof(bytes)))
        return false;
    // These two bytes carry the marks of a random UUID: version 4 in the high half of byte 6, the
    // variant in the top two bits of byte 8. The other 122 bits stay random.
    bytes[6] = static_cast<char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<char>((bytes[8] & 0x3F) | 0x80);
    std::memcpy(m_data, bytes, sizeof(m_data));
    return true;
}

// One non-zero byte is enough; a default-constructed id, being all zeros, is not valid.
bool FUID::isValid() const
{
    for (char c : m_data)
        if (c != 0)
            return true;
    return false;
}

bool FUID::operator==(const FUID& other) const { return std::memcmp(m_data, other.m_data, 16) == 0; }
bool FUID::operator<(const FUID& other) const { return std::memcmp(m_data, other.m_data, 16) < 0; }

// Reads four bytes with the highest first, so 01 23 45 67 gives 0x01234567. The index must be 0 to
// 3. Going through unsigned char keeps bytes from 80 up from spreading their sign into the word.
uint32 FUID::Word(int index) const
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(m_data) + index * 4;
    return (uint32(p[0]) << 24) | (uint32(p[1]) << 16) | (uint32(p[2]) << 8) | uint32(p[3]);
}

// The buffer needs 33 characters. Each step writes two digits and a terminator, which the next
// step overwrites; the last terminator lands at index 32.
void FUID::toString(char8* string) const
{
    if (!string)
        return;
    for (int i = 0; i < 16; ++i)
        std::snprintf(string + 2 * i, 3, "%02X", static_cast<unsigned char>(m_data[i]));
}

// Parses into a local copy, so a malformed text leaves the id unchanged. A short text ends the
// loop by itself, because its terminator is no digit.
bool FUID::fromString(const char8* string)
{
    if (!string)
        return false;
    TUID parsed;
    for (int i = 0; i < 16; ++i)
    {
        int value = 0;
        for (int k = 0; k < 2; ++k)
        {
            const char c = string[2 * i + k];
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return false;
            // The first digit is the high half: "A5" gives 10 * 16 + 5 = 165.
            value = value * 16 + digit;
        }
        parsed[i] = static_cast<char>(value);
    }
    // Exactly 32 digits are accepted; longer text is refused, not cut.
    if (string[32] != 0)
        return false;
    std::memcpy(m_data, parsed, sizeof(m_data));
    return true;
}

void FUID::toRegistryString(char8* string) const
{
    if (!string)
        return;
    char hex[33];
    toString(hex);
    // Regroups the plain digits without reordering bytes. 32 digits, four hyphens and two braces
    // make 38 characters, so the caller's buffer needs 39.
    std::snprintf(string, 39, "{%.8s-%.4s-%.4s-%.4s-%.12s}", hex, hex + 8, hex + 12, hex + 16, hex + 20);
}

void FUID::toTUID(TUID result) const { std::memcpy(result, m_data, sizeof(m_data)); }

// ---- MemoryStream

MemoryStream::MemoryStream() = default;

// Copies the data, so the caller may free it afterwards. A null pointer or a size outside the
// limit gives an empty stream that can still be written.
MemoryStream::MemoryStream(const void* data, TSize size)
{
    if (data && size > 0 && size <= kMaxMemoryStreamSize)
    {
        const char* bytes = static_cast<const char*>(data);
        m_data.assign(bytes, bytes + size);
    }
}

MemoryStream::MemoryStream(std::shared_ptr<const std::vector<char>> buffer, TSize offset, TSize size)
    : m_shared(std::move(buffer))
{
    // A set m_shared is what marks the stream as read-only, so a null buffer is replaced by an
    // empty one. A range that does not fit the buffer leaves the view empty.
    if (!m_shared)
        m_shared = std::make_shared<const std::vector<char>>();
    const auto length = static_cast<TSize>(m_shared->size());
    if (offset >= 0 && size > 0 && offset <= length && size <= length - offset)
    {
        m_view = m_shared->data() + offset;
        m_viewSize = size;
    }
}

tresult MemoryStream::queryInterface(const TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    if (IsSameTUID(iid, FUnknown::iid.bytes) || IsSameTUID(iid, IBStream::iid.bytes))
    {
        *obj = static_cast<IBStream*>(this);
        addRef();
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

// Reading at or past the end is a success with 0 bytes, so the caller has to look at numBytesRead.
// Of 10 bytes with the position at 8, a request for 4 gives 2.
tresult MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    if (numBytesRead)
        *numBytesRead = 0;
    if (numBytes < 0 || (!buffer && numBytes > 0))
        return kInvalidArgument;
    const TSize available = std::max<TSize>(0, getSize() - m_position);
    const int32 count = static_cast<int32>(std::min<TSize>(available, numBytes));
    if (count > 0)
        std::memcpy(buffer, getData() + m_position, count);
    m_position += count;
    if (numBytesRead)
        *numBytesRead = count;
    return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytesWritten)
        *numBytesWritten = 0;
    if (numBytes < 0 || (!buffer && numBytes > 0))
        return kInvalidArgument;
    if (m_shared)
        return kResultFalse;
    const TSize end = m_position + numBytes;
    if (end > kMaxMemoryStreamSize)
        return kOutOfMemory;
    // Overwriting inside the data keeps its size. After a seek past the end the gap is filled with
    // zeros: 4 bytes held, position 8, 2 bytes written make 10, with bytes 4 to 7 zero.
    if (end > getSize())
        m_data.resize(static_cast<size_t>(end));
    if (numBytes > 0)
        std::memcpy(m_data.data() + m_position, buffer, numBytes);
    m_position = end;
    if (numBytesWritten)
        *numBytesWritten = numBytes;
    return kResultOk;
}

tresult MemoryStream::seek(int64 pos, int32 mode, int64* result)
{
    int64 base;
    switch (mode)
    {
    case kIBSeekSet:
        base = 0;
        break;
    case kIBSeekCur:
        base = m_position;
        break;
    case kIBSeekEnd:
        base = getSize();
        break;
    default:
        return kInvalidArgument;
    }
    // Keeps the position between 0 and the size limit, not the current size, so seeking past the
    // end is allowed. Comparing pos with the room left above base avoids an overflow of base +
    // pos. On refusal the position stays.
    if ((pos < 0 && base + pos < 0) || (pos > 0 && pos > kMaxMemoryStreamSize - base))
        return kInvalidArgument;
    m_position = base + pos;
    if (result)
        *result = m_position;
    return kResultOk;
}

tresult MemoryStream::tell(int64* pos)
{
    if (!pos)
        return kInvalidArgument;
    *pos = m_position;
    return kResultOk;
}

// Does nothing for a size out of range or a stream over a shared buffer. Growing adds zeros;
// shrinking pulls the position back to the new end.
void MemoryStream::setSize(TSize size)
{
    if (size < 0 || size > kMaxMemoryStreamSize || m_shared)
        return;
    m_data.resize(static_cast<size_t>(size));
    if (m_position > size)
        m_position = size;
}

namespace Vst
{

// ---- EventList

EventList::EventList(int32 maxSize) : m_events(static_cast<size_t>(std::max(maxSize, 0))) {}

tresult EventList::queryInterface(const TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    if (IsSameTUID(iid, FUnknown::iid.bytes) || IsSameTUID(iid, IEventList::iid.bytes))
    {
        *obj = static_cast<IEventList*>(this);
        addRef();
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult EventList::getEvent(int32 index, Event& e)
{
    // Compared with the count in use, not the room, so entries left from an earlier filling cannot
    // be read.
    if (index < 0 || index >= m_count)
        return kInvalidArgument;
    e = m_events[index];
    return kResultOk;
}

// A full list refuses the event and keeps those it has.
tresult EventList::addEvent(Event& e)
{
    if (m_count >= getMaxSize())
        return kOutOfMemory;
    m_events[m_count++] = e;
    return kResultOk;
}

// ---- ParameterValueQueue

ParameterValueQueue::ParameterValueQueue(ParamID id, int32 room) : m_id(id), m_points(std::max(room, 1)) {}

tresult ParameterValueQueue::queryInterface(const TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    if (IsSameTUID(iid, FUnknown::iid.bytes) || IsSameTUID(iid, IParamValueQueue::iid.bytes))
    {
        *obj = static_cast<IParamValueQueue*>(this);
        addRef();
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult ParameterValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
    if (index < 0 || index >= m_count)
        return kInvalidArgument;
    sampleOffset = m_points[index].offset;
    value = m_points[index].value;
    return kResultOk;
}

tresult ParameterValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
    // When the room is used up, the newest point replaces the last one, so the queue still ends at
    // the latest value. With room for 2, points at 0, 10 and 20 leave those at 0 and 20. The room
    // is at least 1, so there is a last point to replace.
    if (m_count >= static_cast<int32>(m_points.size()))
    {
        index = m_count - 1;
        m_points[index] = {sampleOffset, value};
        return kResultOk;
    }
    index = m_count;
    m_points[m_count++] = {sampleOffset, value};
    return kResultOk;
}

// ---- ParameterChanges

ParameterChanges::ParameterChanges(int32 maxParameters)
{
    // The queues are made in advance and handed out by addParameterData, which creates none
    // itself.
    m_queues.reserve(static_cast<size_t>(std::max(maxParameters, 0)));
    for (int32 i = 0; i < maxParameters; ++i)
        m_queues.push_back(new ParameterValueQueue());
}

ParameterChanges::~ParameterChanges()
{
    // Released, not deleted: a queue someone else still holds a reference to outlives this object.
    for (ParameterValueQueue* queue : m_queues)
        queue->release();
}

tresult ParameterChanges::queryInterface(const TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    if (IsSameTUID(iid, FUnknown::iid.bytes) || IsSameTUID(iid, IParameterChanges::iid.bytes))
    {
        *obj = static_cast<IParameterChanges*>(this);
        addRef();
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

IParamValueQueue* ParameterChanges::getParameterData(int32 index)
{
    return index >= 0 && index < m_usedCount ? m_queues[index] : nullptr;
}

// A parameter has one queue: asking again for an id in use gives the same queue with its points.
// When the queues are used up the result is null and index is left alone.
IParamValueQueue* ParameterChanges::addParameterData(const ParamID& id, int32& index)
{
    for (int32 i = 0; i < m_usedCount; ++i)
    {
        if (m_queues[i]->getParameterId() == id)
        {
            index = i;
            return m_queues[i];
        }
    }
    if (m_usedCount >= getMaxParameters())
        return nullptr;
    index = m_usedCount++;
    // The queue may have served another parameter before, so it gets its new id and loses old
    // points before it is handed out.
    m_queues[index]->setParamID(id);
    m_queues[index]->clear();
    return m_queues[index];
}

// The queues stay allocated for reuse. A pointer obtained earlier may therefore stand for a
// different parameter after the next addParameterData.
void ParameterChanges::clearQueue()
{
    for (int32 i = 0; i < m_usedCount; ++i)
        m_queues[i]->clear();
    m_usedCount = 0;
}

// ---- HostAttributeList

tresult HostAttributeList::queryInterface(const TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    if (IsSameTUID(iid, FUnknown::iid.bytes) || IsSameTUID(iid, IAttributeList::iid.bytes))
    {
        *obj = static_cast<IAttributeList*>(this);
        addRef();
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult HostAttributeList::setInt(AttrID id, int64 value)
{
    if (!id)
        return kInvalidArgument;
    // Starting from a fresh Attribute drops what was stored under this id before, also when it was
    // of another kind.
    Attribute& a = m_attributes[id] = Attribute();
    a.kind = Kind::Int;
    a.intValue = value;
    return kResultOk;
}

tresult HostAttributeList::getInt(AttrID id, int64& value)
{
    auto it = id ? m_attributes.find(id) : m_attributes.end();
    // The kind must match; nothing is converted, so an integer asked for as a float gives
    // kResultFalse and leaves the caller's value alone.
    if (it == m_attributes.end() || it->second.kind != Kind::Int)
        return kResultFalse;
    value = it->second.intValue;
    return kResultOk;
}

tresult HostAttributeList::setFloat(AttrID id, double value)
{
    if (!id)
        return kInvalidArgument;
    Attribute& a = m_attributes[id] = Attribute();
    a.kind = Kind::Float;
    a.floatValue = value;
    return kResultOk;
}

tresult HostAttributeList::getFloat(AttrID id, double& value)
{
    auto it = id ? m_attributes.find(id) : m_attributes.end();
    if (it == m_attributes.end() || it->second.kind != Kind::Float)
        return kResultFalse;
    value = it->second.floatValue;
    return kResultOk;
}

tresult HostAttributeList::setString(AttrID id, const TChar* string)
{
    if (!id || !string)
        return kInvalidArgument;
    Attribute& a = m_attributes[id] = Attribute();
    a.kind = Kind::String;
    a.stringValue = string;
    return kResultOk;
}

tresult HostAttributeList::getString(AttrID id, TChar* string, uint32 sizeInBytes)
{
    auto it = id ? m_attributes.find(id) : m_attributes.end();
    if (it == m_attributes.end() || it->second.kind != Kind::String)
        return kResultFalse;
    // The size is in bytes, not characters: 16 bytes hold 8 units, which is 7 of text and the
    // terminator. Longer text is cut and still reported as kResultOk.
    const size_t capacity = sizeInBytes / sizeof(TChar);
    if (!string || capacity == 0)
        return kInvalidArgument;
    const size_t count = std::min(capacity - 1, it->second.stringValue.size());
    std::memcpy(string, it->second.stringValue.data(), count * sizeof(TChar));
    string[count] = 0;
    return kResultOk;
}

tresult HostAttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes)
{
    // Null data is accepted with size 0 and stores an empty binary attribute.
    if (!id || (!data && sizeInBytes > 0))
        return kInvalidArgument;
    Attribute& a = m_attributes[id] = Attribute();
    a.kind = Kind::Binary;
    const char* bytes = static_cast<const char*>(data);
    if (sizeInBytes > 0)
        a.binaryValue.assign(bytes, bytes + sizeInBytes);
    return kResultOk;
}

tresult HostAttributeList::getBinary(AttrID id, const void*& data, uint32& sizeInBytes)
{
    auto it = id ? m_attributes.find(id) : m_attributes.end();
    if (it == m_attributes.end() || it->second.kind != Kind::Binary)
        return kResultFalse;
    // The caller gets a pointer into the list's own storage, not a copy; it is good until this
    // attribute is set again or the list is destroyed.
    data = it->second.binaryValue.data();
    sizeInBytes = static_cast<uint32>(it->second.binaryValue.size());
    return kResultOk;
}

// ---- HostMessage

HostMessage::HostMessage() : m_attributes(new HostAttributeList()) {}

// Gives up the message's own reference; the list lives on if someone else holds one.
HostMessage::~HostMessage() { m_attributes->release(); }

tresult HostMessage::queryInterface(const TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    if (IsSameTUID(iid, FUnknown::iid.bytes) || IsSameTUID(iid, IMessage::iid.bytes))
    {
        *obj = static_cast<IMessage*>(this);
        addRef();
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

void HostMessage::setMessageID(FIDString id)
{
    // Remembers whether an id was given, since null and empty text are stored alike in m_id.
    m_hasId = id != nullptr;
    m_id = id ? id : "";
}

}  // namespace Vst
}  // namespace Steinberg

/*
 * Stores, for each side, a table from processor input or output to channel, and keeps beside it a
 * reverse table from channel to entry. Both sides share the same static helpers, and changes to a
 * table end in refilling its reverse, so lookups in either direction are plain index reads. A
 * count of -1 means the side is unset. Limits are checked only when something is set or read, so
 * they belong before the counts, the mappings and any stored state. Loading works on a copy that
 * replaces this object only after its checks have passed.
 */
#include "dsp/ProcessorIOMap.h"

#include <string>

#include "core/MalformedDataReport.h"

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

namespace
{

// "<prefix>Count" followed by one integer per entry named prefix + index.
class CMapWriter : public virtual Serialization::ISerialize
{
public:
    // Keeps a reference to the map, which must outlive the writer; the prefix is copied.
    CMapWriter(const std::vector<int32_t>& map, const char* prefix) : m_map(map), m_prefix(prefix) {}

    bool Serialize(Serialization::IWriteDataStream& stream) const override
    {
        const int32_t count = static_cast<int32_t>(m_map.size());
        bool written = stream.WriteInt((m_prefix + "Count").c_str(), count);
        // The write comes before "&& written", so a failed entry does not stop the later ones. The
        // map {1, -1} with prefix "in" gives inCount = 2, in0 = 1, in1 = -1.
        for (int32_t i = 0; i < count; ++i)
            written = stream.WriteInt((m_prefix + std::to_string(i)).c_str(), m_map[size_t(i)]) && written;
        return written;
    }

private:
    const std::vector<int32_t>& m_map;
    std::string m_prefix;
};

// Reads into the map only lengths up to maxLength and channels in -1 .. channelsLimit - 1; anything else
// marks the map refused.
class CMapReader : public virtual Serialization::IDeSerialize
{
public:
    // The map is filled in place and may be partly changed when a read is refused, so the caller
    // passes one it can discard.
    CMapReader(std::vector<int32_t>& map, const char* prefix, int32_t maxLength, int32_t channelsLimit)
        : m_map(map), m_prefix(prefix), m_maxLength(maxLength), m_channelsLimit(channelsLimit)
    {
    }

    bool DeSerialize(const Serialization::IReadDataStream& stream) override
    {
        int32_t count = 0;
        const bool counted = stream.ReadInt((m_prefix + "Count").c_str(), count);
        if (counted)
        {
            // The count is checked before the map is sized, so a stored number cannot cause an
            // allocation beyond maxLength.
            if (count < 0 || count > m_maxLength)
            {
                Serialization::ReportMalformedData(
                    Serialization::TooManyEntriesText("A channel map", count, m_maxLength));
                refused = true;
                return false;
            }
            // A count in the stream discards the old routing: entries start unrouted and are then
            // read. Without a count the map keeps its length and contents, and only entries found
            // are replaced.
            m_map.assign(size_t(count), -1);
        }
        bool complete = counted;
        for (size_t i = 0; i < m_map.size(); ++i)
        {
            int32_t channel = m_map[i];
            if (!stream.ReadInt((m_prefix + std::to_string(i)).c_str(), channel))
            {
                complete = false;
                // A complete stream holds every entry it counts: the entries from the first missing one stay
                // unrouted, unread.
                if (counted && !stream.IsIncremental())
                {
                    // The index of the first missing entry equals the number read so far. With a
                    // count of 4 and entry 2 missing, 0 and 1 keep their read channels while 2 and
                    // 3 stay -1.
                    Serialization::ReportMalformedData(
                        Serialization::DeclaredCountText("A channel map", int64_t(m_map.size()), int64_t(i)));
                    break;
                }
                continue;
            }
            if (channel < -1 || channel >= m_channelsLimit)
            {
                refused = true;
                return false;
            }
            m_map[i] = channel;
        }
        // Without a count an incremental stream only updates the present entries, and the read is partial.
        return counted && (complete || stream.IsIncremental());
    }

    // Tells a map that must be rejected from one that is merely incomplete; DeSerialize answers
    // false for both.
    bool refused = false;

private:
    std::vector<int32_t>& m_map;
    std::string m_prefix;
    int32_t m_maxLength;
    int32_t m_channelsLimit;
};

// Anything outside the table reads as unrouted, which also covers an empty table.
int32_t Lookup(const std::vector<int32_t>& table, int32_t index)
{
    return index >= 0 && size_t(index) < table.size() ? table[size_t(index)] : -1;
}

// The reverse table covers the largest channel named by the first count entries.
void SizeReverse(const std::vector<int32_t>& map, int32_t count, std::vector<int32_t>& reverse)
{
    // Starting at -1 gives an empty table when nothing is routed; {0, 3, -1} gives length 4.
    int32_t largest = -1;
    for (int32_t i = 0; i < count && size_t(i) < map.size(); ++i)
        if (map[size_t(i)] > largest)
            largest = map[size_t(i)];
    reverse.assign(size_t(largest + 1), -1);
}

}  // namespace

CProcessorIOMap::CProcessorIOMap() = default;

CProcessorIOMap::CProcessorIOMap(const CProcessorIOMap& other)
    : ISerialize(),
      IDeSerialize(),
      ISerializable(),
      m_inputsCount(other.m_inputsCount),
      m_outputsCount(other.m_outputsCount),
      m_inputsMap(other.m_inputsMap),
      m_outputsMap(other.m_outputsMap),
      m_muteUnusedChannels(other.m_muteUnusedChannels),
      m_inputMapper(other.m_inputMapper),
      m_outputMapper(other.m_outputMapper),
      m_emptyStreams(other.m_emptyStreams),
      m_reverseInputs(other.m_reverseInputs),
      m_reverseOutputs(other.m_reverseOutputs),
      m_maxInputs(other.m_maxInputs),
      m_maxOutputs(other.m_maxOutputs)
{
}

// Members added to the class must be copied here and in the copy constructor: DeSerialize copies
// this object and assigns the copy back, so one left out would be lost or stale after loading. The
// limits are copied for the same reason.
CProcessorIOMap& CProcessorIOMap::operator=(const CProcessorIOMap& other)
{
    if (this != &other)
    {
        m_inputsCount = other.m_inputsCount;
        m_outputsCount = other.m_outputsCount;
        m_inputsMap = other.m_inputsMap;
        m_outputsMap = other.m_outputsMap;
        m_muteUnusedChannels = other.m_muteUnusedChannels;
        m_inputMapper = other.m_inputMapper;
        m_outputMapper = other.m_outputMapper;
        m_emptyStreams = other.m_emptyStreams;
        m_reverseInputs = other.m_reverseInputs;
        m_reverseOutputs = other.m_reverseOutputs;
        m_maxInputs = other.m_maxInputs;
        m_maxOutputs = other.m_maxOutputs;
    }
    return *this;
}

CProcessorIOMap::~CProcessorIOMap() = default;

bool CProcessorIOMap::operator==(const CProcessorIOMap& other) const
{
    // Reverse tables are left out because equal routings can have tables of different lengths:
    // SetMapping enlarges them but does not shorten them.
    return m_inputsCount == other.m_inputsCount && m_outputsCount == other.m_outputsCount &&
           m_inputsMap == other.m_inputsMap && m_outputsMap == other.m_outputsMap &&
           m_muteUnusedChannels == other.m_muteUnusedChannels;
}

// Negative limits become 0. Counts and maps already stored are not trimmed.
void CProcessorIOMap::SetLimits(int32_t maxInputs, int32_t maxOutputs)
{
    m_maxInputs = maxInputs > 0 ? maxInputs : 0;
    m_maxOutputs = maxOutputs > 0 ? maxOutputs : 0;
}

void CProcessorIOMap::SizeWorkingViews()
{
    m_inputMapper.SetCount(m_inputsCount > 0 ? m_inputsCount : 0);
    m_outputMapper.SetCount(m_outputsCount > 0 ? m_outputsCount : 0);
    m_emptyStreams.resize(size_t(m_outputsCount > 0 ? m_outputsCount : 0));
}

void CProcessorIOMap::Rebuild(const CMap& map, int32_t count, CMap& reverse)
{
    // Clears the whole table first, so channels no longer named lose their old entry. The length
    // is unchanged and channels beyond it are skipped, hence callers size the table beforehand. If
    // two entries name one channel the later wins: {1, 1} gives reverse[1] = 1.
    for (int32_t& entry : reverse)
        entry = -1;
    for (int32_t i = 0; i < count && size_t(i) < map.size(); ++i)
    {
        const int32_t channel = map[size_t(i)];
        if (channel >= 0 && size_t(channel) < reverse.size())
            reverse[size_t(channel)] = i;
    }
}

void CProcessorIOMap::SetCount(int32_t count, int32_t& current, CMap& map, CMap& reverse)
{
    // Setting the same count again must not disturb a customised map.
    if (count == current)
        return;
    const bool wasUnset = current < 0;
    current = count;
    const size_t length = size_t(count > 0 ? count : 0);
    map.resize(length, -1);
    // Only a side that was unset gets the identity routing. Setting 2 gives {0, 1}; raising that
    // to 3 gives {0, 1, -1}, the new entry staying unrouted. Unsetting a side empties its map, so
    // setting it again starts from identity.
    if (wasUnset)
    {
        reverse.resize(length);
        for (size_t i = 0; i < length; ++i)
            map[i] = reverse[i] = static_cast<int32_t>(i);
    }
    else
    {
        Rebuild(map, count, reverse);
    }
}

void CProcessorIOMap::SetInputsCount(int32_t count)
{
    if (count < -1 || count > m_maxInputs)
        return;
    SetCount(count, m_inputsCount, m_inputsMap, m_reverseInputs);
    // The views take their size from the stored counts, so this has to follow the change.
    SizeWorkingViews();
}

void CProcessorIOMap::SetOutputsCount(int32_t count)
{
    if (count < -1 || count > m_maxOutputs)
        return;
    SetCount(count, m_outputsCount, m_outputsMap, m_reverseOutputs);
    SizeWorkingViews();
}

int32_t CProcessorIOMap::GetInputMapping(int32_t input) const
{
    return m_inputsCount < 0 ? -1 : Lookup(m_inputsMap, input);
}

int32_t CProcessorIOMap::GetOutputMapping(int32_t output) const
{
    return m_outputsCount < 0 ? -1 : Lookup(m_outputsMap, output);
}

void CProcessorIOMap::SetMapping(int32_t index, int32_t channel, CMap& map, int32_t count, CMap& reverse)
{
    if (index < 0 || size_t(index) >= map.size())
        return;
    map[size_t(index)] = channel;
    // The table must grow before Rebuild, which skips channels past its end. Starting from {0, 1},
    // mapping entry 0 to channel 3 gives the map {3, 1} and the reverse {-1, 1, -1, 0}.
    if (channel >= 0 && size_t(channel) >= reverse.size())
        reverse.resize(size_t(channel) + 1);
    // A full refill is needed because the channel just left may still be named by another entry,
    // which then has to reappear in the table.
    Rebuild(map, count, reverse);
}

void CProcessorIOMap::SetInputMapping(int32_t input, int32_t channel)
{
    // The limit is the larger of both sides, so with 2 inputs and 8 outputs an input may name
    // channel 7.
    if (channel < -1 || channel >= GetChannelsLimit())
        return;
    SetMapping(input, channel, m_inputsMap, m_inputsCount, m_reverseInputs);
}

void CProcessorIOMap::SetOutputMapping(int32_t output, int32_t channel)
{
    if (channel < -1 || channel >= GetChannelsLimit())
        return;
    SetMapping(output, channel, m_outputsMap, m_outputsCount, m_reverseOutputs);
}

int32_t CProcessorIOMap::GetInputOfChannel(int32_t channel) const { return Lookup(m_reverseInputs, channel); }

int32_t CProcessorIOMap::GetOutputOfChannel(int32_t channel) const { return Lookup(m_reverseOutputs, channel); }

bool CProcessorIOMap::Serialize(Serialization::IWriteDataStream& stream) const
{
    bool written = stream.WriteInt("inputsCount", m_inputsCount);
    written = stream.WriteInt("outputsCount", m_outputsCount) && written;
    // An unset side is stored by its count alone; DeSerialize likewise expects no map for it.
    if (m_inputsCount >= 0)
        written = stream.WriteObject("inputsMap", CMapWriter(m_inputsMap, "in")) && written;
    if (m_outputsCount >= 0)
        written = stream.WriteObject("outputsMap", CMapWriter(m_outputsMap, "out")) && written;
    written = stream.WriteBool("muteUnusedChannels", m_muteUnusedChannels) && written;
    return written;
}

bool CProcessorIOMap::DeSerialize(const Serialization::IReadDataStream& stream)
{
    // Read into a copy so that a refused or partial map never leaves this one half-changed.
    CProcessorIOMap read(*this);
    bool complete = stream.ReadInt("inputsCount", read.m_inputsCount);
    complete = stream.ReadInt("outputsCount", read.m_outputsCount) && complete;
    if (read.m_inputsCount < -1 || read.m_inputsCount > m_maxInputs || read.m_outputsCount < -1 ||
        read.m_outputsCount > m_maxOutputs)
        return false;

    const int32_t channelsLimit = GetChannelsLimit();
    if (read.m_inputsCount < 0)
    {
        read.m_inputsMap.clear();
    }
    else
    {
        CMapReader reader(read.m_inputsMap, "in", m_maxInputs, channelsLimit);
        complete = stream.ReadObject("inputsMap", reader) && complete;
        // Returning here discards the copy, so this object keeps its previous routing.
        if (reader.refused)
            return false;
    }
    if (read.m_outputsCount < 0)
    {
        read.m_outputsMap.clear();
    }
    else
    {
        CMapReader reader(read.m_outputsMap, "out", m_maxOutputs, channelsLimit);
        complete = stream.ReadObject("outputsMap", reader) && complete;
        if (reader.refused)
            return false;
    }

    // The stored count and the map's length are read separately and may differ; both helpers stop
    // at the shorter. Sizing comes first because Rebuild does not lengthen the table.
    SizeReverse(read.m_inputsMap, read.m_inputsCount, read.m_reverseInputs);
    Rebuild(read.m_inputsMap, read.m_inputsCount, read.m_reverseInputs);
    SizeReverse(read.m_outputsMap, read.m_outputsCount, read.m_reverseOutputs);
    Rebuild(read.m_outputsMap, read.m_outputsCount, read.m_reverseOutputs);

    // A missing flag means false in a complete stream and does not make the read count as
    // incomplete; an incremental stream keeps the current setting.
    if (!stream.ReadBool("muteUnusedChannels", read.m_muteUnusedChannels) && !stream.IsIncremental())
        read.m_muteUnusedChannels = false;

    read.SizeWorkingViews();
    *this = read;
    // Unlike the refusals above, a false result here comes after the values that were read have
    // been taken over.
    return complete || stream.IsIncremental();
}

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk

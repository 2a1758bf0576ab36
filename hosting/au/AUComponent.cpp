// Audio Unit identities, names, categories and kept states (see AUComponent.h).

#include "hosting/au/AUComponent.h"

#include <cstring>
#include <vector>

namespace Tarsk::Audio::AUHost
{

namespace
{

// The array of 5 accepts just four characters and their terminator, so a literal of another length
// does not compile. Going through uint8_t prevents sign extension from spoiling the higher bytes.
// "aufx" gives 0x61756678.
constexpr uint32_t Code(const char (&text)[5])
{
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

struct CategoryRow
{
    uint32_t type;
    int32_t category;
};

// Both the acceptance test and the category lookup read this table, so a row added here changes
// both.
constexpr CategoryRow kCategories[] = {
    {Code("aufx"), 2},   // effect
    {Code("aumf"), 2},   // music effect
    {Code("augn"), 11},  // generator
    {Code("aumi"), 12},  // MIDI processor
    {Code("aumu"), 10},  // music device
    {Code("aupn"), 13},  // panner
};
constexpr int32_t kOtherCategory = 14;

bool IsBlank(char c)
{
    // Unlike std::isspace, this does not depend on the locale and is defined for negative char
    // values, as UTF-8 bytes can be.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

const char* GetComponentsFolder() { return "/Library/Audio/Plug-ins/Components"; }

uint32_t FourCharCodeFromText(const char* text)
{
    uint32_t code = 0;
    for (int i = 0; i < 4; ++i)
    {
        // The pointer stops at the terminator, so nothing beyond it is read and the remaining
        // bytes are 0: "au" gives 0x61750000.
        const uint8_t c = text && *text ? uint8_t(*text++) : 0;
        code |= uint32_t(c) << (24 - 8 * i);
    }
    return code;
}

bool IsAcceptedComponentType(uint32_t type)
{
    for (const CategoryRow& row : kCategories)
        if (row.type == type)
            return true;
    return false;
}

int32_t GetComponentTypeCategory(uint32_t type)
{
    for (const CategoryRow& row : kCategories)
        if (row.type == type)
            return row.category;
    return kOtherCategory;
}

void SplitComponentName(const char* name, Core::CCharString& pluginName, Core::CCharString& maker)
{
    const std::string text = name ? name : "";
    const size_t colon = text.find(':');
    // A name such as ":Synth" has nothing before the colon and is kept whole, colon included.
    if (colon == std::string::npos || colon == 0)
    {
        pluginName = text.c_str();
        maker = "";
        return;
    }
    // Only blanks next to the colon are dropped. "Maker : Synth" gives "Synth" and "Maker";
    // "A:B:C" gives "B:C" and "A", as later colons belong to the product.
    size_t start = colon + 1;
    while (start < text.size() && IsBlank(text[start]))
        ++start;
    size_t end = colon;
    while (end > 0 && IsBlank(text[end - 1]))
        --end;
    pluginName = text.substr(start).c_str();
    maker = text.substr(0, end).c_str();
}

std::vector<AUComponentEntry> CAUPluginAdapter::ListComponents(const char*)
{
    return {};
}

Plugin::IAudioPlugin* CAUPluginAdapter::Create(const AUComponentID&)
{
    return nullptr;
}

bool CAUStateData::Serialize(Serialization::IWriteDataStream& stream) const
{
    return m_values.WriteAllTo(stream);
}

bool CAUStateData::DeSerialize(const Serialization::IReadDataStream& stream)
{
    const bool incremental = stream.IsIncremental();
    // Answers false in both modes, so that the value counts as absent; in incremental mode the
    // kept value stays.
    auto missing = [&](const char* name) {
        if (!incremental)
            m_values.RemoveValue(name);
        return false;
    };

    auto keepInt = [&](const char* name) {
        int32_t value = 0;
        return stream.ReadInt(name, value) ? m_values.WriteInt(name, value) : missing(name);
    };
    bool complete = keepInt("version");
    bool bypassed = false;
    // The read stands left of "complete", as in the loop below, so an earlier absent value does
    // not keep this one from being read.
    complete = (stream.ReadBool("bypassed", bypassed) ? m_values.WriteBool("bypassed", bypassed)
                                                      : missing("bypassed")) &&
               complete;
    for (const char* name : {"auId.type", "auId.subType", "auId.manufacturer"})
        complete = keepInt(name) && complete;

    bool hasChunk = false;
    uint64_t length = 0;
    // Asks for the length alone, with no buffer; the second call fetches the bytes.
    stream.ReadDataIntoBuffer("chunk", nullptr, length);
    // A longer chunk is never allocated and counts as absent.
    if (length <= kMaxChunkSize)
    {
        // The extra byte gives even an empty chunk a real buffer to read into.
        std::vector<char> chunk(size_t(length) + 1, '\0');
        uint64_t read = length;
        // A read that returns a different length than announced is not kept.
        hasChunk = stream.ReadDataIntoBuffer("chunk", chunk.data(), read) && read == length &&
                   m_values.WriteData("chunk", chunk.data(), length);
    }
    if (!hasChunk)
        missing("chunk");
    return (complete && hasChunk) || incremental;
}

}  // namespace Tarsk::Audio::AUHost

#include "hosting/vst3/VST3PresetFile.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/AtomicFileSave.h"
#include "core/RegularFile.h"
#include "hosting/vst3/VST3PluginPropertyValue.h"

namespace Tarsk::Audio::VST3Host
{
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

void PutInt32(std::string& out, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF));
}

void PutInt64(std::string& out, int64_t value)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF));
}

uint64_t GetUInt(const std::vector<char>& data, size_t at, int bytes)
{
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(data[at + size_t(i)]);
    return value;
}

bool IsDirectory(const std::string& path)
{
    struct stat info{};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The whole file, refused before it is read when it is no regular file (a pipe would block the user
// interface) or larger than any plug-in state may be.
bool ReadWholeFile(const char* path, std::vector<char>& data)
{
    std::string error;
    return System::ReadRegularFile(path, int64_t(kMaxMemoryStreamSize), data, error);
}

}  // namespace

CVST3PresetFile::CVST3PresetFile(const FUID& classId, IComponent* component, IEditController* controller)
    : m_classId(classId), m_component(component), m_controller(controller)
{
    const char* home = std::getenv("HOME");
    const std::string base = std::string(home ? home : "") + "/.vst3";
    m_defaultFolder = (IsDirectory(base + "/presets") ? base + "/presets" : base).c_str();
}

void CVST3PresetFile::Clear()
{
    m_component = nullptr;
    m_controller = nullptr;
}

bool CVST3PresetFile::ParseChunks(const std::vector<char>& file, const FUID& classId, std::vector<CChunk>& chunks)
{
    chunks.clear();
    const uint64_t length = file.size();
    if (length < uint64_t(kHeaderSize) || std::memcmp(file.data(), "VST3", 4) != 0)
        return false;
    const std::string idText = ClassIdToText(classId);
    if (std::memcmp(file.data() + 8, idText.data(), 32) != 0)
        return false;
    const uint64_t listOffset = GetUInt(file, 40, 8);
    // "List" and the count must lie inside the file.
    if (listOffset > length || length - listOffset < 8 || std::memcmp(file.data() + listOffset, "List", 4) != 0)
        return false;
    const int32_t count = static_cast<int32_t>(GetUInt(file, size_t(listOffset) + 4, 4));
    if (count < 0 || count > kMaxChunks || (length - listOffset - 8) / 20 < uint64_t(count))
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        const size_t at = size_t(listOffset) + 8 + size_t(i) * 20;
        CChunk chunk;
        std::memcpy(chunk.id, file.data() + at, 4);
        chunk.offset = GetUInt(file, at + 4, 8);
        chunk.size = GetUInt(file, at + 12, 8);
        if (chunk.offset > length || chunk.size > length - chunk.offset)
            return false;
        chunks.push_back(chunk);
    }
    return true;
}

bool CVST3PresetFile::LoadFile(const char* path)
{
    std::vector<char> file;
    if (!m_component || !ReadWholeFile(path, file))
        return false;
    std::vector<CChunk> chunks;
    if (!ParseChunks(file, m_classId, chunks))
        return false;
    const CChunk* component = nullptr;
    const CChunk* controller = nullptr;
    for (const CChunk& chunk : chunks)
    {
        if (!component && std::memcmp(chunk.id, "Comp", 4) == 0)
            component = &chunk;
        else if (!controller && std::memcmp(chunk.id, "Cont", 4) == 0)
            controller = &chunk;
    }
    if (!component)
        return false;
    // Each stream holds its chunk alone, so that a plug-in reading too far finds the end.
    auto* state = new MemoryStream(file.data() + component->offset, TSize(component->size));
    const bool ok = m_component->setState(state) == kResultOk;
    state->release();
    if (!ok)
        return false;
    if (m_controller)
    {
        state = new MemoryStream(file.data() + component->offset, TSize(component->size));
        m_controller->setComponentState(state);
        state->release();
        if (controller)
        {
            state = new MemoryStream(file.data() + controller->offset, TSize(controller->size));
            m_controller->setState(state);
            state->release();
        }
    }
    return true;
}

bool CVST3PresetFile::SaveFile(const char* path)
{
    if (!m_component || !path || !*path)
        return false;
    auto* componentState = new MemoryStream();
    const bool hasComponent = m_component->getState(componentState) == kResultOk;
    auto* controllerState = new MemoryStream();
    const bool hasController = m_controller && m_controller->getState(controllerState) == kResultOk;
    bool ok = hasComponent;
    if (ok)
    {
        std::string out("VST3", 4);
        PutInt32(out, kFormatVersion);
        out += ClassIdToText(m_classId);
        const int64_t componentOffset = kHeaderSize;
        const int64_t componentSize = componentState->getSize();
        const int64_t controllerOffset = componentOffset + componentSize;
        const int64_t controllerSize = hasController ? controllerState->getSize() : 0;
        PutInt64(out, controllerOffset + controllerSize);
        out.append(componentState->getData(), size_t(componentSize));
        if (hasController)
            out.append(controllerState->getData(), size_t(controllerSize));
        out.append("List", 4);
        PutInt32(out, hasController ? 2 : 1);
        out.append("Comp", 4);
        PutInt64(out, componentOffset);
        PutInt64(out, componentSize);
        if (hasController)
        {
            out.append("Cont", 4);
            PutInt64(out, controllerOffset);
            PutInt64(out, controllerSize);
        }
        ok = Serialization::SaveTextAtomically(path, out);
    }
    componentState->release();
    controllerState->release();
    return ok;
}

}  // namespace Tarsk::Audio::VST3Host

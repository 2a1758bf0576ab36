/*
 * Reads preset files into a hosted plug-in and writes them from its state. LoadFile checks the
 * header, reads the whole file into one shared buffer, has ParseChunks check the chunk table, and
 * then hands the chunks to the component and the controller as read-only streams. SaveFile goes
 * the other way: it collects both states in memory streams, lays out header, chunks and table in
 * one string and writes that in a single step. Calls into the plug-in go through the guard, and a
 * guard that has refused makes either operation fail with a message for the user.
 */
#include "hosting/vst3/VST3PresetFile.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "core/AtomicFileSave.h"
#include "core/RegularFile.h"
#include "hosting/HostedPluginFailure.h"
#include "hosting/vst3/VST3PluginPropertyValue.h"

namespace Tarsk::Audio::VST3Host
{
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

// Writes the lowest byte first, whatever the machine's own order: 48 becomes 30 00 00 00 in
// hexadecimal. The value is made unsigned before the shift so that negative numbers give their
// two's complement bytes.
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

// Reverses PutInt32 and PutInt64 by starting at the highest byte, so 30 00 00 00 gives 48 again.
// It checks no bounds: the caller must know that at + bytes lies inside the data.
uint64_t GetUInt(const std::vector<char>& data, size_t at, int bytes)
{
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(data[at + size_t(i)]);
    return value;
}

// A symbolic link to a directory counts as one, since stat follows links; a path that cannot be
// examined does not.
bool IsDirectory(const std::string& path)
{
    struct stat info{};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Returns false so that a check can report and leave in one statement; the error text is optional.
bool Fail(std::string* error, const char* reason)
{
    if (error)
        *error = reason;
    return false;
}

// The 32 characters of a file's class id as they are shown: the text itself when it is hexadecimal digits,
// else that it cannot be read.
std::string ClassText(const char* field)
{
    // The field comes straight from the file and has no terminator, so exactly 32 bytes are looked
    // at, and other bytes than digits are kept out of the message.
    for (int i = 0; i < 32; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(field[i])))
            return "an unreadable class";
    return std::string(field, 32);
}

}  // namespace

// m_guard takes its pointer from m_ownGuard, which works because m_ownGuard is declared first in
// the class and so is initialized first; keep that order.
CVST3PresetFile::CVST3PresetFile(const FUID& classId, IComponent* component, IEditController* controller,
                                 PluginHost::CHostedPluginGuard* guard)
    : m_ownGuard(guard ? nullptr : std::make_unique<PluginHost::CHostedPluginGuard>()),
      m_guard(guard ? guard : m_ownGuard.get()),
      m_classId(classId),
      m_component(component),
      m_controller(controller)
{
    // The folder is chosen once, here: a presets folder made later is not noticed by this object.
    // Without HOME the path becomes "/.vst3".
    const char* home = std::getenv("HOME");
    const std::string base = std::string(home ? home : "") + "/.vst3";
    m_defaultFolder = (IsDirectory(base + "/presets") ? base + "/presets" : base).c_str();
}

// Both LoadFile and SaveFile test the component first, so dropping it is what turns them off. The
// class id, the plug-in's name and the default folder stay.
void CVST3PresetFile::Clear()
{
    m_component = nullptr;
    m_controller = nullptr;
}

// Needs nothing checked beforehand, as it goes through the header again itself. When it gives
// false, chunks may already hold the entries before the bad one, so use the list only after true.
bool CVST3PresetFile::ParseChunks(const std::vector<char>& file, const FUID& classId, std::vector<CChunk>& chunks,
                                  std::string* error)
{
    chunks.clear();
    const uint64_t length = file.size();
    if (length < uint64_t(kHeaderSize))
        return Fail(error, "the file is too short for a preset");
    if (std::memcmp(file.data(), "VST3", 4) != 0)
        return Fail(error, "the file is no VST3 preset");
    const std::string idText = ClassIdToText(classId);
    if (std::memcmp(file.data() + 8, idText.data(), 32) != 0)
        return Fail(error, "the preset is of another plug-in");
    // The offset follows 4 bytes of magic, 4 of version and 32 of class id, and its own 8 bytes
    // complete the 48-byte header. The version is not compared.
    const uint64_t listOffset = GetUInt(file, 40, 8);
    // "List" and the count must lie inside the file.
    if (listOffset > length || length - listOffset < 8 || std::memcmp(file.data() + listOffset, "List", 4) != 0)
        return Fail(error, "its list of chunks is missing");
    const int32_t count = static_cast<int32_t>(GetUInt(file, size_t(listOffset) + 4, 4));
    // An entry takes 20 bytes: 4 of id, 8 of offset, 8 of size. If 48 bytes are left from "List"
    // on, (48 - 8) / 20 allows two entries. Dividing the room, instead of multiplying the count,
    // keeps the test free of overflow.
    if (count < 0 || count > kMaxChunks || (length - listOffset - 8) / 20 < uint64_t(count))
        return Fail(error, "its list of chunks is impossible");
    for (int32_t i = 0; i < count; ++i)
    {
        const size_t at = size_t(listOffset) + 8 + size_t(i) * 20;
        CChunk chunk;
        std::memcpy(chunk.id, file.data() + at, 4);
        chunk.offset = GetUInt(file, at + 4, 8);
        chunk.size = GetUInt(file, at + 12, 8);
        // The offset is tested first so that the subtraction cannot wrap below zero; adding offset
        // and size instead could wrap for huge values and let them pass.
        if (chunk.offset > length || chunk.size > length - chunk.offset)
            return Fail(error, "a chunk runs past the end of the file");
        chunks.push_back(chunk);
    }
    return true;
}

// Keeps the reason for GetLoadError and returns false, so that LoadFile can end with it directly.
bool CVST3PresetFile::Refuse(std::string reason)
{
    m_loadError = std::move(reason);
    return false;
}

// The plug-in is not touched until the file has passed its checks. A failure after that point can
// leave it partly changed, because the component takes its state before the controller does.
bool CVST3PresetFile::LoadFile(const char* path)
{
    m_loadError.clear();
    if (!m_component || !path)
        return Refuse("No plug-in is loaded to take the preset.");
    const std::string name = path;
    // Only a regular file (a pipe would block the user interface) no larger than any plug-in state may be,
    // checked before anything is read.
    const System::COpenedRegularFile opened(path, int64_t(kMaxMemoryStreamSize));
    if (!opened.IsOpen())
        return Refuse("The preset cannot be loaded: " + opened.GetError() + ".");
    const auto fileSize = uint64_t(opened.GetSize());
    if (fileSize == 0)
        return Refuse("The file \"" + name + "\" is empty.");
    std::string error;
    const std::string notAPreset = "The file \"" + name + "\" is not a preset that can be loaded: ";

    // The header first: what the file is, whom it is for and where it puts its list.
    char header[kHeaderSize] = {};
    if (fileSize < uint64_t(kHeaderSize))
        return Refuse(notAPreset + "the file is too short for a preset.");
    if (!opened.ReadRange(0, sizeof(header), header))
        return Refuse("The preset cannot be loaded: " + name + ": file cannot be read.");
    if (std::memcmp(header, "VST3", 4) != 0)
        return Refuse(notAPreset + "the file is no VST3 preset.");
    const std::string idText = ClassIdToText(m_classId);
    if (std::memcmp(header + 8, idText.data(), 32) != 0)
        return Refuse("The preset \"" + name + "\" was made for another plug-in (" + ClassText(header + 8) +
                      "), not for " + (m_pluginName.empty() ? std::string("the loaded plug-in") : m_pluginName) +
                      " (" + idText + ").");
    uint64_t listOffset = 0;
    for (int i = 7; i >= 0; --i)
        listOffset = (listOffset << 8) | static_cast<unsigned char>(header[40 + i]);
    // The list must start behind the header and leave room for "List" and its count. The lower
    // bound is tested here and not in ParseChunks.
    if (listOffset < uint64_t(kHeaderSize) || listOffset > fileSize || fileSize - listOffset < 8)
        return Refuse(notAPreset + "its list of chunks lies outside the file.");

    // Then the file, once, into one buffer the plug-in's streams read in place.
    std::shared_ptr<std::vector<char>> file;
    try
    {
        file = std::make_shared<std::vector<char>>(size_t(fileSize));
    }
    catch (const std::bad_alloc&)
    {
        return Refuse("The preset cannot be loaded: " + name + ": not enough memory to read the file.");
    }
    if (!opened.ReadRange(0, file->size(), file->data()))
        return Refuse(notAPreset + "it ended while it was read.");
    std::vector<CChunk> chunks;
    // The header was a separate read, and the file may have changed since; this repeats the checks
    // on the very bytes the streams will use.
    if (!ParseChunks(*file, m_classId, chunks, &error))
        return Refuse(notAPreset + error + ".");
    const CChunk* component = nullptr;
    const CChunk* controller = nullptr;
    for (const CChunk& chunk : chunks)
    {
        // The first chunk of each kind counts; repeated ones and unknown ids are passed over. The
        // pointers lead into chunks, which must not change from here on.
        if (!component && std::memcmp(chunk.id, "Comp", 4) == 0)
            component = &chunk;
        else if (!controller && std::memcmp(chunk.id, "Cont", 4) == 0)
            controller = &chunk;
    }
    if (!component)
        return Refuse(notAPreset + "it holds no state of the plug-in.");
    const std::shared_ptr<const std::vector<char>> shared = file;
    // Each stream holds its chunk alone, so that a plug-in reading too far finds the end; ours is given back
    // however the call ends.
    auto hand = [&](const CChunk& chunk, auto call) {
        // The stream shares ownership of the buffer, so a plug-in that keeps a reference to the
        // stream can go on reading after LoadFile has returned.
        struct CReference
        {
            MemoryStream* stream;
            ~CReference() { stream->release(); }
        } reference{new MemoryStream(shared, TSize(chunk.offset), TSize(chunk.size))};
        return call(reference.stream);
    };
    PluginHost::CHostedPluginGuard& guard = *m_guard;
    const std::string pluginName = m_pluginName.empty() ? std::string("The plug-in") : m_pluginName;
    // A guard that refused earlier is reported before the plug-in is called again.
    if (guard.IsRefused())
        return Refuse("The preset \"" + name + "\" could not be applied. " +
                      PluginHost::DescribePluginFailure(pluginName, guard.GetFailure(), false));
    bool applied = false;
    std::string failure;
    // Each call through the guard; what our own streams fail to allocate is told as it is.
    const bool returned = PluginHost::RunHostedStep(
        [&]
        {
            // The component's answer alone decides whether the preset counts as applied; the
            // results of the two controller calls below are not looked at.
            applied = hand(*component,
                           [&](IBStream* state) {
                               return guard.Ask("IComponent::setState", kResultFalse,
                                                [&] { return m_component->setState(state); });
                           }) == kResultOk;
            if (!applied || !m_controller)
                return;
            // The controller learns the component's state before its own is restored from "Cont".
            // It gets a new stream because the component has moved the position of the first one.
            hand(*component,
                 [&](IBStream* state)
                 {
                     return guard.Ask("IEditController::setComponentState", kResultFalse,
                                      [&] { return m_controller->setComponentState(state); });
                 });
            if (controller)
                hand(*controller,
                     [&](IBStream* state)
                     {
                         return guard.Ask("IEditController::setState", kResultFalse,
                                          [&] { return m_controller->setState(state); });
                     });
        },
        &failure);
    if (!returned)
        return Refuse("The preset \"" + name + "\" could not be applied. " + failure);
    // A refusal during the controller calls shows up here even though the component had accepted
    // its state.
    if (guard.IsRefused())
        return Refuse("The preset \"" + name + "\" could not be applied. " +
                      PluginHost::DescribePluginFailure(pluginName, guard.GetFailure(), false));
    if (!applied)
        return Refuse("The preset \"" + name + "\" could not be applied.");
    return true;
}

bool CVST3PresetFile::SaveFile(const char* path)
{
    m_saveError.clear();
    if (!m_component || !path || !*path)
    {
        m_saveError = "No plug-in is loaded to save a preset of.";
        return false;
    }
    PluginHost::CHostedPluginGuard& guard = *m_guard;
    const std::string pluginName = m_pluginName.empty() ? std::string("The plug-in") : m_pluginName;
    const std::string notSaved = "The preset \"" + std::string(path) + "\" was not saved. ";
    // From here on a failure sets ok and the message instead of returning, because both streams
    // are released at the end of the function.
    auto* componentState = new MemoryStream();
    const bool hasComponent = guard.Ask("IComponent::getState", kResultFalse,
                                        [&] { return m_component->getState(componentState); }) == kResultOk;
    auto* controllerState = new MemoryStream();
    // A missing controller, or one that gives no state, does not stop the save: the file then has
    // the "Comp" chunk and a list of one entry.
    const bool hasController =
        m_controller && guard.Ask("IEditController::getState", kResultFalse,
                                  [&] { return m_controller->getState(controllerState); }) == kResultOk;
    if (guard.IsRefused())
        m_saveError = notSaved + PluginHost::DescribePluginFailure(pluginName, guard.GetFailure(), false);
    else if (!hasComponent)
        m_saveError = notSaved + pluginName + " gave no state to save.";
    bool ok = hasComponent && !guard.IsRefused();
    if (ok)
    {
        std::string out("VST3", 4);
        PutInt32(out, kFormatVersion);
        out += ClassIdToText(m_classId);
        const int64_t componentOffset = kHeaderSize;
        const int64_t componentSize = componentState->getSize();
        const int64_t controllerOffset = componentOffset + componentSize;
        const int64_t controllerSize = hasController ? controllerState->getSize() : 0;
        // The list lies behind both chunks, and its place is known before they are appended. With
        // 100 bytes of component and 20 of controller state, "Comp" starts at 48, "Cont" at 148
        // and the list at 168; the whole file has 168 + 8 + 2 * 20 = 216 bytes.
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
        if (!ok)
            m_saveError = "The preset \"" + std::string(path) + "\" could not be written.";
    }
    componentState->release();
    controllerState->release();
    return ok;
}

}  // namespace Tarsk::Audio::VST3Host

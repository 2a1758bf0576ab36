// Hosted VST3 plug-ins' ".vstpreset" files, loaded into a stand-in component of a fixed class: a file is
// taken or refused; what the component is handed is exactly the file's component chunk, which lies within
// the file; and the component's state saved to a file loads back as the same bytes.

#include <algorithm>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "hosting/vst3/VST3Interfaces.h"
#include "hosting/vst3/VST3PresetFile.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using Tarsk::Audio::VST3Host::CVST3PresetFile;

namespace
{

// The class the files are loaded into; the seeds name it.
const FUID kClassId(0x54415253, 0x4B465A5A, 0x56535433, 0x50524553);

// Keeps the state it is handed and gives it back when asked. Lives on the stack: counting is a no-op.
class CStandInComponent : public IComponent
{
public:
    tresult queryInterface(const TUID, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult initialize(FUnknown*) override { return kResultOk; }
    tresult terminate() override { return kResultOk; }
    tresult getControllerClassId(TUID) override { return kResultFalse; }
    tresult setIoMode(IoMode) override { return kResultOk; }
    int32 getBusCount(MediaType, BusDirection) override { return 0; }
    tresult getBusInfo(MediaType, BusDirection, int32, BusInfo&) override { return kResultFalse; }
    tresult getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kResultFalse; }
    tresult activateBus(MediaType, BusDirection, int32, TBool) override { return kResultOk; }
    tresult setActive(TBool) override { return kResultOk; }
    tresult setState(IBStream* stream) override
    {
        state.clear();
        char buffer[4096];
        for (;;)
        {
            int32 read = 0;
            if (stream->read(buffer, int32(sizeof(buffer)), &read) != kResultOk || read <= 0)
                break;
            TARSK_FUZZ_CHECK(read <= int32(sizeof(buffer)), "a stream reads no more than asked");
            state.insert(state.end(), buffer, buffer + read);
        }
        ++states;
        return kResultOk;
    }
    tresult getState(IBStream* stream) override
    {
        int32 written = 0;
        if (!state.empty() && stream->write(state.data(), int32(state.size()), &written) != kResultOk)
            return kResultFalse;
        return written == int32(state.size()) ? kResultOk : kResultFalse;
    }

    std::vector<char> state;
    int states = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<char> file(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
    std::vector<CVST3PresetFile::CChunk> chunks;
    const bool parsed = CVST3PresetFile::ParseChunks(file, kClassId, chunks);
    TARSK_FUZZ_CHECK(chunks.size() <= size_t(CVST3PresetFile::kMaxChunks), "a bounded number of chunks");
    const CVST3PresetFile::CChunk* component = nullptr;
    for (const CVST3PresetFile::CChunk& chunk : chunks)
    {
        TARSK_FUZZ_CHECK(chunk.offset <= size && chunk.size <= size - chunk.offset, "a chunk lies within the file");
        if (!component && std::memcmp(chunk.id, "Comp", 4) == 0)
            component = &chunk;
    }

    const std::string path = TarskFuzz::ScratchFolder() + "/input.vstpreset";
    TARSK_FUZZ_CHECK(TarskFuzz::WriteFile(path, data, size), "the scratch file is written");
    CStandInComponent plugin;
    CVST3PresetFile presets(kClassId, &plugin, nullptr);
    const bool loaded = presets.LoadFile(path.c_str());
    TARSK_FUZZ_CHECK(!loaded || (parsed && component), "only a file of the class with a component state loads");
    if (!loaded)
    {
        TARSK_FUZZ_CHECK(plugin.states == 0, "a refused file reaches nothing");
        return 0;
    }
    TARSK_FUZZ_CHECK(plugin.states == 1, "one state handed over");
    TARSK_FUZZ_CHECK(plugin.state.size() == component->size &&
                         std::equal(plugin.state.begin(), plugin.state.end(), file.begin() + std::ptrdiff_t(component->offset)),
                     "the component gets exactly its chunk");

    // Saved and loaded again: the same state.
    const std::vector<char> state = plugin.state;
    const std::string saved = TarskFuzz::ScratchFolder() + "/saved.vstpreset";
    TARSK_FUZZ_CHECK(presets.SaveFile(saved.c_str()), "the state saves");
    plugin.state.clear();
    TARSK_FUZZ_CHECK(presets.LoadFile(saved.c_str()), "a saved file loads");
    TARSK_FUZZ_CHECK(plugin.state == state, "a saved state loads back the same");
    return 0;
}

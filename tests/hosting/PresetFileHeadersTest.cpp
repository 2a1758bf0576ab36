// A hosted plug-in's preset file is a stranger's: its header is read first (what it is, whom it is for, what it
// says it holds, against the file's size) and the body only when the header holds, once. A file for another
// plug-in, or one announcing more than it holds, is refused for its header alone whatever its size, and the
// refusal says why, for ".fxp" and ".vstpreset" files alike.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "VST2TestSupport.h"
#include "hosting/vst/VSTPresetFile.h"
#include "hosting/vst3/VST3PluginAdapter.h"
#include "tests/hosting/VST3PluginSupport.h"
#include "tests/support/ProcessMeasures.h"

namespace
{
using namespace Tarsk::Audio;

constexpr int64_t kGiB = int64_t(1) << 30;
// What reading a refused file may cost at most: far less than its size.
constexpr int64_t kMostKiBForARefusal = 64 << 10;

// The bytes, then the file made as long as `length` without being written (a sparse file).
void WriteSparse(const std::string& path, const std::vector<char>& bytes, int64_t length)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    ASSERT_EQ(truncate(path.c_str(), off_t(length)), 0) << path;
}

void PutBigEndian(std::vector<char>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = char(value >> (24 - 8 * i));
}

void PutLittleEndian(std::vector<char>& bytes, size_t at, uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + size_t(i)] = char((value >> (8 * i)) & 0xFF);
}

// A program or bank header: the magic, the kind, version 1, the plug-in and a count, zero-filled to size.
std::vector<char> FxpHeader(const char* kind, int32_t id, int32_t count, size_t size)
{
    std::vector<char> bytes(size, 0);
    std::memcpy(bytes.data(), "CcnK", 4);
    std::memcpy(bytes.data() + 8, kind, 4);
    PutBigEndian(bytes, 12, 1);
    PutBigEndian(bytes, 16, uint32_t(id));
    PutBigEndian(bytes, 24, uint32_t(count));
    return bytes;
}

class CFolder
{
public:
    CFolder()
    {
        char pattern[] = "/tmp/tarsk-preset-headers-XXXXXX";
        m_path = mkdtemp(pattern);
    }
    ~CFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    std::string operator/(const char* name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

class FxpFileHeaders : public HostingTest::CVST2FixtureTest
{
};

TEST_F(FxpFileHeaders, AFileIsRefusedForItsHeaderWithoutReadingItsBody)
{
    auto adapter = Load();
    ASSERT_TRUE(adapter);
    AEffect* effect = adapter->GetEffect();
    VSTHost::CVSTPresetFile file(effect);
    const int32_t own = effect->uniqueID;
    CFolder folder;

    struct Case
    {
        const char* name;
        std::vector<char> header;
        int64_t length;
        const char* reason;
    };
    std::vector<Case> cases;
    {
        // A chunk of almost a gibibyte for another plug-in.
        std::vector<char> foreign = FxpHeader("FPCh", own + 1, 0, 60);
        PutBigEndian(foreign, 56, uint32_t(kGiB - 60));
        cases.push_back({"foreign.fxp", foreign, kGiB, "was made for another plug-in"});
        // Its own, announcing a chunk longer than the file.
        std::vector<char> longer = FxpHeader("FPCh", own, 0, 60);
        PutBigEndian(longer, 56, uint32_t(kGiB));
        cases.push_back({"longer.fxp", longer, 4096, "the chunk runs past the end of the file"});
        // A bank announcing more programs, and a program more values, than the file holds.
        cases.push_back({"bank.fxb", FxpHeader("FxBk", own, 65536, 156), 4096, "the programs run past the end of the file"});
        cases.push_back(
            {"values.fxp", FxpHeader("FxCk", own, 65536, 56), 1024, "the parameter values run past the end of the file"});
        cases.push_back({"count.fxp", FxpHeader("FxCk", own, 65537, 56), kGiB, "the parameter count is impossible"});
    }
    const int64_t peakBefore = TarskTest::ProcessStatusKiB("VmHWM:");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = folder / c.name;
        WriteSparse(path, c.header, c.length);
        State().setParams.clear();
        const int32_t chunks = State().Count(effSetChunk);
        EXPECT_FALSE(file.LoadFile(path.c_str()));
        EXPECT_NE(file.GetLoadError().find(c.reason), std::string::npos) << file.GetLoadError();
        EXPECT_NE(file.GetLoadError().find(path), std::string::npos) << file.GetLoadError();
        EXPECT_TRUE(State().setParams.empty());
        EXPECT_EQ(State().Count(effSetChunk), chunks);
    }
    EXPECT_LT(TarskTest::ProcessStatusKiB("VmHWM:") - peakBefore, kMostKiBForARefusal);

    // A file whose header holds is read, and its chunk reaches the plug-in whole.
    std::vector<char> good = FxpHeader("FPCh", own, 0, 60 + 5);
    PutBigEndian(good, 56, 5);
    std::memcpy(good.data() + 60, "state", 5);
    const std::string path = folder / "good.fxp";
    WriteSparse(path, good, int64_t(good.size()));
    ASSERT_TRUE(file.LoadFile(path.c_str())) << file.GetLoadError();
    EXPECT_EQ(State().lastChunk, std::vector<char>({'s', 't', 'a', 't', 'e'}));
}

class VSTPresetFileHeaders : public VST3PluginSupport::CInstalledModules
{
};

TEST_F(VSTPresetFileHeaders, AFileIsRefusedForItsHeaderWithoutReadingItsBody)
{
    const Steinberg::FUID classId(VST3TestModule::kProcessorCid.bytes);
    std::unique_ptr<VST3Host::CVST3PluginAdapter> adapter(
        VST3Host::CVST3PluginAdapter::Create(Bundle("TestEcho").c_str(), classId));
    ASSERT_NE(adapter, nullptr);
    VST3Host::CVST3PresetFile& file = adapter->GetPresetFile();
    CFolder folder;

    // A header naming a class and placing its list of chunks.
    auto header = [](const char* classText, uint64_t listOffset) {
        std::vector<char> bytes(48, 0);
        std::memcpy(bytes.data(), "VST3", 4);
        PutLittleEndian(bytes, 4, 1, 4);
        std::memcpy(bytes.data() + 8, classText, 32);
        PutLittleEndian(bytes, 40, listOffset, 8);
        return bytes;
    };
    const char* own = "5A1C00017E574D0D9A4B1C2E3F6A8B00";
    const struct
    {
        const char* name;
        std::vector<char> bytes;
        int64_t length;
        std::string reason;
    } cases[] = {
        {"foreign.vstpreset", header("0123456789ABCDEF0123456789ABCDEF", kGiB - 8), kGiB,
         "\" was made for another plug-in (0123456789ABCDEF0123456789ABCDEF), not for Test Echo (" + std::string(own) +
             ")."},
        {"unreadable.vstpreset", header("not a class id, not even printed", 64), kGiB,
         "\" was made for another plug-in (an unreadable class), not for Test Echo"},
        {"outside.vstpreset", header(own, kGiB), 4096,
         "\" is not a preset that can be loaded: its list of chunks lies outside the file."},
        {"inside.vstpreset", header(own, 20), 4096,
         "\" is not a preset that can be loaded: its list of chunks lies outside the file."},
        {"other.vstpreset", std::vector<char>(48, 'x'), kGiB, "\" is not a preset that can be loaded: the file is no VST3 preset."},
        {"short.vstpreset", std::vector<char>(40, 'x'), 40,
         "\" is not a preset that can be loaded: the file is too short for a preset."},
        {"empty.vstpreset", std::vector<char>(), 0, "\" is empty."},
    };
    const int64_t peakBefore = TarskTest::ProcessStatusKiB("VmHWM:");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = folder / c.name;
        WriteSparse(path, c.bytes, c.length);
        const int32_t states = Log("TestEcho").Count("processor.setState");
        EXPECT_FALSE(file.LoadFile(path.c_str()));
        EXPECT_NE(file.GetLoadError().find(path + c.reason), std::string::npos) << file.GetLoadError();
        EXPECT_EQ(Log("TestEcho").Count("processor.setState"), states);
    }
    EXPECT_LT(TarskTest::ProcessStatusKiB("VmHWM:") - peakBefore, kMostKiBForARefusal);

    // A file of the class whose list places a chunk past the end is read, and refused for that.
    const std::string saved = folder / "saved.vstpreset";
    ASSERT_TRUE(file.SaveFile(saved.c_str()));
    std::ifstream in(saved, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    uint64_t listOffset = 0;
    for (int i = 7; i >= 0; --i)
        listOffset = (listOffset << 8) | uint8_t(bytes[40 + size_t(i)]);
    PutLittleEndian(bytes, size_t(listOffset) + 8 + 12, bytes.size(), 8);
    const std::string damaged = folder / "damaged.vstpreset";
    WriteSparse(damaged, bytes, int64_t(bytes.size()));
    EXPECT_FALSE(file.LoadFile(damaged.c_str()));
    EXPECT_NE(file.GetLoadError().find("a chunk runs past the end of the file."), std::string::npos)
        << file.GetLoadError();

    // A missing file, and a plug-in that throws when it is handed the state: the reason, from the plug-in
    // too, naming the call. The plug-in is refused from then on; another instance takes the file.
    const std::string missing = folder / "missing.vstpreset";
    EXPECT_FALSE(file.LoadFile(missing.c_str()));
    EXPECT_EQ(file.GetLoadError(), "The preset cannot be loaded: " + missing + ": file cannot be read.");
    Config("TestEcho").throwFrom = "setState";
    const std::string refused =
        "The preset \"" + saved +
        "\" could not be applied. Test Echo failed: the test module fails in setState (in "
        "IComponent::setState).";
    EXPECT_FALSE(file.LoadFile(saved.c_str()));
    EXPECT_EQ(file.GetLoadError(), refused);
    Config("TestEcho").throwFrom.clear();
    EXPECT_FALSE(file.LoadFile(saved.c_str()));
    EXPECT_EQ(file.GetLoadError(), refused);
    EXPECT_FALSE(file.SaveFile((folder / "after.vstpreset").c_str()));
    EXPECT_EQ(file.GetSaveError(),
              "The preset \"" + (folder / "after.vstpreset") +
                  "\" was not saved. Test Echo failed: the test module fails in setState (in "
                  "IComponent::setState).");
    std::unique_ptr<VST3Host::CVST3PluginAdapter> another(
        VST3Host::CVST3PluginAdapter::Create(Bundle("TestEcho").c_str(), classId));
    ASSERT_NE(another, nullptr);
    EXPECT_TRUE(another->GetPresetFile().LoadFile(saved.c_str())) << another->GetPresetFile().GetLoadError();
    EXPECT_EQ(another->GetPresetFile().GetLoadError(), "");
}

}  // namespace

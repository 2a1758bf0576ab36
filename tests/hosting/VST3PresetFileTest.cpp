// ".vstpreset" files of a hosted VST3 plug-in: saving and loading back, and damaged or foreign files that
// must change nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "hosting/vst3/VST3PluginAdapter.h"
#include "tests/hosting/VST3PluginSupport.h"

namespace
{
using namespace Steinberg;
using Tarsk::Audio::VST3Host::CVST3PluginAdapter;
using Tarsk::Audio::VST3Host::CVST3PresetFile;

// Returns an empty vector when the file cannot be opened, so a failed save shows up as a size of
// zero.
std::vector<char> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncating matters because the tests reuse one path: a shorter case must not keep the tail of a
// longer one. The stream closes on return, so the bytes are on file before the adapter opens it.
void WriteBytes(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Stores the low bytes of the value first and overwrites in place, so the range from at to at +
// size must already exist. With size 4, the value 129 becomes 81 00 00 00.
void PutUInt(std::vector<char>& bytes, size_t at, uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + size_t(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Reads back what PutUInt writes by starting at the highest byte and shifting down to the lowest.
// The cast to unsigned char keeps a byte such as 0x81 from being sign-extended over the rest of
// the value.
uint64_t GetUInt(const std::vector<char>& bytes, size_t at, int size)
{
    uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + size_t(i)]);
    return value;
}

// Holds an adapter on the installed TestEcho bundle, which has one parameter, "Gain", with id 1.
class VST3PresetFile : public VST3PluginSupport::CInstalledModules
{
protected:
    void SetUp() override
    {
        // Must come first: it installs the bundles and opens the libraries in which Config() looks
        // up its function.
        CInstalledModules::SetUp();
        VST3TestModule::ParamSpec gain;
        gain.id = 1;
        gain.title = "Gain";
        Config("TestEcho").params = {gain};
        m_adapter.reset(CVST3PluginAdapter::Create(Bundle("TestEcho").c_str(),
                                                   FUID(VST3TestModule::kProcessorCid.bytes)));
        ASSERT_NE(m_adapter, nullptr);
        m_path = m_home + "/Saved.vstpreset";
    }
    void TearDown() override
    {
        // The adapter goes before the base class closes its library handles and deletes the
        // folder, so the plug-in is let go while its module is still loaded.
        m_adapter.reset();
        CInstalledModules::TearDown();
    }
    // Sets the two halves of the state by different routes: the component's value through the
    // module's configuration, the controller's through parameter 1. A test needs both to tell
    // whether a load restored everything or touched nothing.
    void SetPluginState(int32_t componentValue, double gain)
    {
        Config("TestEcho").stateValue = componentValue;
        m_adapter->GetController()->setParamNormalized(1, gain);
    }

    std::unique_ptr<CVST3PluginAdapter> m_adapter;
    // Lies in the temporary home, so the base class removes it with the folder.
    std::string m_path;
};

TEST_F(VST3PresetFile, SavesAndLoadsBackComponentAndControllerState)
{
    CVST3PresetFile& file = m_adapter->GetPresetFile();
    EXPECT_STREQ(file.GetFileFilter(), "*.vstpreset");
    EXPECT_EQ(std::string(file.GetDefaultFolder()), Folder());

    SetPluginState(13, 0.25);
    ASSERT_TRUE(file.SaveFile(m_path.c_str()));
    const std::vector<char> bytes = ReadBytes(m_path);
    // The header takes 48 bytes: 4 of magic, 4 of version, 32 of class id as text and 8 for the
    // offset of the chunk list. The reads below index into it, hence the assertion.
    ASSERT_GE(bytes.size(), 48u);
    EXPECT_EQ(std::string(bytes.data(), 4), "VST3");
    EXPECT_EQ(GetUInt(bytes, 4, 4), 1u);
    EXPECT_EQ(std::string(bytes.data() + 8, 32), "5A1C00017E574D0D9A4B1C2E3F6A8B00");

    // Both values move away from the saved 13 and 0.25, so that finding them again proves the load
    // restored them.
    SetPluginState(0, 0.9);
    ASSERT_TRUE(file.LoadFile(m_path.c_str()));
    EXPECT_EQ(Config("TestEcho").stateValue, 13);
    EXPECT_DOUBLE_EQ(m_adapter->GetController()->getParamNormalized(1), 0.25);

    // Missing files and folders.
    EXPECT_FALSE(file.LoadFile((m_home + "/none.vstpreset").c_str()));
    // Saving does not create missing parent folders; it fails instead.
    EXPECT_FALSE(file.SaveFile((m_home + "/no/such/folder.vstpreset").c_str()));
}

TEST_F(VST3PresetFile, DamagedOrForeignFilesChangeNothing)
{
    CVST3PresetFile& file = m_adapter->GetPresetFile();
    SetPluginState(13, 0.25);
    ASSERT_TRUE(file.SaveFile(m_path.c_str()));
    const std::vector<char> good = ReadBytes(m_path);
    // The list offset is the last header field, at 4 + 4 + 32 = 40.
    const uint64_t listOffset = GetUInt(good, 40, 8);
    // The list opens with 8 bytes, the entry count being the second four. An entry then has its id
    // at 0, its chunk offset at 4 and its chunk size at 12, which is where the cases below aim.
    const size_t firstEntry = size_t(listOffset) + 8;

    struct Case
    {
        const char* what;
        std::function<void(std::vector<char>&)> damage;
    };
    // Each case breaks one field. Those near 2^64 target overflowing sums: the offset 2^64 - 4
    // plus the 8 bytes of the list's start wraps to 4, which would pass a plain comparison with
    // the file size. The offset size - 4 leaves only half of those 8 bytes, and cutting to 40
    // bytes removes just the list offset.
    const Case cases[] = {
        {"another class id", [](std::vector<char>& b) { b[8] = b[8] == 'F' ? '0' : 'F'; }},
        {"list offset past the end", [&](std::vector<char>& b) { PutUInt(b, 40, b.size() + 100, 8); }},
        {"list offset near 2^64", [](std::vector<char>& b) { PutUInt(b, 40, ~uint64_t(0) - 3, 8); }},
        {"list offset at the last bytes", [](std::vector<char>& b) { PutUInt(b, 40, b.size() - 4, 8); }},
        {"too many entries", [&](std::vector<char>& b) { PutUInt(b, size_t(listOffset) + 4, 129, 4); }},
        {"more entries than the file holds", [&](std::vector<char>& b) { PutUInt(b, size_t(listOffset) + 4, 5, 4); }},
        {"chunk past the end", [&](std::vector<char>& b) { PutUInt(b, firstEntry + 12, b.size(), 8); }},
        {"chunk size wrapping around", [&](std::vector<char>& b) { PutUInt(b, firstEntry + 12, ~uint64_t(0), 8); }},
        {"chunk offset past the end", [&](std::vector<char>& b) { PutUInt(b, firstEntry + 4, b.size() + 1, 8); }},
        {"no component chunk", [&](std::vector<char>& b) { std::memcpy(b.data() + firstEntry, "Xomp", 4); }},
        {"not a preset", [](std::vector<char>& b) { std::memcpy(b.data(), "RIFF", 4); }},
        {"truncated header", [](std::vector<char>& b) { b.resize(40); }},
        {"empty", [](std::vector<char>& b) { b.clear(); }},
    };
    for (const Case& c : cases)
    {
        // A fresh copy each time, so that damage does not add up from case to case.
        std::vector<char> bytes = good;
        c.damage(bytes);
        WriteBytes(m_path, bytes);
        SetPluginState(0, 0.9);
        // The log keeps counting over all cases, so the count is taken right before the load. An
        // unchanged count shows that the file was refused before the processor was given any
        // state, which the values alone would not prove.
        const int32_t setStates = Log("TestEcho").Count("processor.setState");
        EXPECT_FALSE(file.LoadFile(m_path.c_str())) << c.what;
        EXPECT_EQ(Log("TestEcho").Count("processor.setState"), setStates) << c.what;
        EXPECT_EQ(Config("TestEcho").stateValue, 0) << c.what;
        EXPECT_DOUBLE_EQ(m_adapter->GetController()->getParamNormalized(1), 0.9) << c.what;
    }

    // A file larger than any state (sparse, its start a good preset) and a pipe are refused before anything
    // is read: neither costs memory nor blocks.
    WriteBytes(m_path, good);
    // Growing the file by truncate leaves a hole that takes no disk space. The good preset at its
    // start means that only the size, one byte over the limit, can be the reason for the refusal.
    ASSERT_EQ(truncate(m_path.c_str(), int64_t(kMaxMemoryStreamSize) + 1), 0);
    const std::string pipe = m_home + "/pipe.vstpreset";
    // Nothing opens the pipe for writing, so an ordinary blocking open for reading would hang the
    // test here.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {m_path, pipe})
    {
        SetPluginState(0, 0.9);
        const int32_t setStates = Log("TestEcho").Count("processor.setState");
        EXPECT_FALSE(file.LoadFile(path.c_str())) << path;
        EXPECT_EQ(Log("TestEcho").Count("processor.setState"), setStates) << path;
    }

    // A chunk that ends before the component's data: the plug-in finds the end of its stream.
    std::vector<char> shortChunk = good;
    // The component state is 8 bytes, a four-byte tag and then the value, as MakeState builds it.
    // A size of 4 ends the chunk right after the tag.
    PutUInt(shortChunk, firstEntry + 12, 4, 8);
    WriteBytes(m_path, shortChunk);
    SetPluginState(0, 0.9);
    // The load still succeeds because the file's structure is valid; only the value cannot be
    // read, so it stays 0.
    EXPECT_TRUE(file.LoadFile(m_path.c_str()));
    EXPECT_EQ(Config("TestEcho").stateValue, 0);

    // After the plug-in adapter lets go, nothing more reaches the plug-in.
    file.Clear();
    // The good bytes are put back so that the refusal can only come from Clear().
    WriteBytes(m_path, good);
    EXPECT_FALSE(file.LoadFile(m_path.c_str()));
    EXPECT_FALSE(file.SaveFile(m_path.c_str()));
}

}  // namespace

// The state of hosted VST 2.4 plug-ins inside the hosting plug-in's state, and their programs as presets.

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "VST2TestSupport.h"
#include "core/MemDataObject.h"
#include "hosting/vst/VSTStateData.h"

namespace
{

using HostingTest::CVST2FixtureTest;
using HostingTest::HasFile;
using Tarsk::Serialization::CMemDataObject;

// Most of the work here goes through one loaded adapter: a test shapes the fixture plug-in with
// Config() before Load(), then saves to or restores from a CMemDataObject and reads from State()
// what the plug-in was actually told. State() also keeps what earlier calls left behind, so tests
// that check for absent calls clear its records just before restoring. One test runs an installed
// plug-in in a child process instead, and the last one passes a state through CVSTStateData before
// giving it back to the adapter.
bool Has(const CMemDataObject& state, const char* key)
{
    uint64_t length = 0;
    double number = 0;
    int32_t integer = 0;
    bool flag = false;
    char* text = nullptr;
    // ReadString hands over an array that the caller must free; when it fails, text stays null and
    // delete[] does nothing.
    const bool isText = state.ReadString(key, text);
    delete[] text;
    // The typed reads are tried in turn, so a key counts as present whatever type it was stored
    // with. A binary value such as "chunk" is found by the last read, which passes no buffer
    // because only its success matters.
    return isText || state.ReadDouble(key, number) || state.ReadInt(key, integer) || state.ReadBool(key, flag) ||
           state.ReadDataIntoBuffer(key, nullptr, length);
}

class VST2StateTest : public CVST2FixtureTest
{
};

TEST_F(VST2StateTest, RegularPluginStoresEachParameterAndRestoresThem)
{
    Config().numParams = 3;
    // With three programs, index 2, selected below, is the last valid one.
    Config().numPrograms = 3;
    auto adapter = Load();
    ASSERT_TRUE(adapter);
    AEffect* effect = adapter->GetEffect();
    effect->dispatcher(effect, effSetProgram, 0, 2, nullptr, 0.0f);
    // A program name has 25 bytes here: 24 characters and the terminating null.
    std::snprintf(State().programNames[2], 25, "Bright");
    // These fractions are exact in binary, so they survive the trip through a stored double and
    // can be compared with EXPECT_EQ.
    const float values[3] = {0.25f, 0.5f, 0.875f};
    for (int i = 0; i < 3; ++i)
        effect->setParameter(effect, i, values[i]);
    adapter->GetVSTProcessor().SetBypass(true);

    CMemDataObject state;
    ASSERT_TRUE(adapter->Serialize(state));
    for (const char* key : {"version", "bypassed", "uniqueID", "p0", "p1", "p2", "programNumber", "programName"})
        EXPECT_TRUE(Has(state, key)) << key;
    // Three parameters give keys p0 to p2; p3 would mean the save ran past the last one.
    EXPECT_FALSE(Has(state, "p3"));
    EXPECT_FALSE(Has(state, "chunk"));
    int32_t version = 0, program = 0;
    state.ReadInt("version", version);
    state.ReadInt("programNumber", program);
    EXPECT_EQ(version, 2);
    EXPECT_EQ(program, 2);
    char* name = nullptr;
    ASSERT_TRUE(state.ReadString("programName", name));
    EXPECT_STREQ(name, "Bright");
    delete[] name;

    // Program, parameters and bypass are all moved away from the saved values, so the checks after
    // DeSerialize can't pass on leftovers.
    effect->dispatcher(effect, effSetProgram, 0, 0, nullptr, 0.0f);
    for (int i = 0; i < 3; ++i)
        effect->setParameter(effect, i, 0.0f);
    adapter->GetVSTProcessor().SetBypass(false);
    ASSERT_TRUE(adapter->DeSerialize(state));
    EXPECT_EQ(State().currentProgram, 2);
    EXPECT_STREQ(State().programNames[2], "Bright");
    EXPECT_TRUE(adapter->GetVSTProcessor().IsBypassed());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(effect->getParameter(effect, i), values[i]) << i;

    // A state missing one value applies the others and says it was incomplete.
    state.RemoveValue("p1");
    // Zeroed again so that the 0.25 expected below can only come from the incomplete state, even
    // though DeSerialize returns false.
    effect->setParameter(effect, 0, 0.0f);
    EXPECT_FALSE(adapter->DeSerialize(state));
    EXPECT_EQ(effect->getParameter(effect, 0), values[0]);
}

TEST_F(VST2StateTest, ChunkPluginStoresItsBankChunk)
{
    Config().flags |= effFlagsProgramChunks;
    auto adapter = Load();
    ASSERT_TRUE(adapter);
    State().chunk = {'b', 'a', 'n', 'k'};
    CMemDataObject state;
    ASSERT_TRUE(adapter->Serialize(state));
    EXPECT_TRUE(Has(state, "chunk"));
    // The chunk takes the place of the single parameter values, so a plug-in with
    // effFlagsProgramChunks gets no p keys.
    EXPECT_FALSE(Has(state, "p0"));
    ASSERT_TRUE(adapter->DeSerialize(state));
    // In effSetChunk, index 0 stands for the whole bank and 1 for a single program.
    EXPECT_EQ(State().lastChunkIndex, 0);
    EXPECT_EQ(State().lastChunk, State().chunk);
}

TEST_F(VST2StateTest, VersionOneStateRestoresAProgramChunkOnly)
{
    Config().flags |= effFlagsProgramChunks;
    auto adapter = Load();
    ASSERT_TRUE(adapter);
    AEffect* effect = adapter->GetEffect();
    CMemDataObject state;
    // Written by hand because Serialize stores version 2. In version 1 the same "chunk" key holds
    // one program, so it must arrive with index 1.
    state.WriteInt("version", 1);
    state.WriteBool("bypassed", false);
    state.WriteInt("uniqueID", effect->uniqueID);
    state.WriteData("chunk", "prog", 4);
    state.WriteInt("programNumber", 1);
    state.WriteString("programName", "Ignored");
    State().opcodes.clear();
    EXPECT_TRUE(adapter->DeSerialize(state));
    EXPECT_EQ(State().lastChunkIndex, 1);
    EXPECT_EQ(State().lastChunk, (std::vector<char>{'p', 'r', 'o', 'g'}));
    // The stored number and name are present but must not be sent, and leaving them out is no
    // failure: DeSerialize still returns true.
    EXPECT_EQ(State().Count(effSetProgram), 0);
    EXPECT_EQ(State().Count(effSetProgramName), 0);
}

TEST_F(VST2StateTest, StateOfAnotherPluginAppliesOnlyTheBypass)
{
    auto adapter = Load();
    ASSERT_TRUE(adapter);
    AEffect* effect = adapter->GetEffect();
    CMemDataObject state;
    ASSERT_TRUE(adapter->Serialize(state));
    // An ID one off is enough to make the state foreign. The parameter and program written below
    // would show up in setParams or as effSetProgram if they were applied.
    state.WriteInt("uniqueID", effect->uniqueID + 1);
    state.WriteBool("bypassed", true);
    state.WriteDouble("p0", 0.75);
    state.WriteInt("programNumber", 1);
    State().opcodes.clear();
    State().setParams.clear();
    EXPECT_FALSE(adapter->DeSerialize(state));
    EXPECT_TRUE(adapter->GetVSTProcessor().IsBypassed());
    EXPECT_TRUE(State().setParams.empty());
    EXPECT_EQ(State().Count(effSetProgram), 0);
}

TEST_F(VST2StateTest, HostileStatesAreBounded)
{
    Config().flags |= effFlagsProgramChunks;
    Config().numPrograms = 2;
    auto adapter = Load();
    ASSERT_TRUE(adapter);
    AEffect* effect = adapter->GetEffect();
    CMemDataObject state;
    state.WriteInt("version", 2);
    state.WriteBool("bypassed", false);
    state.WriteInt("uniqueID", effect->uniqueID);
    // Two programs allow only 0 and 1, so 5 must not reach the plug-in as effSetProgram.
    state.WriteInt("programNumber", 5);  // beyond the plug-in's programs
    state.WriteString("programName", std::string(500, 'x').c_str());
    State().opcodes.clear();
    EXPECT_FALSE(adapter->DeSerialize(state));  // no chunk
    EXPECT_EQ(State().Count(effSetProgram), 0);
    EXPECT_EQ(State().lastChunkIndex, -1);
    // The rejected number leaves program 0 current, so the name lands there, cut from 500
    // characters to the 24 that fit.
    EXPECT_EQ(std::string(State().programNames[0]), std::string(24, 'x'));
}

TEST_F(VST2StateTest, AnImpossibleChunkFailsTheSave)
{
    Config().flags |= effFlagsProgramChunks;
    auto adapter = Load();
    ASSERT_TRUE(adapter);
    State().chunk = {'c'};
    // The plug-in reports a negative length for its one byte; the save must fail and leave no
    // "chunk" key behind.
    State().chunkLength = -3;
    CMemDataObject state;
    EXPECT_FALSE(adapter->Serialize(state));
    EXPECT_FALSE(Has(state, "chunk"));
}

// That plug-in keeps memory of its library after it is closed: it runs in a child process.
TEST(VST2ThirdPartyStateTest, CompressorOfAnotherMakerStoresAChunk)
{
    const std::string plugin = "/usr/lib/vst/lsp-plugins/compressor-stereo.so";
    TARSK_REQUIRE_PLUGIN(plugin);
    // The threadsafe style starts the test binary anew for the child rather than only forking the
    // running process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Failures in the child reach the parent only through its exit code, so all checks fold into
    // ok, whose && chain also stops at a null adapter. The adapter is reset by hand because _exit
    // runs no destructors.
    EXPECT_EXIT(
        {
            std::unique_ptr<Tarsk::Audio::VSTHost::CVSTPluginAdapter> adapter(
                Tarsk::Audio::VSTHost::CVSTPluginAdapter::LoadFromFile(plugin.c_str(), 0));
            CMemDataObject state;
            const bool ok = adapter && adapter->Serialize(state) && Has(state, "chunk") && !Has(state, "p0") &&
                            adapter->DeSerialize(state);
            adapter.reset();
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(VST2StateTest, PresetsNameAndSelectPrograms)
{
    Config().numPrograms = 2;
    auto adapter = Load();
    ASSERT_TRUE(adapter);
    std::snprintf(State().programNames[1], 25, "Second");
    auto& presets = adapter->GetPresets();
    ASSERT_EQ(presets.GetCount(), 2);
    EXPECT_STREQ(presets.Get(1).GetName(), "Second");
    presets.Get(1).Load();
    EXPECT_EQ(State().currentProgram, 1);
    // The name is asked for anew: once the plug-in stops answering, the result is empty and not
    // the earlier "Second".
    State().silentNames = true;
    EXPECT_STREQ(presets.Get(1).GetName(), "");
}

}  // namespace

namespace
{

using Tarsk::Audio::VSTHost::CVSTStateData;

// A state kept without its plug-in is written back value for value and applies once the plug-in is there.
TEST_F(VST2StateTest, KeptStateIsWrittenBackAndApplies)
{
    Config().numParams = 3;
    auto adapter = Load();
    ASSERT_TRUE(adapter);
    AEffect* effect = adapter->GetEffect();
    for (int i = 0; i < 3; ++i)
        effect->setParameter(effect, i, 0.125f * float(i + 1));
    CMemDataObject original;
    ASSERT_TRUE(adapter->Serialize(original));
    original.WriteString("unrelated", "dropped");

    CVSTStateData kept;
    ASSERT_TRUE(kept.DeSerialize(original));
    // Writing from the copy shows that it carries the values itself.
    const CVSTStateData copy = kept;
    CMemDataObject written;
    ASSERT_TRUE(copy.Serialize(written));
    EXPECT_FALSE(written.HasValue("unrelated"));
    EXPECT_TRUE(written.HasValue("p2"));
    EXPECT_FALSE(written.HasValue("p3"));
    // Only "unrelated" may be missing; any other lost or added key would change the count.
    EXPECT_EQ(written.GetCount(), original.GetCount() - 1);

    for (int i = 0; i < 3; ++i)
        effect->setParameter(effect, i, 0.0f);
    ASSERT_TRUE(adapter->DeSerialize(written));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(effect->getParameter(effect, i), 0.125f * float(i + 1));

    // A state lacking the program keys of its version is kept but reported incomplete.
    original.RemoveValue("programName");
    CVSTStateData partial;
    EXPECT_FALSE(partial.DeSerialize(original));
    // The missing name is not filled in with a default.
    EXPECT_FALSE(partial.GetValues().HasValue("programName"));
    EXPECT_TRUE(partial.GetValues().HasValue("p0"));
}

}  // namespace

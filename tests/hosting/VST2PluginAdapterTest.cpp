// Loading and listing VST 2.4 plug-ins, the adapter's product information and order of calls, and the host
// callback's answers, through the real binary interface of built plug-ins.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "VST2TestSupport.h"

namespace HostingTest
{
namespace
{

using Tarsk::Audio::VSTHost::CVSTPluginAdapter;
using namespace Vst2Fixture;

const std::string kVstFolder = "/usr/lib/vst/";

// One installed plug-in and what its product information should say. The category is in the host's
// own numbering, not the number the plug-in answers; CategoryTable below has the mapping.
struct ThirdPartyCase
{
    const char* file;
    // Null when the name is not to be compared.
    const char* name;
    int32_t category;
};

TEST(VST2ThirdPartyTest, ProductInformationOfInstalledPlugins)
{
    const ThirdPartyCase cases[] = {
        {"3BandEQ-vst.so", "3 Band EQ", 2},
        {"Kars-vst.so", nullptr, 10},
    };
    for (const ThirdPartyCase& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string path = kVstFolder + c.file;
        TARSK_REQUIRE_PLUGIN(path);
        std::unique_ptr<CVSTPluginAdapter> adapter(CVSTPluginAdapter::LoadFromFile(path.c_str(), 0));
        ASSERT_NE(adapter, nullptr);
        EXPECT_EQ(adapter->GetProductInfo().GetCategory(), c.category);
        if (c.name)
        {
            EXPECT_STREQ(adapter->GetProductInfo().GetName(), c.name);
        }
    }
}

TEST(VST2ThirdPartyTest, CompressorOfAnotherMakerInItsOwnProcess)
{
    // That plug-in keeps memory of its own library after it is closed; a child process keeps that out of
    // this program's leak report.
    const std::string path = kVstFolder + "lsp-plugins/compressor-stereo.so";
    TARSK_REQUIRE_PLUGIN(path);
    // This style starts the test program afresh for the child instead of only forking it, so the
    // child does not depend on the state of threads in this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code: 0 only if the adapter loaded and has category 1.
    // The adapter is reset by hand because _exit runs no destructors, and it runs no exit handlers
    // either.
    EXPECT_EXIT(
        {
            std::unique_ptr<CVSTPluginAdapter> adapter(CVSTPluginAdapter::LoadFromFile(path.c_str(), 0));
            const bool ok = adapter && adapter->GetProductInfo().GetCategory() == 1;
            adapter.reset();
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(VST2ThirdPartyTest, ThreeBandEqualizer)
{
    const std::string path = kVstFolder + "3BandEQ-vst.so";
    TARSK_REQUIRE_PLUGIN(path);
    std::unique_ptr<CVSTPluginAdapter> adapter(CVSTPluginAdapter::LoadFromFile(path.c_str(), 0));
    ASSERT_NE(adapter, nullptr);
    EXPECT_STREQ(adapter->GetProductInfo().GetVendor(), "DISTRHO");
    EXPECT_EQ(adapter->GetProcessor()->GetParams().GetCount(), 6);
    EXPECT_NE(adapter->GetEditor(), nullptr);

    const auto entries = CVSTPluginAdapter::ListPlugins(path.c_str());
    ASSERT_EQ(entries.size(), 1u);
    // A listing gives a plain plug-in the id 0, whatever id its effect record holds; ids other
    // than 0 tell the plug-ins of a shell apart.
    EXPECT_EQ(entries[0].uniqueID, 0);
    EXPECT_STREQ(entries[0].name.GetCString(), "3 Band EQ");
}

TEST(VST2ThirdPartyTest, LoadingAndUnloadingRepeatedlyKeepsNothing)
{
    // Leaks would show in the sanitizer's report at exit; the module itself leaves the process with its
    // last adapter, and a second adapter of the same file shares the first one's load.
    const std::string path = kVstFolder + "3BandEQ-vst.so";
    TARSK_REQUIRE_PLUGIN(path);
    const auto isMapped = [&] {
        // RTLD_NOLOAD gives a handle only if the module is already in the process, but that handle
        // counts as a reference. Without the dlclose the probe itself would keep the module
        // mapped, and the last check would fail.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle)
            dlclose(handle);
        return handle != nullptr;
    };
    for (int i = 0; i < 100; ++i)
    {
        std::unique_ptr<CVSTPluginAdapter> adapter(CVSTPluginAdapter::LoadFromFile(path.c_str(), 0));
        ASSERT_NE(adapter, nullptr);
        Tarsk::Audio::DSP::CFilterInitConfig config;
        config.maxBlockSize = 256;
        adapter->GetProcessor()->Initialize(config, 48000.0);
        adapter->GetProcessor()->Stop();
        // The second adapter dies at the end of this block while the first still lives. The check
        // after it then shows that closing one adapter does not unload the module under the other.
        if (i == 0)
        {
            std::unique_ptr<CVSTPluginAdapter> second(CVSTPluginAdapter::LoadFromFile(path.c_str(), 0));
            ASSERT_NE(second, nullptr);
        }
        EXPECT_TRUE(isMapped());
    }
    // The adapter of the last round went out of scope with the loop, so no reference to the module
    // is left.
    EXPECT_FALSE(isMapped());
}

TEST(VST2LoadTest, FilesThatAreNoPluginGiveNothing)
{
    for (const char* path : {TARSK_VST2_NOENTRY, "/nonexistent/plugin.so", ""})
    {
        SCOPED_TRACE(path);
        EXPECT_EQ(CVSTPluginAdapter::LoadFromFile(path, 0), nullptr);
        EXPECT_TRUE(CVSTPluginAdapter::ListPlugins(path).empty());
    }
}

class VST2ShellTest : public CVST2FixtureTest
{
};

TEST_F(VST2ShellTest, ListingsOfShellsAndPlainPlugins)
{
    struct Case
    {
        int32_t kind;
        size_t count;
    };
    // Expected number of entries for each kind of fixture. Two shells would keep a naive listing
    // going forever: the endless one is cut at kMaxShellEntries, and the repeating one stops after
    // its single distinct entry.
    const Case cases[] = {
        {kEffect, 1},
        {kShell, 3},
        {kEmptyShell, 0},
        {kEndlessShell, size_t(CVSTPluginAdapter::kMaxShellEntries)},
        {kRepeatingShell, 1},
        {kWrongMagic, 0},
        {kNoEffect, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        // Reset also puts the configuration back to its defaults, so the kind has to be set after
        // it, not before.
        State().Reset();
        Config().kind = c.kind;
        const auto entries = CVSTPluginAdapter::ListPlugins(TARSK_VST2_FIXTURE);
        EXPECT_EQ(entries.size(), c.count);
        // The wrong-magic kind is left out of this check, so nothing here promises that such an
        // effect is closed.
        if (c.kind != kWrongMagic)
        {
            EXPECT_EQ(State().liveEffects, 0) << "the listing closes what it opened";
        }
    }
}

TEST_F(VST2ShellTest, EntriesOfShellAndPlainPlugin)
{
    Config().kind = kShell;
    auto entries = CVSTPluginAdapter::ListPlugins(TARSK_VST2_FIXTURE);
    ASSERT_EQ(entries.size(), 3u);
    for (int32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(entries[size_t(i)].uniqueID, 1000 + i);
        EXPECT_EQ(std::string(entries[size_t(i)].name.GetCString()), "Shell Plug-in " + std::to_string(i + 1));
    }

    // Back to the default configuration, a plain plug-in: one entry with id 0, although the effect
    // has an id of its own.
    State().Reset();
    entries = CVSTPluginAdapter::ListPlugins(TARSK_VST2_FIXTURE);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].uniqueID, 0);
    EXPECT_STREQ(entries[0].name.GetCString(), "Fixture Effect");

    State().Reset();
    Config().name[0] = 0;
    entries = CVSTPluginAdapter::ListPlugins(TARSK_VST2_FIXTURE);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_STREQ(entries[0].name.GetCString(), "tarsk_vst2_fixture") << "the file name stands in";
}

TEST_F(VST2ShellTest, LoadingOnePluginOfAShellShowsItsIdOnlyDuringTheEntry)
{
    Config().kind = kShell;
    // The fixture's shell offers the ids 1000 to 1002, so this asks for the second one.
    auto adapter = Load(1001);
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(State().currentIdDuringEntry, 1001);
    EXPECT_EQ(adapter->GetUniqueID(), 1001);
    // The id is process-wide state that a shell reads in its entry point. It has to be back at 0
    // once loading ends, or the next plug-in to ask would be told to create this one.
    EXPECT_EQ(CVSTPluginAdapter::GetCurrentPluginID(), 0);
    EXPECT_EQ(CallHost(audioMasterCurrentId), 0);
}

TEST_F(VST2ShellTest, UntrustedEffectRecordsAreRefused)
{
    // Each of these must end in a null adapter rather than in calls through the record.
    for (int32_t kind : {kWrongMagic, kNoEffect, kHugeCounts})
    {
        SCOPED_TRACE(kind);
        State().Reset();
        Config().kind = kind;
        EXPECT_EQ(Load(), nullptr);
    }
    State().Reset();
    // A plug-in of the default kind this time, with only the input count out of bounds, so the
    // refusal can come from nothing else.
    Config().numInputs = 5000;
    EXPECT_EQ(Load(), nullptr);
}

class VST2AdapterTest : public CVST2FixtureTest
{
};

TEST_F(VST2AdapterTest, ProductInformation)
{
    auto adapter = Load();
    ASSERT_NE(adapter, nullptr);
    const auto& info = adapter->GetProductInfo();
    EXPECT_STREQ(info.GetName(), "Fixture Effect");
    EXPECT_STREQ(info.GetVendor(), "Fixture Maker");
    EXPECT_STREQ(info.GetCopyright(), "Fixture Maker");
    EXPECT_STREQ(info.GetComment(), "Fixture Product");
    EXPECT_EQ(info.GetCategory(), 2);
    EXPECT_NE(adapter->GetEditor(), nullptr);
    EXPECT_EQ(adapter->GetPresets().GetCount(), 2);
    EXPECT_EQ(adapter->GetProcessor()->GetParams().GetCount(), 3);
    // With no id asked for, the adapter reports the effect's own id, four characters packed into
    // one integer. The listing of the same plug-in shows 0 instead.
    EXPECT_EQ(adapter->GetUniqueID(), VstFourCC('F', 'x', '0', '1'));
}

TEST_F(VST2AdapterTest, NamesAreCutAndEmptyNamesReplaced)
{
    // Fills the whole array and leaves no terminator, so the host has to end the text itself: 255
    // characters and a zero.
    std::memset(Config().name, 'x', sizeof(Config().name));
    auto adapter = Load();
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(std::strlen(adapter->GetProductInfo().GetName()), 255u);
    // Released before Reset, so that its closing calls do not land in the fresh records.
    adapter.reset();

    State().Reset();
    Config().name[0] = 0;
    adapter = Load();
    ASSERT_NE(adapter, nullptr);
    EXPECT_STREQ(adapter->GetProductInfo().GetName(), "tarsk_vst2_fixture");
}

TEST_F(VST2AdapterTest, CategoryTable)
{
    // Pairs of the plug-in's answer to effGetPlugCategory and the host's category for it. An
    // answer of 2 gives 10 and one of 0 gives 13, while answers without a counterpart, among them
    // 12 and the negative -3, fall back to 14.
    const std::pair<int32_t, int32_t> cases[] = {{0, 13}, {1, 2},  {2, 10},  {3, 0},  {4, 1},   {5, 14}, {6, 7},
                                                  {7, 14}, {8, 14}, {9, 14}, {10, 14}, {11, 11}, {12, 14}, {-3, 14}};
    for (const auto& [answer, category] : cases)
    {
        SCOPED_TRACE(answer);
        State().Reset();
        Config().category = answer;
        auto adapter = Load();
        ASSERT_NE(adapter, nullptr);
        EXPECT_EQ(adapter->GetProductInfo().GetCategory(), category);
    }
    State().Reset();
    Config().category = kPlugCategEffect;
    // The category answer alone would give 2, as in the table. The flag is added to the default
    // flags, not put in their place, so nothing else about the plug-in changes.
    Config().flags |= effFlagsIsSynth;
    auto adapter = Load();
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(adapter->GetProductInfo().GetCategory(), 10) << "the synth flag wins";
}

TEST_F(VST2AdapterTest, OrderOfCallsAtConstructionAndTearDown)
{
    // Small counts keep the expected list short: two parameters make two pairs of name and label
    // calls, and one pin on each side makes one properties call each.
    Config().numParams = 2;
    Config().numInputs = 1;
    Config().numOutputs = 1;
    auto adapter = Load();
    ASSERT_NE(adapter, nullptr);
    // The whole sequence is compared, so one more, one fewer or one moved call fails. effOpen has
    // to come first, since a plug-in may not be ready for questions before it. Setting the sample
    // rate or switching the plug-in on is no part of construction.
    const std::vector<int32_t> construction = {
        effOpen,          effGetParamName,       effGetParamLabel,   effGetParamName,    effGetParamLabel,
        effGetInputProperties, effGetOutputProperties, effCanDo,   effCanDo,           effGetEffectName,
        effGetVendorString, effGetProductString, effGetPlugCategory};
    EXPECT_EQ(State().opcodes, construction);

    // The window handle is made up; the editor only has to count as open, so that tear-down has
    // something to close.
    ASSERT_TRUE(adapter->GetEditor()->Open(reinterpret_cast<void*>(uintptr_t(1))));
    // Cleared after opening the editor, so that the first recorded call is the first one of the
    // tear-down.
    State().opcodes.clear();
    adapter.reset();
    // Guards front() and back() against an empty list and makes sure that they are two different
    // calls.
    ASSERT_GE(State().opcodes.size(), 2u);
    EXPECT_EQ(State().opcodes.front(), effEditClose) << "the editor closes before the effect";
    EXPECT_EQ(State().opcodes.back(), effClose);
    EXPECT_EQ(State().liveEffects, 0);
}

TEST_F(VST2AdapterTest, HostCallbackAnswers)
{
    Config().flags = effFlagsCanReplacing;  // no editor
    auto adapter = Load();
    ASSERT_NE(adapter, nullptr);
    // The block size answer has three stages in this test: 512 while the plug-in is being opened,
    // 1024 once the adapter is ready but not initialised, and then the 256 given to Initialize.
    EXPECT_EQ(State().sampleRateBeforeReady, 44100) << "asked during effOpen";
    EXPECT_EQ(State().blockSizeBeforeReady, 512);

    struct CanDo
    {
        const char* text;
        VstIntPtr answer;
    };
    // "sizeWindowX" must be refused although it begins with a supported text, which shows that
    // whole strings are compared, not prefixes.
    const CanDo canDos[] = {{"sizeWindow", 1},          {"sendVstEvents", 1},    {"sendVstMidiEvent", 1},
                            {"receiveVstMidiEvent", 1}, {"receiveVstEvents", 1}, {"shellCategory", 1},
                            {"sendVstTimeInfo", 1},     {"receiveVstTimeInfo", 0}, {"sizeWindowX", 0},
                            {"", 0}};
    for (const CanDo& c : canDos)
    {
        SCOPED_TRACE(c.text);
        // The callback takes a pointer to writable memory, so it gets a copy and not the literal.
        std::string copy = c.text;
        EXPECT_EQ(CallHost(audioMasterCanDo, 0, 0, copy.data()), c.answer);
    }
    EXPECT_EQ(CallHost(audioMasterCanDo, 0, 0, nullptr), 0);

    EXPECT_EQ(CallHost(audioMasterVersion), 2400);
    EXPECT_EQ(CallHost(audioMasterGetVendorVersion), 1000);
    EXPECT_EQ(CallHost(audioMasterGetLanguage), 1);
    // Index and value carry the width and height. The plug-in has no editor here, yet the request
    // is answered with 1.
    EXPECT_EQ(CallHost(audioMasterSizeWindow, 300, 200), 1) << "also when nothing is resized";
    EXPECT_EQ(CallHost(audioMasterIdle), 0);
    EXPECT_EQ(CallHost(audioMasterGetDirectory), 0);
    // An opcode the host does not know gets 0.
    EXPECT_EQ(CallHost(999), 0);

    // Larger than the 64 bytes the host may fill, and preset to 'z', so that a write past the
    // limit shows.
    char vendor[80];
    std::memset(vendor, 'z', sizeof(vendor));
    EXPECT_EQ(CallHost(audioMasterGetVendorString, 0, 0, vendor), 0);
    EXPECT_STREQ(vendor, "Varnhold Audio");
    // The text has only 14 characters, so a zero in the last allowed byte, where a 'z' stood,
    // means that the host wrote the full 64 bytes and padded with zeros.
    EXPECT_EQ(vendor[63], 0);
    EXPECT_EQ(vendor[64], 'z') << "nothing beyond 64 bytes is written";
    EXPECT_EQ(CallHost(audioMasterGetProductString, 0, 0, vendor), 0);
    EXPECT_STREQ(vendor, "Varnhold's VST Host");
    EXPECT_EQ(CallHost(audioMasterGetVendorString, 0, 0, nullptr), 0);

    EXPECT_EQ(CallHost(audioMasterGetBlockSize), 1024) << "no block size declared yet";
    Tarsk::Audio::DSP::CFilterInitConfig config;
    config.maxBlockSize = 256;
    // The rate has a fraction on purpose: the callback's answer is an integer, and 44100.5 is
    // reported as 44100.
    adapter->GetProcessor()->Initialize(config, 44100.5);
    EXPECT_EQ(CallHost(audioMasterGetSampleRate), 44100);
    EXPECT_EQ(CallHost(audioMasterGetBlockSize), 256);
}

// A plug-in created for known audio settings hears them from its entry point on: sample rate, block size and
// the transport record's rate, before the processor is ever initialised.
TEST_F(VST2AdapterTest, CreationSeesTheRealSampleRateAndBlockSize)
{
    Config().flags = effFlagsCanReplacing;
    std::unique_ptr<CVSTPluginAdapter> adapter(CVSTPluginAdapter::LoadFromFile(TARSK_VST2_FIXTURE, 0, 48000.0, 256));
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(State().sampleRateBeforeReady, 48000);
    EXPECT_EQ(State().blockSizeBeforeReady, 256);
    // The plug-in could read the transport record during its creation already, and found the real
    // rate in it.
    EXPECT_EQ(State().timeSampleRateBeforeReady, 48000.0);
    EXPECT_EQ(CallHost(audioMasterGetSampleRate), 48000);
    EXPECT_EQ(CallHost(audioMasterGetBlockSize), 256);
    // The callback returns the address of the record as an integer.
    const auto* time = reinterpret_cast<const VstTimeInfo*>(CallHost(audioMasterGetTime));
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->sampleRate, 48000.0);
    // Dropped first, because reset() with a new adapter would evaluate the load before destroying
    // the old one, and both would be alive at once.
    adapter.reset();

    // Unknown settings keep the answers of a host that knows nothing yet.
    adapter.reset(CVSTPluginAdapter::LoadFromFile(TARSK_VST2_FIXTURE, 0));
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(State().sampleRateBeforeReady, 44100);
    EXPECT_EQ(State().blockSizeBeforeReady, 512);
}

TEST_F(VST2AdapterTest, RequestsWithoutAReadyAdapterGetTheNotReadyAnswers)
{
    // A zeroed record that belongs to no adapter. The host has to notice this and give the same
    // answers as during effOpen, without following a pointer to an adapter.
    AEffect stranger{};
    auto call = [&](VstInt32 opcode) {
        return CVSTPluginAdapter::HostCallback(&stranger, opcode, 0, 0, nullptr, 0.0f);
    };
    EXPECT_EQ(call(audioMasterGetSampleRate), 44100);
    EXPECT_EQ(call(audioMasterGetBlockSize), 512);
    EXPECT_EQ(call(audioMasterGetTime), 0);
    EXPECT_EQ(call(audioMasterProcessEvents), 0);
    // A plug-in commonly asks for the version inside its entry point, when it has no effect record
    // to pass yet, so a null effect must still get the real answer. Automation without an effect
    // has no target and gives 0.
    EXPECT_EQ(CVSTPluginAdapter::HostCallback(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f), 2400);
    EXPECT_EQ(CVSTPluginAdapter::HostCallback(nullptr, audioMasterAutomate, 0, 0, nullptr, 0.0f), 0);
}

TEST_F(VST2AdapterTest, PresetsFollowThePrograms)
{
    Config().numPrograms = 4;
    auto adapter = Load();
    ASSERT_NE(adapter, nullptr);
    ASSERT_EQ(adapter->GetPresets().GetCount(), 4);
    // Drops the calls of construction, so that the count below covers only the loading of the
    // preset.
    State().opcodes.clear();
    adapter->GetPresets().Get(2).Load();
    // Loading a preset selects the program in the plug-in exactly once.
    EXPECT_EQ(State().Count(effSetProgram), 1);
}

}  // namespace
}  // namespace HostingTest

// A project that holds a hosted VST3 plug-in, opened by a host process of its own: the offline host loads our
// module, hands it the state (a skin of the user's with a load-plug-in slot, and the slot's stored plug-in),
// opens the editor and saves the state again. The plug-in in the slot declares extremes or throws, as the
// fixture's environment tells it: the host ends normally whatever it declares, a plug-in that can be hosted
// is hosted, and one that cannot is refused with its stored state written back as it was, the rest of the
// project with it.
//
// The same with a hosted VST 2.4 plug-in that misbehaves (the VST 2.4 fixture, told by its environment): one
// that fails while it is restored, or gives no state when the project is saved (it throws, or answers a chunk
// that is none), or writes a kilobyte into every text. The project saved keeps the product's own settings and
// the slot's plug-in with its last state; a fresh host that reads it, the plug-in behaving, has the product's
// settings and the slot's plug-in back with that state.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/Base64.h"
#include "core/TypeSerializer.h"
#include "hosting/vst/VSTPluginPropertyValue.h"
#include "hosting/vst3/VST3PluginPropertyValue.h"
#include "plugin/vst/VSTInterface.h"
#include "plugin/AudioPluginDataPath.h"
#include "plugin/PluginProductInfo.h"
#include "tests/hosting/vst3module/VST3TestModule.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/XvfbServer.h"

namespace
{
using Tarsk::Audio::VST3Host::CVST3PluginPropertyValue;

constexpr const char* kSlotSkin =
    R"(<SKIN width="300" height="120" background_color="#203040">)"
    R"(<PROPERTY id="slot" persistent="true"/><STRING id="slot_name"/>)"
    R"(<ACTION type="load_plugin_action" id="loader" plugin_property_id="slot" plugin_name_string_id="slot_name"/>)"
    R"(<COLUMN><TEXT string_id="slot_name" width="300" height="20" text_color="#FFFFFF"/>)"
    R"(<INVISIBLE_ACTION_BUTTON action_id="loader" width="300" height="100"/></COLUMN></SKIN>)";

std::string Base64(const void* bytes, size_t size)
{
    char* text = Tarsk::Serialization::EncodeBase64(bytes, size);
    std::string result = text ? text : "";
    delete[] text;
    return result;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class HostedPluginStatesInANewHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tarsk-new-host-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        m_environment.Set("HOME", m_folder);
        m_environment.Set("XDG_CONFIG_HOME", m_folder + "/.config");
        m_environment.Set("VST3_PATH", TARSK_VST3_TEST_BUNDLES_DIR);
        const Tarsk::Audio::Plugin::CAudioPluginDllFilePaths paths(&Tarsk::Audio::Plugin::GetPluginPackageInfo(),
                                                                   TARSK_VST_STEREO_MODULE);
        std::filesystem::create_directories(paths.GetUserSkinsFolder());
        std::ofstream(std::string(paths.GetUserSkinsFolder()) + "slot.xml") << kSlotSkin;
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    // A project whose skin is the user's slot skin, its slot holding the fixture with a stored component
    // state (the test module's magic and a value) and a stored name.
    std::string ProjectChunk() const
    {
        const char* typeId = CVST3PluginPropertyValue::kTypeId;
        const std::string content = Tarsk::Serialization::GetTypeContentName(typeId);
        const std::string classId = "5A1C00017E574D0D9A4B1C2E3F6A8B00";
        return std::string(R"(<?xml version="1.0" encoding="UTF-8"?><Preset version="4" progName="Slot">)") +
               R"(<GUI version="1" useDefault="0" skinFile="%USER_SKINS_PATH%/slot.xml"><skin version="2">)" +
               R"(<state version="5"><properties pCount="1"><p0 name="slot"><value isNull="0" type=")" + typeId +
               R"("><)" + content + R"( type="vst3" path=")" + TARSK_VST3_TEST_BUNDLES_DIR +
               R"(/TarskVST3Fixture" pluginID=")" + classId + R"(" savedState="1" pluginName="Stored Fixture">)" +
               "<plugin" + classId + R"( version="1" bypassed="0" chunk=")" + StoredComponentState() + R"("/></)" +
               content + "></value></p0></properties></state></skin></GUI></Preset>";
    }
    static std::string StoredComponentState()
    {
        char state[8] = {'T', 'S', 'T', 'M'};
        const int32_t value = 42;
        std::memcpy(state + 4, &value, sizeof(value));
        return Base64(state, sizeof(state));
    }

    // Runs the host over the project with the fixture told what to declare; answers its exit status and
    // leaves the state it saved in `saved`.
    int OpenInANewHost(const std::string& declared, std::string& saved, std::string& output)
    {
        m_environment.Set("TARSK_VST3_FIXTURE", declared);
        const std::string in = m_folder + "/project.chunk";
        const std::string out = m_folder + "/saved.chunk";
        std::filesystem::remove(out);
        std::string chunk = ProjectChunk();
        chunk.push_back('\0');
        std::ofstream(in, std::ios::binary) << chunk;
        const int status = TarskTest::RunProgram({TARSK_VSTHOST_PROGRAM, TARSK_VST_STEREO_MODULE, "--load", in, "--editor",
                                                  "--idle", "200", "--save-chunk", out},
                                                 m_folder + "/host-output.txt", output, true);
        saved = ReadFile(out);
        return status;
    }

    std::string m_folder;
    TarskTest::CScopedEnvironment m_environment;
};

struct SDeclared
{
    const char* name;
    std::string declared;  // the fixture's environment
    bool hosted;
};

const std::string kSixteenStereoBuses = "2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2";

// One host process a case: the cases spread over the program's shards.
class ProjectsHoldingAPlugin : public HostedPluginStatesInANewHost, public ::testing::WithParamInterface<SDeclared>
{
};

TEST_P(ProjectsHoldingAPlugin, OpenWhateverThePluginDeclares)
{
    TARSK_REQUIRE_XVFB();
    const SDeclared& c = GetParam();
    std::string saved, output;
    ASSERT_EQ(OpenInANewHost(c.declared, saved, output), 0) << output;
    EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
    // The rest of the project, as it was.
    EXPECT_NE(saved.find(R"(progName="Slot")"), std::string::npos) << saved;
    EXPECT_NE(saved.find(R"(skinFile="%USER_SKINS_PATH%/slot.xml")"), std::string::npos) << saved;
    // The slot: the plug-in's own name when it is hosted, the stored one when it is refused; its state
    // either way (the hosted fixture gives back the state it took).
    EXPECT_NE(saved.find(std::string(R"(path=")") + TARSK_VST3_TEST_BUNDLES_DIR + R"(/TarskVST3Fixture")"),
              std::string::npos)
        << saved;
    const std::string hostedName = c.declared == "long-texts=1" ? std::string(64, 'L') : "Test Echo";
    EXPECT_NE(saved.find(c.hosted ? R"(pluginName=")" + hostedName + "\"" : R"(pluginName="Stored Fixture")"),
              std::string::npos)
        << saved;
    EXPECT_NE(saved.find(R"(chunk=")" + StoredComponentState() + R"(")"), std::string::npos) << saved;
}

INSTANTIATE_TEST_SUITE_P(
    Fixture, ProjectsHoldingAPlugin,
    ::testing::Values(SDeclared{"AsItIs", "", true}, SDeclared{"ABusOfAThousandMillionChannels", "inputs=1000000000", false},
                      SDeclared{"ABusOf65Channels", "outputs=65", false},
                      SDeclared{"SixteenBusesEachWayTakingEveryArrangement",
                                "inputs=" + kSixteenStereoBuses + " outputs=" + kSixteenStereoBuses + " arrangements=all",
                                true},
                      SDeclared{"TheLongestLatency", "latency=4294967295", false},
                      SDeclared{"ThrowingWhenInitialized", "throw=initialize", false},
                      SDeclared{"ThrowingWhenGivenItsState", "throw=setState", false},
                      SDeclared{"KilobyteTexts", "long-texts=1", true}),
    [](const ::testing::TestParamInfo<SDeclared>& info) { return std::string(info.param.name); });

// ---- a VST 2.4 plug-in that misbehaves

// The fixture's identity ('Fx01') and the chunk its stored state holds.
constexpr int32_t kFixtureID = VstFourCC('F', 'x', '0', '1');
constexpr const char* kStoredChunk = "the slot's own state";

class VST2ProjectsInANewHost : public HostedPluginStatesInANewHost
{
protected:
    void SetUp() override
    {
        HostedPluginStatesInANewHost::SetUp();
        const std::string fixture = TARSK_VST2_FIXTURE;
        m_fixtureFolder = fixture.substr(0, fixture.find_last_of('/'));
        m_environment.Set("VST_PATH", m_fixtureFolder);
    }

    // A project whose skin is the user's slot skin, its slot holding the VST 2.4 fixture (chunks) with a stored
    // state and a stored name.
    std::string ProjectChunk() const
    {
        const char* typeId = Tarsk::Audio::VSTHost::CVSTPluginPropertyValue::kTypeId;
        const std::string content = Tarsk::Serialization::GetTypeContentName(typeId);
        const std::string id = std::to_string(kFixtureID);
        return std::string(R"(<?xml version="1.0" encoding="UTF-8"?><Preset version="4" progName="Slot">)") +
               R"(<GUI version="1" useDefault="0" skinFile="%USER_SKINS_PATH%/slot.xml"><skin version="2">)" +
               R"(<state version="5"><properties pCount="1"><p0 name="slot"><value isNull="0" type=")" + typeId +
               R"("><)" + content + R"( type="vst" path=")" + m_fixtureFolder + R"(/tarsk_vst2_fixture" pluginID=")" +
               id + R"(" savedState="1" pluginName="Stored Fixture"><plugin)" + std::to_string(uint32_t(kFixtureID)) +
               R"( version="2" bypassed="0" uniqueID=")" + id + R"(" chunk=")" + StoredChunk() +
               R"(" programNumber="0" programName="Kept"/></)" + content +
               "></value></p0></properties></state></skin></GUI></Preset>";
    }
    static std::string StoredChunk() { return Base64(kStoredChunk, std::strlen(kStoredChunk)); }

    // Runs a host over the chunk with the fixture told what to do: the product's "In Gain" set, the editor
    // open, the state saved. Answers the exit status; `saved` holds what it saved.
    int RunHost(const std::string& chunk, const std::string& told, const std::vector<std::string>& extra,
                std::string& saved, std::string& output)
    {
        m_environment.Set("TARSK_VST2_FIXTURE", told);
        const std::string in = m_folder + "/project.chunk";
        const std::string out = m_folder + "/saved.chunk";
        std::filesystem::remove(out);
        std::string bytes = chunk;
        if (bytes.empty() || bytes.back() != '\0')
            bytes.push_back('\0');
        std::ofstream(in, std::ios::binary) << bytes;
        std::vector<std::string> arguments{TARSK_VSTHOST_PROGRAM, TARSK_VST_STEREO_MODULE, "--load", in};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        for (const char* argument : {"--editor", "--idle", "200", "--save-chunk"})
            arguments.push_back(argument);
        arguments.push_back(out);
        const int status = TarskTest::RunProgram(arguments, m_folder + "/host-output.txt", output, true);
        saved = ReadFile(out);
        return status;
    }

    std::string m_fixtureFolder;
};

struct SMisbehaving
{
    const char* name;
    const char* told;        // the fixture's environment
    // The slot's name saved: the plug-in's own once it loaded (null: its kilobyte name, cut), else the stored one.
    const char* pluginName;
};

class VST2ProjectsHoldingAMisbehavingPlugin : public VST2ProjectsInANewHost,
                                              public ::testing::WithParamInterface<SMisbehaving>
{
};

TEST_P(VST2ProjectsHoldingAMisbehavingPlugin, KeepTheProductsSettingsAndTheSlotsPluginWithItsState)
{
    TARSK_REQUIRE_XVFB();
    const SMisbehaving& c = GetParam();
    std::string saved, output;
    ASSERT_EQ(RunHost(ProjectChunk(), std::string("chunks=1 ") + c.told, {"--set", "1=0.75"}, saved, output), 0)
        << output;
    EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
    // The product's own settings: the project's, and the one set in this host.
    EXPECT_NE(saved.find(R"(progName="Slot")"), std::string::npos) << saved;
    EXPECT_NE(saved.find(R"(skinFile="%USER_SKINS_PATH%/slot.xml")"), std::string::npos) << saved;
    EXPECT_NE(saved.find(R"( p1="20")"), std::string::npos) << "In Gain at +20 dB";
    // The slot: its plug-in and the state it last had (the one it was restored with).
    EXPECT_NE(saved.find(R"(path=")" + m_fixtureFolder + R"(/tarsk_vst2_fixture")"), std::string::npos) << saved;
    EXPECT_NE(saved.find(R"(pluginID=")" + std::to_string(kFixtureID) + "\""), std::string::npos) << saved;
    EXPECT_NE(saved.find(R"(savedState="1")"), std::string::npos) << saved;
    EXPECT_NE(saved.find(R"(chunk=")" + StoredChunk() + "\""), std::string::npos) << saved;
    const std::string name = c.pluginName ? c.pluginName : std::string(255, 'L');
    EXPECT_NE(saved.find(R"(pluginName=")" + name + "\""), std::string::npos) << saved;

    // A fresh host reads it, the plug-in behaving: the product's setting and the slot's plug-in are back, the
    // plug-in with its state.
    std::string again;
    ASSERT_EQ(RunHost(saved, "chunks=1", {"--list"}, again, output), 0) << output;
    EXPECT_NE(output.find("In Gain                  0.750000"), std::string::npos) << output;
    EXPECT_NE(again.find(R"(pluginName="Fixture Effect")"), std::string::npos) << again;
    EXPECT_NE(again.find(R"(chunk=")" + StoredChunk() + "\""), std::string::npos) << again;
}

INSTANTIATE_TEST_SUITE_P(
    Fixture, VST2ProjectsHoldingAMisbehavingPlugin,
    ::testing::Values(SMisbehaving{"AsItIs", "", "Fixture Effect"},
                      SMisbehaving{"ThrowingWhenOpened", "throw=effOpen", "Stored Fixture"},
                      SMisbehaving{"ThrowingWhenResumed", "throw=effMainsChanged", "Stored Fixture"},
                      SMisbehaving{"ThrowingWhenGivenItsChunk", "throw=effSetChunk", "Stored Fixture"},
                      SMisbehaving{"ThrowingWhenAskedForItsChunk", "throw=effGetChunk", "Fixture Effect"},
                      SMisbehaving{"AChunkOfMinusOneBytes", "chunk-length=-1", "Fixture Effect"},
                      SMisbehaving{"AChunkOfTwoGiB", "chunk-length=0x7fffffff", "Fixture Effect"},
                      SMisbehaving{"AChunkSizeWithoutData", "null-chunk=1 chunk-length=16", "Fixture Effect"},
                      SMisbehaving{"KilobyteTexts", "long-texts=1", nullptr}),
    [](const ::testing::TestParamInfo<SMisbehaving>& info) { return std::string(info.param.name); });

}  // namespace

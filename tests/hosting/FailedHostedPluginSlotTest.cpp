// A load-plug-in slot whose hosted plug-in fails: one that throws while it is restored, one that throws
// while it runs, one that gives no state when the project is saved. The slot says what happened in its
// message line (and the skin's log), names itself a failed plug-in rather than a missing one, keeps the
// plug-in's identity and state, and a preset file the plug-in cannot give is refused in a box that says why.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "LoadPluginActionSupport.h"
#include "VST2TestSupport.h"
#include "core/MemDataObject.h"
#include "hosting/HostedPluginGuard.h"
#include "hosting/vst/VSTPluginPropertyValue.h"
#include "hosting/vst/VSTStateData.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/XvfbServer.h"

namespace
{

using namespace Tarsk;
using namespace HostingTest;
using Audio::PluginHost::CLoadAudioPluginAction;
using Audio::VSTHost::CVSTPluginPropertyValue;
using GUI::CGUITestRecord;
using GUI::CGUITestResponder;
using Serialization::CMemDataObject;

// Writes the values as the nested object's own.
class CFailedSlotFlat : public virtual Serialization::ISerialize
{
public:
    explicit CFailedSlotFlat(CMemDataObject values) : m_values(std::move(values)) {}
    bool Serialize(Serialization::IWriteDataStream& stream) const override
    {
        return m_values.WriteAllTo(stream);
    }

private:
    CMemDataObject m_values;
};

class FailedHostedPluginSlot : public CVST2FixtureTest
{
protected:
    void SetUp() override
    {
        CVST2FixtureTest::SetUp();
        m_plugins = skin.home.path + "/vst";
        std::filesystem::create_directories(m_plugins);
        std::filesystem::create_symlink(TARSK_VST2_FIXTURE, m_plugins + "/Fixture.so");
        m_environment.Set("VST_PATH", m_plugins);
        // The usual objects and a message line.
        ASSERT_TRUE(skin.Build(R"(plugin_name_string_id="name" plugin_error_param_id="error" )"
                               R"(plugin_loaded_param_id="loaded" message_string_id="message")",
                               R"(<STRING id="name"/><STRING id="message"/><PARAM id="error" max="1"/>)"
                               R"(<PARAM id="loaded" max="1"/>)"));
        if (auto* alive = skin.Find<DataModel::ICaptureParam>("alive"))
            alive->SetValue(1);
        ASSERT_NE(skin.Find<DataModel::ICaptureString>("message"), nullptr);
        action = skin.Action();
        ASSERT_NE(action, nullptr);
        Config().flags |= effFlagsProgramChunks;
        Config().keepsSetChunk = true;
    }
    // A stored slot holding the fixture with the chunk as its state.
    CMemDataObject StoredSlot(const std::string& chunk)
    {
        CMemDataObject state;
        state.WriteInt("version", 2);
        state.WriteBool("bypassed", false);
        state.WriteInt("uniqueID", Config().uniqueID);
        state.WriteData("chunk", chunk.data(), chunk.size());
        state.WriteInt("programNumber", 0);
        state.WriteString("programName", "Kept");
        CMemDataObject document;
        document.WriteString("path", (m_plugins + "/Fixture").c_str());
        document.WriteInt("pluginID", Config().uniqueID);
        document.WriteBool("savedState", true);
        document.WriteObject(("plugin" + std::to_string(uint32_t(Config().uniqueID))).c_str(),
                             CFailedSlotFlat(state));
        document.WriteString("pluginName", "Stored Fixture");
        return document;
    }
    std::string Chunk() { return std::string(State().lastChunk.begin(), State().lastChunk.end()); }

    TarskTest::CScopedEnvironment m_environment;
    std::string m_plugins;
    CLoadPluginSkin skin;
    CLoadAudioPluginAction* action = nullptr;
};

// Restored, the plug-in throws: the slot has no plug-in, and its message line says what
// happened. Once it behaves, the same document gives the slot its plug-in with the stored state.
TEST_F(FailedHostedPluginSlot, APluginThatFailsWhileRestoredSaysWhatHappened)
{
    std::snprintf(Config().throwFrom, sizeof(Config().throwFrom), "effSetChunk");
    const CMemDataObject stored = StoredSlot("good");
    CVSTPluginPropertyValue value;
    ASSERT_TRUE(value.DeSerialize(stored));
    skin.Assign(value);
    EXPECT_EQ(action->GetLoadedPlugin(), nullptr);
    EXPECT_EQ(skin.String("name"), CLoadAudioPluginAction::kMissingName);
    EXPECT_EQ(skin.String("message"),
              "Fixture Effect failed while restoring its state: the fixture throws in "
              "effSetChunk (in effSetChunk).");
    EXPECT_EQ(skin.Param("error"), 1);

    Config().throwFrom[0] = '\0';
    CVSTPluginPropertyValue again;
    ASSERT_TRUE(again.DeSerialize(stored));
    skin.Assign(again);
    ASSERT_NE(action->GetLoadedPlugin(), nullptr);
    EXPECT_EQ(skin.String("name"), "Fixture Effect");
    EXPECT_EQ(skin.String("message"), "");
    EXPECT_EQ(Chunk(), "good");
}

// The plug-in throws while it runs (a value's display): the slot lets it go once it looks (on its timer, when
// its menu opens), with the state it last gave, and says why; the project keeps it for the next reading.
TEST_F(FailedHostedPluginSlot, APluginThatThrowsWhileItRunsIsLetGoWithItsState)
{
    {
        CVSTPluginPropertyValue value;
        ASSERT_TRUE(value.DeSerialize(StoredSlot("good")));
        skin.Assign(value);
    }
    Audio::Plugin::IAudioPlugin* plugin = action->GetLoadedPlugin();
    ASSERT_NE(plugin, nullptr);
    std::snprintf(Config().throwFrom, sizeof(Config().throwFrom), "effGetParamDisplay");
    auto& param = plugin->GetProcessor()->GetParams().Get(0);
    char* text = nullptr;
    param.GetInfo().GetValueToText()->ValueToText(&text, param.GetValue());
    delete[] text;
    ASSERT_TRUE(plugin->GetGuard()->IsRefused());
    EXPECT_EQ(skin.String("name"), "Fixture Effect") << "not looked at yet";

    action->CheckHostedPlugin();
    EXPECT_EQ(action->GetLoadedPlugin(), nullptr);
    EXPECT_EQ(State().liveEffects, 0) << "let go";
    EXPECT_EQ(skin.String("name"), CLoadAudioPluginAction::kMissingName);
    const std::string said =
        "Fixture Effect failed: the fixture throws in effGetParamDisplay (in effGetParamDisplay).";
    EXPECT_EQ(skin.String("message"), said);
    const std::vector<std::string> logged = [&]
    {
        std::vector<std::string> texts;
        const auto& records = skin.log.GetRecords();
        for (int32_t i = 0; i < records.GetSize(); ++i)
            texts.emplace_back(records[i].text.GetCString());
        return texts;
    }();
    EXPECT_NE(std::find(logged.begin(), logged.end(), said), logged.end());

    CMemDataObject written;
    ASSERT_TRUE(skin.Value()->Serialize(written));
    Config().throwFrom[0] = '\0';
    CVSTPluginPropertyValue reopened;
    ASSERT_TRUE(reopened.DeSerialize(written));
    ASSERT_NE(reopened.GetAdapter(), nullptr);
    EXPECT_EQ(Chunk(), "good");
}

// The plug-in answers a chunk of -1 bytes when the project is saved: the slot keeps the state it last gave
// and its message line says so, once.
TEST_F(FailedHostedPluginSlot, ABadChunkWhenSavedIsSaidOnce)
{
    CVSTPluginPropertyValue value;
    ASSERT_TRUE(value.DeSerialize(StoredSlot("good")));
    skin.Assign(value);
    ASSERT_NE(action->GetLoadedPlugin(), nullptr);
    State().chunkLength = -1;
    Config().chunkLengthAsIs = true;
    CMemDataObject written;
    ASSERT_TRUE(skin.Value()->Serialize(written));
    action->CheckHostedPlugin();
    EXPECT_NE(action->GetLoadedPlugin(), nullptr) << "it still runs";
    EXPECT_EQ(skin.String("message"),
              "Fixture Effect gave no state to save: it answered a chunk of -1 bytes (in "
              "effGetChunk). The state it last gave is saved in its place.");
    skin.Find<DataModel::ICaptureString>("message")->SetValue("");
    ASSERT_TRUE(skin.Value()->Serialize(written));
    action->CheckHostedPlugin();
    EXPECT_EQ(skin.String("message"), "") << "said once";
}

// "Presets > Save Preset As..." with a plug-in that throws when asked for its chunk: a box says the preset
// was not saved and why, no file is written, and the slot lets the plug-in go.
TEST_F(FailedHostedPluginSlot, APresetThePluginCannotGiveIsRefusedInABox)
{
    TARSK_REQUIRE_XVFB();
    CGUITestResponder responder;
    CVSTPluginPropertyValue value;
    ASSERT_TRUE(value.DeSerialize(StoredSlot("good")));
    skin.Assign(value);
    ASSERT_NE(action->GetLoadedPlugin(), nullptr);
    std::snprintf(Config().throwFrom, sizeof(Config().throwFrom), "effGetChunk");
    const std::string path = skin.home.path + "/Lead.fxp";
    responder.QueueTexts({path.c_str()});
    responder.QueueIndex(0);  // the box
    action->SavePreset();
    const CGUITestRecord* box = nullptr;
    for (const CGUITestRecord& record : responder.GetRecords())
        if (record.kind == CGUITestRecord::kMessageBox)
            box = &record;
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(box->title.GetCString(), "Preset Not Saved");
    EXPECT_EQ(
        std::string(box->text.GetCString()),
        "The preset \"" + path +
            "\" was not saved. Fixture Effect failed: the fixture throws in effGetChunk (in effGetChunk).");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(action->GetLoadedPlugin(), nullptr) << "let go once refused";
    EXPECT_EQ(skin.String("name"), CLoadAudioPluginAction::kMissingName);
}

}  // namespace

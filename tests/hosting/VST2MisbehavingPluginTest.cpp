// Hosted VST 2.4 plug-ins that misbehave (the fixture told to): a kilobyte of text from every call that
// answers a text, a throw from any call, chunks of every bad form, and a stored plug-in that fails while it
// is restored. The host reads every text within its buffer (the sanitizers watch), refuses a plug-in that
// throws and names the call (the rest of its work goes on, and nothing more of the plug-in is called), keeps
// a slot's identity and the state its plug-in last gave when it gives none, and says what happened.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "StreamsHelper.h"
#include "VST2TestSupport.h"
#include "core/MemDataObject.h"
#include "hosting/BufferMIDITarget.h"
#include "hosting/HostedPluginGuard.h"
#include "hosting/HostedText.h"
#include "hosting/vst/VSTPluginPropertyValue.h"
#include "hosting/vst/VSTPresetFile.h"
#include "hosting/vst/VSTStateData.h"
#include "plugin/MIDIEvent.h"
#include "tests/support/ScopedEnvironment.h"

namespace
{

using namespace Tarsk;
using Audio::VSTHost::CVSTPluginAdapter;
using Audio::VSTHost::CVSTPluginPropertyValue;
using Audio::VSTHost::CVSTStateData;
using Serialization::CMemDataObject;

std::string MisbehavingReadText(const CMemDataObject& data, const char* name)
{
    char* text = nullptr;
    if (!data.ReadString(name, text))
        return "<missing>";
    std::string result = text ? text : "";
    delete[] text;
    return result;
}

std::string MisbehavingReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The chunk of the plug-in state stored under the key ("<none>" without one).
std::string MisbehavingStoredChunk(const CMemDataObject& document, const std::string& key)
{
    CVSTStateData state;
    if (!document.ReadObject(key.c_str(), state))
        return "<none>";
    void* data = nullptr;
    uint64_t size = 0;
    if (!state.GetValues().ReadAllocatedData("chunk", data, size))
        return "<none>";
    std::string chunk(static_cast<const char*>(data), size_t(size));
    delete[] static_cast<unsigned char*>(data);
    return chunk;
}

// Writes the values as the nested object's own.
class CMisbehavingFlatState : public virtual Serialization::ISerialize
{
public:
    explicit CMisbehavingFlatState(CMemDataObject values) : m_values(std::move(values)) {}
    bool Serialize(Serialization::IWriteDataStream& stream) const override
    {
        return m_values.WriteAllTo(stream);
    }

private:
    CMemDataObject m_values;
};

class VST2MisbehavingPlugin : public HostingTest::CVST2FixtureTest
{
protected:
    void SetUp() override
    {
        CVST2FixtureTest::SetUp();
        char pattern[] = "/tmp/tarsk-vst2-misbehaving-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_home = pattern;
        std::filesystem::create_directories(m_home + "/plug-ins");
        std::filesystem::create_symlink(TARSK_VST2_FIXTURE, FixturePath());
        m_environment.Set("HOME", m_home);
        m_environment.Set("XDG_CONFIG_HOME", m_home + "/.config");
        m_environment.Set("VST_PATH", m_home + "/plug-ins");
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
    }
    std::string FixturePath() const { return m_home + "/plug-ins/Fixture.so"; }
    // How a slot stores it: the path without its extension.
    std::string StoredPath() const { return m_home + "/plug-ins/Fixture"; }
    std::string Key() { return "plugin" + std::to_string(uint32_t(Config().uniqueID)); }

    // A stored slot holding the fixture with a chunk state.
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
        document.WriteString("path", StoredPath().c_str());
        document.WriteInt("pluginID", Config().uniqueID);
        document.WriteBool("savedState", true);
        document.WriteObject(Key().c_str(), CMisbehavingFlatState(state));
        document.WriteString("pluginName", "Stored Fixture");
        return document;
    }

    // Everything a host asks of a plug-in, once: set-up, blocks with MIDI, bypass, parameters (names, units,
    // displays, values, their use), programs, the editor, program and bank files, the state.
    void Exercise(CVSTPluginAdapter& adapter)
    {
        auto& processor = adapter.GetVSTProcessor();
        Audio::DSP::CFilterInitConfig config;
        config.maxBlockSize = 64;
        processor.Initialize(config, 48000.0);
        HostingTest::CChannels inputs(2, 64), outputs(2, 64);
        inputs.Set(0, std::vector<float>(64, 0.5f));
        inputs.Set(1, std::vector<float>(64, 0.5f));
        Audio::MIDI::CBufferMIDITarget midi(8);
        midi.SendMIDIEvent(Audio::MIDI::CMIDIEvent(0x90, 60, 100, 0.0));
        Audio::DSP::CProcessBlock block;
        block.inputs = &inputs.List();
        block.outputs = &outputs.List();
        block.framesCount = 64;
        block.midiInput = &midi.GetConstEvents();
        processor.Process(block);
        processor.SetBypass(true);
        processor.SetBypass(false);
        processor.GetTailSize();
        auto& params = processor.GetParams();
        for (int32_t i = 0; i < params.GetCount(); ++i)
        {
            auto& param = params.Get(i);
            param.SetValue(0.25);
            char* text = nullptr;
            param.GetInfo().GetValueToText()->ValueToText(&text, param.GetValue());
            EXPECT_TRUE(text && std::string(text).size() <= 255);
            delete[] text;
            Audio::Plugin::IsUserSettable(param);
        }
        auto& presets = adapter.GetPresets();
        for (int32_t i = 0; i < presets.GetCount(); ++i)
        {
            EXPECT_LE(std::string(presets.Get(i).GetName()).size(), 255u);
            presets.Get(i).Load();
        }
        if (Audio::Plugin::IPluginEditor* editor = adapter.GetEditor())
        {
            // A small id stands for a window of a test without a display: the fixture opens nothing.
            editor->Open(reinterpret_cast<void*>(0x10));
            editor->Idle();
            editor->Close();
        }
        for (const char* name : {"/program.fxp", "/bank.fxb"})
        {
            const std::string path = m_home + name;
            if (adapter.GetFileSaver()->SaveFile(path.c_str()))
                adapter.GetFileLoader()->LoadFile(path.c_str());
        }
        CMemDataObject state;
        if (adapter.Serialize(state))
            adapter.DeSerialize(state);
        processor.Process(block);
        processor.Stop();
        m_lastOutputs = outputs.Samples(0);
        m_lastOutputSilent = outputs.Stream(0).IsSilent();
    }

    std::string m_home;
    TarskTest::CScopedEnvironment m_environment;
    std::vector<float> m_lastOutputs;
    bool m_lastOutputSilent = false;
};

// A kilobyte of text from every call that answers one: every text the host keeps is cut within its bound,
// the preset and bank files hold names of their own size, and the state keeps a program name of its own.
TEST_F(VST2MisbehavingPlugin, KilobyteTextsAreReadWithinTheBuffersAndCut)
{
    for (const bool chunks : {false, true})
    {
        SCOPED_TRACE(chunks ? "a plug-in with chunks" : "a plug-in with parameters");
        State().Reset();
        Config().longTexts = true;
        Config().numPrograms = 3;
        if (chunks)
        {
            Config().flags |= effFlagsProgramChunks;
            State().chunk = {'a', 'b', 'c'};
        }
        auto adapter = Load();
        ASSERT_NE(adapter, nullptr);
        const auto& info = adapter->GetProductInfo();
        EXPECT_EQ(std::string(info.GetName()), std::string(255, 'L'));
        EXPECT_EQ(std::string(info.GetVendor()), std::string(255, 'L'));
        EXPECT_EQ(std::string(info.GetComment()), std::string(255, 'L'));
        auto& params = adapter->GetVSTProcessor().GetParams();
        ASSERT_EQ(params.GetCount(), 3);
        EXPECT_EQ(std::string(params.Get(0).GetInfo().GetName()), std::string(255, 'L'));
        EXPECT_EQ(std::string(params.Get(0).GetInfo().GetUnit()), std::string(255, 'L'));
        const auto& pins = adapter->GetVSTProcessor().GetProcessInfo().GetInputsInfo();
        EXPECT_EQ(std::string(pins.Get(0).GetName()), std::string(kVstMaxLabelLen - 1, 'L'));

        Exercise(*adapter);
        EXPECT_FALSE(adapter->GetGuard()->IsRefused());
        const std::string program = MisbehavingReadFile(m_home + "/program.fxp");
        ASSERT_GE(program.size(), 56u);
        EXPECT_EQ(std::string(program.c_str() + 28), std::string(27, 'L'))
            << "the program's name, cut to its field";
        EXPECT_FALSE(MisbehavingReadFile(m_home + "/bank.fxb").empty());
        CMemDataObject state;
        ASSERT_TRUE(adapter->Serialize(state));
        EXPECT_EQ(MisbehavingReadText(state, "programName"), std::string(95, 'L'));
    }

    // The names of a shell's plug-ins.
    State().Reset();
    Config().longTexts = true;
    Config().kind = Vst2Fixture::kShellOfLongNames;
    const auto listed = CVSTPluginAdapter::ListPlugins(TARSK_VST2_FIXTURE);
    ASSERT_EQ(listed.size(), 2u);
    for (const auto& entry : listed)
        EXPECT_EQ(std::string(entry.name.GetCString()), std::string(127, 'L'));
}

// The one text buffer: zero-filled, read within its size however the text ends, cut between characters.
TEST(HostedTextBuffers, AreZeroFilledAndReadWithinTheirSize)
{
    Audio::PluginHost::CHostedText text;
    EXPECT_EQ(text.Read(), "");
    std::fill(text.Get(), text.Get() + Audio::PluginHost::kHostedTextUnits, 'x');
    EXPECT_EQ(text.Read().size(), Audio::PluginHost::kHostedTextUnits) << "unterminated: read to its end";
    text.Clear();
    EXPECT_EQ(text.Read(), "");
    struct SCut
    {
        const char* text;
        size_t bound;
        const char* read;
    };
    const SCut cuts[] = {
        {"abc", 2, "ab"},
        {"a\xC3\xA9z", 2, "a"},  // a two-byte character the bound falls into goes whole
        {"a\xC3\xA9z", 3, "a\xC3\xA9"},
        {"\xE2\x82\xAC\xE2\x82\xAC", 5, "\xE2\x82\xAC"},
        {"\xF0\x9F\x8E\xB5", 3, ""},
        {"abc", 10, "abc"},
    };
    for (const SCut& c : cuts)
        EXPECT_EQ(Audio::PluginHost::ReadHostedText(c.text, c.bound), c.read) << c.text << " " << c.bound;
    const char16_t pair[] = {u'a', 0xD83C, 0xDFB5, 0};
    EXPECT_EQ(Audio::PluginHost::ReadHostedText(pair, 2), std::u16string(u"a"))
        << "a surrogate pair goes whole";
}

struct SVST2ThrowingCall
{
    const char* call;
    bool chunks;  // the plug-in keeps its state as a chunk
};

// Every call of the host into the plug-in, from its entry point to its editor: a throw refuses the plug-in
// and names the call; one made while it is created refuses the load; the host goes on, and the refused
// plug-in is called no more (its outputs are silent, its presets and state are not saved).
TEST_F(VST2MisbehavingPlugin, AThrowFromAnyCallRefusesThePluginAndNamesTheCall)
{
    const SVST2ThrowingCall calls[] = {
        {"VSTPluginMain", false},         {"effOpen", false},           {"effGetEffectName", false},
        {"effGetVendorString", false},    {"effGetParamName", false},   {"effGetParamLabel", false},
        {"effGetInputProperties", false}, {"effCanDo", false},          {"effGetPlugCategory", false},
        {"effSetSampleRate", false},      {"effSetBlockSize", false},   {"effSetSpeakerArrangement", false},
        {"effMainsChanged", false},       {"processReplacing", false},  {"effProcessEvents", false},
        {"effGetTailSize", false},        {"getParameter", false},      {"setParameter", false},
        {"effGetParamDisplay", false},    {"effCanBeAutomated", false}, {"effGetProgramNameIndexed", false},
        {"effSetProgram", false},         {"effGetProgram", false},     {"effGetProgramName", false},
        {"effSetProgramName", false},     {"effEditGetRect", false},    {"effEditOpen", false},
        {"effEditIdle", false},           {"effGetChunk", true},        {"effSetChunk", true},
    };
    // What a fresh adapter's construction asks of the plug-in.
    const std::vector<std::string> atCreation = {
        "VSTPluginMain",         "effOpen",         "effGetEffectName",
        "effGetVendorString",    "effGetParamName", "effGetParamLabel",
        "effGetInputProperties", "effCanDo",        "effGetPlugCategory"};
    for (const SVST2ThrowingCall& c : calls)
    {
        SCOPED_TRACE(c.call);
        State().Reset();
        Config().automatable = 1;
        if (c.chunks)
        {
            Config().flags |= effFlagsProgramChunks;
            State().chunk = {'s', 't', 'a', 't', 'e'};
        }
        Config().numPrograms = 2;
        std::snprintf(Config().throwFrom, sizeof(Config().throwFrom), "%s", c.call);
        std::string refusal, failure;
        std::unique_ptr<CVSTPluginAdapter> adapter(
            CVSTPluginAdapter::LoadFromFile(TARSK_VST2_FIXTURE, 0, 48000.0, 64, &refusal, &failure));
        const std::string named = std::string("the fixture throws in ") + c.call + " (in " + c.call + ")";
        const bool created = std::find(atCreation.begin(), atCreation.end(), c.call) == atCreation.end();
        EXPECT_EQ(adapter != nullptr, created);
        if (!adapter)
        {
            EXPECT_EQ(failure, named);
            EXPECT_NE(refusal.find("failed: " + named + "."), std::string::npos) << refusal;
            EXPECT_EQ(State().liveEffects, 0) << "a refused plug-in is closed";
            continue;
        }
        Exercise(*adapter);
        Audio::PluginHost::CHostedPluginGuard& guard = *adapter->GetGuard();
        ASSERT_TRUE(guard.IsRefused());
        EXPECT_EQ(guard.GetFailure(), named);
        EXPECT_STREQ(guard.GetFailedCall(), c.call);

        // Called no more: the same work again reaches nothing of it, and its outputs are silent.
        const size_t opcodes = State().opcodes.size(), blocks = State().blocks.size(),
                     sets = State().setParams.size();
        Exercise(*adapter);
        EXPECT_EQ(State().opcodes.size(), opcodes);
        EXPECT_EQ(State().blocks.size(), blocks);
        EXPECT_EQ(State().setParams.size(), sets);
        EXPECT_TRUE(m_lastOutputSilent || m_lastOutputs == std::vector<float>(64, 0.0f)) << "silent";
        // Nothing of it is saved as if it were its own.
        EXPECT_FALSE(adapter->GetFileSaver()->SaveFile((m_home + "/after.fxp").c_str()));
        EXPECT_NE(adapter->GetFileSaver()->GetSaveError().find(named), std::string::npos)
            << adapter->GetFileSaver()->GetSaveError();
        EXPECT_FALSE(std::filesystem::exists(m_home + "/after.fxp"));
        CMemDataObject state;
        EXPECT_FALSE(adapter->Serialize(state));
        EXPECT_EQ(adapter->GetStateFailure(), named);
        adapter.reset();
        EXPECT_EQ(State().liveEffects, 0) << "closed even when refused";
    }
}

struct SVST2BadChunk
{
    const char* name;
    VstIntPtr length;  // what effGetChunk answers
    bool data;         // with data at the pointer
    const char* why;   // what the user is told
};

const SVST2BadChunk kVST2BadChunks[] = {
    {"NoDataForItsSize", 16, false, "it answered a chunk of 16 bytes and no data (in effGetChunk)"},
    {"MinusOne", -1, true, "it answered a chunk of -1 bytes (in effGetChunk)"},
    {"TwoGiB", 0x7fffffff, true,
     "it answered a chunk of 2147483647 bytes, more than the 1073741824 a state may hold (in effGetChunk)"},
};

// A chunk of a bad form when the project is saved: the slot keeps its plug-in's identity and the state it
// last gave (here, the one it was restored with), the user is told once, and the project read again loads
// the plug-in with that state.
TEST_F(VST2MisbehavingPlugin, ABadChunkKeepsTheSlotAndTheStateLastGiven)
{
    for (const SVST2BadChunk& c : kVST2BadChunks)
    {
        SCOPED_TRACE(c.name);
        State().Reset();
        Config().flags |= effFlagsProgramChunks;
        Config().keepsSetChunk = true;
        CMemDataObject written;
        {
            CVSTPluginPropertyValue value;
            ASSERT_TRUE(value.DeSerialize(StoredSlot("good")));
            ASSERT_NE(value.GetAdapter(), nullptr);
            EXPECT_EQ(std::string(State().lastChunk.begin(), State().lastChunk.end()), "good");

            // The plug-in answers a chunk that is none.
            State().chunk = c.data ? std::vector<char>{'x'} : std::vector<char>{};
            State().chunkLength = c.length;
            Config().chunkLengthAsIs = true;
            ASSERT_TRUE(value.Serialize(written));
            EXPECT_EQ(MisbehavingReadText(written, "path"), StoredPath());
            int32_t id = 0;
            EXPECT_TRUE(written.ReadInt("pluginID", id));
            EXPECT_EQ(id, Config().uniqueID);
            bool saved = false;
            EXPECT_TRUE(written.ReadBool("savedState", saved) && saved);
            EXPECT_EQ(MisbehavingStoredChunk(written, Key()), "good");
            EXPECT_EQ(MisbehavingReadText(written, "pluginName"), "Fixture Effect");
            Audio::PluginHost::CHostedPluginGuard& guard = *value.GetAdapter()->GetGuard();
            EXPECT_FALSE(guard.IsRefused()) << "an answer that is no chunk does not refuse it";
            EXPECT_EQ(guard.TakeNotes(), std::string("Fixture Effect gave no state to save: ") + c.why +
                                             ". The state it last gave is saved in its place.");
            // Said once: the next save says nothing new.
            CMemDataObject again;
            ASSERT_TRUE(value.Serialize(again));
            EXPECT_EQ(guard.TakeNotes(), "");

            // Its program and bank files are refused the same way.
            EXPECT_FALSE(value.GetAdapter()->GetFileSaver()->SaveFile((m_home + "/bad.fxb").c_str()));
            EXPECT_NE(value.GetAdapter()->GetFileSaver()->GetSaveError().find(c.why), std::string::npos)
                << value.GetAdapter()->GetFileSaver()->GetSaveError();
        }
        EXPECT_EQ(State().liveEffects, 0);

        // Read again (the plug-in behaving), the slot loads it with the state kept.
        State().Reset();
        Config().flags |= effFlagsProgramChunks;
        CVSTPluginPropertyValue reopened;
        EXPECT_TRUE(reopened.DeSerialize(written));
        ASSERT_NE(reopened.GetAdapter(), nullptr);
        EXPECT_EQ(std::string(State().lastChunk.begin(), State().lastChunk.end()), "good");
    }
}

// A plug-in the user just loaded has given no state yet: a bad chunk saves none, says so, and keeps the
// slot, which loads the plug-in again with its own defaults; so does a throw that refuses it.
TEST_F(VST2MisbehavingPlugin, ABadChunkBeforeAnyStateSavesNoneButKeepsTheSlot)
{
    State().Reset();
    Config().flags |= effFlagsProgramChunks;
    CVSTPluginPropertyValue value;
    ASSERT_TRUE(value.LoadPlugin(FixturePath().c_str(), 0));
    State().chunkLength = -1;
    Config().chunkLengthAsIs = true;
    CMemDataObject written;
    ASSERT_TRUE(value.Serialize(written));
    bool saved = true;
    EXPECT_TRUE(written.ReadBool("savedState", saved));
    EXPECT_FALSE(saved);
    EXPECT_FALSE(written.HasValue(Key().c_str()));
    EXPECT_EQ(
        value.GetAdapter()->GetGuard()->TakeNotes(),
        "Fixture Effect gave no state to save: it answered a chunk of -1 bytes (in effGetChunk). None is "
        "saved: it will open with its own defaults.");
    // Refused for a throw before it gave any state: let go, the slot says none is kept.
    std::snprintf(Config().throwFrom, sizeof(Config().throwFrom), "effGetParamDisplay");
    auto& param = value.GetAdapter()->GetVSTProcessor().GetParams().Get(0);
    char* text = nullptr;
    param.GetInfo().GetValueToText()->ValueToText(&text, param.GetValue());
    delete[] text;
    ASSERT_TRUE(value.LetGoOfRefusedPlugin());
    EXPECT_EQ(value.GetLoadError(), "Fixture Effect failed: the fixture throws in effGetParamDisplay (in "
                                    "effGetParamDisplay). None of its state is kept: it will open with its own "
                                    "defaults.");
    CMemDataObject refused;
    ASSERT_TRUE(value.Serialize(refused));
    EXPECT_TRUE(refused.ReadBool("savedState", saved));
    EXPECT_FALSE(saved);
    EXPECT_EQ(MisbehavingReadText(refused, "path"), MisbehavingReadText(written, "path"));

    State().Reset();
    Config().flags |= effFlagsProgramChunks;
    for (const CMemDataObject* document : {&written, &refused})
    {
        CVSTPluginPropertyValue reopened;
        EXPECT_TRUE(reopened.DeSerialize(*document));
        EXPECT_NE(reopened.GetAdapter(), nullptr) << "the slot loads its plug-in again";
    }
}

// A plug-in that throws while its state is taken is refused: the project keeps the slot and the state it
// last gave; the slot lets it go (as the user interface does once it finds it refused) and says why.
TEST_F(VST2MisbehavingPlugin, AThrowWhenTheStateIsTakenKeepsTheStateLastGiven)
{
    State().Reset();
    Config().flags |= effFlagsProgramChunks;
    Config().keepsSetChunk = true;
    CVSTPluginPropertyValue value;
    ASSERT_TRUE(value.DeSerialize(StoredSlot("good")));
    ASSERT_NE(value.GetAdapter(), nullptr);
    std::snprintf(Config().throwFrom, sizeof(Config().throwFrom), "effGetChunk");
    CMemDataObject written;
    ASSERT_TRUE(value.Serialize(written));
    EXPECT_EQ(MisbehavingStoredChunk(written, Key()), "good");
    ASSERT_TRUE(value.IsPluginRefused());
    EXPECT_TRUE(value.LetGoOfRefusedPlugin());
    EXPECT_EQ(value.GetPlugin(), nullptr);
    EXPECT_EQ(value.GetLoadError(),
              "Fixture Effect failed: the fixture throws in effGetChunk (in effGetChunk).");
    EXPECT_EQ(State().liveEffects, 0);
    CMemDataObject kept;
    ASSERT_TRUE(value.Serialize(kept));
    EXPECT_EQ(MisbehavingStoredChunk(kept, Key()), "good");
    EXPECT_EQ(MisbehavingReadText(kept, "path"), StoredPath());

    Config().throwFrom[0] = '\0';
    CVSTPluginPropertyValue reopened;
    EXPECT_TRUE(reopened.DeSerialize(kept));
    ASSERT_NE(reopened.GetAdapter(), nullptr);
    EXPECT_EQ(std::string(State().lastChunk.begin(), State().lastChunk.end()), "good");
}

// A stored plug-in that throws while it is restored (opened, resumed, given its chunk): the slot says what
// happened, naming the plug-in, keeps the stored state for the next save, and a read with the plug-in
// behaving loads it with that state.
TEST_F(VST2MisbehavingPlugin, AStoredPluginThatFailsWhileRestoredSaysWhatHappened)
{
    struct SCase
    {
        const char* call;
        const char* name;  // the plug-in's own once loaded, the stored one before
    };
    const SCase cases[] = {{"effOpen", "Stored Fixture"},
                           {"effMainsChanged", "Fixture Effect"},
                           {"effSetChunk", "Fixture Effect"}};
    Audio::DSP::AudioInitSettings settings;
    settings.sampleRate = 48000;
    settings.maxBlockSize = 64;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.call);
        State().Reset();
        Config().flags |= effFlagsProgramChunks;
        std::snprintf(Config().throwFrom, sizeof(Config().throwFrom), "%s", c.call);
        CVSTPluginPropertyValue value;
        value.SetAudioInit(settings);
        EXPECT_TRUE(value.DeSerialize(StoredSlot("good")));
        EXPECT_EQ(value.GetPlugin(), nullptr);
        EXPECT_EQ(value.GetLoadError(), std::string(c.name) +
                                            " failed while restoring its state: the fixture throws in " +
                                            c.call + " (in " + c.call + ").");
        EXPECT_EQ(State().liveEffects, 0);
        EXPECT_STREQ(value.GetPluginName(), "Stored Fixture");
        CMemDataObject written;
        ASSERT_TRUE(value.Serialize(written));
        EXPECT_EQ(MisbehavingStoredChunk(written, Key()), "good")
            << "the stored state, kept for the next save";
        EXPECT_EQ(MisbehavingReadText(written, "path"), StoredPath());

        Config().throwFrom[0] = '\0';
        CVSTPluginPropertyValue reopened;
        reopened.SetAudioInit(settings);
        EXPECT_TRUE(reopened.DeSerialize(written));
        ASSERT_NE(reopened.GetAdapter(), nullptr);
        EXPECT_EQ(std::string(State().lastChunk.begin(), State().lastChunk.end()), "good");
        EXPECT_EQ(reopened.GetLoadError(), "");
    }
}

}  // namespace

/*
 * Checks the property value that holds a hosted plug-in together with its stored audio settings,
 * its I/O map and an optional adjuster taken from property metadata. The tests feed these in
 * through Load, SetAudioInit, SetIOMap and Connect, then read the initialisations that the test
 * plug-in's processor recorded. A plug-in is initialised only once a sample rate is known too, so
 * the order of these calls decides when that happens and with which flags. Ownership is followed
 * through atomic counters that rise when a plug-in or an adjuster is deleted.
 */
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/DynamicObject.h"
#include "plugin/CustomPropertySetup.h"
#include "tests/hosting/TestPlugin.h"

using namespace Tarsk;
using Audio::DSP::AudioInitSettings;
using Audio::DSP::CIOConfiguration;
using Audio::DSP::CProcessorIOMap;
using Audio::DSP::IAudioInitConfig;
using Audio::DSP::IProcessInfo;
using Audio::PluginHost::CAudioPluginPropertyValue;
using Audio::PluginHost::IAudioPluginPropertyValue;
using HostingTest::CTestPlugin;
using HostingTest::CTestPluginValue;

namespace
{

// The value answers this id with the plug-in itself, so the result is null while none is loaded.
constexpr const char* kPluginId = "{E900AD5C-B0A3-480f-A963-328411029EE6}";

// Main counts may be -1 for "not set", while side-chain counts default to 0, the same as in a new
// value.
AudioInitSettings Settings(double rate, int32_t block, int32_t inputs, int32_t outputs, int32_t sideIn = 0,
                           int32_t sideOut = 0)
{
    AudioInitSettings settings;
    settings.sampleRate = rate;
    settings.maxBlockSize = block;
    settings.inputCount = inputs;
    settings.outputCount = outputs;
    settings.sideChainInputCount = sideIn;
    settings.sideChainOutputCount = sideOut;
    return settings;
}

// A count of -1 leaves that side to the audio settings: Map(1, -1) forces one input and does not
// touch the outputs.
CProcessorIOMap Map(int32_t inputs, int32_t outputs)
{
    CProcessorIOMap map;
    map.SetInputsCount(inputs);
    map.SetOutputsCount(outputs);
    return map;
}

// An adjuster that answers fixed settings and remembers what it was asked with.
class CFixedInitConfig : public virtual IAudioInitConfig
{
public:
    CFixedInitConfig(const AudioInitSettings& answer, std::atomic<int>* deletions) : m_answer(answer), m_deletions(deletions) {}
    // The counter belongs to whoever created the adjuster, so it must outlive the last holder of
    // this object.
    ~CFixedInitConfig() override { m_deletions->fetch_add(1); }
    AudioInitSettings GetInitSettings(const IProcessInfo& processInfo, const AudioInitSettings& stored) const override
    {
        // Records the processor's own input count, not the count in the stored settings, so a test
        // can tell that the right processor was passed in.
        askedInputs = processInfo.GetInputsInfo().GetCount();
        askedWith = stored;
        return m_answer;
    }

    // Mutable because the query that fills them is const; -1 means the adjuster has not been asked
    // yet.
    mutable int32_t askedInputs = -1;
    mutable AudioInitSettings askedWith;

private:
    AudioInitSettings m_answer;
    std::atomic<int>* m_deletions;
};

// Property metadata that may hold an "AudioInitConfig" object, handed out new at every lookup.
class CTestMetadata : public virtual Runtime::IClonableNamedObjectsFactory
{
public:
    CTestMetadata(bool hasConfig, const AudioInitSettings& answer) : m_hasConfig(hasConfig), m_answer(answer) {}

    void* CreateObject(const char* name, const char* interfaceId, System::IThreadInvoker*) const override
    {
        // Both the name and the interface id must match; anything else gets null, as does metadata
        // set up without an adjuster.
        if (!m_hasConfig || !Core::StringsEqual(name, "AudioInitConfig") ||
            !Core::StringsEqual(interfaceId, IAudioInitConfig::kTypeId))
            return nullptr;
        // The new object belongs to the caller. The pointer kept in last only observes it and
        // dangles once the final holder lets go, so it may be read only while a value is still
        // connected.
        auto* config = new CFixedInitConfig(m_answer, &deletions);
        last = config;
        ++created;
        // The result travels as void*, so it must be cast to the interface first: with virtual
        // bases the interface may lie at another address than the object itself.
        return static_cast<IAudioInitConfig*>(config);
    }
    // Takes nothing back: the holder deletes the object itself, which is what the deletions
    // counter measures.
    bool ReleaseObject(void*, const char*) const override { return false; }
    Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override { return nullptr; }
    // A clone starts with its own zero counters, so adjusters it creates do not show in the
    // original's numbers.
    IClonableNamedObjectsFactory* Clone() const override { return new CTestMetadata(m_hasConfig, m_answer); }

    mutable std::atomic<int> deletions{0};
    mutable int created = 0;
    mutable CFixedInitConfig* last = nullptr;

private:
    bool m_hasConfig;
    AudioInitSettings m_answer;
};

}  // namespace

TEST(AudioPluginPropertyValue, NewValueIsEmptyAndAnswersItsInterfaces)
{
    CTestPluginValue value;
    const AudioInitSettings& settings = value.GetAudioInitSettings();
    EXPECT_EQ(0.0, settings.sampleRate);
    EXPECT_EQ(0, settings.maxBlockSize);
    // For the main counts -1 means not set, which differs from a real count of 0. The I/O map
    // below uses the same convention.
    EXPECT_EQ(-1, settings.inputCount);
    EXPECT_EQ(-1, settings.outputCount);
    EXPECT_EQ(0, settings.sideChainInputCount);
    EXPECT_EQ(0, settings.sideChainOutputCount);
    EXPECT_EQ(nullptr, value.GetPlugin());
    EXPECT_EQ(nullptr, value.GetAdjuster());
    EXPECT_FALSE(value.GetIOMap().IsSet());
    EXPECT_EQ(-1, value.GetIOMap().GetInputsCount());
    EXPECT_EQ(-1, value.GetIOMap().GetOutputsCount());
    // A value is not equal even to itself, with or without a plug-in, so a comparison cannot be
    // used to detect that nothing changed.
    EXPECT_FALSE(value.IsEqual(value));
    EXPECT_STREQ("", value.GetPluginName());

    struct Case
    {
        const char* id;
        const void* expected;
    };
    // Each cast picks the exact base the id stands for. Bases of one object can have different
    // addresses, and the comparison is on raw void pointers, so a wrong base would fail. The I/O
    // map entry expects the address of the member itself, not of a copy.
    const Case cases[] = {
        {"{5E522DDD-C426-466f-ACBD-6CBAA35C2FE6}", static_cast<CAudioPluginPropertyValue*>(&value)},
        {"{1CB9A905-C305-400d-8779-1D74B17255AB}", static_cast<IAudioPluginPropertyValue*>(&value)},
        {"{8A9E5CCD-CA2F-4624-9AB6-BFC70768FEBE}", static_cast<Audio::DSP::IAudioInit*>(&value)},
        {"{E00CA5A9-58FA-4e78-B724-556D1F9F9E2D}", static_cast<Audio::Plugin::IPreferencesConnect*>(&value)},
        {"{0C7CC0AC-17AF-464C-B487-4463DAC47516}", static_cast<Audio::Plugin::IMetadataConnect*>(&value)},
        {"{9CBE95AB-0FFA-4D53-BDC3-E36467C9CCC0}", &value.GetIOMap()},
        {kPluginId, nullptr},
        // Exact strings only: another letter case is another id.
        {"{5e522ddd-c426-466f-acbd-6cbaa35c2fe6}", nullptr},
        {"{DED55871-A4C3-4ccf-856E-9EBFB0637FD9}", nullptr},
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id ? c.id : "null");
        EXPECT_EQ(c.expected, value.GetInterface(c.id));
        EXPECT_EQ(c.expected, value.GetConstInterface(c.id));
    }
    EXPECT_EQ(&value, value.GetInterface(CTestPluginValue::kTypeId)) << "a host answers its own id first";
}

TEST(AudioPluginPropertyValue, LoadedPluginIsAnsweredAndNamed)
{
    // Declared before the value so that it is still there when the value's destructor deletes a
    // plug-in.
    std::atomic<int> deletions{0};
    CTestPluginValue value;
    auto* plugin = new CTestPlugin(2, 2, &deletions, "Tape Delay");
    // Load takes over the plug-in: the test does not delete it, and the counts below show the
    // value doing so.
    value.Load(plugin);
    ASSERT_NE(nullptr, value.GetPlugin());
    EXPECT_EQ(plugin, &value.GetPlugin()->Get());
    EXPECT_EQ(static_cast<Audio::Plugin::IAudioPlugin*>(plugin), value.GetInterface(kPluginId));
    EXPECT_STREQ("Tape Delay", value.GetPluginName());
    EXPECT_FALSE(value.IsEqual(value));
    EXPECT_TRUE(plugin->processor.inits.empty()) << "no sample rate yet, nothing to initialise";

    // Loading another releases the first.
    value.Load(new CTestPlugin(1, 1, &deletions, "Other"));
    EXPECT_EQ(1, deletions.load());
    value.Load(nullptr);
    EXPECT_EQ(2, deletions.load());
    EXPECT_EQ(nullptr, value.GetPlugin());
    EXPECT_EQ(nullptr, value.GetInterface(kPluginId));
}

TEST(AudioPluginPropertyValue, InitialisesOnlyOnRealChanges)
{
    CTestPluginValue value;
    auto* plugin = new CTestPlugin(2, 2);
    // Refers to a list inside the plug-in, so it is valid only while that plug-in stays loaded.
    const auto& inits = plugin->processor.inits;
    value.Load(plugin);

    const AudioInitSettings settings = Settings(48000, 256, 2, 2);
    value.SetAudioInit(settings);
    ASSERT_EQ(1u, inits.size());
    // The plug-in was loaded before the rate was known, so its first initialisation comes from
    // SetAudioInit and does not apply defaults. Loading in the opposite order, at the end of this
    // test, does.
    EXPECT_FALSE(inits[0].config.applyDefaults);
    value.SetAudioInit(settings);
    EXPECT_EQ(1u, inits.size()) << "the same settings twice";

    // A new value already has an unmapped I/O map, so setting another one changes nothing.
    value.SetIOMap(CProcessorIOMap());
    EXPECT_EQ(1u, inits.size()) << "an equal (unmapped) I/O map";
    value.SetIOMap(Map(1, -1));
    ASSERT_EQ(2u, inits.size());
    value.SetIOMap(Map(1, -1));
    EXPECT_EQ(2u, inits.size()) << "an equal mapped I/O map";
    EXPECT_EQ(1, value.GetIOMap().GetInputsCount());

    // Only the side-chain input count differs from the previous settings, going from 0 to 1, and
    // that is enough for a third initialisation.
    value.SetAudioInit(Settings(48000, 256, 2, 2, 1, 0));
    EXPECT_EQ(3u, inits.size()) << "a side-chain count is a change";
    value.SetAudioInit(Settings(44100, 256, 2, 2, 1, 0));
    ASSERT_EQ(4u, inits.size());
    EXPECT_EQ(44100.0, inits.back().sampleRate);

    // Without a plug-in the settings are stored and nothing runs.
    CTestPluginValue empty;
    empty.SetAudioInit(settings);
    empty.SetIOMap(Map(2, 2));
    EXPECT_EQ(48000.0, empty.GetAudioInitSettings().sampleRate);
    EXPECT_EQ(2, empty.GetIOMap().GetOutputsCount());

    // A plug-in installed once the rate is known is initialised at once, with defaults applied.
    auto* late = new CTestPlugin(2, 2);
    empty.Load(late);
    ASSERT_EQ(1u, late->processor.inits.size());
    EXPECT_TRUE(late->processor.inits[0].config.applyDefaults);
    EXPECT_EQ(48000.0, late->processor.inits[0].sampleRate);
}

TEST(AudioPluginPropertyValue, InitConfigFollowsSettingsMapAndProcessor)
{
    struct Case
    {
        const char* name;
        int32_t processorInputs;
        int32_t processorOutputs;
        std::vector<std::pair<int32_t, int32_t>> configurations;
        AudioInitSettings settings;
        // A count of -1 on one side leaves only that side unmapped; both at -1 means the test does
        // not set a map.
        std::pair<int32_t, int32_t> map;  // counts of the I/O map, (-1, -1) for none
        int32_t inputs;
        int32_t outputs;
        // The position, in the order the configurations were added, of the one chosen, or -1 if
        // none has enough channels. For 2 inputs and 1 output, {4, 4} leaves 2 and 3 channels
        // over, {2, 2} leaves 0 and 1, and {1, 1} is short of an input, so index 1 wins.
        int32_t configurationIndex;
    };
    // A map count replaces the count from the settings, and the result is limited to what the
    // processor has: 6 and 6 on a processor with 2 inputs and 1 output become 2 and 1. An unset
    // count of -1 passes through unchanged.
    const Case cases[] = {
        {"the settings as they are", 2, 2, {}, Settings(44100, 512, 2, 2), {-1, -1}, 2, 2, -1},
        {"a map input count overrides only the input count", 4, 4, {}, Settings(44100, 512, 4, 3), {2, -1}, 2, 3, -1},
        {"a map output count overrides only the output count", 4, 4, {}, Settings(44100, 512, 4, 3), {-1, 1}, 4, 1,
         -1},
        {"a map of zero inputs", 2, 2, {}, Settings(44100, 512, 2, 2), {0, 2}, 0, 2, -1},
        {"more inputs than the processor has", 2, 2, {}, Settings(44100, 512, 8, 2), {-1, -1}, 2, 2, -1},
        {"a map beyond the processor", 2, 1, {}, Settings(44100, 512, 1, 1), {6, 6}, 2, 1, -1},
        {"counts not set stay unset", 2, 2, {}, Settings(44100, 512, -1, -1), {-1, -1}, -1, -1, -1},
        {"the best supported configuration", 2, 2, {{1, 1}, {2, 2}}, Settings(44100, 512, 2, 2), {-1, -1}, 2, 2, 1},
        {"the smallest surplus", 4, 4, {{4, 4}, {2, 2}, {1, 1}}, Settings(44100, 512, 2, 1), {-1, -1}, 2, 1, 1},
        {"no configuration serves", 2, 2, {{1, 1}}, Settings(44100, 512, 2, 2), {-1, -1}, 2, 2, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* plugin = new CTestPlugin(c.processorInputs, c.processorOutputs);
        // Added before the settings arrive, because the configuration is chosen during
        // initialisation.
        for (const auto& [inputs, outputs] : c.configurations)
            plugin->processor.info.AddIOConfiguration(CIOConfiguration(inputs, outputs, "alt"));
        CTestPluginValue value;
        value.Load(plugin);
        if (c.map.first != -1 || c.map.second != -1)
            value.SetIOMap(Map(c.map.first, c.map.second));
        value.SetAudioInit(c.settings);
        ASSERT_FALSE(plugin->processor.inits.empty());
        // The last call is the one made with the map and the settings both in place.
        const auto& call = plugin->processor.inits.back();
        EXPECT_EQ(c.inputs, call.config.inputsCount);
        EXPECT_EQ(c.outputs, call.config.outputsCount);
        EXPECT_EQ(c.configurationIndex, call.config.configurationIndex);
        EXPECT_EQ(c.settings.maxBlockSize, call.config.maxBlockSize);
        EXPECT_EQ(2, call.config.variationFrames);
        EXPECT_EQ(c.settings.sampleRate, call.sampleRate);
    }

    // A block size of zero or less falls back to 1024, while 1 is the smallest size taken as
    // given.
    Audio::DSP::CFilterInitConfig config;
    for (const auto& [given, used] : {std::pair{0, 1024}, std::pair{-1, 1024}, std::pair{1, 1}, std::pair{64, 64}})
    {
        config.maxBlockSize = given;
        EXPECT_EQ(used, Audio::Plugin::IAudioProcessor::GetMaxBlockSize(config)) << given;
    }
}

TEST(AudioPluginPropertyValue, MetadataAdjusterDecidesTheSettings)
{
    // Differs from the stored settings in rate, block size and both counts, so each check below
    // can tell which of the two was used.
    const AudioInitSettings adjusted = Settings(96000, 128, 1, 1);
    // Declared before the value, since the adjusters it creates count their deletion in it, and
    // the value may still hold one when it is destroyed.
    CTestMetadata metadata(true, adjusted);
    CTestPluginValue value;
    auto* plugin = new CTestPlugin(2, 2);
    const auto& inits = plugin->processor.inits;
    value.Load(plugin);

    value.Connect(&metadata);
    ASSERT_NE(nullptr, value.GetAdjuster());
    EXPECT_TRUE(inits.empty()) << "connecting alone initialises nothing";
    const AudioInitSettings stored = Settings(44100, 512, 2, 2);
    value.SetAudioInit(stored);
    ASSERT_EQ(1u, inits.size());
    EXPECT_EQ(96000.0, inits[0].sampleRate);
    EXPECT_EQ(128, inits[0].config.maxBlockSize);
    EXPECT_EQ(1, inits[0].config.inputsCount);
    EXPECT_EQ(1, inits[0].config.outputsCount);
    // The adjuster is given the stored settings unchanged, and asked about the processor, which
    // has 2 inputs although the adjuster answers 1.
    EXPECT_TRUE(metadata.last->askedWith == stored);
    EXPECT_EQ(2, metadata.last->askedInputs);
    EXPECT_TRUE(value.GetAudioInitSettings() == stored) << "the stored settings stay as given";

    // A copy shares the adjuster; connecting again replaces it, and the old one goes with its last holder.
    {
        // The copy holds on to the first adjuster while the original takes a second, so two have
        // been created and none deleted. Leaving the block destroys the copy, and with it the
        // first adjuster.
        std::unique_ptr<Tarsk::DataModel::Objects::IDynamicPropertyValue> copy(value.Clone());
        value.Connect(&metadata);
        EXPECT_EQ(2, metadata.created);
        EXPECT_EQ(0, metadata.deletions.load());
    }
    EXPECT_EQ(1, metadata.deletions.load());

    // Drops the second adjuster, its only holder being this value, which brings the deletions to
    // 2.
    value.Disconnect();
    EXPECT_EQ(nullptr, value.GetAdjuster());
    EXPECT_EQ(2, metadata.deletions.load());
    value.SetAudioInit(Settings(48000, 512, 2, 2));
    // One more than before, so neither reconnecting nor disconnecting initialised the plug-in; a
    // changed adjuster takes effect with the next initialisation.
    ASSERT_EQ(2u, inits.size());
    EXPECT_EQ(48000.0, inits[1].sampleRate) << "without an adjuster the stored settings apply";

    CTestMetadata without(false, adjusted);
    // Metadata that offers no adjuster, and null metadata, both leave the value without one.
    value.Connect(&without);
    EXPECT_EQ(nullptr, value.GetAdjuster());
    value.Connect(nullptr);
    EXPECT_EQ(nullptr, value.GetAdjuster());
}

TEST(AudioPluginPropertyValue, CoreSetupReachesTheValueThroughItsInterfaces)
{
    CTestPluginValue value;
    auto* plugin = new CTestPlugin(2, 2);
    value.Load(plugin);
    const AudioInitSettings settings = Settings(48000, 64, 2, 2);
    // Only the settings are passed; the other two arguments are null. The setup function is given
    // no plug-in, so it has to find the audio interface by asking the value for it.
    Audio::Plugin::SetupCustomPropertyValue(&value, nullptr, nullptr, &settings);
    ASSERT_EQ(1u, plugin->processor.inits.size());
    EXPECT_EQ(48000.0, plugin->processor.inits[0].sampleRate);
    // The query starts from a different base of the same object and must still arrive at its audio
    // interface.
    EXPECT_EQ(&value, Runtime::QueryInterface<Audio::DSP::IAudioInit>(
                          static_cast<Tarsk::DataModel::Objects::IDynamicPropertyValue*>(&value)));
}

TEST(AudioPluginPropertyValue, CopiesShareThePluginUntilTheLastGoes)
{
    std::atomic<int> deletions{0};
    // Allocated by hand so that the original can be deleted before its copy.
    auto* first = new CTestPluginValue;
    first->Load(new CTestPlugin(2, 2, &deletions));
    first->SetAudioInit(Settings(44100, 512, 2, 2));
    first->SetIOMap(Map(1, 2));

    std::unique_ptr<Tarsk::DataModel::Objects::IDynamicPropertyValue> clone(first->Clone());
    // The interface lookup returns void*, and the value's own type id yields the full object,
    // which is what makes this cast valid.
    auto* copy = static_cast<CTestPluginValue*>(clone->GetInterface(CTestPluginValue::kTypeId));
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(first->GetPlugin(), copy->GetPlugin());
    // One reference for each value; copying a value does not copy the plug-in.
    EXPECT_EQ(2, copy->GetPlugin()->GetRefCount());
    EXPECT_TRUE(copy->GetAudioInitSettings() == first->GetAudioInitSettings());
    EXPECT_TRUE(copy->GetIOMap() == first->GetIOMap());
    EXPECT_FALSE(copy->IsEqual(*first));

    // A holder (the action, an audio-side user) keeps it beyond both values.
    auto* held = copy->GetPlugin();
    // Raises the count to 3. Deleting the original brings it to 2, resetting the clone to 1, and
    // the final Release to 0, which deletes the plug-in. The pointer held must not be used after
    // that.
    held->AddRef();
    delete first;
    EXPECT_EQ(0, deletions.load());
    EXPECT_EQ(2, held->GetRefCount());
    clone.reset();
    EXPECT_EQ(0, deletions.load());
    held->Release();
    EXPECT_EQ(1, deletions.load());
}

TEST(AudioPluginPropertyValue, LastReleaseFromTwoThreadsDeletesOnce)
{
    // The user-interface side and the audio side drop their values at the same moment, many times over.
    constexpr int kRounds = 200;
    for (int round = 0; round < kRounds; ++round)
    {
        // A fresh counter for each round; it is declared outside the threads and outlives them
        // because both are joined below.
        std::atomic<int> deletions{0};
        auto* uiValue = new CTestPluginValue;
        uiValue->Load(new CTestPlugin(2, 2, &deletions));
        // The copy shares the plug-in, so it starts the race with two references, one for each
        // thread.
        auto* audioValue = new CTestPluginValue(*uiValue);

        std::atomic<int> ready{0};
        auto release = [&ready](CTestPluginValue* value) {
            // Each thread announces itself and waits until both have arrived, so that the two
            // deletes start as close together as possible. Without this the first thread would
            // often finish before the second began.
            ready.fetch_add(1);
            while (ready.load() < 2)
                std::this_thread::yield();
            delete value;
        };
        std::thread audio(release, audioValue);
        std::thread ui(release, uiValue);
        // Both threads must be finished before the counter is read and before the variables they
        // refer to go out of scope.
        audio.join();
        ui.join();
        // A count of 0 would mean that neither thread saw itself as the last holder, and 2 that
        // both did.
        ASSERT_EQ(1, deletions.load()) << "round " << round;
    }
}

// The plug-in core's life cycle, block protocol, output publication and idle updates.

#include <dirent.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/NamedAttributes.h"
#include "datamodel/DataModelPersistencyPolicy.h"
#include "dsp/IOConfiguration.h"
#include "effect/Fulminor.h"
#include "plugin/DeferredRelease.h"
#include "tests/support/AllocationCounter.h"
#include "tests/plugin/CoreTestSupport.h"
#include "tests/plugin/PluginTestSupport.h"

namespace CoreTest
{
namespace
{

// Counts the threads of this process: Linux lists one entry per thread in /proc/self/task, and the
// names starting with a dot are the folder links. If the folder cannot be opened the answer is 0.
int CountThreads()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task"))
    {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                ++count;
        closedir(dir);
    }
    return count;
}

// The converter allocates the text and the caller frees it with delete[]. A null result becomes an
// empty string.
std::string ValueText(const DataModel::Objects::IConstParamInfo& info, double value)
{
    char* text = nullptr;
    info.GetValueToText()->ValueToText(&text, value);
    std::string result = text ? text : "";
    delete[] text;
    return result;
}

// Asks the persistency policy whether a value would be read in the given context, and negates the
// answer: true means that loading in this context leaves the parameter alone. The context travels
// as a named attribute, as it does in a real load.
bool LockedInContext(const DataModel::Objects::IConstParamInfo& info, const char* context)
{
    Containers::CNamedAttributes attributes;
    attributes.SetValue(Serialization::kApplicativeContext, context);
    return !DataModel::CDataModelPersistencyPolicy::GetInstance().ShouldDeSerializeValue(&attributes, &info);
}

// Brings the core's block protocol through one call of GetInputVariations and answers its result.
const DSP::IConstFilterPropertiesVariations* HandOver(CAudioPluginInternals& core, int32_t frames)
{
    // Opens a block and leaves it open, so that a test can look at the variations while they are
    // valid. Each HandOver needs a matching EndBlock before the next one.
    core.BeginProcessing();
    const DSP::IConstFilterPropertiesVariations* variations = core.GetInputVariations(frames);
    return variations;
}

// Commits the handed changes, then closes the block. The committed values become the base from
// which the steps of the next block are computed.
void EndBlock(CAudioPluginInternals& core)
{
    core.ApplyPendingInputChanges();
    core.EndProcessing();
}

}  // namespace

// The core puts its own "Bypass" in front of the effect's inputs, so index i of the effect is
// index i + 1 of the core: 88 inputs become 89. The MIDI controller is sized for the longer list.
TEST(CoreLifeCycle, TheEffectChainGivesBypassThenItsEightyEightInputs)
{
    CCoreHarness::SOptions options;
    options.processor = new PluginsFilters::CStereoFulminor();
    // Without the harness's own set-up, the counts and the published values below come from the
    // Setup call in this test.
    options.setup = false;
    CCoreHarness harness(options);
    CAudioPluginInternals& core = *harness.core;
    const DSP::IFilter& effect = *core.GetProcessor();

    const DSP::IConstParamInfos& inputs = core.GetInputParamsInfo();
    ASSERT_EQ(89, inputs.GetCount());
    ASSERT_EQ(88, effect.GetInputParamsInfo().GetCount());
    const DataModel::Objects::IConstParamInfo& bypass = inputs.Get(0);
    EXPECT_STREQ("Bypass", bypass.GetName());
    EXPECT_EQ(0u, bypass.GetType());
    EXPECT_EQ(0.0, bypass.GetMin());
    EXPECT_EQ(1.0, bypass.GetMax());
    EXPECT_EQ(0.0, bypass.GetDefault());
    EXPECT_EQ("Off", ValueText(bypass, 0));
    EXPECT_EQ("On", ValueText(bypass, 1));
    // Locked: presets leave it alone, undo steps and chunks do not.
    EXPECT_TRUE(LockedInContext(bypass, "Preset"));
    EXPECT_FALSE(LockedInContext(bypass, "Undo"));
    for (int32_t i = 0; i < 88; ++i)
        EXPECT_STREQ(effect.GetInputParamsInfo().Get(i).GetName(), inputs.Get(i + 1).GetName()) << i;
    EXPECT_EQ(89, core.GetMIDIController().GetConstInputSettings().GetCount());

    int32_t in = 0;
    int32_t out = 0;
    core.GetChannelCounts(in, out);
    EXPECT_EQ(4, in);
    EXPECT_EQ(2, out);

    // Counts of -1 publish the configuration's counts; a block size of -1 publishes 0.
    DSP::CFilterInitConfig init;
    // The channel counts are left at what the record starts with; the block size is made -1
    // explicitly to reach the case where 0 is published.
    init.maxBlockSize = -1;
    core.Setup(init, 44100.0);
    const DSP::IIOConfiguration& current = effect.GetCurrentIOConfiguration();
    EXPECT_EQ(current.GetInputsInfo().GetCount(), core.GetInputChannelsCountValue().GetValue());
    EXPECT_EQ(current.GetOutputsInfo().GetCount(), core.GetOutputChannelsCountValue().GetValue());
    EXPECT_EQ(4, core.GetInputChannelsCountValue().GetValue());
    EXPECT_EQ(2, core.GetOutputChannelsCountValue().GetValue());
    EXPECT_EQ(0.0, core.GetMaxBlockSizeValue().GetValue());
    EXPECT_EQ(44100.0, core.GetSampleRateValue().GetValue());
}

// Explicit counts in the record are published as they are, while -1 takes the count of the
// effect's current configuration, two in and two out here. All cases run on one core, so each
// Setup must also replace what the one before it published.
TEST(CoreLifeCycle, SetupPublishesTheRecordsCountsAndTheConfigurationsBuses)
{
    struct SCase
    {
        int32_t inputs, outputs, maxBlock;
        int32_t expectedInputs, expectedOutputs;
        double expectedMaxBlock;
    };
    const SCase cases[] = {
        {-1, -1, 256, 2, 2, 256.0},
        {1, 1, 0, 1, 1, 0.0},
        {2, 1, 1024, 2, 1, 1024.0},
    };
    CCoreHarness harness;
    for (const SCase& c : cases)
    {
        DSP::CFilterInitConfig init;
        init.applyDefaults = false;
        init.inputsCount = c.inputs;
        init.outputsCount = c.outputs;
        init.maxBlockSize = c.maxBlock;
        harness.core->Setup(init, 96000.0);
        EXPECT_EQ(c.expectedInputs, harness.core->GetInputChannelsCountValue().GetValue());
        EXPECT_EQ(c.expectedOutputs, harness.core->GetOutputChannelsCountValue().GetValue());
        EXPECT_EQ(c.expectedMaxBlock, harness.core->GetMaxBlockSizeValue().GetValue());
        // The test effect declares no buses: one for its inputs and one for its outputs.
        EXPECT_EQ(1, harness.core->GetInputBusesCountValue().GetValue());
        EXPECT_EQ(1, harness.core->GetOutputBusesCountValue().GetValue());
        EXPECT_EQ(96000.0, harness.core->GetSampleRateValue().GetValue());
        // The same values gathered in one record, where counts are doubles as well; it must agree
        // with the individual values.
        const SAudioProcessingValues values = harness.core->GetAudioProcessingValues();
        EXPECT_EQ(c.expectedMaxBlock, values.maxBlockSize);
        EXPECT_EQ(double(c.expectedInputs), values.inputChannelsCount);
    }
}

// Two custom properties react differently to a set-up. Item 0 takes the whole audio record, item 1
// the sample rate alone, and a property raises its event only when its own value really changes.
TEST(CoreLifeCycle, SetupBringsInputCustomPropertiesToTheNewAudioSetup)
{
    CCoreHarness::SOptions options;
    options.filter.customProperties = true;
    CCoreHarness harness(options);
    CAudioPluginInternals& core = *harness.core;
    // CreateValue returns a new object owned by the caller, here by the unique_ptr. It is fetched
    // anew on each call because a later set-up does not alter a copy taken earlier. A value of
    // another type would come back as null, which the assertion below catches.
    auto value = [&](int32_t index) {
        DataModel::Objects::IDynamicPropertyValue* copy = core.GetInputCustomProperties().GetItem(index).CreateValue();
        return std::unique_ptr<CAudioSetupValue>(dynamic_cast<CAudioSetupValue*>(copy));
    };
    DSP::AudioInitSettings expected;
    expected.sampleRate = 48000.0;
    expected.maxBlockSize = 512;
    expected.inputCount = 2;
    expected.outputCount = 2;
    expected.sideChainInputCount = 1;
    expected.sideChainOutputCount = 1;
    ASSERT_NE(nullptr, value(0));
    EXPECT_EQ(48000.0, value(0)->GetSampleRate());
    EXPECT_EQ(expected, value(0)->GetSettings());
    EXPECT_EQ(48000.0, value(1)->GetSampleRate());
    // Item 1 keeps default-constructed settings next to its sample rate, which shows that the
    // record was not copied into it.
    EXPECT_EQ(DSP::AudioInitSettings(), value(1)->GetSettings());

    // Attached after the harness's first set-up, so the counts start with the calls below.
    Tarsk::PluginTests::CEventCounter hosted(core.GetInputCustomProperties().GetItem(0).GetValueChangedEventProvider());
    Tarsk::PluginTests::CEventCounter rated(core.GetInputCustomProperties().GetItem(1).GetValueChangedEventProvider());
    // The same rate with another block size: only the value that takes the whole record changes.
    harness.Setup(false, 256);
    expected.maxBlockSize = 256;
    EXPECT_EQ(expected, value(0)->GetSettings());
    EXPECT_EQ(1, hosted.count);
    EXPECT_EQ(0, rated.count);

    // Now the rate differs too, so both items change. Item 1 reaches its first event, having
    // ignored the block size change before.
    harness.Setup(false, 256, 96000.0);
    EXPECT_EQ(96000.0, value(1)->GetSampleRate());
    EXPECT_EQ(96000.0, value(0)->GetSettings().sampleRate);
    EXPECT_EQ(1, rated.count);
    // The new values reach the effect with the set-up's complete input set.
    EXPECT_EQ(96000.0, dynamic_cast<const CAudioSetupValue&>(
                           core.GetInputVariationsRecord().GetCurrentProperties().GetCustomProperties().Get(1)->Get())
                           .GetSampleRate());
}

// With this option, replaced custom property values are left to the idle command. The core's own
// release pass must skip them, since they may have to be destroyed on the thread that runs that
// command.
TEST(CoreLifeCycle, WithTheIdleOptionReplacedCustomPropertiesAreReleasedByTheIdleCommandOnly)
{
    CCoreHarness::SOptions options;
    options.filter.customProperties = true;
    options.plugin.customPropertiesFromIdle = true;
    CCoreHarness harness(options);
    CAudioPluginInternals& core = *harness.core;
    Core::ICommand* idle = core.GetGUIConnections().GetIdleCommand();
    ASSERT_NE(nullptr, idle);
    CMTInputCustomPropertyFactory& factory = core.GetInputCustomProperties().GetItem(1);

    // Replaced on another thread: the value waits for the thread that services custom properties.
    std::thread writer([&] {
        CAudioSetupValue value(false);
        value.SetSampleRate(22050.0);
        factory.SetValue(value);
    });
    writer.join();
    // The replaced value is kept as pending, not deleted, because the effect may still refer to
    // it.
    EXPECT_EQ(1, factory.GetPendingCount());
    harness.RunBlock(32);  // the effect lets go of the value it held
    core.ReleaseUnusedValues();  // the core's timer leaves custom properties alone
    EXPECT_EQ(1, factory.GetPendingCount());
    // By now the block has made the effect move to the new value, so nothing refers to the old one
    // and the idle command can free it.
    idle->Execute();
    EXPECT_EQ(0, factory.GetPendingCount());
}

// Compares addresses, not contents: the record has to expose the core's own objects, so that a
// user interface built on it works on live state.
TEST(CoreLifeCycle, TheConnectionsRecordCarriesTheCoresInterfaces)
{
    CCoreHarness harness;
    CAudioPluginInternals& core = *harness.core;
    const IPluginGUIConnections& record = core.GetGUIConnections();
    EXPECT_EQ(&core.GetProductInfo(), record.GetProductInfo());
    EXPECT_STREQ("Core test effect", record.GetProductInfo()->GetName());
    EXPECT_EQ(&core.GetProcessor()->GetProcessInfo(), record.GetProcessInfo());
    EXPECT_EQ(harness.params.get(), record.GetInputParams());
    // The test effect has no public outputs, which the record shows as null instead of an empty
    // list; its meter is a private output.
    EXPECT_EQ(nullptr, record.GetOutputParams());
    ASSERT_NE(nullptr, record.GetPrivateOutputParams());
    EXPECT_EQ(1, record.GetPrivateOutputParams()->GetCount());
    EXPECT_STREQ("Meter", record.GetPrivateOutputParams()->Get(0).GetInfo().GetName());
    // The cast picks the base subobject. A class with several bases can have a different address
    // for each of them, so the comparison has to use the interface type the record holds.
    EXPECT_EQ(static_cast<Serialization::ISerializable*>(&core), record.GetApplicativeState());
    EXPECT_EQ(&core.GetHistory(), record.GetHistory());
    EXPECT_EQ(static_cast<IPresetsManager*>(&core.GetPresetsManager()), record.GetPresetsManager());
    EXPECT_EQ(&core.GetMIDIController(), record.GetMIDIController());
    EXPECT_EQ(&harness.config->GetDataPaths(), record.GetDataPaths());
    EXPECT_EQ(&core.GetPluginModel(), record.GetPluginModel());
    EXPECT_EQ(48000.0, record.GetSampleRate()->GetValue());
    EXPECT_EQ(2, record.GetInputChannelsCount()->GetValue());
    EXPECT_NE(nullptr, record.GetCustomPropertyInitFactory());
    // This plug-in's options: no idle command for the user interface.
    EXPECT_EQ(SAudioPluginOptions(), record.GetOptions());
    EXPECT_EQ(nullptr, record.GetIdleCommand());
    EXPECT_EQ(0, record.GetInputStrings()->GetCount());

    CCoreHarness::SOptions options;
    options.plugin.programChangesFromIdle = true;
    CCoreHarness idle(options);
    EXPECT_NE(nullptr, idle.core->GetGUIConnections().GetIdleCommand());
    EXPECT_TRUE(idle.core->GetGUIConnections().GetOptions().programChangesFromIdle);
}

// A single open instance releases its effect and its message loop within Shutdown itself, so the
// thread count can be compared directly, without waiting. A second Shutdown and the destructor
// that follows must find nothing left to do.
TEST(CoreLifeCycle, ShutdownTwiceIsSafeAndLeavesNoThreadBehind)
{
    // Taken before the harness exists. The comparisons are relative because the test program may
    // have threads of its own.
    const int before = CountThreads();
    {
        CCoreHarness harness;
        EXPECT_TRUE(harness.core->GetMessageLoop().IsAlive());
        EXPECT_GT(CountThreads(), before);
        harness.RunBlock(64);

        harness.core->Shutdown();
        EXPECT_TRUE(harness.core->IsShutDown());
        EXPECT_FALSE(harness.core->GetMessageLoop().IsAlive());
        EXPECT_EQ(nullptr, harness.core->GetProcessor());
        EXPECT_EQ(before, CountThreads());

        harness.core->Shutdown();
        EXPECT_TRUE(harness.core->IsShutDown());
        // After the shut-down the state calls still answer without touching the effect.
        char* chunk = harness.core->CreateStateChunk();
        EXPECT_NE(nullptr, chunk);
        delete[] chunk;
    }
    EXPECT_EQ(before, CountThreads());
}

// A test effect that tells on which thread it was deleted.
class CWatchedFilter : public CCoreTestFilter
{
public:
    explicit CWatchedFilter(std::atomic<int>* deletedElsewhere, std::atomic<int>* deletedHere)
        : m_deletedElsewhere(deletedElsewhere), m_deletedHere(deletedHere), m_owner(std::this_thread::get_id())
    {
    }
    // Runs on whichever thread deletes the effect. Comparing that thread with the one that
    // constructed it raises exactly one of the two counters.
    ~CWatchedFilter() override { ++*(std::this_thread::get_id() == m_owner ? m_deletedHere : m_deletedElsewhere); }

private:
    std::atomic<int>* m_deletedElsewhere;
    // The counters belong to the test and must outlive the effect, whose destructor writes to
    // them, possibly from another thread.
    std::atomic<int>* m_deletedHere;
    std::thread::id m_owner;
};

// A close among other open instances returns without waiting for its effect and its loop: both go on the
// release thread. The last instance releases its own on the spot, and once none is open the release
// thread ends by itself: no thread is left behind.
TEST(CoreLifeCycle, ClosesAmongOthersLeaveTheirEffectAndLoopToTheReleaseThread)
{
    // An instance left open by another test would make the third close below one among others, and
    // its effect would go to the release thread instead of being deleted on the spot.
    ASSERT_EQ(DeferredRelease::GetOpenInstances(), 0);
    const int before = CountThreads();
    std::atomic<int> deletedElsewhere{0}, deletedHere{0};
    {
        std::vector<std::unique_ptr<CCoreHarness>> harnesses;
        for (int i = 0; i < 3; ++i)
        {
            CCoreHarness::SOptions options;
            options.processor = new CWatchedFilter(&deletedElsewhere, &deletedHere);
            harnesses.push_back(std::make_unique<CCoreHarness>(options));
            harnesses.back()->RunBlock(64);
        }
        EXPECT_EQ(DeferredRelease::GetOpenInstances(), 3);
        for (int i = 0; i < 2; ++i)
        {
            // The third instance is still open while these two close, so their effects are handed
            // on. The processor pointer is null as soon as Shutdown returns, even if the deletion
            // has not happened yet.
            harnesses[size_t(i)]->core->Shutdown();
            EXPECT_EQ(nullptr, harnesses[size_t(i)]->core->GetProcessor());
            // The deletion is asynchronous, so it is waited for. Waiting after each close also
            // keeps the expected total exact: 1, then 2.
            EXPECT_TRUE(WaitFor([&] { return deletedElsewhere.load() == i + 1; }));
        }
        EXPECT_EQ(deletedHere.load(), 0);
        // The state calls of a closed instance still answer without its effect and its loop.
        char* chunk = harnesses[0]->core->CreateStateChunk();
        EXPECT_NE(nullptr, chunk);
        delete[] chunk;

        harnesses[2]->core->Shutdown();
        // Checked without waiting: the last instance deletes its effect on the calling thread
        // before Shutdown returns.
        EXPECT_EQ(deletedHere.load(), 1);
        EXPECT_FALSE(harnesses[2]->core->GetMessageLoop().IsAlive());
        EXPECT_EQ(DeferredRelease::GetOpenInstances(), 0);
    }
    EXPECT_EQ(deletedElsewhere.load(), 2);
    // The release thread ends by itself some time after the last close, and nothing joins it here,
    // so the thread count needs time to fall back.
    EXPECT_TRUE(WaitFor([&] { return CountThreads() == before; })) << CountThreads() << " threads, " << before
                                                                   << " before";
}

// The argument of the harness's Setup decides whether defaults are applied. With true, the user
// default preset is loaded, or the parameter defaults if there is none; with false, the current
// values stay.
TEST(CoreLifeCycle, TheFirstSetupLoadsTheUserDefaultPresetALaterOneKeepsTheValues)
{
    CCoreHarness::SOptions options;
    // The preset has to exist before the first set-up, so the harness must not run one on
    // construction.
    options.setup = false;
    CCoreHarness harness(options);
    CAudioPluginInternals& core = *harness.core;

    // A user default preset written from a state where "Drive" is 0.25.
    harness.params->At(1).SetValue(0.25);
    ASSERT_TRUE(core.GetPresetsManager().SaveAsUserDefault());
    // Moves the value away from the saved one; 0.25 after the set-up can then only come from the
    // preset.
    harness.params->At(1).SetValue(0.9);

    harness.Setup(true);
    EXPECT_EQ(0.25, harness.params->At(1).GetValue());
    // Index 0 in the effect's record is "Drive", index 1 in the core's list, because "Bypass" is
    // not passed to the effect.
    EXPECT_EQ(0.25, harness.filter->GetLastApplied().values.at(0));

    harness.params->At(1).SetValue(0.6);
    harness.Setup(false);
    EXPECT_EQ(0.6, harness.params->At(1).GetValue());

    // Without any default preset every input returns to its default.
    core.GetPresetsManager().ClearUserDefault();
    harness.params->At(2).SetValue(7);
    // "Drive" was 0.6 and the next input 7; with no preset to load they go to their own defaults,
    // 0 and 5.
    harness.Setup(true);
    EXPECT_EQ(0.0, harness.params->At(1).GetValue());
    EXPECT_EQ(5.0, harness.params->At(2).GetValue());
}

// Setup passes all three effect inputs, each flagged as changed, so the effect starts from a known
// state. Afterwards a null result stands for "nothing changed", which spares the effect any work
// in a steady block.
TEST(CoreProcessing, SetupHandsTheCompleteInputSetAndABlockWithoutChangesGetsNone)
{
    CCoreHarness harness;
    const CCoreTestFilter::SRecord record = harness.filter->GetLastApplied();
    ASSERT_EQ(3u, record.values.size());
    EXPECT_EQ((std::vector<double>{0, 5, 0}), record.values);
    EXPECT_EQ((std::vector<bool>{true, true, true}), record.changed);

    EXPECT_EQ(nullptr, HandOver(*harness.core, 64));
    EndBlock(*harness.core);
}

// A change is spread over the block as a step per sample, (new value - committed value) / frames.
// Inputs that did not move have step 0 and a clear change flag.
TEST(CoreProcessing, AChangeArrivesWithItsPerSampleStepAndBypassIsNeverAmongThem)
{
    CCoreHarness harness;
    CAudioPluginInternals& core = *harness.core;

    harness.params->At(1).SetValue(1.0);  // "Drive" 0 -> 1
    const DSP::IConstFilterPropertiesVariations* variations = HandOver(core, 100);
    ASSERT_NE(nullptr, variations);
    const DSP::IConstVariations& steps = variations->GetVariations(DSP::kInputParams);
    ASSERT_EQ(1, steps.GetCount());
    ASSERT_EQ(3, steps.Get(0).GetCount());
    // From 0 to 1 over 100 frames: 1 / 100 = 0.01 per sample.
    EXPECT_DOUBLE_EQ(0.01, steps.Get(0).GetValue(0));
    EXPECT_EQ(0.0, steps.Get(0).GetValue(1));
    EXPECT_EQ(0.0, steps.Get(0).GetValue(2));
    EXPECT_TRUE(variations->GetNextProperties().GetChangeFlags(DSP::kInputParams).Get(0).IsDirty());
    EXPECT_FALSE(variations->GetNextProperties().GetChangeFlags(DSP::kInputParams).Get(1).IsDirty());
    EndBlock(core);

    // The committed value is the base of the next change.
    harness.params->At(1).SetValue(0.5);
    harness.params->At(2).SetValue(10.0);
    variations = HandOver(core, 50);
    ASSERT_NE(nullptr, variations);
    // The base is the 1.0 committed by EndBlock, so (0.5 - 1.0) / 50 = -0.01. The second input
    // starts from its default of 5: (10 - 5) / 50 = 0.1.
    EXPECT_DOUBLE_EQ(-0.01, variations->GetVariations(DSP::kInputParams).Get(0).GetValue(0));
    EXPECT_DOUBLE_EQ(0.1, variations->GetVariations(DSP::kInputParams).Get(0).GetValue(1));
    EndBlock(core);

    // "Bypass" reaches the effect through the bypass manager only.
    harness.params->At(0).SetValue(1.0);
    // A changed "Bypass" alone gives no variations at all, not a record with zero steps.
    EXPECT_EQ(nullptr, HandOver(core, 100));
    EndBlock(core);

    // The effect sees the steps in its block.
    harness.params->At(3).SetValue(4.0);
    harness.RunBlock(80);
    const std::vector<double> blockSteps = harness.filter->GetLastSteps();
    ASSERT_EQ(3u, blockSteps.size());
    // (4 - 0) / 80 = 0.05, this time as recorded by the effect during a complete block.
    EXPECT_DOUBLE_EQ(0.05, blockSteps[2]);
}

// Strings are passed as references to the factory's items, so a hand-over needs no copy. The price
// is that a replaced item must stay alive while the effect still holds it.
TEST(CoreProcessing, ChangedInputObjectsAreHandedOverByReference)
{
    CCoreHarness::SOptions options;
    options.filter.objects = true;
    CCoreHarness harness(options);
    CAudioPluginInternals& core = *harness.core;
    EXPECT_EQ("abc", harness.filter->GetLastApplied().label);

    core.GetInputStrings().GetItem(0).SetValue("xyz");
    const DSP::IConstFilterPropertiesVariations* variations = HandOver(core, 32);
    ASSERT_NE(nullptr, variations);
    const DSP::IConstFilterProperties& next = variations->GetNextProperties();
    EXPECT_STREQ("xyz", next.GetStrings().Get(0)->Get());
    EXPECT_TRUE(next.GetChangeFlags(DSP::kInputStrings).Get(0).IsDirty());
    EXPECT_FALSE(next.GetChangeFlags(DSP::kInputCurves).Get(0).IsDirty());
    // The effect holds a reference of the factory's own item, so the value is not copied.
    EXPECT_EQ(2, next.GetStrings().Get(0)->GetRefCount());
    EndBlock(core);

    // The value replaced next survives until the effect let go of it, then goes with a release pass.
    core.GetInputStrings().GetItem(0).SetValue("second");
    // The old string is still referenced by the current properties, so it waits as pending. The
    // block moves the effect to the new one, and the release pass then frees the old one.
    EXPECT_EQ(1, core.GetInputStrings().GetItem(0).GetPendingCount());
    harness.RunBlock(32);
    core.ReleaseUnusedValues();
    EXPECT_EQ(0, core.GetInputStrings().GetItem(0).GetPendingCount());
    EXPECT_STREQ("second", core.GetInputVariationsRecord().GetCurrentProperties().GetStrings().Get(0)->Get());
}

// An output object raises its event when it was replaced since the last publication. A publication
// that cannot get the lock returns false and reports nothing, but the change is not lost: the next
// successful one reports it.
TEST(CoreProcessing, PublicationMovesMetersAndNotifiesChangedOutputObjectsOnly)
{
    CCoreHarness::SOptions options;
    options.filter.objects = true;
    CCoreHarness harness(options);
    CAudioPluginInternals& core = *harness.core;

    Tarsk::PluginTests::CEventCounter curveEvents(core.GetOutputCurves().GetItem(0).GetValueChangedEventProvider());
    Tarsk::PluginTests::CEventCounter meterEvents(core.GetPrivateOutputParams().Get(0).GetValueChangedEventProvider());
    harness.filter->SetMeter(-12.0);
    EXPECT_TRUE(core.PublishOutputs(true));
    EXPECT_EQ(-12.0, core.GetPrivateOutputParams().Get(0).GetValue());
    EXPECT_EQ(1, meterEvents.count);
    EXPECT_EQ(0, curveEvents.count);  // the set-up's publication already reported the first curve

    harness.filter->ReplaceOutputCurve(3.0);
    EXPECT_TRUE(core.PublishOutputs(false));
    EXPECT_EQ(1, curveEvents.count);
    // A copy owned by the test, which is why it is deleted below.
    Math::IFunction* copy = core.GetOutputCurves().GetItem(0).CreateValue();
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(3.0, copy->Evaluate(0));
    delete copy;

    // A reader holding the outputs lock on another thread makes a non-blocking publication give up.
    std::atomic<bool> locked{false};
    std::atomic<bool> release{false};
    std::thread reader([&] {
        core.GetOutputCurves().GetItem(0).Lock();
        locked = true;
        while (!release)
            std::this_thread::yield();
        core.GetOutputCurves().GetItem(0).Unlock();
    });
    // Without this wait the publication could run before the reader has the lock, and would
    // succeed.
    ASSERT_TRUE(WaitFor([&] { return locked.load(); }));
    harness.filter->ReplaceOutputCurve(4.0);
    EXPECT_FALSE(core.PublishOutputs(false));
    EXPECT_EQ(1, curveEvents.count);
    release = true;
    reader.join();
    // The reader is joined, so the lock is free; the curve replaced while it was held is reported
    // now, exactly once.
    EXPECT_TRUE(core.PublishOutputs(false));
    EXPECT_EQ(2, curveEvents.count);
}

// Allocation can block, which an audio thread cannot afford. The measured blocks include parameter
// changes, so the path that computes and applies steps is covered as well as the idle one.
TEST(CoreProcessing, ASteadyStateBlockOfTheEffectChainAllocatesNothing)
{
    CCoreHarness::SOptions options;
    options.processor = new PluginsFilters::CStereoFulminor();
    CCoreHarness harness(options);
    // Warm-up: the first blocks size the bypass manager and the effect's streams.
    harness.params->At(1).SetValue(harness.core->GetInputParamsInfo().Get(1).GetMax());
    for (int i = 0; i < 4; ++i)
        harness.RunBlock(256);

    // Counting starts after the warm-up, whose blocks are allowed to allocate.
    TarskTest::CAllocationCounter counter;
    for (int i = 0; i < 40; ++i)
    {
        // True for i = 0, 8, 16, 24 and 32, which touches inputs 1 to 5 in turn. Input 1 was set
        // to its maximum before, so its return to the default is a real change.
        if (i % 8 == 0)
            harness.params->At(1 + i / 8).SetValue(harness.core->GetInputParamsInfo().Get(1 + i / 8).GetDefault());
        harness.RunBlock(256);
    }
    EXPECT_EQ(0, counter.GetCount());
}

TEST(CoreProcessing, HandOverAndPublicationOfObjectsAllocateNothing)
{
    CCoreHarness::SOptions options;
    options.filter.objects = true;
    CCoreHarness harness(options);
    for (int i = 0; i < 3; ++i)
        harness.RunBlock(128);
    // Values are set outside the block, as the user interface does.
    harness.core->GetInputStrings().GetItem(0).SetValue("new label");
    harness.params->At(1).SetValue(0.5);
    harness.filter->ReplaceOutputCurve(2.0);

    // Started after the new string, parameter value and curve were set, because creating those
    // objects may allocate; handing them over and publishing them may not.
    TarskTest::CAllocationCounter counter;
    harness.RunBlock(128);
    harness.core->BeginProcessing();
    EXPECT_TRUE(harness.core->PublishOutputs(false));
    harness.core->EndProcessing();
    EXPECT_EQ(0, counter.GetCount());
}

// --- Idle updates ---

TEST(CoreIdle, AfterFifteenHundredMillisecondsWithoutBlocksTheIdleTimerHandsChanges)
{
    System::CManualHostClock clock;  // the core's own timers stay quiet; the test runs the timer body
    CCoreHarness::SOptions options;
    options.clock = &clock;
    CCoreHarness harness(options);
    CAudioPluginInternals& core = *harness.core;
    harness.RunBlock(64);
    // The set-up and the block have already applied inputs, so the check below is relative to this
    // count.
    const size_t appliedBefore = harness.filter->GetApplied().size();

    core.OnIdleTimer();  // takes the activity of the block
    // 29 ticks without a block. At 50 ms each that is 1450 ms, one tick short of the limit, so the
    // host still counts as processing.
    for (int tick = 1; tick < 30; ++tick)
        core.OnIdleTimer();
    EXPECT_TRUE(core.IsHostProcessing());
    EXPECT_EQ(29, core.GetIdleTickCount());

    harness.params->At(1).SetValue(0.75);
    core.OnIdleTimer();  // 1500 ms without blocks
    EXPECT_FALSE(core.IsHostProcessing());
    // The tick that reaches the limit also does the first idle update: one more application of the
    // inputs, with the changed value in it.
    ASSERT_EQ(appliedBefore + 1, harness.filter->GetApplied().size());
    EXPECT_EQ(0.75, harness.filter->GetLastApplied().values[0]);
    EXPECT_EQ(1, harness.outputsUpdated.load());

    // Meters keep moving at the refresh rate while the host is stopped.
    harness.filter->SetMeter(-20.0);
    core.OnIdleTimer();
    EXPECT_EQ(-20.0, core.GetPrivateOutputParams().Get(0).GetValue());
    EXPECT_EQ(2, harness.outputsUpdated.load());

    // Once a block arrives the idle timer leaves the effect alone.
    harness.RunBlock(64);
    EXPECT_TRUE(core.IsHostProcessing());
    harness.params->At(1).SetValue(0.1);
    // The first tick notices the block and restarts the count, the second is just one quiet tick.
    // Neither reaches the limit, so the effect keeps 0.75 although the parameter is already 0.1.
    core.OnIdleTimer();
    core.OnIdleTimer();
    EXPECT_EQ(0.75, harness.filter->GetLastApplied().values[0]);
    EXPECT_EQ(2, harness.outputsUpdated.load());
}

TEST(CoreIdle, TheIdleTimerDoesNothingBeforeConnectionOrSetup)
{
    System::CManualHostClock clock;
    CCoreHarness::SOptions options;
    options.clock = &clock;
    options.connect = false;
    CCoreHarness harness(options);
    // 40 ticks are more than the 30 that would declare a running core stopped, so the unchanged
    // state shows that they were not counted.
    for (int tick = 0; tick < 40; ++tick)
        harness.core->OnIdleTimer();
    EXPECT_TRUE(harness.core->IsHostProcessing());
    EXPECT_EQ(0, harness.core->GetIdleTickCount());
}

// The same rule as above, driven by the core's message loop thread instead of direct calls, with
// the manual clock deciding when a tick is due.
TEST(CoreIdle, OnTheCoresThreadAChangeReachesTheEffectAtTheNextTickOnceTheHostStopped)
{
    System::CManualHostClock clock;
    CCoreHarness::SOptions options;
    options.clock = &clock;
    CCoreHarness harness(options);
    CAudioPluginInternals& core = *harness.core;
    core.OnIdleTimer();  // the set-up's activity; the loop's timers are not due yet

    for (int tick = 1; tick < 30; ++tick)
    {
        // Moving the clock does not by itself wake the loop, hence the Wake. Each tick is awaited
        // before the clock moves on; several steps at once could be seen by the loop as a single
        // due timer.
        clock.AdvanceMilliseconds(50);
        core.GetMessageLoop().Wake();
        ASSERT_TRUE(WaitFor([&] { return core.GetIdleTickCount() == tick; })) << tick;
    }
    clock.AdvanceMilliseconds(50);
    core.GetMessageLoop().Wake();
    // The 30th quiet tick completes 1500 ms. The loop runs on its own thread, so its effects are
    // waited for, not read at once.
    ASSERT_TRUE(WaitFor([&] { return !core.IsHostProcessing(); }));

    // The tick that found the host stopped ran the first idle update.
    ASSERT_TRUE(WaitFor([&] { return harness.outputsUpdated.load() == 1; }));

    // With the host stopped, one further tick is enough to bring the change to the effect; no new
    // 1500 ms have to pass.
    harness.params->At(1).SetValue(0.3);
    clock.AdvanceMilliseconds(50);
    core.GetMessageLoop().Wake();
    ASSERT_TRUE(WaitFor([&] { return harness.outputsUpdated.load() == 2; }));
    EXPECT_EQ(0.3, harness.filter->GetLastApplied().values[0]);
    // Confirms that the idle update ran on a thread other than the one that changed the parameter.
    EXPECT_NE(std::this_thread::get_id(), harness.filter->GetLastApplyThread());
}

}  // namespace CoreTest

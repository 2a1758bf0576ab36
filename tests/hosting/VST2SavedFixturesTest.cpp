// States saved with the pin changer and the synth in a slot, read back in a fresh process, as a project
// reopened later: the pin changer comes back with the pins it took after set-up and keeps changing them
// while it plays; the synth comes back bypassed, and an all-notes-off or all-sound-off sent while it is
// bypassed stops it.
//
// The reading side runs in a child process: this program again, told where the saved states are.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "VST2FixturePlugins.h"
#include "core/XmlDataObject.h"
#include "hosting/vst/VSTPluginPropertyValue.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScopedEnvironment.h"

namespace HostingTest
{
namespace
{

using Tarsk::Audio::DSP::AudioInitSettings;
using Tarsk::Audio::DSP::CProcessBlock;
using Tarsk::Audio::VSTHost::CVSTPluginAdapter;
using Tarsk::Audio::VSTHost::CVSTPluginPropertyValue;
using Tarsk::Serialization::CXmlDataObject;

constexpr const char* kSavedStatesVariable = "TARSK_TEST_SAVED_HOSTED_STATES";
constexpr int32_t kSlotFrames = 64;

// The slot's value read from a saved document, set up as a skin's slot sets it up (48 kHz, blocks of 64).
std::unique_ptr<CVSTPluginPropertyValue> Reopen(const std::string& path)
{
    CXmlDataObject document("slot");
    if (!document.LoadFile(path.c_str()))
        return nullptr;
    auto value = std::make_unique<CVSTPluginPropertyValue>();
    AudioInitSettings settings;
    settings.sampleRate = 48000.0;
    settings.maxBlockSize = kSlotFrames;
    value->SetAudioInit(settings);
    if (!value->DeSerialize(document) || !value->GetAdapter())
        return nullptr;
    return value;
}

// The child's case: skipped in an ordinary run.
TEST(VST2SavedFixturesChild, ReopenedInAFreshProcess)
{
    const char* folder = std::getenv(kSavedStatesVariable);
    if (!folder)
        GTEST_SKIP() << "runs in the child process of VST2SavedFixtures";

    // The pin changer: one input and six outputs, taken after set-up while its state was read.
    std::unique_ptr<CVSTPluginPropertyValue> pins = Reopen(std::string(folder) + "/pins.xml");
    ASSERT_NE(pins, nullptr);
    CVSTPluginAdapter& changer = *pins->GetAdapter();
    AEffect& effect = *changer.GetEffect();
    EXPECT_EQ(effect.numInputs, 1);
    EXPECT_EQ(effect.numOutputs, 6);
    EXPECT_EQ(changer.GetVSTProcessor().GetProcessInfo().GetOutputsInfo().GetCount(), 6) << "followed";
    CChannels inputs(8, 2 * kSlotFrames), outputs(8, 2 * kSlotFrames);
    for (int32_t c = 0; c < 8; ++c)
        inputs.Set(c, std::vector<float>(size_t(2 * kSlotFrames), 0.01f * float(c + 1)));
    auto process = [&] {
        CProcessBlock block;
        block.inputs = &inputs.List();
        block.outputs = &outputs.List();
        block.framesCount = 2 * kSlotFrames;
        changer.GetVSTProcessor().Process(block);
    };
    process();
    for (int32_t j = 0; j < 6; ++j)
        EXPECT_FLOAT_EQ(outputs.Samples(j).back(), PinChangerOutput(j, 1)) << j;
    // It still takes new pins in its blocks (its state says so): none, then three outputs.
    for (const int32_t count : {0, 3})
    {
        effect.setParameter(&effect, kPinChangerOutputs, float(count) / 100.0f);
        process();
        process();
        EXPECT_TRUE(changer.GetVSTProcessor().IsSetUpOwed());
        changer.GetVSTProcessor().SetBypass(false);
        EXPECT_EQ(changer.GetVSTProcessor().GetProcessInfo().GetOutputsInfo().GetCount(), count);
        process();
    }
    for (int32_t j = 0; j < 3; ++j)
        EXPECT_FLOAT_EQ(outputs.Samples(j).back(), PinChangerOutput(j, 1)) << j;

    // The synth, saved bypassed: played, bypassed again, silenced meanwhile.
    for (const uint8_t controller : {123, 120})
    {
        SCOPED_TRACE(int(controller));
        std::unique_ptr<CVSTPluginPropertyValue> slot = Reopen(std::string(folder) + "/synth.xml");
        ASSERT_NE(slot, nullptr);
        CVSTPluginAdapter& synth = *slot->GetAdapter();
        EXPECT_TRUE(synth.GetVSTProcessor().IsBypassed());
        CChannels synthOutputs(2, kSlotFrames);
        synth.GetVSTProcessor().SetBypass(false);
        PlaySynthBlock(synth, synthOutputs, {{0x90, 60, 100}, {0x90, 67, 100}});
        EXPECT_EQ(SynthSounding(synth, synthOutputs), 2);
        synth.GetVSTProcessor().SetBypass(true);
        PlaySynthBlock(synth, synthOutputs, {{0xB0, controller, 0}});
        synth.GetVSTProcessor().SetBypass(false);
        PlaySynthBlock(synth, synthOutputs, {});
        EXPECT_EQ(SynthSounding(synth, synthOutputs), 0);
    }
}

TEST(VST2SavedFixtures, StatesHoldingThemReopenInAFreshProcess)
{
    if (std::getenv(kSavedStatesVariable))
        GTEST_SKIP() << "the child's own run";
    char pattern[] = "/tmp/tarsk-saved-fixtures-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string plugins = folder + "/plug-ins";
    std::filesystem::create_directories(plugins);
    std::filesystem::create_symlink(TARSK_VST2_PINS, plugins + "/Pins.so");
    std::filesystem::create_symlink(TARSK_VST2_SYNTH, plugins + "/Synth.so");
    TarskTest::CScopedEnvironment environment;
    environment.Set("HOME", folder);
    environment.Set("XDG_CONFIG_HOME", folder + "/.config");
    environment.Set("VST_PATH", plugins);

    auto save = [](CVSTPluginPropertyValue& value, const std::string& path) {
        CXmlDataObject document("slot");
        return value.Serialize(document) && document.SaveFile(path.c_str());
    };
    {
        CVSTPluginPropertyValue value;
        ASSERT_TRUE(value.LoadPlugin((plugins + "/Pins.so").c_str(), 0));
        AEffect& effect = *value.GetAdapter()->GetEffect();
        effect.setParameter(&effect, kPinChangerInputs, 0.01f);
        effect.setParameter(&effect, kPinChangerOutputs, 0.06f);
        effect.setParameter(&effect, kPinChangerWhileProcessing, 1.0f);
        ASSERT_TRUE(save(value, folder + "/pins.xml"));
    }
    {
        CVSTPluginPropertyValue value;
        ASSERT_TRUE(value.LoadPlugin((plugins + "/Synth.so").c_str(), 0));
        value.GetAdapter()->GetVSTProcessor().SetBypass(true);
        ASSERT_TRUE(save(value, folder + "/synth.xml"));
    }

    // The child runs the one case, whole (not a shard of it).
    environment.Set(kSavedStatesVariable, folder);
    environment.Set("GTEST_TOTAL_SHARDS", "1");
    environment.Set("GTEST_SHARD_INDEX", "0");
    std::string output;
    const int status = TarskTest::RunProgram(
        {std::filesystem::read_symlink("/proc/self/exe").string(),
         "--gtest_filter=VST2SavedFixturesChild.ReopenedInAFreshProcess"},
        folder + "/child.txt", output, true);
    environment.Restore();
    std::filesystem::remove_all(folder);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
}

}  // namespace
}  // namespace HostingTest

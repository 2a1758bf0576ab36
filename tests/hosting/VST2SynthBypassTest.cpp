// A hosted VST 2.4 synth (the synth fixture) bypassed by its host while the player goes on: the channel-mode
// messages of those blocks reach it once the bypass ends, so that nothing it should have stopped keeps
// sounding.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "VST2FixturePlugins.h"

namespace HostingTest
{
namespace
{

using Tarsk::Audio::DSP::CFilterInitConfig;
using Tarsk::Audio::VSTHost::CVSTPluginAdapter;

// Runs a table of MIDI sequences, each on a freshly loaded synth so that no note or pedal carries
// over between cases. Every case plays its notes, counts what sounds, plays further messages under
// bypass, lifts the bypass and counts again.
TEST(VST2SynthBypass, ChannelModeMessagesDuringBypassStopTheSynthAfterIt)
{
    struct Case
    {
        const char* what;
        std::vector<SMIDIMessage> played;
        std::vector<SMIDIMessage> whileBypassed;
        int32_t soundingBefore, soundingAfter;
    };
    // Messages are status, then two data bytes; the low half of the status is the channel. In the
    // pedal case, note 60 is released but held by controller 64 and note 64 is still down, so 2
    // sound and controller 120 must end both. With two channels, 1 + 2 notes sound and 0xB1 ends
    // only its own two, leaving 1.
    const Case cases[] = {
        {"all notes off", {{0x90, 60, 100}, {0x90, 64, 100}}, {{0xB0, 123, 0}}, 2, 0},
        {"all sound off ends what the pedal holds",
         {{0xB0, 64, 127}, {0x90, 60, 100}, {0x80, 60, 0}, {0x90, 64, 100}},
         {{0xB0, 120, 0}},
         2,
         0},
        {"reset all controllers lifts the pedal", {{0xB0, 64, 127}, {0x90, 60, 100}, {0x80, 60, 0}}, {{0xB0, 121, 0}}, 1, 0},
        {"all notes off, then the pedal lifts", {{0xB0, 64, 127}, {0x90, 60, 100}}, {{0xB0, 123, 0}, {0xB0, 64, 0}}, 1, 0},
        {"all notes off on one channel of two",
         {{0x90, 60, 100}, {0x91, 60, 100}, {0x91, 67, 100}},
         {{0xB1, 123, 0}},
         3,
         1},
        {"mono mode ends the notes", {{0x92, 48, 100}}, {{0xB2, 126, 1}}, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CVSTPluginAdapter> synth(CVSTPluginAdapter::LoadFromFile(TARSK_VST2_SYNTH, 0));
        ASSERT_NE(synth, nullptr);
        ASSERT_FALSE(synth->GetVSTProcessor().CanBypass()) << "bypassed by the host";
        CFilterInitConfig config;
        config.maxBlockSize = 64;
        synth->GetVSTProcessor().Initialize(config, 48000.0);
        CChannels outputs(2, 64);

        PlaySynthBlock(*synth, outputs, c.played);
        EXPECT_EQ(SynthSounding(*synth, outputs), c.soundingBefore);
        synth->GetVSTProcessor().SetBypass(true);
        PlaySynthBlock(*synth, outputs, c.whileBypassed);
        synth->GetVSTProcessor().SetBypass(false);
        // This block brings no messages of its own, so a lower count can only come from what was
        // played during the bypass.
        PlaySynthBlock(*synth, outputs, {});
        EXPECT_EQ(SynthSounding(*synth, outputs), c.soundingAfter);
    }
}

}  // namespace
}  // namespace HostingTest

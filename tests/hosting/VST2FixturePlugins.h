#pragma once
// The two VST 2.4 fixture plug-ins whose behaviour is wholly their own (tests/data/hosting/vst2fixture): the
// pin changer and the synth, and how the tests play them and read what they did.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "StreamsHelper.h"
#include "hosting/BufferMIDITarget.h"
#include "hosting/vst/VSTPluginAdapter.h"
#include "plugin/MIDIEvent.h"

namespace HostingTest
{

// The pin changer's parameters: pins asked for (value = pins / 100) and whether it takes them in its next
// block (else at once).
enum EPinChangerParam : int32_t
{
    kPinChangerInputs = 0,
    kPinChangerOutputs,
    kPinChangerWhileProcessing
};

// What the pin changer writes to output j when it has `inputs` inputs and input stream c carries
// 0.01 * (c + 1).
inline float PinChangerOutput(int32_t j, int32_t inputs)
{
    return (inputs > 0 ? 0.01f * float(j % inputs + 1) : 0.0f) + float(j + 1) / 8.0f;
}

struct SMIDIMessage
{
    uint8_t status, data1, data2;
};

// One block of 64 frames through the synth, with the messages one frame apart.
inline void PlaySynthBlock(Tarsk::Audio::VSTHost::CVSTPluginAdapter& synth, CChannels& outputs,
                           const std::vector<SMIDIMessage>& messages)
{
    Tarsk::Audio::MIDI::CBufferMIDITarget midi(64);
    for (size_t i = 0; i < messages.size(); ++i)
        midi.SendMIDIEvent(
            Tarsk::Audio::MIDI::CMIDIEvent(messages[i].status, messages[i].data1, messages[i].data2, double(i)));
    Tarsk::Audio::DSP::CProcessBlock block;
    block.outputs = &outputs.List();
    block.framesCount = 64;
    block.midiInput = &midi.GetConstEvents();
    synth.GetVSTProcessor().Process(block);
}

// The synth's notes sounding, from its last block's output (1/8 per note), which its "Sounding" parameter
// (the count over 128) confirms.
inline int32_t SynthSounding(Tarsk::Audio::VSTHost::CVSTPluginAdapter& synth, CChannels& outputs)
{
    AEffect* effect = synth.GetEffect();
    const int32_t fromParameter = int32_t(effect->getParameter(effect, 0) * 128.0f + 0.5f);
    const int32_t fromOutput = int32_t(outputs.Samples(0).back() * 8.0f + 0.5f);
    EXPECT_EQ(fromOutput, fromParameter);
    return fromOutput;
}

}  // namespace HostingTest

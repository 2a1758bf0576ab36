// The offline host against a small test plug-in module: loading, texts, parameters, state, preset files,
// MIDI both ways, block rendering and the command-line program.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/OfflineRender.h"
#include "tools/SoundFile.h"
#include "tools/VSTHostEffect.h"
#include "tools/VSTModule.h"
#include "tools/VSTPresetFile.h"
#include "tests/support/RunProgram.h"

using namespace Tarsk::Tools;

namespace
{

// Gives each test a freshly loaded plug-in module and an empty temporary folder. Effects are
// locals of the test bodies, so they are destroyed before m_module, whose code they run.
class OfflineHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_module.Load(TARSK_TEST_GAIN_PLUG, &error)) << error;
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/tarsk-host-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    // GoogleTest calls this even after a failed SetUp; the folder name may then still be empty,
    // and nothing is removed.
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    CVSTModule m_module;
    std::string m_folder;
};

// Answers the program's exit status and its standard output.
int RunProgram(const std::vector<std::string>& arguments, std::string& output, const std::string& folder)
{
    // The output file is emptied at the start of a run, so several runs in one test can share the
    // name. Standard error is not captured.
    return TarskTest::RunProgram(arguments, folder + "/stdout.txt", output);
}

}  // namespace

TEST_F(OfflineHost, LoadsTheModuleAndReadsItsIdentityAndParameters)
{
    EXPECT_EQ(m_module.GetEntryName(), "VSTPluginMain");
    CVSTHostEffect effect;
    std::string error;
    ASSERT_TRUE(effect.Create(m_module.GetEntry(), &error)) << error;
    EXPECT_EQ(effect.GetEffectName(), "Gain Test");
    EXPECT_EQ(effect.GetVendorString(), "Tarsk Tests");
    EXPECT_EQ(effect.GetProgramName(), "Test Program");
    EXPECT_EQ(effect.GetVstVersion(), 2400);
    EXPECT_EQ(effect.GetNumParams(), 2);
    EXPECT_EQ(effect.GetNumInputs(), 2);
    EXPECT_EQ(effect.GetInitialDelay(), 16);
    EXPECT_EQ(effect.CanDo("receiveVstMidiEvent"), 1);

    // The lookup answers an index. Lower-case "gain" finds the parameter that the command line
    // prints as "Gain", and an unknown name gives -1.
    EXPECT_EQ(effect.FindParameter("Polarity"), 1);
    EXPECT_EQ(effect.FindParameter("gain"), 0);
    EXPECT_EQ(effect.FindParameter("Volume"), -1);
    effect.SetParameter(0, 0.25f);
    EXPECT_EQ(effect.GetParameter(0), 0.25f);
    // The text shows the gain factor, twice the stored value: 0.25 reads as 0.50, the x0.5 that
    // the rendering test relies on.
    EXPECT_EQ(effect.GetParameterDisplay(0), "0.50");
    EXPECT_EQ(effect.GetParameterLabel(0), "x");
    effect.Close();
    EXPECT_FALSE(effect.IsOpen());
}

TEST_F(OfflineHost, AHostAnsweringVersionZeroGetsNoEffect)
{
    CHostSettings settings;
    // By VST custom the plug-in's entry function asks the host for its version first and returns
    // no effect when the answer is 0. Create has to turn that into a failure with a reason.
    settings.version = 0;
    CVSTHostEffect effect(settings);
    std::string error;
    EXPECT_FALSE(effect.Create(m_module.GetEntry(), &error));
    EXPECT_EQ(error, "the plug-in created no effect");
    CVSTModule missing;
    EXPECT_FALSE(missing.Load(m_folder + "/none.so", &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(OfflineHost, RendersInBlocksWithTheBlockRemainderAndMeasures)
{
    CVSTHostEffect effect;
    std::string error;
    ASSERT_TRUE(effect.Create(m_module.GetEntry(), &error)) << error;
    effect.SetParameter(0, 0.25f);  // x0.5
    effect.SetParameter(1, 1.0f);   // inverted
    // One channel in: both main inputs take it.
    const CAudioBuffer input = MakeSine(1000.0, 0.8, 0.05, 48000.0, 1);
    CAudioBuffer output;
    CRenderReport report;
    ASSERT_TRUE(RenderOffline(effect, input, nullptr, 100, output, report));
    // 0.05 s at 48000 Hz makes 2400 frames, which blocks of 100 divide evenly into 24.
    EXPECT_EQ(report.frames, 2400);
    EXPECT_EQ(report.blocks, 24);
    EXPECT_EQ(report.mainInputs, 2);
    // The latency is reported but not compensated: the loop below expects output frame i to come
    // from input frame i, without a shift of 16.
    EXPECT_EQ(report.latency, 16);
    ASSERT_EQ(output.channels, 2);
    ASSERT_EQ(output.frames, input.frames);
    // Halving and negating these floats is exact, so the samples are compared without a tolerance.
    // The factor -0.5 is the gain of 0.5 with the polarity turned by parameter 1.
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < input.frames; ++i)
            ASSERT_EQ(output.At(c, i), -0.5f * input.At(0, i)) << c << " " << i;
    // The 2400 frames hold 50 whole periods of 48 samples, so the RMS is the peak divided by the
    // root of two: an output peak of 0.4 gives about 0.283.
    EXPECT_NEAR(report.input[0].peak, 0.8, 1e-3);
    EXPECT_NEAR(report.output[1].peak, 0.4, 1e-3);
    EXPECT_NEAR(report.output[0].rms, 0.4 / std::sqrt(2.0), 1e-3);
    // Zero has no finite logarithm, so silence is given the floor of -200 dB.
    EXPECT_DOUBLE_EQ(ToDecibels(0.0), -200.0);
    EXPECT_EQ(effect.GetSampleRate(), 48000.0);

    const std::string path = m_folder + "/out.wav";
    ASSERT_TRUE(WriteSoundFile(path, output, false, &error)) << error;
    CAudioBuffer back;
    ASSERT_TRUE(ReadSoundFile(path, back, &error)) << error;
    EXPECT_EQ(back.sampleRate, 48000.0);
    // An exact comparison: the file written with these settings has to keep the float samples
    // unrounded.
    EXPECT_EQ(back.samples, output.samples);
    EXPECT_FALSE(ReadSoundFile(m_folder + "/missing.wav", back, &error));
}

TEST_F(OfflineHost, ChunksTravelBetweenInstancesAndBadOnesAreRefused)
{
    CVSTHostEffect first, second;
    std::string error;
    ASSERT_TRUE(first.Create(m_module.GetEntry(), &error)) << error;
    ASSERT_TRUE(second.Create(m_module.GetEntry(), &error)) << error;
    first.SetParameter(0, 0.75f);
    first.SetParameter(1, 1.0f);
    const std::vector<char> chunk = first.GetChunk();
    ASSERT_FALSE(chunk.empty());
    // The closing zero byte is part of the chunk and counts in its size, so whoever passes the
    // chunk on must not drop it.
    EXPECT_EQ(chunk.back(), 0);
    EXPECT_EQ(second.SetChunk(chunk.data(), int32_t(chunk.size())), 1);
    EXPECT_EQ(second.GetParameter(0), 0.75f);
    EXPECT_EQ(second.GetParameter(1), 1.0f);

    // Five bytes, as sizeof counts the literal's closing zero. Both this and an empty chunk must
    // be refused without touching the state: the gain is still 0.75 afterwards.
    const char garbage[] = "\x01\x02zz";
    EXPECT_EQ(second.SetChunk(garbage, sizeof(garbage)), 0);
    EXPECT_EQ(second.SetChunk(chunk.data(), 0), 0);
    EXPECT_EQ(second.GetParameter(0), 0.75f);
}

TEST(VSTPresetFiles, ChunkProgramRoundTripAndRegularFiles)
{
    const std::vector<char> chunk = {'a', 'b', 0};
    const std::vector<char> file = WriteVSTChunkProgramFile(0x54676e6e, 3, 2, "My program", chunk);
    CVSTPresetData data;
    std::string error;
    ASSERT_TRUE(ReadVSTPresetFile(file, data, &error)) << error;
    EXPECT_TRUE(data.isChunk);
    EXPECT_FALSE(data.isBank);
    EXPECT_EQ(data.uniqueID, 0x54676e6e);
    EXPECT_EQ(data.version, 3);
    EXPECT_EQ(data.name, "My program");
    EXPECT_EQ(data.chunk, chunk);

    // A regular program: 'CcnK', size, 'FxCk', version, id, plug-in version, 2 params, name, 0.5f, 1.0f.
    std::vector<char> regular;
    // Appends a 32-bit number with its highest byte first, the order used in preset files: put(60)
    // adds the bytes 0, 0, 0, 60.
    auto put = [&](uint32_t v)
    {
        for (int s = 24; s >= 0; s -= 8)
            regular.push_back(char((v >> s) & 0xff));
    };
    put(0x43636e4b), put(60), put(0x4678436b), put(1), put(7), put(1), put(2);
    // The name field takes 28 bytes, all zero here. With the seven numbers before it, 7 x 4 bytes,
    // the parameter values start at offset 56.
    regular.resize(regular.size() + 28, 0);
    put(0x3f000000), put(0x3f800000);
    // The same data object is filled again, so the check of isChunk also shows that the result of
    // the chunk program was replaced.
    ASSERT_TRUE(ReadVSTPresetFile(regular, data, &error)) << error;
    EXPECT_FALSE(data.isChunk);
    ASSERT_EQ(data.params.size(), 2u);
    EXPECT_EQ(data.params[0], 0.5f);
    EXPECT_EQ(data.params[1], 1.0f);

    // Damaged files: each is refused with a reason.
    struct CCase
    {
        const char* what;
        std::vector<char> bytes;
    };
    // The count follows six 32-bit fields, so it fills bytes 24 to 27. Setting its first and last
    // byte makes it 0x7f00007f, far more values than the file holds; the reader has to compare it
    // with the bytes that are left.
    std::vector<char> hugeCount = regular;
    hugeCount[27] = 0x7f;  // parameter count 0x7f000002
    hugeCount[24] = 0x7f;
    std::vector<char> hugeChunk = file;
    // The chunk's size follows the 28 bytes of numbers and the 28 of the name, at offset 56.
    // Changing its top byte turns 3 into 0x7f000003.
    hugeChunk[56] = 0x7f;  // chunk size far past the end
    // A regular bank ('FxBk': version 2, id, plug-in version, one program, current 0, 124 reserved bytes)
    // whose program holds a chunk instead of parameter values.
    std::vector<char> bankOfChunk;
    // Eight numbers and the reserved bytes make a bank header of 32 + 124 = 156 bytes. The program
    // appended there is the one that was read successfully on its own above.
    for (uint32_t v : {0x43636e4bu, 0u, 0x4678426bu, 2u, 7u, 1u, 1u, 0u})
        for (int s = 24; s >= 0; s -= 8)
            bankOfChunk.push_back(char((v >> s) & 0xff));
    bankOfChunk.resize(bankOfChunk.size() + 124, 0);
    bankOfChunk.insert(bankOfChunk.end(), file.begin(), file.end());
    // The cuts fall at different places: 20 bytes end before the parameter count, while dropping
    // the last 2 bytes leaves half of the second value, which only a check of the full length of
    // the values finds.
    const CCase cases[] = {{"empty", {}},
                           {"not a preset", {'<', 'x', '/', '>'}},
                           {"truncated header", std::vector<char>(file.begin(), file.begin() + 20)},
                           {"truncated values", std::vector<char>(regular.begin(), regular.end() - 2)},
                           {"huge count", hugeCount},
                           {"huge chunk", hugeChunk},
                           {"chunk program in a regular bank", bankOfChunk}};
    for (const auto& c : cases)
    {
        // Cleared for each case, so that the reason given for the one before cannot pass for this
        // one's.
        error.clear();
        EXPECT_FALSE(ReadVSTPresetFile(c.bytes, data, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST_F(OfflineHost, MIDIGoesToTheEffectAndComesBack)
{
    CVSTHostEffect effect;
    std::string error;
    ASSERT_TRUE(effect.Create(m_module.GetEntry(), &error)) << error;
    effect.Resume();
    // By the end of Resume the effect has asked the host for MIDI once; the host side counts such
    // calls by their opcode.
    EXPECT_EQ(effect.CountCalls(audioMasterWantMidi), 1);
    VstMidiEvent note{};
    note.type = kVstMidiType;
    note.byteSize = sizeof(VstMidiEvent);
    note.deltaFrames = 5;
    // A note-on for channel 1, key 60, velocity 100. midiData holds plain chars, in which 0x90 may
    // be the negative -112, hence the cast here and the one back to uint8_t in the check below.
    note.midiData[0] = char(0x90);
    note.midiData[1] = 60;
    note.midiData[2] = 100;
    EXPECT_EQ(effect.SendMIDI({note}), 1);
    float in[2][8] = {}, out[2][8] = {};
    float* inputs[2] = {in[0], in[1]};
    float* outputs[2] = {out[0], out[1]};
    // The block is processed before the returned events are taken. Its 8 frames have room for
    // offset 5 of the note sent and offset 6 of the one that comes back.
    effect.ProcessReplacing(inputs, outputs, 8);
    const auto received = effect.TakeReceivedMIDI();
    ASSERT_EQ(received.size(), 1u);
    // The plug-in returns the note one frame later, 5 becoming 6, which tells its answer from a
    // mere copy of what was sent.
    EXPECT_EQ(received[0].deltaFrames, 6);
    EXPECT_EQ(uint8_t(received[0].midiData[0]), 0x90);
    EXPECT_EQ(received[0].midiData[1], 60);
}

TEST_F(OfflineHost, CommandLineRendersASineWithSettingsAndAChunk)
{
    const std::string out = m_folder + "/render.wav";
    const std::string in = m_folder + "/input.wav";
    const std::string chunk = m_folder + "/state.chunk";
    std::string text;
    // One run covers both ways to name a parameter, by its name ("Gain=0.25") and by its index
    // ("1=1"). The input is written out as well, since the test has no other copy of the generated
    // sine to compare the output with.
    ASSERT_EQ(RunProgram({TARSK_VSTHOST_PROGRAM, TARSK_TEST_GAIN_PLUG, "--info", "--sine", "500:0.5:0.1",
                          "--rate", "22050", "--set", "Gain=0.25", "--set", "1=1", "--write-input", in,
                          "--out", out, "--meters", "--save-chunk", chunk},
                         text, m_folder),
              0)
        << text;
    EXPECT_NE(text.find("effect    \"Gain Test\""), std::string::npos) << text;
    EXPECT_NE(text.find("set   0 Gain"), std::string::npos) << text;
    // The sine's last number is its length: 0.1 s at 22050 Hz gives 2205 frames.
    EXPECT_NE(text.find("render 2205 frames in 5 blocks"), std::string::npos) << text;
    EXPECT_NE(text.find("output ch 1  peak"), std::string::npos) << text;
    CAudioBuffer input, output;
    std::string error;
    ASSERT_TRUE(ReadSoundFile(in, input, &error)) << error;
    ASSERT_TRUE(ReadSoundFile(out, output, &error)) << error;
    ASSERT_EQ(output.frames, input.frames);
    // The same exact relation as in the test without the program, now across two files: half the
    // level and inverted. Reading channel 1 of the input also requires the generated sine to have
    // at least two channels.
    for (int32_t i = 0; i < output.frames; ++i)
        ASSERT_EQ(output.At(1, i), -0.5f * input.At(1, i));

    // The saved chunk loads back; unknown parameters and bad values fail the run.
    EXPECT_EQ(
        RunProgram({TARSK_VSTHOST_PROGRAM, TARSK_TEST_GAIN_PLUG, "--load", chunk, "--list"}, text, m_folder),
        0);
    // This is a new process, so 0.25 can only have come from the chunk that the first run saved.
    EXPECT_NE(text.find("0.250000  0.50 x"), std::string::npos) << text;
    // Status 1 is the program's own answer. A crash or a failed start would come back as -1, so
    // these checks ask for an orderly refusal.
    EXPECT_EQ(RunProgram({TARSK_VSTHOST_PROGRAM, TARSK_TEST_GAIN_PLUG, "--set", "Volume=1"}, text, m_folder),
              1);
    EXPECT_EQ(RunProgram({TARSK_VSTHOST_PROGRAM, TARSK_TEST_GAIN_PLUG, "--set", "Gain=3"}, text, m_folder),
              1);
    EXPECT_EQ(RunProgram({TARSK_VSTHOST_PROGRAM, m_folder + "/none.so"}, text, m_folder), 1);
}

// A broken signal never reads as silence: NaN measures NaN, infinities +inf, and the samples are counted.
TEST(OfflineRender, MetersReportNonFiniteSamples)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct SCase
    {
        std::vector<float> samples;
        int64_t nonFinite;
        bool isNaN;
        bool isInf;
    };
    // Where both kinds occur in a channel, NaN wins over infinity, yet both are counted: inf with
    // nan gives NaN and a count of 2. Infinities of opposite sign must give +inf, although a plain
    // sum of them would be NaN.
    const SCase cases[] = {
        {{0.5f, -0.25f, 0.0f}, 0, false, false},
        {{0.5f, nan, 0.0f}, 1, true, false},
        {{0.0f, -inf, inf}, 2, false, true},
        {{inf, nan, 0.0f}, 2, true, false},
        {{nan, nan, nan}, 3, true, false},
    };
    for (const SCase& c : cases)
    {
        CAudioBuffer buffer;
        buffer.Resize(2, int32_t(c.samples.size()));
        for (int32_t i = 0; i < buffer.frames; ++i)
        {
            buffer.At(0, i) = 0.125f;  // the other channel stays a clean one
            buffer.At(1, i) = c.samples[size_t(i)];
        }
        const std::vector<CChannelMeter> meters = MeasureChannels(buffer);
        ASSERT_EQ(meters.size(), 2u);
        // A broken channel must not spoil its neighbour: channel 0 holds 0.125 throughout and has
        // to measure just that in all the cases.
        EXPECT_EQ(meters[0].nonFinite, 0);
        EXPECT_DOUBLE_EQ(meters[0].peak, 0.125);
        const CChannelMeter& m = meters[1];
        EXPECT_EQ(m.nonFinite, c.nonFinite);
        EXPECT_EQ(std::isnan(m.peak), c.isNaN);
        EXPECT_EQ(std::isnan(m.rms), c.isNaN);
        EXPECT_EQ(std::isinf(m.peak), c.isInf);
        EXPECT_EQ(std::isnan(ToDecibels(m.peak)), c.isNaN);
        // HUGE_VAL is positive infinity here. Comparing NaN with it gives false, so the line also
        // holds for the cases that contain NaN.
        EXPECT_EQ(ToDecibels(m.rms) == HUGE_VAL, c.isInf);
        if (c.nonFinite == 0)
        {
            // The peak is the largest magnitude, 0.5 out of 0.5, -0.25 and 0, and 20 x log10(0.5)
            // is about -6.0206 dB.
            EXPECT_DOUBLE_EQ(m.peak, 0.5);
            EXPECT_NEAR(ToDecibels(m.peak), -6.0206, 1e-4);
        }
    }
    EXPECT_DOUBLE_EQ(ToDecibels(0.0), -200.0);
}

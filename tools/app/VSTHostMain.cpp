// tarsk-vsthost: loads a VST 2.4 plug-in, shows what it offers, sets its parameters or state and
// renders a sound file (or a generated sine) through it offline.

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/EditorHostWindow.h"
#include "tools/OfflineRender.h"
#include "tools/ProcessStats.h"
#include "tools/SoundFile.h"
#include "tools/VSTHostEffect.h"
#include "tools/VSTModule.h"
#include "tools/VSTPresetFile.h"

using namespace Tarsk::Tools;

namespace
{

// Goes to standard output for --help and for wrong use alike, while the message naming a bad
// option goes to stderr.
void Usage()
{
    std::printf(
        "usage: tarsk-vsthost PLUGIN.so [options]\n"
        "  --info                  identity, channels, capabilities\n"
        "  --list                  parameters: index, name, value, display and unit\n"
        "  --set NAME=VALUE        set a parameter by name or index to a normalized value in [0, 1]\n"
        "                          (repeatable; applied in order, after --load)\n"
        "  --load FILE             state from a .fxp/.fxb file, or any other file as the raw chunk\n"
        "  --save-chunk FILE       write the effect's chunk after the settings\n"
        "  --in FILE               sound file to render\n"
        "  --sine HZ[:AMP[:SEC]]   render a generated sine instead (default amplitude 0.5, 2 s)\n"
        "  --rate HZ               sample rate of the generated sine (default 44100)\n"
        "  --channels N            channels of the generated sine (default: the effect's outputs)\n"
        "  --sidechain FILE        sound for the side-chain inputs\n"
        "  --write-input FILE      also write the rendered input\n"
        "  --out FILE              write the result (32-bit float WAV; --pcm16 for 16-bit)\n"
        "  --block N               block size (default 512)\n"
        "  --meters                print peak and RMS levels of input and output\n"
        "  --unload                unload the plug-in file at the end with a plain dlclose (by default it\n"
        "                          stays mapped, as most hosts keep it)\n"
        "  --cycles N              only load, instantiate, render 0.1 s and unload (plain dlclose) N times,\n"
        "                          printing resident memory, heap in use, threads, open files and whether\n"
        "                          the plug-in file is still mapped after each cycle\n"
        "  --editor                open the plug-in's editor in a window on DISPLAY and idle it before\n"
        "                          rendering (with --cycles: in every cycle), closing it afterwards\n"
        "  --idle MS               before the end, wait MS milliseconds without audio, idling the editor\n"
        "                          (if open) every 20 ms\n"
        "  --quit-open             end with exit() while the effect (and its editor) is still open, as a\n"
        "                          host that quits without closing its plug-ins\n");
}

// Accepts the text only if strtod used all of it: "0.5" passes, while "0.5x" and an empty text
// fail. The value is overwritten even on failure, so callers must look at the result first.
bool ParseNumber(const std::string& text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end && end != text.c_str() && *end == 0;
}

// Sets one parameter from a NAME=VALUE text. The key is tried as a name first and as an index
// second, so a parameter whose name is a number wins over the index of that number. A refused
// setting prints its reason and leaves the effect unchanged.
bool ApplySetting(CVSTHostEffect& effect, const std::string& setting)
{
    // Splits at the last equals sign, so a name may contain one itself: "A=B=0.5" sets "A=B" to
    // 0.5.
    const size_t equals = setting.rfind('=');
    double value = 0;
    if (equals == std::string::npos || !ParseNumber(setting.substr(equals + 1), value))
    {
        std::fprintf(stderr, "bad setting '%s' (NAME=VALUE)\n", setting.c_str());
        return false;
    }
    const std::string key = setting.substr(0, equals);
    double number = 0;
    int32_t index = effect.FindParameter(key);
    // The range is tested before the cast, which keeps the conversion to int32_t defined. The
    // comparison after it refuses fractions: "3" selects parameter 3, "3.5" selects none.
    if (index < 0 && ParseNumber(key, number) && number >= 0 && number < effect.GetNumParams() &&
        number == double(int32_t(number)))
        index = int32_t(number);
    if (index < 0)
    {
        std::fprintf(stderr, "no parameter '%s'\n", key.c_str());
        return false;
    }
    if (value < 0.0 || value > 1.0)
    {
        std::fprintf(stderr, "value %g for '%s' is outside [0, 1]\n", value, key.c_str());
        return false;
    }
    effect.SetParameter(index, float(value));
    // The display text is asked for after the change, so it shows what the effect made of the
    // value.
    std::printf("set %3d %-24s = %.6f -> %s %s\n", index, effect.GetParameterName(index).c_str(), value,
                effect.GetParameterDisplay(index).c_str(), effect.GetParameterLabel(index).c_str());
    return true;
}

// Brings the effect to the state in a file, by one of two ways. A preset file with parameter
// values is applied value by value; the chunk of a preset file, or the whole content of any other
// file, goes to SetChunk in one piece. Returns false when the file cannot be read or parsed, is
// too large, or the effect refuses the chunk.
bool LoadState(CVSTHostEffect& effect, const std::string& path)
{
    std::vector<char> bytes;
    if (!ReadWholeFile(path, bytes))
    {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    CVSTPresetData preset;
    std::string error;
    // The first four bytes alone decide the way. Once they match, a parse error is final; the file
    // is not tried again as a raw chunk.
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "CcnK", 4) == 0)
    {
        if (!ReadVSTPresetFile(bytes, preset, &error))
        {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
            return false;
        }
        if (!preset.isChunk)
        {
            // The file may come from an effect with another number of parameters. With 40 values
            // and 32 parameters the last 8 values are dropped; with 20 values the other 12
            // parameters keep what they had.
            const int32_t count = std::min<int32_t>(int32_t(preset.params.size()), effect.GetNumParams());
            for (int32_t i = 0; i < count; ++i)
                effect.SetParameter(i, preset.params[size_t(i)]);
            std::printf("loaded %d parameter values from %s\n", count, path.c_str());
            return true;
        }
        // From here on a chunk out of a preset file is treated like a raw file, including the
        // terminating zero.
        bytes = preset.chunk;
    }
    // A chunk's size counts its terminating zero; a plain text file has none.
    if (bytes.empty() || bytes.back() != 0)
        bytes.push_back(0);
    // Tested after the zero is added, so that byte counts too and the cast to int32_t below cannot
    // overflow.
    if (bytes.size() > size_t(INT32_MAX))
    {
        std::fprintf(stderr, "%s is too large\n", path.c_str());
        return false;
    }
    // A zero answer counts as a refusal and makes main end with status 1.
    const VstIntPtr answer = effect.SetChunk(bytes.data(), int32_t(bytes.size()), true);
    std::printf("chunk of %zu bytes from %s: %s\n", bytes.size(), path.c_str(), answer ? "taken" : "refused");
    return answer != 0;
}

void PrintInfo(CVSTHostEffect& effect, const CVSTModule& module)
{
    const int32_t id = effect.GetUniqueID();
    std::printf("plug-in   %s (entry %s)\n", module.GetPath().c_str(), module.GetEntryName().c_str());
    std::printf("effect    \"%s\", vendor \"%s\", product \"%s\"\n", effect.GetEffectName().c_str(),
                effect.GetVendorString().c_str(), effect.GetProductString().c_str());
    // The ID is four characters packed into an integer, highest byte first: 0x41424344 prints as
    // ABCD.
    std::printf("id        '%c%c%c%c', vendor version %d, VST version %d, category %d\n", char(id >> 24),
                char(id >> 16), char(id >> 8), char(id), effect.GetVendorVersion(), effect.GetVstVersion(),
                effect.GetPlugCategory());
    std::printf("layout    %d inputs, %d outputs, %d parameters, %d program(s) \"%s\", latency %d, tail %d\n",
                effect.GetNumInputs(), effect.GetNumOutputs(), effect.GetNumParams(), effect.GetNumPrograms(),
                effect.GetProgramName().c_str(), effect.GetInitialDelay(), effect.GetTailSize());
    // The raw value is printed in hexadecimal next to the names, so bits without a name here still
    // show.
    const int32_t flags = effect.GetFlags();
    std::printf("flags     0x%x%s%s%s%s\n", flags, flags & effFlagsHasEditor ? " editor" : "",
                flags & effFlagsCanReplacing ? " replacing" : "",
                flags & effFlagsProgramChunks ? " chunks" : "", flags & effFlagsIsSynth ? " synth" : "");
    // Answers are printed as plain numbers, because VST 2.4 knows more than yes and no: 1 is yes,
    // -1 is no and 0 is don't know.
    for (const char* question : {"bypass", "receiveVstTimeInfo", "receiveVstMidiEvent", "sendVstMidiEvent",
                                 "offline", "hasCockosViewAsConfig"})
        std::printf("canDo     %-22s %ld\n", question, long(effect.CanDo(question)));
}

// The first column is the index that --set accepts in place of a name.
void PrintParameters(CVSTHostEffect& effect)
{
    for (int32_t i = 0; i < effect.GetNumParams(); ++i)
        std::printf("%3d  %-24s %.6f  %s %s\n", i, effect.GetParameterName(i).c_str(), effect.GetParameter(i),
                    effect.GetParameterDisplay(i).c_str(), effect.GetParameterLabel(i).c_str());
}

// Prints one line of figures in fixed columns, so that growth from cycle to cycle can be read down
// the page. The path is needed to find out whether the plug-in file is still mapped.
void PrintStats(const char* title, int cycle, const std::string& pluginPath)
{
    const CProcessStats stats = ReadProcessStats();
    std::printf("%s %4d  rss %7lld KB  heap %10lld B  threads %3d  files %3d  mapped %d\n", title, cycle,
                (long long)stats.residentKB, (long long)stats.heapBytes, stats.threads, stats.openFiles,
                IsFileMapped(pluginPath) ? 1 : 0);
}

// Opens the editor, idles it as a host's GUI thread does for a while and closes it again.
bool ShowEditor(CEditorHostWindow& window, CVSTHostEffect& effect, std::string* error)
{
    // A failed open returns at once, with nothing to idle or close.
    if (!window.OpenEditor(effect, error))
        return false;
    window.Idle(effect, 10);
    window.CloseEditor(effect);
    return true;
}

// What a host does when it scans plug-ins or closes a session, over and over: every module reference is
// dropped after each cycle, so whatever the module leaves behind adds up and shows in the figures. The
// host's own window and X connection, when the editor is shown, are made before the first figures.
int RunCycles(const std::string& pluginPath, int cycles, int32_t block, bool editor)
{
    // Made once, before the first figures, and shared by every cycle, so its memory does not look
    // like growth. At 44100 Hz, 0.1 s is 4410 frames.
    const CAudioBuffer sine = MakeSine(440.0, 0.5, 0.1, 44100.0, 2);
    // Lives outside the loop: each cycle opens and closes an editor in this same window.
    CEditorHostWindow window;
    std::string error;
    if (editor && !window.Create(&error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // The baseline that the cycle lines are compared with, taken before the plug-in is first
    // loaded.
    PrintStats("before", 0, pluginPath);
    for (int cycle = 1; cycle <= cycles; ++cycle)
    {
        // A new module object for each cycle, so no reference is carried over from the one before.
        CVSTModule module;
        if (!module.Load(pluginPath, &error))
        {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        {
            // The inner scope destroys the effect, the output buffer and the report before the
            // module is unloaded. The effect's code lives in the module, so nothing may call into
            // it after Unload, and a buffer still held would be counted in the figures.
            CVSTHostEffect effect;
            if (!effect.Create(module.GetEntry(), &error))
            {
                std::fprintf(stderr, "%s: %s\n", pluginPath.c_str(), error.c_str());
                return 1;
            }
            if (editor && !ShowEditor(window, effect, &error))
            {
                std::fprintf(stderr, "%s: %s\n", pluginPath.c_str(), error.c_str());
                return 1;
            }
            CAudioBuffer output;
            CRenderReport report;
            // No side chain is passed; the first failure ends the whole run, as later figures
            // would not be comparable.
            if (!RenderOffline(effect, sine, nullptr, block, output, report))
            {
                std::fprintf(stderr, "rendering failed in cycle %d\n", cycle);
                return 1;
            }
            // Closed while the module is still loaded.
            effect.Close();
        }
        module.Unload();
        // Free memory goes back to the system first, so that the figures show what is still held rather
        // than what malloc keeps for later.
        malloc_trim(0);
        PrintStats("cycle ", cycle, pluginPath);
    }
    return 0;
}

// Registered before the plug-in is loaded, so that it runs after the plug-in's own exit handlers: a host
// that still saves its settings while the plug-in's threads go on running.
void LingerAtExit()
{
    // The argument is in microseconds, so this is 0.3 s. Exit handlers run in reverse order of
    // registration, which is why main registers this one before it loads the plug-in.
    usleep(300000);
}

// Prints one line per channel, counting channels from 1. The note on non-finite samples appears
// just when there are some, so ordinary output stays short.
void PrintMeters(const char* title, const std::vector<CChannelMeter>& meters)
{
    for (size_t c = 0; c < meters.size(); ++c)
    {
        std::printf("%-6s ch %zu  peak %8.2f dBFS  rms %8.2f dBFS", title, c + 1, ToDecibels(meters[c].peak),
                    ToDecibels(meters[c].rms));
        if (meters[c].nonFinite > 0)
            std::printf("  %lld non-finite samples", static_cast<long long>(meters[c].nonFinite));
        std::printf("\n");
    }
}

}  // namespace

// Reads the options, then either runs the load cycles or takes one effect through a fixed order:
// editor, information, state, settings, list, rendering, saving the chunk, idling and closing. The
// order on the command line matters just among repeated options. Ends with 2 for wrong use, 1 when
// a step failed and 0 otherwise. Without a plug-in, an editor window or an open effect it stops at
// once; later failures are noted in status and the steps that still make sense go on.
int main(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0)
    {
        Usage();
        // Asking for help is a success, giving no arguments is wrong use.
        return argc < 2 ? 2 : 0;
    }
    const std::string pluginPath = argv[1];
    bool info = false, list = false, meters = false, pcm16 = false, unload = false, editor = false,
         quitOpen = false;
    int cycles = 0, idleMs = 0;
    std::vector<std::string> settings;
    std::string loadPath, saveChunkPath, inPath, outPath, sidePath, writeInputPath, sine;
    double rate = 44100.0;
    // Zero channels stands for the effect's own number of outputs, which is not known until the
    // effect is open.
    int32_t block = 512, channels = 0;
    for (int i = 2; i < argc; ++i)
    {
        const std::string option = argv[i];
        // Guards next(), which reads the following argument without a check. An option that lacks
        // its value matches no branch and ends in the error at the bottom.
        const bool hasValue = i + 1 < argc;
        // Moves the loop's own index, so the value is not taken for an option in the next round.
        // Call it at most once per option.
        auto next = [&]() { return std::string(argv[++i]); };
        if (option == "--info")
            info = true;
        else if (option == "--list")
            list = true;
        else if (option == "--meters")
            meters = true;
        else if (option == "--pcm16")
            pcm16 = true;
        else if (option == "--unload")
            unload = true;
        else if (option == "--editor")
            editor = true;
        else if (option == "--quit-open")
            quitOpen = true;
        else if (option == "--idle" && hasValue)
            idleMs = std::atoi(next().c_str());
        else if (option == "--cycles" && hasValue)
            cycles = std::atoi(next().c_str());
        else if (option == "--set" && hasValue)
            settings.push_back(next());
        else if (option == "--load" && hasValue)
            loadPath = next();
        else if (option == "--save-chunk" && hasValue)
            saveChunkPath = next();
        else if (option == "--in" && hasValue)
            inPath = next();
        else if (option == "--out" && hasValue)
            outPath = next();
        else if (option == "--sidechain" && hasValue)
            sidePath = next();
        else if (option == "--write-input" && hasValue)
            writeInputPath = next();
        else if (option == "--sine" && hasValue)
            sine = next();
        else if (option == "--rate" && hasValue)
            rate = std::atof(next().c_str());
        else if (option == "--block" && hasValue)
            block = std::atoi(next().c_str());
        else if (option == "--channels" && hasValue)
            channels = std::atoi(next().c_str());
        else
        {
            std::fprintf(stderr, "unknown or incomplete option %s\n", option.c_str());
            Usage();
            return 2;
        }
    }
    // Zero is refused for block size and rate, but has a meaning for the others: default channels,
    // no cycles, no waiting. Text that atoi or atof cannot read arrives here as zero, so "--block
    // abc" ends here.
    if (block <= 0 || rate <= 0 || channels < 0 || cycles < 0 || idleMs < 0)
    {
        std::fprintf(stderr, "block size, rate, channels, cycles and idle time must be positive\n");
        return 2;
    }

    // Declared ahead of the window and the effect, so it is destroyed after both; the effect needs
    // the plug-in's code until its end.
    CVSTModule module;
    std::string error;
    // Output survives an abnormal end (a sanitizer report) when it is not held in a buffer.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Comes before the load below, since a reference held here would keep the file mapped through
    // every cycle. Of the other options, just --block and --editor reach the cycles.
    if (cycles > 0)
        return RunCycles(pluginPath, cycles, block, editor);
    if (quitOpen)
        std::atexit(LingerAtExit);
    // The last argument is true unless --unload was given, in line with the default of leaving the
    // file mapped.
    if (!module.Load(pluginPath, &error, !unload))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Collects failures that do not end the run at once; once set to 1 it is not reset.
    int status = 0;
    CEditorHostWindow window;
    // Made before the effect exists, so a missing display is reported without opening the
    // plug-in's effect.
    if (editor && !window.Create(&error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    {
        // This scope ends the effect before the window and the module.
        CVSTHostEffect effect;
        if (!effect.Create(module.GetEntry(), &error))
        {
            std::fprintf(stderr, "%s: %s\n", pluginPath.c_str(), error.c_str());
            return 1;
        }
        // The editor opens before any state or setting is applied, so those changes reach an
        // effect whose editor is already showing.
        if (editor)
        {
            // With nothing to render the effect is still resumed, as a host with its audio running has it.
            if (inPath.empty() && sine.empty())
            {
                // Rate and block size are set before Resume, so the effect starts with the values
                // it will run at.
                effect.SetSampleRate(rate);
                effect.SetBlockSize(block);
                effect.Resume();
            }
            if (!window.OpenEditor(effect, &error))
            {
                std::fprintf(stderr, "%s: %s\n", pluginPath.c_str(), error.c_str());
                return 1;
            }
            window.Idle(effect, 10);
        }
        if (info)
            PrintInfo(effect, module);
        // Loading precedes the settings, so --set can change single values of a loaded state. A
        // failed load does not stop the settings from being tried.
        if (!loadPath.empty() && !LoadState(effect, loadPath))
            status = 1;
        // Every setting is tried even after one fails, so a single run reports all the bad ones.
        for (const auto& setting : settings)
            if (!ApplySetting(effect, setting))
                status = 1;
        // Listed after the state and the settings, so the values shown are the resulting ones.
        if (list)
            PrintParameters(effect);

        CAudioBuffer input;
        bool haveInput = false;
        // With both --in and --sine given, the file wins and the sine is ignored, even if the file
        // cannot be read.
        if (!inPath.empty())
        {
            haveInput = ReadSoundFile(inPath, input, &error);
            if (!haveInput)
            {
                std::fprintf(stderr, "%s\n", error.c_str());
                status = 1;
            }
        }
        else if (!sine.empty())
        {
            // These defaults survive for the parts that the text leaves out, as sscanf stops at
            // the first one missing: "1000:0.25" gives 1000 Hz, amplitude 0.25 and still 2
            // seconds.
            double frequency = 440, amplitude = 0.5, seconds = 2;
            std::sscanf(sine.c_str(), "%lf:%lf:%lf", &frequency, &amplitude, &seconds);
            // An effect without outputs still gets one channel, so the sine is not empty.
            const int32_t count = channels ? channels : std::max(effect.GetNumOutputs(), 1);
            input = MakeSine(frequency, amplitude, seconds, rate, count);
            haveInput = true;
            std::printf("input  sine %.1f Hz, amplitude %.3f, %.2f s, %d channel(s) at %.0f Hz\n", frequency,
                        amplitude, seconds, count, rate);
        }
        // Written before rendering, so the file holds the input as it went in. A failure here also
        // prevents the rendering.
        if (haveInput && !writeInputPath.empty() && !WriteSoundFile(writeInputPath, input, pcm16, &error))
        {
            std::fprintf(stderr, "%s\n", error.c_str());
            status = 1;
        }
        // An earlier failure skips the rendering, so no output file is made from a state that was
        // not fully applied.
        if (haveInput && status == 0)
        {
            CAudioBuffer side, output;
            bool haveSide = false;
            if (!sidePath.empty())
            {
                // Unlike the main input, a side chain that cannot be read does not change the
                // status; the rendering goes on with a null side chain.
                haveSide = ReadSoundFile(sidePath, side, &error);
                if (!haveSide)
                    std::fprintf(stderr, "%s (side chain left silent)\n", error.c_str());
            }
            CRenderReport report;
            if (!RenderOffline(effect, input, haveSide ? &side : nullptr, block, output, report))
            {
                std::fprintf(stderr, "rendering failed\n");
                status = 1;
            }
            else
            {
                std::printf("render %d frames in %d blocks of %d at %.0f Hz, %d main input(s), latency %d\n",
                            report.frames, report.blocks, block, input.sampleRate, report.mainInputs,
                            report.latency);
                // Printed after the rendering, when the report is filled in.
                if (meters)
                {
                    PrintMeters("input", report.input);
                    PrintMeters("output", report.output);
                    // Output parameters are the effect's own meters, when it publishes any.
                    for (int32_t i = 0; i < effect.GetNumParams(); ++i)
                    {
                        const std::string name = effect.GetParameterName(i);
                        // Searching backwards from position 0 can match just at the start, so this
                        // tests for a prefix: "OUT:Gain" passes, "Main OUT:Gain" does not.
                        if (name.rfind("OUT:", 0) == 0)
                            std::printf("meter  %-24s %s %s\n", name.c_str(),
                                        effect.GetParameterDisplay(i).c_str(),
                                        effect.GetParameterLabel(i).c_str());
                    }
                }
                if (!outPath.empty())
                {
                    if (WriteSoundFile(outPath, output, pcm16, &error))
                        std::printf("output %s (%d channel(s))\n", outPath.c_str(), output.channels);
                    else
                    {
                        std::fprintf(stderr, "%s\n", error.c_str());
                        status = 1;
                    }
                }
            }
        }
        if (!saveChunkPath.empty())
        {
            // Runs whether or not something was rendered, even when status is already 1. The bytes
            // are written without a program header, so --load takes the file as a raw chunk unless
            // it begins with the preset magic.
            std::vector<char> chunk = effect.GetChunk(true);
            // An empty chunk counts as a failure and is not written, which keeps an existing file
            // from being replaced by an empty one.
            if (chunk.empty() || !WriteWholeFile(saveChunkPath, chunk))
            {
                std::fprintf(stderr, "cannot save the chunk to %s\n", saveChunkPath.c_str());
                status = 1;
            }
            else
                std::printf("chunk  %zu bytes to %s\n", chunk.size(), saveChunkPath.c_str());
        }
        // Goes in steps of 20 ms and rounds up: 50 ms takes three rounds, at 0, 20 and 40, so
        // about 60 ms. Time spent idling the editor comes on top.
        for (int waited = 0; waited < idleMs; waited += 20)
        {
            window.Idle(effect, 1);
            usleep(20000);
        }
        if (quitOpen)
        {
            // Gets the output out before the exit handlers run, in case one of them ends the
            // process abnormally.
            std::fflush(stdout);
            // exit() does not destroy the local objects of main, so the effect, its editor and the
            // module are all still open while the exit handlers run.
            std::exit(status);
        }
        // The editor belongs to the effect, so it is closed first.
        window.CloseEditor(effect);
        effect.Close();
    }
    return status;
}

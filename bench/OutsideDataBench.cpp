// What outside data of any size costs a host, through the stereo module's binary interface:
// - BM_CreateWithUserDefault/<case>: a new instance (entry point, effOpen, sample rate, block size, resume)
//   while the user's "Default.preset" is absent (0), an ordinary preset (1), or a sparse file of 1 GiB (2),
//   which every new instance reads;
// - BM_SetChunkWithEditorOpen/<case>: effSetChunk of a state whose preset name is ordinary (0) or two
//   megabytes long (1), while the editor is open, and the editor's idle calls every 5 ms for the next 150 ms,
//   in which its 50 ms refresh shows the new name. The time is the processor time the host's thread spends
//   in those calls (the waits between idle calls are not counted); "setChunk_ms" is the wall time of the
//   effSetChunk call and "longest_idle_ms" that of the longest effEditIdle call.
// Each case reports "peak_MB": the most resident memory during an operation above what the process held
// just before it (the kernel's high-water mark, reset before each operation), the largest of its iterations.
//
// The module is a private copy, beside a link to its factory data folder, so that its user folders lie in a
// scratch home that the benchmark fills; the editor cases need an X display (run under Xvfb).

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BenchEditorHost.h"
#include "BenchPluginModule.h"
#include "tests/support/ProcessMeasures.h"

#ifdef TARSK_VST_STEREO_MODULE

namespace
{

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using TarskTest::ProcessStatusKiB;
using TarskTest::ThreadSeconds;

// Resets the high-water mark of resident memory to what is resident now.
void ResetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Megabytes of the high-water mark above the resident memory before.
double PeakMBAbove(int64_t residentBeforeKB)
{
    return double(ProcessStatusKiB("VmHWM:") - residentBeforeKB) / 1024.0;
}

// A copy of the stereo module in a scratch folder, beside a link to its factory data folder; its user
// folders below a scratch home that HOME points to from its first instance on.
class CPrivateModule
{
public:
    static CPrivateModule& Get()
    {
        static CPrivateModule module;
        return module;
    }

    const std::string& GetPath() const { return m_path; }
    TarskBench::CPluginModule& GetModule() { return *m_module; }
    // The user presets folder, made by the module's first instance.
    std::string UserPresetsFolder() const
    {
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(m_home + "/Documents", ignored))
            if (entry.is_directory() && entry.path().filename() == "Presets")
                return entry.path().string();
        return std::string();
    }
    std::string FactoryDefaultPreset() const { return m_data + "/Presets/Default.preset"; }

private:
    CPrivateModule()
    {
        const char* other = std::getenv("TARSK_BENCH_MODULE");
        const fs::path original(other ? other : TARSK_VST_STEREO_MODULE);
        char pattern[] = "/tmp/tarsk-bench-outside-XXXXXX";
        const std::string folder = mkdtemp(pattern) ? pattern : "/tmp";
        m_home = folder + "/home";
        fs::create_directories(m_home);
        m_path = folder + "/" + original.filename().string();
        fs::copy_file(original, m_path, fs::copy_options::overwrite_existing);
        m_data = original.parent_path().string() + "/" + original.stem().string() + " data";
        fs::create_directory_symlink(m_data, folder + "/" + original.stem().string() + " data");
        setenv("HOME", m_home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_home + "/.config").c_str(), 1);
        m_module = std::make_unique<TarskBench::CPluginModule>(m_path);
        // The first instance makes the user folders.
        if (AEffect* effect = m_module->CreateOpenResume())
            TarskBench::CPluginModule::Close(effect);
        m_folder = folder;
    }
    ~CPrivateModule()
    {
        m_module.reset();
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    std::string m_folder;
    std::string m_home;
    std::string m_path;
    std::string m_data;
    std::unique_ptr<TarskBench::CPluginModule> m_module;
};

void BM_CreateWithUserDefault(benchmark::State& state)
{
    CPrivateModule& module = CPrivateModule::Get();
    const std::string presets = module.UserPresetsFolder();
    if (!module.GetModule().IsLoaded() || presets.empty())
    {
        state.SkipWithError("the private copy of the module does not load");
        return;
    }
    const std::string userDefault = presets + "/Default.preset";
    fs::remove(userDefault);
    if (state.range(0) >= 1)
        fs::copy_file(module.FactoryDefaultPreset(), userDefault, fs::copy_options::overwrite_existing);
    if (state.range(0) == 2 && truncate(userDefault.c_str(), int64_t(1) << 30) != 0)
    {
        state.SkipWithError("no sparse file");
        return;
    }
    double peak = 0.0;
    for (auto _ : state)
    {
        const int64_t before = ProcessStatusKiB("VmRSS:");
        ResetPeakResident();
        const auto start = Clock::now();
        AEffect* effect = module.GetModule().CreateOpenResume();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        peak = std::max(peak, PeakMBAbove(before));
        if (!effect)
        {
            state.SkipWithError("no effect");
            break;
        }
        TarskBench::CPluginModule::Close(effect);
    }
    state.counters["peak_MB"] = peak;
    fs::remove(userDefault);
}
BENCHMARK(BM_CreateWithUserDefault)->Arg(0)->Arg(1)->Arg(2)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// The instance's own state with its preset name replaced.
std::string ChunkNamed(AEffect* effect, const std::string& name)
{
    void* data = nullptr;
    const VstIntPtr bytes = effect->dispatcher(effect, effGetChunk, 0, 0, &data, 0.0f);
    std::string chunk(static_cast<const char*>(data), size_t(bytes > 0 ? bytes - 1 : 0));
    const std::string key = "progName=\"";
    const size_t start = chunk.find(key);
    if (start == std::string::npos)
        return std::string();
    const size_t end = chunk.find('"', start + key.size());
    chunk.replace(start + key.size(), end - start - key.size(), name);
    chunk.push_back('\0');
    return chunk;
}

void BM_SetChunkWithEditorOpen(benchmark::State& state)
{
    CPrivateModule& module = CPrivateModule::Get();
    TarskBench::CEditorBenchHost host;
    std::string error;
    if (!host.Start(error, module.GetPath().c_str()) || !host.Open())
    {
        state.SkipWithError(error.empty() ? "the editor did not open" : error.c_str());
        return;
    }
    std::string name = "Crunch";
    if (state.range(0) == 1)
    {
        name.clear();
        while (name.size() < (size_t(2) << 20))
            name += "Long name ";
    }
    const std::string chunk = ChunkNamed(host.GetEffect(), name);
    if (chunk.empty())
    {
        state.SkipWithError("no preset name in the chunk");
        return;
    }
    double peak = 0.0;
    double setChunkSeconds = 0.0;
    double longestIdleSeconds = 0.0;
    for (auto _ : state)
    {
        const int64_t before = ProcessStatusKiB("VmRSS:");
        ResetPeakResident();
        const double cpuStart = ThreadSeconds();
        const auto start = Clock::now();
        host.Dispatch(effSetChunk, 0, VstIntPtr(chunk.size()), const_cast<char*>(chunk.data()));
        setChunkSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        const auto until = start + std::chrono::milliseconds(150);
        while (Clock::now() < until)
        {
            const auto idleStart = Clock::now();
            host.Dispatch(effEditIdle);
            longestIdleSeconds =
                std::max(longestIdleSeconds, std::chrono::duration<double>(Clock::now() - idleStart).count());
            usleep(5000);
        }
        state.SetIterationTime(ThreadSeconds() - cpuStart);
        peak = std::max(peak, PeakMBAbove(before));
    }
    state.counters["peak_MB"] = peak;
    state.counters["setChunk_ms"] = benchmark::Counter(setChunkSeconds * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["longest_idle_ms"] = longestIdleSeconds * 1000.0;
    host.Close();
}
BENCHMARK(BM_SetChunkWithEditorOpen)->Arg(0)->Arg(1)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

#endif

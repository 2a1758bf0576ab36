#pragma once
// What the benchmarks that load skins into a host's window share: the window (one X connection of the
// bench's own standing for a host's editor window, made once; run under Xvfb) and a sampler of the most
// resident memory while a case runs.

#include <atomic>
#include <thread>

namespace Tarsk::GUI
{
class IWidget;
}

struct _XDisplay;

namespace TarskBench
{

struct SSkinHost
{
    _XDisplay* display = nullptr;
    unsigned long window = 0;
    Tarsk::GUI::IWidget* widget = nullptr;
};

// The host window of every case, made once with the skin widget classes registered; null without a display.
SSkinHost* SkinHost();
// Runs the X events pending for the host window and waits until the server has handled the bench's requests.
void SyncSkinHost(SSkinHost& host);

// The most resident memory seen while it lives, sampled every millisecond (the kernel's high-water mark
// misses memory handed back to it through some paths).
class CPeakSampler
{
public:
    CPeakSampler();
    ~CPeakSampler() { Stop(); }
    CPeakSampler(const CPeakSampler&) = delete;
    CPeakSampler& operator=(const CPeakSampler&) = delete;
    // MiB above what was resident at the start.
    double Stop();

private:
    void Sample();

    long m_before;
    std::atomic<long> m_peak{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace TarskBench

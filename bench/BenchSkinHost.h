#pragma once
// What the benchmarks that load skins into a host's window share: the window (one X connection of the
// bench's own standing for a host's editor window, made once; run under Xvfb) and a sampler of the most
// resident memory while a case runs.

#include <atomic>
#include <string>
#include <thread>

namespace Tarsk::GUI
{
class IWidget;
class CIsolationWidget;
}  // namespace Tarsk::GUI

namespace Tarsk::AppEngine
{
class CGUISkinWidget;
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

// A new folder below /tmp named after prefix, removed with everything in it when the process ends.
std::string MakeBenchFolder(const std::string& prefix);

// A skin-hosting widget as a host's editor holds one: in a root of its own over the host window, its
// loading report off, reading the skin's files under readRoot and writing its documents under documentsRoot
// (none when empty). Destroyed with its root.
class CHostedSkin
{
public:
    CHostedSkin(SSkinHost& host, const std::string& readRoot, const std::string& documentsRoot = {});
    ~CHostedSkin();
    CHostedSkin(const CHostedSkin&) = delete;
    CHostedSkin& operator=(const CHostedSkin&) = delete;

    // Loads the skin as the host's open does.
    void Open(const std::string& path);
    Tarsk::AppEngine::CGUISkinWidget& Skin() { return *m_skin; }

private:
    SSkinHost& m_host;
    Tarsk::GUI::CIsolationWidget* m_root;
    Tarsk::AppEngine::CGUISkinWidget* m_skin;
};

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

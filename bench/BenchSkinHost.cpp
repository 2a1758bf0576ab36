/*
 * Gives skin benchmarks a shared X window to load into, skins hosted in it, scratch folders and a
 * memory sampler. SkinHost makes the window once and adapts it to a widget; each CHostedSkin then
 * puts its own root widget under that one and the skin widget under the root. The hosted skin
 * keeps a reference to the host, which lasts for the whole process. CPeakSampler works apart from
 * the rest, on a thread of its own.
 */
#include "bench/BenchSkinHost.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "gui/HostEmbedding.h"
#include "gui/IsolationWidget.h"
#include "gui/WidgetAdapter.h"
#include "skin-ui/GUISkinWidget.h"
#include "skin-ui/SkinWidgetsRegistration.h"
#include "tests/support/ProcessMeasures.h"

namespace TarskBench
{

SSkinHost* SkinHost()
{
    static SSkinHost host;
    static bool tried = false;
    if (!tried)
    {
        // Set before the attempt, so a failure is final: later calls find no widget and return
        // null without trying again.
        tried = true;
        Tarsk::AppEngine::RegisterSkinWidgetClasses();
        host.display = XOpenDisplay(nullptr);
        if (!host.display)
            return nullptr;
        host.window =
            XCreateSimpleWindow(host.display, DefaultRootWindow(host.display), 0, 0, 1200, 800, 0, 0, 0);
        XMapWindow(host.display, host.window);
        XSync(host.display, False);
        // The window is mapped and its pending events are handled before its view is asked for.
        Tarsk::GUI::HostEmbedding::RunPendingEvents();
        void* view = Tarsk::GUI::HostEmbedding::GetHostWindowView(uintptr_t(host.window));
        host.widget = view ? Tarsk::GUI::GetOrAdaptWidget(view) : nullptr;
    }
    return host.widget ? &host : nullptr;
}

void SyncSkinHost(SSkinHost& host)
{
    Tarsk::GUI::HostEmbedding::RunPendingEvents();
    XSync(host.display, False);
}

std::string MakeBenchFolder(const std::string& prefix)
{
    static std::mutex mutex;
    static std::vector<std::string> made;
    // mkdtemp replaces the six X characters in place, so pattern ends up holding the real folder
    // name.
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        std::abort();
    std::lock_guard<std::mutex> lock(mutex);
    // Registered with the first folder only. Since the list was constructed before this
    // registration, the exit handler runs before the list is destroyed.
    if (made.empty())
        std::atexit(
            []
            {
                std::error_code ignored;
                for (const std::string& folder : made)
                    std::filesystem::remove_all(folder, ignored);
            });
    made.push_back(pattern);
    return pattern;
}

CHostedSkin::CHostedSkin(SSkinHost& host, const std::string& readRoot, const std::string& documentsRoot)
    : m_host(host), m_root(new Tarsk::GUI::CIsolationWidget), m_skin(new Tarsk::AppEngine::CGUISkinWidget)
{
    m_root->SetPosition(Tarsk::Core::C2DPoint(0, 0));
    m_root->SetSize(Tarsk::Core::C2DSize(1200, 800));
    // The root is created here, but the skin widget is only configured; Open gives it its parent.
    m_root->Create(host.widget);
    m_skin->SetShowLoadingReport(false);
    m_skin->ShowWarnings(false);
    if (documentsRoot.empty())
        m_skin->SetFileRoots({readRoot}, {});
    else
        m_skin->SetFileRoots({readRoot}, {documentsRoot});
    m_skin->SetPosition(Tarsk::Core::C2DPoint(0, 0));
}

CHostedSkin::~CHostedSkin()
{
    // Teardown goes from child to root, and the events this leaves pending are run last.
    m_skin->DestroyNative();
    delete m_skin;
    m_root->DestroyNative();
    delete m_root;
    Tarsk::GUI::HostEmbedding::RunPendingEvents();
}

void CHostedSkin::Open(const std::string& path)
{
    m_skin->Open(m_root, path.c_str(), true);
}

// The thread is the last member declared, so the baseline, peak and stop flag are set before
// sampling starts.
CPeakSampler::CPeakSampler() : m_before(TarskTest::ProcessStatusKiB("VmRSS:")), m_thread([this] { Sample(); })
{
}

double CPeakSampler::Stop()
{
    // Can be called again, as the destructor does after an explicit Stop: once joined, the thread
    // is not joinable.
    if (m_thread.joinable())
    {
        m_stop = true;
        m_thread.join();
    }
    // Both figures are in KiB: a start of 51200 and a peak of 71680 give 20 MiB.
    return double(m_peak.load() - m_before) / 1024.0;
}

void CPeakSampler::Sample()
{
    const long page = sysconf(_SC_PAGESIZE) / 1024;
    while (!m_stop)
    {
        long size = 0;
        long resident = 0;
        std::ifstream statm("/proc/self/statm");
        // The second field of statm is resident pages: with 4 KiB pages, 10000 of them make 40000
        // KiB. This thread alone writes the peak, so a separate compare and store is enough.
        if (statm >> size >> resident && resident * page > m_peak)
            m_peak = resident * page;
        usleep(1000);
    }
}

}  // namespace TarskBench

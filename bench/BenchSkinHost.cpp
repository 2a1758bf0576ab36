#include "bench/BenchSkinHost.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>

#include "gui/HostEmbedding.h"
#include "gui/WidgetAdapter.h"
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
        tried = true;
        Tarsk::AppEngine::RegisterSkinWidgetClasses();
        host.display = XOpenDisplay(nullptr);
        if (!host.display)
            return nullptr;
        host.window =
            XCreateSimpleWindow(host.display, DefaultRootWindow(host.display), 0, 0, 1200, 800, 0, 0, 0);
        XMapWindow(host.display, host.window);
        XSync(host.display, False);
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

CPeakSampler::CPeakSampler() : m_before(TarskTest::ProcessStatusKiB("VmRSS:")), m_thread([this] { Sample(); })
{
}

double CPeakSampler::Stop()
{
    if (m_thread.joinable())
    {
        m_stop = true;
        m_thread.join();
    }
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
        if (statm >> size >> resident && resident * page > m_peak)
            m_peak = resident * page;
        usleep(1000);
    }
}

}  // namespace TarskBench

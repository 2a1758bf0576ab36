// What the library's unloading does, in a child process of its own: it disposes of the class records
// that the rest of the test program may still point at.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "gui/ObjectAdapter.h"
#include "gui/x11/OSXNativeHelpers.h"
#include "gui/x11/OSXThreadInvoker.h"
#include "gui/x11/X11Class.h"
#include "gui/x11/X11EventLoop.h"
#include "gui/x11/X11SystemClasses.h"

namespace
{

using namespace Tarsk::GUI;

std::atomic<int> g_Detached{0};
std::atomic<int> g_Deleted{0};
std::atomic<int> g_CommandRuns{0};
std::atomic<int> g_CommandsDeleted{0};

struct CAdapter : IObjectAdapter
{
    void Detach() override { ++g_Detached; }
    ~CAdapter() override { ++g_Deleted; }
};

struct CCommand : Tarsk::Core::ICommand
{
    void Execute() override { ++g_CommandRuns; }
    ~CCommand() override { ++g_CommandsDeleted; }
};

// Exit code 0 when every step held, else the number of the step that failed.
int UnloadAndCheck()
{
    char* pName = OSXGUIUtils::MakeModuleClassName("Unloaded");
    const std::string name = pName;
    delete[] pName;
    CX11Class* pClass = OSXGUIUtils::AllocateClass(name.c_str(), kX11ViewClassName);
    OSXGUIUtils::RegisterClass(pClass);
    CAdaptedViewRegistry::Add(new CAdapter);
    CAdaptedViewRegistry::Add(new CAdapter);
    COSXThreadInvoker invoker(pthread_self());
    std::thread([&] { invoker.InvokeAsync(new CCommand, 1); }).join();
    if (CX11EventLoop::Get().GetQueuedCount() != 1)
        return 1;

    UnloadApplicationFramework();

    if (g_Detached != 2 || g_Deleted != 2 || CAdaptedViewRegistry::GetCount() != 0)
        return 2;
    if (CX11EventLoop::Get().GetQueuedCount() != 0 || g_CommandRuns != 0 || g_CommandsDeleted != 1)
        return 3;
    if (OSXGUIUtils::GetClassByName(name.c_str()) != nullptr)
        return 4;
    if (!OSXGUIUtils::GetClassByName(kX11ViewClassName))  // the system classes come back on use
        return 5;
    // The invoker still works with the new records.
    std::thread([&] { invoker.InvokeAsync(new CCommand, 1); }).join();
    if (CX11EventLoop::Get().RunPending() != 1 || g_CommandRuns != 1)
        return 6;
    return 0;
}

TEST(X11UnloadDeathTest, ReleasesAdaptedViewsDropsRequestsAndDisposesClasses)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(UnloadAndCheck()), ::testing::ExitedWithCode(0), "");
}

}  // namespace

// The run loop hosted VST3 views get in the product: the toolkit's own event loop, which serves the editor
// windows on the user-interface thread (pumped by the host's editor idle calls and by modal loops).
#include "hosting/vst3/VST3RunLoop.h"

#include "gui/x11/X11EventLoop.h"

namespace Tarsk::Audio::VST3Host
{

namespace
{

IVST3RunLoopService* g_installedService = nullptr;

IVST3RunLoopService& ToolkitRunLoopService()
{
    // Made after the loop it serves, so that it goes first at unload.
    static TVST3EventLoopRunLoopService<GUI::CX11EventLoop, GUI::CX11Timer> service(GUI::CX11EventLoop::Get(),
                                                                                    GUI::kX11ModesCommon);
    return service;
}

}  // namespace

void SetVST3RunLoopService(IVST3RunLoopService* service) { g_installedService = service; }

IVST3RunLoopService* GetVST3RunLoopService()
{
    return g_installedService ? g_installedService : &ToolkitRunLoopService();
}

}  // namespace Tarsk::Audio::VST3Host

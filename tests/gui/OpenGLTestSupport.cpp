/*
 * Loads Mesa's software driver from the first of two fixed paths that opens, and keeps it loaded
 * until the process ends.
 */
#include "tests/gui/OpenGLTestSupport.h"

#include <dlfcn.h>

#include <initializer_list>

namespace OpenGLTest
{

void KeepGLDriverLoaded()
{
    // The static's initializer runs once per process, so later calls skip the loading even when
    // neither path opened.
    static const bool s_bDone = [] {
        for (const char* path : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/dri/swrast_dri.so"})
            if (dlopen(path, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE))
                return true;
        return false;
    }();
    (void)s_bDone;
}

}  // namespace OpenGLTest

// The script checker program: a skin's script engine starts it with "--serve", a socket as its standard input
// and output, and has it compile the skin's scripts first (scripting/ScriptCheckServer.h). The product ships
// it in each module's factory data folder.

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "scripting/ScriptCheckServer.h"

int main(int argc, char** argv)
{
    if (argc != 2 || std::strcmp(argv[1], "--serve") != 0)
    {
        std::fprintf(stderr, "%s: started by a skin's script engine only\n",
                     argc > 0 ? argv[0] : "tarsk-script-check");
        return 2;
    }
    // Nothing of the process needs tidying: what the engine left goes with it.
    _exit(Tarsk::AngelScriptEngine::RunScriptCheckServer(0, 1));
}

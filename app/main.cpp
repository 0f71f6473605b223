// quentaHD: the PC tool of the Quenta HD unit.

#include "app/startup.h"
#include "app/startup_trace.h"
#include "base/heap.h"

#include <string>

int main(int argc, char** argv) {
    PrepareHeap();
    app::StartupPhase("main");
    // The command line as one string without the program name, as the start choice reads it.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    app::StartupOptions options;
    options.endOnStopSignals = true;
    options.cacheFolder = app::DefaultCacheFolder();
    return app::RunProgram(commandLine, options);
}

#include "port/ExitSignals.h"
#include "port/Privileges.h"
#include "ui/CommandLine.h"
#include "ui/ProgrammerApp.h"

#include <cstdio>

int main(int argc, char** argv) {
    std::string error;
    // Before anything else: a setuid or file-capability install keeps only
    // the direct I/O permission, and the window runs with the user's rights.
    if (!DropExtraPrivileges(argc, argv, error)) {
        std::fprintf(stderr, "kestrin: %s\n", error.c_str());
        return 1;
    }
    SetUpExitSignals();
    // The command line is read before the display is opened, so --help and
    // --version work without one.
    SCommandLine commandLine;
    if (!ParseCommandLine({argv + 1, argv + argc}, commandLine, error)) {
        std::fprintf(stderr, "kestrin: %s\n", error.c_str());
        return 2;
    }
    switch (commandLine.action) {
    case SCommandLine::EAction::Help:
        std::fputs(CommandLineHelp().c_str(), stdout);
        return 0;
    case SCommandLine::EAction::Version:
        std::fputs(VersionText().c_str(), stdout);
        return 0;
    case SCommandLine::EAction::Run:
        break;
    }
    CProgrammerApp app(argc, argv);
    return app.InitInstance(commandLine.port);
}

// SPDX-License-Identifier: MIT
#include "port/ExitSignals.h"
#include "port/Privileges.h"
#include "port/StandardStreams.h"
#include "ui/CommandLine.h"
#include "ui/ProgrammerApp.h"
#ifdef KESTRIN_CH341A
#include "usb/UsbCalls.h"
#endif

#include <cstdio>

int main(int argc, char** argv) {
    // First: a closed standard stream must not lend its number to a file,
    // port or bus opened later.
    if (!FillClosedStandardStreams()) {
        std::fputs("kestrin: standard input, output or error is closed, and /dev/null could not "
                   "be opened in its place. Start kestrin with all three open.\n",
                   stderr);
        return 1;
    }
    std::string error;
    // Then, before anything is opened: a setuid or file-capability install
    // keeps only the direct I/O permission, and the window runs with the user's rights.
    if (!DropExtraPrivileges(argc, argv, error)) {
        std::fprintf(stderr, "kestrin: %s\n", error.c_str());
        return 1;
    }
    SetUpExitSignals();
    // --help and --version are answered before the display is opened, so they
    // work without one.
    switch (InformationAction({argv + 1, argv + argc})) {
    case SCommandLine::EAction::Help:
        std::fputs(CommandLineHelp().c_str(), stdout);
        return 0;
    case SCommandLine::EAction::Version:
        std::fputs(VersionText().c_str(), stdout);
        return 0;
    case SCommandLine::EAction::Run:
        break;
    }
    // Without a display Qt would abort with a core dump; the user gets the way on instead.
    if (!DisplayGiven({argv + 1, argv + argc})) {
        std::fputs(NoDisplayMessage().c_str(), stderr);
        return 1;
    }
    // QApplication takes Qt's standard options (-style, -platform, ...) out of
    // argv; what is left is ours.
    CProgrammerApp app(argc, argv);
    SCommandLine commandLine;
    if (!ParseCommandLine({argv + 1, argv + argc}, commandLine, error)) {
        std::fprintf(stderr, "kestrin: %s\n", error.c_str());
        return 2;
    }
    SPortPlaces places;
#ifdef KESTRIN_CH341A
    places.pUsb = &SystemUsbCalls();
#endif
    return app.InitInstance(commandLine, places);
}

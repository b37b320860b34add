// SPDX-License-Identifier: MIT
#pragma once

#include "ui/CommandLine.h"
#include "ui/PortChoice.h"

#include <QApplication>

// The application object: opens the port, runs the main window modally and
// ends the program when the window closes.
class CProgrammerApp : public QApplication {
public:
    CProgrammerApp(int& argc, char** argv);

    // Returns the exit status, as RunProgrammerWindow does.
    int InitInstance(const SCommandLine& commandLine, const SPortPlaces& places);
};

// Opens the port the command line names, or else the one chosen last in the
// window's Port menu, and runs the window until it closes: 0 then. 1 when the
// port could not be opened (the user has been told why). With no port option
// given, a failure offers an attached CH341A or the simulated chip instead: a
// user who started the program from the desktop's menu cannot add options.
// With no port option and none remembered (the first start), "Choose Port"
// lists what is attached instead, and is shown again while the port chosen
// fails to open: 1 when the user cancels it. Ports are looked for and
// opened in `places`.
int RunProgrammerWindow(const SCommandLine& commandLine, const SPortPlaces& places = {});

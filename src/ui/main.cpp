// SPDX-License-Identifier: MIT
#include "port/ExitSignals.h"
#include "port/Privileges.h"
#include "port/StandardStreams.h"
#include "ui/CommandLine.h"
#include "ui/ProgrammerApp.h"
#ifdef KESTRIN_CH341A
#include "usb/UsbCalls.h"
#endif

#include <QtGlobal>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// --help and --version: an answer that could not be written (a full disk, a
// closed standard output) is a failure, as in kestrin-cli.
int PrintAnswer(const std::string& text) {
    if (std::fputs(text.c_str(), stdout) == EOF || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "kestrin: cannot write to standard output: %s\n",
                     std::strerror(errno));
        return 1;
    }
    return 0;
}

QtMessageHandler g_pQtMessages = nullptr;

// While Qt starts: where it cannot start its platform (one it does not have,
// a plugin that does not load, a display it cannot reach) it would abort with
// a core dump. The user gets its reason and the way on instead.
void OnQtStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        g_pQtMessages(type, context, text);
        return;
    }
    std::fprintf(stderr,
                 "kestrin: Qt cannot open the window: %s\nCheck that DISPLAY or WAYLAND_DISPLAY "
                 "names a display that is running; name a platform Qt has with -platform NAME, "
                 "or unset QT_QPA_PLATFORM (on a desktop, leave both out).\n",
                 text.simplified().toLocal8Bit().constData());
    std::_Exit(1);
}

} // namespace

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
    const std::vector<std::string> args(argv + 1, argv + argc);
    switch (InformationAction(args)) {
    case SCommandLine::EAction::Help:
        return PrintAnswer(CommandLineHelp());
    case SCommandLine::EAction::Version:
        return PrintAnswer(VersionText());
    case SCommandLine::EAction::Run:
        break;
    }
    // Where Qt would abort with a core dump, the user gets the way on instead.
    if (const std::string missing = MissingQtValueMessage(args); !missing.empty()) {
        std::fputs(missing.c_str(), stderr);
        return 2;
    }
    if (!DisplayGiven(args)) {
        std::fputs(NoDisplayMessage().c_str(), stderr);
        return 1;
    }
    // QApplication takes Qt's standard options (-style, -platform, ...) out of
    // argv; what is left is ours.
    g_pQtMessages = qInstallMessageHandler(OnQtStartMessage);
    CProgrammerApp app(argc, argv);
    qInstallMessageHandler(g_pQtMessages);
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

// SPDX-License-Identifier: MIT
// kestrin-cli: the window's chip commands for terminals and scripts.
#include "cli/CliArguments.h"
#include "cli/CliSink.h"
#include "core/ChipProgrammer.h"
#include "files/ImageFile.h"
#include "port/ExitSignals.h"
#include "port/PortSession.h"
#include "port/Privileges.h"
#include "sim/SimulatedSession.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Runs one core step and prints what it said; false when the core or the port
// reported a problem. After a port fault only the port's message is printed:
// whatever the core concluded came from a port that had stopped working.
template <typename Step> bool RunStep(CCliSink& sink, CPortSession& session, Step step) {
    step();
    sink.FinishLine();
    std::vector<std::string> messages = sink.TakeMessages();
    std::string error;
    if (!session.FinishCommand(error)) {
        messages = {error};
    }
    for (const std::string& text : messages) {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    return messages.empty();
}

// "1 byte", "2 bytes".
std::string Bytes(int n) {
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

// Where the chip's bytes came from after a write.
std::string WriteSummary(const CChipProgrammer& programmer, const std::string& file) {
    const int fromFile = programmer.FileBytes();
    const int others = programmer.DataLen() - fromFile;
    std::string text = "Wrote and verified " + Bytes(programmer.DataLen()) + " (";
    text += others == 0 ? "all from " + file
                        : std::to_string(fromFile) + " from " + file + ", the other " +
                              std::to_string(others) + " as 0xFF";
    return text + ").";
}

int Run(const SCliArguments& args) {
    std::string error;
    std::unique_ptr<CPortSession> session =
        OpenPortSession(args.port, error, [&args](std::string& simError) {
            return CSimulatedSession::Open(args.port.chipFile, SChipGeometry{}, 0, simError);
        });
    if (!session) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return kExitFailed;
    }
    CCliSink sink(stderr, isatty(STDERR_FILENO) == 1);
    CChipProgrammer programmer(session->Port(), sink);
    programmer.Initialise();

    const std::string ext = ExtensionOf(args.file);
    switch (args.action) {
    case SCliArguments::EAction::Read:
        if (!RunStep(sink, *session, [&] { programmer.ReadChip(); }) ||
            !RunStep(sink, *session, [&] { programmer.SaveFile(args.file, ext); })) {
            return kExitFailed;
        }
        std::printf("Read %s from the chip into %s.\n", Bytes(programmer.DataLen()).c_str(),
                    args.file.c_str());
        return kExitDone;
    case SCliArguments::EAction::Write:
        if (!RunStep(sink, *session, [&] { programmer.OpenFile(args.file, ext); }) ||
            !RunStep(sink, *session, [&] { programmer.ProgramChip(); })) {
            return kExitFailed;
        }
        std::printf("%s\n", WriteSummary(programmer, args.file).c_str());
        return kExitDone;
    case SCliArguments::EAction::Verify:
        if (!RunStep(sink, *session, [&] { programmer.OpenFile(args.file, ext); })) {
            return kExitFailed;
        }
        if (programmer.FileBytes() == 0) {
            std::fprintf(stderr,
                         "Cannot verify against %s: the file holds no data bytes, so there is "
                         "nothing to compare the chip with. Check that the file is complete.\n",
                         args.file.c_str());
            return kExitFailed;
        }
        if (!RunStep(sink, *session, [&] { programmer.VerifyChip(); })) {
            return kExitFailed;
        }
        std::printf("The chip matches %s (%s).\n", args.file.c_str(),
                    Bytes(programmer.DataLen()).c_str());
        return kExitDone;
    case SCliArguments::EAction::Help:
    case SCliArguments::EAction::Version:
        break;
    }
    return kExitUsage;
}

// Standard output that could not be written (a full disk, a closed pipe) is a
// failure like any other, as in the GNU tools.
int FinishOutput(int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "kestrin-cli: cannot write to standard output: %s\n",
                     std::strerror(errno));
        return status == kExitDone ? kExitFailed : status;
    }
    return status;
}

int Main(int argc, char** argv) {
    std::string error;
    // Before anything else: a setuid or file-capability install keeps only
    // the direct I/O permission, and opens every file with the user's rights.
    if (!DropExtraPrivileges(argc, argv, error)) {
        std::fprintf(stderr, "kestrin-cli: %s\n", error.c_str());
        return kExitFailed;
    }
    SetUpExitSignals();
    SCliArguments args;
    if (!ParseCliArguments(std::vector<std::string>(argv + 1, argv + argc), args, error)) {
        std::fprintf(stderr, "kestrin-cli: %s\nTry 'kestrin-cli --help' for more.\n",
                     error.c_str());
        return kExitUsage;
    }
    switch (args.action) {
    case SCliArguments::EAction::Help:
        std::fputs(CliUsage().c_str(), stdout);
        return kExitDone;
    case SCliArguments::EAction::Version:
        std::printf("Kestrin %s\n", KESTRIN_VERSION);
        return kExitDone;
    default:
        return Run(args);
    }
}

} // namespace

int main(int argc, char** argv) {
    return FinishOutput(Main(argc, argv));
}

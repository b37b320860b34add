// SPDX-License-Identifier: MIT
#include "cli/CliMain.h"

#include "cli/CliAdvice.h"
#include "cli/CliArguments.h"
#include "cli/CliSink.h"
#include "core/BusRisk.h"
#include "core/ChipProgrammer.h"
#include "core/Messages.h"
#include "files/Backups.h"
#include "files/FileMessages.h"
#include "files/HexDump.h"
#include "files/ImageFile.h"
#include "files/IntelHex.h"
#include "port/BackupPlace.h"
#include "port/I2cAdapters.h"
#include "port/PpdevSession.h"
#include "run/CommandRunner.h"
#include "sim/SimulatedSession.h"
#ifdef KESTRIN_CH341A
#include "usb/Ch341aSession.h"
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Why standard output could not be written, kept from the moment it failed
// for FinishOutput's message.
int g_nOutputErrno = 0;

// Writes `text` to standard output and flushes it, so a summary that follows
// is true; false when not all of it got there.
bool PutOutput(std::string_view text) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
        std::fflush(stdout) == 0) {
        return true;
    }
    if (g_nOutputErrno == 0) {
        g_nOutputErrno = errno;
    }
    return false;
}

// Text for standard output that must reach the user: when standard output
// cannot take it, standard error does.
void Say(const std::string& text) {
    if (!PutOutput(text)) {
        std::fputs(text.c_str(), stderr);
    }
}

// "Wrote 3 of 512 pages (the rest already matched) and verified 32,768 bytes"
// (words on a Microwire chip)
// after a write that skipped pages already holding their bytes, "Wrote and
// verified 32,768 bytes" after one that wrote every page: the bytes a write
// can change.
std::string WrittenSummary(const CChipProgrammer& programmer, const char* wrote,
                           const char* matched) {
    const int written = programmer.PagesWritten();
    const int pages = programmer.PagesInWrite();
    const std::string verified = ByteCountText(programmer.Chip().geometry.WritableBytes());
    if (written == pages) {
        return std::string(wrote) + " and verified " + verified;
    }
    // A Microwire chip is written a word at a time.
    const char* units =
        programmer.Chip().geometry.eBus == EChipBus::Microwire ? " words (" : " pages (";
    return std::string(wrote) + " " + GroupedNumber(written) + " of " + GroupedNumber(pages) +
           units + (written == 0 ? "all " : "the rest ") + matched + ") and verified " + verified;
}

// On a Microwire chip, how its words lie in the files, for the end of a
// summary: "; 93C66, 16-bit words, high byte first"; else empty.
std::string WordsSummary(const CChipProgrammer& programmer) {
    const int bits = programmer.WordBits();
    if (programmer.Chip().geometry.eBus != EChipBus::Microwire || bits == 0) {
        return "";
    }
    std::string text =
        "; " + std::string(programmer.Chip().pszName) + ", " + std::to_string(bits) + "-bit words";
    if (bits == 16) {
        text += programmer.SwapBytes() ? ", low byte first (swapped)" : ", high byte first";
    }
    return text;
}

// On a chip whose maker protected its top bytes, what a command made of
// them ("stayed as they are"), for the end of its summary; else empty.
std::string FactoryBytesSummary(const CChipProgrammer& programmer, const std::string& what) {
    const SChipGeometry& chip = programmer.Chip().geometry;
    if (chip.nFactoryBytes == 0) {
        return "";
    }
    return "; " + AddressRangeText(chip.WritableBytes(), chip.nSize - 1, chip.nSize) +
           ", written by the chip's maker, " + what;
}

// What a write did, and where the chip's bytes came from: the file, or 0xFF
// where it gives none.
std::string WriteSummary(const CChipProgrammer& programmer, const std::string& file) {
    const int writable = programmer.Chip().geometry.WritableBytes();
    const std::vector<bool>& supplied = programmer.SuppliedBytes();
    const auto below = supplied.begin() + std::min<ptrdiff_t>(writable, std::ssize(supplied));
    const auto fromFile = static_cast<int>(std::count(supplied.begin(), below, true));
    const int others = writable - fromFile;
    const bool bFactoryGiven = std::find(below, supplied.end(), true) != supplied.end();
    return WrittenSummary(programmer, "Wrote", "already matched") + " (" +
           (others == 0 ? "all from " + file
                        : GroupedNumber(fromFile) + " from " + file + ", the other " +
                              GroupedNumber(others) + " as 0xFF") +
           ")" +
           FactoryBytesSummary(programmer,
                               "stayed as they are" +
                                   (bFactoryGiven ? ", as " + file + " gives them" : ""));
}

// Standard input, whole, for write - and verify -. False, with the reason,
// when it cannot be read or holds more than any image file could.
bool ReadStandardInput(EImageFormat format, const SChipType& chip, std::string& bytes,
                       std::string& error) {
    // The image reaches the chip's end on chips larger than kImageSize.
    const size_t image = std::max(size_t{kImageSize}, static_cast<size_t>(chip.geometry.nSize));
    const size_t limit = format == EImageFormat::Hex ? kMaxHexFileBytes : image;
    char chunk[65536];
    for (;;) {
        const size_t n = std::fread(chunk, 1, sizeof chunk, stdin);
        bytes.append(chunk, n);
        if (bytes.size() > limit) {
            error = format == EImageFormat::Hex
                        ? HexTooLargeMessage("standard input", kMaxHexFileBytes, image)
                        : BinaryTooLargeMessage("standard input", chip.pszName,
                                                static_cast<size_t>(chip.geometry.nSize));
            return false;
        }
        if (n < sizeof chunk) {
            break;
        }
    }
    if (std::ferror(stdin)) {
        error = ReadFailedMessage("standard input", errno);
        return false;
    }
    return true;
}

// The first address of the chip (the image's first `n` bytes) that is not 0xFF, or -1.
int FirstProgrammedByte(const CChipProgrammer& programmer, int n) {
    for (int i = 0; i < n; ++i) {
        if (programmer.ImageBytes()[static_cast<size_t>(i)] != 0xFF) {
            return i;
        }
    }
    return -1;
}

// verify, compare, blank and detect: commands whose exit status answers a question.
bool AsksAQuestion(SCliArguments::EAction action) {
    return action == SCliArguments::EAction::Verify || action == SCliArguments::EAction::Compare ||
           action == SCliArguments::EAction::Blank || action == SCliArguments::EAction::Detect;
}

// The status of a command that could not be done: no answer for a question,
// a failure for any other command.
int Trouble(SCliArguments::EAction action) {
    return AsksAQuestion(action) ? kExitNotCompared : kExitFailed;
}

// What the command does to the chip, for the risks of a system bus.
EChipAccess AccessOf(SCliArguments::EAction action) {
    return action == SCliArguments::EAction::Write || action == SCliArguments::EAction::Erase
               ? EChipAccess::Write
               : EChipAccess::Read;
}

// "The chip was not ..." when the command is refused.
const char* NotDone(SCliArguments::EAction action) {
    switch (action) {
    case SCliArguments::EAction::Write:
        return "written";
    case SCliArguments::EAction::Erase:
        return "erased";
    default:
        return "read";
    }
}

// A backup that a write of it restores: the whole of the chip its name says,
// in a file this user may read. A file cut short (a program killed while
// saving it) is none.
bool IsRestorable(const SBackupFile& file) {
    int wordBits = 0;
    const SChipType* chip = ChipOfBackupName(file.name.strChip, wordBits);
    return chip != nullptr && file.nSize == chip->geometry.nSize &&
           ::faccessat(AT_FDCWD, file.strPath.c_str(), R_OK, AT_EACCESS) == 0;
}

// The backups command: every backup kept that can be restored, newest first,
// with its chip, port, size and time.
int ListBackupsCommand() {
    std::string error;
    const std::string folder = BackupFolder(error);
    std::vector<SBackupFile> files;
    if (folder.empty() || !ListBackups(folder, files, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return kExitFailed;
    }
    std::erase_if(files, [](const SBackupFile& file) { return !IsRestorable(file); });
    if (files.empty()) {
        std::printf("No backups in %s yet: write and erase keep one there.\n", folder.c_str());
        return kExitDone;
    }
    size_t chipWidth = 4;
    size_t portWidth = 4;
    for (const SBackupFile& file : files) {
        chipWidth = std::max(chipWidth, file.name.strChip.size());
        portWidth = std::max(portWidth, file.name.strPort.size());
    }
    const auto chip = static_cast<int>(chipWidth);
    const auto port = static_cast<int>(portWidth);
    std::printf("%-19s  %-*s  %-*s  %10s  %s\n", "Made (UTC)", chip, "Chip", port, "Port", "Bytes",
                "File");
    for (const SBackupFile& file : files) {
        std::printf("%-19s  %-*s  %-*s  %10s  %s\n", BackupTimeText(file.name).c_str(), chip,
                    file.name.strChip.c_str(), port, file.name.strPort.c_str(),
                    GroupedNumber(file.nSize).c_str(), file.strPath.c_str());
    }
    return kExitDone;
}

// The ports command: every port Kestrin can use, as the option that chooses
// it, and what it is.
int ListPortsCommand(const SDeviceAccess& access, IUsbCalls* usb) {
    std::vector<std::pair<std::string, std::string>> ports;
    for (const std::string& device : ListParallelPorts(access.strDev)) {
        ports.emplace_back("--port=" + device, "parallel port");
    }
    for (const SI2cBus& bus : ListI2cBuses(access.strSysfs, access.strDev)) {
        ports.emplace_back("--port=" + bus.strDevice,
                           bus.strName.empty() ? "I2C bus" : "I2C bus (" + bus.strName + ")");
    }
    // The ports that could be listed are printed either way; a failure to
    // list USB devices still fails the command, so a script sees the list is short.
    int status = kExitDone;
#ifdef KESTRIN_CH341A
    std::vector<SCh341aBoard> boards;
    if (const int rc = ListCh341a(usb != nullptr ? *usb : SystemUsbCalls(), boards); rc != 0) {
        std::fprintf(stderr,
                     "The USB devices could not be listed (%s): CH341As are not shown. Check "
                     "that lsusb lists the board, then run kestrin-cli ports again.\n",
                     UsbErrorText(rc).c_str());
        status = kExitFailed;
    }
    for (const SCh341aBoard& board : boards) {
        ports.emplace_back("--port=ch341a:" + board.strPath,
                           board.bSerialMode ? "CH341A in its serial mode: move its jumper to "
                                               "I2C/SPI and plug it in again"
                                             : "CH341A USB programmer");
    }
#else
    (void)usb;
#endif
    ports.emplace_back("--simulate", "the simulated chip");
    size_t width = 0;
    for (const auto& [option, what] : ports) {
        width = std::max(width, option.size());
    }
    for (const auto& [option, what] : ports) {
        std::printf("%-*s  %s\n", static_cast<int>(width), option.c_str(), what.c_str());
    }
    return status;
}

// A chip command on an open session; prints its own messages and summary.
class CCommand {
public:
    CCommand(const SCliArguments& args, IPortSession& session)
        : m_args(args), m_sink(stderr, isatty(STDERR_FILENO) == 1),
          m_runner(session, args.port, m_sink), m_programmer(m_runner.Programmer()) {
        m_programmer.Initialise();
        m_programmer.SelectChip(*args.pChip, args.nAddressPins);
        // From a terminal every chip polls for the end of its write cycles.
        m_programmer.SetWritePolling(true);
        // A write's verify lists what differs, as verify does.
        m_programmer.SetListDifferences(true);
        m_programmer.SetChangedPagesOnly(!args.bAllPages);
        m_programmer.SetClearProtection(args.bClearProtection);
        m_programmer.SetOrganisation(args.nOrgBits);
        m_programmer.SetSwapBytes(args.bSwapBytes);
        if (!args.bNoBackup) {
            m_runner.KeepBackups([this](const std::string& why) { return BackupRefusal(why); });
        }
        session.ResetPortAccesses();
    }

    int Run() {
        // A system bus is refused before anything else is looked at.
        if (const EBusRisk risk = m_args.eAction == SCliArguments::EAction::Detect
                                      ? m_runner.LackingOnPort()
                                      : m_runner.Lacking(AccessOf(m_args.eAction));
            risk != EBusRisk::None) {
            std::fprintf(stderr, "%s\n",
                         BusRiskRefusal(m_runner.Session(), risk, NotDone(m_args.eAction)).c_str());
            return Trouble(m_args.eAction);
        }
        switch (m_args.eAction) {
        case SCliArguments::EAction::Read:
            return Read();
        case SCliArguments::EAction::Write:
            return Write();
        case SCliArguments::EAction::Verify:
            return Verify();
        case SCliArguments::EAction::Compare:
            return Compare();
        case SCliArguments::EAction::Dump:
            return Dump();
        case SCliArguments::EAction::Erase:
            return Erase();
        case SCliArguments::EAction::Blank:
            return Blank();
        case SCliArguments::EAction::Detect:
            return Detect();
        default:
            return kExitUsage;
        }
    }

private:
    // Why a write or erase stopped before touching the chip: its old
    // contents, read, could not be saved as a backup.
    std::string BackupRefusal(const std::string& why) const {
        const std::string verb = Verb();
        return std::string("The chip was not ") + NotDone(m_args.eAction) +
               ": its old contents could not be kept as a backup.\n" + why + "\nThen " + verb +
               " again, or add --no-backup to " + verb + " without a backup.";
    }

    // Prints what a step came back with: where the backup went, then what
    // went wrong; true when nothing did. After a port fault or a refusal for
    // the system bus only that is printed, and the step counts as refused:
    // whatever the core concluded came from a port that had stopped working.
    bool Report(const SCommandOutcome& outcome) {
        m_sink.FinishLine();
        if (!outcome.strBackupPath.empty()) {
            std::string text = "Backup of the old contents: " + outcome.strBackupPath + "\n";
            for (const std::string& note : outcome.backupNotes) {
                text += note + "\n";
            }
            Say(text);
        }
        std::vector<std::string> messages = outcome.messages;
        if (outcome.fault) {
            messages = {PortFaultText(outcome.fault, CliPortAdvice())};
            m_bRefused = true;
        } else if (outcome.eLacking != EBusRisk::None) {
            messages = {
                BusRiskRefusal(m_runner.Session(), outcome.eLacking, NotDone(m_args.eAction))};
            m_bRefused = true;
        }
        for (const std::string& text : messages) {
            m_sink.ShowMessage(text);
        }
        return messages.empty();
    }

    // A step on the image or a file.
    bool Step(const std::function<void()>& step) { return Report(m_runner.Run(step)); }
    // A step that reads the chip.
    bool ReadStep(const std::function<void()>& step) {
        return Report(m_runner.RunOnChip(EChipAccess::Read, step));
    }

    // Writes the image into the chip, then prints the summary `summary` gives.
    // A termination signal meanwhile lets the page in progress finish; the
    // message then says what the chip holds, or the summary does once the
    // write has ended, and the program ends with the signal's status.
    bool ProgramAndSummarise(const std::function<std::string()>& summary) {
        bool bDone = false;
        m_runner.RunOnChip(
            EChipAccess::Write, [&] { m_programmer.ProgramImage(); },
            [&](const SCommandOutcome& outcome) {
                SCommandOutcome told = outcome;
                if (m_programmer.RefusedForProtection() && !told.messages.empty()) {
                    told.messages.back() += "\nAdd --clear-protection to clear it for this " +
                                            Verb() + "; it is set back afterwards.";
                }
                bDone = Report(told);
                // Said before the deferral ends, which may leave with _exit.
                if (bDone) {
                    Summary(stdout, summary() + ClearedSummary() + WordsSummary(m_programmer));
                }
            });
        return bDone;
    }

    // "write" or "erase".
    std::string Verb() const {
        return m_args.eAction == SCliArguments::EAction::Erase ? "erase" : "write";
    }

    // What a write did to the chip's block protection, for the end of its summary.
    std::string ClearedSummary() const {
        if (!m_programmer.ClearedProtection()) {
            return "";
        }
        return "; the block protection (" +
               ProtectionText(m_programmer.Protection(), m_programmer.Chip().geometry.nSize) +
               ") was cleared for the " + Verb() + " and set back";
    }

    // The block protection a read saw, for the end of its summary; nothing
    // on a chip without any.
    std::string SeenSummary() const {
        const SChipProtection& protection = m_programmer.Protection();
        if (!protection.Any(m_programmer.Chip().geometry.nSize)) {
            return WordsSummary(m_programmer);
        }
        return "; the chip's block protection: " +
               ProtectionText(protection, m_programmer.Chip().geometry.nSize);
    }

    // Ends the summary: on the simulated chip, what the command cost in port
    // accesses (about 1 µs each on a real port). One meant for standard
    // output goes to standard error when standard output cannot take it.
    void Summary(std::FILE* stream, const std::string& text) {
        std::string line = text;
        if (const std::optional<uint64_t> accesses = m_runner.Session().PortAccesses()) {
            line += "; " + GroupedNumber(static_cast<long long>(*accesses)) + " port accesses";
        }
        line += ".\n";
        if (stream == stdout) {
            Say(line);
        } else {
            std::fputs(line.c_str(), stream);
        }
    }

    int Read() {
        if (!ReadStep([&] { m_programmer.ReadChip(); })) {
            return kExitFailed;
        }
        const int n = m_programmer.DataLen();
        if (m_args.strFile == "-") {
            const std::span<const uint8_t> bytes =
                m_programmer.ImageBytes().first(static_cast<size_t>(n));
            const std::string text = m_args.eFormat == EImageFormat::Hex
                                         ? FormatHex(bytes)
                                         : std::string(bytes.begin(), bytes.end());
            if (!PutOutput(text)) {
                return kExitFailed;
            }
            Summary(stderr, "Read " + ByteCountText(n) + " from the chip to standard output" +
                                SeenSummary());
            return kExitDone;
        }
        const char* ext = m_args.eFormat == EImageFormat::Hex ? "hex" : "bin";
        if (!Step([&] { m_programmer.SaveFile(m_args.strFile, ext); })) {
            return kExitFailed;
        }
        Summary(stdout, "Read " + ByteCountText(n) + " from the chip into " + m_args.strFile +
                            SeenSummary());
        return kExitDone;
    }

    // Loads the image FILE names: a file, or standard input for "-".
    bool LoadImage() {
        if (m_args.strFile != "-") {
            const char* ext = m_args.eFormat == EImageFormat::Hex ? "hex" : "bin";
            return Step([&] { m_programmer.OpenFile(m_args.strFile, ext); });
        }
        std::string bytes;
        std::string error;
        if (!ReadStandardInput(m_args.eFormat, *m_args.pChip, bytes, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return false;
        }
        return Step([&] { m_programmer.OpenData("standard input", bytes, m_args.eFormat); });
    }

    int Write() {
        const bool bDone =
            LoadImage() && ProgramAndSummarise([&] {
                return WriteSummary(m_programmer,
                                    m_args.strFile == "-" ? "standard input" : m_args.strFile);
            });
        return bDone ? kExitDone : kExitFailed;
    }

    // A verify that compared bytes and showed a message found differences; one
    // that compared none was refused or could not read the chip.
    int Verify() {
        if (!LoadImage()) {
            return kExitNotCompared;
        }
        int compared = 0;
        if (!ReadStep([&] { compared = m_programmer.VerifyFile(); })) {
            return compared > 0 && !m_bRefused ? kExitDiffers : kExitNotCompared;
        }
        const std::string name = m_args.strFile == "-" ? "standard input" : m_args.strFile;
        Summary(stdout,
                "The chip matches " + name + " (" + ByteCountText(compared) + ")" + SeenSummary());
        return kExitDone;
    }

    // Every difference, on standard output: what the user asked to see.
    int Compare() {
        if (!LoadImage()) {
            return kExitNotCompared;
        }
        int compared = 0;
        std::vector<SByteDifference> differences;
        if (!ReadStep([&] { compared = m_programmer.CompareFile(differences); })) {
            return kExitNotCompared;
        }
        const std::string name = m_args.strFile == "-" ? "standard input" : m_args.strFile;
        if (differences.empty()) {
            Summary(stdout, "The chip matches " + name + " (" + ByteCountText(compared) + ")" +
                                SeenSummary());
            return kExitDone;
        }
        PutOutput(FileDifferencesMessage(name, compared, differences, differences.size()) + "\n");
        return kExitDiffers;
    }

    int Dump() {
        if (!ReadStep([&] { m_programmer.ReadChip(); })) {
            return kExitFailed;
        }
        const std::string text = FormatHexDump(
            m_programmer.ImageBytes().first(static_cast<size_t>(m_programmer.DataLen())));
        if (!PutOutput(text)) {
            return kExitFailed;
        }
        Summary(stderr,
                "Read " + ByteCountText(m_programmer.DataLen()) + " from the chip" + SeenSummary());
        return kExitDone;
    }

    // Every byte a write can change: the factory's stay as they are.
    int Erase() {
        const std::string erased(static_cast<size_t>(m_args.pChip->geometry.WritableBytes()),
                                 '\xFF');
        if (!Step(
                [&] { m_programmer.OpenData("the erased image", erased, EImageFormat::Binary); }) ||
            !ProgramAndSummarise([&] {
                const std::string done =
                    WrittenSummary(m_programmer, "Erased", "were already 0xFF");
                return (m_programmer.PagesWritten() == m_programmer.PagesInWrite()
                            ? done + " (all 0xFF)"
                            : done) +
                       FactoryBytesSummary(m_programmer, "stayed as they are");
            })) {
            return kExitFailed;
        }
        return kExitDone;
    }

    // Every chip found a line on standard output; where none answered, what
    // each bus showed on standard error.
    int Detect() {
        if (Carries(m_runner.Session(), EChipBus::I2c)) {
            std::fputs("Sizing a chip reads it until its contents repeat: up to 512 KiB for the "
                       "largest, some two minutes on a parallel port or a 100 kHz bus.\n",
                       stderr);
        }
        SDetection found;
        // Detection reads the port whatever chip is chosen.
        if (!Report(m_runner.RunOnPort([&] { found = m_programmer.Detect(); }))) {
            return kExitNotCompared;
        }
        for (const SDetectedChip& chip : found.chips) {
            Say(chip.strText + "\n");
        }
        if (found.chips.empty()) {
            for (const std::string& note : found.notes) {
                std::fprintf(stderr, "%s\n", note.c_str());
            }
        }
        return found.ExitStatus();
    }

    // Blank as erase leaves it: the bytes its maker protected are not counted.
    int Blank() {
        if (!ReadStep([&] { m_programmer.ReadChip(); })) {
            return kExitNotCompared;
        }
        const int n = m_programmer.Chip().geometry.WritableBytes();
        const int first = FirstProgrammedByte(m_programmer, n);
        if (first >= 0) {
            // Five digits on a chip past 64 KiB, as the chip's other messages.
            const int digits = n > 0x10000 ? 5 : 4;
            char text[128];
            std::snprintf(
                text, sizeof text, "The chip is not blank: address 0x%0*X holds 0x%02X, not 0xFF",
                digits, static_cast<unsigned>(first),
                static_cast<unsigned>(m_programmer.ImageBytes()[static_cast<size_t>(first)]));
            Summary(stderr, text);
            return kExitDiffers;
        }
        Summary(stdout, "The chip is blank: all " + ByteCountText(n) + " are 0xFF" +
                            FactoryBytesSummary(m_programmer, "are not counted") + SeenSummary());
        return kExitDone;
    }

    const SCliArguments& m_args;
    CCliSink m_sink;
    CCommandRunner m_runner;
    CChipProgrammer& m_programmer;
    // A step's port failed, or the system bus refused it: what the core
    // concluded is no answer.
    bool m_bRefused = false;
};

// Why the port could not be opened. A chip file of another size than the
// chip's is told in the chip's terms, with the option for the chip it fits.
std::string OpenFaultText(const SCliArguments& args, const SPortFault& fault) {
    struct stat info {};
    if (args.port.eKind == SPortOptions::EKind::Simulated && !args.port.strChipFile.empty() &&
        ::stat(args.port.strChipFile.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        info.st_size != args.pChip->geometry.nSize) {
        return ChipFileSizeRefusal(args.port.strChipFile, info.st_size, *args.pChip);
    }
    return PortFaultText(fault, CliPortAdvice());
}

int Run(const SCliArguments& args, const SDeviceAccess& access, IUsbCalls* usb) {
    FOpenCh341a openCh341a;
#ifdef KESTRIN_CH341A
    openCh341a = [&](SPortFault& usbFault) {
        return OpenCh341aSession(usb != nullptr ? *usb : SystemUsbCalls(), args.port.strDevice,
                                 Ch341aSpeedOfKhz(args.port.nSpeedKhz), usbFault, access.pClock);
    };
#else
    (void)usb;
#endif
    SPortFault fault;
    // The simulated chip's ORG pin is wired as --org says, else left open.
    SChipGeometry geometry = OrganisedGeometry(*args.pChip, args.nOrgBits);
    // Detection on the simulated chip finds the 24Cxx whose size its chip file has.
    struct stat file {};
    if (args.eAction == SCliArguments::EAction::Detect &&
        args.port.eKind == SPortOptions::EKind::Simulated && !args.port.strChipFile.empty() &&
        ::stat(args.port.strChipFile.c_str(), &file) == 0) {
        if (const SChipType* sized = ChipOfSize(file.st_size)) {
            geometry = sized->geometry;
        }
    }
    std::unique_ptr<IPortSession> session = OpenPortSession(
        args.port, geometry, args.nAddressPins, CliPortAdvice(), fault,
        [&args, &geometry](SPortFault& simFault) {
            return CSimulatedSession::Open(args.port.strChipFile, geometry, args.nAddressPins,
                                           simFault);
        },
        access, openCh341a);
    if (!session) {
        std::fprintf(stderr, "%s\n", OpenFaultText(args, fault).c_str());
        return Trouble(args.eAction);
    }
    // A backup names the board that was opened, not just "the one attached".
    SCliArguments opened = args;
    opened.port = OpenedPort(args.port, *session);
    return CCommand(opened, *session).Run();
}

// Standard output that could not be written (a full disk, a closed pipe) is a
// failure like any other, as in the GNU tools; for a question, as in cmp, it
// leaves no answer.
int FinishOutput(int status, SCliArguments::EAction action) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "kestrin-cli: cannot write to standard output: %s\n",
                     std::strerror(g_nOutputErrno != 0 ? g_nOutputErrno : errno));
        return AsksAQuestion(action) ? kExitNotCompared
                                     : (status == kExitDone ? kExitFailed : status);
    }
    return status;
}

// The command's work, before standard output is flushed.
int Execute(const SCliArguments& parsed, const SDeviceAccess& access, IUsbCalls* usb) {
    switch (parsed.eAction) {
    case SCliArguments::EAction::Help:
        std::fputs(CliUsage().c_str(), stdout);
        return kExitDone;
    case SCliArguments::EAction::Version:
        std::printf("Kestrin %s\n", KESTRIN_VERSION);
        return kExitDone;
    case SCliArguments::EAction::Chips:
        std::fputs(ChipTable().c_str(), stdout);
        return kExitDone;
    case SCliArguments::EAction::Backups:
        return ListBackupsCommand();
    case SCliArguments::EAction::Ports:
        return ListPortsCommand(access, usb);
    default:
        return Run(parsed, access, usb);
    }
}

} // namespace

int RunKestrinCli(const std::vector<std::string>& args, const SDeviceAccess& access,
                  IUsbCalls* usb) {
    g_nOutputErrno = 0;
    std::string error;
    SCliArguments parsed;
    if (!ParseCliArguments(args, parsed, error)) {
        std::fprintf(stderr, "kestrin-cli: %s\nTry 'kestrin-cli --help' for more.\n",
                     error.c_str());
        return FinishOutput(kExitUsage, parsed.eAction);
    }
    return FinishOutput(Execute(parsed, access, usb), parsed.eAction);
}

// SPDX-License-Identifier: MIT
#include "ui/ProgrammerApp.h"

#include "files/FileMessages.h"
#include "ui/ChipChoice.h"
#include "ui/MessageBox.h"
#include "ui/PortChooserDlg.h"
#include "ui/ProgrammerDlg.h"
#include "ui/WindowAdvice.h"

#include <QMessageBox>
#include <QPushButton>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// What went wrong with the port, and the way on: the CH341As `boards` first,
// then the simulated chip; boards attached in their serial mode (`serial`,
// their USB paths) with their jumper's fix.
QString FirstRunOfferText(const std::string& portError, const std::vector<SPortOptions>& boards,
                          const std::vector<std::string>& serial) {
    std::string attached;
    for (const SPortOptions& board : boards) {
        attached += (attached.empty() ? "" : ", ") + ("CH341A " + board.strDevice);
    }
    const std::string ch341a =
        boards.empty() ? std::string()
        : boards.size() == 1
            ? "\n\nA CH341A USB programmer is attached (" + attached +
                  "): use it for the chip in its socket, and Kestrin opens it again at the next "
                  "start."
            : "\n\nCH341A USB programmers are attached (" + attached +
                  "): use one for the chip in its socket, and Kestrin opens it again at the next "
                  "start.";
    std::string jumper;
    for (const std::string& path : serial) {
        jumper += (jumper.empty() ? "" : ", ") + ("CH341A " + path);
    }
    if (!jumper.empty()) {
        jumper = "\n\nA CH341A is attached in its serial mode (" + jumper +
                 "), where Kestrin cannot use it: move its jumper to I2C/SPI and plug it in "
                 "again, then choose it in the window's Port menu (right click on the window).";
    }
    return QString::fromStdString(
        portError + ch341a + jumper +
        "\n\nTo try Kestrin without hardware, use the simulated chip: it starts erased and is "
        "not kept, and Kestrin opens it again at the next start. A chip on an I²C bus (a USB "
        "adapter, a board's I²C pins) or on another parallel port can then be chosen in the "
        "window's Port menu (right click on the window). Otherwise quit, set up the port as "
        "\"man kestrin\" describes, and start Kestrin again.");
}

// The chip of the family a chip file of `size` bytes suggests; null for none.
// When the chip file does not fit the chip the window started with, which
// the user did not name this time (it was remembered, or is the default),
// how to choose the file's chip in the Chip menu: in the window that opens
// next, or, when a port named at start (`bNamedAtStart`) ends the program
// here, in a window started without naming one; else `error`.
std::string ChipFileSizeAdvice(const SPortOptions& port, const SChipType& chip,
                               const std::string& error, bool bNamedAtStart) {
    std::error_code ec;
    if (port.eKind != SPortOptions::EKind::Simulated || port.strChipFile.empty() ||
        !std::filesystem::is_regular_file(port.strChipFile, ec)) {
        return error;
    }
    const std::uintmax_t size = std::filesystem::file_size(port.strChipFile, ec);
    if (ec || size == static_cast<std::uintmax_t>(chip.geometry.nSize)) {
        return error;
    }
    const std::string started =
        "Kestrin started with the " + ChipCaptionName(chip).toStdString() + " (" +
        GroupedNumber(chip.geometry.nSize) + " bytes), " +
        (IsChipRemembered() ? "the chip chosen last in its Chip menu" : "its default chip") +
        ". Kestrin has not used or changed the file.\n";
    const std::string holds = "The chip file " + port.strChipFile + " holds " +
                              GroupedNumber(static_cast<long long>(size)) + " bytes";
    const auto choose = [bNamedAtStart](const std::string& what) {
        return (bNamedAtStart
                    ? "Start Kestrin without naming a port, choose " + what + " in its Chip menu"
                    : "In the window: choose " + what + " in the Chip menu") +
               " (right click on the window), and Kestrin remembers it for the next start.";
    };
    if (const SChipType* fits = ChipOfSize(static_cast<long long>(size))) {
        return holds + ", the size of a " + fits->pszName + ", but " + started +
               choose(fits->pszName);
    }
    return holds + ", which is no chip's size, and " + started +
           "A chip file holds exactly its chip's size. " + choose("the chip");
}

// Asks which port to go on with: one of the CH341As `boards`, or the
// simulated chip (with `base`'s other options); none for Quit (or Escape).
std::optional<SPortOptions> OfferPorts(const std::string& portError, const SPortOptions& base,
                                       const std::vector<SPortOptions>& boards,
                                       const std::vector<std::string>& serial) {
    CMessageBox box(FirstRunOfferText(portError, boards, serial), QMessageBox::NoButton, nullptr);
    std::vector<std::pair<QPushButton*, SPortOptions>> offers;
    for (const SPortOptions& board : boards) {
        offers.emplace_back(
            box.addButton(QString::fromStdString("Use the CH341A " + board.strDevice),
                          QMessageBox::AcceptRole),
            board);
    }
    // The offer is of a chip that starts erased, not the remembered chip file.
    SPortOptions simulated = base;
    simulated.eKind = SPortOptions::EKind::Simulated;
    simulated.strChipFile.clear();
    offers.emplace_back(
        box.addButton(QStringLiteral("Use the Simulated Chip"), QMessageBox::AcceptRole),
        simulated);
    QPushButton* quit = box.addButton(QStringLiteral("Quit"), QMessageBox::RejectRole);
    box.setDefaultButton(offers.front().first);
    box.setEscapeButton(quit);
    box.exec();
    for (const auto& [button, port] : offers) {
        if (box.clickedButton() == button) {
            return port;
        }
    }
    return std::nullopt;
}

} // namespace

CProgrammerApp::CProgrammerApp(int& argc, char** argv) : QApplication(argc, argv) {
    // Lets desktops match the window to kestrin.desktop and its icon.
    setDesktopFileName(QStringLiteral("kestrin"));
}

int CProgrammerApp::InitInstance(const SCommandLine& commandLine, const SPortPlaces& places) {
    return RunProgrammerWindow(commandLine, places);
}

int RunProgrammerWindow(const SCommandLine& commandLine, const SPortPlaces& places) {
    // --chip chooses for this run only; otherwise the chip chosen last in the menu.
    const SChipType& chip = commandLine.pChip != nullptr ? *commandLine.pChip : RememberedChip();
    const int pins =
        chip.geometry.TakesAddressPins(commandLine.nAddressPins) ? commandLine.nAddressPins : 0;
    // The simulated chip's ORG pin is wired as the window takes its words.
    const int wordBits = RememberedWordChoice(chip).nWordBits;
    // A port option chooses for this run only; otherwise the port chosen last in the menu.
    SPortOptions port =
        commandLine.bPortChosen ? commandLine.port : RememberedPort(commandLine.port);
    // A port named at start ends the program when it fails, before any
    // window; otherwise Kestrin offers an attached CH341A or the simulated
    // chip, and the offer says how to try it.
    SPortAdvice advice = commandLine.bPortChosen ? StartupPortAdvice() : WindowPortAdvice();
    if (!commandLine.bPortChosen) {
        advice.strTrySimulate.clear();
    }
    SPortFault fault;
    std::unique_ptr<IPortSession> session;
    if (!commandLine.bPortChosen && !IsPortRemembered()) {
        // The first start: nothing to open yet, so the user picks from what
        // is attached, until a port chosen opens or the user cancels.
        while (!session) {
            const std::optional<SPortOptions> chosen =
                ChoosePort(nullptr, port, places, chip, nullptr);
            if (!chosen) {
                return 1;
            }
            session = OpenPort(*chosen, chip, pins, fault, places, wordBits);
            if (session) {
                port = *chosen;
            } else {
                ShowMessageBox(nullptr, QString::fromStdString(PortFaultText(fault, advice)));
            }
        }
        // Chosen like a port in the Port menu, so the next start opens it too.
        RememberPort(port);
    } else {
        session = OpenPort(port, chip, pins, fault, places, wordBits);
    }
    std::string error = PortFaultText(fault, advice);
    if (!session && commandLine.pChip == nullptr) {
        error = ChipFileSizeAdvice(port, chip, error, commandLine.bPortChosen);
    }
    if (!session && !commandLine.bPortChosen) {
        const SPortOptions base = port;
        std::vector<SPortOptions> boards = FindCh341as(port, places);
        const std::vector<std::string> serial = FindSerialModeCh341as(places);
        // Until a port opens or the user quits; a board that failed is not offered again.
        while (!session) {
            std::erase_if(boards,
                          [&port](const SPortOptions& board) { return SamePort(board, port); });
            const std::optional<SPortOptions> offered = OfferPorts(error, base, boards, serial);
            if (!offered) {
                return 1;
            }
            port = *offered;
            session = OpenPort(port, chip, pins, fault, places, wordBits);
            error = PortFaultText(fault, advice);
        }
        // Chosen like a port in the Port menu, so the next start opens it too.
        RememberPort(port);
    }
    if (!session) {
        ShowMessageBox(nullptr, QString::fromStdString(error));
        return 1;
    }
    CProgrammerDlg dialog(std::move(session), chip, pins, port, places);
    dialog.exec();
    return 0;
}

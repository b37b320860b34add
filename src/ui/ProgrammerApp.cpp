// SPDX-License-Identifier: MIT
#include "ui/ProgrammerApp.h"

#include "ui/ChipChoice.h"
#include "ui/MessageBox.h"
#include "ui/ProgrammerDlg.h"

#include <QMessageBox>
#include <QPushButton>

#include <sstream>
#include <utility>

namespace {

// What went wrong with the port, without the lines that suggest command-line
// options, and the way on.
QString SimulatedChipOfferText(const std::string& portError) {
    std::istringstream lines(portError);
    std::string text;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("--") == std::string::npos) {
            text += line + "\n";
        }
    }
    text += "\nTo try Kestrin without hardware, use the simulated chip: it starts erased and is "
            "not kept, and Kestrin opens it again at the next start. A chip on an I²C bus (a USB "
            "adapter, a board's I²C pins) or on another parallel port can then be chosen in "
            "the window's Port menu (right click on the window). Otherwise quit, set up the port "
            "as \"man kestrin\" describes, and start Kestrin again.";
    return QString::fromStdString(text);
}

// Asks whether to go on with the simulated chip; false for Quit (or Escape).
bool OfferSimulatedChip(const std::string& portError) {
    CMessageBox box(SimulatedChipOfferText(portError), QMessageBox::NoButton, nullptr);
    QPushButton* simulate =
        box.addButton(QStringLiteral("Use the Simulated Chip"), QMessageBox::AcceptRole);
    QPushButton* quit = box.addButton(QStringLiteral("Quit"), QMessageBox::RejectRole);
    box.setDefaultButton(simulate);
    box.setEscapeButton(quit);
    box.exec();
    return box.clickedButton() == simulate;
}

} // namespace

CProgrammerApp::CProgrammerApp(int& argc, char** argv) : QApplication(argc, argv) {
    // Lets desktops match the window to kestrin.desktop and its icon.
    setDesktopFileName(QStringLiteral("kestrin"));
}

int CProgrammerApp::InitInstance(const SCommandLine& commandLine) {
    return RunProgrammerWindow(commandLine);
}

int RunProgrammerWindow(const SCommandLine& commandLine, const SPortPlaces& places) {
    // --chip chooses for this run only; otherwise the chip chosen last in the menu.
    const SChipType& chip = commandLine.pChip != nullptr ? *commandLine.pChip : RememberedChip();
    const int pins =
        chip.geometry.TakesAddressPins(commandLine.nAddressPins) ? commandLine.nAddressPins : 0;
    // A port option chooses for this run only; otherwise the port chosen last in the menu.
    SPortOptions port =
        commandLine.portChosen ? commandLine.port : RememberedPort(commandLine.port);
    std::string error;
    std::unique_ptr<CPortSession> session = OpenPort(port, chip, pins, error, places);
    if (!session && !commandLine.portChosen) {
        if (!OfferSimulatedChip(error)) {
            return 1;
        }
        port.kind = SPortOptions::EKind::Simulated;
        session = OpenPort(port, chip, pins, error, places);
        // Chosen like a port in the Port menu, so the next start opens it too.
        if (session) {
            RememberPort(port);
        }
    }
    if (!session) {
        ShowMessageBox(nullptr, QString::fromStdString(error));
        return 1;
    }
    CProgrammerDlg dialog(std::move(session), chip, pins, port, places);
    dialog.exec();
    return 0;
}

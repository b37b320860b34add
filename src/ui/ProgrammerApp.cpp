// SPDX-License-Identifier: MIT
#include "ui/ProgrammerApp.h"

#include "port/PortSession.h"
#include "sim/SimulatedSession.h"
#include "ui/ChipChoice.h"
#include "ui/MessageBox.h"
#include "ui/ProgrammerDlg.h"

#include <QMessageBox>
#include <QPushButton>

#include <sstream>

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
            "not kept. Otherwise quit, set up the port as \"man kestrin\" describes, and start "
            "Kestrin again.";
    return QString::fromStdString(text);
}

// Asks whether to go on with the simulated chip; false for Quit (or Escape).
bool OfferSimulatedChip(const std::string& portError) {
    QMessageBox box(QMessageBox::NoIcon, MessageBoxCaption(), SimulatedChipOfferText(portError),
                    QMessageBox::NoButton);
    box.setTextFormat(Qt::PlainText);
    QPushButton* simulate =
        box.addButton(QStringLiteral("Use the Simulated Chip"), QMessageBox::AcceptRole);
    QPushButton* quit = box.addButton(QStringLiteral("Quit"), QMessageBox::RejectRole);
    box.setDefaultButton(simulate);
    box.setEscapeButton(quit);
    box.exec();
    return box.clickedButton() == simulate;
}

// The port the options name, the simulated chip (that chip, at those pins) included.
std::unique_ptr<CPortSession> OpenSession(const SPortOptions& options, const SChipType& chip,
                                          int pins, std::string& error) {
    return OpenPortSession(options, chip.geometry, pins, error, [&](std::string& simError) {
        return CSimulatedSession::Open(options.chipFile, chip.geometry, pins, simError);
    });
}

} // namespace

CProgrammerApp::CProgrammerApp(int& argc, char** argv) : QApplication(argc, argv) {
    // Lets desktops match the window to kestrin.desktop and its icon.
    setDesktopFileName(QStringLiteral("kestrin"));
}

int CProgrammerApp::InitInstance(const SCommandLine& commandLine) {
    return RunProgrammerWindow(commandLine);
}

int RunProgrammerWindow(const SCommandLine& commandLine) {
    // --chip chooses for this run only; otherwise the chip chosen last in the menu.
    const SChipType& chip = commandLine.pChip != nullptr ? *commandLine.pChip : RememberedChip();
    const int pins =
        chip.geometry.TakesAddressPins(commandLine.nAddressPins) ? commandLine.nAddressPins : 0;
    std::string error;
    std::unique_ptr<CPortSession> session = OpenSession(commandLine.port, chip, pins, error);
    if (!session && !commandLine.portChosen) {
        if (!OfferSimulatedChip(error)) {
            return 1;
        }
        SPortOptions simulated;
        simulated.kind = SPortOptions::EKind::Simulated;
        session = OpenSession(simulated, chip, pins, error);
    }
    if (!session) {
        ShowMessageBox(nullptr, QString::fromStdString(error));
        return 1;
    }
    CProgrammerDlg dialog(*session, chip, pins);
    dialog.exec();
    return 0;
}

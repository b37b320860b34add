#include "ui/ProgrammerApp.h"

#include "port/PortSession.h"
#include "sim/SimulatedSession.h"
#include "ui/MessageBox.h"
#include "ui/ProgrammerDlg.h"

CProgrammerApp::CProgrammerApp(int& argc, char** argv) : QApplication(argc, argv) {
    // Lets desktops match the window to kestrin.desktop and its icon.
    setDesktopFileName(QStringLiteral("kestrin"));
}

int CProgrammerApp::InitInstance(const SPortOptions& options) {
    std::string error;
    const std::unique_ptr<CPortSession> session =
        OpenPortSession(options, error, [&options](std::string& simError) {
            return CSimulatedSession::Open(options.chipFile, SChipGeometry{}, 0, simError);
        });
    if (!session) {
        ShowMessageBox(nullptr, QString::fromStdString(error));
        return 1;
    }
    CProgrammerDlg dialog(*session);
    dialog.exec();
    return 0;
}

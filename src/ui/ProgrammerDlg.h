// SPDX-License-Identifier: MIT
#pragma once

#include "core/ChipProgrammer.h"
#include "ui/DialogUnits.h"

#include <QDialog>
#include <QIcon>

#include <functional>
#include <string>
#include <vector>

class CPortSession;
class QMenu;
class QProgressBar;
class QPushButton;

// The main window: six command buttons and the progress bar. It owns the core
// and is the sink the core reports through. Commands run on this window's
// thread and block it until they return.
class CProgrammerDlg : public QDialog, public IOperationSink {
    Q_OBJECT
public:
    // `session` is the port the commands drive; it must outlive the window.
    // `chip` is the chip on it, wired to `nAddressPins`.
    explicit CProgrammerDlg(CPortSession& session, const SChipType& chip = DefaultChipType(),
                            int nAddressPins = 0);

    void ResetProgress() override;
    void StepProgress() override;
    void ShowMessage(const std::string& text) override;

    // A command chosen from the window menu; the low four bits of `nID` are
    // the system's and ignored.
    void OnSysCommand(unsigned nID);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void CreateControls();
    QPushButton* AddButton(const char* name, const char* text, const QRect& units,
                           void (CProgrammerDlg::*handler)());
    void OnInitDialog();
    void AppendAboutToSystemMenu();
    void AppendChipMenu();
    // A chip chosen in the Chip menu: the port gets it (the simulated one
    // puts it in), the core addresses it, the caption names it, and it is
    // remembered. The image stays.
    void OnChooseChip(const SChipType& chip);
    void UpdateCaption();
    void ShowSystemMenu(const QPoint& globalPos);

    void OnRead();
    void OnOpenFile();
    void OnSaveFile();
    void OnWrite();
    void OnVerify();
    void OnAbout();
    // Runs one core command, then shows its messages, or the port's own when
    // the port failed meanwhile.
    void RunCommand(const std::function<void()>& command);

    CPortSession& m_session;
    SDialogBaseUnits m_base;
    CChipProgrammer m_programmer;
    QIcon m_icon;
    QPushButton* m_pRead = nullptr;
    QProgressBar* m_pProgress = nullptr;
    QMenu* m_pSystemMenu = nullptr;
    QMenu* m_pChipMenu = nullptr;
    int m_nAddressPins = 0;
    bool m_bHoldMessages = false;
    std::vector<std::string> m_heldMessages;
};

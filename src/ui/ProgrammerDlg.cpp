// SPDX-License-Identifier: MIT
#include "ui/ProgrammerDlg.h"

#include "bus/PortSession.h"
#include "files/Backups.h"
#include "files/ImageFile.h"
#include "port/BackupPlace.h"
#include "port/ExitSignals.h"
#include "ui/AboutDlg.h"
#include "ui/ChipChoice.h"
#include "ui/DialogFont.h"
#include "ui/FileDialogs.h"
#include "ui/MessageBox.h"
#include "ui/Resource.h"
#include "ui/Resources.h"
#include "ui/WindowAdvice.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

namespace {

QString Caption(const IPortSession& session, const SChipType& chip) {
    return QStringLiteral("Kestrin EEPROM Programmer - %1 (%2)")
        .arg(QString::fromStdString(session.Description()), ChipCaptionName(chip));
}

// File names go to the core in the file system's own encoding.
std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

} // namespace

CProgrammerDlg::CProgrammerDlg(std::unique_ptr<IPortSession> session, const SChipType& chip,
                               int nAddressPins, const SPortOptions& port, SPortPlaces places)
    // A main window, not a transient dialog, so the task bar lists it.
    : QDialog(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_pSession(std::move(session)), m_port(OpenedPort(port, *m_pSession)), m_startPort(m_port),
      m_places(std::move(places)), m_leave(port.bAllowSystemBus), m_base{},
      m_programmer(*m_pSession, *this), m_icon(LoadResourceIcon(IDR_MAINFRAME)),
      m_nAddressPins(nAddressPins) {
    setObjectName(QStringLiteral("IDD_MAIN_DIALOG"));
    m_programmer.SelectChip(chip, nAddressPins);
    m_programmer.SetStopRequest(ExitSignalKept);
    UpdateCaption();
    setFont(DialogFont());
    m_base = MeasureDialogBaseUnits(font());
    setFixedSize(DialogSizeToPixels({245, 135}, m_base));
    move(screen()->availableGeometry().center() - rect().center());
    CreateControls();
    OnInitDialog();
}

// The controls in the order of the dialog template, which is also the tab order.
void CProgrammerDlg::CreateControls() {
    m_pRead = AddButton("IDC_READ", "Read", {95, 44, 54, 14}, &CProgrammerDlg::OnRead);
    AddButton("IDC_OPEN_FILE", "Open File", {19, 20, 54, 14}, &CProgrammerDlg::OnOpenFile);
    AddButton("IDC_SAVE_FILE", "Save File", {95, 20, 54, 14}, &CProgrammerDlg::OnSaveFile);
    AddButton("IDC_WRITE", "Write", {19, 44, 54, 14}, &CProgrammerDlg::OnWrite);
    AddButton("IDC_VERIFY", "Verify", {171, 20, 54, 14}, &CProgrammerDlg::OnVerify);
    AddButton("IDC_ABOUT", "About", {171, 44, 54, 14}, &CProgrammerDlg::OnAbout);

    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName(QStringLiteral("IDC_PROGRESS"));
    m_pProgress->setGeometry(DialogRectToPixels({7, 106, 231, 15}, m_base));
    m_pProgress->setTextVisible(false);

    m_pSystemMenu = new QMenu(this);
    m_pSystemMenu->setObjectName(QStringLiteral("systemMenu"));
}

QPushButton* CProgrammerDlg::AddButton(const char* name, const char* text, const QRect& units,
                                       void (CProgrammerDlg::*handler)()) {
    auto* button = new QPushButton(QString::fromLatin1(text), this);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(DialogRectToPixels(units, m_base));
    // No button is the default, not even the focused one: Enter is handled in keyPressEvent.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, handler);
    return button;
}

void CProgrammerDlg::OnInitDialog() {
    AppendChipMenu();
    AppendPortMenu();
    AppendBackupItem();
    AppendAboutToSystemMenu();
    setWindowIcon(m_icon);
    m_pProgress->setRange(0, kProgressSteps);
    m_pProgress->setValue(0);
    RunCommand([this] { m_programmer.Initialise(); });
    m_pRead->setFocus();
}

// The window manager owns the real window menu; this context menu stands in for it.
void CProgrammerDlg::AppendAboutToSystemMenu() {
    const QString text = LoadResourceString(IDS_ABOUTBOX);
    if (text.isEmpty()) {
        return;
    }
    m_pSystemMenu->addSeparator();
    m_pSystemMenu->addAction(text)->setData(IDM_ABOUTBOX);
}

void CProgrammerDlg::AppendChipMenu() {
    m_pChipMenu = m_pSystemMenu->addMenu(QStringLiteral("&Chip"));
    m_pChipMenu->setObjectName(QStringLiteral("chipMenu"));
    auto* group = new QActionGroup(m_pChipMenu);
    for (const SChipType& chip : ChipTypes()) {
        QAction* action = m_pChipMenu->addAction(QString::fromLatin1(chip.pszName));
        action->setCheckable(true);
        action->setChecked(&chip == &m_programmer.Chip());
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, &chip] { OnChooseChip(chip); });
    }
}

void CProgrammerDlg::OnChooseChip(const SChipType& chip) {
    // Pins the new chip uses for its block fall back to 0.
    const int pins = chip.geometry.TakesAddressPins(m_nAddressPins) ? m_nAddressPins : 0;
    const SPortFault fault = m_pSession->SelectChip(chip.geometry, pins);
    if (!fault) {
        m_programmer.SelectChip(chip, pins);
        RememberChip(chip);
        UpdateCaption();
    } else {
        ShowMessage(WindowPortFaultText(fault));
    }
    for (QAction* action : m_pChipMenu->actions()) {
        action->setChecked(action->text() == QString::fromLatin1(m_programmer.Chip().pszName));
    }
}

void CProgrammerDlg::AppendPortMenu() {
    m_pPortMenu = m_pSystemMenu->addMenu(QStringLiteral("&Port"));
    m_pPortMenu->setObjectName(QStringLiteral("portMenu"));
    m_pPortGroup = new QActionGroup(m_pPortMenu);
    connect(m_pPortMenu, &QMenu::aboutToShow, this, &CProgrammerDlg::FillPortMenu);
}

void CProgrammerDlg::FillPortMenu() {
    m_pPortMenu->clear();
    std::vector<SPortItem> items = FindPorts(m_port, m_places);
    // A port given on the command line, or chosen before, that the scan did not find.
    for (const SPortOptions* known : {&m_startPort, &m_port}) {
        const bool bFound = std::any_of(items.begin(), items.end(), [&](const SPortItem& item) {
            return SamePort(item.options, *known);
        });
        if (!bFound) {
            items.insert(items.end() - 1, {*known, PortMenuText(*known, m_places)});
        }
    }
    for (const SPortItem& item : items) {
        QAction* action = m_pPortMenu->addAction(item.strText);
        action->setEnabled(item.bEnabled);
        action->setCheckable(true);
        action->setChecked(SamePort(item.options, m_port));
        m_pPortGroup->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, port = item.options] { OnChoosePort(port); });
    }
}

void CProgrammerDlg::OnChoosePort(const SPortOptions& port) {
    if (SamePort(port, m_port)) {
        return;
    }
    SPortFault fault;
    std::unique_ptr<IPortSession> session =
        OpenPort(port, m_programmer.Chip(), m_programmer.AddressPins(), fault, m_places);
    if (!session) {
        ShowMessage(WindowPortFaultText(fault));
        return;
    }
    // The core lets go of the old port before it is closed.
    m_programmer.Connect(*session);
    m_pSession = std::move(session);
    m_port = port;
    m_leave = CBusLeave(port.bAllowSystemBus);
    RememberPort(port);
    UpdateCaption();
}

void CProgrammerDlg::AppendBackupItem() {
    QAction* item = m_pSystemMenu->addAction(QStringLiteral("Back up the chip before each Write"));
    item->setObjectName(QStringLiteral("backupItem"));
    item->setCheckable(true);
    item->setChecked(RememberedBackupBeforeWrite());
    OnBackupBeforeWrite(item->isChecked());
    connect(item, &QAction::toggled, this, [this](bool bOn) {
        RememberBackupBeforeWrite(bOn);
        OnBackupBeforeWrite(bOn);
    });
}

void CProgrammerDlg::OnBackupBeforeWrite(bool bOn) {
    // Off, Write reads nothing before its first page, as it always has.
    m_programmer.SetKeepOldContents(
        bOn ? std::function([this](std::span<const uint8_t> old) { return KeepBackup(old); })
            : nullptr);
}

std::string CProgrammerDlg::KeepBackup(std::span<const uint8_t> old) {
    // A parallel port that failed during the read returned idle lines, not
    // the chip's contents: that is no backup, and the chip is left alone.
    if (const SPortFault fault = m_pSession->FinishCommand()) {
        return WindowPortFaultText(fault);
    }
    const SBackupSaved saved = SaveChipBackup(m_programmer.Chip().pszName, m_port, old);
    if (!saved.strMessage.empty()) {
        return "The chip was not written: its old contents could not be kept as a backup.\n" +
               saved.strMessage +
               "\nTo write without a backup, turn off \"Back up the chip before each Write\" in "
               "the window menu.";
    }
    m_strBackupNote = "Backup of the old contents: " + saved.strPath;
    for (const std::string& note : saved.notes) {
        m_strBackupNote += "\n" + note;
    }
    return "";
}

bool CProgrammerDlg::ConfirmSystemBus(EChipAccess access) {
    if (const EBusRisk risk = m_leave.Lacking(*m_pSession, access); risk != EBusRisk::None) {
        if (!AskYesNo(this, QString::fromStdString(BusRiskQuestion(*m_pSession, risk)))) {
            return false;
        }
        m_leave.Grant(risk);
    }
    m_leave.Apply(*m_pSession);
    return true;
}

void CProgrammerDlg::RunOnChip(EChipAccess access, const std::function<void()>& command) {
    bool bStopped = true;
    while (bStopped && ConfirmSystemBus(access)) {
        // A termination signal during a Write lets the page in progress
        // finish; once the Write has said what the chip holds (and a chip file
        // is saved), the program ends with the signal's status. The question
        // before it is not covered: a signal there ends the program at once.
        std::optional<CDeferredExitSignals> deferred;
        if (access == EChipAccess::Write) {
            deferred.emplace();
        }
        RunCommand([&] {
            command();
            // A read the adapter turns out to split stops before sending
            // anything: then the question comes, not what the core said.
            bStopped = m_leave.Lacking(*m_pSession, access) != EBusRisk::None;
            if (bStopped) {
                m_heldMessages.clear();
            }
        });
    }
}

void CProgrammerDlg::UpdateCaption() {
    setWindowTitle(Caption(*m_pSession, m_programmer.Chip()));
}

void CProgrammerDlg::ShowSystemMenu(const QPoint& globalPos) {
    if (m_pSystemMenu->actions().isEmpty()) {
        return;
    }
    if (const QAction* chosen = m_pSystemMenu->exec(globalPos)) {
        OnSysCommand(chosen->data().toUInt());
    }
}

// Move, close and the rest belong to the window manager; only About is ours.
void CProgrammerDlg::OnSysCommand(unsigned nID) {
    if ((nID & kSysCommandMask) == IDM_ABOUTBOX) {
        OnAbout();
    }
}

void CProgrammerDlg::contextMenuEvent(QContextMenuEvent* event) {
    ShowSystemMenu(event->globalPos());
}

void CProgrammerDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter clicks the focused button; without one it is OK, which ends the program.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            button->click();
        } else {
            accept();
        }
        return;
    case Qt::Key_Menu:
    case Qt::Key_F10:
        // The keyboard's ways to a context menu: the Menu key and Shift+F10.
        if (event->key() == Qt::Key_Menu || event->modifiers() == Qt::ShiftModifier) {
            const QWidget* focus = focusWidget() ? focusWidget() : this;
            ShowSystemMenu(focus->mapToGlobal(focus->rect().center()));
            return;
        }
        break;
    default:
        break;
    }
    QDialog::keyPressEvent(event);
}

void CProgrammerDlg::ResetProgress() {
    m_pProgress->setValue(0);
    m_pProgress->repaint();
}

// The command holds the thread, so the bar is painted now, not when the event loop returns.
void CProgrammerDlg::StepProgress() {
    m_pProgress->setValue(m_pProgress->value() + 1);
    m_pProgress->repaint();
}

void CProgrammerDlg::ShowMessage(const std::string& text) {
    if (m_bHoldMessages) {
        m_heldMessages.push_back(text);
        return;
    }
    ShowMessageBox(this, QString::fromStdString(text));
}

// The core returns as soon as it has something to say, so its message can wait
// until the port has been asked whether it failed meanwhile: then the core's
// conclusion (no chip, a mismatch) came from a dead port, and only the port's
// own message is true.
void CProgrammerDlg::RunCommand(const std::function<void()>& command) {
    m_bHoldMessages = true;
    command();
    m_bHoldMessages = false;
    std::vector<std::string> messages = std::exchange(m_heldMessages, {});
    if (const SPortFault fault = m_pSession->FinishCommand()) {
        messages = {WindowPortFaultText(fault)};
    }
    // A termination signal stopped a Write: the program ends as soon as the
    // Write returns, so what it says goes where a box would not wait for it.
    if (ExitSignalKept()) {
        // Only a Write keeps a signal, and one that ended well says nothing.
        if (messages.empty()) {
            messages = {"Interrupted after the Write ended: the chip is written and verified."};
        }
        for (const std::string& text : messages) {
            std::fprintf(stderr, "%s\n", text.c_str());
        }
        return;
    }
    for (const std::string& text : messages) {
        ShowMessage(text);
    }
}

void CProgrammerDlg::OnRead() {
    RunOnChip(EChipAccess::Read, [this] { m_programmer.ReadChip(); });
}

void CProgrammerDlg::OnOpenFile() {
    const QString path = AskOpenFilePath(this);
    if (path.isEmpty()) {
        return;
    }
    const std::string local = LocalPath(path);
    RunCommand([&] { m_programmer.OpenFile(local, ExtensionOf(local)); });
}

void CProgrammerDlg::OnSaveFile() {
    const QString path = AskSaveFilePath(this);
    if (path.isEmpty()) {
        return;
    }
    const std::string local = LocalPath(path);
    RunCommand([&] { m_programmer.SaveFile(local, ExtensionOf(local)); });
}

void CProgrammerDlg::OnWrite() {
    RunOnChip(EChipAccess::Write, [this] {
        m_strBackupNote.clear();
        m_programmer.ProgramChip();
        // After whatever the Write said, so it is the last box.
        if (!m_strBackupNote.empty()) {
            ShowMessage(m_strBackupNote);
        }
    });
}

void CProgrammerDlg::OnVerify() {
    // Verify reads as Read does, from a word address written first.
    RunOnChip(EChipAccess::Read, [this] { m_programmer.VerifyChip(); });
}

void CProgrammerDlg::OnAbout() {
    CAboutDlg about(this);
    about.exec();
}

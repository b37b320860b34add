// SPDX-License-Identifier: MIT
#pragma once

#include "core/BusRisk.h"
#include "core/ChipProgrammer.h"
#include "core/ImageEdits.h"
#include "core/Messages.h"
#include "run/CommandRunner.h"
#include "ui/ChipChoice.h"
#include "ui/DialogUnits.h"
#include "ui/ImageWindow.h"
#include "ui/PortChoice.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QIcon>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class CImageWindow;
class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;

// The main window: six command buttons, the progress bar, and between them a
// line naming the chip, the port and the file, whose links open the Chip and
// Port menus and the Image window. It owns the port and the core and is the
// sink the core reports through. Commands run on this window's thread and
// block it until they return.
class CProgrammerDlg : public QDialog, public IOperationSink {
    Q_OBJECT
public:
    // `session` is the port the commands drive, opened as `port` says, with
    // `chip` on it wired to `nAddressPins`, a Microwire chip's ORG pin as
    // RememberedWordChoice(chip) says; the window owns it, and closes it
    // when it moves to another port. The ports of its Port menu are looked
    // for and opened in `places`, with `port`'s transfer, system-bus
    // permission and chip file.
    explicit CProgrammerDlg(std::unique_ptr<IPortSession> session,
                            const SChipType& chip = DefaultChipType(), int nAddressPins = 0,
                            const SPortOptions& port = {}, SPortPlaces places = {});
    ~CProgrammerDlg() override;

    void ResetProgress() override;
    void StepProgress() override;
    void ShowMessage(const std::string& text) override;

    // A command chosen from the window menu; the low four bits of `nID` are
    // the system's and ignored.
    void OnSysCommand(unsigned nID);

    // The Image window, shown and raised; created the first time.
    CImageWindow& ShowImageWindow();
    // True while the image holds edits not saved to a file.
    bool ImageModified() const;

    // Escape, the close box and OK: with edits no file holds, asks first.
    void done(int result) override;

    // "Choose Port..." at the end of the Port menu: lists the ports attached
    // in "Choose Port", and moves to the one chosen as the Port menu does.
    void ChoosePortFromList();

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
    // The chip in use checked, and the chips the port cannot carry disabled;
    // the chip's organisation checked and its byte order, each enabled
    // where the chip takes a choice.
    void UpdateChipMenu();
    // The workbench's chip row shows the chip, its settings and the port.
    void UpdateChipRow();
    // A chip chosen in the Chip menu: the port gets it (the simulated one
    // puts it in), the core addresses it, the caption names it, and it is
    // remembered. The image stays.
    void OnChooseChip(const SChipType& chip);
    // The same with the chip's words taken as `words` says, which the port
    // wires the ORG pin for.
    // `pins`: the address pins to wire it to; none given, the window's own.
    void ChooseChip(const SChipType& chip, const SWordChoice& words,
                    std::optional<int> pins = std::nullopt);
    // "Detect..." in the Chip menu: reads which chips answer on the port and
    // shows them; one chip it names can be taken for the chip in use.
    void OnDetect();
    // The core takes the chip's words as `choice` says.
    void SetWordChoice(const SWordChoice& choice);
    // How the core takes them now.
    SWordChoice WordChoice() const {
        return {m_programmer.ChosenOrganisation(), m_programmer.SwapBytes()};
    }
    // An organisation chosen in the Organisation submenu: the port gets the
    // chip again (the simulated one wires its ORG pin so), the core takes
    // it, and it is remembered. Byte swapping goes off for 8-bit words.
    void OnChooseOrganisation(int nWordBits);
    // "Swap Bytes of 16-bit Words" turned on or off: the image and the files
    // hold each word low byte first; remembered.
    void OnSwapBytes(bool bOn);
    void AppendPortMenu();
    // The item that turns backups before each Write on and off, as remembered.
    void AppendBackupItem();
    // On: each Write first reads the chip and keeps its contents as a backup.
    void OnBackupBeforeWrite(bool bOn);
    // Each Write keeps the chip's old contents as a backup; the refusal,
    // when it cannot, stops the Write before the chip is touched, and ends
    // with `without`, how to go on.
    void KeepBackups(const std::string& without);
    // Lists the ports there are now, the one in use checked: adapters come and go.
    void FillPortMenu();
    // A port chosen in the Port menu: opened for the chip in use, the core
    // moved onto it with its image, the old port closed, and the choice
    // remembered. When it does not open, the old port stays.
    void OnChoosePort(const SPortOptions& port);
    // Runs a command that reaches the chip, once the user has given leave for
    // what it does on this port: asks for each risk it takes on a bus that
    // also carries the computer's own EEPROMs until the user says Yes to it
    // once on this port (a Yes to writing covers reads), and asks again, and
    // runs it again, when a read turns out to need more leave than it had.
    // `ran` sees the outcome before it is shown. True when it ran and said nothing.
    // `bAnyChip`: a command that reads the port whatever chip is chosen
    // (detection), which the port's families never refuse.
    bool RunOnChip(EChipAccess access, const std::function<void()>& command,
                   const std::function<void(const SCommandOutcome&)>& ran = {},
                   bool bAnyChip = false);
    void UpdateCaption();
    // The line under the buttons: chip, port, file and the Image link, or
    // what the last command did, until the next one begins.
    void UpdateStatusLine();
    void ShowSuccess(const QString& text);
    // `name` the command's, as the log names it.
    void BeginCommand(const QString& name);
    // A line of the log: the time, the command, chip and port, and `text`.
    void Log(const QString& text);
    // The workbench's progress: bytes done of the command's, and time left.
    void ShowWorkProgress();
    // Where a command's boxes and file dialogs open: over the workbench for
    // its own commands, over this window for the rest.
    QWidget* BoxOwner();
    // The workbench's commands, each as its toolbar names it.
    void OnWorkbenchCommand(EWorkbenchCommand eCommand);
    void OnWorkbenchCompare();
    // Runs one of the workbench's commands on `nBytes` of the chip: while it
    // runs only Stop takes a click, between pages.
    void RunFromWorkbench(int nBytes, const std::function<void()>& command);
    // Paste or Fill: one step of the edits.
    void OnBytesRequested(int address, const QByteArray& bytes);
    void OnReadWholeChip();
    // Programs the image as shown, as kestrin-cli writes a file.
    void OnWriteImage();
    // 0xFF over the chip, after a backup; the image stays.
    void OnErase();
    void OnBlankCheck();
    // Save (`bAs` false: to the file Write writes, when the image is its)
    // or Save As: the file saved becomes the one Write writes.
    void OnWorkbenchSave(bool bAs);
    // The name of the file Write writes, or "no file".
    QString WriteFileName() const;
    void OnStatusLink(const QString& link);
    // The Image window shows the image as it is now, what the file or the
    // chip gave marked, and the differences found last.
    void RefreshImageView();
    // The Image window lets go of the image's old memory and shows it as it
    // is now: its bytes, marks and checksums.
    void ShowImageInWindow();
    // The Image window's cursor to the first difference marked, if any.
    void GoToFirstDifference();
    // A byte typed in the Image window goes into the image, one step of its edits.
    void OnByteEdited(int address, uint8_t value, EEditJoin eJoin);
    // Undo (or Redo, `bRedo`) of the Image window: the image as the step
    // before (or after) left it, the cursor where it changed.
    void OnUndo(bool bRedo);
    // After the edits changed the image: the window, caption and line show it.
    void EditsChanged();
    void OnCompareWithChip();
    // Before a command replaces the image: false when the user keeps the
    // unsaved edits. `act` names the command on its button.
    bool DiscardEditsFor(const QString& act);
    // Before a Write with edits: the image as shown, the file as saved (the
    // Write of old, which reloads it), or nothing.
    enum class EEditedWrite { Edited, Saved, Cancel };
    EEditedWrite AskHowToWriteEdits();
    // Programs the image as shown, as kestrin-cli writes a file: reads the
    // chip, keeps it as a backup, writes the pages that differ, verifies.
    // `bPadded`: 0xFF past the data, as the workbench's Write Image writes
    // it, and the image as it was afterwards; else the image as it is.
    void WriteEditedImage(bool bPadded);
    // What the edited image's Write did, as the line and kestrin-cli say it.
    QString EditedWriteSummary() const;
    // For the end of the line: what a Write (`bWrite`) did to the chip's
    // block protection, or the protection a read saw; empty for none.
    QString ProtectionSummary(bool bWrite) const;
    // For the end of the line, on a Microwire chip: how the last command
    // found its words and how the image holds them, as kestrin-cli ends its
    // summaries ("; 93C66, 16-bit words, high byte first"); else empty.
    QString WordsSummary() const;
    // Ending on a signal: what the Write did and `messages`, on standard error.
    void SayOnStandardError(const std::vector<std::string>& messages) const;
    // The image is now what a file or the chip (`bFromChip`) gave: no edits,
    // and `supplied` marks the bytes that came from there.
    void ImageReplaced(std::vector<bool> supplied, bool bFromChip);
    // Runs a core command that may load a new image; true when it did, and
    // the Image window then shows it, as a file gave it (or the chip, for `bRead`).
    bool RunLoading(bool bRead, const std::function<bool()>& run);
    // The image as it is now is the one without edits: what undoing every
    // edit comes back to.
    void MarkImageClean();
    void ShowSystemMenu(const QPoint& globalPos);

    void OnRead();
    void OnOpenFile();
    void OnSaveFile();
    void OnWrite();
    void OnVerify();
    void OnAbout();
    // Runs one core command on the image or a file, then shows what it said.
    // True when it said nothing.
    bool RunCommand(const std::function<void()>& command);
    // Shows a command's messages, or the port's own when the port failed
    // meanwhile, then where the Write's backup went. True when it showed nothing.
    bool ShowOutcome(const SCommandOutcome& outcome);

    std::unique_ptr<IPortSession> m_pSession;
    SPortOptions m_port;
    // The port the window started on, offered even when no scan finds it.
    SPortOptions m_startPort;
    SPortPlaces m_places;
    SDialogBaseUnits m_base;
    CCommandRunner m_runner;
    CChipProgrammer& m_programmer;
    QIcon m_icon;
    QPushButton* m_pRead = nullptr;
    QProgressBar* m_pProgress = nullptr;
    QLabel* m_pStatusLine = nullptr;
    QString m_strSuccess;
    CImageWindow* m_pImageWindow = nullptr;
    // The edits against the last file, Read or save of the file Write
    // writes, and the marks of the bytes a file or the chip gave.
    CImageEdits m_edits{m_runner.Programmer()};
    bool m_bImageFromChip = false;
    // The file the image came from (opened, reloaded by Write, or saved by
    // the workbench's Save As); empty after a Read.
    std::string m_strImageFile;
    // Where Save File last put the edits, when not in the file Write writes;
    // empty once they change again or no edit is left.
    QString m_strEditsSavedTo;
    // "Back up the chip before each Write", as the window menu has it.
    bool m_bBackupBeforeWrite = false;
    // While a Write's boxes show: a kept signal closes them and ends the program.
    bool m_bBoxesEndOnSignal = false;
    // Set by ShowOutcome: the port failed, or a termination signal came.
    bool m_bPortFailed = false;
    // The differences to highlight: where Verify stopped, or what Compare found.
    std::vector<SByteDifference> m_differences;
    QMenu* m_pSystemMenu = nullptr;
    QMenu* m_pChipMenu = nullptr;
    QMenu* m_pOrganisationMenu = nullptr;
    // The Organisation submenu's items, in its order.
    std::vector<QAction*> m_organisationItems;
    QAction* m_pSwapItem = nullptr;
    QMenu* m_pPortMenu = nullptr;
    QActionGroup* m_pPortGroup = nullptr;
    int m_nAddressPins = 0;
    // What the Write in progress did, once it ended well: kept for standard
    // error when a signal ends the program before the line can say it.
    std::string m_strWriteSummary;
    // The command in progress or last, as the log names it, and the log.
    QString m_strCommand;
    QStringList m_log;
    // While a workbench command runs: its bytes, its phase's start, and Stop.
    bool m_bWorkbenchRunning = false;
    // While one of the workbench's commands is being run, boxes included.
    bool m_bFromWorkbench = false;
    bool m_bStopRequested = false;
    int m_nWorkBytes = 0;
    QElapsedTimer m_workTime;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "core/Messages.h"
#include "ui/ChipChooser.h"
#include "ui/HexView.h"

#include <QByteArray>
#include <QMainWindow>

#include <span>
#include <vector>

class QAction;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

// The workbench's commands that its owner runs on the chip and on files.
enum class EWorkbenchCommand {
    Open,
    Save,
    SaveAs,
    ReadWholeChip,
    WriteImage,
    VerifyImage,
    Erase,
    BlankCheck,
    Detect,
    ChoosePort,
};

// The window "Image", the workbench: the image in a CHexView, the chip
// commands in a toolbar and menus, beside it the list of differences a
// compare found and the checksums, under it the log, and in the status bar
// the cursor, the progress and Stop. A child of the main dialog with a
// window's flags, not a top-level window: the dialog runs its own modal
// loop, which would block another top-level window. Not modal. It runs no
// command itself: it asks its owner, which shows the outcome here.
class CImageWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit CImageWindow(QWidget* parent);
    ~CImageWindow() override;

    CHexView& View();
    // The row above the image: the chip, its settings and the port.
    CChipChooser& ChipRow();
    // The side list of differences: each row address, chip byte, image byte
    // (hex); clicking a row goes there; the view highlights them all. Empty
    // clears the list and the highlights.
    void SetDifferences(const std::vector<SByteDifference>& differences);
    // The Edit menu's Undo and Redo: enabled, naming where the step they
    // would take changed the image, or disabled for -1.
    void SetUndoState(int undoAddress, int redoAddress);
    // Shows the image (not owned: the caller keeps it alive and calls this
    // again whenever it moves or changes) up to the chip's `nChipSize`, the
    // bytes a file or the chip gave marked in `supplied`, with the checksums
    // of its `nDataLen` bytes of data and of the whole chip as Write Image
    // writes it. Both the view and the checksums let go of the old bytes at
    // once, so nothing reads memory the image has left.
    void ShowImage(std::span<const uint8_t> image, int nChipSize, int nDataLen,
                   std::vector<bool> supplied);

    // The differences, a row each: address, chip, image.
    QTreeWidget& DifferenceList();
    // The line under the view: what find came to, how many differences.
    QString StatusText() const;
    void ShowStatus(const QString& text);
    // The checksums as the field shows them, and the log's text.
    QString ChecksumsText() const;
    QString LogText() const;
    void AppendLog(const QString& entry);
    // What the cursor readout says.
    QString CursorReadout() const;

    // While a command runs: every command disabled but Stop, which is on.
    void SetBusy(bool bBusy);
    bool Busy() const { return m_bBusy; }
    // The toolbar's Stop button, the one control a running command leaves.
    QWidget* StopButton() const;
    // The progress of the command running: `done` of `total` bytes, and
    // what is left to say ("about 20 s left").
    void ShowProgress(int done, int total, const QString& left);

signals:
    // The window's "Compare with Chip" command (button and menu/shortcut).
    void CompareRequested();
    // Undo or Redo, from the Edit menu or the view's keys.
    void UndoRequested();
    void RedoRequested();
    void CommandRequested(EWorkbenchCommand eCommand);
    // Paste or Fill: `bytes` to write from `address`, within the chip.
    void BytesRequested(int address, const QByteArray& bytes);
    // Stop, while a command runs.
    void StopRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    QAction* AddCommand(const char* name, const QString& text, const QKeySequence& key,
                        EWorkbenchCommand eCommand);
    void OnDifferenceChosen(QTreeWidgetItem* item);
    void OnPaste();
    void OnFill();
    void OnSelectAll();
    // The cursor readout, the checksums of the selection and Fill's state.
    void OnSelectionChanged();
    void UpdateChecksums();
    void RememberGeometry();

    CHexView* m_pView = nullptr;
    CChipChooser* m_pChipRow = nullptr;
    QTreeWidget* m_pDifferences = nullptr;
    QPushButton* m_pCompare = nullptr;
    QLabel* m_pStatus = nullptr;
    QPlainTextEdit* m_pChecksums = nullptr;
    QPlainTextEdit* m_pLog = nullptr;
    QLabel* m_pCursor = nullptr;
    QProgressBar* m_pProgress = nullptr;
    QLabel* m_pProgressText = nullptr;
    QToolBar* m_pCommandBar = nullptr;
    QAction* m_pUndo = nullptr;
    QAction* m_pRedo = nullptr;
    QAction* m_pFill = nullptr;
    QAction* m_pStop = nullptr;
    // Every action but Stop, disabled while a command runs.
    std::vector<QAction*> m_commands;
    std::span<const uint8_t> m_image;
    int m_nDataLen = 0;
    // The window's rows above the status bar: the chip chooser goes first.
    QVBoxLayout* m_pTop = nullptr;
    QSplitter* m_pSplit = nullptr;
    bool m_bBusy = false;
    bool m_bGeometryRestored = false;
};

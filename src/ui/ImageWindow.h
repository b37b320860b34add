// SPDX-License-Identifier: MIT
#pragma once

#include "core/Messages.h"
#include "ui/HexView.h"

#include <QWidget>

#include <vector>

class QAction;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The window "Image": the image in a CHexView, its commands in a menu bar,
// and beside it the list of differences a compare with the chip found. A
// child of the main dialog with a window's flags, not a top-level window: the
// dialog runs its own modal loop, which would block another top-level window.
// Not modal.
class CImageWindow : public QWidget {
    Q_OBJECT
public:
    explicit CImageWindow(QWidget* parent);

    CHexView& View();
    // The side list of differences: each row address, chip byte, image byte
    // (hex); clicking a row goes there; the view highlights them all. Empty
    // clears the list and the highlights.
    void SetDifferences(const std::vector<SByteDifference>& differences);

    // The Edit menu's Undo and Redo: enabled, naming where the step they
    // would take changed the image, or disabled for -1.
    void SetUndoState(int undoAddress, int redoAddress);

    // The differences, a row each: address, chip, image.
    QTreeWidget& DifferenceList();
    // The line under the view: what find came to, how many differences.
    QString StatusText() const;
    void ShowStatus(const QString& text);

signals:
    // The window's "Compare with chip" command (button and menu/shortcut).
    void CompareRequested();
    // Undo or Redo, from the Edit menu or the view's keys.
    void UndoRequested();
    void RedoRequested();

private:
    void CreateMenus();
    void OnDifferenceChosen(QTreeWidgetItem* item);

    CHexView* m_pView = nullptr;
    QTreeWidget* m_pDifferences = nullptr;
    QPushButton* m_pCompare = nullptr;
    QAction* m_pUndo = nullptr;
    QAction* m_pRedo = nullptr;
    QLabel* m_pStatus = nullptr;
};

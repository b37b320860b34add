// SPDX-License-Identifier: MIT
#include "ui/ImageWindow.h"

#include "core/ImageChecksums.h"
#include "files/FileMessages.h"
#include "ui/ChipChoice.h"
#include "ui/HexText.h"
#include "ui/HexView.h"
#include "ui/MessageBox.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <optional>

namespace {

enum EDifferenceColumn { AddressColumn, ChipColumn, ImageColumn };

const QString kGeometryKey = QStringLiteral("workbench/geometry");

// A read-only text field a screen reader reads and a user can select and copy from.
QPlainTextEdit* NewReadOnlyText(QWidget* parent, const char* name, const QString& accessible) {
    auto* text = new QPlainTextEdit(parent);
    text->setObjectName(QLatin1String(name));
    text->setAccessibleName(accessible);
    text->setReadOnly(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    return text;
}

QString BytesText(int n) {
    return QString::fromStdString(ByteCountText(n));
}

} // namespace

CImageWindow::CImageWindow(QWidget* parent) : QMainWindow(parent, Qt::Window) {
    setObjectName(QStringLiteral("imageWindow"));
    setWindowTitle(QStringLiteral("Image"));
    m_pView = new CHexView(this);
    m_pDifferences = new QTreeWidget(this);
    m_pDifferences->setObjectName(QStringLiteral("differences"));
    m_pDifferences->setAccessibleName(QStringLiteral("Differences"));
    m_pDifferences->setRootIsDecorated(false);
    m_pDifferences->setUniformRowHeights(true);
    m_pDifferences->setHeaderLabels(
        {QStringLiteral("Address"), QStringLiteral("Chip"), QStringLiteral("Image")});
    m_pDifferences->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_pDifferences->setFont(m_pView->font());
    m_pCompare = new QPushButton(QStringLiteral("Compare with Chip"), this);
    m_pCompare->setObjectName(QStringLiteral("compare"));
    m_pChecksums = NewReadOnlyText(this, "checksums", QStringLiteral("Checksums"));
    m_pChecksums->setFont(m_pView->font());
    // Its three lines, and no more: the image is the window's matter.
    m_pChecksums->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QFontMetrics lines(m_pView->font());
    m_pChecksums->setFixedHeight(lines.lineSpacing() * 3 + 2 * m_pChecksums->frameWidth() +
                                 static_cast<int>(2 * m_pChecksums->document()->documentMargin()) +
                                 m_pChecksums->horizontalScrollBar()->sizeHint().height());
    m_pLog = NewReadOnlyText(this, "log", QStringLiteral("Log"));
    m_pLog->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_pLog->setMinimumHeight(QFontMetrics(m_pLog->font()).lineSpacing() * 3);
    m_pStatus = new QLabel(this);
    m_pStatus->setObjectName(QStringLiteral("status"));

    auto* side = new QWidget(this);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    auto* differencesLabel = new QLabel(QStringLiteral("&Differences:"), side);
    differencesLabel->setBuddy(m_pDifferences);
    sideLayout->addWidget(differencesLabel);
    sideLayout->addWidget(m_pDifferences, 1);
    sideLayout->addWidget(m_pCompare);
    auto* body = new QSplitter(Qt::Horizontal, this);
    body->addWidget(m_pView);
    body->addWidget(side);
    body->setStretchFactor(0, 1);

    auto* checksumsLabel = new QLabel(QStringLiteral("C&hecksums:"), this);
    checksumsLabel->setBuddy(m_pChecksums);
    auto* logLabel = new QLabel(QStringLiteral("&Log:"), this);
    logLabel->setBuddy(m_pLog);
    auto* bottom = new QWidget(this);
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->addWidget(checksumsLabel);
    bottomLayout->addWidget(m_pChecksums);
    bottomLayout->addWidget(logLabel);
    bottomLayout->addWidget(m_pLog, 1);
    m_pSplit = new QSplitter(Qt::Vertical, this);
    m_pSplit->setObjectName(QStringLiteral("workbenchSplit"));
    m_pSplit->addWidget(body);
    m_pSplit->addWidget(bottom);
    m_pSplit->setStretchFactor(0, 1);
    m_pSplit->setStretchFactor(1, 0);

    auto* central = new QWidget(this);
    m_pTop = new QVBoxLayout(central);
    m_pChipRow = new CChipChooser(central);
    m_pChipRow->setObjectName(QStringLiteral("chipChooser"));
    m_pTop->addWidget(m_pChipRow);
    m_pTop->addWidget(m_pSplit, 1);
    m_pTop->addWidget(m_pStatus);
    setCentralWidget(central);

    m_pCursor = new QLabel(this);
    m_pCursor->setObjectName(QStringLiteral("cursorReadout"));
    m_pCursor->setAccessibleName(QStringLiteral("Cursor"));
    m_pCursor->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName(QStringLiteral("workbenchProgress"));
    m_pProgress->setAccessibleName(QStringLiteral("Progress"));
    m_pProgress->setTextVisible(false);
    m_pProgressText = new QLabel(this);
    m_pProgressText->setObjectName(QStringLiteral("progressText"));
    statusBar()->addWidget(m_pCursor, 1);
    statusBar()->addPermanentWidget(m_pProgressText);
    statusBar()->addPermanentWidget(m_pProgress);

    CreateActions();
    CreateMenus();

    connect(m_pCompare, &QPushButton::clicked, this, &CImageWindow::CompareRequested);
    connect(m_pView, &CHexView::Notice, m_pStatus, &QLabel::setText);
    connect(m_pView, &CHexView::CursorMoved, this, &CImageWindow::OnSelectionChanged);
    connect(m_pView, &CHexView::SelectionChanged, this, &CImageWindow::OnSelectionChanged);
    connect(m_pView, &CHexView::UndoRequested, this, &CImageWindow::UndoRequested);
    connect(m_pView, &CHexView::RedoRequested, this, &CImageWindow::RedoRequested);
    connect(m_pDifferences, &QTreeWidget::itemClicked, this, &CImageWindow::OnDifferenceChosen);
    connect(m_pDifferences, &QTreeWidget::itemActivated, this, &CImageWindow::OnDifferenceChosen);
    connect(m_pDifferences, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { OnDifferenceChosen(item); });
    SetBusy(false);
    OnSelectionChanged();
}

QAction* CImageWindow::AddCommand(const char* name, const QString& text, const QKeySequence& key,
                                  EWorkbenchCommand eCommand) {
    auto* action = new QAction(text, this);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(key);
    connect(action, &QAction::triggered, this,
            [this, eCommand] { emit CommandRequested(eCommand); });
    m_commands.push_back(action);
    return action;
}

void CImageWindow::CreateActions() {
    m_pUndo = new QAction(QStringLiteral("&Undo"), this);
    m_pUndo->setObjectName(QStringLiteral("undoItem"));
    m_pUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_pRedo = new QAction(QStringLiteral("&Redo"), this);
    m_pRedo->setObjectName(QStringLiteral("redoItem"));
    m_pRedo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    connect(m_pUndo, &QAction::triggered, this, &CImageWindow::UndoRequested);
    connect(m_pRedo, &QAction::triggered, this, &CImageWindow::RedoRequested);
    m_pFill = new QAction(QStringLiteral("Fi&ll Selection..."), this);
    m_pFill->setObjectName(QStringLiteral("fillItem"));
    m_pFill->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    connect(m_pFill, &QAction::triggered, this, &CImageWindow::OnFill);
    m_pStop = new QAction(QStringLiteral("&Stop"), this);
    m_pStop->setObjectName(QStringLiteral("stopItem"));
    m_pStop->setToolTip(QStringLiteral("Stop after the page in progress (Esc)"));
    connect(m_pStop, &QAction::triggered, this, &CImageWindow::StopRequested);
}

void CImageWindow::CreateMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* open = AddCommand("openItem", QStringLiteral("&Open..."),
                               QKeySequence(Qt::CTRL | Qt::Key_O), EWorkbenchCommand::Open);
    QAction* save = AddCommand("saveItem", QStringLiteral("&Save"),
                               QKeySequence(Qt::CTRL | Qt::Key_S), EWorkbenchCommand::Save);
    QAction* saveAs =
        AddCommand("saveAsItem", QStringLiteral("Save &As..."),
                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), EWorkbenchCommand::SaveAs);
    file->addAction(open);
    file->addAction(save);
    file->addAction(saveAs);
    file->addSeparator();
    QAction* close = file->addAction(QStringLiteral("&Close"), QKeySequence(Qt::CTRL | Qt::Key_W),
                                     this, &QWidget::close);
    close->setObjectName(QStringLiteral("closeItem"));
    m_commands.push_back(close);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->addAction(m_pUndo);
    edit->addAction(m_pRedo);
    edit->addSeparator();
    const auto addEdit = [this, edit](const char* name, const QString& text,
                                      const QKeySequence& key, auto slot, auto* target) {
        QAction* action = edit->addAction(text, key, target, slot);
        action->setObjectName(QLatin1String(name));
        m_commands.push_back(action);
        return action;
    };
    addEdit("copyHexItem", QStringLiteral("Copy as &hex"), QKeySequence(Qt::CTRL | Qt::Key_C),
            &CHexView::OnCopyHex, m_pView);
    addEdit("copyTextItem", QStringLiteral("Copy as &text"),
            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), &CHexView::OnCopyText, m_pView);
    addEdit("pasteItem", QStringLiteral("&Paste"), QKeySequence(Qt::CTRL | Qt::Key_V),
            &CImageWindow::OnPaste, this);
    addEdit("selectAllItem", QStringLiteral("Select &All"), QKeySequence(Qt::CTRL | Qt::Key_A),
            &CImageWindow::OnSelectAll, this);
    edit->addAction(m_pFill);
    edit->addSeparator();
    addEdit("findItem", QStringLiteral("&Find..."), QKeySequence(Qt::CTRL | Qt::Key_F),
            &CHexView::OnFind, m_pView);
    addEdit("findNextItem", QStringLiteral("Find &next"), QKeySequence(Qt::Key_F3),
            &CHexView::OnFindNext, m_pView);
    addEdit("goToItem", QStringLiteral("&Go to address..."), QKeySequence(Qt::CTRL | Qt::Key_G),
            &CHexView::OnGoTo, m_pView);

    QAction* read = AddCommand("readWholeChipItem", QStringLiteral("&Read Whole Chip"),
                               QKeySequence(Qt::Key_F6), EWorkbenchCommand::ReadWholeChip);
    QAction* write = AddCommand("writeImageItem", QStringLiteral("&Write Image"),
                                QKeySequence(Qt::Key_F7), EWorkbenchCommand::WriteImage);
    QAction* verify = AddCommand("verifyImageItem", QStringLiteral("&Verify Image"),
                                 QKeySequence(Qt::Key_F8), EWorkbenchCommand::VerifyImage);
    auto* compare = new QAction(QStringLiteral("&Compare with Chip"), this);
    compare->setObjectName(QStringLiteral("compareItem"));
    compare->setShortcut(QKeySequence(Qt::Key_F5));
    connect(compare, &QAction::triggered, this, &CImageWindow::CompareRequested);
    m_commands.push_back(compare);
    QAction* erase =
        AddCommand("eraseItem", QStringLiteral("&Erase"),
                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), EWorkbenchCommand::Erase);
    QAction* blank = AddCommand("blankCheckItem", QStringLiteral("&Blank Check"),
                                QKeySequence(Qt::Key_F9), EWorkbenchCommand::BlankCheck);
    QMenu* chip = menuBar()->addMenu(QStringLiteral("&Chip"));
    for (QAction* command : {read, write, verify, compare, erase, blank}) {
        chip->addAction(command);
    }
    chip->addSeparator();
    chip->addAction(m_pStop);
    chip->addSeparator();
    chip->addAction(
        AddCommand("detectItem", QStringLiteral("&Detect..."), {}, EWorkbenchCommand::Detect));
    chip->addAction(AddCommand("choosePortItem", QStringLiteral("Choose &Port..."), {},
                               EWorkbenchCommand::ChoosePort));

    m_pCommandBar = addToolBar(QStringLiteral("Commands"));
    m_pCommandBar->setObjectName(QStringLiteral("commandBar"));
    m_pCommandBar->setMovable(false);
    m_pCommandBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_pCommandBar->addAction(open);
    m_pCommandBar->addAction(save);
    m_pCommandBar->addSeparator();
    for (QAction* command : {read, write, verify, compare, erase, blank}) {
        m_pCommandBar->addAction(command);
    }
    m_pCommandBar->addSeparator();
    m_pCommandBar->addAction(m_pStop);
}

CHexView& CImageWindow::View() {
    return *m_pView;
}

CChipChooser& CImageWindow::ChipRow() {
    return *m_pChipRow;
}

QTreeWidget& CImageWindow::DifferenceList() {
    return *m_pDifferences;
}

QString CImageWindow::StatusText() const {
    return m_pStatus->text();
}

void CImageWindow::ShowStatus(const QString& text) {
    m_pStatus->setText(text);
}

QString CImageWindow::ChecksumsText() const {
    return m_pChecksums->toPlainText();
}

QString CImageWindow::LogText() const {
    return m_pLog->toPlainText();
}

void CImageWindow::AppendLog(const QString& entry) {
    m_pLog->appendPlainText(entry);
    m_pLog->verticalScrollBar()->setValue(m_pLog->verticalScrollBar()->maximum());
}

QString CImageWindow::CursorReadout() const {
    return m_pCursor->text();
}

void CImageWindow::SetUndoState(int undoAddress, int redoAddress) {
    const int digits = m_pView->Size() > 0x10000 ? 5 : 4;
    m_pUndo->setEnabled(!m_bBusy && undoAddress >= 0);
    m_pUndo->setText(undoAddress >= 0
                         ? QStringLiteral("&Undo change at 0x%1").arg(UpperHex(undoAddress, digits))
                         : QStringLiteral("&Undo"));
    m_pRedo->setEnabled(!m_bBusy && redoAddress >= 0);
    m_pRedo->setText(redoAddress >= 0
                         ? QStringLiteral("&Redo change at 0x%1").arg(UpperHex(redoAddress, digits))
                         : QStringLiteral("&Redo"));
    m_pUndo->setData(undoAddress >= 0);
    m_pRedo->setData(redoAddress >= 0);
}

void CImageWindow::ShowImage(std::span<const uint8_t> image, int nChipSize, int nDataLen,
                             std::vector<bool> supplied) {
    m_image = image;
    m_nDataLen = std::min(nDataLen, static_cast<int>(image.size()));
    m_pView->SetBytes(image.first(std::min(image.size(), static_cast<size_t>(nChipSize))),
                      std::move(supplied));
    OnSelectionChanged();
}

void CImageWindow::UpdateChecksums() {
    if (m_image.size() < static_cast<size_t>(m_pView->Size())) {
        m_pChecksums->clear();
        return;
    }
    std::optional<SImageSelection> selection;
    if (m_pView->HasSelection()) {
        selection = SImageSelection{m_pView->SelectionStart(), m_pView->SelectionEnd()};
    }
    m_pChecksums->setPlainText(
        QString::fromStdString(ChecksumText(m_image, m_nDataLen, m_pView->Size(), selection)));
}

void CImageWindow::OnSelectionChanged() {
    const std::span<const uint8_t> bytes = m_pView->Bytes();
    if (bytes.empty()) {
        m_pCursor->clear();
        m_pFill->setEnabled(false);
        return;
    }
    const int digits = m_pView->Size() > 0x10000 ? 5 : 4;
    const int at = m_pView->Cursor();
    const auto byte = static_cast<int>(bytes[static_cast<size_t>(at)]);
    QString text = QStringLiteral("Address 0x%1, byte 0x%2 (%3)")
                       .arg(UpperHex(at, digits), UpperHex(byte, 2))
                       .arg(byte);
    if (static_cast<size_t>(at) + 1 < bytes.size()) {
        const auto next = static_cast<int>(bytes[static_cast<size_t>(at) + 1]);
        text += QStringLiteral(", word 0x%1 high byte first, 0x%2 low byte first")
                    .arg(UpperHex(byte << 8 | next, 4), UpperHex(next << 8 | byte, 4));
    }
    if (m_pView->HasSelection()) {
        const int first = m_pView->SelectionStart();
        const int last = m_pView->SelectionEnd();
        text +=
            QStringLiteral(", selected 0x%1-0x%2 (%3)")
                .arg(UpperHex(first, digits), UpperHex(last, digits), BytesText(last - first + 1));
    }
    m_pCursor->setText(text);
    m_pFill->setEnabled(!m_bBusy && m_pView->HasSelection());
    UpdateChecksums();
}

void CImageWindow::OnSelectAll() {
    if (m_pView->Size() > 0) {
        m_pView->Select(0, m_pView->Size() - 1);
        OnSelectionChanged();
    }
}

void CImageWindow::OnPaste() {
    QString error;
    // Bytes copied here paste back as they were; another program's text
    // goes into the text column as its characters, whatever they look like.
    const QMimeData* clipboard = QApplication::clipboard()->mimeData();
    QByteArray bytes =
        clipboard != nullptr ? clipboard->data(QLatin1String(kClipboardBytesFormat)) : QByteArray();
    if (bytes.isEmpty()) {
        bytes = PasteBytes(QApplication::clipboard()->text(), m_pView->InAsciiColumn(), error);
    }
    if (bytes.isEmpty()) {
        ShowMessageBox(this, error);
        return;
    }
    const int size = m_pView->Size();
    const int digits = size > 0x10000 ? 5 : 4;
    const int from = m_pView->HasSelection() ? m_pView->SelectionStart() : m_pView->Cursor();
    if (m_pView->HasSelection()) {
        const int selected = m_pView->SelectionEnd() - from + 1;
        if (bytes.size() > selected) {
            ShowMessageBox(
                this, QStringLiteral("The clipboard holds %1, more than the %2 selected: "
                                     "select at least %1, or nothing to paste from the "
                                     "cursor.")
                          .arg(BytesText(static_cast<int>(bytes.size())), BytesText(selected)));
            return;
        }
    } else if (bytes.size() > size - from) {
        ShowMessageBox(this,
                       QStringLiteral("The clipboard holds %1, but from 0x%2 the chip has only %3 "
                                      "left: paste nearer its start, or copy fewer bytes.")
                           .arg(BytesText(static_cast<int>(bytes.size())), UpperHex(from, digits),
                                BytesText(size - from)));
        return;
    }
    emit BytesRequested(from, bytes);
}

void CImageWindow::OnFill() {
    if (!m_pView->HasSelection()) {
        return;
    }
    const int digits = m_pView->Size() > 0x10000 ? 5 : 4;
    const int first = m_pView->SelectionStart();
    const int last = m_pView->SelectionEnd();
    bool bOk = false;
    const QString text = QInputDialog::getText(
        this, QStringLiteral("Fill Selection"),
        QStringLiteral("Fill 0x%1-0x%2 (%3) with the byte (hex):")
            .arg(UpperHex(first, digits), UpperHex(last, digits), BytesText(last - first + 1)),
        QLineEdit::Normal, QStringLiteral("FF"), &bOk);
    if (!bOk) {
        return;
    }
    QString error;
    const QByteArray byte = ParseHexBytes(text, error);
    if (byte.size() != 1) {
        ShowMessageBox(this, byte.isEmpty() ? error
                                            : QStringLiteral("Fill takes one byte, not %1: type "
                                                             "one value such as FF.")
                                                  .arg(byte.size()));
        return;
    }
    emit BytesRequested(first, QByteArray(last - first + 1, byte.front()));
}

void CImageWindow::SetBusy(bool bBusy) {
    m_bBusy = bBusy;
    for (QAction* command : m_commands) {
        command->setEnabled(!bBusy);
    }
    m_pUndo->setEnabled(!bBusy && m_pUndo->data().toBool());
    m_pRedo->setEnabled(!bBusy && m_pRedo->data().toBool());
    m_pFill->setEnabled(!bBusy && m_pView->HasSelection());
    m_pStop->setEnabled(bBusy);
    m_pProgress->setVisible(bBusy);
    m_pCompare->setEnabled(!bBusy);
    centralWidget()->setEnabled(!bBusy);
    if (!bBusy) {
        m_pProgressText->clear();
    }
}

QWidget* CImageWindow::StopButton() const {
    return m_pCommandBar->widgetForAction(m_pStop);
}

void CImageWindow::ShowProgress(int done, int total, const QString& left) {
    m_pProgress->setRange(0, std::max(total, 1));
    m_pProgress->setValue(done);
    m_pProgressText->setText(QStringLiteral("%1 of %2%3")
                                 .arg(QString::fromStdString(GroupedNumber(done)), BytesText(total),
                                      left.isEmpty() ? QString() : QStringLiteral(", ") + left));
}

void CImageWindow::closeEvent(QCloseEvent* event) {
    // The command running reports here; Stop ends it first.
    if (m_bBusy) {
        event->ignore();
        return;
    }
    RememberGeometry();
    QMainWindow::closeEvent(event);
}

CImageWindow::~CImageWindow() {
    // The program ends with the window open: no close event comes.
    if (isVisible()) {
        RememberGeometry();
    }
}

void CImageWindow::RememberGeometry() {
    RememberedSettings().setValue(kGeometryKey, saveGeometry());
}

void CImageWindow::showEvent(QShowEvent* event) {
    if (!m_bGeometryRestored) {
        m_bGeometryRestored = true;
        if (!restoreGeometry(RememberedSettings().value(kGeometryKey).toByteArray()) &&
            screen() != nullptr) {
            // The first time: room for whole rows, the side list and the log.
            const QSize room = screen()->availableGeometry().size() * 9 / 10;
            resize(std::min(std::max(sizeHint().width(), 1000), room.width()),
                   std::min(760, room.height()));
        }
        // The image takes most of the height; the checksums and the log what is left.
        const int height = m_pSplit->height() > 0 ? m_pSplit->height() : this->height();
        m_pSplit->setSizes({height * 2 / 3, height - height * 2 / 3});
    }
    QMainWindow::showEvent(event);
}

void CImageWindow::keyPressEvent(QKeyEvent* event) {
    // Escape stops a command, and never ends the program from here.
    if (event->key() == Qt::Key_Escape) {
        if (m_bBusy) {
            emit StopRequested();
        }
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void CImageWindow::SetDifferences(const std::vector<SByteDifference>& differences) {
    const int digits = m_pView->Size() > 0x10000 ? 5 : 4;
    std::vector<int> addresses;
    addresses.reserve(differences.size());
    QList<QTreeWidgetItem*> items;
    for (const SByteDifference& difference : differences) {
        auto* item =
            new QTreeWidgetItem({QStringLiteral("0x") + UpperHex(difference.nAddress, digits),
                                 UpperHex(difference.nChip, 2), UpperHex(difference.nExpected, 2)});
        item->setData(AddressColumn, Qt::UserRole, difference.nAddress);
        items.append(item);
        addresses.push_back(difference.nAddress);
    }
    {
        const QSignalBlocker quiet(m_pDifferences);
        m_pDifferences->clear();
        m_pDifferences->addTopLevelItems(items);
    }
    m_pView->SetHighlights(std::move(addresses));
    if (differences.empty()) {
        m_pStatus->clear();
        return;
    }
    const auto count = static_cast<long long>(differences.size());
    m_pStatus->setText(
        QStringLiteral("%1 %2 between the chip and the image.")
            .arg(QString::fromStdString(GroupedNumber(count)),
                 count == 1 ? QStringLiteral("difference") : QStringLiteral("differences")));
}

void CImageWindow::OnDifferenceChosen(QTreeWidgetItem* item) {
    if (item != nullptr) {
        m_pView->GoTo(item->data(AddressColumn, Qt::UserRole).toInt());
    }
}

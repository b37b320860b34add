// SPDX-License-Identifier: MIT
#include "ui/ImageWindow.h"

#include "files/FileMessages.h"
#include "ui/HexView.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

enum EDifferenceColumn { AddressColumn, ChipColumn, ImageColumn };

} // namespace

CImageWindow::CImageWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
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
    m_pCompare = new QPushButton(QStringLiteral("Compare with chip"), this);
    m_pCompare->setObjectName(QStringLiteral("compare"));
    m_pStatus = new QLabel(this);
    m_pStatus->setObjectName(QStringLiteral("status"));

    auto* side = new QVBoxLayout;
    side->addWidget(new QLabel(QStringLiteral("Differences:"), this));
    side->addWidget(m_pDifferences, 1);
    side->addWidget(m_pCompare);
    auto* body = new QHBoxLayout;
    body->addWidget(m_pView, 1);
    body->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(m_pStatus);
    CreateMenus();

    connect(m_pCompare, &QPushButton::clicked, this, &CImageWindow::CompareRequested);
    connect(m_pView, &CHexView::Notice, m_pStatus, &QLabel::setText);
    connect(m_pDifferences, &QTreeWidget::itemClicked, this, &CImageWindow::OnDifferenceChosen);
    connect(m_pDifferences, &QTreeWidget::itemActivated, this, &CImageWindow::OnDifferenceChosen);
    connect(m_pDifferences, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { OnDifferenceChosen(item); });
}

void CImageWindow::CreateMenus() {
    auto* bar = new QMenuBar(this);
    layout()->setMenuBar(bar);
    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    m_pUndo = new QAction(QStringLiteral("&Undo"), this);
    m_pUndo->setObjectName(QStringLiteral("undoItem"));
    m_pUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_pRedo = new QAction(QStringLiteral("&Redo"), this);
    m_pRedo->setObjectName(QStringLiteral("redoItem"));
    m_pRedo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    connect(m_pUndo, &QAction::triggered, this, &CImageWindow::UndoRequested);
    connect(m_pRedo, &QAction::triggered, this, &CImageWindow::RedoRequested);
    connect(m_pView, &CHexView::UndoRequested, this, &CImageWindow::UndoRequested);
    connect(m_pView, &CHexView::RedoRequested, this, &CImageWindow::RedoRequested);
    SetUndoState(-1, -1);
    edit->addAction(m_pUndo);
    edit->addAction(m_pRedo);
    edit->addSeparator();
    edit->addAction(QStringLiteral("Copy as &hex"), QKeySequence(Qt::CTRL | Qt::Key_C), m_pView,
                    &CHexView::OnCopyHex);
    edit->addAction(QStringLiteral("Copy as &text"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
                    m_pView, &CHexView::OnCopyText);
    edit->addSeparator();
    edit->addAction(QStringLiteral("&Find..."), QKeySequence(Qt::CTRL | Qt::Key_F), m_pView,
                    &CHexView::OnFind);
    edit->addAction(QStringLiteral("Find &next"), QKeySequence(Qt::Key_F3), m_pView,
                    &CHexView::OnFindNext);
    edit->addAction(QStringLiteral("&Go to address..."), QKeySequence(Qt::CTRL | Qt::Key_G),
                    m_pView, &CHexView::OnGoTo);
    QMenu* chip = bar->addMenu(QStringLiteral("&Chip"));
    chip->addAction(QStringLiteral("&Compare with chip"), QKeySequence(Qt::Key_F5), this,
                    &CImageWindow::CompareRequested);
}

CHexView& CImageWindow::View() {
    return *m_pView;
}

void CImageWindow::SetUndoState(int undoAddress, int redoAddress) {
    const int digits = m_pView->Size() > 0x10000 ? 5 : 4;
    m_pUndo->setEnabled(undoAddress >= 0);
    m_pUndo->setText(undoAddress >= 0
                         ? QStringLiteral("&Undo change at 0x%1").arg(UpperHex(undoAddress, digits))
                         : QStringLiteral("&Undo"));
    m_pRedo->setEnabled(redoAddress >= 0);
    m_pRedo->setText(redoAddress >= 0
                         ? QStringLiteral("&Redo change at 0x%1").arg(UpperHex(redoAddress, digits))
                         : QStringLiteral("&Redo"));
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

// SPDX-License-Identifier: MIT
#include "ui/MessageBox.h"

#include "port/ExitSignals.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

// About as wide as Qt's own boxes wrap, in the box's font.
constexpr int kLineCharacters = 70;

// How often a box shown while a signal may come looks whether one was kept:
// soon enough for a logout, seldom enough to cost nothing.
constexpr int kSignalWatchMs = 100;

// `text` with a line break in place of the space before each word that would
// make its line wider than `width`. A word wider than that keeps a line of its
// own, whole; the text's own line breaks and the spaces that begin a line stay.
QString BreakAtSpaces(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        qsizetype start = 0;
        while (start < paragraph.size()) {
            // The next piece: the spaces before a word, and the word.
            qsizetype end = start;
            while (end < paragraph.size() && paragraph[end] == QLatin1Char(' ')) {
                ++end;
            }
            while (end < paragraph.size() && paragraph[end] != QLatin1Char(' ')) {
                ++end;
            }
            const QString piece = paragraph.mid(start, end - start);
            if (!line.trimmed().isEmpty() && metrics.horizontalAdvance(line + piece) > width) {
                lines << line;
                line = piece.trimmed();
            } else {
                line += piece;
            }
            start = end;
        }
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString MessageBoxCaption() {
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

CMessageBox::CMessageBox(const QString& text, StandardButtons buttons, QWidget* owner)
    : QMessageBox(QMessageBox::NoIcon, MessageBoxCaption(), text, buttons, owner) {
    // The core's texts are plain; a '<' in a file name must not turn them into markup.
    setTextFormat(Qt::PlainText);
    auto* qtLabel = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* grid = qobject_cast<QGridLayout*>(layout());
    if (qtLabel == nullptr || grid == nullptr) {
        return;
    }
    int row = 0;
    int column = 0;
    int rowSpan = 0;
    int columnSpan = 0;
    grid->getItemPosition(grid->indexOf(qtLabel), &row, &column, &rowSpan, &columnSpan);
    m_pLines = new QLabel(this);
    m_pLines->setObjectName(QStringLiteral("messageLines"));
    m_pLines->setTextFormat(Qt::PlainText);
    m_pLines->setAlignment(qtLabel->alignment());
    m_pLines->setTextInteractionFlags(qtLabel->textInteractionFlags());
    qtLabel->hide();
    grid->addWidget(m_pLines, row, column, rowSpan, columnSpan);
}

// Broken into lines once the font the box shows is known; the box then takes
// its size from them.
void CMessageBox::showEvent(QShowEvent* event) {
    if (m_pLines != nullptr) {
        const QFontMetrics metrics = m_pLines->fontMetrics();
        const int width = std::min(metrics.averageCharWidth() * kLineCharacters,
                                   screen()->availableGeometry().width() / 2);
        m_pLines->setText(BreakAtSpaces(text(), metrics, width));
    }
    QMessageBox::showEvent(event);
}

void ShowMessageBox(QWidget* owner, const QString& text) {
    CMessageBox box(text, QMessageBox::Ok, owner);
    box.exec();
}

bool AskYesNo(QWidget* owner, const QString& text) {
    CMessageBox box(text, QMessageBox::Yes | QMessageBox::No, owner);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

bool AskToGoOn(QWidget* owner, const QString& text, const QString& act) {
    return AskToChoose(owner, text, {act}) == 0;
}

int AskToChoose(QWidget* owner, const QString& text, const QStringList& acts) {
    CMessageBox box(text, QMessageBox::NoButton, owner);
    std::vector<QPushButton*> buttons;
    for (const QString& act : acts) {
        buttons.push_back(box.addButton(act, QMessageBox::AcceptRole));
    }
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    const auto chosen = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    return chosen == buttons.end() ? -1 : static_cast<int>(chosen - buttons.begin());
}

bool ShowMessageBoxUntilSignal(QWidget* owner, const QString& text) {
    CMessageBox box(text, QMessageBox::Ok, owner);
    // The signal handler may not touch Qt; the box looks for what it kept.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &box, [&box] {
        if (ExitSignalKept()) {
            box.reject();
        }
    });
    watch.start(kSignalWatchMs);
    box.exec();
    return !ExitSignalKept();
}

// SPDX-License-Identifier: MIT
#include "UiTestSupport.h"

#include "core/Messages.h"
#include "ui/MessageBox.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The lines the box shows, and whether each fits the label that shows it.
struct SShownLines {
    QString text;
    QStringList lines;
    bool bEachFits = true;
};

SShownLines ShowAndRead(const QString& message) {
    SShownLines shown;
    const CWindowAnswer box = AnswerNextModal<QMessageBox>([&shown](QMessageBox& box) {
        shown.text = box.text();
        QList<QLabel*> visible;
        for (QLabel* label : box.findChildren<QLabel*>()) {
            if (label->isVisible() && !label->text().isEmpty()) {
                visible << label;
            }
        }
        EXPECT_EQ(visible.size(), 1) << "one label shows the text";
        if (!visible.isEmpty()) {
            QLabel& label = *visible.first();
            shown.lines = label.text().split(QLatin1Char('\n'));
            const QFontMetrics metrics = label.fontMetrics();
            for (const QString& line : shown.lines) {
                shown.bEachFits = shown.bEachFits &&
                                  metrics.horizontalAdvance(line) <= label.contentsRect().width();
            }
        }
        box.button(QMessageBox::Ok)->click();
    });
    ShowMessageBox(nullptr, message);
    EXPECT_TRUE(box.Answered());
    return shown;
}

// A path wider than the box's usual width stays whole on a line of its own;
// the box grows to show it, and the words around it wrap at spaces.
TEST(MessageBoxTest, LinesBreakOnlyAtSpacesSoAPathStaysWhole) {
    const QString path = QStringLiteral("/home/someone/projects/data-logger-2024/firmware-images/"
                                        "release-candidates/board-rev-c/eeprom-contents.hex");
    const QString message = "Cannot open the chip file " + path +
                            ": Permission denied. Check that you may read it, or give another "
                            "file name. Kestrin has not used or changed it.";
    const SShownLines shown = ShowAndRead(message);

    EXPECT_EQ(shown.text, message);
    EXPECT_TRUE(std::any_of(shown.lines.begin(), shown.lines.end(), [&path](const QString& line) {
        return line.contains(path);
    })) << shown.lines.join('|').toStdString();
    EXPECT_GT(shown.lines.size(), 2);
    EXPECT_EQ(shown.lines.join(QLatin1Char(' ')), message) << "each break took a space's place";
    EXPECT_TRUE(shown.bEachFits);
}

// The verify mismatch keeps its three lines exactly, with the spaces that
// begin two of them.
TEST(MessageBoxTest, VerifyMismatchShowsItsThreeLinesAsTheyAre) {
    const QString message = QString::fromStdString(VerifyMismatchMessage(0x123, 0x5A, 0xF8, 1024));
    const SShownLines shown = ShowAndRead(message);

    EXPECT_EQ(shown.text, message);
    EXPECT_EQ(shown.lines,
              QStringList({"Verify error in address 0X0123", "           Data Read=0X5a",
                           "           Prog  Data=0xf8"}));
    EXPECT_TRUE(shown.bEachFits);
}

} // namespace

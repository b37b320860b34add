// SPDX-License-Identifier: MIT
// The workbench must give back what it was given: a file saved over keeps
// only the bytes it held and the edits, text copied and pasted stays those
// characters, a choice that is no new chip leaves Read's length alone, and
// the log names what the user did.
#include "ImageEdits.h"
#include "SimulatedWindow.h"
#include "UiTestSupport.h"
#include "WindowAnswers.h"

#include "ui/ImageWindow.h"
#include "ui/ProgrammerDlg.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QAction* RoundTripItem(CImageWindow& bench, const char* name) {
    auto* action = bench.findChild<QAction*>(QLatin1String(name));
    EXPECT_NE(action, nullptr) << name;
    return action;
}

QByteArray BenchBytes(CImageWindow& bench) {
    const std::span<const uint8_t> bytes = bench.View().Bytes();
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

} // namespace

// An Intel HEX file with a gap, opened after a Read: the gap holds the chip's
// bytes, grey as padding. Save after one edit must not put them in the file.
TEST(WorkbenchRoundTripTest, SaveOverAHexFileWithAGapKeepsTheChipsBytesOutOfIt) {
    CSimulatedWindow window(ChipPattern(1));
    window.Button("IDC_READ")->click();
    const QString hex = window.Path("sparse.hex");
    CSimulatedWindow::Put(hex, ":04000000DEADBEEFC4\n:040020001122334432\n:00000001FF\n");
    OpenWithTheDialog(window, hex);
    CImageWindow& bench = window.Dialog().ShowImageWindow();
    bench.View().GoTo(0x21);
    QTest::keyClicks(&bench.View(), QStringLiteral("55"));
    {
        const CWindowAnswer unexpected = FailOnModal();
        RoundTripItem(bench, "saveItem")->trigger();
    }
    const QByteArray saved = CSimulatedWindow::Get(hex).toUpper();
    EXPECT_TRUE(saved.contains("11553344")) << saved.toStdString();
    // 0x04-0x07 of the chip, which the file never held.
    EXPECT_FALSE(saved.contains("1D242B32")) << saved.toStdString();
}

// Copy as text, then Paste: the same characters, whatever they look like.
TEST(WorkbenchRoundTripTest, TextCopiedAndPastedIsTheSameBytes) {
    for (const QByteArray& text : {QByteArray("1234"), QByteArray("face"), QByteArray("Hi!")}) {
        SCOPED_TRACE(text.toStdString());
        QByteArray chip = ChipPattern(1);
        chip.replace(0, static_cast<int>(text.size()), text);
        CSimulatedWindow window(chip);
        window.Button("IDC_READ")->click();
        CImageWindow& bench = window.Dialog().ShowImageWindow();
        bench.View().Select(0, static_cast<int>(text.size()) - 1);
        RoundTripItem(bench, "copyTextItem")->trigger();
        ASSERT_EQ(QApplication::clipboard()->text(), QString::fromLatin1(text));
        bench.View().GoTo(0x100);
        {
            const CWindowAnswer unexpected = FailOnModal();
            RoundTripItem(bench, "pasteItem")->trigger();
        }
        EXPECT_EQ(BenchBytes(bench).mid(0x100, text.size()), text);
    }
}

// The address pins the chip has already are no new chip: Read still reads
// as much as the file opened held.
TEST(WorkbenchRoundTripTest, ChoosingTheAddressPinsInUseKeepsReadsLength) {
    CSimulatedWindow window(ChipPattern(1));
    CSimulatedWindow::Put(window.Path("short.bin"), ChipPattern(2).left(16));
    OpenWithTheDialog(window, window.Path("short.bin"));
    CImageWindow& bench = window.Dialog().ShowImageWindow();
    auto* pins = bench.ChipRow().findChild<QComboBox*>(QStringLiteral("addressPinsCombo"));
    ASSERT_NE(pins, nullptr);
    emit pins->activated(pins->currentIndex());
    window.Button("IDC_READ")->click();
    EXPECT_TRUE(LineAsRead(window.Dialog()).startsWith(QStringLiteral("Read 16 bytes")))
        << LineAsRead(window.Dialog()).toStdString();
}

// A chip the chip file cannot be: the log says so under the choice, not
// under the command run before it.
TEST(WorkbenchRoundTripTest, ARefusedChipIsLoggedAsTheChoiceNotAsTheCommandBefore) {
    CSimulatedWindow window(ChipPattern(1));
    CImageWindow& bench = window.Dialog().ShowImageWindow();
    RoundTripItem(bench, "blankCheckItem")->trigger();
    auto* combo = bench.ChipRow().findChild<QComboBox*>(QStringLiteral("chipCombo"));
    ASSERT_NE(combo, nullptr);
    const int other = combo->findText(QStringLiteral("24C02"), Qt::MatchStartsWith);
    ASSERT_GE(other, 0);
    {
        const CWindowAnswer refused = AnswerNextModal<QMessageBox>(
            [](QMessageBox& box) { box.button(QMessageBox::Ok)->click(); });
        combo->setCurrentIndex(other);
        emit combo->activated(other);
        EXPECT_TRUE(refused.Answered());
    }
    const QString last = bench.LogText().split(QLatin1Char('\n')).back();
    EXPECT_TRUE(last.contains(QStringLiteral("holds exactly 256"))) << last.toStdString();
    EXPECT_FALSE(last.mid(10).startsWith(QStringLiteral("Blank Check"))) << last.toStdString();
}

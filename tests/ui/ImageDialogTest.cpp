// SPDX-License-Identifier: MIT
// The window's side of the Image window: the line under the buttons and its
// links, edits reaching the image and the file, the questions before a
// command would lose them, Verify's stop and Compare's differences marked.
#include "ImageEdits.h"
#include "SimulatedWindow.h"
#include "UiTestSupport.h"
#include "WindowAnswers.h"

#include "ui/ImageWindow.h"
#include "ui/ProgrammerDlg.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

TEST(ImageDialogTest, LineNamesChipPortAndFileAndItsLinksOpenWhatTheyName) {
    CSimulatedWindow window(ChipPattern(1));
    CProgrammerDlg& dialog = window.Dialog();
    auto* line = dialog.findChild<QLabel*>(QStringLiteral("statusLine"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->focusPolicy(), Qt::NoFocus);
    // A screen reader reads the line as the user sees it, the links' words included.
    QAccessibleInterface* readable = QAccessible::queryAccessibleInterface(line);
    ASSERT_NE(readable, nullptr);
    EXPECT_TRUE(
        readable->text(QAccessible::Name).contains(QStringLiteral("24C08 on simulated chip")))
        << readable->text(QAccessible::Name).toStdString();
    EXPECT_TRUE(LineAsRead(dialog).startsWith(QStringLiteral("24C08 on simulated chip")))
        << LineAsRead(dialog).toStdString();
    EXPECT_TRUE(LineAsRead(dialog).endsWith(QString::fromUtf8("no file \u00B7 Image")))
        << LineAsRead(dialog).toStdString();

    const QString file = window.Path("image.bin");
    CSimulatedWindow::Put(file, ChipPattern(2));
    OpenWithTheDialog(window, file);
    EXPECT_TRUE(
        LineAsRead(dialog).endsWith(QString::fromUtf8("image.bin, 1,024 bytes \u00B7 Image")))
        << LineAsRead(dialog).toStdString();

    for (const char* link : {"chip", "port"}) {
        QString shown;
        const CWindowAnswer menu = AnswerNextPopup<QMenu>([&shown](QMenu& popup) {
            shown = popup.objectName();
            popup.close();
        });
        emit line->linkActivated(QLatin1String(link));
        ASSERT_TRUE(menu.Answered()) << link;
        EXPECT_EQ(shown, QLatin1String(link) + QStringLiteral("Menu"));
    }
    emit line->linkActivated(QStringLiteral("image"));
    auto* image = dialog.findChild<CImageWindow*>();
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->isVisible());
    // The workbench's title names the chip, the port and the file.
    EXPECT_TRUE(
        image->windowTitle().startsWith(QStringLiteral("Image - AT24C08 on simulated chip")))
        << image->windowTitle().toStdString();
    EXPECT_TRUE(image->windowTitle().endsWith(QStringLiteral(" - image.bin")))
        << image->windowTitle().toStdString();
    EXPECT_TRUE(image->isWindow());
    EXPECT_EQ(image->View().Size(), 1024);
}

TEST(ImageDialogTest, EditsReachTheImageAndWriteProgramsThemAsShown) {
    CSimulatedWindow window(ChipPattern(1));
    CProgrammerDlg& dialog = window.Dialog();
    const QString file = window.Path("image.bin");
    CSimulatedWindow::Put(file, ChipPattern(2));
    OpenWithTheDialog(window, file);
    CHexView& view = dialog.ShowImageWindow().View();
    view.GoTo(0x10);
    QTest::keyClicks(&view, QStringLiteral("ab"));
    EXPECT_TRUE(dialog.ImageModified());
    EXPECT_TRUE(dialog.windowTitle().endsWith(QStringLiteral(" - image edited (AT24C08)")))
        << dialog.windowTitle().toStdString();
    EXPECT_TRUE(LineAsRead(dialog).endsWith(QStringLiteral("(edited)")));

    // Read would replace the edits: asked, and Cancel keeps them.
    SShownMessage asked;
    {
        const CWindowAnswer box = AnswerMessage(asked, ClickButton(QStringLiteral("Cancel")));
        window.Button("IDC_READ")->click();
        ASSERT_TRUE(box.Answered());
    }
    EXPECT_EQ(asked.buttons, QStringList({"Discard Edits and Read", "Cancel"}));
    EXPECT_TRUE(dialog.ImageModified());

    // Write programs the image shown; the file stays as it is on disk.
    asked = {};
    {
        const CWindowAnswer box =
            AnswerMessage(asked, ClickButton(QStringLiteral("Write the Edited Image")));
        // Then where the backup of the chip went.
        SShownMessage note;
        const CWindowAnswer noted = AnswerMessage(note, ClickButton(QStringLiteral("OK")));
        window.Button("IDC_WRITE")->click();
        ASSERT_TRUE(box.Answered());
        ASSERT_TRUE(noted.Answered());
        EXPECT_TRUE(note.text.startsWith(QStringLiteral("Backup of the old contents: ")));
    }
    EXPECT_TRUE(asked.text.contains(QStringLiteral("not saved in image.bin")))
        << asked.text.toStdString();
    QByteArray edited = ChipPattern(2);
    edited[0x10] = static_cast<char>(0xAB);
    EXPECT_EQ(CSimulatedWindow::Get(file), ChipPattern(2));
    EXPECT_EQ(window.ChipFile(), edited);
    EXPECT_TRUE(dialog.ImageModified()) << "image.bin does not hold the edits";
    EXPECT_EQ(LineAsRead(dialog),
              QString::fromUtf8("Wrote and verified the edited image (1,024 bytes) \u00B7 Image"));

    // A new edit, and Cancel at the Write: the chip and the file stay as they were.
    view.GoTo(0x20);
    QTest::keyClicks(&view, QStringLiteral("5"));
    EXPECT_TRUE(dialog.ImageModified());
    {
        const CWindowAnswer box = AnswerMessage(asked, ClickButton(QStringLiteral("Cancel")));
        window.Button("IDC_WRITE")->click();
        ASSERT_TRUE(box.Answered());
    }
    EXPECT_EQ(CSimulatedWindow::Get(file), ChipPattern(2));
    EXPECT_EQ(window.ChipFile(), edited);
}

TEST(ImageDialogTest, VerifyMarksWhereItStoppedAndCompareListsEveryDifference) {
    CSimulatedWindow window(ChipPattern(1));
    CProgrammerDlg& dialog = window.Dialog();
    window.Button("IDC_READ")->click();
    EXPECT_EQ(LineAsRead(dialog), QString::fromUtf8("Read 1,024 bytes \u00B7 Image"));
    CImageWindow& image = dialog.ShowImageWindow();
    window.Chip().Memory()[0x123] ^= 0xFF;
    window.Chip().Memory()[0x3FE] ^= 0x01;
    {
        SShownMessage asked;
        const CWindowAnswer box = AnswerMessage(asked, ClickButton(QStringLiteral("OK")));
        window.Button("IDC_VERIFY")->click();
        ASSERT_TRUE(box.Answered());
        EXPECT_TRUE(asked.text.startsWith(QStringLiteral("Verify error in address 0X0123")));
    }
    EXPECT_EQ(image.View().Cursor(), 0x123);
    ASSERT_EQ(image.DifferenceList().topLevelItemCount(), 1);
    EXPECT_EQ(image.DifferenceList().topLevelItem(0)->text(0), QStringLiteral("0x0123"));

    emit image.CompareRequested();
    ASSERT_EQ(image.DifferenceList().topLevelItemCount(), 2);
    EXPECT_EQ(image.DifferenceList().topLevelItem(1)->text(0), QStringLiteral("0x03FE"));
    EXPECT_EQ(LineAsRead(dialog),
              QString::fromUtf8("2 of 1,024 bytes differ from the chip \u00B7 Image"));

    // Read again: the chip's bytes, nothing to mark.
    window.Button("IDC_READ")->click();
    EXPECT_EQ(image.DifferenceList().topLevelItemCount(), 0);
    window.Button("IDC_VERIFY")->click();
    EXPECT_EQ(LineAsRead(dialog), QString::fromUtf8("Verified 1,024 bytes \u00B7 Image"));
}

// An edit past the data length makes it longer, and its undo shorter again;
// saved elsewhere than the file Write writes, the edits are still at risk.
TEST(ImageDialogTest, UndoBringsTheDataLengthBackAndOnlyWritesFileMakesTheEditsSafe) {
    CSimulatedWindow window(ChipPattern(1));
    CProgrammerDlg& dialog = window.Dialog();
    const QString file = window.Path("image.bin");
    CSimulatedWindow::Put(file, ChipPattern(2).left(16));
    OpenWithTheDialog(window, file);
    CHexView& view = dialog.ShowImageWindow().View();
    view.GoTo(0x100);
    QTest::keyClicks(&view, QStringLiteral("12"));
    EXPECT_TRUE(LineAsRead(dialog).contains(QStringLiteral("image.bin, 257 bytes")))
        << LineAsRead(dialog).toStdString();
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(dialog.ImageModified());
    EXPECT_TRUE(LineAsRead(dialog).contains(QStringLiteral("image.bin, 16 bytes")))
        << LineAsRead(dialog).toStdString();

    view.GoTo(0x05);
    QTest::keyClicks(&view, QStringLiteral("77"));
    SaveWithTheDialog(window, window.Path("other.bin"));
    QByteArray edited = ChipPattern(2).left(16);
    edited[5] = 0x77;
    EXPECT_EQ(CSimulatedWindow::Get(window.Path("other.bin")), edited);
    EXPECT_TRUE(dialog.ImageModified()) << "Write would still write image.bin as it was";
    SaveWithTheDialog(window, file);
    EXPECT_EQ(CSimulatedWindow::Get(file), edited);
    EXPECT_FALSE(dialog.ImageModified());
}

// A byte half typed when a Read replaces the image: the next digit begins a
// new byte over the chip's, and its undo brings back the chip's byte.
TEST(ImageDialogTest, ReadEndsAByteTypedHalfway) {
    CSimulatedWindow window(ChipPattern(1));
    CProgrammerDlg& dialog = window.Dialog();
    window.Button("IDC_READ")->click();
    CHexView& view = dialog.ShowImageWindow().View();
    view.GoTo(0x10);
    QTest::keyClicks(&view, QStringLiteral("a"));
    window.Chip().Memory()[0x10] = 0x33;
    {
        SShownMessage asked;
        const CWindowAnswer box =
            AnswerMessage(asked, ClickButton(QStringLiteral("Discard Edits and Read")));
        window.Button("IDC_READ")->click();
        ASSERT_TRUE(box.Answered());
    }
    EXPECT_TRUE(LineAsRead(dialog).startsWith(QStringLiteral("Read 1,024 bytes")));
    view.GoTo(0x10);
    QTest::keyClicks(&view, QStringLiteral("5"));
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(dialog.ImageModified());
    SaveWithTheDialog(window, window.Path("read.bin"));
    EXPECT_EQ(CSimulatedWindow::Get(window.Path("read.bin")), window.ChipFile());
}

// Edits past 64 KiB: on a larger chip chosen after the file, an edit and
// its undo leave the data length as the file gave it; an edit near the
// 24CM02's end, then a 24C08 chosen, whose image is smaller: undoing it
// changes nothing the 24C08's image holds, and the 24CM02 chosen again
// shows the byte as it was.
TEST(ImageDialogTest, EditsPast64KiBAndTheirUndoAcrossChips) {
    CProgrammerDlg dialog(std::make_unique<CRecordingSession>());
    dialog.show();
    const auto choose = [&dialog](const char* name) {
        for (QAction* chip : dialog.findChild<QMenu*>(QStringLiteral("chipMenu"))->actions()) {
            if (chip->text() == QLatin1String(name)) {
                chip->trigger();
            }
        }
    };
    choose("24CM02");
    CHexView& view = dialog.ShowImageWindow().View();
    ASSERT_EQ(view.Size(), 262144);
    view.GoTo(0x20000);
    QTest::keyClicks(&view, QStringLiteral("12"));
    EXPECT_TRUE(LineAsRead(dialog).contains(QStringLiteral("131,073 bytes")))
        << LineAsRead(dialog).toStdString();
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(dialog.ImageModified());
    EXPECT_TRUE(LineAsRead(dialog).contains(QStringLiteral("no file \u00B7")))
        << LineAsRead(dialog).toStdString();

    view.GoTo(0x3F000);
    const QString before = view.RowText(0x3F000);
    QTest::keyClicks(&view, QStringLiteral("00"));
    choose("24C08");
    EXPECT_EQ(view.Size(), 1024);
    EXPECT_TRUE(LineAsRead(dialog).contains(QStringLiteral("no file \u00B7")))
        << LineAsRead(dialog).toStdString();
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(dialog.ImageModified());
    choose("24CM02");
    EXPECT_EQ(view.RowText(0x3F000), before);
    EXPECT_TRUE(LineAsRead(dialog).contains(QStringLiteral("no file \u00B7")))
        << LineAsRead(dialog).toStdString();
}

} // namespace

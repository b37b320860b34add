// SPDX-License-Identifier: MIT
// Edits in the Image window are never lost unasked: quitting asks first,
// Write asks whether to program the image shown or the file as saved, Save
// File says where the edits went; and what the line says of the last command
// stays until the next one.
#include "ImageEdits.h"
#include "SimulatedWindow.h"
#include "UiTestSupport.h"
#include "WindowAnswers.h"

#include "port/ExitSignals.h"
#include "support/EnvironmentValue.h"
#include "ui/ImageWindow.h"
#include "ui/ProgrammerDlg.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

namespace {

// Types `digits` at `address` in the Image window.
void Edit(CProgrammerDlg& dialog, int address, const QString& digits) {
    CHexView& view = dialog.ShowImageWindow().View();
    view.GoTo(address);
    QTest::keyClicks(&view, digits);
}

// The backups in `folder`, by name.
QStringList Backups(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Clicks `button`, answering the box it opens with `answer`; what it showed.
SShownMessage Answered(QAbstractButton* button, const QString& answer) {
    SShownMessage shown;
    const CWindowAnswer box = AnswerMessage(shown, ClickButton(answer));
    button->click();
    EXPECT_TRUE(box.Answered());
    return shown;
}

// Clicks Write and answers "Write the Edited Image", then OK to the box
// saying where the backup went; that box's text.
QString WriteEdited(CSimulatedWindow& window) {
    const CWindowAnswer question =
        AnswerNextModal<QMessageBox>(ClickButton(QStringLiteral("Write the Edited Image")));
    SShownMessage note;
    const CWindowAnswer noted = AnswerMessage(note, ClickButton(QStringLiteral("OK")));
    window.Button("IDC_WRITE")->click();
    EXPECT_TRUE(question.Answered());
    EXPECT_TRUE(noted.Answered());
    return note.text;
}

// The three ways a user ends the program, each of which must ask first
// while the edits are in no file.
struct SQuitWay {
    const char* name;
    std::function<void(CProgrammerDlg&)> quit;
};

// Shows the window and waits until it has the keyboard, as on a desktop.
void ShowActive(CProgrammerDlg& dialog) {
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
}

const SQuitWay kQuitWays[] = {
    {"Escape",
     [](CProgrammerDlg& dialog) {
         ShowActive(dialog);
         QTest::keyClick(dialog.windowHandle(), Qt::Key_Escape);
     }},
    {"the close box", [](CProgrammerDlg& dialog) { dialog.close(); }},
    {"OK (Enter without a focused button)",
     [](CProgrammerDlg& dialog) {
         ShowActive(dialog);
         dialog.focusWidget()->clearFocus();
         QTest::keyClick(dialog.windowHandle(), Qt::Key_Return);
     }},
};

TEST(EditsKeptTest, QuittingWithUnsavedEditsAsksFirstAndWithoutThemEndsAtOnce) {
    for (const SQuitWay& way : kQuitWays) {
        SCOPED_TRACE(way.name);
        CSimulatedWindow window(ChipPattern(1));
        CProgrammerDlg& dialog = window.Dialog();
        {
            // Without edits: the program ends at once, as it always did.
            const CWindowAnswer unexpected = FailOnModal();
            way.quit(dialog);
        }
        EXPECT_FALSE(dialog.isVisible());
        dialog.show();

        Edit(dialog, 0x10, QStringLiteral("ab"));
        SShownMessage asked;
        {
            const CWindowAnswer box = AnswerMessage(asked, ClickButton(QStringLiteral("Cancel")));
            way.quit(dialog);
            ASSERT_TRUE(box.Answered());
        }
        EXPECT_EQ(asked.buttons, QStringList({"Quit and Discard Edits", "Cancel"}));
        EXPECT_EQ(asked.defaultButton, QStringLiteral("Cancel"));
        EXPECT_TRUE(dialog.isVisible()) << "Cancel keeps the window and its edits";
        EXPECT_TRUE(dialog.ImageModified());
        {
            const CWindowAnswer box =
                AnswerMessage(asked, ClickButton(QStringLiteral("Quit and Discard Edits")));
            way.quit(dialog);
            ASSERT_TRUE(box.Answered());
        }
        EXPECT_FALSE(dialog.isVisible());

        // Edits saved in a file, even another than Write's, are not lost.
        dialog.show();
        SaveWithTheDialog(window, window.Path("kept.bin"));
        {
            const CWindowAnswer unexpected = FailOnModal();
            way.quit(dialog);
        }
        EXPECT_FALSE(dialog.isVisible());
    }
}

// Write with edits offers the image shown or the file as saved, never a save
// over the file: after a Read the image is the chip's.
TEST(EditsKeptTest, WriteWithEditsProgramsTheImageShownOrTheFileAsSaved) {
    QTemporaryDir state;
    const CEnvironmentValue stateHome("XDG_STATE_HOME", state.path().toStdString());
    const QString backups = state.filePath(QStringLiteral("kestrin/backups"));
    CSimulatedWindow window(ChipPattern(1));
    CProgrammerDlg& dialog = window.Dialog();
    const QString file = window.Path("firmware.bin");
    CSimulatedWindow::Put(file, ChipPattern(2));
    OpenWithTheDialog(window, file);
    window.Button("IDC_READ")->click();
    Edit(dialog, 0x10, QStringLiteral("ab"));

    SShownMessage asked = Answered(window.Button("IDC_WRITE"), QStringLiteral("Cancel"));
    EXPECT_EQ(asked.buttons,
              QStringList({"Write the Edited Image", "Write firmware.bin as Saved", "Cancel"}));
    EXPECT_EQ(asked.defaultButton, QStringLiteral("Cancel"));
    EXPECT_EQ(window.ChipFile(), ChipPattern(1));
    EXPECT_TRUE(Backups(backups).isEmpty());

    // The image shown, which a Read made the chip's: only its edited page is
    // written, after a backup; the file is neither saved nor reloaded.
    const QString note = WriteEdited(window);
    QByteArray edited = ChipPattern(1);
    edited[0x10] = static_cast<char>(0xAB);
    EXPECT_EQ(window.ChipFile(), edited);
    EXPECT_EQ(CSimulatedWindow::Get(file), ChipPattern(2));
    const QStringList kept = Backups(backups);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(note, QStringLiteral("Backup of the old contents: ") + backups + "/" + kept.front());
    EXPECT_EQ(CSimulatedWindow::Get(backups + "/" + kept.front()), ChipPattern(1));
    EXPECT_EQ(LineAsRead(dialog),
              QString::fromUtf8("Wrote 1 of 128 pages of the edited image and verified 1,024 "
                                "bytes \u00B7 Image"));
    EXPECT_TRUE(dialog.ImageModified()) << "no file holds the edits yet";

    // The file as saved: the Write of a file, which reloads it over the edits.
    Answered(window.Button("IDC_WRITE"), QStringLiteral("Write firmware.bin as Saved"));
    EXPECT_EQ(window.ChipFile(), ChipPattern(2));
    EXPECT_FALSE(dialog.ImageModified());
    EXPECT_EQ(Backups(backups).size(), 1) << "the Write of a file keeps none unless asked";
}

TEST(EditsKeptTest, EditedImageWithoutAFileIsWrittenOrNothing) {
    QTemporaryDir state;
    const CEnvironmentValue stateHome("XDG_STATE_HOME", state.path().toStdString());
    CSimulatedWindow window(ChipPattern(1));
    CProgrammerDlg& dialog = window.Dialog();
    window.Button("IDC_READ")->click();
    Edit(dialog, 0x3FF, QStringLiteral("00"));
    const SShownMessage asked = Answered(window.Button("IDC_WRITE"), QStringLiteral("Cancel"));
    EXPECT_EQ(asked.buttons, QStringList({"Write the Edited Image", "Cancel"}));
    EXPECT_EQ(window.ChipFile(), ChipPattern(1));
    WriteEdited(window);
    QByteArray edited = ChipPattern(1);
    edited[0x3FF] = 0;
    EXPECT_EQ(window.ChipFile(), edited);
}

// The edited image written keeps the length the file and the edits gave
// it; saved in a file then, a Read replaces it without asking.
TEST(EditsKeptTest, EditedImageWrittenKeepsItsLengthAndOnceSavedNeedsNoQuestion) {
    QTemporaryDir state;
    const CEnvironmentValue stateHome("XDG_STATE_HOME", state.path().toStdString());
    CSimulatedWindow window(ChipPattern(1));
    CProgrammerDlg& dialog = window.Dialog();
    CSimulatedWindow::Put(window.Path("small.bin"), ChipPattern(2).left(16));
    OpenWithTheDialog(window, window.Path("small.bin"));
    Edit(dialog, 0x05, QStringLiteral("77"));
    WriteEdited(window);
    QByteArray chip = ChipPattern(2).left(16) + QByteArray(1008, '\xFF');
    chip[5] = 0x77;
    EXPECT_EQ(window.ChipFile(), chip) << "the image shown: the file's bytes, then padding";
    SaveWithTheDialog(window, window.Path("saved.bin"));
    QByteArray edited = ChipPattern(2).left(16);
    edited[5] = 0x77;
    EXPECT_EQ(CSimulatedWindow::Get(window.Path("saved.bin")), edited);
    {
        const CWindowAnswer unexpected = FailOnModal();
        window.Button("IDC_READ")->click();
    }
    // As long as the file was: Open File sets the read length.
    EXPECT_TRUE(LineAsRead(dialog).startsWith(QStringLiteral("Read 16 bytes")))
        << LineAsRead(dialog).toStdString();
}

// The edited image's backup that cannot be kept stops it before the chip is
// touched, with the advice that fits a write that always keeps one.
TEST(EditsKeptTest, EditedImageWhoseBackupFailsLeavesTheChip) {
    CSimulatedWindow window(ChipPattern(1));
    CSimulatedWindow::Put(window.Path("in-the-way"), "x");
    const CEnvironmentValue stateHome("XDG_STATE_HOME", window.Path("in-the-way").toStdString());
    CProgrammerDlg& dialog = window.Dialog();
    window.Button("IDC_READ")->click();
    Edit(dialog, 0x20, QStringLiteral("55"));
    SShownMessage refusal;
    {
        const CWindowAnswer question =
            AnswerNextModal<QMessageBox>(ClickButton(QStringLiteral("Write the Edited Image")));
        const CWindowAnswer box = AnswerMessage(refusal, ClickButton(QStringLiteral("OK")));
        window.Button("IDC_WRITE")->click();
        ASSERT_TRUE(question.Answered());
        ASSERT_TRUE(box.Answered());
    }
    EXPECT_TRUE(refusal.text.startsWith(QStringLiteral(
        "The chip was not written: its old contents could not be kept as a backup.")))
        << refusal.text.toStdString();
    EXPECT_TRUE(refusal.text.endsWith(QStringLiteral(
        "Save the edits with Save File, or write again once the backups' folder is usable.")))
        << refusal.text.toStdString();
    EXPECT_EQ(window.ChipFile(), ChipPattern(1));
    EXPECT_TRUE(dialog.ImageModified());
}

TEST(EditsKeptTest, SaveFileSaysWhereTheEditsWentAndWhichFileWriteWrites) {
    CSimulatedWindow window(ChipPattern(1));
    CProgrammerDlg& dialog = window.Dialog();
    const QString file = window.Path("firmware.bin");
    CSimulatedWindow::Put(file, ChipPattern(2));
    OpenWithTheDialog(window, file);
    Edit(dialog, 0x05, QStringLiteral("77"));

    SaveWithTheDialog(window, window.Path("other.bin"));
    EXPECT_TRUE(dialog.windowTitle().endsWith(
        QStringLiteral(" - edits saved in other.bin, Write writes firmware.bin (AT24C08)")))
        << dialog.windowTitle().toStdString();
    EXPECT_EQ(LineAsRead(dialog),
              QString::fromUtf8(
                  "Saved 1,024 bytes to other.bin; Write writes firmware.bin \u00B7 Image"));
    // Write still asks which: the file as saved does not hold the edits.
    const SShownMessage asked = Answered(window.Button("IDC_WRITE"), QStringLiteral("Cancel"));
    EXPECT_TRUE(asked.text.startsWith(
        QStringLiteral("The image has edits that firmware.bin does not hold (they are saved in "
                       "other.bin).")))
        << asked.text.toStdString();
    // Cancel is no command with a result: the line says what the window is on.
    EXPECT_TRUE(LineAsRead(dialog).endsWith(QStringLiteral("(edits saved in other.bin)")))
        << LineAsRead(dialog).toStdString();

    // A new edit is in no file again.
    Edit(dialog, 0x06, QStringLiteral("78"));
    EXPECT_TRUE(dialog.windowTitle().endsWith(QStringLiteral(" - image edited (AT24C08)")));

    // Saved to the file Write writes: no question before the next Write.
    SaveWithTheDialog(window, file);
    EXPECT_EQ(LineAsRead(dialog),
              QString::fromUtf8("Saved 1,024 bytes to firmware.bin \u00B7 Image"));
    EXPECT_FALSE(dialog.ImageModified());
    EXPECT_TRUE(dialog.windowTitle().endsWith(QStringLiteral("chip.bin) (AT24C08)")))
        << dialog.windowTitle().toStdString();

    // Without a file opened, the line says how Write gets one.
    CSimulatedWindow read(ChipPattern(3));
    read.Button("IDC_READ")->click();
    SaveWithTheDialog(read, read.Path("read.bin"));
    EXPECT_EQ(LineAsRead(read.Dialog()),
              QString::fromUtf8("Saved 1,024 bytes to read.bin; Write writes the file Open File "
                                "chooses \u00B7 Image"));
}

// What a command did stays in the line, however long the user waits, until
// the next command begins.
TEST(EditsKeptTest, LineKeepsTheLastResultUntilTheNextCommand) {
    CSimulatedWindow window(ChipPattern(1));
    CProgrammerDlg& dialog = window.Dialog();
    window.Button("IDC_READ")->click();
    const QString read = QString::fromUtf8("Read 1,024 bytes \u00B7 Image");
    EXPECT_EQ(LineAsRead(dialog), read);
    QTest::qWait(6000);
    EXPECT_EQ(LineAsRead(dialog), read);
    // A command that fails shows no old result.
    window.Chip().SetPresent(false);
    {
        const CWindowAnswer box = AnswerNextModal<QMessageBox>(ClickButton(QStringLiteral("OK")));
        window.Button("IDC_VERIFY")->click();
        ASSERT_TRUE(box.Answered());
    }
    EXPECT_TRUE(LineAsRead(dialog).startsWith(QStringLiteral("24C08 on simulated chip")))
        << LineAsRead(dialog).toStdString();
}

TEST(EditsKeptTest, FileLargerThanTheChipSaysSoAtOpen) {
    CSimulatedWindow window(ChipPattern(1));
    CSimulatedWindow::Put(window.Path("big.bin"), QByteArray(40960, '\x11'));
    OpenWithTheDialog(window, window.Path("big.bin"));
    EXPECT_TRUE(LineAsRead(window.Dialog())
                    .contains(QStringLiteral("big.bin, 40,960 bytes, more than the 24C08 holds")))
        << LineAsRead(window.Dialog()).toStdString();
}

// A termination signal while a box waits after a Write: the chip is
// written, so the program ends at once, saying on standard error what
// kestrin-cli would: what the Write did, then what the boxes said.
TEST(EditsKeptTest, SignalWhileABoxWaitsAfterAWriteEndsTheProgramWithItsWords) {
    const struct {
        const char* name;
        int signal;
        bool bEdited;
        bool bChipPresent;
        const char* box;
        const char* said;
    } cases[] = {
        {"the backup's note after a Write of a file", SIGTERM, false, true, "Backup of",
         "Wrote and verified 1,024 bytes\n.*Backup of the old contents: .*_24C08_"},
        {"the backup's note after the edited image", SIGHUP, true, true, "Backup of",
         "Wrote 1 of 128 pages of the edited image and verified 1,024 bytes\n.*Backup of the "
         "old contents: "},
        {"the refusal when no chip answered", SIGTERM, false, false, "The chip was not written",
         "The chip was not written: no EEPROM answered"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir state;
        const CEnvironmentValue stateHome("XDG_STATE_HOME", state.path().toStdString());
        const CRememberedSettingsFolder settings;
        CSimulatedWindow window(ChipPattern(5));
        window.Dialog().findChild<QAction*>(QStringLiteral("backupItem"))->trigger();
        CSimulatedWindow::Put(window.Path("image.bin"), ChipPattern(9));
        OpenWithTheDialog(window, window.Path("image.bin"));
        if (c.bEdited) {
            window.Button("IDC_READ")->click();
            Edit(window.Dialog(), 0x10, QStringLiteral("ab"));
        }
        window.Chip().SetPresent(c.bChipPresent);
        EXPECT_EXIT(
            {
                // Unpainted: the child of this fork lacks the threads Qt paints with.
                window.Dialog().hide();
                for (auto* image : window.Dialog().findChildren<CImageWindow*>()) {
                    image->hide();
                }
                SetUpExitSignals();
                std::optional<CWindowAnswer> question;
                if (c.bEdited) {
                    question.emplace(
                        [] {
                            return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                        },
                        [](QWidget& shown) {
                            ClickButton(QStringLiteral("Write the Edited Image"))(
                                static_cast<QMessageBox&>(shown));
                        });
                }
                // Raised at the box after the Write, which is then left
                // unanswered for longer than the signal may wait.
                const QString text = QString::fromLatin1(c.box);
                const int signal = c.signal;
                const CWindowAnswer box(
                    [text]() -> QWidget* {
                        auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                        return shown != nullptr && shown->text().startsWith(text) ? shown : nullptr;
                    },
                    [signal](QWidget& shown) {
                        std::raise(signal);
                        QTimer::singleShot(3000, &shown, &QWidget::close);
                    });
                window.Button("IDC_WRITE")->click();
                std::fputs("the box kept the program\n", stderr);
                std::exit(0);
            },
            testing::ExitedWithCode(128 + c.signal), c.said);
    }
}

} // namespace

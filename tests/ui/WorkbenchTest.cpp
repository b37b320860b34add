// SPDX-License-Identifier: MIT
// The Image window as a workbench, on the simulated chip: its commands
// within the keyboard's reach, the whole chip read, written, erased and
// checked from it, the log of what each did, Paste and Fill, the checksums
// and the cursor readout, Stop while a command runs, and the window's own
// life beside the dialog.
#include "ImageEdits.h"
#include "SimulatedWindow.h"
#include "UiTestSupport.h"
#include "WindowAnswers.h"

#include "core/ImageChecksums.h"
#include "support/EnvironmentValue.h"
#include "ui/ImageWindow.h"
#include "ui/ProgrammerDlg.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace {

// A missing name is reported here, but the null pointer is still returned, because a function that
// returns a value cannot use ASSERT. Callers that go straight on to trigger() rely on the name
// being present.
QAction* BenchItem(CImageWindow& bench, const char* name) {
    auto* action = bench.findChild<QAction*>(QLatin1String(name));
    EXPECT_NE(action, nullptr) << name;
    return action;
}

// While it lives, answers every message box with the first of `buttons` it
// has, noting each box's text in `texts`; a box with none of them fails the
// test and is closed.
CWindowAnswer AnswerEveryBox(QStringList& texts, QStringList buttons = {QStringLiteral("OK")}) {
    // The finder yields null for a modal window of another kind, such as a file or input dialog,
    // so those are left to their own answers. `texts` is held by reference and must outlive the
    // returned object; `buttons` is copied into the handler.
    return CWindowAnswer(
        [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
        [&texts, buttons](QWidget& widget) {
            auto& box = static_cast<QMessageBox&>(widget);
            texts << box.text();
            // The caller's order decides, not the order of the buttons in the box. With {"Erase
            // the Chip", "OK"} the question gets its first choice, and a later box that has only
            // OK falls through to the second. Texts must match exactly, and the return keeps a box
            // from being clicked twice.
            for (const QString& text : buttons) {
                for (QAbstractButton* button : box.buttons()) {
                    if (button->text() == text) {
                        button->click();
                        return;
                    }
                }
            }
            // The failure is recorded first and the box closed after it, so that the command
            // waiting inside the box's event loop returns and the test ends with a message instead
            // of hanging.
            ADD_FAILURE() << "no answer to \"" << box.text().toStdString() << "\"";
            box.close();
        },
        true);
}

// The bytes the workbench shows.
QByteArray Shown(CImageWindow& bench) {
    // The array built from a pointer and a size is a copy, so a test can keep one result, go on
    // editing or erasing, and compare the image with it afterwards.
    const std::span<const uint8_t> bytes = bench.View().Bytes();
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

// The log's last line, without its time: "<command> · <chip> · <port>: <text>".
QString LastLogEntry(CImageWindow& bench) {
    // The time takes eight characters, as in "12:34:56", and two spaces follow, so ten are
    // dropped. Only the last line is looked at: an entry whose message spans several lines has to
    // be searched for in LogText() instead.
    const QStringList lines = bench.LogText().split(QLatin1Char('\n'));
    return lines.isEmpty() ? QString() : lines.back().mid(10);
}

// The dialog's workbench after a Read of its chip, shown and with the keyboard.
CImageWindow& ReadIntoTheBench(CSimulatedWindow& window) {
    // The chip is read before the workbench is shown, so the image is there when the caller gets
    // it. The wait matters because window shortcuts sent by a test reach their actions only in the
    // active window.
    window.Button("IDC_READ")->click();
    CImageWindow& bench = window.Dialog().ShowImageWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&bench));
    return bench;
}

// Chooses `name` in the chip row's combo box, as a user picks it from the list.
void ChooseInTheRow(CImageWindow& bench, const char* name) {
    auto* combo = bench.ChipRow().findChild<QComboBox*>(QStringLiteral("chipCombo"));
    const SChipType* chip = FindChipType(name);
    for (int i = 0; i < combo->count(); ++i) {
        // An item's user data is an index into ChipTypes(), and the match is by address, so
        // FindChipType must return a pointer into that same table. Items without such data are
        // passed over.
        const QVariant data = combo->itemData(i, Qt::UserRole);
        if (data.isValid() && &ChipTypes()[static_cast<size_t>(data.toInt())] == chip) {
            combo->setCurrentIndex(i);
            // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the
            // user, so the signal is emitted by hand for whatever listens to it.
            emit combo->activated(i);
            return;
        }
    }
    ADD_FAILURE() << "no " << name << " in the chip row";
}

// Fills the selection with `byte` through Fill Selection's question.
void FillSelection(CImageWindow& bench, const QString& byte) {
    // The answer has to be in place before the action is triggered: trigger() does not return
    // until the question has closed, so nothing after it could fill the dialog in.
    const CWindowAnswer asked = AnswerNextModal<QInputDialog>([byte](QInputDialog& dialog) {
        dialog.setTextValue(byte);
        dialog.accept();
    });
    BenchItem(bench, "fillItem")->trigger();
    EXPECT_TRUE(asked.Answered());
}

TEST(WorkbenchTest, EveryCommandIsWithinTheKeyboardsReachAndTheToolbarHoldsTheChipCommands) {
    QWidget owner;
    // The window is declared after its owner and so destroyed before it. In the other order the
    // owner would delete a child that lives on the stack.
    CImageWindow bench(&owner);
    std::vector<uint8_t> bytes(1024, 0xFF);
    bench.View().SetBytes(bytes, {});
    bench.show();
    bench.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&bench));

    // Which menu of the menu bar holds each action.
    std::map<const QAction*, const QMenu*> menuOf;
    for (QAction* title : bench.menuBar()->actions()) {
        // The map starts afresh for each menu, since a letter has to be unique only among the
        // items of the menu that is open. The same letter may serve in two different menus.
        std::map<QKeySequence, QString> items;
        for (QAction* item : title->menu()->actions()) {
            menuOf[item] = title->menu();
            if (item->isSeparator()) {
                continue;
            }
            // Within an open menu, each letter chooses one item.
            const QKeySequence letter = QKeySequence::mnemonic(item->text());
            EXPECT_FALSE(letter.isEmpty()) << item->text().toStdString();
            // emplace leaves an existing entry alone and reports false, so in the failure message
            // items[letter] still names the item that had the letter first.
            EXPECT_TRUE(items.emplace(letter, item->text()).second)
                << item->text().toStdString() << " and " << items[letter].toStdString() << " share "
                << letter.toString().toStdString() << " in " << title->text().toStdString();
        }
    }

    const char* const names[] = {
        "openItem",       "saveItem",        "saveAsItem",     "closeItem", "undoItem",
        "redoItem",       "copyHexItem",     "copyTextItem",   "pasteItem", "selectAllItem",
        "fillItem",       "findItem",        "findNextItem",   "goToItem",  "readWholeChipItem",
        "writeImageItem", "verifyImageItem", "compareItem",    "eraseItem", "blankCheckItem",
        "stopItem",       "detectItem",      "choosePortItem",
    };
    // One map spans all the commands, unlike the letters above: two actions of one window with the
    // same key are ambiguous to Qt, and then neither is triggered by it.
    std::map<QKeySequence, const char*> shortcuts;
    for (const char* name : names) {
        QAction* action = BenchItem(bench, name);
        ASSERT_NE(action, nullptr);
        for (const QKeySequence& key : action->shortcuts()) {
            EXPECT_TRUE(shortcuts.emplace(key, name).second)
                << name << " and " << shortcuts[key] << " share " << key.toString().toStdString();
        }
        const auto menu = menuOf.find(action);
        // A command without a shortcut needs both letters: Alt with the menu title's letter to
        // open the menu, then the item's own letter to choose it. An item in a menu whose title
        // has no letter does not count.
        const bool bInMenu = menu != menuOf.end() &&
                             !QKeySequence::mnemonic(menu->second->title()).isEmpty() &&
                             !QKeySequence::mnemonic(action->text()).isEmpty();
        EXPECT_TRUE(!action->shortcut().isEmpty() || bInMenu)
            << name << " has neither a shortcut nor a place in a menu Alt opens";
    }

    // Alt and a letter opens one menu or goes to one control, never two.
    std::map<QKeySequence, QString> altKeys;
    // A text without a mnemonic claims nothing. Menu titles, labels and buttons share the one map
    // because Alt and a letter is resolved for the whole window.
    const auto claim = [&altKeys](const QString& text) {
        const QKeySequence key = QKeySequence::mnemonic(text);
        if (!key.isEmpty()) {
            EXPECT_TRUE(altKeys.emplace(key, text).second)
                << text.toStdString() << " and " << altKeys[key].toStdString() << " share "
                << key.toString().toStdString();
        }
    };
    for (QAction* title : bench.menuBar()->actions()) {
        claim(title->text());
    }
    for (const QLabel* label : bench.findChildren<QLabel*>()) {
        // A label's letter moves the focus only if the label has a buddy, and hidden widgets do
        // not take keys, so other labels may repeat a letter without harm.
        if (label->isVisible() && label->buddy() != nullptr) {
            claim(label->text());
        }
    }
    // The search starts at the central widget, so buttons outside it are not claimed here, such as
    // those of a tool bar docked in the main window.
    for (const QAbstractButton* button : bench.centralWidget()->findChildren<QAbstractButton*>()) {
        if (button->isVisible()) {
            claim(button->text());
        }
    }

    // The keys reach their commands from the image, where the keyboard is.
    struct SKey {
        QKeyCombination key;
        EWorkbenchCommand eCommand;
    };
    const SKey keys[] = {
        {Qt::CTRL | Qt::Key_O, EWorkbenchCommand::Open},
        {Qt::CTRL | Qt::Key_S, EWorkbenchCommand::Save},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_S, EWorkbenchCommand::SaveAs},
        {QKeyCombination(Qt::Key_F6), EWorkbenchCommand::ReadWholeChip},
        {QKeyCombination(Qt::Key_F7), EWorkbenchCommand::WriteImage},
        {QKeyCombination(Qt::Key_F8), EWorkbenchCommand::VerifyImage},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_E, EWorkbenchCommand::Erase},
        {QKeyCombination(Qt::Key_F9), EWorkbenchCommand::BlankCheck},
    };
    // The window is tested here without a CProgrammerDlg behind it. A key is judged by the request
    // the window emits, not by what a chip or a file does in response.
    QSignalSpy commands(&bench, &CImageWindow::CommandRequested);
    bench.View().setFocus();
    for (const SKey& k : keys) {
        commands.clear();
        QTest::keyClick(&bench.View(), k.key.key(), k.key.keyboardModifiers());
        // Exactly one request is wanted: none means the hex view kept the key for itself, two mean
        // that it was handled twice. The spy is cleared before each key, so the first argument of
        // the first signal belongs to this key.
        ASSERT_EQ(commands.count(), 1) << QKeySequence(k.key).toString().toStdString();
        EXPECT_EQ(commands.front().front().value<EWorkbenchCommand>(), k.eCommand)
            << QKeySequence(k.key).toString().toStdString();
    }

    QStringList toolbar;
    for (QAction* action : bench.findChild<QToolBar*>(QStringLiteral("commandBar"))->actions()) {
        // Open and Save are skipped by their raw texts, with the ampersand. The others are
        // compared without it and in order, so moving a button in the tool bar fails the test as
        // surely as leaving one out.
        if (!action->isSeparator() && action->text() != QStringLiteral("&Open...") &&
            action->text() != QStringLiteral("&Save")) {
            toolbar << action->text().remove(QLatin1Char('&'));
        }
    }
    EXPECT_EQ(toolbar, QStringList({"Read Whole Chip", "Write Image", "Verify Image",
                                    "Compare with Chip", "Erase", "Blank Check", "Stop"}));

    auto* combo = bench.ChipRow().findChild<QComboBox*>(QStringLiteral("chipCombo"));
    ASSERT_NE(combo, nullptr);
    QAccessibleInterface* chooser = QAccessible::queryAccessibleInterface(combo);
    ASSERT_NE(chooser, nullptr);
    // The chooser must present itself to a screen reader as a combo box, which is why the role is
    // asked of the accessibility interface and not inferred from the widget's class.
    EXPECT_EQ(chooser->role(), QAccessible::ComboBox);
}

// After a file shorter than the chip the dialog's Read reads the file's
// length; Read Whole Chip reads every byte, and the log says so.
TEST(WorkbenchTest, ReadWholeChipReadsTheChipsFullSizeAfterAShorterFile) {
    CSimulatedWindow window(ChipPattern(1));
    CSimulatedWindow::Put(window.Path("short.bin"), ChipPattern(2).left(16));
    OpenWithTheDialog(window, window.Path("short.bin"));
    CImageWindow& bench = window.Dialog().ShowImageWindow();
    {
        // The block limits the guard to this one command: a box shown during the read is a
        // failure, and the guard is gone before the checks that follow.
        const CWindowAnswer unexpected = FailOnModal();
        BenchItem(bench, "readWholeChipItem")->trigger();
    }
    EXPECT_EQ(Shown(bench), ChipPattern(1));
    EXPECT_TRUE(LastLogEntry(bench).startsWith(QStringLiteral("Read Whole Chip \u00B7 ")))
        << LastLogEntry(bench).toStdString();
    EXPECT_TRUE(LastLogEntry(bench).endsWith(QStringLiteral(": Read the whole chip (1,024 bytes)")))
        << LastLogEntry(bench).toStdString();
    EXPECT_TRUE(bench.windowTitle().endsWith(QStringLiteral(" - read from the chip")))
        << bench.windowTitle().toStdString();

    // The length taken from the file outlives the whole read: the dialog's own Read still reads 16
    // bytes, although the workbench has just shown 1,024.
    window.Button("IDC_READ")->click();
    EXPECT_TRUE(LineAsRead(window.Dialog()).startsWith(QStringLiteral("Read 16 bytes")))
        << LineAsRead(window.Dialog()).toStdString();
}

// Bytes typed and pasted go to the chip as the image shows them, after a
// backup; neither the file opened nor any other file on disk changes.
TEST(WorkbenchTest, WriteImageLandsTheEditsOnTheChipKeepsABackupAndChangesNoFile) {
    QTemporaryDir state;
    // Backups go under the state folder, so it is pointed at a temporary one before the window
    // exists and stays so until the window is gone. The count of backups below then starts from an
    // empty folder.
    const CEnvironmentValue stateHome("XDG_STATE_HOME", state.path().toStdString());
    const QString backups = state.filePath(QStringLiteral("kestrin/backups"));
    CSimulatedWindow window(ChipPattern(1));
    const QString file = window.Path("image.bin");
    CSimulatedWindow::Put(file, ChipPattern(2));
    const QDateTime modified = QFileInfo(file).lastModified();
    OpenWithTheDialog(window, file);
    CImageWindow& bench = window.Dialog().ShowImageWindow();
    bench.View().GoTo(0x10);
    // Two hex digits make one byte, so these keys turn the byte at 0x10 into 0xAB. The paste
    // further down puts three bytes at 0x3F0 to 0x3F2, well inside the 1,024.
    QTest::keyClicks(&bench.View(), QStringLiteral("ab"));
    QApplication::clipboard()->setText(QStringLiteral("01 02 03"));
    bench.View().GoTo(0x3F0);
    BenchItem(bench, "pasteItem")->trigger();
    // The listing is taken after the edits and just before the write, so a file that appears or
    // disappears by the second listing is the write's doing.
    const QStringList files = QDir(window.Path("")).entryList(QDir::Files, QDir::Name);

    QStringList boxes;
    {
        const CWindowAnswer answers = AnswerEveryBox(boxes);
        BenchItem(bench, "writeImageItem")->trigger();
    }
    QByteArray edited = ChipPattern(2);
    edited[0x10] = static_cast<char>(0xAB);
    edited.replace(0x3F0, 3, QByteArray("\x01\x02\x03", 3));
    EXPECT_EQ(window.ChipFile(), edited);
    EXPECT_EQ(Shown(bench), edited);
    EXPECT_EQ(CSimulatedWindow::Get(file), ChipPattern(2));
    EXPECT_EQ(QFileInfo(file).lastModified(), modified);
    EXPECT_EQ(QDir(window.Path("")).entryList(QDir::Files, QDir::Name), files);
    // The modified mark speaks of files, not of the chip: the edits are now on the chip, yet
    // image.bin still holds the old bytes, so the mark must stay.
    EXPECT_TRUE(window.Dialog().ImageModified()) << "no file holds the edits";

    const QStringList kept = QDir(backups).entryList(QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    const QString backup = backups + QLatin1Char('/') + kept.front();
    // The backup must hold what the chip held before the write, ChipPattern(1), and neither the
    // opened file's bytes nor the edited image.
    EXPECT_EQ(CSimulatedWindow::Get(backup), ChipPattern(1));
    const QString note = QStringLiteral("Backup of the old contents: ") + backup;
    EXPECT_EQ(boxes, QStringList{note});
    // The log names the command, the chip and the port, what it did and where the backup went.
    const QString log = bench.LogText();
    // The alternatives at both ends tie the entry to a line of its own, and [^\n]* allows for more
    // detail after the port's name without running on into the next line.
    const QRegularExpression wrote(
        QStringLiteral("(^|\n)\\d\\d:\\d\\d:\\d\\d  Write Image \u00B7 24C08 \u00B7 simulated "
                       "chip[^\n]*: Wrote and verified the edited image \\(1,024 bytes\\)(\n|$)"));
    EXPECT_TRUE(wrote.match(log).hasMatch()) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(": ") + note)) << log.toStdString();
}

// What a failed command said goes into the log whole, after the command,
// the chip and the port.
TEST(WorkbenchTest, TheLogHoldsAFailedCommandsWholeMessage) {
    struct SCase {
        const char* item;
        const char* command;
    };
    const SCase cases[] = {
        {"writeImageItem", "Write Image"},
        {"blankCheckItem", "Blank Check"},
        {"readWholeChipItem", "Read Whole Chip"},
    };
    QTemporaryDir state;
    const CEnvironmentValue stateHome("XDG_STATE_HOME", state.path().toStdString());
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.command);
        CSimulatedWindow window(ChipPattern(1));
        CImageWindow& bench = ReadIntoTheBench(window);
        // The chip is taken away only after the read, so that the workbench has an image to write
        // and the command fails at the chip, not for want of data.
        window.Chip().SetPresent(false);
        QStringList boxes;
        {
            const CWindowAnswer answers = AnswerEveryBox(boxes);
            BenchItem(bench, c.item)->trigger();
        }
        ASSERT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(boxes.front().contains(QLatin1Char('\n'))) << "what happened, then what to do";
        const QString entry = QLatin1String(c.command) + QStringLiteral(" \u00B7 24C08 \u00B7 ");
        // The message has more than one line, so LastLogEntry would return only its tail. The last
        // entry with this command, chip and port is searched for instead, and the log is cut
        // there.
        const qsizetype at = bench.LogText().lastIndexOf(entry);
        ASSERT_GE(at, 0) << bench.LogText().toStdString();
        // The two halves are checked apart. From the cut on, the log must end with the box's full
        // text, so nothing is shortened; up to the cut it must end with a time and two spaces.
        const QString logged = bench.LogText().mid(at);
        EXPECT_TRUE(logged.endsWith(QStringLiteral(": ") + boxes.front())) << logged.toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("\\d\\d:\\d\\d:\\d\\d  $"))
                        .match(bench.LogText().left(at))
                        .hasMatch());
        EXPECT_EQ(window.ChipFile(), ChipPattern(1));
    }
}

// A box of the workbench's own command opens over the workbench, which may
// cover the main window; one of the main window's buttons, over that.
TEST(WorkbenchTest, ACommandsBoxesOpenOverTheWindowItWasStartedFrom) {
    CSimulatedWindow window(ChipPattern(1));
    CImageWindow& bench = ReadIntoTheBench(window);
    window.Chip().SetPresent(false);
    // `start` returns only once the box has closed, so the box's parent is noted while the box is
    // still there. The pointer stays good afterwards, as both possible owners outlive the call.
    const auto ownerOfTheBox = [](const std::function<void()>& start) {
        QWidget* owner = nullptr;
        const CWindowAnswer box = AnswerNextModal<QMessageBox>([&owner](QMessageBox& shown) {
            owner = shown.parentWidget();
            shown.close();
        });
        start();
        EXPECT_TRUE(box.Answered());
        return owner;
    };
    EXPECT_EQ(ownerOfTheBox([&] { BenchItem(bench, "blankCheckItem")->trigger(); }), &bench);
    EXPECT_EQ(ownerOfTheBox([&] { window.Button("IDC_VERIFY")->click(); }), &window.Dialog());
}

// The image is edited first, so that it differs from the chip both before and after the erase.
// Were it still equal to the chip, the test could not tell an image left alone from one read back
// again.
TEST(WorkbenchTest, EraseAfterItsQuestionBlanksTheChipAndLeavesTheImageAndBlankCheckSaysSo) {
    QTemporaryDir state;
    const CEnvironmentValue stateHome("XDG_STATE_HOME", state.path().toStdString());
    CSimulatedWindow window(ChipPattern(1));
    CImageWindow& bench = ReadIntoTheBench(window);
    bench.View().GoTo(0x40);
    QTest::keyClicks(&bench.View(), QStringLiteral("5a"));
    const QByteArray image = Shown(bench);
    // section(": ", 1) drops the command, the chip and the port and keeps everything after the
    // first separator. A message with its own colon, such as "The chip is blank: all 1,024 bytes
    // are 0xFF", therefore comes back whole.
    const auto blankCheck = [&bench] {
        const CWindowAnswer unexpected = FailOnModal();
        BenchItem(bench, "blankCheckItem")->trigger();
        return LastLogEntry(bench).section(QStringLiteral(": "), 1);
    };
    // Byte 0 of ChipPattern(1) is 7 * 0 + 1 = 1, so the search for a byte other than 0xFF ends at
    // the very first address.
    EXPECT_EQ(
        blankCheck(),
        QStringLiteral("The chip is not blank: the first byte that is not 0xFF is at 0x0000"));

    QStringList boxes;
    {
        // The first attempt comes by the keyboard and is cancelled: one box, the question, and a
        // chip that still holds every byte of its pattern.
        const CWindowAnswer answers = AnswerEveryBox(boxes, {QStringLiteral("Cancel")});
        QTest::keyClick(&bench.View(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    }
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.front().startsWith(QStringLiteral("Erase writes 0xFF over every byte")))
        << boxes.front().toStdString();
    EXPECT_EQ(window.ChipFile(), ChipPattern(1));

    boxes.clear();
    {
        // Two boxes are expected in this order: the question, answered by its own button, and then
        // the note on the backup, which has only OK to offer.
        const CWindowAnswer answers =
            AnswerEveryBox(boxes, {QStringLiteral("Erase the Chip"), QStringLiteral("OK")});
        BenchItem(bench, "eraseItem")->trigger();
    }
    ASSERT_EQ(boxes.size(), 2) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(boxes.back().startsWith(QStringLiteral("Backup of the old contents: ")));
    EXPECT_EQ(window.ChipFile(), QByteArray(1024, '\xFF'));
    EXPECT_EQ(Shown(bench), image);
    EXPECT_TRUE(window.Dialog().ImageModified()) << "the edit stays the image's";
    // 1,024 bytes in 128 pages make 8 bytes a page. The pattern holds 0xFF only once in 256 bytes,
    // so no page was blank beforehand and the count is the full 128.
    EXPECT_TRUE(bench.LogText().contains(
        QStringLiteral("Erased the chip: wrote 128 of 128 pages and verified 1,024 bytes of 0xFF")))
        << bench.LogText().toStdString();

    EXPECT_EQ(blankCheck(), QStringLiteral("The chip is blank: all 1,024 bytes are 0xFF"));
    // The byte is changed in the simulated memory, behind the program's back. The check can find
    // 0x0123 only by reading the chip again, not by remembering that it was just erased.
    window.Chip().Memory()[0x123] = 0x00;
    EXPECT_EQ(
        blankCheck(),
        QStringLiteral("The chip is not blank: the first byte that is not 0xFF is at 0x0123"));
    EXPECT_EQ(Shown(bench), image);
}

// Paste writes the clipboard's bytes at the cursor or over the selection, as
// one step Undo takes back; what would not fit is refused with a box.
TEST(WorkbenchTest, PasteWritesAtTheCursorOrOverTheSelectionOrRefusesWhatDoesNotFit) {
    struct SCase {
        const char* name;
        QString clipboard;
        int nFirst;
        int nLast;         // -1: no selection
        QByteArray pasted; // empty: refused
        const char* refusal;
    };
    // The cases sit on the limits. Three bytes at 0x3FD end exactly at 0x3FF, the last address,
    // while at 0x3FE only two fit. Two bytes over the eight from 0x30 to 0x37 leave the other six
    // as they were, and three over a selection of two are refused.
    const SCase cases[] = {
        {"hex at the cursor", QStringLiteral("01 02 03"), 0x20, -1, QByteArray("\x01\x02\x03", 3),
         ""},
        {"text at the cursor", QStringLiteral("Hi!"), 0x3FD, -1, QByteArray("Hi!"), ""},
        {"hex over a longer selection", QStringLiteral("aabb"), 0x30, 0x37,
         QByteArray("\xAA\xBB", 2), ""},
        {"hex over a selection as long", QStringLiteral("0xA0 0xA1"), 0x38, 0x39,
         QByteArray("\xA0\xA1", 2), ""},
        {"past the chip's end",
         QStringLiteral("01 02 03"),
         0x3FE,
         -1,
         {},
         "The clipboard holds 3 bytes, but from 0x03FE the chip has only 2 bytes left: paste "
         "nearer its start, or copy fewer bytes."},
        {"longer than the selection",
         QStringLiteral("01 02 03"),
         0x40,
         0x41,
         {},
         "The clipboard holds 3 bytes, more than the 2 bytes selected: select at least 3 bytes, "
         "or nothing to paste from the cursor."},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CSimulatedWindow window(ChipPattern(1));
        CImageWindow& bench = ReadIntoTheBench(window);
        if (c.nLast < 0) {
            bench.View().GoTo(c.nFirst);
        } else {
            bench.View().Select(c.nFirst, c.nLast);
        }
        QApplication::clipboard()->setText(c.clipboard);
        QStringList boxes;
        {
            const CWindowAnswer answers = AnswerEveryBox(boxes);
            QTest::keyClick(&bench.View(), Qt::Key_V, Qt::ControlModifier);
        }
        QByteArray expected = ChipPattern(1);
        // A refusal has to be complete: one box with the exact text, no byte changed, not even
        // those that would have fitted, and no modified mark.
        if (c.pasted.isEmpty()) {
            EXPECT_EQ(boxes, QStringList{QString::fromUtf8(c.refusal)});
            EXPECT_EQ(Shown(bench), expected);
            EXPECT_FALSE(window.Dialog().ImageModified());
            continue;
        }
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
        expected.replace(c.nFirst, c.pasted.size(), c.pasted);
        EXPECT_EQ(Shown(bench), expected);
        // The address is made upper case before it joins the "0x", so the x stays small: 0x3FD
        // gives "03FD" and the text "&Undo change at 0x03FD".
        EXPECT_EQ(
            BenchItem(bench, "undoItem")->text(),
            QStringLiteral("&Undo change at 0x%1")
                .arg(QString::number(c.nFirst, 16).toUpper().rightJustified(4, QLatin1Char('0'))));
        // A single Undo must restore all the pasted bytes and clear the modified mark too, since
        // the image is again what was read.
        BenchItem(bench, "undoItem")->trigger();
        EXPECT_EQ(Shown(bench), ChipPattern(1)) << "one step";
        EXPECT_FALSE(window.Dialog().ImageModified());
    }
}

TEST(WorkbenchTest, FillWritesTheSelectionAsOneStepAndIsOffWithoutOne) {
    CSimulatedWindow window(ChipPattern(1));
    CImageWindow& bench = ReadIntoTheBench(window);
    QAction* fill = BenchItem(bench, "fillItem");
    EXPECT_FALSE(fill->isEnabled());
    // Both ends belong to the selection, so 0x50 to 0x5F is 16 bytes, the length replaced in the
    // expected image below.
    bench.View().Select(0x50, 0x5F);
    EXPECT_TRUE(fill->isEnabled());
    FillSelection(bench, QStringLiteral("5A"));
    QByteArray filled = ChipPattern(1);
    filled.replace(0x50, 16, QByteArray(16, '\x5A'));
    EXPECT_EQ(Shown(bench), filled);
    QTest::keyClick(&bench.View(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Shown(bench), ChipPattern(1)) << "one step";
    // Going to an address drops the selection, even when the address lay inside it, and Fill
    // Selection must go off with it.
    bench.View().GoTo(0x50);
    EXPECT_FALSE(fill->isEnabled());
}

// The checksums follow the image: an edit changes the data's line, and a
// selection adds its own.
TEST(WorkbenchTest, ChecksumsFollowTheEditsAndTheSelection) {
    CSimulatedWindow window(ChipPattern(1));
    CSimulatedWindow::Put(window.Path("short.bin"), ChipPattern(2).left(16));
    OpenWithTheDialog(window, window.Path("short.bin"));
    CImageWindow& bench = window.Dialog().ShowImageWindow();
    // The expected text is computed from the view's current bytes at each call, so it follows the
    // edits. The data length is passed in by hand, because that is what the test claims to know.
    const auto sums = [&bench](int dataLen, std::optional<SImageSelection> selection) {
        const std::span<const uint8_t> bytes = bench.View().Bytes();
        return QString::fromStdString(
            ChecksumText(bytes, dataLen, static_cast<int>(bytes.size()), selection));
    };
    const QString before = bench.ChecksumsText();
    EXPECT_EQ(before, sums(16, std::nullopt));
    // One line break means two lines, the data and the whole chip; the selection's line comes only
    // with a selection.
    EXPECT_EQ(before.count(QLatin1Char('\n')), 1);

    bench.View().GoTo(0x05);
    QTest::keyClicks(&bench.View(), QStringLiteral("00"));
    EXPECT_NE(bench.ChecksumsText().section(QLatin1Char('\n'), 0, 0),
              before.section(QLatin1Char('\n'), 0, 0));
    EXPECT_EQ(bench.ChecksumsText(), sums(16, std::nullopt));
    // An edit past the data makes it longer.
    bench.View().GoTo(0x20);
    // Address 0x20 is the 33rd byte, so the data now runs from 0 to 0x20. The bytes from 0x10 to
    // 0x1F, which the file never held, count as data from here on.
    QTest::keyClicks(&bench.View(), QStringLiteral("11"));
    EXPECT_TRUE(bench.ChecksumsText().startsWith(QStringLiteral("Data (33 bytes): ")))
        << bench.ChecksumsText().toStdString();
    EXPECT_EQ(bench.ChecksumsText(), sums(33, std::nullopt));

    bench.View().Select(0x10, 0x1F);
    const QStringList lines = bench.ChecksumsText().split(QLatin1Char('\n'));
    // This is an ASSERT because lines[2] is read next, and indexing past the end of a shorter list
    // would abort the whole program.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Selection 0x0010-0x001F (16 bytes): ")))
        << lines[2].toStdString();
    EXPECT_EQ(bench.ChecksumsText(), sums(33, SImageSelection{0x10, 0x1F}));
    bench.View().GoTo(0);
    EXPECT_EQ(bench.ChecksumsText(), sums(33, std::nullopt));
}

TEST(WorkbenchTest, CursorReadoutSaysTheByteTheWordsAndTheSelection) {
    CSimulatedWindow window(ChipPattern(1));
    CImageWindow& bench = ReadIntoTheBench(window);
    CHexView& view = bench.View();
    // ChipPattern(1): byte i is 7 * i + 1.
    struct SCase {
        const char* name;
        std::function<void()> move;
        const char* readout;
    };
    // The cases form one chain, each moving on from where the last one left the cursor, so their
    // order matters. Right goes from 0x11 to 0x12, and Shift+Right twice then keeps 0x12 as the
    // fixed end and selects up to 0x14.
    const SCase cases[] = {
        {"Go to", [&view] { view.GoTo(0x11); },
         "Address 0x0011, byte 0x78 (120), word 0x787F high byte first, 0x7F78 low byte first"},
        {"Right", [&view] { QTest::keyClick(&view, Qt::Key_Right); },
         "Address 0x0012, byte 0x7F (127), word 0x7F86 high byte first, 0x867F low byte first"},
        {"Shift+Right twice",
         [&view] {
             QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
             QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
         },
         "Address 0x0014, byte 0x8D (141), word 0x8D94 high byte first, 0x948D low byte first, "
         "selected 0x0012-0x0014 (3 bytes)"},
        {"a selection", [&view] { view.Select(0x10, 0x1F); },
         "Address 0x001F, byte 0xDA (218), word 0xDAE1 high byte first, 0xE1DA low byte first, "
         "selected 0x0010-0x001F (16 bytes)"},
        {"the last byte, which begins no word", [&view] { view.GoTo(0x3FF); },
         "Address 0x03FF, byte 0xFA (250)"},
    };
    for (const SCase& c : cases) {
        c.move();
        EXPECT_EQ(bench.CursorReadout(), QLatin1String(c.readout)) << c.name;
    }
}

// A long Write Image stopped during its pages, by Stop or by Escape: it
// says how far it came, the chip holds whole pages, no other command starts
// meanwhile, and afterwards Stop is off again.
TEST(WorkbenchTest, StopEndsALongWriteAfterWholePagesAndNothingElseRunsMeanwhile) {
    struct SCase {
        const char* name;
        std::function<void(CImageWindow&)> stop;
    };
    const SCase cases[] = {
        {"Stop",
         [](CImageWindow& bench) { QTest::mouseClick(bench.StopButton(), Qt::LeftButton); }},
        {"Escape", [](CImageWindow& bench) { QTest::keyClick(&bench.View(), Qt::Key_Escape); }},
    };
    QTemporaryDir state;
    const CEnvironmentValue stateHome("XDG_STATE_HOME", state.path().toStdString());
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CRememberedSettingsFolder settings;
        // The chip starts as zeros and the image is filled with 0xAB below, so each byte shows
        // whether the write has reached it.
        CSimulatedWindow window(QByteArray(32768, '\0'), FindChipType("24C256")->geometry);
        CImageWindow& bench = window.Dialog().ShowImageWindow();
        // The simulated chip's size does not choose the type in the dialog, so the chip row is set
        // to match; the next check confirms that the image has grown to 32,768 bytes.
        ChooseInTheRow(bench, "24C256");
        ASSERT_EQ(bench.View().Size(), 32768);
        BenchItem(bench, "readWholeChipItem")->trigger();
        BenchItem(bench, "selectAllItem")->trigger();
        FillSelection(bench, QStringLiteral("AB"));

        // Once the first page is on the chip, from inside the write's progress.
        const std::vector<uint8_t>& chip = window.Chip().Memory();
        bool bStopped = false;
        bool bStopOn = false;
        QString progress;
        QTimer during;
        // A timer of 0 ms fires whenever the running write lets events through. It waits until the
        // command is busy and the first byte has turned from 0 to 0xAB, so the stop falls after
        // the write has begun and not during the steps before it.
        QObject::connect(&during, &QTimer::timeout, [&] {
            if (bStopped || !bench.Busy() || chip[0] != 0xAB) {
                return;
            }
            // The flag is set before the clicks, since these may process events and bring the
            // timer back into this function while it is still at work.
            bStopped = true;
            bStopOn = BenchItem(bench, "stopItem")->isEnabled();
            progress = bench.findChild<QLabel*>(QStringLiteral("progressText"))->text();
            auto* commands = bench.findChild<QToolBar*>(QStringLiteral("commandBar"));
            // Blank Check and Write Image are pressed as a user would press them, and neither may
            // start. Nothing shows at this point; the log is examined for it once the write has
            // ended.
            QTest::mouseClick(commands->widgetForAction(BenchItem(bench, "blankCheckItem")),
                              Qt::LeftButton);
            QTest::mouseClick(commands->widgetForAction(BenchItem(bench, "writeImageItem")),
                              Qt::LeftButton);
            c.stop(bench);
        });
        // The timer is started before the command, because trigger() returns only when the write
        // is over.
        during.start(0);
        QStringList boxes;
        {
            const CWindowAnswer answers = AnswerEveryBox(boxes);
            BenchItem(bench, "writeImageItem")->trigger();
        }
        during.stop();
        ASSERT_TRUE(bStopped) << "the write ended before it could be stopped";
        EXPECT_TRUE(bStopOn);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9,]+ of 32,768 bytes"))
                        .match(progress)
                        .hasMatch())
            << progress.toStdString();

        ASSERT_FALSE(boxes.isEmpty());
        const QRegularExpressionMatch said =
            QRegularExpression(QStringLiteral("^Interrupted: the chip is partly written "
                                              "\\(0x0000-0x([0-9A-F]{4}) of 0x0000-0x7FFF\\); "
                                              "write it again\\.$"))
                .match(boxes.front());
        ASSERT_TRUE(said.hasMatch()) << boxes.join(QLatin1Char('|')).toStdString();
        // The message gives the last address written, so one is added to get a count: 0x003F means
        // 64 bytes, which is one page of this chip. A count that is not a multiple of 64 would
        // mean a page cut in two.
        const int written = said.captured(1).toInt(nullptr, 16) + 1;
        EXPECT_EQ(written % 64, 0) << "whole pages";
        // A full count would mean that the stop came too late to prove anything. The check also
        // keeps the length of the zeros in the expected bytes above nought.
        ASSERT_LT(written, 32768);
        const QByteArray expected = QByteArray(written, '\xAB') + QByteArray(32768 - written, '\0');
        EXPECT_EQ(window.ChipFile(), expected);
        // The contents are compared twice, in the chip's file and in its memory, so the two must
        // agree on where the write ended.
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(chip.data()),
                             static_cast<qsizetype>(chip.size())),
                  expected);

        EXPECT_FALSE(bench.Busy());
        EXPECT_FALSE(BenchItem(bench, "stopItem")->isEnabled());
        EXPECT_TRUE(BenchItem(bench, "writeImageItem")->isEnabled());
        EXPECT_FALSE(bench.LogText().contains(QStringLiteral("Blank Check")))
            << bench.LogText().toStdString();
        // Each box the stopped write showed has one entry under its name, so an entry without a
        // box, or a box that was not logged, breaks the count.
        EXPECT_EQ(bench.LogText().count(QStringLiteral("Write Image \u00B7 ")), boxes.size())
            << bench.LogText().toStdString();
    }
}

// Escape never ends the program from the workbench, Ctrl+W closes the
// workbench alone, and its size and place come back in the next dialog,
// whether it was closed or open when the program ended.
TEST(WorkbenchTest, EscapeKeepsTheProgramCtrlWClosesTheWorkbenchAloneAndItsPlaceIsRemembered) {
    struct SCase {
        const char* name;
        std::function<void(CSimulatedWindow&, CImageWindow&)> leave;
    };
    const SCase cases[] = {
        {"Ctrl+W",
         [](CSimulatedWindow& window, CImageWindow& bench) {
             QTest::keyClick(&bench.View(), Qt::Key_W, Qt::ControlModifier);
             EXPECT_FALSE(bench.isVisible());
             EXPECT_TRUE(window.Dialog().isVisible());
         }},
        {"the program ending with it open",
         [](CSimulatedWindow& window, CImageWindow&) {
             // The edits typed before leaving are in no file, so closing the dialog asks first.
             // The answer is set up ahead of close(), and Answered() proves that the question
             // really came.
             const CWindowAnswer quit = AnswerNextModal<QMessageBox>(
                 ClickButton(QStringLiteral("Quit and Discard Edits")));
             window.Dialog().close();
             EXPECT_TRUE(quit.Answered());
             EXPECT_FALSE(window.Dialog().isVisible());
         }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings folder is declared outside the inner block, so that it outlives the first
        // window and the second one finds what the first has stored.
        const CRememberedSettingsFolder settings;
        QRect placed;
        {
            CSimulatedWindow window(ChipPattern(1));
            CImageWindow& bench = ReadIntoTheBench(window);
            // Not the size it opens at, and whatever the fonts make its least.
            placed = QRect(QPoint(30, 40), bench.minimumSizeHint() + QSize(20, 10));
            bench.View().GoTo(0x10);
            QTest::keyClicks(&bench.View(), QStringLiteral("ab"));
            {
                // With edits no file holds, an Escape that reached the dialog would ask.
                const CWindowAnswer unexpected = FailOnModal();
                QTest::keyClick(&bench.View(), Qt::Key_Escape);
                // Escape is sent to the hex view and then to the window itself, since a key may be
                // handled by either and neither may pass it on to the dialog.
                QTest::keyClick(&bench, Qt::Key_Escape);
            }
            EXPECT_TRUE(bench.isVisible());
            EXPECT_TRUE(window.Dialog().isVisible());
            bench.setGeometry(placed);
            // Pending events are let through so that the new geometry has settled. If it had not
            // been taken as given, the comparison with the second dialog would say nothing.
            QApplication::processEvents();
            ASSERT_EQ(bench.geometry(), placed);
            c.leave(window, bench);
        }
        CSimulatedWindow again(ChipPattern(1));
        EXPECT_EQ(again.Dialog().ShowImageWindow().geometry(), placed);
    }
}

// Save As makes the file saved the one Write writes, and the edits saved;
// after a Read, Save asks where rather than replace the file opened.
TEST(WorkbenchTest, SaveAsMakesTheFileTheOneWriteWritesAndSaveAfterAReadAsksWhere) {
    const CRememberedSettingsFolder settings;
    CSimulatedWindow window(ChipPattern(1));
    CProgrammerDlg& dialog = window.Dialog();
    const QString opened = window.Path("opened.bin");
    CSimulatedWindow::Put(opened, ChipPattern(2));
    OpenWithTheDialog(window, opened);
    CImageWindow& bench = dialog.ShowImageWindow();
    bench.View().GoTo(0x10);
    QTest::keyClicks(&bench.View(), QStringLiteral("ab"));
    {
        const CWindowAnswer save = AnswerFileDialog(window.Path("saved.bin"));
        BenchItem(bench, "saveAsItem")->trigger();
        ASSERT_TRUE(save.Answered());
    }
    QByteArray edited = ChipPattern(2);
    edited[0x10] = static_cast<char>(0xAB);
    EXPECT_EQ(CSimulatedWindow::Get(window.Path("saved.bin")), edited);
    EXPECT_FALSE(dialog.ImageModified());
    EXPECT_TRUE(bench.windowTitle().endsWith(QStringLiteral(" - saved.bin")))
        << bench.windowTitle().toStdString();
    {
        // The main window's Write must take saved.bin without asking anything. The chip then holds
        // the edited bytes, while the file opened first keeps its own.
        const CWindowAnswer unexpected = FailOnModal();
        window.Button("IDC_WRITE")->click();
    }
    EXPECT_EQ(window.ChipFile(), edited);
    EXPECT_EQ(CSimulatedWindow::Get(opened), ChipPattern(2));

    // Save with the image the file's: into it, asking nothing.
    bench.View().GoTo(0x11);
    QTest::keyClicks(&bench.View(), QStringLiteral("cd"));
    {
        // The guard is there for the file dialog as well as for message boxes: the image now
        // belongs to saved.bin, so Save has nothing to ask.
        const CWindowAnswer unexpected = FailOnModal();
        BenchItem(bench, "saveItem")->trigger();
    }
    edited[0x11] = static_cast<char>(0xCD);
    EXPECT_EQ(CSimulatedWindow::Get(window.Path("saved.bin")), edited);
    EXPECT_FALSE(dialog.ImageModified());

    // After a Read the image is the chip's: Save asks where.
    window.Chip().Memory()[0x20] = 0x99;
    window.Button("IDC_READ")->click();
    {
        const CWindowAnswer save = AnswerFileDialog(window.Path("read.bin"));
        BenchItem(bench, "saveItem")->trigger();
        ASSERT_TRUE(save.Answered());
    }
    // saved.bin must still hold both edits, 0xAB and 0xCD. The chip never received the second one,
    // so a Save of the read image into this file would have undone it.
    EXPECT_EQ(CSimulatedWindow::Get(window.Path("saved.bin")), edited);
    // The chip as the Write of saved.bin left it, before the second edit.
    QByteArray read = ChipPattern(2);
    read[0x10] = static_cast<char>(0xAB);
    read[0x20] = static_cast<char>(0x99);
    EXPECT_EQ(CSimulatedWindow::Get(window.Path("read.bin")), read);
}

} // namespace

// SPDX-License-Identifier: MIT
#include "ImageEdits.h"
#include "SimulatedWindow.h"
#include "UiTestSupport.h"
#include "WindowAnswers.h"
#include "support/EnvironmentValue.h"
#include "support/HexRecords.h"
#include "support/SpiOnlySession.h"

#include "ui/ChipChoice.h"
#include "ui/ImageWindow.h"
#include "ui/PortChoice.h"
#include "ui/ProgrammerApp.h"
#include "ui/ProgrammerDlg.h"
#include "ui/WindowAdvice.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace {

// Every test remembers in a folder of its own, never in the user's.
class ChipMenuTest : public testing::Test {
protected:
    ChipMenuTest() {
        // The path is static in QSettings and applies to objects created afterwards, so it is set
        // here, before a test opens a window or remembers a choice. Tests with several cases point
        // it at a fresh folder again for each case.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
    }

    static QMenu& ChipMenu(CProgrammerDlg& dialog) {
        // The menus and items are found by object name. The pointer is dereferenced at once, so
        // the dialog must have a menu of this name.
        return *dialog.findChild<QMenu*>(QStringLiteral("chipMenu"));
    }
    // The chips' items: those before the menu's first separator.
    static QList<QAction*> ChipActions(QMenu& menu) {
        QList<QAction*> chips;
        for (QAction* action : menu.actions()) {
            // What follows the separator, such as the organisation, the byte swap and Detect, is
            // not a chip and must not reach the callers that compare this list with the chip
            // table.
            if (action->isSeparator()) {
                break;
            }
            chips << action;
        }
        return chips;
    }
    // Gives the chips' texts in menu order. With bCheckedOnly a comparison with a list of one also
    // shows that no second chip is checked.
    static QStringList Names(QMenu& menu, bool bCheckedOnly) {
        QStringList names;
        for (const QAction* action : ChipActions(menu)) {
            if (!bCheckedOnly || action->isChecked()) {
                names << action->text();
            }
        }
        return names;
    }
    static void Choose(CProgrammerDlg& dialog, const char* name) {
        for (QAction* action : ChipActions(ChipMenu(dialog))) {
            // The whole text must match, so "93C66" does not pick "93C66A".
            if (action->text() == QLatin1String(name)) {
                action->trigger();
                return;
            }
        }
        // Adds a failure without leaving the test, so the caller goes on with the chip that was in
        // use before.
        ADD_FAILURE() << "no chip " << name << " in the menu";
    }
    static QMenu& OrganisationMenu(CProgrammerDlg& dialog) {
        return *dialog.findChild<QMenu*>(QStringLiteral("organisationMenu"));
    }
    static void ChooseOrganisation(CProgrammerDlg& dialog, const char* text) {
        for (QAction* action : OrganisationMenu(dialog).actions()) {
            if (action->text() == QLatin1String(text)) {
                action->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no organisation " << text << " in the menu";
    }
    // Returns a list so that two items checked at once, or none, make the comparison fail.
    static QStringList CheckedOrganisations(CProgrammerDlg& dialog) {
        QStringList checked;
        for (const QAction* action : OrganisationMenu(dialog).actions()) {
            if (action->isChecked()) {
                checked << action->text();
            }
        }
        return checked;
    }
    static QAction& SwapBytesItem(CProgrammerDlg& dialog) {
        return *dialog.findChild<QAction*>(QStringLiteral("swapBytesItem"));
    }
    static QAction& DetectItem(CProgrammerDlg& dialog) {
        return *dialog.findChild<QAction*>(QStringLiteral("detectItem"));
    }

    QTemporaryDir m_settings;
};

// The window as `kestrin --simulate` runs it: a chip that is not kept, so any
// chip can go in.
struct SUnkeptChipWindow {
    // The body runs after the members below have been built, so the dialog is complete when it is
    // shown.
    SUnkeptChipWindow() { dialog.show(); }

    // The order of the members matters, as they are initialised from top to bottom: Open needs the
    // fault, the plain pointer has to be taken while owned still holds the session, and the dialog
    // then takes the session over.
    SPortFault fault;
    std::unique_ptr<CSimulatedSession> owned =
        CSimulatedSession::Open("", SChipGeometry{}, 0, fault);
    // Does not own anything: after the move the session belongs to the dialog's side, and owned is
    // null. Tests use this pointer to look at the simulated chip behind the window.
    CSimulatedSession* session = owned.get();
    CProgrammerDlg dialog{std::move(owned)};
};

TEST_F(ChipMenuTest, ListsTheFamilyWithTheChipInUseChecked) {
    CSimulatedWindow window(ChipPattern(1));
    QMenu& menu = ChipMenu(window.Dialog());
    // Pins down the names and their order. A chip added to the table has to be added here too.
    EXPECT_EQ(
        Names(menu, false),
        QStringList({"24C01",      "24C02",    "24AA02E48", "24AA02E64", "24AA02UID", "24AA025E48",
                     "24AA025E64", "24C04",    "24C08",     "24C16",     "24C32",     "24C64",
                     "24C128",     "24C256",   "24LC515",   "24C512",    "24C1024",   "AT24C1024",
                     "24LC1025",   "24CM01",   "24CM02",    "25010",     "25020",     "25040",
                     "25080",      "25LC080B", "25160",     "25LC160B",  "25320",     "25640",
                     "25128",      "25256",    "25512",     "25LC1024",  "25M01",     "25M02",
                     "93C46",      "93C46A",   "93C46B",    "AT93C46D",  "93C56",     "93C56A",
                     "93C56B",     "93C66",    "93C66A",    "93C66B",    "93C76",     "93C76A",
                     "93C76B",     "93C86",    "93C86A",    "93C86B"}));
    EXPECT_EQ(Names(menu, true), QStringList{"24C08"});
    // The title names the default chip AT24C08, while the menu checks it under its table name,
    // 24C08.
    EXPECT_TRUE(window.Dialog().windowTitle().endsWith(QStringLiteral("(AT24C08)")));
}

TEST_F(ChipMenuTest, ChosenChipIsProgrammedReadWholeRememberedAndTheImageKept) {
    SUnkeptChipWindow window;
    CProgrammerDlg& dialog = window.dialog;
    const auto& session = window.session;
    QTemporaryDir files;
    const QString image = files.filePath(QStringLiteral("fw.bin"));
    CSimulatedWindow::Put(image, QByteArray("\x12\x34\x56\x78", 4));
    {
        // The answer has to be set up before the click, because a modal dialog runs inside click()
        // and the call does not return until the dialog is closed. Answered() afterwards tells
        // that the dialog really came up.
        const CWindowAnswer open = AnswerFileDialog(image);
        FindButton(dialog, "IDC_OPEN_FILE")->click();
        ASSERT_TRUE(open.Answered());
    }

    Choose(dialog, "24C256");
    EXPECT_EQ(Names(ChipMenu(dialog), true), QStringList{"24C256"});
    EXPECT_TRUE(dialog.windowTitle().endsWith(QStringLiteral("(24C256)")))
        << dialog.windowTitle().toStdString();
    EXPECT_STREQ(RememberedChip().pszName, "24C256");
    {
        // The image is kept: Save File still writes the opened file's 4 bytes.
        const CWindowAnswer save = AnswerFileDialog(files.filePath(QStringLiteral("kept.bin")));
        FindButton(dialog, "IDC_SAVE_FILE")->click();
        ASSERT_TRUE(save.Answered());
        EXPECT_EQ(CSimulatedWindow::Get(files.filePath(QStringLiteral("kept.bin"))),
                  QByteArray("\x12\x34\x56\x78", 4));
    }
    {
        const CWindowAnswer unexpected = FailOnModal();
        FindButton(dialog, "IDC_WRITE")->click();
    }
    CSimulatedPort& port = session->SimulatedPort();
    // Stops the test if the chip is still the smaller one, since byte 32767 is read and changed
    // next.
    ASSERT_EQ(port.Chip().Size(), 32768);
    // 0x34 is the second byte of the four-byte file. The last byte of the chip still reads 0xFF,
    // so the write did not go beyond the image.
    EXPECT_EQ(port.Chip().Memory()[1], 0x34);
    EXPECT_EQ(port.Chip().Memory()[32767], 0xFF);
    // Marks the chip's very last byte behind the window's back. It can reach the saved file only
    // if Read fetches all 32,768 bytes.
    port.Chip().Memory()[32767] = 0x5A;
    {
        const CWindowAnswer unexpected = FailOnModal();
        FindButton(dialog, "IDC_READ")->click();
    }
    const CWindowAnswer save = AnswerFileDialog(files.filePath(QStringLiteral("whole.bin")));
    FindButton(dialog, "IDC_SAVE_FILE")->click();
    ASSERT_TRUE(save.Answered());
    const QByteArray whole = CSimulatedWindow::Get(files.filePath(QStringLiteral("whole.bin")));
    ASSERT_EQ(whole.size(), 32768) << "Read fetched the whole chip";
    EXPECT_EQ(static_cast<uint8_t>(whole[32767]), 0x5A);
}

TEST_F(ChipMenuTest, EveryChipWritesReadsAndVerifiesFromTheWindow) {
    // One window serves all the chips in turn, so the loop also goes through the change from each
    // chip to the next, across sizes and buses.
    SUnkeptChipWindow window;
    CProgrammerDlg& dialog = window.dialog;
    const auto& session = window.session;
    QTemporaryDir files;
    for (const SChipType& chip : ChipTypes()) {
        SCOPED_TRACE(chip.pszName);
        const int size = chip.geometry.nSize;
        QByteArray bytes(size, '\0');
        // Where its maker wrote the chip's bytes the file gives them as the
        // simulated chip holds them, erased.
        for (int i = 0; i < size; ++i) {
            // A step of 7 takes on all 256 byte values before it repeats, and the size shifts the
            // start: 2 for 256 bytes, 8 for 1,024. That way the bytes of the smaller chips differ
            // from one another.
            bytes[i] =
                i < chip.geometry.WritableBytes() ? static_cast<char>(i * 7 + size / 128) : '\xFF';
        }
        const QString image = files.filePath(QLatin1String(chip.pszName) + ".bin");
        CSimulatedWindow::Put(image, bytes);
        Choose(dialog, chip.pszName);
        {
            const CWindowAnswer open = AnswerFileDialog(image);
            FindButton(dialog, "IDC_OPEN_FILE")->click();
            ASSERT_TRUE(open.Answered());
        }
        // Guards the write, the read and the verify below: a message box during any of them counts
        // as a failure.
        const CWindowAnswer unexpected = FailOnModal();
        FindButton(dialog, "IDC_WRITE")->click();
        // The session has a simulated chip for each bus, so the memory to compare is chosen by the
        // bus of the chip under test.
        const std::vector<uint8_t>& memory =
            chip.geometry.eBus == EChipBus::Spi         ? session->SpiChip().Memory()
            : chip.geometry.eBus == EChipBus::Microwire ? session->MicrowireChip().Memory()
                                                        : session->SimulatedPort().Chip().Memory();
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(memory.data()),
                             static_cast<qsizetype>(memory.size())),
                  bytes);
        FindButton(dialog, "IDC_READ")->click();
        FindButton(dialog, "IDC_VERIFY")->click();
    }
}

// An Intel HEX file of `bytes` as Kestrin writes one: 16-byte records, and
// an extended linear address record (type 04) before each 64 KiB after the first.
QByteArray HexFile(const QByteArray& bytes) {
    // One entry for each 64 KiB block, so the input may have up to 256 KiB. In ":020000040001F9"
    // the bytes 02, 00, 00, 04, 00, 01 add up to 07, and the checksum F9 brings the sum to 0
    // modulo 256.
    static const char* const kBases[] = {"", ":020000040001F9\r\n", ":020000040002F8\r\n",
                                         ":020000040003F7\r\n"};
    std::string text;
    for (qsizetype i = 0; i < bytes.size(); i += 16) {
        // 0x10000 is a multiple of 16, so the step of 16 meets the start of every block exactly.
        if (i % 0x10000 == 0) {
            text += kBases[i / 0x10000];
        }
        // A record holds the address inside its block: the bytes at 0x3ABC0 go out with address
        // 0xABC0 after the base record for block 3. If the length is not a multiple of 16, mid
        // gives a shorter last record.
        text += HexRecord(static_cast<int>(i % 0x10000), bytes.mid(i, 16).toStdString());
    }
    text += kHexEndRecord;
    return QByteArray::fromStdString(text);
}

// The whole of a 2-Mbit chip from the window, on the simulated parallel port
// that `kestrin --simulate` gives it: the slowest of its ports, and still quick.
TEST_F(ChipMenuTest, TwoMbitChipTakesAHexFileAndGivesItBackByteForByte) {
    SUnkeptChipWindow window;
    CProgrammerDlg& dialog = window.dialog;
    CSimulatedPort& port = window.session->SimulatedPort();
    QTemporaryDir files;
    QByteArray bytes(262144, '\0');
    // The third term sets the blocks apart, as the first two come round to the same values after
    // 64 KiB: the first bytes of the four blocks are 0, 101, 202 and, from 303 modulo 256, 47.
    for (int i = 0; i < bytes.size(); ++i) {
        // Each 64 KiB block differs from the others, so one read as another shows.
        bytes[i] = static_cast<char>(i * 7 + i / 256 + i / 65536 * 101);
    }
    const QString original = files.filePath(QStringLiteral("original.hex"));
    CSimulatedWindow::Put(original, HexFile(bytes));
    Choose(dialog, "24CM02");
    // Stops here if the chip was not changed, because the test later indexes its memory at
    // 0x3ABCD.
    ASSERT_EQ(port.Chip().Size(), 262144);
    {
        const CWindowAnswer open = AnswerFileDialog(original);
        FindButton(dialog, "IDC_OPEN_FILE")->click();
        ASSERT_TRUE(open.Answered());
    }
    {
        const CWindowAnswer unexpected = FailOnModal();
        FindButton(dialog, "IDC_WRITE")->click();
        FindButton(dialog, "IDC_VERIFY")->click();
    }
    // A reference to the simulated chip's own memory, so the comparison sees what Write left there
    // without another read through the port.
    const std::vector<uint8_t>& memory = port.Chip().Memory();
    ASSERT_EQ(QByteArray(reinterpret_cast<const char*>(memory.data()),
                         static_cast<qsizetype>(memory.size())),
              bytes);
    // The last block, read from the chip at its own address.
    port.Chip().Memory()[0x3ABCD] ^= 0xFF;
    {
        // The text is copied out while the box is open, since the box is finished by the time the
        // click on Verify returns.
        QString text;
        const CWindowAnswer box = AnswerNextModal<QMessageBox>([&text](QMessageBox& shown) {
            text = shown.text();
            shown.button(QMessageBox::Ok)->click();
        });
        FindButton(dialog, "IDC_VERIFY")->click();
        ASSERT_TRUE(box.Answered());
        EXPECT_TRUE(text.startsWith(QStringLiteral("Verify error in address 0X3abcd\n")))
            << text.toStdString();
    }
    // A second XOR with 0xFF brings back the original byte, so the chip holds the whole pattern
    // again before the Read below.
    port.Chip().Memory()[0x3ABCD] ^= 0xFF;
    {
        // A file that changes the image's last 16 bytes: Read puts the chip's back.
        const QString last = files.filePath(QStringLiteral("last.hex"));
        // Base 3 and address 0xFFF0 make 0x3FFF0, and 16 bytes from there end at 0x3FFFF, the last
        // byte of a 262,144-byte chip.
        CSimulatedWindow::Put(last,
                              QByteArray(":020000040003F7\r\n") +
                                  QByteArray::fromStdString(
                                      HexRecord(0xFFF0, std::string(16, '\x5A')) + kHexEndRecord));
        const CWindowAnswer open = AnswerFileDialog(last);
        FindButton(dialog, "IDC_OPEN_FILE")->click();
        ASSERT_TRUE(open.Answered());
    }
    {
        const CWindowAnswer unexpected = FailOnModal();
        FindButton(dialog, "IDC_READ")->click();
    }
    const QString saved = files.filePath(QStringLiteral("saved.hex"));
    const CWindowAnswer save = AnswerFileDialog(saved);
    FindButton(dialog, "IDC_SAVE_FILE")->click();
    ASSERT_TRUE(save.Answered());
    // Compares the files as text, not just the data they stand for, so record length, base records
    // and line ends have to match as well.
    EXPECT_EQ(CSimulatedWindow::Get(saved), CSimulatedWindow::Get(original));
}

TEST_F(ChipMenuTest, ChipFileOfAnotherSizeKeepsTheChipInUse) {
    CSimulatedWindow window(ChipPattern(1));
    QString text;
    // Prepared before the chip is chosen, as the refusal appears while the menu item is being
    // triggered.
    const CWindowAnswer box = AnswerNextModal<QMessageBox>([&text](QMessageBox& shown) {
        text = shown.text();
        shown.button(QMessageBox::Ok)->click();
    });
    Choose(window.Dialog(), "24C256");
    ASSERT_TRUE(box.Answered());
    EXPECT_TRUE(text.contains(
        QStringLiteral("holds 1,024 bytes, but a chip file for this chip holds exactly 32,768")))
        << text.toStdString();
    // The refusal must leave everything as it was: the menu and the title still show the old chip,
    // the new one is not remembered, and the chip file has its old bytes.
    EXPECT_EQ(Names(ChipMenu(window.Dialog()), true), QStringList{"24C08"});
    EXPECT_TRUE(window.Dialog().windowTitle().endsWith(QStringLiteral("(AT24C08)")));
    EXPECT_EQ(&RememberedChip(), &DefaultChipType());
    EXPECT_EQ(window.ChipFile(), ChipPattern(1));
}

// Started on a chip file without --chip: a file that does not fit the chip
// the window would start with names that chip and why it was chosen, the
// file's size, and the ways to the right chip in the window and on the
// command line. A chip given on the command line gets the file's own message.
TEST_F(ChipMenuTest, ChipFileThatDoesNotFitTheRememberedChipSaysWhichAndWhatToDo) {
    struct SCase {
        const char* name;
        const char* remembered; // null: none
        int fileSize;
        const char* chipOption; // null: none
        bool bPortRemembered;   // started from the desktop, the file remembered with the port
        // Pieces that must each appear either in the message or as the label of a button, so a
        // case can leave out wording it does not care about.
        QStringList says;
    };
    // A file's size leads to the chip that is suggested: 1,024 bytes to the 24C08, 32,768 to the
    // 24C256. The case of 1,000 bytes matches no chip, so its message names none to choose.
    const SCase cases[] = {
        {"a 24C08's file, 24C256 remembered",
         "24C256",
         1024,
         nullptr,
         false,
         {"chip.bin holds 1,024 bytes, the size of a 24C08, but Kestrin started with the 24C256 "
          "(32,768 bytes), the chip chosen last in its Chip menu. Kestrin has not used or "
          "changed the file.",
          "Start Kestrin without naming a port, choose 24C08 in its Chip menu (right click on "
          "the window), and Kestrin remembers it for the next start."}},
        {"a 24C256's file, none remembered",
         nullptr,
         32768,
         nullptr,
         false,
         {"holds 32,768 bytes, the size of a 24C256, but Kestrin started with the AT24C08 "
          "(1,024 bytes), its default chip.",
          "choose 24C256 in its Chip menu"}},
        // Where chips share a size, the one that needs no pin tied high.
        {"64 KiB",
         nullptr,
         65536,
         nullptr,
         false,
         {"holds 65,536 bytes, the size of a 24C512, but"}},
        {"128 KiB",
         nullptr,
         131072,
         nullptr,
         false,
         {"holds 131,072 bytes, the size of a 24C1024, but", "choose 24C1024 in its Chip menu"}},
        {"256 KiB",
         "24C256",
         262144,
         nullptr,
         false,
         {"holds 262,144 bytes, the size of a 24CM02, but Kestrin started with the 24C256",
          "choose 24CM02 in its Chip menu"}},
        {"no chip's size",
         "24C02",
         1000,
         nullptr,
         false,
         {"holds 1,000 bytes, which is no chip's size, and Kestrin started with the 24C02 (256 "
          "bytes), the chip chosen last in its Chip menu.",
          "A chip file holds exactly its chip's size. Start Kestrin without naming a port, "
          "choose the chip in its Chip menu"}},
        {"chip on the command line",
         "24C256",
         1024,
         "--chip=24C02",
         false,
         {"holds 1,024 bytes, but a chip file for this chip holds exactly 256"}},
        {"remembered with the port",
         "24C256",
         1024,
         nullptr,
         true,
         {"holds 1,024 bytes, the size of a 24C08, but Kestrin started with the 24C256",
          "In the window: choose 24C08 in the Chip menu", "Use the Simulated Chip"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, so that a chip or port remembered by one case does not
        // decide the next. With nothing remembered the window starts with the default chip.
        const QTemporaryDir settings;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
        if (c.remembered != nullptr) {
            RememberChip(*FindChipType(c.remembered));
        }
        const QTemporaryDir files;
        const QString chipFile = files.filePath(QStringLiteral("chip.bin"));
        const QByteArray bytes(c.fileSize, '\x5A');
        CSimulatedWindow::Put(chipFile, bytes);
        SPortOptions port;
        port.eKind = SPortOptions::EKind::Simulated;
        port.strChipFile = chipFile.toStdString();
        std::vector<std::string> args;
        if (c.bPortRemembered) {
            // This option serves only to get the command line parsed. The choice is taken out
            // again below, which leaves the remembered port to be used.
            RememberPort(port);
            args.push_back("--port=/dev/kestrin-test-no-such-port");
        } else {
            args.push_back("--simulate=" + port.strChipFile);
        }
        if (c.chipOption != nullptr) {
            args.push_back(c.chipOption);
        }
        SCommandLine commandLine;
        std::string error;
        ASSERT_TRUE(ParseCommandLine(args, commandLine, error)) << error;
        if (c.bPortRemembered) {
            commandLine.bPortChosen = false; // as without a port option
            commandLine.port = SPortOptions{};
        }

        QString text;
        QStringList buttons;
        // Text and labels are collected while the box is open. The click on the first button comes
        // last, because it ends the box.
        const CWindowAnswer box = AnswerNextModal<QMessageBox>([&](QMessageBox& shown) {
            text = shown.text();
            for (QAbstractButton* button : shown.buttons()) {
                buttons << button->text();
            }
            shown.buttons().first()->click();
        });
        QString caption;
        // Set up before the run, as the window runs inside RunProgrammerWindow. It is not checked
        // with Answered(), because a window is expected only in the case with the remembered port.
        const CWindowAnswer window = CloseNextWindow(caption);
        const SPortPlaces places;
        const int status = RunProgrammerWindow(commandLine, places);
        ASSERT_TRUE(box.Answered());
        for (const QString& words : c.says) {
            EXPECT_TRUE(text.contains(words) || buttons.contains(words))
                << words.toStdString() << "\nnot in\n"
                << text.toStdString();
        }
        // The window's words, never an option.
        EXPECT_FALSE(text.contains(QStringLiteral("--"))) << text.toStdString();
        if (c.bPortRemembered) {
            // Clicking the first button here starts the simulated chip instead, so the run ends
            // normally with 0. In the other cases the run ends with status 1.
            EXPECT_EQ(status, 0) << "the offered chip starts erased, without the file";
            EXPECT_TRUE(caption.endsWith(QStringLiteral("simulated chip (24C256)")))
                << caption.toStdString();
        } else {
            EXPECT_EQ(status, 1);
        }
        // Checked in every case: neither the refusal nor the offered simulated chip may change the
        // file that did not fit.
        EXPECT_EQ(CSimulatedWindow::Get(chipFile), bytes);
    }
}

TEST_F(ChipMenuTest, ChipOnTheCommandLineIsForThatRunOnly) {
    RememberChip(*FindChipType("24C02"));
    struct SCase {
        std::vector<std::string> args;
        QString caption;
    };
    // AT24C512 is a maker's name, and the title shows the table's name for it, 24C512. The second
    // run has no chip option and must come back to the 24C02, which shows that the first left no
    // trace.
    const SCase cases[] = {
        {{"--simulate", "--chip=AT24C512"}, QStringLiteral("(24C512)")},
        {{"--simulate"}, QStringLiteral("(24C02)")},
    };
    for (const SCase& c : cases) {
        SCommandLine commandLine;
        std::string error;
        ASSERT_TRUE(ParseCommandLine(c.args, commandLine, error)) << error;
        QString caption;
        const CWindowAnswer window = CloseNextWindow(caption);
        const SPortPlaces places;
        EXPECT_EQ(RunProgrammerWindow(commandLine, places), 0);
        EXPECT_TRUE(caption.endsWith(c.caption)) << caption.toStdString();
        // Asked again after each run, since the option could also have overwritten the remembered
        // chip when the window closed.
        EXPECT_STREQ(RememberedChip().pszName, "24C02");
    }
}

// On a port without I2C no 24Cxx can be chosen, only the SPI chips, and the
// 24Cxx in use is refused in words before anything reaches the port.
TEST_F(ChipMenuTest, ChipsThePortCannotCarryAreDisabledAndRefused) {
    auto owned = std::make_unique<CSpiOnlySession>();
    // The reference is taken before the move. Moving a unique_ptr hands on the pointer and leaves
    // the object in place, so the reference stays good while the session lives.
    CSpiOnlySession& session = *owned;
    CProgrammerDlg dialog{std::move(owned)};
    dialog.show();
    const QList<QAction*> actions = ChipActions(ChipMenu(dialog));
    // Stops the test on a mismatch, as the loop below uses the same index for the menu's items and
    // the chip table.
    ASSERT_EQ(static_cast<size_t>(actions.size()), ChipTypes().size());
    for (size_t i = 0; i < ChipTypes().size(); ++i) {
        EXPECT_EQ(actions[static_cast<qsizetype>(i)]->isEnabled(),
                  ChipTypes()[i].geometry.eBus == EChipBus::Spi)
            << ChipTypes()[i].pszName;
    }
    // The chip in use stays checked although its item is disabled, so the window opens on a chip
    // that this port cannot drive.
    EXPECT_EQ(Names(ChipMenu(dialog), true), QStringList{"24C08"});

    SShownMessage shown;
    const CWindowAnswer box = AnswerMessage(shown, ClickButton(QStringLiteral("OK")));
    FindButton(dialog, "IDC_READ")->click();
    ASSERT_TRUE(box.Answered());
    EXPECT_EQ(shown.text.toStdString(),
              "The 24C08 is an I2C EEPROM, which Kestrin cannot drive on the SPI-only board: "
              "nothing was sent to the chip.\n" +
                  WindowPortAdvice().strOtherPortOrChip);
    // A count of zero shows that the Read was turned down before any SPI transfer was made, and
    // not after a failed attempt.
    EXPECT_EQ(session.spi.transfers, 0);
}

// Answers the next message box with its Yes or No button, noting its text.
CWindowAnswer AnswerYesNo(QString& text, QMessageBox::StandardButton answer) {
    // The lambda keeps a reference to text, so the caller's string has to outlive the answer
    // returned here.
    return AnswerNextModal<QMessageBox>([&text, answer](QMessageBox& box) {
        text = box.text();
        box.button(answer)->click();
    });
}

// A Write into the blocks an SPI chip protects asks first; No leaves the
// chip, Yes writes it with the protection cleared and set back.
TEST_F(ChipMenuTest, ProtectedSpiChipAsksBeforeClearingAndSetsItBack) {
    SUnkeptChipWindow window;
    CProgrammerDlg& dialog = window.dialog;
    Choose(dialog, "25256");
    CEeprom25& chip = window.session->SpiChip();
    // 0x04 sets BP0 and leaves BP1 clear, which protects the top quarter of the array: for 32,768
    // bytes that is the last 8,192, from 0x6000 to 0x7FFF.
    chip.SetLastingStatus(0x04);
    QTemporaryDir files;
    const QString image = files.filePath(QStringLiteral("fw.bin"));
    // The image fills the whole chip, so the write has to reach into the protected quarter and the
    // question must come up.
    CSimulatedWindow::Put(image, QByteArray(32768, '\x33'));
    {
        const CWindowAnswer open = AnswerFileDialog(image);
        FindButton(dialog, "IDC_OPEN_FILE")->click();
        ASSERT_TRUE(open.Answered());
    }
    const QString question =
        QStringLiteral("The chip was not written: the block-protect bits in its status register "
                       "(BP1 BP0 = 0 1) protect 0x6000-0x7FFF, and this write would program pages "
                       "there.\nClear the block protection for this Write? Kestrin sets it back "
                       "once the pages are written.");
    // No comes first, while the chip is still erased, so that 0xFF at the end of the chip proves
    // nothing was written there. Yes comes last, so the status line checked after the loop belongs
    // to the write that was made.
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        QString asked;
        const CWindowAnswer box = AnswerYesNo(asked, answer);
        FindButton(dialog, "IDC_WRITE")->click();
        ASSERT_TRUE(box.Answered());
        EXPECT_EQ(asked, question);
        EXPECT_EQ(chip.Memory()[0x7FFF], answer == QMessageBox::Yes ? 0x33 : 0xFF);
        // Holds for both answers: after No the bits were not touched, after Yes they were cleared
        // and set again.
        EXPECT_EQ(chip.LastingStatus(), 0x04);
    }
    EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("statusLine"))
                    ->text()
                    .contains(QStringLiteral("was cleared for the Write and set back")));
}

// `bytes` with the two bytes of each 16-bit word the other way round.
QByteArray WordsSwapped(const QByteArray& bytes) {
    QByteArray swapped = bytes;
    // The bound i + 1 leaves the last byte of an odd length where it is: 11 22 33 becomes 22 11
    // 33.
    for (qsizetype i = 0; i + 1 < swapped.size(); i += 2) {
        std::swap(swapped[i], swapped[i + 1]);
    }
    return swapped;
}

QByteArray MemoryBytes(const std::vector<uint8_t>& memory) {
    // This constructor copies the bytes, so the result is a snapshot that does not follow later
    // changes to the memory.
    return QByteArray(reinterpret_cast<const char*>(memory.data()),
                      static_cast<qsizetype>(memory.size()));
}

// Each organisation item wires the simulated 93C66's ORG pin as kestrin-cli's
// --org does (as the chip shows: left open, 16-bit words), and the window
// writes, reads and verifies the chip so organised, saying how.
TEST_F(ChipMenuTest, EachOrganisationWiresTheOrgPinAndTheChipIsWrittenReadAndVerified) {
    struct SCase {
        const char* item;
        int orgPin; // the simulated chip's words
        const char* words;
    };
    // 16-bit words first: "As the Chip Shows" after 8-bit words must open the pin again.
    const SCase cases[] = {
        {"16-bit Words (ORG High)", 16, "; 93C66, 16-bit words, high byte first"},
        {"8-bit Words (ORG Low)", 8, "; 93C66, 8-bit words"},
        {"As the Chip Shows", 16, "; 93C66, 16-bit words, high byte first"},
    };
    SUnkeptChipWindow window;
    CProgrammerDlg& dialog = window.dialog;
    Choose(dialog, "93C66");
    QTemporaryDir files;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.item);
        ChooseOrganisation(dialog, c.item);
        EXPECT_EQ(CheckedOrganisations(dialog), QStringList{c.item});
        // Read from the simulated chip itself, which shows that the menu item reached the chip's
        // wiring and not just the check mark.
        EXPECT_EQ(window.session->MicrowireChip().Geometry().nWordBits, c.orgPin);
        // Bytes of each case's own, so none passes on what the one before wrote.
        QByteArray bytes(512, '\0');
        for (int i = 0; i < bytes.size(); ++i) {
            // The first and the third case both have 16-bit words, so the first letter of the
            // item's name is added to tell them apart: '1' is 49 and 'A' is 65, which makes the
            // first bytes 65 and 81.
            bytes[i] = static_cast<char>(i * 7 + c.orgPin + *c.item);
        }
        const QString image = files.filePath(QLatin1String(c.item) + ".bin");
        CSimulatedWindow::Put(image, bytes);
        {
            const CWindowAnswer open = AnswerFileDialog(image);
            FindButton(dialog, "IDC_OPEN_FILE")->click();
            ASSERT_TRUE(open.Answered());
        }
        const CWindowAnswer unexpected = FailOnModal();
        FindButton(dialog, "IDC_WRITE")->click();
        // Without Swap Bytes the chip's memory equals the file byte for byte, in 8-bit and in
        // 16-bit words alike.
        EXPECT_EQ(MemoryBytes(window.session->MicrowireChip().Memory()), bytes);
        const QString words = QLatin1String(c.words) + QString::fromUtf8(" \u00B7 Image");
        // The ending is the same for Write, Read and Verify, so it is built once. It must tell the
        // organisation that was used, which for "As the Chip Shows" is the one the chip showed.
        EXPECT_EQ(LineAsRead(dialog), QStringLiteral("Wrote and verified 512 bytes") + words);
        FindButton(dialog, "IDC_READ")->click();
        EXPECT_EQ(LineAsRead(dialog), QStringLiteral("Read 512 bytes") + words);
        FindButton(dialog, "IDC_VERIFY")->click();
        EXPECT_EQ(LineAsRead(dialog), QStringLiteral("Verified 512 bytes") + words);
        // Chosen again, it leaves the chip in: the unkept one would come back erased.
        ChooseOrganisation(dialog, c.item);
        // The unchanged bytes are the proof, since they were written after the organisation was
        // chosen for the first time.
        EXPECT_EQ(MemoryBytes(window.session->MicrowireChip().Memory()), bytes);
    }
}

// With Swap Bytes on, the image and so the files hold each word low byte
// first, while the chip keeps its own order, high byte first.
TEST_F(ChipMenuTest, SwapBytesTurnsEachWordRoundBetweenTheChipAndTheFiles) {
    SUnkeptChipWindow window;
    CProgrammerDlg& dialog = window.dialog;
    Choose(dialog, "93C66");
    SwapBytesItem(dialog).trigger();
    ASSERT_TRUE(SwapBytesItem(dialog).isChecked());
    std::vector<uint8_t>& memory = window.session->MicrowireChip().Memory();
    for (size_t i = 0; i < memory.size(); ++i) {
        // Neighbouring bytes differ by 7, so a word whose bytes were not swapped cannot pass for
        // one that was.
        memory[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    // A copy taken before the Read, so the file is compared with what the chip held at that point.
    const QByteArray held = MemoryBytes(memory);
    {
        const CWindowAnswer unexpected = FailOnModal();
        FindButton(dialog, "IDC_READ")->click();
    }
    EXPECT_EQ(LineAsRead(dialog),
              QString::fromUtf8(
                  "Read 512 bytes; 93C66, 16-bit words, low byte first (swapped) \u00B7 Image"));
    QTemporaryDir files;
    const QString read = files.filePath(QStringLiteral("read.bin"));
    {
        const CWindowAnswer save = AnswerFileDialog(read);
        FindButton(dialog, "IDC_SAVE_FILE")->click();
        ASSERT_TRUE(save.Answered());
    }
    EXPECT_EQ(CSimulatedWindow::Get(read), WordsSwapped(held));

    QByteArray bytes(512, '\0');
    for (int i = 0; i < bytes.size(); ++i) {
        // The first two bytes of the file are 5 and 16, so the chip's first word must hold 16 and
        // then 5.
        bytes[i] = static_cast<char>(i * 11 + 5);
    }
    const QString image = files.filePath(QStringLiteral("fw.bin"));
    CSimulatedWindow::Put(image, bytes);
    {
        const CWindowAnswer open = AnswerFileDialog(image);
        FindButton(dialog, "IDC_OPEN_FILE")->click();
        ASSERT_TRUE(open.Answered());
    }
    {
        const CWindowAnswer unexpected = FailOnModal();
        FindButton(dialog, "IDC_WRITE")->click();
    }
    // The memory reference taken earlier still refers to the chip in use, as no chip or
    // organisation has been chosen since.
    EXPECT_EQ(MemoryBytes(memory), WordsSwapped(bytes));
}

// The organisation can be chosen only where an ORG pin chooses it, and
// byte swapping only where the words may have two bytes; a choice the chip
// chosen next does not take goes back to the start.
TEST_F(ChipMenuTest, OrganisationAndSwapBytesAreOfferedWhereTheChipTakesThem) {
    struct SCase {
        const char* chip;
        bool bOrganisation;
        // The item checked even while the menu is disabled: a part with fixed words shows its own
        // organisation, a chip without words shows the starting item.
        const char* checked;
        bool bSwap;
    };
    const SCase cases[] = {
        {"24C08", false, "As the Chip Shows", false},
        {"93C66", true, "As the Chip Shows", true},
        {"93C66A", false, "8-bit Words (ORG Low)", false},
        {"93C66B", false, "16-bit Words (ORG High)", true},
        {"25256", false, "As the Chip Shows", false},
    };
    SUnkeptChipWindow window;
    CProgrammerDlg& dialog = window.dialog;
    QStringList after;
    // The menu has one item for each row of the chip table, so skipping that many leaves the
    // separator and what stands below it.
    for (const QAction* action : ChipMenu(dialog).actions().mid(std::ssize(ChipTypes()))) {
        after << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    EXPECT_EQ(after,
              QStringList({"-", "&Organisation", "Swap Bytes of 16-bit Words", "-", "&Detect..."}));
    // Screen readers say "Detect", not its dots.
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(&ChipMenu(dialog));
    // The menu's accessible children are counted like its actions, separators included. Two places
    // before Detect is therefore the byte swap, with a separator between them.
    const auto detect = ChipMenu(dialog).actions().indexOf(&DetectItem(dialog));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->child(static_cast<int>(detect))->text(QAccessible::Name),
              QStringLiteral("Detect"));
    EXPECT_EQ(menu->child(static_cast<int>(detect) - 2)->text(QAccessible::Name),
              QStringLiteral("Swap Bytes of 16-bit Words"))
        << "the other items keep Qt's own names";
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.chip);
        Choose(dialog, c.chip);
        EXPECT_EQ(OrganisationMenu(dialog).menuAction()->isEnabled(), c.bOrganisation);
        EXPECT_EQ(CheckedOrganisations(dialog), QStringList{c.checked});
        EXPECT_EQ(SwapBytesItem(dialog).isEnabled(), c.bSwap);
        // With no swap turned on so far, none may appear just because a chip that allows it was
        // chosen.
        EXPECT_FALSE(SwapBytesItem(dialog).isChecked());
    }

    const SChipType& chip = *FindChipType("93C66");
    Choose(dialog, "93C66");
    SwapBytesItem(dialog).trigger();
    ChooseOrganisation(dialog, "8-bit Words (ORG Low)");
    EXPECT_FALSE(SwapBytesItem(dialog).isChecked()) << "8-bit words have no bytes to swap";
    EXPECT_FALSE(SwapBytesItem(dialog).isEnabled());
    // What is remembered must be the pair as corrected, without the swap; otherwise the next start
    // would bring back a swap that 8-bit words cannot have.
    EXPECT_EQ(RememberedWordChoice(chip), (SWordChoice{8, false}));
    ChooseOrganisation(dialog, "16-bit Words (ORG High)");
    EXPECT_TRUE(SwapBytesItem(dialog).isEnabled());
    // Going back to 16-bit words makes the swap available again but does not turn it back on; the
    // user has to ask for it anew.
    EXPECT_FALSE(SwapBytesItem(dialog).isChecked());
    SwapBytesItem(dialog).trigger();
    EXPECT_EQ(RememberedWordChoice(chip), (SWordChoice{16, true}));
    // A part of 8-bit words only takes neither, and they stay gone after it.
    Choose(dialog, "93C66A");
    EXPECT_FALSE(SwapBytesItem(dialog).isChecked());
    Choose(dialog, "93C66");
    // The 93C66A in between replaced the choice of 16-bit words with its own, so the 93C66 starts
    // over from what the chip shows.
    EXPECT_EQ(CheckedOrganisations(dialog), QStringList{"As the Chip Shows"});
    EXPECT_FALSE(SwapBytesItem(dialog).isChecked());
    EXPECT_EQ(window.session->MicrowireChip().Geometry().nWordBits, 16);
    // One the next chip takes stays, and its ORG pin is wired so.
    ChooseOrganisation(dialog, "8-bit Words (ORG Low)");
    // The 93C56 takes both organisations as the 93C66 does, so nothing has to be dropped here.
    Choose(dialog, "93C56");
    EXPECT_EQ(CheckedOrganisations(dialog), QStringList{"8-bit Words (ORG Low)"});
    EXPECT_EQ(window.session->MicrowireChip().Geometry().nWordBits, 8);
}

// The simulated chip chosen in the Port menu comes with its ORG pin wired as
// the organisation chosen says.
TEST_F(ChipMenuTest, SimulatedChipChosenAsPortIsOrganisedAsChosen) {
    // An empty folder takes the place of the device directory, so the devices of the machine
    // running the test stay out of it. It has to outlive the dialog, hence its place at the top.
    const QTemporaryDir dev;
    SPortPlaces places;
    places.strDev = QFile::encodeName(dev.path()).toStdString();
    CProgrammerDlg dialog(std::make_unique<CRecordingSession>(), *FindChipType("93C66"), 0, {},
                          places);
    dialog.show();
    // Chosen while the recording session is still the port, so the choice must be carried over to
    // a simulated chip that does not exist yet.
    ChooseOrganisation(dialog, "8-bit Words (ORG Low)");
    bool bChosen = false;
    for (QAction* action : PortMenuEntries(dialog)) {
        if (action->text() == QLatin1String("&Simulated chip")) {
            action->trigger();
            bChosen = true;
        }
    }
    // Without this an entry whose text had changed would leave the old port in use, and the
    // failure would show only in the lines below.
    ASSERT_TRUE(bChosen);
    const CWindowAnswer unexpected = FailOnModal();
    FindButton(dialog, "IDC_READ")->click();
    // The line tells the words Read used, so "8-bit words" shows that the new chip came with the
    // organisation chosen before it.
    EXPECT_EQ(LineAsRead(dialog),
              QString::fromUtf8("Read 512 bytes; 93C66, 8-bit words \u00B7 Image"));
}

// The organisation and byte order chosen last come back at the next start,
// the simulated chip's ORG pin wired so from the start; what the remembered
// chip does not take is dropped.
TEST_F(ChipMenuTest, OrganisationAndSwapBytesAreRememberedForTheNextStart) {
    {
        // The block closes the first window before the next start, so the choices can come back
        // only from the settings.
        SUnkeptChipWindow window;
        Choose(window.dialog, "93C66");
        ChooseOrganisation(window.dialog, "16-bit Words (ORG High)");
        SwapBytesItem(window.dialog).trigger();
    }
    struct SCase {
        const char* name;
        const char* remembered; // null: as the window above left it
        SWordChoice choice;
        const char* checked;
        bool bSwap;
        const char* line;
    };
    // The case with null has to stay first: it relies on what the window above remembered, which
    // the later cases overwrite.
    const SCase cases[] = {
        {"as chosen in the window",
         nullptr,
         {},
         "16-bit Words (ORG High)",
         true,
         "Read 512 bytes; 93C66, 16-bit words, low byte first (swapped)"},
        {"8-bit words, no bytes to swap",
         "93C66",
         {8, true},
         "8-bit Words (ORG Low)",
         false,
         "Read 512 bytes; 93C66, 8-bit words"},
        {"a part of 8-bit words only",
         "93C66A",
         {16, true},
         "8-bit Words (ORG Low)",
         false,
         "Read 512 bytes; 93C66A, 8-bit words"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings are written directly here, to get pairs the window itself would correct,
        // such as 8-bit words with a swap.
        if (c.remembered != nullptr) {
            RememberChip(*FindChipType(c.remembered));
            RememberWordChoice(c.choice);
        }
        const QTemporaryDir files;
        SCommandLine commandLine;
        std::string error;
        ASSERT_TRUE(ParseCommandLine(
            {"--simulate=" +
             QFile::encodeName(files.filePath(QStringLiteral("chip.bin"))).toStdString()},
            commandLine, error))
            << error;
        QStringList checked;
        bool bSwap = false;
        QString line;
        // RunProgrammerWindow builds its own dialog and returns once it is closed, so everything
        // to be checked is copied out here, and closing the dialog comes last.
        const CWindowAnswer started = AnswerNextModal<CProgrammerDlg>([&](CProgrammerDlg& dialog) {
            checked = CheckedOrganisations(dialog);
            bSwap = SwapBytesItem(dialog).isChecked();
            {
                // The programmer's window is itself the active modal widget at this point. The
                // cast gives null for it, so just a message box counts as unexpected; it is closed
                // so that the run can go on after the failure.
                const CWindowAnswer unexpected(
                    [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
                    [](QWidget& box) {
                        ADD_FAILURE() << static_cast<QMessageBox&>(box).text().toStdString();
                        box.close();
                    },
                    true);
                FindButton(dialog, "IDC_READ")->click();
            }
            line = LineAsRead(dialog);
            dialog.close();
        });
        const SPortPlaces places;
        EXPECT_EQ(RunProgrammerWindow(commandLine, places), 0);
        ASSERT_TRUE(started.Answered());
        EXPECT_EQ(checked, QStringList{c.checked});
        // The swap survives only with 16-bit words: {8, true} loses it, and so does {16, true} on
        // the 93C66A, whose words have 8 bits.
        EXPECT_EQ(bSwap, c.bSwap);
        EXPECT_EQ(line, QLatin1String(c.line) + QString::fromUtf8(" \u00B7 Image"));
    }
}

// An edited image goes into a 93Cxx a word at a time, swapped as the files
// are, and the line counts the words written.
TEST_F(ChipMenuTest, EditedImageIsWrittenIntoAMicrowireChipWordByWord) {
    const QTemporaryDir state;
    // Points the user's state directory at a temporary folder before the window exists, so what
    // this test keeps there does not end up in the home directory of whoever runs it.
    const CEnvironmentValue stateHome("XDG_STATE_HOME", state.path().toStdString());
    SUnkeptChipWindow window;
    CProgrammerDlg& dialog = window.dialog;
    Choose(dialog, "93C66");
    SwapBytesItem(dialog).trigger();
    {
        const CWindowAnswer unexpected = FailOnModal();
        FindButton(dialog, "IDC_READ")->click();
    }
    CHexView& view = dialog.ShowImageWindow().View();
    // With the bytes swapped, image offset 0x11 is the high byte of the word at 0x10. The chip
    // holds the high byte first, so the edit must arrive at chip address 0x10.
    view.GoTo(0x11);
    QTest::keyClicks(&view, QStringLiteral("AB"));
    // One click on Write brings up two boxes one after the other, so both answers are set up
    // before it, in the order the boxes appear.
    const CWindowAnswer question =
        AnswerNextModal<QMessageBox>(ClickButton(QStringLiteral("Write the Edited Image")));
    SShownMessage backup;
    const CWindowAnswer noted = AnswerMessage(backup, ClickButton(QStringLiteral("OK")));
    FindButton(dialog, "IDC_WRITE")->click();
    ASSERT_TRUE(question.Answered());
    ASSERT_TRUE(noted.Answered());
    std::vector<uint8_t> expected(512, 0xFF);
    expected[0x10] = 0xAB;
    // Compares the whole chip, so a write that also changed the other byte of the word or a
    // neighbouring word would show.
    EXPECT_EQ(window.session->MicrowireChip().Memory(), expected);
    // 512 bytes are 256 words of 16 bits, and the one edited byte lies in one of them.
    EXPECT_EQ(LineAsRead(dialog),
              QString::fromUtf8("Wrote 1 of 256 words of the edited image and verified 512 bytes; "
                                "93C66, 16-bit words, low byte first (swapped) \u00B7 Image"));
}

// Detect reads the 24C256 of a 32 KiB chip file while the window is on its
// AT24C08, and offers it: Yes chooses it as the Chip menu does, No leaves the
// chip in use; either way the image, its length and the file Write writes
// stay, and the chip is not written.
TEST_F(ChipMenuTest, DetectOffersTheChipItFoundAndYesChoosesIt) {
    QByteArray bytes(32768, '\0');
    for (int i = 0; i < bytes.size(); ++i) {
        // The second term keeps smaller parts from repeating: byte 0 is 0 and byte 16,384 is 64.
        // Detect can therefore find 32 KiB as the shortest repeat and not half of it.
        bytes[i] = static_cast<char>(i * 7 + i / 256);
    }
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "Yes" : "No");
        // Fresh settings for each answer, so that the second round starts with nothing remembered
        // from the first.
        const QTemporaryDir settings;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
        CSimulatedWindow window(bytes, FindChipType("24C256")->geometry);
        CProgrammerDlg& dialog = window.Dialog();
        const QString image = window.Path("fw.bin");
        CSimulatedWindow::Put(image, QByteArray("\x12\x34\x56\x78", 4));
        {
            const CWindowAnswer open = AnswerFileDialog(image);
            window.Button("IDC_OPEN_FILE")->click();
            ASSERT_TRUE(open.Answered());
        }
        SShownMessage shown;
        // Starts as true, so the check below fails if the handler was not run, and does not pass
        // by accident.
        bool bBusy = true;
        const CWindowAnswer box = AnswerMessage(shown, [&](QMessageBox& question) {
            bBusy = QApplication::overrideCursor() != nullptr;
            question.button(answer)->click();
        });
        DetectItem(dialog).trigger();
        ASSERT_TRUE(box.Answered());
        EXPECT_EQ(shown.text,
                  QStringLiteral("I2C 0x50: the contents repeat every 32 KiB: a 24C256, "
                                 "or a larger chip holding copies.\nUse the 24C256?"));
        EXPECT_EQ(shown.buttons, QStringList({"&Yes", "&No"}));
        // No is the default, so pressing Enter without reading the question keeps the chip in use.
        EXPECT_EQ(shown.defaultButton, QStringLiteral("&No"));
        EXPECT_FALSE(bBusy) << "the cursor is busy only while the port is read";
        EXPECT_EQ(LineAsRead(dialog), QString::fromUtf8("Detected a 24C256 \u00B7 Image"));
        const bool bYes = answer == QMessageBox::Yes;
        EXPECT_EQ(Names(ChipMenu(dialog), true), QStringList{bYes ? "24C256" : "24C08"});
        EXPECT_STREQ(RememberedChip().pszName, bYes ? "24C256" : "24C08");
        // After No the name alone would prove little, because the default chip is returned when
        // nothing is remembered. This tells the two apart.
        EXPECT_EQ(IsChipRemembered(), bYes);
        EXPECT_TRUE(dialog.windowTitle().endsWith(bYes ? QStringLiteral("(24C256)")
                                                       : QStringLiteral("(AT24C08)")))
            << dialog.windowTitle().toStdString();
        {
            const CWindowAnswer save = AnswerFileDialog(window.Path("kept.bin"));
            window.Button("IDC_SAVE_FILE")->click();
            ASSERT_TRUE(save.Answered());
        }
        EXPECT_EQ(CSimulatedWindow::Get(window.Path("kept.bin")),
                  QByteArray("\x12\x34\x56\x78", 4));
        // The name of the file that Write uses is still fw.bin, so neither Detect nor the change
        // of chip let go of the opened file.
        EXPECT_EQ(LineAsRead(dialog),
                  QString::fromUtf8("Saved 4 bytes to kept.bin; Write writes fw.bin \u00B7 Image"));
        EXPECT_EQ(window.ChipFile(), bytes);
        if (bYes) {
            // The core addresses the chip chosen, all of it.
            const CWindowAnswer unexpected = FailOnModal();
            window.Button("IDC_READ")->click();
            EXPECT_EQ(LineAsRead(dialog), QString::fromUtf8("Read 32,768 bytes \u00B7 Image"));
        }
    }
}

// Where there is nothing to choose Detect asks nothing: an erased chip
// cannot be sized without writing, and it lists what it can be; the chip in
// use is not put in again, which would erase the unkept one.
TEST_F(ChipMenuTest, DetectAsksNothingOfABlankChipOrOfTheChipInUse) {
    struct SCase {
        const char* chip;
        // Whether the chip is given contents before Detect; without them it stays erased.
        bool bFilled;
        const char* text;
        const char* line;
    };
    // The 24C08's 1,024 bytes are four blocks of 256 with an address each, 0x50 to 0x53. A 24CM02
    // has four blocks of 64 KiB and answers at the same addresses, so an erased chip could be
    // either.
    const SCase cases[] = {
        {"24C08", false,
         "I2C 0x50, 0x51, 0x52 and 0x53: every byte reads 0xFF, and a blank or uniform chip "
         "cannot be sized without writing: it could be a 24C08 or 24CM02.",
         "Detected a chip; see the list"},
        {"24C256", true,
         "I2C 0x50: the contents repeat every 32 KiB: a 24C256, or a larger chip holding "
         "copies.\nThe 24C256 is the chip in use.",
         "Detected a 24C256"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.chip);
        SUnkeptChipWindow window;
        Choose(window.dialog, c.chip);
        // Taken after the chip was chosen, so it refers to the memory of the chip now in the
        // socket.
        std::vector<uint8_t>& memory = window.session->SimulatedPort().Chip().Memory();
        if (c.bFilled) {
            for (size_t i = 0; i < memory.size(); ++i) {
                memory[i] = static_cast<uint8_t>(i * 7 + i / 256);
            }
        }
        // A copy, not a reference: it is compared with the memory after Detect, and a reference
        // would agree with itself.
        const std::vector<uint8_t> held = memory;
        SShownMessage shown;
        const CWindowAnswer box = AnswerMessage(shown, ClickButton(QStringLiteral("OK")));
        DetectItem(window.dialog).trigger();
        ASSERT_TRUE(box.Answered());
        EXPECT_EQ(shown.text.toStdString(), c.text);
        EXPECT_EQ(shown.buttons, QStringList{"OK"});
        EXPECT_EQ(LineAsRead(window.dialog),
                  QLatin1String(c.line) + QString::fromUtf8(" \u00B7 Image"));
        EXPECT_EQ(Names(ChipMenu(window.dialog), true), QStringList{c.chip});
        // For the filled 24C256 this shows that the chip was not put in again, which would have
        // left it erased.
        EXPECT_EQ(window.session->SimulatedPort().Chip().Memory(), held);
    }
}

// An SPI or a Microwire chip in the socket is offered as Detect found it,
// a 93Cxx with the organisation it showed: Yes chooses that organisation
// too, and the simulated chip's ORG pin is wired so.
TEST_F(ChipMenuTest, DetectOffersSpiAndMicrowireChipsWithTheirOrganisation) {
    struct SCase {
        const char* chip;
        int orgPin; // 0: no ORG pin
        const char* found;
        const char* question;
        const char* organisation; // checked once chosen
    };
    // The 93C66 in 8-bit words has 512 of them, which need 9 address bits. The 93C76's text also
    // names a 93C86 holding two copies, but the question offers the smaller part that fits what
    // was read.
    const SCase cases[] = {
        {"25256", 0,
         "SPI: a 25256 (32 KiB, 2 address bytes, no block protection); its contents repeat every "
         "32 KiB, so a larger chip holding copies would read the same.",
         "Use the 25256?", "As the Chip Shows"},
        {"93C66", 8,
         "Microwire: a 93C66 with 8-bit words (it took 9 address bits; its 512 bytes do not "
         "repeat).",
         "Use the 93C66 with 8-bit words?", "8-bit Words (ORG Low)"},
        {"93C76", 16,
         "Microwire: a 93C76 with 16-bit words (it took 10 address bits; its contents repeat every "
         "1 KiB), or a 93C86 holding two copies.",
         "Use the 93C76 with 16-bit words?", "16-bit Words (ORG High)"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.chip);
        const QTemporaryDir settings;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
        SUnkeptChipWindow window;
        const SChipType& chip = *FindChipType(c.chip);
        // Puts the chip in through the session, past the window, so the window still believes in
        // its earlier chip and has to learn of this one through Detect.
        ASSERT_FALSE(window.session->SelectChip(OrganisedGeometry(chip, c.orgPin), 0));
        std::vector<uint8_t>& memory = chip.geometry.eBus == EChipBus::Spi
                                           ? window.session->SpiChip().Memory()
                                           : window.session->MicrowireChip().Memory();
        for (size_t i = 0; i < memory.size(); ++i) {
            // Each run of 256 bytes starts one higher than the one before: byte 0 is 1 and byte
            // 256 is 2. The two halves of a 512-byte chip therefore differ and do not look like a
            // repeat.
            memory[i] = static_cast<uint8_t>(i * 7 + i / 256 + 1);
        }
        SShownMessage shown;
        const CWindowAnswer box = AnswerMessage(
            shown, [](QMessageBox& question) { question.button(QMessageBox::Yes)->click(); });
        DetectItem(window.dialog).trigger();
        ASSERT_TRUE(box.Answered());
        EXPECT_EQ(shown.text.toStdString(), std::string(c.found) + "\n" + c.question);
        EXPECT_EQ(Names(ChipMenu(window.dialog), true), QStringList{c.chip});
        EXPECT_STREQ(RememberedChip().pszName, c.chip);
        EXPECT_EQ(CheckedOrganisations(window.dialog), QStringList{c.organisation});
        // The organisation found is remembered along with the chip, and without a swap, since
        // Detect does not choose a byte order. For the 25256 the pair stays at its start, {0,
        // false}.
        EXPECT_EQ(RememberedWordChoice(chip), (SWordChoice{c.orgPin, false}));
        // The SPI chip has no ORG pin, so there is no Microwire geometry to compare in its case.
        if (c.orgPin != 0) {
            EXPECT_EQ(window.session->MicrowireChip().Geometry().nWordBits, c.orgPin);
        }
    }
}

// Where nothing answers, the box says so and what each bus showed; the
// cursor is busy while the port is read, and only then.
TEST_F(ChipMenuTest, DetectWithNoChipSaysWhatTheBusShowed) {
    auto owned = std::make_unique<CRecordingSession>();
    CRecordingSession& session = *owned;
    CProgrammerDlg dialog{std::move(owned)};
    dialog.show();
    int idle = 0;
    int busy = 0;
    // Called by the session on its accesses; the conditional picks which of the two counters to
    // raise, by the cursor shown at that moment.
    session.onAccess = [&] {
        const QCursor* cursor = QApplication::overrideCursor();
        (cursor != nullptr && cursor->shape() == Qt::WaitCursor ? busy : idle) += 1;
    };
    SShownMessage shown;
    // Starts as true for the same reason as in the test above: a handler that was not run must not
    // count as a pass.
    bool bBusyAtBox = true;
    const CWindowAnswer box = AnswerMessage(shown, [&](QMessageBox& told) {
        bBusyAtBox = QApplication::overrideCursor() != nullptr;
        told.button(QMessageBox::Ok)->click();
    });
    DetectItem(dialog).trigger();
    ASSERT_TRUE(box.Answered());
    EXPECT_EQ(shown.text, QStringLiteral("No chip answered.\nI2C: no EEPROM answered at 0x50-0x57 "
                                         "(none acknowledged a current-address read)."));
    // Without this the check that no access was idle would also pass if the port had not been
    // touched at all.
    EXPECT_GT(busy, 0);
    EXPECT_EQ(idle, 0);
    EXPECT_FALSE(bBusyAtBox);
    EXPECT_EQ(LineAsRead(dialog), QString::fromUtf8("No chip answered \u00B7 Image"));
}

// A port that fails while Detect reads it says so, as after a Read, and
// what Detect made of its answers is not shown.
TEST_F(ChipMenuTest, DetectOnAPortThatFailsShowsTheFaultAlone) {
    auto owned = std::make_unique<CRecordingSession>();
    CRecordingSession& session = *owned;
    CProgrammerDlg dialog{std::move(owned)};
    dialog.show();
    // Set once the window is up, so the fault meets Detect and not the start of the window.
    session.strFault = "The recording port went away.";
    QStringList texts;
    {
        // Notes the text of each message box it answers, so a second box with Detect's own
        // findings would appear as another entry in the list. The block ends this watch before the
        // texts are compared.
        const CWindowAnswer boxes(
            [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
            [&texts](QWidget& widget) {
                auto& box = static_cast<QMessageBox&>(widget);
                texts << box.text();
                box.button(QMessageBox::Ok)->click();
            },
            true);
        DetectItem(dialog).trigger();
    }
    EXPECT_EQ(texts, QStringList{"The recording port went away."});
    // The line is still the one from the start, with the chip, the port and no file, so Detect's
    // result was not put there either.
    EXPECT_EQ(LineAsRead(dialog),
              QString::fromUtf8("24C08 on recording port \u00B7 no file \u00B7 Image"));
}

} // namespace

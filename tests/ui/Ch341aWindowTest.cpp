// SPDX-License-Identifier: MIT
#include "SimulatedWindow.h"
#include "UiTestSupport.h"
#include "WindowAnswers.h"

#include "support/FakeCh341a.h"
#include "support/TempDir.h"
#include "ui/ChipChoice.h"
#include "ui/PortChoice.h"
#include "ui/PortChooserDlg.h"
#include "ui/ProgrammerApp.h"
#include "ui/ProgrammerDlg.h"
#include "ui/WindowAdvice.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Each title checked below is this prefix, the port's name and the chip in brackets, so a port
// switch and a chip switch both show in one comparison. With kBoard and the default chip it ends
// in "CH341A 1-1.4 (AT24C08)".
const QString kCaption = QStringLiteral("Kestrin EEPROM Programmer - ");
const QString kBoard = QStringLiteral("CH341A 1-1.4");
// The ampersand marks the menu's shortcut letter, and QAction::text() returns it too, so the menu
// lookups need it. The port chooser shows the same port without it.
const QString kSimulatedChip = QStringLiteral("&Simulated chip");
const QString kSerialBoard =
    QStringLiteral("CH341A 1-1.2 (serial mode: move its jumper to I2C/SPI)");
// The board in its serial mode keeps the vendor number and differs only in this product number;
// the usable board shows as 1a86:5512 in the message for an unplugged one. Telling them apart by
// vendor alone would offer a board that cannot be used.
constexpr uint16_t kSerialProduct = 0x5523;

// Keeps the order of the menu, so comparing the result with a list checks the positions of the
// entries as well as their presence.
QStringList Texts(const QList<QAction*>& actions, const std::function<bool(QAction&)>& which) {
    QStringList texts;
    for (QAction* action : actions) {
        if (which(*action)) {
            texts << action->text();
        }
    }
    return texts;
}

// Asks for the menu's entries afresh on each call. Tests that change the fake's devices between
// two calls rely on this to see the new list.
QStringList AllTexts(CProgrammerDlg& dialog) {
    return Texts(PortMenuEntries(dialog), [](QAction&) { return true; });
}

// Returns a list, not one text, so a test that expects one port also fails when two are checked or
// none is.
QStringList CheckedTexts(CProgrammerDlg& dialog) {
    return Texts(PortMenuEntries(dialog), [](QAction& action) { return action.isChecked(); });
}

// Matches the whole text, ampersand included. A miss is recorded with ADD_FAILURE because
// googletest's ASSERT macros cannot be used in a function that returns a value; the null return
// tells the caller.
QAction* PortEntry(CProgrammerDlg& dialog, const QString& text) {
    for (QAction* action : PortMenuEntries(dialog)) {
        if (action->text() == text) {
            return action;
        }
    }
    ADD_FAILURE() << "no port " << text.toStdString() << " in the menu";
    return nullptr;
}

// QByteArray copies the bytes here, so the result keeps the contents of this moment even if the
// fake chip's memory changes later.
QByteArray Bytes(const std::vector<uint8_t>& memory) {
    return QByteArray(reinterpret_cast<const char*>(memory.data()),
                      static_cast<qsizetype>(memory.size()));
}

// Fails the test if a message box opens, and closes it.
CWindowAnswer FailOnMessageBox() {
    // Watches for message boxes alone, so it can be used around Start, where the programmer window
    // is itself a modal that has to be answered. Closing the box ends its wait for a user, and the
    // failed test can run on to its end.
    return AnswerNextModal<QMessageBox>([](QMessageBox& box) {
        ADD_FAILURE() << "unexpected message: " << box.text().toStdString();
        box.close();
    });
}

// A machine of the test's own: /dev with a parallel port and an I2C bus, and
// a fake CH341A at USB 1-1.4 with an AT24C08 in its socket. What the window
// remembers goes to a folder of the test's own.
class Ch341aWindowTest : public testing::Test {
protected:
    Ch341aWindowTest() {
        // The devices are empty plain files under the temporary folder: enough to be listed by
        // name, but a request meant for a real parallel port fails on them. The tests never depend
        // on what the host machine has in its own /dev.
        std::filesystem::create_directories(m_root.Path("dev"));
        WriteBytes(m_root.Path("dev/parport0"), "");
        WriteBytes(m_root.Path("dev/i2c-3"), "");
        m_places.devices.strSysfs = m_root.Path("sys");
        // One fake is both the clock and the USB side, and m_places keeps plain pointers to it. A
        // test that brings its own board must redirect both pointers, and the board must outlive
        // each window opened with these places.
        m_places.devices.pClock = &m_board;
        m_places.strDev = m_root.Path("dev");
        m_places.pUsb = &m_board;
    }

    static SPortOptions Simulated() {
        SPortOptions port;
        port.eKind = SPortOptions::EKind::Simulated;
        return port;
    }

    // Opens the session first and then hands it to the window, together with the options it came
    // from and the same places, so that ports chosen later in the menu also come from the fakes. A
    // port that fails to open is recorded as a failure and gives null, which callers check with
    // ASSERT_TRUE.
    std::unique_ptr<CProgrammerDlg> OpenWindow(const SPortOptions& port) {
        SPortFault fault;
        std::unique_ptr<IPortSession> session =
            OpenPort(port, DefaultChipType(), 0, fault, m_places);
        if (!session) {
            ADD_FAILURE() << WindowPortFaultText(fault);
            return nullptr;
        }
        auto dialog = std::make_unique<CProgrammerDlg>(std::move(session), DefaultChipType(), 0,
                                                       port, m_places);
        dialog->show();
        return dialog;
    }

    // The program's start on `commandLine`: its caption and the checked port, or
    // the status when no window opened.
    struct SStarted {
        int status = -1;
        QString caption;
        QStringList ports;
        QStringList checked;
    };
    // Runs the whole start, from the remembered settings and the command line to a closed window.
    // Message boxes that come up on the way are not answered here: a test that expects one sets up
    // its answer before calling.
    SStarted Start(const SCommandLine& commandLine) {
        SStarted started;
        // Has to be in place before RunProgrammerWindow, which returns only once the window is
        // closed. The caption and the menu are copied inside the callback because the window does
        // not outlive that call. If no window opens, they stay empty and only the status is filled
        // in.
        const CWindowAnswer window = AnswerNextModal<CProgrammerDlg>([&](CProgrammerDlg& dialog) {
            started.caption = dialog.windowTitle();
            started.ports = AllTexts(dialog);
            started.checked = CheckedTexts(dialog);
            dialog.close();
        });
        started.status = RunProgrammerWindow(commandLine, m_places);
        return started;
    }

    QString Parport() const { return QString::fromStdString(m_root.Path("dev/parport0")); }
    QString Bus() const { return QString::fromStdString(m_root.Path("dev/i2c-3")); }

    // Members are destroyed in reverse order, so m_places goes before the board it points to, and
    // the settings folder, declared first, goes last.
    CRememberedSettingsFolder m_settings;
    CTempDir m_root;
    // The default geometry is that of the AT24C08: 1024 bytes, addresses 0x0000 to 0x03FF, written
    // in pages of 16 bytes.
    CFakeCh341a m_board{SChipGeometry{}};
    SPortPlaces m_places;
};

// Changes the fake's device list while one window stays open and reads the menu after each change.
// The device files come first, then the boards, then the simulated chip, which remains even when
// nothing is attached.
TEST_F(Ch341aWindowTest, PortMenuListsTheBoardsAttachedEachTimeItOpens) {
    std::unique_ptr<CProgrammerDlg> dialog = OpenWindow(Simulated());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(AllTexts(*dialog), QStringList({Parport(), Bus(), kBoard, kSimulatedChip}));

    // A second board plugged in with its jumper on the serial side: shown, not choosable.
    m_board.devices.push_back({1, "1-1.2", CCh341aMaster::kVendor, kSerialProduct});
    // Fetched once so that the texts and the greyed entries are checked on the same opening of the
    // menu. The board at 1-1.2 is expected ahead of 1-1.4 although it was added to the list after
    // it.
    const QList<QAction*> entries = PortMenuEntries(*dialog);
    EXPECT_EQ(Texts(entries, [](QAction&) { return true; }),
              QStringList({Parport(), Bus(), kSerialBoard, kBoard, kSimulatedChip}));
    EXPECT_EQ(Texts(entries, [](QAction& action) { return !action.isEnabled(); }),
              QStringList{kSerialBoard});

    // Both unplugged; and USB that cannot be listed shows no board either.
    m_board.devices.clear();
    EXPECT_EQ(AllTexts(*dialog), QStringList({Parport(), Bus(), kSimulatedChip}));
    // Puts the usual board back from a fresh fake before making the listing fail. With the list
    // still empty, the missing entry would prove nothing about the error.
    m_board.devices = CFakeCh341a{SChipGeometry{}}.devices;
    m_board.listError = LIBUSB_ERROR_NO_MEM;
    EXPECT_EQ(AllTexts(*dialog), QStringList({Parport(), Bus(), kSimulatedChip}));
}

// Takes one image through the window's commands: opened while the simulated chip is the port,
// written to the board after the switch, then verified, read back and saved. The Write after the
// switch shows that changing the port does not drop the loaded image.
TEST_F(Ch341aWindowTest, ChosenBoardKeepsTheImageAndReadsWritesAndVerifiesTheChipInItsSocket) {
    std::unique_ptr<CProgrammerDlg> dialog = OpenWindow(Simulated());
    ASSERT_TRUE(dialog);
    CTempDir files;
    const QString image = QString::fromStdString(files.Path("image.bin"));
    CSimulatedWindow::Put(image, ChipPattern(7));
    {
        const CWindowAnswer open = AnswerFileDialog(image);
        FindButton(*dialog, "IDC_OPEN_FILE")->click();
        ASSERT_TRUE(open.Answered());
    }
    {
        // In this scope any dialog is a failure: choosing a working board and a Write that
        // succeeds both finish without a message.
        const CWindowAnswer unexpected = FailOnModal();
        PortEntry(*dialog, kBoard)->trigger();
        EXPECT_EQ(dialog->windowTitle(), kCaption + kBoard + " (AT24C08)");
        EXPECT_EQ(CheckedTexts(*dialog), QStringList{kBoard});
        EXPECT_EQ(m_board.openedPath, "1-1.4");
        EXPECT_TRUE(m_board.bClaimed);
        FindButton(*dialog, "IDC_WRITE")->click();
    }
    EXPECT_EQ(Bytes(m_board.chip.Memory()), ChipPattern(7)) << "Write programmed the board's chip";

    // Inverting all eight bits makes the byte differ whatever the pattern put there. Address 0x123
    // lies past the first 256 bytes, so the message also shows that the address is reported for
    // the whole chip and not within a 256-byte block.
    m_board.chip.Memory()[0x123] ^= 0xFF;
    SShownMessage shown;
    {
        const CWindowAnswer box = AnswerMessage(shown, ClickButton(QStringLiteral("OK")));
        FindButton(*dialog, "IDC_VERIFY")->click();
        ASSERT_TRUE(box.Answered());
    }
    EXPECT_TRUE(shown.text.startsWith(QStringLiteral("Verify error in address 0X0123\n")))
        << shown.text.toStdString();
    {
        const CWindowAnswer unexpected = FailOnModal();
        // Read replaces the image with the chip's contents, the changed byte included, so the
        // Verify after it finds no difference and stays silent. The saved file is compared with
        // the chip and not with the pattern, which no longer matches.
        FindButton(*dialog, "IDC_READ")->click();
        FindButton(*dialog, "IDC_VERIFY")->click();
    }
    const QString read = QString::fromStdString(files.Path("read.bin"));
    {
        const CWindowAnswer save = AnswerFileDialog(read);
        FindButton(*dialog, "IDC_SAVE_FILE")->click();
        ASSERT_TRUE(save.Answered());
    }
    EXPECT_EQ(CSimulatedWindow::Get(read), Bytes(m_board.chip.Memory())) << "Read copied the chip";
    EXPECT_EQ(m_board.protocolErrors, std::vector<std::string>{});

    // Back to the simulated chip: the board is let go.
    PortEntry(*dialog, kSimulatedChip)->trigger();
    // Checked while the window is still open, so it is the switch to another port that releases
    // the board, not the end of the window.
    EXPECT_FALSE(m_board.bOpen);
}

// An SPI chip in the board's socket, chosen in the Chip menu: the window
// writes, reads and verifies it through the board's SPI side.
TEST_F(Ch341aWindowTest, SpiChipInTheSocketIsWrittenReadAndVerified) {
    const SChipType& chip = *FindChipType("25LC256");
    m_board.spiChip = CEeprom25(chip.geometry);
    // The board keeps a chip for each of its two sides. Taking the I2C one out means that no
    // command here can succeed by talking to the wrong side.
    m_board.chip.SetPresent(false);
    std::unique_ptr<CProgrammerDlg> dialog = OpenWindow(Simulated());
    ASSERT_TRUE(dialog);
    PortEntry(*dialog, kBoard)->trigger();
    QMenu* chips = dialog->findChild<QMenu*>(QStringLiteral("chipMenu"));
    // If no entry has this text, nothing is triggered and the loop passes quietly; the caption
    // check after it is what catches that. The caption calls the chip 25256, not the 25LC256 it is
    // looked up by.
    for (QAction* action : chips->actions()) {
        if (action->text() == QLatin1String(chip.pszName)) {
            EXPECT_TRUE(action->isEnabled());
            action->trigger();
        }
    }
    EXPECT_EQ(dialog->windowTitle(), kCaption + kBoard + " (25256)");
    CTempDir files;
    // 32768 bytes fill the whole chip. The cast keeps the low eight bits of i * 11 + 3: byte 0 is
    // 3, byte 1 is 14, and byte 23 is 256, which becomes 0. As 11 is odd, any 256 bytes in a row
    // hold each value once, so bytes swapped within a page show up.
    QByteArray bytes(32768, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 11 + 3);
    }
    const QString image = QString::fromStdString(files.Path("image.bin"));
    CSimulatedWindow::Put(image, bytes);
    {
        const CWindowAnswer open = AnswerFileDialog(image);
        FindButton(*dialog, "IDC_OPEN_FILE")->click();
        ASSERT_TRUE(open.Answered());
    }
    const CWindowAnswer unexpected = FailOnModal();
    FindButton(*dialog, "IDC_WRITE")->click();
    EXPECT_EQ(Bytes(m_board.spiChip.Memory()), bytes);
    FindButton(*dialog, "IDC_READ")->click();
    FindButton(*dialog, "IDC_VERIFY")->click();
    EXPECT_EQ(m_board.protocolErrors, std::vector<std::string>{});
    // After the last command the chip must be deselected, since an SPI chip takes the rise of its
    // select line as the end of a command.
    EXPECT_FALSE(m_board.bSelected);
}

// The board pulled out in the middle of a Write: the window says how much of
// the chip was written and that the board went, never that the Write was
// done; the next command says the board is gone; plugged in again, the
// Write repeated programs the chip.
TEST_F(Ch341aWindowTest, BoardUnpluggedDuringAWriteIsReportedAndUsedAgainOncePluggedIn) {
    SPortOptions board;
    board.eKind = SPortOptions::EKind::Ch341a;
    board.strDevice = "1-1.4";
    std::unique_ptr<CProgrammerDlg> dialog = OpenWindow(board);
    ASSERT_TRUE(dialog);
    CTempDir files;
    const QString image = QString::fromStdString(files.Path("image.bin"));
    CSimulatedWindow::Put(image, ChipPattern(3));
    {
        const CWindowAnswer open = AnswerFileDialog(image);
        FindButton(*dialog, "IDC_OPEN_FILE")->click();
        ASSERT_TRUE(open.Answered());
    }
    // Recover's STOP, then ten pages, then the board goes while the next is on its way.
    m_board.unplugExchange = m_board.exchanges + 11;
    m_board.unplugAfterPackets = 0;
    // A copy, because the list is cleared further down to make the board vanish and has to be
    // restored with the same path for the window to find it again.
    const std::vector<SUsbDevice> attached = m_board.devices;
    SShownMessage shown;
    {
        const CWindowAnswer box = AnswerMessage(shown, ClickButton(QStringLiteral("OK")));
        FindButton(*dialog, "IDC_WRITE")->click();
        ASSERT_TRUE(box.Answered());
    }
    // Ten finished pages of 16 bytes are 160 bytes, 0x0000 to 0x009F. The page under way when the
    // board went is not counted as written.
    EXPECT_EQ(shown.text, QStringLiteral("The chip is partly written (0x0000-0x009F of "
                                         "0x0000-0x03FF): the CH341A 1-1.4 was unplugged while "
                                         "writing.\nPlug it in again and repeat the command."));
    // The first message came from an exchange that failed midway. With the list empty the board
    // cannot be found again either, so Read has to report it gone before touching the chip.
    m_board.devices.clear();
    {
        const CWindowAnswer box = AnswerMessage(shown, ClickButton(QStringLiteral("OK")));
        FindButton(*dialog, "IDC_READ")->click();
        ASSERT_TRUE(box.Answered());
    }
    EXPECT_TRUE(shown.text.startsWith(QStringLiteral("The chip was not read: the CH341A 1-1.4 "
                                                     "was unplugged before reading.")))
        << shown.text.toStdString();

    // Plugged in again: a new board at the same path, at its power-on clock.
    m_board.devices = attached;
    m_board.Replug();
    // Cleared by hand so that the 1 expected after the Write can only come from the window setting
    // the clock on reopening, not from the first time it opened the board.
    m_board.speed = 0;
    {
        const CWindowAnswer unexpected = FailOnModal();
        FindButton(*dialog, "IDC_WRITE")->click();
    }
    EXPECT_EQ(Bytes(m_board.chip.Memory()), ChipPattern(3));
    EXPECT_EQ(m_board.speed, 1) << "the clock set again";
    EXPECT_TRUE(m_board.bClaimed);
    EXPECT_EQ(m_board.protocolErrors, std::vector<std::string>{});
}

// Unplugged and plugged in again between two commands: the next command
// opens it again at once. Back but refused (another program has it), the
// command says so and what to do, not that the board is unplugged.
TEST_F(Ch341aWindowTest, BoardPluggedInAgainBetweenCommandsIsOpenedAgain) {
    SPortOptions board;
    board.eKind = SPortOptions::EKind::Ch341a;
    board.strDevice = "1-1.4";
    std::unique_ptr<CProgrammerDlg> dialog = OpenWindow(board);
    ASSERT_TRUE(dialog);
    // Filled after the window opened, so the saved file can hold 0x5A throughout only if Read
    // reached the board again. It is also the image that the Verify commands further down compare
    // with the chip.
    m_board.chip.Memory().assign(m_board.chip.Memory().size(), 0x5A);
    m_board.Replug();
    CTempDir files;
    const QString read = QString::fromStdString(files.Path("read.bin"));
    {
        const CWindowAnswer unexpected = FailOnModal();
        FindButton(*dialog, "IDC_READ")->click();
    }
    {
        const CWindowAnswer save = AnswerFileDialog(read);
        FindButton(*dialog, "IDC_SAVE_FILE")->click();
        ASSERT_TRUE(save.Answered());
    }
    EXPECT_EQ(CSimulatedWindow::Get(read), Bytes(m_board.chip.Memory()));

    m_board.Replug();
    m_board.claimError = LIBUSB_ERROR_BUSY;
    SShownMessage shown;
    // Runs twice because a failed reopening must leave the window able to try again: the second
    // command has to give the same explanation, not call the board unplugged.
    for (int i = 0; i < 2; ++i) {
        {
            const CWindowAnswer box = AnswerMessage(shown, ClickButton(QStringLiteral("OK")));
            FindButton(*dialog, "IDC_VERIFY")->click();
            ASSERT_TRUE(box.Answered());
        }
        // The expected text stops at the opening bracket, which leaves the wording of the reason
        // inside it unchecked.
        EXPECT_TRUE(shown.text.startsWith(QStringLiteral(
            "The chip was not verified: the CH341A 1-1.4 is plugged in again but cannot be opened "
            "(")))
            << shown.text.toStdString();
        EXPECT_TRUE(
            shown.text.contains(QStringLiteral("If another program uses the board, close it")))
            << shown.text.toStdString();
    }
    // Once the board can be claimed, the next command opens it without another replug. Verify
    // stays silent because the image read earlier still equals the chip's memory.
    m_board.claimError = 0;
    {
        const CWindowAnswer unexpected = FailOnModal();
        FindButton(*dialog, "IDC_VERIFY")->click();
    }
    EXPECT_EQ(m_board.protocolErrors, std::vector<std::string>{});
}

// The board goes between the menu's scan and the choice, or will not open:
// the window's words, no option named, and the old port stays.
TEST_F(Ch341aWindowTest, BoardThatFailsToOpenIsExplainedInTheWindowsWordsAndTheOldPortStays) {
    struct SCase {
        const char* name;
        std::function<void(CFakeCh341a&)> spoil;
        const char* says;
    };
    const SCase cases[] = {
        {"unplugged", [](CFakeCh341a& board) { board.devices.clear(); },
         "Cannot find the CH341A 1-1.4: no USB device 1a86:5512 is attached at 1-1.4."},
        {"no permission", [](CFakeCh341a& board) { board.openError = LIBUSB_ERROR_ACCESS; },
         "/usr/lib/udev/rules.d/70-kestrin-ch341a.rules"},
        {"busy", [](CFakeCh341a& board) { board.claimError = LIBUSB_ERROR_BUSY; },
         "The CH341A 1-1.4 is busy: another program has its interface"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets an unspoilt board of its own, and both pointers in m_places are moved to
        // it. The window is declared after the board and so is destroyed before it.
        CFakeCh341a board{SChipGeometry{}};
        m_places.pUsb = &board;
        m_places.devices.pClock = &board;
        std::unique_ptr<CProgrammerDlg> dialog = OpenWindow(Simulated());
        ASSERT_TRUE(dialog);
        // Taken before the board is spoilt, which leaves the test holding an entry from an older
        // scan. Looked up afterwards, the unplugged board would no longer be in the menu to
        // choose.
        QAction* entry = PortEntry(*dialog, kBoard);
        ASSERT_TRUE(entry);
        c.spoil(board);

        SShownMessage shown;
        {
            const CWindowAnswer box = AnswerMessage(shown, ClickButton(QStringLiteral("OK")));
            entry->trigger();
            ASSERT_TRUE(box.Answered());
        }
        EXPECT_TRUE(shown.text.contains(QLatin1String(c.says))) << shown.text.toStdString();
        // Two dashes would mean that the message names a command-line option, which is no help to
        // someone using the window.
        EXPECT_FALSE(shown.text.contains(QStringLiteral("--"))) << shown.text.toStdString();
        EXPECT_EQ(dialog->windowTitle(), kCaption + "simulated chip (AT24C08)");
        EXPECT_EQ(CheckedTexts(*dialog), QStringList{kSimulatedChip});
        // A port is remembered only once it has opened; otherwise the next start would try the one
        // that failed. In the busy case the board opens and only the claim is refused, so it must
        // also be closed again.
        EXPECT_FALSE(RememberedSettings().contains(QStringLiteral("port")));
        EXPECT_FALSE(board.bOpen) << "a board that failed is let go";
    }
}

// Covers two ways to the same board: the choice remembered from the menu, and a command line that
// asks for a CH341A without saying which.
TEST_F(Ch341aWindowTest, ChosenBoardIsOpenedAtTheNextStartAndOnceInTheMenuWhenNamedWithoutPath) {
    {
        // The inner scope destroys the window, which releases the board. It has to be free before
        // Start opens it anew, as the ASSERT after the scope confirms.
        std::unique_ptr<CProgrammerDlg> dialog = OpenWindow(Simulated());
        ASSERT_TRUE(dialog);
        const CWindowAnswer unexpected = FailOnModal();
        PortEntry(*dialog, kBoard)->trigger();
    }
    ASSERT_FALSE(m_board.bOpen);
    struct SCase {
        std::vector<std::string> args;
    };
    // The remembered board; the one attached, named on the command line.
    const SCase cases[] = {{{}}, {{"--port=ch341a"}}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.args.size());
        SCommandLine commandLine;
        std::string error;
        ASSERT_TRUE(ParseCommandLine(c.args, commandLine, error)) << error;
        const CWindowAnswer unexpected = FailOnMessageBox();
        const SStarted started = Start(commandLine);
        EXPECT_EQ(started.status, 0);
        EXPECT_EQ(started.caption, kCaption + kBoard + " (AT24C08)");
        // A port named without a path must be matched to the attached board's own entry. Otherwise
        // the menu could list the board twice, or leave its entry unchecked.
        EXPECT_EQ(started.ports, QStringList({Parport(), Bus(), kBoard, kSimulatedChip}));
        EXPECT_EQ(started.checked, QStringList{kBoard});
    }
}

// Started from the desktop's menu on a remembered port that is not there: an
// attached board is offered first, chosen like a port in the Port menu.
TEST_F(Ch341aWindowTest, FirstRunOffersTheAttachedBoardBeforeTheSimulatedChip) {
    SCommandLine commandLine;
    commandLine.port.strDevice = m_root.Path("dev/no-such-port");
    RememberPort(commandLine.port);
    // A board in its serial mode is not offered.
    m_board.devices.push_back({1, "1-1.2", CCh341aMaster::kVendor, kSerialProduct});
    SShownMessage shown;
    {
        // Waits for the message box while Start waits for the programmer window. Both are set up
        // before the program runs, and each reacts to its own type of dialog.
        const CWindowAnswer offer =
            AnswerMessage(shown, ClickButton(QStringLiteral("Use the CH341A 1-1.4")));
        const SStarted started = Start(commandLine);
        ASSERT_TRUE(offer.Answered());
        EXPECT_EQ(started.status, 0);
        EXPECT_EQ(started.caption, kCaption + kBoard + " (AT24C08)");
    }
    EXPECT_TRUE(shown.text.startsWith(QStringLiteral("Cannot open ")));
    EXPECT_TRUE(shown.text.contains(QStringLiteral(
        "A CH341A USB programmer is attached (CH341A 1-1.4): use it for the chip in its socket")))
        << shown.text.toStdString();
    EXPECT_TRUE(shown.text.contains(QStringLiteral("simulated chip")));
    EXPECT_FALSE(shown.text.contains(QStringLiteral("--"))) << shown.text.toStdString();
    EXPECT_EQ(shown.buttons,
              QStringList({"Use the CH341A 1-1.4", "Use the Simulated Chip", "Quit"}));
    EXPECT_EQ(shown.defaultButton, QStringLiteral("Use the CH341A 1-1.4"));

    // Remembered: the next start opens it without asking.
    const CWindowAnswer unexpected = FailOnMessageBox();
    // The same command line as before, but the choice made in the box has replaced the missing
    // port in the settings, so no question is expected.
    const SStarted again = Start(commandLine);
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.caption, kCaption + kBoard + " (AT24C08)");
}

// The board offered fails to open (no udev rule yet): the offer comes again
// with its reason, without the board, and the simulated chip can be chosen.
TEST_F(Ch341aWindowTest, FirstRunOffersAgainWhenTheBoardChosenFailsToOpen) {
    SCommandLine commandLine;
    commandLine.port.strDevice = m_root.Path("dev/no-such-port");
    RememberPort(commandLine.port);
    m_board.openError = LIBUSB_ERROR_ACCESS;
    SShownMessage first;
    SShownMessage second;
    // Both answers are prepared before Start because the two boxes open within that single call.
    // Each fills its own record, which lets the second text and its buttons be checked apart from
    // the first.
    const CWindowAnswer offer =
        AnswerMessage(first, ClickButton(QStringLiteral("Use the CH341A 1-1.4")));
    const CWindowAnswer again =
        AnswerMessage(second, ClickButton(QStringLiteral("Use the Simulated Chip")));
    const SStarted started = Start(commandLine);
    ASSERT_TRUE(offer.Answered());
    ASSERT_TRUE(again.Answered());
    EXPECT_EQ(started.status, 0);
    EXPECT_EQ(started.caption, kCaption + "simulated chip (AT24C08)");
    EXPECT_TRUE(second.text.startsWith(QStringLiteral("Cannot open the CH341A 1-1.4: ")))
        << second.text.toStdString();
    EXPECT_TRUE(second.text.contains(QStringLiteral("70-kestrin-ch341a.rules")))
        << second.text.toStdString();
    EXPECT_EQ(second.buttons, QStringList({"Use the Simulated Chip", "Quit"}));
}

// A board in its serial mode, or the remembered board that just failed to
// open, is not offered: the simulated chip alone is.
TEST_F(Ch341aWindowTest, FirstRunOffersNoBoardThatCannotBeUsed) {
    struct SCase {
        const char* name;
        std::function<void(CFakeCh341a&)> attach;
        SPortOptions start;
        const char* says;
        bool bSerialBoard;
    };
    SPortOptions missing;
    missing.strDevice = m_root.Path("dev/no-such-port");
    SPortOptions remembered;
    remembered.eKind = SPortOptions::EKind::Ch341a;
    remembered.strDevice = "1-1.4";
    const SCase cases[] = {
        {"serial mode",
         [](CFakeCh341a& board) {
             // Replaces the list instead of adding to it, so the serial-mode board is the only one
             // attached and there is no usable board to offer.
             board.devices = {{1, "1-1.2", CCh341aMaster::kVendor, kSerialProduct}};
         },
         missing, "Cannot open ", true},
        {"remembered board denied",
         [](CFakeCh341a& board) { board.openError = LIBUSB_ERROR_ACCESS; }, remembered,
         "Cannot open the CH341A 1-1.4: ", false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new settings folder for each case, so that the port remembered by one does not reach
        // the next.
        const CRememberedSettingsFolder settings;
        RememberPort(c.start);
        CFakeCh341a board{SChipGeometry{}};
        c.attach(board);
        m_places.pUsb = &board;
        m_places.devices.pClock = &board;
        SShownMessage shown;
        const CWindowAnswer offer = AnswerMessage(shown, ClickButton(QStringLiteral("Quit")));
        // The command line is empty, so the port comes from the settings. Quit ends the program
        // with status 1 and no window.
        EXPECT_EQ(Start(SCommandLine{}).status, 1);
        ASSERT_TRUE(offer.Answered());
        EXPECT_TRUE(shown.text.startsWith(QLatin1String(c.says))) << shown.text.toStdString();
        EXPECT_FALSE(shown.text.contains(QStringLiteral("USB programmer is attached")))
            << shown.text.toStdString();
        // Compared with the flag instead of just expected, so the advice about the jumper must
        // appear in the serial case and must be absent in the other.
        EXPECT_EQ(shown.text.contains(QStringLiteral(
                      "A CH341A is attached in its serial mode (CH341A 1-1.2), where Kestrin "
                      "cannot use it: move its jumper to I2C/SPI and plug it in again")),
                  c.bSerialBoard)
            << shown.text.toStdString();
        EXPECT_EQ(shown.buttons, QStringList({"Use the Simulated Chip", "Quit"}));
    }
}

// "Choose Port" lists the boards first, one in its serial mode greyed with
// its fix, and picks the first that can be used. (The fake /dev's parallel
// port is a plain file, which refuses the parallel-port request.)
TEST_F(Ch341aWindowTest, ChoosePortListsTheBoardsFirstAndPicksOneThatCanBeUsed) {
    const SUsbDevice board = m_board.devices.front();
    const SUsbDevice serial{1, "1-1.2", CCh341aMaster::kVendor, kSerialProduct};
    struct SCase {
        const char* name;
        std::vector<SUsbDevice> devices;
        QStringList names;
        QStringList greyed;
        QString selected;
    };
    const QString simulated = QStringLiteral("Simulated chip");
    // In the third case the first entry is greyed, so the pick moves on to the next usable one,
    // the I2C bus. The chooser puts the bus ahead of the parallel port, the reverse of the Port
    // menu.
    const SCase cases[] = {
        {"a board", {board}, {kBoard, Bus(), Parport(), simulated}, {Parport()}, kBoard},
        {"one in its serial mode and one not",
         {serial, board},
         {kSerialBoard, kBoard, Bus(), Parport(), simulated},
         {kSerialBoard, Parport()},
         kBoard},
        {"only one in its serial mode",
         {serial},
         {kSerialBoard, Bus(), Parport(), simulated},
         {kSerialBoard, Parport()},
         Bus()},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_board.devices = c.devices;
        // Built after the case's devices are in place, and shown without being run as a modal, so
        // the test can read its list directly with no answer prepared.
        CPortChooserDlg dialog(nullptr, Simulated(), m_places, DefaultChipType(), nullptr);
        dialog.show();
        const SShownPorts shown = ShownPorts(dialog);
        EXPECT_EQ(shown.names, c.names);
        EXPECT_EQ(shown.greyed, c.greyed);
        EXPECT_EQ(shown.selected, c.selected);
        EXPECT_TRUE(shown.texts[shown.names.indexOf(Parport())].contains(
            QStringLiteral("is not a parallel port")))
            << shown.texts[shown.names.indexOf(Parport())].toStdString();
    }
}

// The first start, nothing remembered: the board attached is picked, and
// Use This Port opens the window on it and remembers it.
TEST_F(Ch341aWindowTest, FirstStartPicksTheAttachedBoard) {
    SShownPorts shown;
    {
        // With an empty command line and a fresh settings folder there is no port to try, so the
        // chooser opens instead of an error message.
        const CWindowAnswer chooser = AnswerChooser(
            shown, [](CPortChooserDlg& d) { ClickChooserButton(d, "useThisPortButton"); });
        const SStarted started = Start(SCommandLine{});
        ASSERT_TRUE(chooser.Answered());
        EXPECT_EQ(started.status, 0);
        EXPECT_EQ(started.caption, kCaption + kBoard + " (AT24C08)");
        EXPECT_EQ(started.checked, QStringList{kBoard});
    }
    EXPECT_EQ(shown.selected, kBoard);
    const CWindowAnswer unexpected = FailOnMessageBox();
    // No answer is prepared for a chooser this time, so the caption shows that the board was taken
    // from the settings.
    const SStarted again = Start(SCommandLine{});
    EXPECT_EQ(again.caption, kCaption + kBoard + " (AT24C08)");
}

} // namespace

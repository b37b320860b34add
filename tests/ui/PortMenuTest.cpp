// SPDX-License-Identifier: MIT
#include "SimulatedWindow.h"
#include "UiTestSupport.h"
#include "WindowAnswers.h"

#include "support/FakeI2cDev.h"
#include "support/TempDir.h"
#include "ui/ChipChoice.h"
#include "ui/PortChoice.h"
#include "ui/ProgrammerApp.h"
#include "ui/ProgrammerDlg.h"
#include "ui/WindowAdvice.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

const QString kCaption = QStringLiteral("Kestrin EEPROM Programmer - ");
const QString kSimulatedChip = QStringLiteral("&Simulated chip");

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

QStringList Texts(const QList<QAction*>& actions, bool bCheckedOnly) {
    QStringList texts;
    for (const QAction* action : actions) {
        if (!bCheckedOnly || action->isChecked()) {
            texts << action->text();
        }
    }
    return texts;
}

void ChoosePort(CProgrammerDlg& dialog, const QString& text) {
    for (QAction* action : PortMenuEntries(dialog)) {
        if (action->text() == text) {
            action->trigger();
            return;
        }
    }
    ADD_FAILURE() << "no port " << text.toStdString() << " in the menu";
}

void OpenFile(CProgrammerDlg& dialog, const QString& path) {
    const CWindowAnswer open = AnswerFileDialog(path);
    FindButton(dialog, "IDC_OPEN_FILE")->click();
    ASSERT_TRUE(open.Answered());
}

// The image as Save File writes it.
QByteArray SavedImage(CProgrammerDlg& dialog, const QString& path) {
    const CWindowAnswer save = AnswerFileDialog(path);
    FindButton(dialog, "IDC_SAVE_FILE")->click();
    EXPECT_TRUE(save.Answered());
    return CSimulatedWindow::Get(path);
}

QByteArray Bytes(const std::vector<uint8_t>& memory) {
    return QByteArray(reinterpret_cast<const char*>(memory.data()),
                      static_cast<qsizetype>(memory.size()));
}

// What the next message box said; it is answered by `answer`.
struct SShownBox {
    QString caption;
    QString text;
    QMessageBox::StandardButtons buttons;
    bool bNoIsDefault = false;
};

CWindowAnswer AnswerBox(SShownBox& shown, std::function<void(QMessageBox&)> answer) {
    return AnswerNextModal<QMessageBox>([&shown, answer](QMessageBox& box) {
        shown = {box.windowTitle(), box.text(), box.standardButtons(),
                 box.defaultButton() == box.button(QMessageBox::No)};
        answer(box);
    });
}

void ClickOk(QMessageBox& box) {
    box.button(QMessageBox::Ok)->click();
}

// A machine of the test's own: /dev with a parallel port and two I2C buses,
// sysfs naming their adapters (i2c-0 a PC's SMBus, i2c-3 a USB adapter), and
// a fake i2c-dev driver with an AT24C08 behind whichever bus is opened. What
// the window remembers goes to a folder of the test's own.
class PortMenuTest : public testing::Test {
protected:
    PortMenuTest() {
        std::filesystem::create_directories(m_root.Path("dev"));
        WriteBytes(m_root.Path("dev/parport0"), "");
        AddBus(0, "SMBus I801 adapter at f040");
        AddBus(3, "i2c-tiny-usb at bus 001 device 005");
        m_places.devices = {&m_fake, m_root.Path("sys"), &m_fake};
        m_places.strDev = m_root.Path("dev");
    }

    void AddBus(int n, const std::string& adapter) {
        if (!adapter.empty()) {
            const std::string folder = m_root.Path("sys/class/i2c-dev/i2c-" + std::to_string(n));
            std::filesystem::create_directories(folder);
            WriteBytes(folder + "/name", adapter + "\n");
        }
        WriteBytes(Device(n), "");
    }
    std::string Device(int n) const { return m_root.Path("dev/i2c-" + std::to_string(n)); }
    QString Parport() const { return Text(m_root.Path("dev/parport0")); }
    QString SmbusEntry() const { return Text(Device(0) + " (SMBus I801 adapter at f040)"); }
    QString UsbEntry() const { return Text(Device(3) + " (i2c-tiny-usb at bus 001 device 005)"); }

    static SPortOptions Simulated() {
        SPortOptions port;
        port.eKind = SPortOptions::EKind::Simulated;
        return port;
    }
    SPortOptions Bus(int n) const {
        SPortOptions port;
        port.eKind = SPortOptions::EKind::I2cDev;
        port.strDevice = Device(n);
        return port;
    }

    // The window on `port`, opened as the program opens it.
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

    CRememberedSettingsFolder m_settings;
    CTempDir m_root;
    CFakeI2cDev m_fake{SChipGeometry{}};
    SPortPlaces m_places;
};

TEST_F(PortMenuTest, ListsThePortsFoundWithTheirAdaptersAndTheSimulatedChipTheCurrentChecked) {
    const QString missing = QStringLiteral("/dev/kestrin-test-no-such-port");
    SPortOptions ppdev;
    ppdev.strDevice = missing.toStdString();
    SPortOptions direct;
    direct.eKind = SPortOptions::EKind::Direct;
    const QStringList found{Parport(), SmbusEntry(), UsbEntry()};
    struct SCase {
        const char* name;
        SPortOptions port;
        bool bFake;
        QStringList entries;
        QString checked;
    };
    const SCase cases[] = {
        {"simulated chip", Simulated(), true, found + QStringList{kSimulatedChip}, kSimulatedChip},
        {"I2C bus", Bus(3), true, found + QStringList{kSimulatedChip}, UsbEntry()},
        // Ports given on the command line that no scan finds are offered too.
        {"port not found", ppdev, false, found + QStringList{missing, kSimulatedChip}, missing},
        {"direct I/O", direct, false,
         found + QStringList{QStringLiteral("&Direct I/O (0x378)"), kSimulatedChip},
         QStringLiteral("&Direct I/O (0x378)")},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CProgrammerDlg> dialog =
            c.bFake ? OpenWindow(c.port)
                    : std::make_unique<CProgrammerDlg>(std::make_unique<CRecordingSession>(),
                                                       DefaultChipType(), 0, c.port, m_places);
        ASSERT_TRUE(dialog);
        const QList<QAction*> entries = PortMenuEntries(*dialog);
        EXPECT_EQ(Texts(entries, false), c.entries);
        EXPECT_EQ(Texts(entries, true), QStringList{c.checked});
    }
}

TEST_F(PortMenuTest, ListIsReadAgainEachTimeTheMenuOpens) {
    std::unique_ptr<CProgrammerDlg> dialog = OpenWindow(Simulated());
    ASSERT_TRUE(dialog);
    ASSERT_EQ(Texts(PortMenuEntries(*dialog), false).size(), 4);

    // A USB adapter plugged in, without a name in sysfs; the parallel port gone.
    AddBus(12, "");
    std::filesystem::remove(m_root.Path("dev/parport0"));
    EXPECT_EQ(Texts(PortMenuEntries(*dialog), false),
              QStringList({SmbusEntry(), UsbEntry(), Text(Device(12)), kSimulatedChip}));
}

TEST_F(PortMenuTest, ChosenBusKeepsTheImageAndReadsWritesAndVerifiesTheChipOnIt) {
    std::unique_ptr<CProgrammerDlg> dialog = OpenWindow(Simulated());
    ASSERT_TRUE(dialog);
    CTempDir files;
    const QString image = Text(files.Path("image.bin"));
    CSimulatedWindow::Put(image, ChipPattern(4));
    OpenFile(*dialog, image);

    {
        const CWindowAnswer unexpected = FailOnModal();
        ChoosePort(*dialog, UsbEntry());
    }
    EXPECT_EQ(m_fake.openedPath, Device(3));
    EXPECT_EQ(dialog->windowTitle(), kCaption + Text(Device(3)) + " (AT24C08)");
    EXPECT_EQ(Texts(PortMenuEntries(*dialog), true), QStringList{UsbEntry()});
    EXPECT_EQ(SavedImage(*dialog, Text(files.Path("kept.bin"))), ChipPattern(4))
        << "the image was kept";

    {
        const CWindowAnswer unexpected = FailOnModal();
        FindButton(*dialog, "IDC_WRITE")->click();
    }
    EXPECT_EQ(Bytes(m_fake.chip.Memory()), ChipPattern(4)) << "Write programmed the bus's chip";

    m_fake.chip.Memory()[0x123] = 0x5A;
    SShownBox shown;
    {
        const CWindowAnswer box = AnswerBox(shown, ClickOk);
        FindButton(*dialog, "IDC_VERIFY")->click();
        ASSERT_TRUE(box.Answered());
    }
    EXPECT_TRUE(shown.text.startsWith(QStringLiteral("Verify error in address 0X0123\n")))
        << shown.text.toStdString();

    {
        const CWindowAnswer unexpected = FailOnModal();
        FindButton(*dialog, "IDC_READ")->click();
        FindButton(*dialog, "IDC_VERIFY")->click();
    }
    QByteArray expected = ChipPattern(4);
    expected[0x123] = 0x5A;
    EXPECT_EQ(SavedImage(*dialog, Text(files.Path("read.bin"))), expected)
        << "Read copied the bus's chip";
}

// The window has no pins setting of its own: they are told bit by bit, and
// nothing names an option.
TEST_F(PortMenuTest, ChipThatDoesNotAnswerOnTheChosenBusIsExplainedInTheWindowsWords) {
    m_fake.chip.SetPresent(false);
    std::unique_ptr<CProgrammerDlg> dialog = OpenWindow(Bus(3));
    ASSERT_TRUE(dialog);
    SShownBox shown;
    {
        const CWindowAnswer box = AnswerBox(shown, ClickOk);
        FindButton(*dialog, "IDC_READ")->click();
        ASSERT_TRUE(box.Answered());
    }
    EXPECT_TRUE(shown.text.contains(
        QStringLiteral("which must be wired as 0 0 0 (1 to the chip's supply, 0 to ground).\n")))
        << shown.text.toStdString();
    EXPECT_FALSE(shown.text.contains(QStringLiteral("--"))) << shown.text.toStdString();
}

TEST(PortPlacesTest, DeviceNodesAreLookedForInDev) {
    const SPortPlaces places;
    EXPECT_EQ(places.strDev, "/dev");
}

TEST_F(PortMenuTest, BusThatFailsToOpenIsExplainedAndTheOldPortStays) {
    struct SCase {
        const char* name;
        std::function<void(CFakeI2cDev&)> spoil;
        const char* says;
    };
    const SCase cases[] = {
        {"no permission", [](CFakeI2cDev& fake) { fake.openError = EACCES; },
         "sudo usermod -aG i2c $USER"},
        {"address held by a driver", [](CFakeI2cDev& fake) { fake.held = {0x52}; },
         "The chip's address 0x52 on "},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeI2cDev fake{SChipGeometry{}};
        c.spoil(fake);
        m_places.devices.pCalls = &fake;
        m_places.devices.pClock = &fake;
        std::unique_ptr<CProgrammerDlg> dialog = OpenWindow(Simulated());
        ASSERT_TRUE(dialog);

        SShownBox shown;
        const CWindowAnswer box = AnswerBox(shown, ClickOk);
        ChoosePort(*dialog, UsbEntry());
        ASSERT_TRUE(box.Answered());
        EXPECT_TRUE(shown.text.contains(QLatin1String(c.says))) << shown.text.toStdString();
        EXPECT_EQ(dialog->windowTitle(), kCaption + "simulated chip (AT24C08)");
        EXPECT_EQ(Texts(PortMenuEntries(*dialog), true), QStringList{kSimulatedChip});
        EXPECT_FALSE(RememberedSettings().contains(QStringLiteral("port")));
        const CWindowAnswer unexpected = FailOnModal();
        FindButton(*dialog, "IDC_READ")->click();
    }
}

// The window as the program runs it, on `commandLine`, with `fake` behind the buses.
struct SStartedWindow {
    int status = -1;
    QString caption;
    QStringList checked;
};

SStartedWindow RunWindow(const SCommandLine& commandLine, SPortPlaces places, CFakeI2cDev& fake) {
    places.devices.pCalls = &fake;
    places.devices.pClock = &fake;
    SStartedWindow started;
    const CWindowAnswer window = AnswerNextModal<CProgrammerDlg>([&](CProgrammerDlg& dialog) {
        started.caption = dialog.windowTitle();
        started.checked = Texts(PortMenuEntries(dialog), true);
        dialog.close();
    });
    started.status = RunProgrammerWindow(commandLine, places);
    EXPECT_TRUE(window.Answered());
    return started;
}

TEST_F(PortMenuTest, ChosenPortIsOpenedAtTheNextStartUnlessAPortOptionIsGiven) {
    {
        std::unique_ptr<CProgrammerDlg> dialog = OpenWindow(Simulated());
        ASSERT_TRUE(dialog);
        ChoosePort(*dialog, UsbEntry());
    }
    struct SCase {
        std::vector<std::string> args;
        QString caption;
        QString checked;
    };
    const SCase cases[] = {
        {{}, kCaption + Text(Device(3)) + " (AT24C08)", UsbEntry()},
        {{"--simulate"}, kCaption + "simulated chip (AT24C08)", kSimulatedChip},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.args.size());
        SCommandLine commandLine;
        std::string error;
        ASSERT_TRUE(ParseCommandLine(c.args, commandLine, error)) << error;
        CFakeI2cDev fake{SChipGeometry{}};
        const SStartedWindow started = RunWindow(commandLine, m_places, fake);
        EXPECT_EQ(started.status, 0);
        EXPECT_EQ(started.caption, c.caption);
        EXPECT_EQ(started.checked, QStringList{c.checked});
    }
}

// The process's working folder is `folder` while it lives.
class CWorkingFolder {
public:
    explicit CWorkingFolder(const std::string& folder)
        : m_previous(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~CWorkingFolder() { std::filesystem::current_path(m_previous); }
    CWorkingFolder(const CWorkingFolder&) = delete;
    CWorkingFolder& operator=(const CWorkingFolder&) = delete;

private:
    std::filesystem::path m_previous;
};

// The simulated chip is the one in its chip file: that is remembered with it,
// as the full path when it was given relative to the folder the window started in.
TEST_F(PortMenuTest, SimulatedChipChosenInTheMenuIsOpenedAtTheNextStartWithItsChipFile) {
    CTempDir files;
    const std::string chipFile = files.Path("chip.bin");
    struct SCase {
        const char* name;
        std::string given;
    };
    const SCase cases[] = {
        {"full path", chipFile},
        {"relative", "chip.bin"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeI2cDev bus{SChipGeometry{}};
        m_places.devices.pCalls = &bus;
        {
            const CWorkingFolder inFiles(files.Root());
            SPortOptions simulated = Simulated();
            simulated.strChipFile = c.given;
            std::unique_ptr<CProgrammerDlg> dialog = OpenWindow(simulated);
            ASSERT_TRUE(dialog);
            const CWindowAnswer unexpected = FailOnModal();
            ChoosePort(*dialog, UsbEntry());
            ChoosePort(*dialog, kSimulatedChip);
        }
        CFakeI2cDev fake{SChipGeometry{}};
        const SStartedWindow started = RunWindow(SCommandLine{}, m_places, fake);
        EXPECT_EQ(started.status, 0);
        EXPECT_EQ(started.caption, kCaption + "simulated chip (" + Text(chipFile) + ") (AT24C08)");
        EXPECT_EQ(started.checked, QStringList{kSimulatedChip});
    }
}

TEST_F(PortMenuTest, RememberedPortThatNoLongerOpensOffersTheSimulatedChip) {
    RememberPort(Bus(3));
    CFakeI2cDev unplugged{SChipGeometry{}};
    unplugged.openError = ENOENT;
    SShownBox offer;
    const CWindowAnswer offered = AnswerBox(offer, [](QMessageBox& box) {
        for (QAbstractButton* button : box.buttons()) {
            if (button->text() == QLatin1String("Use the Simulated Chip")) {
                button->click();
            }
        }
    });
    const SStartedWindow started = RunWindow(SCommandLine{}, m_places, unplugged);
    ASSERT_TRUE(offered.Answered());
    EXPECT_TRUE(offer.text.startsWith(QStringLiteral("Cannot open ") + Text(Device(3))))
        << offer.text.toStdString();
    EXPECT_EQ(started.status, 0);
    EXPECT_EQ(started.caption, kCaption + "simulated chip (AT24C08)");
    EXPECT_EQ(started.checked, QStringList{kSimulatedChip});
}

TEST_F(PortMenuTest, SystemBusAsksBeforeTheFirstWriteAndNoWritesNothing) {
    std::unique_ptr<CProgrammerDlg> dialog = OpenWindow(Bus(0));
    ASSERT_TRUE(dialog);
    CTempDir files;
    const QString image = Text(files.Path("image.bin"));
    CSimulatedWindow::Put(image, ChipPattern(6));
    OpenFile(*dialog, image);
    const QByteArray erased = Bytes(m_fake.chip.Memory());

    struct SCase {
        const char* name;
        std::function<void(QMessageBox&)> answer;
    };
    const SCase declines[] = {
        {"No", [](QMessageBox& box) { box.button(QMessageBox::No)->click(); }},
        {"Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }},
        {"Enter", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }},
    };
    for (const SCase& c : declines) {
        SCOPED_TRACE(c.name);
        SShownBox shown;
        const CWindowAnswer box = AnswerBox(shown, c.answer);
        FindButton(*dialog, "IDC_WRITE")->click();
        ASSERT_TRUE(box.Answered());
        EXPECT_EQ(shown.caption, QStringLiteral("ui_tests"));
        EXPECT_TRUE(shown.text.startsWith(
            Text(Device(0) + " is a system bus (its adapter is \"SMBus I801 adapter at f040\")")))
            << shown.text.toStdString();
        EXPECT_TRUE(
            shown.text.contains(QStringLiteral("Write to the chip at this address anyway?")))
            << shown.text.toStdString();
        EXPECT_EQ(shown.buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_TRUE(shown.bNoIsDefault);
        EXPECT_EQ(Bytes(m_fake.chip.Memory()), erased) << "nothing was written";
    }

    SShownBox shown;
    {
        const CWindowAnswer box =
            AnswerBox(shown, [](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); });
        FindButton(*dialog, "IDC_WRITE")->click();
        ASSERT_TRUE(box.Answered());
    }
    EXPECT_EQ(Bytes(m_fake.chip.Memory()), ChipPattern(6));

    // Asked once: the next Write goes ahead.
    m_fake.chip.Memory()[0] = 0x00;
    const CWindowAnswer unexpected = FailOnModal();
    FindButton(*dialog, "IDC_WRITE")->click();
    EXPECT_EQ(Bytes(m_fake.chip.Memory()), ChipPattern(6));
}

TEST_F(PortMenuTest, AllowSystemBusWritesWithoutAsking) {
    SPortOptions allowed = Bus(0);
    allowed.bAllowSystemBus = true;
    SPortOptions simulatedAllowed = Simulated();
    simulatedAllowed.bAllowSystemBus = true;
    struct SCase {
        const char* name;
        SPortOptions start;
    };
    const SCase cases[] = {
        {"started on the bus", allowed},
        {"bus chosen in the menu", simulatedAllowed},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeI2cDev fake{SChipGeometry{}};
        m_places.devices.pCalls = &fake;
        m_places.devices.pClock = &fake;
        std::unique_ptr<CProgrammerDlg> dialog = OpenWindow(c.start);
        ASSERT_TRUE(dialog);
        CTempDir files;
        const QString image = Text(files.Path("image.bin"));
        CSimulatedWindow::Put(image, ChipPattern(7));
        OpenFile(*dialog, image);
        const CWindowAnswer unexpected = FailOnModal();
        ChoosePort(*dialog, SmbusEntry());
        EXPECT_EQ(Texts(PortMenuEntries(*dialog), true), QStringList{SmbusEntry()});
        FindButton(*dialog, "IDC_WRITE")->click();
        EXPECT_EQ(Bytes(fake.chip.Memory()), ChipPattern(7));
    }
}

} // namespace

namespace {

// Over SMBus, reading a 24C32 or larger starts with a complete write of its
// address, which an SPD EEPROM at that address would store: the window asks
// first on a system bus. A chip with one address byte reads without a write.
TEST_F(PortMenuTest, SystemBusAsksBeforeAReadThatWritesTheAddress) {
    const SChipType& chip = *FindChipType("24C32");
    CFakeI2cDev fake(chip.geometry);
    fake.functions = CFakeI2cDev::kSmbusFunctions;
    m_places.devices.pCalls = &fake;
    m_places.devices.pClock = &fake;
    SPortFault fault;
    std::unique_ptr<IPortSession> session = OpenPort(Bus(0), chip, 0, fault, m_places);
    ASSERT_TRUE(session) << WindowPortFaultText(fault);
    CProgrammerDlg dialog(std::move(session), chip, 0, Bus(0), m_places);
    dialog.show();

    SShownBox shown;
    {
        const CWindowAnswer box =
            AnswerBox(shown, [](QMessageBox& box) { box.button(QMessageBox::No)->click(); });
        FindButton(dialog, "IDC_READ")->click();
        ASSERT_TRUE(box.Answered());
    }
    EXPECT_TRUE(shown.text.contains(QStringLiteral("begins with a write of the address")))
        << shown.text.toStdString();
    EXPECT_TRUE(shown.bNoIsDefault);
    EXPECT_EQ(fake.calls[I2C_SMBUS], 0) << "nothing went to the bus";
    {
        const CWindowAnswer box =
            AnswerBox(shown, [](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); });
        FindButton(dialog, "IDC_READ")->click();
        ASSERT_TRUE(box.Answered());
    }
    EXPECT_GT(fake.calls[I2C_SMBUS], 0);
    // Once allowed, Verify asks no more.
    const CWindowAnswer unexpected = FailOnModal();
    FindButton(dialog, "IDC_VERIFY")->click();

    m_places.devices.pCalls = &m_fake;
    m_places.devices.pClock = &m_fake;
    m_fake.functions = CFakeI2cDev::kSmbusFunctions;
    std::unique_ptr<CProgrammerDlg> small = OpenWindow(Bus(0));
    ASSERT_TRUE(small);
    FindButton(*small, "IDC_READ")->click();
    EXPECT_GT(m_fake.calls[I2C_SMBUS], 0);
}

} // namespace

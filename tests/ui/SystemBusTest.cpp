// SPDX-License-Identifier: MIT
// The window on a PC's SMBus, which also carries the memory modules' EEPROMs:
// each risk a command takes there is asked about until the user says Yes to it
// once, a Yes to writing covers reading and never the reverse, and a No sends
// nothing to the bus.
#include "UiTestSupport.h"

#include "core/ChipTypes.h"
#include "support/FakeI2cDev.h"
#include "support/SystemBuses.h"
#include "support/TempDir.h"
#include "ui/PortChoice.h"
#include "ui/ProgrammerDlg.h"
#include "ui/WindowAdvice.h"

#include <QAbstractButton>
#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// Runs two clicks on the window for each combination of bus, first command, answer and second
// command, and compares the question shown and the bus traffic with what Expected predicts. A fake
// adapter and a temporary sys and dev tree take the place of the machine's own. A file with the
// chip's own bytes is opened first, and a Yes carries over from the first click to the second.
// Message boxes are answered from a timer, because the click that opens one does not return until
// it is closed.
enum class ECommand { Read, Verify, Write };

// The question a click brought up, least first.
enum class EAsked { Nothing, Read, Write };

const char* Name(ECommand command) {
    switch (command) {
    case ECommand::Read:
        return "Read";
    case ECommand::Verify:
        return "Verify";
    // Write leaves the switch for the final return, so there is no default case and a compiler can
    // warn about an enumerator left out.
    case ECommand::Write:
        break;
    }
    return "Write";
}

const char* Button(ECommand command) {
    switch (command) {
    case ECommand::Read:
        return "IDC_READ";
    case ECommand::Verify:
        return "IDC_VERIFY";
    case ECommand::Write:
        break;
    }
    return "IDC_WRITE";
}

// GoogleTest finds this by argument-dependent lookup and prints a parameter by name instead of its
// raw value.
void PrintTo(ECommand command, std::ostream* out) {
    *out << Name(command);
}

// What the user should be asked before `command` after saying Yes to `granted`.
EAsked Expected(const SRiskBus& bus, ECommand command, EAsked granted) {
    // Verify has to read the chip, so it ranks with Read; on a bus without bReadWritesAddress
    // neither of them asks.
    const EAsked risk = command == ECommand::Write ? EAsked::Write
                        : bus.bReadWritesAddress   ? EAsked::Read
                                                   : EAsked::Nothing;
    // This relies on the order of the enumerators. After a Yes to Write (2), Read (1) is not
    // greater and nothing is asked; after a Yes to Read, Write still asks because 2 > 1.
    return risk > granted ? risk : EAsked::Nothing;
}

// Answers every message box while it lives, a question with Yes or No and
// any other box with OK, and keeps what they said.
class CBoxAnswers {
public:
    explicit CBoxAnswers(bool bYes) : m_bYes(bYes) {
        // The lambda holds this, which stays valid because the timer is a member and its
        // connection ends with the object.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Answer(); });
        m_timer.start(10);
    }

    std::vector<QString> texts;

private:
    void Answer() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A tick may come while no message box is up or before it is visible; the next tick tries
        // again.
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        // Boxes with only OK are recorded too, so an unexpected error message upsets the test's
        // count of questions.
        texts.push_back(box->text());
        // button() returns null when the box has no such button, which is how a plain message is
        // told from a question.
        QAbstractButton* button = box->button(m_bYes ? QMessageBox::Yes : QMessageBox::No);
        if (button == nullptr) {
            button = box->button(QMessageBox::Ok);
        }
        button->click();
    }

    bool m_bYes;
    QTimer m_timer;
};

// An SMBus adapter's i2c-dev device, in a folder of its own.
class CSystemBusFolder {
protected:
    CSystemBusFolder() {
        const std::string adapter = m_root.Path("sys/class/i2c-dev/i2c-0");
        std::filesystem::create_directories(adapter);
        WriteBytes(adapter + "/name", "SMBus I801 adapter at f040\n");
        std::filesystem::create_directories(m_root.Path("dev"));
        WriteBytes(Device(), "");
    }
    std::string Device() const { return m_root.Path("dev/i2c-0"); }

    // The window on it with `bus`'s adapter and chip, `fake` standing in for
    // the kernel; the chip holds `bytes`, made here.
    std::unique_ptr<CProgrammerDlg> OpenWindow(const SRiskBus& bus, CFakeI2cDev& fake,
                                               std::string& bytes) {
        const SChipType& chip = *FindChipType(bus.chip);
        fake.functions = bus.functions;
        fake.maxMessages = bus.maxMessages;
        bytes.assign(static_cast<size_t>(chip.geometry.nSize), '\0');
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>(i * 7 + i / 256 + 1);
            fake.chip.Memory()[i] = static_cast<uint8_t>(bytes[i]);
        }
        m_places.devices = {&fake, m_root.Path("sys"), &fake};
        m_places.strDev = m_root.Path("dev");
        SPortOptions port;
        port.eKind = SPortOptions::EKind::I2cDev;
        port.strDevice = Device();
        SPortFault fault;
        std::unique_ptr<IPortSession> session = OpenPort(port, chip, 0, fault, m_places);
        if (!session) {
            ADD_FAILURE() << WindowPortFaultText(fault);
            return nullptr;
        }
        auto dialog = std::make_unique<CProgrammerDlg>(std::move(session), chip, 0, port, m_places);
        dialog->show();
        return dialog;
    }

    CRememberedSettingsFolder m_settings;
    CTempDir m_root;
    SPortPlaces m_places;
};

class SystemBusWindow
    : public CSystemBusFolder,
      public testing::TestWithParam<std::tuple<SRiskBus, ECommand, bool /* Yes */, ECommand>> {};

TEST_P(SystemBusWindow, AsksOncePerRiskAndAYesToWritingCoversReading) {
    const SRiskBus bus = std::get<0>(GetParam());
    const std::vector<std::pair<ECommand, bool>> clicks = {
        {std::get<1>(GetParam()), std::get<2>(GetParam())},
        // The next command's question, if any, is declined.
        {std::get<3>(GetParam()), false},
    };
    CFakeI2cDev fake(FindChipType(bus.chip)->geometry);
    std::string bytes;
    const std::unique_ptr<CProgrammerDlg> window = OpenWindow(bus, fake, bytes);
    ASSERT_TRUE(window);
    CProgrammerDlg& dialog = *window;
    // The file holds what the chip holds: Verify finds no difference, and
    // only the bus tells whether Write ran.
    const std::string image = m_root.Path("image.bin");
    WriteBytes(image, bytes);
    {
        const CWindowAnswer open = AnswerNextModal<QFileDialog>([&image](QFileDialog& files) {
            auto* edit = files.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            edit->setText(QString::fromStdString(image));
            QTest::keyClick(edit, Qt::Key_Return);
        });
        FindButton(dialog, "IDC_OPEN_FILE")->click();
        ASSERT_TRUE(open.Answered());
    }

    EAsked granted = EAsked::Nothing;
    for (const auto& [command, bYes] : clicks) {
        SCOPED_TRACE(Name(command));
        const EAsked expected = Expected(bus, command, granted);
        const int starts = fake.starts;
        CBoxAnswers boxes(bYes);
        FindButton(dialog, Button(command))->click();
        ASSERT_EQ(boxes.texts.size(), expected == EAsked::Nothing ? 0u : 1u)
            << (boxes.texts.empty() ? "" : boxes.texts[0].toStdString());
        if (expected != EAsked::Nothing) {
            const QString& text = boxes.texts[0];
            EXPECT_TRUE(text.startsWith(QString::fromStdString(
                Device() + " is a system bus (its adapter is \"SMBus I801 adapter at f040\")")))
                << text.toStdString();
            EXPECT_TRUE(
                text.contains(expected == EAsked::Write
                                  ? QStringLiteral("Write to the chip at this address "
                                                   "anyway?")
                                  : QStringLiteral("Read the chip at this address anyway?")))
                << text.toStdString();
        }
        const bool bRan = expected == EAsked::Nothing || bYes;
        EXPECT_EQ(fake.starts > starts, bRan) << "whether anything reached the bus";
        if (bRan && expected != EAsked::Nothing) {
            granted = expected;
        }
    }
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), fake.chip.Memory().begin(),
                           [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
}

const ECommand kCommands[] = {ECommand::Read, ECommand::Verify, ECommand::Write};

// Each bus gets 3 x 2 x 3 = 18 tests. Test names must be unique, so all four parameters go into
// them, as in a bus name followed by _ReadYes_thenWrite.
INSTANTIATE_TEST_SUITE_P(Clicks, SystemBusWindow,
                         testing::Combine(testing::ValuesIn(kRiskBuses),
                                          testing::ValuesIn(kCommands), testing::Bool(),
                                          testing::ValuesIn(kCommands)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    Name(std::get<1>(info.param)) +
                                    (std::get<2>(info.param) ? "Yes_" : "No_") + "then" +
                                    Name(std::get<3>(info.param));
                         });

class SystemBusDetect : public CSystemBusFolder, public testing::TestWithParam<SRiskBus> {};

// Detect reads as Read does: where a Read would ask before it sends
// anything, Detect asks; No sends nothing to the bus, and a Yes holds for
// the next time. Its reads come from the chip's own address counter, so no
// adapter turns out to split one and ask afterwards.
TEST_P(SystemBusDetect, AsksBeforeReadingWhereReadAsks) {
    const SRiskBus bus = GetParam();
    CFakeI2cDev fake(FindChipType(bus.chip)->geometry);
    std::string bytes;
    const std::unique_ptr<CProgrammerDlg> dialog = OpenWindow(bus, fake, bytes);
    ASSERT_TRUE(dialog);
    auto* detect = dialog->findChild<QAction*>(QStringLiteral("detectItem"));
    // Over SMBus transfers a 24C32's reads are known to write its address
    // before the first; an adapter that splits them tells only by refusing one.
    const bool bAsks = bus.bReadWritesAddress && bus.functions == CFakeI2cDev::kSmbusFunctions;
    const QString question = QStringLiteral("Read the chip at this address anyway?");
    const QString found = QStringLiteral("I2C 0x50: ");
    struct SClick {
        bool bYes;
        bool bAsked;
        bool bDetected;
    };
    const std::vector<SClick> clicks =
        bAsks ? std::vector<SClick>{{false, true, false}, {true, true, true}, {false, false, true}}
              : std::vector<SClick>{{false, false, true}};
    for (const SClick& click : clicks) {
        SCOPED_TRACE(click.bYes ? "Yes" : "No");
        const int starts = fake.starts;
        CBoxAnswers boxes(click.bYes);
        detect->trigger();
        ASSERT_EQ(boxes.texts.size(), static_cast<size_t>(click.bAsked + click.bDetected));
        if (click.bAsked) {
            EXPECT_TRUE(boxes.texts.front().contains(question))
                << boxes.texts.front().toStdString();
        }
        if (click.bDetected) {
            EXPECT_TRUE(boxes.texts.back().startsWith(found)) << boxes.texts.back().toStdString();
        }
        EXPECT_EQ(fake.starts > starts, click.bDetected) << "whether anything reached the bus";
    }
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), fake.chip.Memory().begin(),
                           [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
}

INSTANTIATE_TEST_SUITE_P(Buses, SystemBusDetect, testing::ValuesIn(kRiskBuses),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

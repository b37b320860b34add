// SPDX-License-Identifier: MIT
#include "UiTestSupport.h"
#include "WindowAnswers.h"

#include "ui/PortChoice.h"
#include "ui/ProgrammerApp.h"
#include "ui/ProgrammerDlg.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs the program's window with a device path that cannot be opened, and checks what the user is
// told and which exit status comes back. A remembered port that fails leads to an offer: the
// simulated chip, which opens the window and ends with 0, or quitting with 1. A port named on the
// command line gets a plain message and 1. The answers and the remembered port are set up before
// RunProgrammerWindow, because that call returns only when its windows are done with.
constexpr char kMissingPort[] = "/dev/kestrin-test-no-such-port";

// Started from the desktop's menu: no port option, and the port remembered
// (the one chosen last) fails to open. With none remembered, "Choose Port"
// comes instead (PortChooserTest).
SCommandLine NoPortOption() {
    SCommandLine commandLine;
    commandLine.port.strDevice = kMissingPort;
    return commandLine;
}

TEST(FirstRunTest, FailingRememberedPortOffersTheSimulatedChipOrQuitWithoutNamingOptions) {
    const CRememberedSettingsFolder settings;
    RememberPort(NoPortOption().port);
    struct SCase {
        const char* name;
        std::function<void(QMessageBox&)> answer;
        int status;
    };
    // The simulated chip has to come last: choosing it is remembered, and a later run with these
    // settings would open it without making the offer.
    const SCase cases[] = {
        {"Quit", ClickButton(QStringLiteral("Quit")), 1},
        {"Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, 1},
        {"simulated chip", ClickButton(QStringLiteral("Use the Simulated Chip")), 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SShownMessage shown;
        QString caption;
        CWindowAnswer offer = AnswerMessage(shown, c.answer);
        // The main window follows the offer only when the simulated chip is chosen; after Quit or
        // Escape a further modal window would be an error.
        CWindowAnswer window = c.status == 0 ? CloseNextWindow(caption) : FailOnModal();

        EXPECT_EQ(RunProgrammerWindow(NoPortOption()), c.status);
        EXPECT_TRUE(offer.Answered());
        // The text is compared up to the colon; the reason that follows is left open.
        EXPECT_TRUE(shown.text.startsWith(QStringLiteral("Cannot open ") + kMissingPort + ": "))
            << shown.text.toStdString();
        EXPECT_TRUE(shown.text.contains(QStringLiteral("simulated chip")));
        EXPECT_TRUE(shown.text.contains(QStringLiteral("A chip on an I²C bus")));
        EXPECT_TRUE(shown.text.contains(QStringLiteral("in the window's Port menu")));
        EXPECT_FALSE(shown.text.contains(QStringLiteral("--"))) << shown.text.toStdString();
        EXPECT_EQ(shown.buttons, QStringList({"Use the Simulated Chip", "Quit"}));
        if (c.status == 0) {
            EXPECT_TRUE(window.Answered());
            EXPECT_EQ(caption, "Kestrin EEPROM Programmer - simulated chip (AT24C08)");
        }
    }
}

// Chosen there like a port in the Port menu: the next start opens it without asking.
TEST(FirstRunTest, SimulatedChipChosenInTheOfferIsOpenedAtTheNextStart) {
    const CRememberedSettingsFolder settings;
    RememberPort(NoPortOption().port);
    {
        SShownMessage shown;
        const CWindowAnswer offer =
            AnswerMessage(shown, ClickButton(QStringLiteral("Use the Simulated Chip")));
        const CWindowAnswer window =
            AnswerNextModal<CProgrammerDlg>([](CProgrammerDlg& dialog) { dialog.close(); });
        ASSERT_EQ(RunProgrammerWindow(NoPortOption()), 0);
        ASSERT_TRUE(offer.Answered());
    }
    bool bOfferedAgain = false;
    QString caption;
    // Not expected to run. If the offer does come back, it is recorded and answered with Quit, so
    // that the run ends instead of waiting for an answer.
    const CWindowAnswer offer = AnswerNextModal<QMessageBox>([&bOfferedAgain](QMessageBox& box) {
        bOfferedAgain = true;
        ClickButton(QStringLiteral("Quit"))(box);
    });
    const CWindowAnswer window = CloseNextWindow(caption);
    EXPECT_EQ(RunProgrammerWindow(NoPortOption()), 0);
    EXPECT_FALSE(bOfferedAgain);
    EXPECT_EQ(caption, "Kestrin EEPROM Programmer - simulated chip (AT24C08)");
}

// A port the user named is not swapped for another: its message, then exit 1.
TEST(FirstRunTest, FailingChosenPortIsReportedAndEndsTheProgram) {
    SCommandLine commandLine;
    std::string error;
    // Going through the parser makes this a port named by the user, unlike NoPortOption, which
    // fills in the device directly.
    ASSERT_TRUE(ParseCommandLine({std::string("--port=") + kMissingPort}, commandLine, error));
    SShownMessage shown;
    CWindowAnswer box = AnswerMessage(shown, ClickButton(QStringLiteral("OK")));

    EXPECT_EQ(RunProgrammerWindow(commandLine), 1);
    EXPECT_TRUE(box.Answered());
    EXPECT_TRUE(shown.text.startsWith(QStringLiteral("Cannot open ") + kMissingPort + ": "));
    // The window's words, not the command line's.
    EXPECT_TRUE(shown.text.contains(QStringLiteral("choose Simulated chip in its Port menu")))
        << shown.text.toStdString();
    EXPECT_FALSE(shown.text.contains(QStringLiteral("--"))) << shown.text.toStdString();
    EXPECT_EQ(shown.buttons, QStringList({"OK"}));
}

} // namespace

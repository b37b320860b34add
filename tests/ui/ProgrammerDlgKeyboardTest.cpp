// SPDX-License-Identifier: MIT
#include "UiTestSupport.h"

#include "ui/AboutDlg.h"
#include "ui/ProgrammerDlg.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

// Shows the window and waits until it has the keyboard, as on a desktop.
void ShowActive(CProgrammerDlg& dialog) {
    // Qt gives keyboard focus only to widgets of the active window, so the focus checks and key
    // presses below depend on this wait. A failed wait ends only this helper.
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
}

// Everything the About box says, in the order it says it.
QStringList AboutTexts(CAboutDlg& about) {
    // The order is the title, the labels in the order they were created, then the buttons;
    // kAboutTexts relies on it.
    QStringList texts{about.windowTitle()};
    for (const QLabel* label : about.findChildren<QLabel*>()) {
        // The icon is a label too, but it has a picture and no text, so it is left out of the
        // list.
        if (!label->text().isEmpty()) {
            texts << label->text();
        }
    }
    for (const QPushButton* button : about.findChildren<QPushButton*>()) {
        texts << button->text();
    }
    return texts;
}

// The title with its leading space, four labels and the OK button, as AboutTexts collects them.
const QStringList kAboutTexts{" Kestrin",  QString::fromUtf8("Kestrin 3.0 版"),
                              "PLT1:",     "SDA:Pin2",
                              "CLK:Pin14", QString::fromUtf8("确定")};

// Reads the next About box and closes it with its OK button.
CWindowAnswer AnswerAbout(QStringList& texts) {
    // The texts are read before OK is clicked, while the box still exists. `texts` is written
    // through a reference and must outlive the answer.
    return AnswerNextModal<CAboutDlg>([&texts](CAboutDlg& about) {
        texts = AboutTexts(about);
        about.findChild<QPushButton*>("IDOK")->click();
    });
}

TEST(ProgrammerDlgKeyboardTest, EscapeEnterWithoutAFocusedButtonAndTheCloseBoxEndTheWindow) {
    struct SCase {
        const char* name;
        std::function<void(CProgrammerDlg&)> press;
        QDialog::DialogCode result;
    };
    // Keys go to the window handle, not to a widget, so Qt routes them to whatever has the focus,
    // as with a real keyboard. The handle exists only once the window has been shown.
    const SCase cases[] = {
        {"Escape", [](CProgrammerDlg& d) { QTest::keyClick(d.windowHandle(), Qt::Key_Escape); },
         QDialog::Rejected},
        {"Enter without a focused button",
         [](CProgrammerDlg& d) {
             // Read has the focus at the start, and Enter would click it. Without a focused
             // button, Enter ends the dialog as accepted.
             d.focusWidget()->clearFocus();
             QTest::keyClick(d.windowHandle(), Qt::Key_Return);
         },
         QDialog::Accepted},
        {"keypad Enter without a focused button",
         [](CProgrammerDlg& d) {
             d.focusWidget()->clearFocus();
             QTest::keyClick(d.windowHandle(), Qt::Key_Enter, Qt::KeypadModifier);
         },
         QDialog::Accepted},
        {"close box", [](CProgrammerDlg& d) { d.close(); }, QDialog::Rejected},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto owned = std::make_unique<CRecordingSession>();
        CRecordingSession& session = *owned;
        CProgrammerDlg dialog(std::move(owned));
        ShowActive(dialog);
        // Start-up has already accessed the port, so the count is taken here and compared after
        // the key press.
        const size_t accessesBefore = session.port.accesses.size();
        c.press(dialog);
        EXPECT_FALSE(dialog.isVisible());
        // The window disappears in each case; only the result tells Enter (accepted) from Escape
        // and the close box (rejected).
        EXPECT_EQ(dialog.result(), c.result);
        EXPECT_EQ(session.port.accesses.size(), accessesBefore) << "no command may run";
    }
}

TEST(ProgrammerDlgKeyboardTest, TabWalksTheTemplateOrderAndEnterClicksTheFocusedButton) {
    CProgrammerDlg dialog(std::make_unique<CRecordingSession>());
    ShowActive(dialog);
    // Read has the focus without any key press, so the loop begins with the button after it.
    EXPECT_EQ(QApplication::focusWidget(), FindButton(dialog, "IDC_READ"));

    for (const char* name :
         {"IDC_OPEN_FILE", "IDC_SAVE_FILE", "IDC_WRITE", "IDC_VERIFY", "IDC_ABOUT"}) {
        QTest::keyClick(dialog.windowHandle(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), FindButton(dialog, name)) << name;
    }

    QStringList texts;
    // Five Tabs have brought the focus to About. The answer must be waiting before Enter, because
    // the key press returns only after the box is closed.
    const CWindowAnswer about = AnswerAbout(texts);
    QTest::keyClick(dialog.windowHandle(), Qt::Key_Return);
    EXPECT_TRUE(about.Answered());
    EXPECT_EQ(texts, kAboutTexts);
    // Here Enter went to a button, so the window stays open, unlike Enter without a focused
    // button.
    EXPECT_TRUE(dialog.isVisible());
}

TEST(ProgrammerDlgKeyboardTest, F1DoesNothing) {
    auto owned = std::make_unique<CRecordingSession>();
    CRecordingSession& session = *owned;
    CProgrammerDlg dialog(std::move(owned));
    ShowActive(dialog);
    const CWindowAnswer unexpected = FailOnModal();
    QTest::keyClick(dialog.windowHandle(), Qt::Key_F1);
    // Gives a box that opens late the time to appear before the check.
    QTest::qWait(50);
    EXPECT_FALSE(unexpected.Answered());
    EXPECT_TRUE(dialog.isVisible());
    // The single access is the one from start-up, so F1 ran no command.
    EXPECT_EQ(session.port.accesses.size(), 1u);
}

TEST(ProgrammerDlgKeyboardTest, AboutButtonAndWindowMenuShowTheSameBox) {
    struct SCase {
        const char* name;
        std::function<void(CProgrammerDlg&)> open;
    };
    const SCase cases[] = {
        {"About button", [](CProgrammerDlg& d) { FindButton(d, "IDC_ABOUT")->click(); }},
        {"right click on the window",
         [](CProgrammerDlg& d) {
             // The point lies in the empty corner of the window; the nearest button starts at (29,
             // 30).
             QTest::mouseClick(d.windowHandle(), Qt::RightButton, {}, QPoint(5, 5));
         }},
        {"Menu key", [](CProgrammerDlg& d) { QTest::keyClick(d.windowHandle(), Qt::Key_Menu); }},
        {"Shift+F10",
         [](CProgrammerDlg& d) {
             QTest::keyClick(d.windowHandle(), Qt::Key_F10, Qt::ShiftModifier);
         }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CProgrammerDlg dialog(std::make_unique<CRecordingSession>());
        ShowActive(dialog);

        // The menu holds the Chip and Port menus, the Image window, the backup item, a
        // separator and the About entry, chosen by its access key.
        QStringList menuTexts;
        // Both answers are set up before the action, since the menu and then the About box open
        // inside the one call to `open`.
        const CWindowAnswer menu = AnswerNextPopup<QMenu>([&menuTexts](QMenu& popup) {
            for (const QAction* action : popup.actions()) {
                menuTexts << (action->isSeparator() ? QStringLiteral("-") : action->text());
            }
            // Sent to the menu itself. A is the access key in the entry's "(&A)", and choosing it
            // opens the About box.
            QTest::keyClick(&popup, Qt::Key_A);
        });
        QStringList texts;
        const CWindowAnswer about = AnswerAbout(texts);
        c.open(dialog);
        EXPECT_TRUE(about.Answered());
        EXPECT_EQ(texts, kAboutTexts);
        // The button opens the box directly, so no menu is expected there. The name is turned into
        // a std::string to compare characters instead of pointers.
        if (std::string(c.name) != "About button") {
            EXPECT_TRUE(menu.Answered());
            EXPECT_EQ(menuTexts, QStringList({"&Chip", "&Port", "&Image...",
                                              "Back up the chip before each Write", "-",
                                              QString::fromUtf8("关于 Kestrin(&A)...")}));
        }
        EXPECT_TRUE(dialog.isVisible());
    }
}

TEST(ProgrammerDlgKeyboardTest, SystemCommandsIgnoreTheirLowFourBits) {
    struct SCase {
        unsigned id;
        bool about;
    };
    // Clearing the low four bits turns 0x0013 and 0x001F into 0x0010, the About command, while
    // 0x0020 stays a different one.
    const SCase cases[] = {
        {0x0010, true},  {0x0013, true},  {0x001F, true},
        {0x0000, false}, {0x0020, false}, {0xF060, false}, // close
        {0xF010, false},                                   // move
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.id);
        CProgrammerDlg dialog(std::make_unique<CRecordingSession>());
        ShowActive(dialog);
        QStringList texts;
        const CWindowAnswer about = AnswerAbout(texts);
        dialog.OnSysCommand(c.id);
        // When About is expected, the box has already been answered inside OnSysCommand; otherwise
        // the wait gives an unexpected box time to show.
        QTest::qWait(c.about ? 0 : 50);
        EXPECT_EQ(about.Answered(), c.about);
        // This holds for 0xF060 too: passing the close command to OnSysCommand does not close the
        // window.
        EXPECT_TRUE(dialog.isVisible());
    }
}

} // namespace

// SPDX-License-Identifier: MIT
#include "UiTestSupport.h"

#include "ui/AboutDlg.h"
#include "ui/ProgrammerDlg.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <cstdlib>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

// Horizontal units are multiplied by 6/4 and vertical ones by 12/8, with halves rounded up. For
// Read, 95 * 1.5 = 142.5 gives 143, 44 * 1.5 = 66, 54 * 1.5 = 81 and 14 * 1.5 = 21.
struct SControl {
    const char* name;
    const char* text;
    QRect pixels; // at base units 6 x 12
};

// The dialog template in pixels, worked out by hand from its dialog units.
const SControl kButtons[] = {
    {"IDC_READ", "Read", {143, 66, 81, 21}},           // 95, 44, 54, 14
    {"IDC_OPEN_FILE", "Open File", {29, 30, 81, 21}},  // 19, 20, 54, 14
    {"IDC_SAVE_FILE", "Save File", {143, 30, 81, 21}}, // 95, 20, 54, 14
    {"IDC_WRITE", "Write", {29, 66, 81, 21}},          // 19, 44, 54, 14
    {"IDC_VERIFY", "Verify", {257, 30, 81, 21}},       // 171, 20, 54, 14
    {"IDC_ABOUT", "About", {257, 66, 81, 21}},         // 171, 44, 54, 14
};

TEST(ProgrammerDlgLayoutTest, ControlsSitWhereTheTemplatePutsThemInTabOrder) {
    CProgrammerDlg dialog(std::make_unique<CRecordingSession>());

    EXPECT_EQ(dialog.size(), QSize(368, 203));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "the window must not be resizable";

    // The walk starts at the dialog itself, so the first button in the table must also be the
    // first stop in the focus chain.
    QWidget* previous = &dialog;
    for (const SControl& control : kButtons) {
        SCOPED_TRACE(control.name);
        const auto* button = dialog.findChild<QPushButton*>(QLatin1String(control.name));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QLatin1String(control.text));
        EXPECT_EQ(button->geometry(), control.pixels);
        // Push buttons in a QDialog are autoDefault unless told otherwise, and Enter would then
        // click one of them even without focus. Both flags must be off for Enter to end the
        // window.
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
        // Each button must directly follow the one before it, so the order of kButtons is the tab
        // order and not just a list.
        EXPECT_EQ(previous->nextInFocusChain(), button) << "tab order";
        previous = previous->nextInFocusChain();
    }
    // The loop finds only the buttons it knows; the count rules out an extra one.
    EXPECT_EQ(dialog.findChildren<QPushButton*>().size(), 6);
    EXPECT_EQ(dialog.focusWidget(), dialog.findChild<QPushButton*>("IDC_READ"));

    const auto* progress = dialog.findChild<QProgressBar*>("IDC_PROGRESS");
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->geometry(), QRect(11, 159, 347, 23)); // 7, 106, 231, 15
    EXPECT_EQ(progress->minimum(), 0);
    // One step for each 8-byte page of a 1,024-byte chip.
    EXPECT_EQ(progress->maximum(), 128);
    EXPECT_EQ(progress->value(), 0);
    EXPECT_FALSE(progress->isTextVisible());
}

TEST(ProgrammerDlgLayoutTest, WindowIsAFixedMainWindowCentredOnTheScreen) {
    CProgrammerDlg dialog(std::make_unique<CRecordingSession>());

    const Qt::WindowFlags flags = dialog.windowFlags();
    // The type bits must equal Qt::Window exactly. Qt::Dialog contains the Window bit as well, so
    // testing that bit alone would not tell the two apart.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Window);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(dialog.windowTitle(),
              QStringLiteral("Kestrin EEPROM Programmer - recording port (AT24C08)"));
    EXPECT_FALSE(dialog.windowIcon().isNull());
    // The order counts in this comparison: the 32-pixel icon comes first.
    EXPECT_EQ(dialog.windowIcon().availableSizes(), (QList<QSize>{{32, 32}, {16, 16}}));

    // The client area is centred; the window manager's frame goes around it.
    dialog.show();
    const QPoint screenCentre = dialog.screen()->availableGeometry().center();
    const QPoint windowCentre = dialog.geometry().center();
    const QMargins frame = dialog.windowHandle()->frameMargins();
    // With a frame of zero width the centres must be equal; otherwise they may differ by at most
    // the width of both sides together.
    EXPECT_LE(std::abs(screenCentre.x() - windowCentre.x()), frame.left() + frame.right());
    EXPECT_LE(std::abs(screenCentre.y() - windowCentre.y()), frame.top() + frame.bottom());
}

TEST(ProgrammerDlgLayoutTest, StartUpReleasesSdaAndLeavesTheControlRegisterAlone) {
    auto owned = std::make_unique<CRecordingSession>();
    CRecordingSession& session = *owned;
    CProgrammerDlg dialog(std::move(owned));

    // The window is never shown here, so the access comes from the constructor. The count is
    // checked first, so the trace below describes one single access.
    ASSERT_EQ(session.port.accesses.size(), 1u);
    EXPECT_EQ(session.port.Trace(), "D<-FF");
    EXPECT_EQ(session.nFinished, 1) << "the port is asked for faults after start-up";
}

TEST(ProgrammerDlgLayoutTest, AboutBoxHasItsTextsInTheirPlacesCentredOverTheWindow) {
    CProgrammerDlg dialog(std::make_unique<CRecordingSession>());
    dialog.show();
    // Declared after its parent, so it is destroyed first. In the other order the parent would try
    // to delete a child that lives on the stack.
    CAboutDlg about(&dialog);
    // show() returns at once, so the box can be measured without a nested event loop. The main
    // window is shown before it, because its position decides where the box goes.
    about.show();

    EXPECT_EQ(about.windowTitle(), QStringLiteral(" Kestrin"));
    // 235 * 1.5 = 352.5 and 107 * 1.5 = 160.5, both rounded up.
    EXPECT_EQ(about.size(), QSize(353, 161)); // 235 x 107
    EXPECT_EQ(about.minimumSize(), about.maximumSize());
    EXPECT_FALSE(about.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(about.windowFlags() & Qt::WindowMaximizeButtonHint);
    // The two windows differ in size by odd amounts, so whole-pixel centres cannot always match;
    // the limit is for the horizontal and vertical distances added together.
    EXPECT_LE((about.geometry().center() - dialog.geometry().center()).manhattanLength(), 2);

    struct SText {
        QString text;
        QRect pixels;
    };
    const SText texts[] = {
        {QString::fromUtf8("Kestrin 3.0 版"), {60, 15, 179, 12}}, // 40, 10, 119, 8
        {"PLT1:", {26, 74, 176, 12}},                             // 17, 49, 117, 8
        {"SDA:Pin2", {26, 95, 176, 12}},                          // 17, 63, 117, 8
        {"CLK:Pin14", {26, 116, 176, 12}},                        // 17, 77, 117, 8
    };
    QList<QLabel*> labels = about.findChildren<QLabel*>();
    // Guards the takeFirst and the indexing below. The icon is the first label created, and the
    // four that remain line up with `texts`.
    ASSERT_EQ(labels.size(), 5);
    const QLabel* icon = labels.takeFirst();
    EXPECT_EQ(icon->geometry(), QRect(17, 26, 32, 32)); // 11, 17, 21, 21
    ASSERT_FALSE(icon->pixmap().isNull());
    EXPECT_EQ(icon->pixmap().size(), QSize(32, 32));
    for (size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_EQ(labels[i]->text(), texts[i].text);
        EXPECT_EQ(labels[i]->geometry(), texts[i].pixels) << texts[i].text.toStdString();
    }

    const auto* ok = about.findChild<QPushButton*>("IDOK");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QString::fromUtf8("确定"));
    // Unlike the buttons of the main window, OK is the default, so Enter closes the box.
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(ok->geometry(), QRect(267, 11, 75, 21)); // 178, 7, 50, 14
}

} // namespace

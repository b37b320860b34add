// SPDX-License-Identifier: MIT
// The workbench's commands as a user runs them: Save never writes over a
// file that did not open, the checksum of the chip as written is the chip's
// after Write Image, and while a command runs nothing but Stop starts work.
#include "SimulatedWindow.h"
#include "UiTestSupport.h"
#include "WindowAnswers.h"

#include "core/ImageChecksums.h"
#include "ui/ImageWindow.h"
#include "ui/ProgrammerDlg.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <span>
#include <string>

namespace {

QAction* WorkbenchItem(CProgrammerDlg& dialog, const char* name) {
    return dialog.ShowImageWindow().findChild<QAction*>(QLatin1String(name));
}

// Answers every message box with its default (OK, or Cancel), noting its text.
CWindowAnswer AnswerEveryBox(QStringList& texts) {
    return CWindowAnswer(
        [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
        [&texts](QWidget& widget) {
            auto& box = static_cast<QMessageBox&>(widget);
            texts << box.text();
            if (box.defaultButton() != nullptr) {
                box.defaultButton()->click();
            } else {
                box.close();
            }
        },
        true);
}

void OpenInWorkbench(CSimulatedWindow& window, const QString& path) {
    const CWindowAnswer open = AnswerFileDialog(path);
    WorkbenchItem(window.Dialog(), "openItem")->trigger();
    ASSERT_TRUE(open.Answered());
}

TEST(WorkbenchSafetyTest, SaveNeverWritesOverAFileThatDidNotOpen) {
    CRememberedSettingsFolder settings;
    CSimulatedWindow window(ChipPattern(1));
    const QString kept = window.Path("kept.bin");
    const QString other = window.Path("cut-short.hex");
    CSimulatedWindow::Put(kept, QByteArray(16, '\x11'));
    // A HEX file cut short (no end record): refused.
    const QByteArray large(":040000002222222274\n");
    CSimulatedWindow::Put(other, large);
    QStringList boxes;
    const CWindowAnswer every = AnswerEveryBox(boxes);
    OpenInWorkbench(window, kept);
    OpenInWorkbench(window, other);
    ASSERT_EQ(boxes.size(), 1) << "the refusal of the larger file";
    // The image is still kept.bin's; Save puts it somewhere, never over the
    // file that was refused.
    const CWindowAnswer saveAs = AnswerFileDialog(window.Path("saved.bin"));
    WorkbenchItem(window.Dialog(), "saveItem")->trigger();
    EXPECT_TRUE(CSimulatedWindow::Get(other) == large)
        << "the refused file was overwritten by Save";
}

TEST(WorkbenchSafetyTest, TheChecksumOfTheChipAsWrittenIsTheChipsAfterWriteImage) {
    CRememberedSettingsFolder settings;
    CSimulatedWindow window(ChipPattern(1));
    QStringList boxes;
    const CWindowAnswer every = AnswerEveryBox(boxes);
    CImageWindow& bench = window.Dialog().ShowImageWindow();
    WorkbenchItem(window.Dialog(), "readWholeChipItem")->trigger();
    ASSERT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    // A file shorter than the chip, opened after the read.
    const QString file = window.Path("short.bin");
    CSimulatedWindow::Put(file, QByteArray(16, '\x11'));
    OpenInWorkbench(window, file);
    const QString promised = bench.ChecksumsText().split('\n').value(1);
    WorkbenchItem(window.Dialog(), "writeImageItem")->trigger();
    const QByteArray chip = window.ChipFile();
    ASSERT_EQ(chip.size(), 1024);
    const std::string written = ChecksumLine(
        "Whole chip as written (1,024 bytes)",
        ComputeChecksums(std::span(reinterpret_cast<const uint8_t*>(chip.constData()), 1024)));
    EXPECT_EQ(promised.toStdString(), written);
}

TEST(WorkbenchSafetyTest, AScreenReadersPressOnTheDialogWaitsWhileAWorkbenchCommandRuns) {
    CRememberedSettingsFolder settings;
    CSimulatedWindow window(ChipPattern(1));
    QStringList boxes;
    const CWindowAnswer every = AnswerEveryBox(boxes);
    QPushButton* write = window.Button("IDC_WRITE");
    bool bPressed = false;
    // Between two pages of the read, a screen reader presses Write in the
    // main dialog; the read goes on processing events, as a long one does.
    QTimer::singleShot(0, [&] {
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(write);
        ASSERT_NE(button, nullptr);
        ASSERT_NE(button->actionInterface(), nullptr);
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        bPressed = true;
        QTest::qWait(300);
    });
    WorkbenchItem(window.Dialog(), "readWholeChipItem")->trigger();
    ASSERT_TRUE(bPressed) << "the read took no events";
    EXPECT_TRUE(boxes.isEmpty()) << "Write ran inside the read: " << boxes.join('\n').toStdString();
}

} // namespace

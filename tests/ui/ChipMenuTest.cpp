// SPDX-License-Identifier: MIT
#include "SimulatedWindow.h"
#include "UiTestSupport.h"

#include "ui/ChipChoice.h"
#include "ui/ProgrammerApp.h"
#include "ui/ProgrammerDlg.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Every test remembers in a folder of its own, never in the user's.
class ChipMenuTest : public testing::Test {
protected:
    ChipMenuTest() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
    }

    static QMenu& ChipMenu(CProgrammerDlg& dialog) {
        return *dialog.findChild<QMenu*>(QStringLiteral("chipMenu"));
    }
    static QStringList Names(QMenu& menu, bool bCheckedOnly) {
        QStringList names;
        for (const QAction* action : menu.actions()) {
            if (!bCheckedOnly || action->isChecked()) {
                names << action->text();
            }
        }
        return names;
    }
    static void Choose(CProgrammerDlg& dialog, const char* name) {
        for (QAction* action : ChipMenu(dialog).actions()) {
            if (action->text() == QLatin1String(name)) {
                action->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no chip " << name << " in the menu";
    }

    QTemporaryDir m_settings;
};

// The window as `kestrin --simulate` runs it: a chip that is not kept, so any
// chip can go in.
struct SUnkeptChipWindow {
    SUnkeptChipWindow() { dialog.show(); }

    std::string error;
    std::unique_ptr<CSimulatedSession> owned =
        CSimulatedSession::Open("", SChipGeometry{}, 0, error);
    CSimulatedSession* session = owned.get();
    CProgrammerDlg dialog{std::move(owned)};
};

// Types `path` into the next file dialog and presses Enter.
CWindowAnswer AnswerFileDialog(const QString& path) {
    return AnswerNextModal<QFileDialog>([path](QFileDialog& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        edit->setText(path);
        QTest::keyClick(edit, Qt::Key_Return);
    });
}

TEST_F(ChipMenuTest, ListsTheFamilyWithTheChipInUseChecked) {
    CSimulatedWindow window(ChipPattern(1));
    QMenu& menu = ChipMenu(window.Dialog());
    EXPECT_EQ(Names(menu, false), QStringList({"24C01", "24C02", "24C04", "24C08", "24C16", "24C32",
                                               "24C64", "24C128", "24C256", "24C512"}));
    EXPECT_EQ(Names(menu, true), QStringList{"24C08"});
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
    ASSERT_EQ(port.Chip().Size(), 32768);
    EXPECT_EQ(port.Chip().Memory()[1], 0x34);
    EXPECT_EQ(port.Chip().Memory()[32767], 0xFF);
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
    SUnkeptChipWindow window;
    CProgrammerDlg& dialog = window.dialog;
    const auto& session = window.session;
    QTemporaryDir files;
    for (const SChipType& chip : ChipTypes()) {
        SCOPED_TRACE(chip.pszName);
        const int size = chip.geometry.nSize;
        QByteArray bytes(size, '\0');
        for (int i = 0; i < size; ++i) {
            bytes[i] = static_cast<char>(i * 7 + size / 128);
        }
        const QString image = files.filePath(QLatin1String(chip.pszName) + ".bin");
        CSimulatedWindow::Put(image, bytes);
        Choose(dialog, chip.pszName);
        {
            const CWindowAnswer open = AnswerFileDialog(image);
            FindButton(dialog, "IDC_OPEN_FILE")->click();
            ASSERT_TRUE(open.Answered());
        }
        const CWindowAnswer unexpected = FailOnModal();
        FindButton(dialog, "IDC_WRITE")->click();
        const std::vector<uint8_t>& memory = session->SimulatedPort().Chip().Memory();
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(memory.data()),
                             static_cast<qsizetype>(memory.size())),
                  bytes);
        FindButton(dialog, "IDC_READ")->click();
        FindButton(dialog, "IDC_VERIFY")->click();
    }
}

TEST_F(ChipMenuTest, ChipFileOfAnotherSizeKeepsTheChipInUse) {
    CSimulatedWindow window(ChipPattern(1));
    QString text;
    const CWindowAnswer box = AnswerNextModal<QMessageBox>([&text](QMessageBox& shown) {
        text = shown.text();
        shown.button(QMessageBox::Ok)->click();
    });
    Choose(window.Dialog(), "24C256");
    ASSERT_TRUE(box.Answered());
    EXPECT_TRUE(text.contains(
        QStringLiteral("holds 1,024 bytes, but a chip file for this chip holds exactly 32,768")))
        << text.toStdString();
    EXPECT_EQ(Names(ChipMenu(window.Dialog()), true), QStringList{"24C08"});
    EXPECT_TRUE(window.Dialog().windowTitle().endsWith(QStringLiteral("(AT24C08)")));
    EXPECT_EQ(&RememberedChip(), &DefaultChipType());
    EXPECT_EQ(window.ChipFile(), ChipPattern(1));
}

TEST_F(ChipMenuTest, ChipOnTheCommandLineIsForThatRunOnly) {
    RememberChip(*FindChipType("24C02"));
    struct SCase {
        std::vector<std::string> args;
        QString caption;
    };
    const SCase cases[] = {
        {{"--simulate", "--chip=AT24C512"}, QStringLiteral("(24C512)")},
        {{"--simulate"}, QStringLiteral("(24C02)")},
    };
    for (const SCase& c : cases) {
        SCommandLine commandLine;
        std::string error;
        ASSERT_TRUE(ParseCommandLine(c.args, commandLine, error)) << error;
        QString caption;
        const CWindowAnswer window =
            AnswerNextModal<CProgrammerDlg>([&caption](CProgrammerDlg& dialog) {
                caption = dialog.windowTitle();
                dialog.close();
            });
        EXPECT_EQ(RunProgrammerWindow(commandLine), 0);
        EXPECT_TRUE(caption.endsWith(c.caption)) << caption.toStdString();
        EXPECT_STREQ(RememberedChip().pszName, "24C02");
    }
}

} // namespace

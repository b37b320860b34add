// SPDX-License-Identifier: MIT
#include "UiTestSupport.h"

#include "ui/FileDialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Drives the open and save file dialogs as a user would and checks the paths they return. The
// fixture fills a temporary folder with files whose extensions differ in case, and its helpers
// find the widgets inside the dialog by object name, which Qt's own dialog has and a native one
// lacks. A test sets up its answer with AnswerNextModal first, then calls the blocking Ask
// function; the answer runs while the dialog is up, stores what it saw in locals and closes the
// dialog. The checks on those locals follow once the call has returned.
class FileDialogsFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        for (const char* name : {"a.hex", "b.HEX", "c.Hex", "d.bin", "e.BIN", "f.txt", "g"}) {
            QFile file(Path(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
    }
    QString Path(const char* name) const { return m_folder.filePath(QLatin1String(name)); }

    // The file names the dialog lists, once it lists `expected` or has had
    // time enough to: the folder is read in the background, at the machine's pace.
    static QStringList Listed(QFileDialog& dialog, const QStringList& expected) {
        auto* view = dialog.findChild<QListView*>("listView");
        auto names = [view] {
            QStringList listed;
            const QModelIndex root = view->rootIndex();
            for (int row = 0; row < view->model()->rowCount(root); ++row) {
                listed << view->model()->index(row, 0, root).data().toString();
            }
            // The view's own order does not matter, but this sort is case-sensitive, so the
            // expected lists must be written in that order too.
            listed.sort();
            return listed;
        };
        // qWaitFor runs the event loop, which lets the background reading arrive. On a timeout the
        // names listed by then are returned, so the failing comparison shows them.
        return QTest::qWaitFor([&] { return names() == expected; }) ? expected : names();
    }

    static QStringList Filters(QFileDialog& dialog) {
        auto* combo = dialog.findChild<QComboBox*>("fileTypeCombo");
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i) {
            texts << combo->itemText(i);
        }
        return texts;
    }

    // The key press is handled before this returns, so a question raised by accepting the name
    // opens and is answered within the call. A relative name is taken in the dialog's current
    // folder.
    static void Type(QFileDialog& dialog, const QString& name) {
        auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
        edit->setText(name);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    QTemporaryDir m_folder;
};

TEST_F(FileDialogsFolder, OpenListsEitherExtensionInAnyCaseAndTakesATypedNewName) {
    const QStringList kHexFiles{"a.hex", "b.HEX", "c.Hex"};
    const QStringList kBinFiles{"d.bin", "e.BIN"};
    const QStringList kAllFiles{"a.hex", "b.HEX", "c.Hex", "d.bin", "e.BIN", "f.txt", "g"};
    QStringList filters;
    QStringList hexFiles;
    QStringList binFiles;
    QStringList allFiles;
    bool acceptsOpen = false;
    const CWindowAnswer answer = AnswerNextModal<QFileDialog>([&](QFileDialog& dialog) {
        acceptsOpen = dialog.acceptMode() == QFileDialog::AcceptOpen;
        filters = Filters(dialog);
        // ASSERT_EQ leaves the lambda, not the test; it guards the at(1) and at(2) below.
        ASSERT_EQ(filters.size(), 3);
        dialog.setDirectory(m_folder.path());
        // No filter has been chosen yet, so this lists what the dialog's starting filter lets
        // through.
        hexFiles = Listed(dialog, kHexFiles);
        dialog.selectNameFilter(dialog.nameFilters().at(1));
        binFiles = Listed(dialog, kBinFiles);
        dialog.selectNameFilter(dialog.nameFilters().at(2));
        allFiles = Listed(dialog, kAllFiles);
        Type(dialog, QStringLiteral("new.hex"));
    });
    const QString path = AskOpenFilePath(nullptr);

    ASSERT_TRUE(answer.Answered());
    EXPECT_TRUE(acceptsOpen);
    EXPECT_EQ(filters, QStringList({"Intel HEX (*.hex)", "Binary (*.bin)", "All files (*)"}));
    EXPECT_EQ(hexFiles, kHexFiles);
    EXPECT_EQ(binFiles, kBinFiles);
    EXPECT_EQ(allFiles, kAllFiles);
    EXPECT_EQ(path, Path("new.hex")) << "a name that does not exist is taken as typed";
}

// Both show the same descriptions; the patterns behind them differ only in the
// case of the first.
TEST_F(FileDialogsFolder, EachDialogStartsOnTheFirstFilterWithItsOwnPatternsAndCancelGivesNoPath) {
    struct SCase {
        const char* name;
        std::function<QString()> ask;
        QStringList patterns;
    };
    const SCase cases[] = {
        {"open", [] { return AskOpenFilePath(nullptr); }, {"*.Hex", "*.Bin", "*"}},
        {"save", [] { return AskSaveFilePath(nullptr); }, {"*.hex", "*.Bin", "*"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Not a valid index, so an answer that did not run cannot pass for the first filter.
        int selected = -1;
        QStringList shown;
        QStringList patterns;
        const CWindowAnswer answer = AnswerNextModal<QFileDialog>([&](QFileDialog& dialog) {
            selected = dialog.findChild<QComboBox*>("fileTypeCombo")->currentIndex();
            shown = Filters(dialog);
            for (const QString& filter : dialog.nameFilters()) {
                // The patterns stand in the last pair of brackets, which the combo box does not
                // show: a filter ending in (*.Bin) gives *.Bin, while its shown text ends in
                // (*.bin).
                patterns << filter.section(QLatin1Char('('), -1).chopped(1);
            }
            dialog.reject();
        });
        // The ask comes first because the dialog opens inside it, and that is where the locals
        // checked below are filled.
        EXPECT_TRUE(c.ask().isEmpty());
        ASSERT_TRUE(answer.Answered());
        EXPECT_EQ(selected, 0);
        EXPECT_EQ(shown, QStringList({"Intel HEX (*.hex)", "Binary (*.bin)", "All files (*)"}));
        EXPECT_EQ(patterns, c.patterns);
    }
}

TEST_F(FileDialogsFolder, SaveAddsTheChosenFiltersExtensionAndAsksBeforeReplacingAFile) {
    struct SCase {
        int filter;
        const char* typed;
        bool replaceAsked;
        QMessageBox::StandardButton reply;
        const char* result; // null: no path
    };
    // A typed extension is kept whatever the filter, so new.hex under Binary stays new.hex; a bare
    // name gets the filter's own, and All files adds none. The question is about the completed
    // name: "a" under Intel HEX becomes a.hex, which exists, so it is asked. Answering No for
    // d.bin gives no path.
    const SCase cases[] = {
        {0, "new", false, QMessageBox::NoButton, "new.hex"},
        {1, "new", false, QMessageBox::NoButton, "new.bin"},
        {2, "new", false, QMessageBox::NoButton, "new"},
        {1, "new.hex", false, QMessageBox::NoButton, "new.hex"},
        {0, "new.txt", false, QMessageBox::NoButton, "new.txt"},
        {0, "a", true, QMessageBox::Yes, "a.hex"},
        {1, "d", true, QMessageBox::No, nullptr},
        {0, "d.bin", true, QMessageBox::Yes, "d.bin"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.filter) + " " + c.typed);
        bool replaceAsked = false;
        const CWindowAnswer answer = AnswerNextModal<QFileDialog>([&](QFileDialog& dialog) {
            EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
            dialog.setDirectory(m_folder.path());
            // As the user chooses it: the arrow keys on the list of filters.
            auto* combo = dialog.findChild<QComboBox*>("fileTypeCombo");
            // Counts on the dialog starting on filter 0, so two presses reach filter 2. Key
            // presses also emit the combo box's activated signal, which setting the index from
            // code does not.
            for (int i = 0; i < c.filter; ++i) {
                QTest::keyClick(combo, Qt::Key_Down);
            }
            EXPECT_EQ(combo->currentIndex(), c.filter);
            // Has to be in place before Type, since the box opens while Return is being handled.
            const CWindowAnswer replace = AnswerNextModal<QMessageBox>([&](QMessageBox& box) {
                replaceAsked = true;
                box.button(c.reply)->click();
            });
            Type(dialog, QLatin1String(c.typed));
            // After No the file dialog stays open, and AskSaveFilePath would not return; after an
            // accepted name it is already hidden.
            if (dialog.isVisible()) {
                dialog.reject(); // the user said No to replacing
            }
        });
        const QString path = AskSaveFilePath(nullptr);

        ASSERT_TRUE(answer.Answered());
        EXPECT_EQ(replaceAsked, c.replaceAsked);
        EXPECT_EQ(path, c.result ? Path(c.result) : QString());
    }
}

// Either dialog opens where a file was last chosen in either, also in a later
// run; a folder that is gone since is not insisted on.
TEST_F(FileDialogsFolder, DialogsStartInTheFolderOfTheFileChosenLast) {
    const CRememberedSettingsFolder settings;
    ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("images")));
    ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("backups")));
    const QString images = Path("images");
    const QString backups = Path("backups");
    struct SCase {
        const char* name;
        std::function<QString()> ask;
        QString typed;
        QString startsIn; // empty: wherever Qt starts, a folder that exists
    };
    // The order matters, as a case starts from the file chosen in the one before: images/image.hex
    // makes the next dialog start in images, and backups/copy.bin makes the one after start in
    // backups. The folder images/gone is not created, so the last case has no remembered folder to
    // start in. The typed paths are absolute and do not depend on the start.
    const SCase cases[] = {
        {"open, nothing remembered",
         [] { return AskOpenFilePath(nullptr); },
         images + "/image.hex",
         {}},
        {"save after open", [] { return AskSaveFilePath(nullptr); }, backups + "/copy.bin", images},
        {"open after save", [] { return AskOpenFilePath(nullptr); }, backups + "/copy.bin",
         backups},
        {"save after open", [] { return AskSaveFilePath(nullptr); }, images + "/gone/x.bin",
         backups},
        {"folder gone", [] { return AskOpenFilePath(nullptr); }, images + "/a.hex", {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        QString startedIn;
        const CWindowAnswer answer = AnswerNextModal<QFileDialog>([&](QFileDialog& dialog) {
            startedIn = dialog.directory().absolutePath();
            Type(dialog, c.typed);
        });
        EXPECT_EQ(c.ask(), c.typed);
        ASSERT_TRUE(answer.Answered());
        if (c.startsIn.isEmpty()) {
            EXPECT_TRUE(QFileInfo(startedIn).isDir()) << startedIn.toStdString();
        } else {
            EXPECT_EQ(startedIn, c.startsIn);
        }
    }
}

} // namespace

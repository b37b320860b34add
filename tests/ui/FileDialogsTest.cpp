// SPDX-License-Identifier: MIT
#include "UiTestSupport.h"

#include "ui/FileDialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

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

    // The file names the dialog lists, once it has read the folder.
    static QStringList Listed(QFileDialog& dialog) {
        auto* view = dialog.findChild<QListView*>("listView");
        auto names = [view] {
            QStringList listed;
            const QModelIndex root = view->rootIndex();
            for (int row = 0; row < view->model()->rowCount(root); ++row) {
                listed << view->model()->index(row, 0, root).data().toString();
            }
            listed.sort();
            return listed;
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return !names().isEmpty(); }));
        QTest::qWait(50); // the folder is read in the background; let it finish
        return names();
    }

    static QStringList Filters(QFileDialog& dialog) {
        auto* combo = dialog.findChild<QComboBox*>("fileTypeCombo");
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i) {
            texts << combo->itemText(i);
        }
        return texts;
    }

    static void Type(QFileDialog& dialog, const QString& name) {
        auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
        edit->setText(name);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    QTemporaryDir m_folder;
};

TEST_F(FileDialogsFolder, OpenListsEitherExtensionInAnyCaseAndTakesATypedNewName) {
    QStringList filters;
    QStringList hexFiles;
    QStringList binFiles;
    bool acceptsOpen = false;
    const CWindowAnswer answer = AnswerNextModal<QFileDialog>([&](QFileDialog& dialog) {
        acceptsOpen = dialog.acceptMode() == QFileDialog::AcceptOpen;
        filters = Filters(dialog);
        dialog.setDirectory(m_folder.path());
        hexFiles = Listed(dialog);
        dialog.selectNameFilter(dialog.nameFilters().at(1));
        binFiles = Listed(dialog);
        Type(dialog, QStringLiteral("new.hex"));
    });
    const QString path = AskOpenFilePath(nullptr);

    ASSERT_TRUE(answer.Answered());
    EXPECT_TRUE(acceptsOpen);
    EXPECT_EQ(filters, QStringList({"(*.Hex)", "(*.Bin)"}));
    EXPECT_EQ(hexFiles, QStringList({"a.hex", "b.HEX", "c.Hex"}));
    EXPECT_EQ(binFiles, QStringList({"d.bin", "e.BIN"}));
    EXPECT_EQ(path, Path("new.hex")) << "a name that does not exist is taken as typed";
}

TEST_F(FileDialogsFolder, OpenStartsOnTheFirstFilterAndCancelGivesNoPath) {
    int selected = -1;
    const CWindowAnswer answer = AnswerNextModal<QFileDialog>([&](QFileDialog& dialog) {
        selected = dialog.findChild<QComboBox*>("fileTypeCombo")->currentIndex();
        dialog.reject();
    });
    EXPECT_TRUE(AskOpenFilePath(nullptr).isEmpty());
    ASSERT_TRUE(answer.Answered());
    EXPECT_EQ(selected, 0);
}

TEST_F(FileDialogsFolder, SaveAddsNoExtensionAndAsksBeforeReplacingAFile) {
    struct SCase {
        const char* typed;
        bool replaceAsked;
        QMessageBox::StandardButton reply;
        const char* result; // null: no path
    };
    const SCase cases[] = {
        {"new", false, QMessageBox::NoButton, "new"},
        {"new.hex", false, QMessageBox::NoButton, "new.hex"},
        {"a.hex", true, QMessageBox::Yes, "a.hex"},
        {"d.bin", true, QMessageBox::No, nullptr},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.typed);
        QStringList filters;
        bool replaceAsked = false;
        const CWindowAnswer answer = AnswerNextModal<QFileDialog>([&](QFileDialog& dialog) {
            filters = Filters(dialog);
            EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
            EXPECT_EQ(dialog.findChild<QComboBox*>("fileTypeCombo")->currentIndex(), 0);
            dialog.setDirectory(m_folder.path());
            const CWindowAnswer replace = AnswerNextModal<QMessageBox>([&](QMessageBox& box) {
                replaceAsked = true;
                box.button(c.reply)->click();
            });
            Type(dialog, QLatin1String(c.typed));
            if (dialog.isVisible()) {
                dialog.reject(); // the user said No to replacing
            }
        });
        const QString path = AskSaveFilePath(nullptr);

        ASSERT_TRUE(answer.Answered());
        EXPECT_EQ(filters, QStringList({"(*.Hex)", "(*.Bin)"}));
        EXPECT_EQ(replaceAsked, c.replaceAsked);
        EXPECT_EQ(path, c.result ? Path(c.result) : QString());
    }
}

} // namespace

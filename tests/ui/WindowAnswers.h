// SPDX-License-Identifier: MIT
#pragma once

#include "UiTestSupport.h"

#include "ui/ProgrammerDlg.h"

#include <QAbstractButton>
#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QList>
#include <QMenu>
#include <QMessageBox>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

// The answers tests give the window's dialogs and menus, as a user would.

// Types `path` into the next file dialog and presses Enter.
inline CWindowAnswer AnswerFileDialog(const QString& path) {
    return AnswerNextModal<QFileDialog>([path](QFileDialog& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        edit->setText(path);
        QTest::keyClick(edit, Qt::Key_Return);
    });
}

// Opens the Port menu as the user does, which looks for the ports, and closes it again.
inline QList<QAction*> PortMenuEntries(CProgrammerDlg& dialog) {
    auto* menu = dialog.findChild<QMenu*>(QStringLiteral("portMenu"));
    menu->popup(dialog.mapToGlobal(QPoint(0, 0)));
    menu->hide();
    return menu->actions();
}

// What a message box showed before it was answered: its text, its buttons in
// order and the default one.
struct SShownMessage {
    QString text;
    QStringList buttons;
    QString defaultButton;
};

// Answers the next message box with `answer`, noting first what it showed in `shown`.
inline CWindowAnswer AnswerMessage(SShownMessage& shown, std::function<void(QMessageBox&)> answer) {
    return AnswerNextModal<QMessageBox>([&shown, answer](QMessageBox& box) {
        shown = {box.text(), {}, {}};
        for (const QAbstractButton* button : box.buttons()) {
            shown.buttons << button->text();
        }
        if (box.defaultButton() != nullptr) {
            shown.defaultButton = box.defaultButton()->text();
        }
        answer(box);
    });
}

// Clicks the button named `text`; fails the test, and closes the box, when there is none.
inline std::function<void(QMessageBox&)> ClickButton(const QString& text) {
    return [text](QMessageBox& box) {
        for (QAbstractButton* button : box.buttons()) {
            if (button->text() == text) {
                button->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << text.toStdString();
        box.close();
    };
}

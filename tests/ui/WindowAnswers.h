// SPDX-License-Identifier: MIT
#pragma once

#include "UiTestSupport.h"

#include "ui/PortChooserDlg.h"
#include "ui/ProgrammerDlg.h"

#include <QAbstractButton>
#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QList>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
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

// Opens the Port menu as the user does, which looks for the ports, and closes
// it again: its whole list of items.
inline QList<QAction*> PortMenuItems(CProgrammerDlg& dialog) {
    auto* menu = dialog.findChild<QMenu*>(QStringLiteral("portMenu"));
    menu->popup(dialog.mapToGlobal(QPoint(0, 0)));
    menu->hide();
    return menu->actions();
}

// The ports of the Port menu, as PortMenuItems finds them, without the
// separator and "Choose Port..." after them.
inline QList<QAction*> PortMenuEntries(CProgrammerDlg& dialog) {
    QList<QAction*> ports;
    for (QAction* action : PortMenuItems(dialog)) {
        if (action->isCheckable()) {
            ports << action;
        }
    }
    return ports;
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

// What "Choose Port" lists: the first line of each row (the port's name), the
// rows whole, the names greyed, the one selected, and whether Use This Port
// can be pressed.
struct SShownPorts {
    QStringList names;
    QStringList texts;
    QStringList greyed;
    QString selected;
    bool bCanUse = false;
};

inline SShownPorts ShownPorts(CPortChooserDlg& dialog) {
    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("portList"));
    SShownPorts shown;
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* row = list->item(i);
        const QString name = row->text().section(QLatin1Char('\n'), 0, 0);
        shown.names << name;
        shown.texts << row->text();
        if (!row->flags().testFlag(Qt::ItemIsEnabled)) {
            shown.greyed << name;
        }
        if (row->isSelected()) {
            shown.selected = name;
        }
    }
    shown.bCanUse =
        dialog.findChild<QPushButton*>(QStringLiteral("useThisPortButton"))->isEnabled();
    return shown;
}

// Clicks the row of the port named `name`, which selects it unless it is greyed.
inline void SelectPort(CPortChooserDlg& dialog, const QString& name) {
    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("portList"));
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* row = list->item(i);
        if (row->text().section(QLatin1Char('\n'), 0, 0) == name) {
            list->scrollToItem(row);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(row).center());
            return;
        }
    }
    ADD_FAILURE() << "no port " << name.toStdString() << " in the list";
}

// Clicks "Choose Port"'s button of object name `name`: useThisPortButton,
// refreshButton or cancelButton.
inline void ClickChooserButton(CPortChooserDlg& dialog, const char* name) {
    dialog.findChild<QPushButton*>(QLatin1String(name))->click();
}

// Answers the next "Choose Port" with `answer`, noting first what it listed in `shown`.
inline CWindowAnswer AnswerChooser(SShownPorts& shown,
                                   std::function<void(CPortChooserDlg&)> answer) {
    return AnswerNextModal<CPortChooserDlg>([&shown, answer](CPortChooserDlg& dialog) {
        shown = ShownPorts(dialog);
        answer(dialog);
    });
}

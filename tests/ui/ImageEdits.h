// SPDX-License-Identifier: MIT
#pragma once

#include "SimulatedWindow.h"
#include "WindowAnswers.h"

#include "ui/ProgrammerDlg.h"

#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

// What the tests of edits in the Image window do as a user would: read the
// line under the buttons, open and save files through their dialogs.

// The line as a user reads it, without its links' markup.
inline QString LineAsRead(CProgrammerDlg& dialog) {
    QString text = dialog.findChild<QLabel*>(QStringLiteral("statusLine"))->text();
    text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    return text;
}

inline void OpenWithTheDialog(CSimulatedWindow& window, const QString& path) {
    const CWindowAnswer open = AnswerFileDialog(path);
    window.Button("IDC_OPEN_FILE")->click();
    ASSERT_TRUE(open.Answered());
}

// Saves the image to `path` through Save File, replacing the file there if asked.
inline void SaveWithTheDialog(CSimulatedWindow& window, const QString& path) {
    const bool bExists = QFile::exists(path);
    const CWindowAnswer save = AnswerFileDialog(path);
    const CWindowAnswer replace = AnswerNextModal<QMessageBox>(
        [](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); });
    window.Button("IDC_SAVE_FILE")->click();
    ASSERT_TRUE(save.Answered());
    EXPECT_EQ(replace.Answered(), bExists);
}

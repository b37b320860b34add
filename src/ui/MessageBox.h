// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QWidget;

// The caption of the program's message boxes: the executable's file name
// without its extension.
QString MessageBoxCaption();

// A modal box with `text`, an OK button and no icon; returns once it is closed.
void ShowMessageBox(QWidget* owner, const QString& text);

// A modal question with `text` and the buttons Yes and No; No is the default
// and what Escape chooses. True for Yes.
bool AskYesNo(QWidget* owner, const QString& text);

// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QWidget;

// The Open File and Save File dialogs, with the filters Intel HEX, Binary and
// All files. Each starts in the folder of the file chosen last in either (the
// folder is remembered between runs) and returns the chosen path, or an empty
// text when the user cancelled.

// Accepts a typed name of a file that does not exist, as it is.
QString AskOpenFilePath(QWidget* owner);
// Adds the chosen filter's extension (.hex or .bin) to a name typed without
// one, and asks before replacing an existing file.
QString AskSaveFilePath(QWidget* owner);

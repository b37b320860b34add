// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QWidget;

// The Open File and Save File dialogs. Each returns the chosen path, or an
// empty text when the user cancelled.

// Accepts a typed name of a file that does not exist, as it is.
QString AskOpenFilePath(QWidget* owner);
// Asks before replacing an existing file; adds no extension of its own.
QString AskSaveFilePath(QWidget* owner);

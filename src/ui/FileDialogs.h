#pragma once

#include <QString>

class QWidget;

// The Open File and Save File dialogs. Each returns the chosen path, or an
// empty text when the user cancelled.

// Accepts a typed name of a file that does not exist, as it is.
QString AskOpenFilePath(QWidget* owner);
// Asks before replacing an existing file; adds no extension of its own.
QString AskSaveFilePath(QWidget* owner);

// The text after the last '.' of the path's file name; empty when the name
// has no '.' or ends in one.
QString FileExtension(const QString& path);

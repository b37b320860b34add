// SPDX-License-Identifier: MIT
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QLabel;
class QShowEvent;
class QWidget;

// The caption of the program's message boxes: the executable's file name
// without its extension.
QString MessageBoxCaption();

// A message box of the program's: its caption, no icon, and a plain text
// whose lines break only at spaces, so a path stays whole on one line (the
// box widens for a long one). text() is the message as given.
class CMessageBox : public QMessageBox {
public:
    CMessageBox(const QString& text, StandardButtons buttons, QWidget* owner);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Shows the text in place of Qt's own label, which also breaks lines
    // after the '/' and '-' of a path.
    QLabel* m_pLines = nullptr;
};

// A modal box with `text`, an OK button and no icon; returns once it is closed.
void ShowMessageBox(QWidget* owner, const QString& text);

// A modal question with `text` and the buttons Yes and No; No is the default
// and what Escape chooses. True for Yes.
bool AskYesNo(QWidget* owner, const QString& text);

// A modal question with `text`, a button `act` that names what happens, and
// Cancel, the default and what Escape chooses. True for `act`.
bool AskToGoOn(QWidget* owner, const QString& text, const QString& act);

// A modal question with `text`, a button for each of `acts` in that order,
// and Cancel, the default and what Escape chooses. The index of the act
// chosen, or -1 for Cancel.
int AskToChoose(QWidget* owner, const QString& text, const QStringList& acts);

// A box as ShowMessageBox shows it that also closes once ExitSignalKept()
// turns true, so a kept signal need not wait for the user. False when it
// closed for the signal.
bool ShowMessageBoxUntilSignal(QWidget* owner, const QString& text);

// SPDX-License-Identifier: MIT
// The yardstick for how fast the window appears: a Qt dialog of the window's
// size with six buttons and a progress bar, and nothing behind it.
#include <QApplication>
#include <QDialog>
#include <QProgressBar>
#include <QPushButton>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Bare dialog"));
    dialog.setFixedSize(368, 203);
    const char* const names[] = {"Open File", "Save File", "Verify", "Write", "Read", "About"};
    for (int i = 0; i < 6; ++i) {
        auto* button = new QPushButton(QString::fromLatin1(names[i]), &dialog);
        button->setGeometry(29 + (i % 3) * 114, 30 + (i / 3) * 36, 81, 21);
    }
    auto* bar = new QProgressBar(&dialog);
    bar->setGeometry(11, 159, 347, 23);
    dialog.show();
    return app.exec();
}

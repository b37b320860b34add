// SPDX-License-Identifier: MIT
// Under a real X server (Xvfb): the window on a simulated chip, the Image
// window after a Read, after a Verify and a Compare that found differences,
// and after an edit, each saved as a picture in FOLDER; then checks on the
// screen's own pixels that the differences are marked and their neighbours
// not. Exit status 0 when they are.
//   image_screenshots FOLDER
#include "sim/SimulatedSession.h"
#include "ui/ImageWindow.h"
#include "ui/ProgrammerDlg.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>

namespace {

int g_nFailures = 0;

void Check(bool bOk, const char* what) {
    std::printf("%s: %s\n", bOk ? "ok" : "FAILED", what);
    g_nFailures += bOk ? 0 : 1;
}

// What the screen shows of `window`, as a user would see it.
QImage Shot(QWidget& window, const QString& file) {
    QApplication::processEvents();
    QTest::qWait(200);
    const QImage image =
        window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    image.save(file);
    return image;
}

bool IsRed(const QColor& colour) {
    return colour.red() > 150 && colour.green() < 100 && colour.blue() < 100;
}

// Shows the row of `address` second from the top and whole rows across,
// whatever the font's size, so its cell and its neighbours' are in sight.
void BringIntoSight(CImageWindow& window, int address) {
    CHexView& view = window.View();
    window.resize(std::max(window.width(), window.sizeHint().width()), window.height());
    QApplication::processEvents();
    view.horizontalScrollBar()->setValue(0);
    view.verticalScrollBar()->setValue(address / 16 - 1);
}

bool InSight(CImageWindow& window, int address) {
    const QRect cell = window.View().CellRect(address, false);
    return !cell.isEmpty() && window.View().viewport()->rect().contains(cell);
}

// Whether the screen shows the byte's hex cell marked: most of its pixels
// the marking's red, whatever the digits on it. A cell out of sight fails.
bool IsMarked(CImageWindow& window, const QImage& shot, int address) {
    CHexView& view = window.View();
    if (!InSight(window, address)) {
        std::printf("0x%X is out of sight\n", static_cast<unsigned>(address));
        return false;
    }
    const QRect cell = view.CellRect(address, false);
    const QRect onScreen(view.viewport()->mapTo(&window, cell.topLeft()) *
                             window.devicePixelRatio(),
                         cell.size() * window.devicePixelRatio());
    int red = 0;
    for (int y = onScreen.top(); y <= onScreen.bottom(); ++y) {
        for (int x = onScreen.left(); x <= onScreen.right(); ++x) {
            red += IsRed(shot.pixelColor(x, y)) ? 1 : 0;
        }
    }
    return red * 2 > onScreen.width() * onScreen.height();
}

// Closes the next message box with its default button, as the user's Enter would.
void AnswerNextBox() {
    QTimer::singleShot(300, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box->accept();
        }
    });
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: image_screenshots FOLDER\n", stderr);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const std::string chipFile = folder.filePath(QStringLiteral("chip.bin")).toStdString();
    std::remove(chipFile.c_str());
    SPortFault fault;
    std::unique_ptr<CSimulatedSession> session =
        CSimulatedSession::Open(chipFile, SChipGeometry{}, 0, fault);
    if (!session) {
        std::fprintf(stderr, "%s\n", fault.strText.c_str());
        return 1;
    }
    CSimulatedSession& chip = *session;
    // Text at the start, so the ASCII column shows words.
    const std::string_view words = "Kestrin reads, writes and verifies 24Cxx EEPROMs. ";
    for (int i = 0; i < 1024; ++i) {
        chip.SimulatedPort().Chip().Memory()[static_cast<size_t>(i)] =
            static_cast<uint8_t>(i < 64 ? words[static_cast<size_t>(i) % words.size()] : i * 7 + 3);
    }
    const auto window = std::make_unique<CProgrammerDlg>(std::move(session));
    CProgrammerDlg& dialog = *window;
    // Beside the Image window, which opens at the screen's left.
    dialog.move(820, 0);
    dialog.show();
    dialog.findChild<QPushButton*>(QStringLiteral("IDC_READ"))->click();
    Shot(dialog, folder.filePath(QStringLiteral("dialog.png")));

    CImageWindow& image = dialog.ShowImageWindow();
    image.resize(760, 420);
    image.move(0, 0);
    Shot(image, folder.filePath(QStringLiteral("image-read.png")));

    // Two bytes the chip no longer holds: Verify stops at the first, Compare finds both.
    chip.SimulatedPort().Chip().Memory()[0x123] ^= 0xFF;
    chip.SimulatedPort().Chip().Memory()[0x140] ^= 0x0F;
    AnswerNextBox();
    dialog.findChild<QPushButton*>(QStringLiteral("IDC_VERIFY"))->click();
    emit image.CompareRequested();
    BringIntoSight(image, 0x140);
    const QImage differences =
        Shot(image, folder.filePath(QStringLiteral("image-differences.png")));
    Check(IsMarked(image, differences, 0x140), "the difference at 0x140 is marked");
    Check(InSight(image, 0x141) && !IsMarked(image, differences, 0x141),
          "its neighbour 0x141 is not");
    Check(InSight(image, 0x13F) && !IsMarked(image, differences, 0x13F),
          "its neighbour 0x13F is not");

    image.View().GoTo(0x10);
    image.View().setFocus();
    QTest::keyClicks(&image.View(), QStringLiteral("4b"));
    Shot(image, folder.filePath(QStringLiteral("image-edit.png")));
    Shot(dialog, folder.filePath(QStringLiteral("dialog-edited.png")));
    Check(dialog.windowTitle().endsWith(QStringLiteral(" - image edited (AT24C08)")),
          "the caption says the image is edited");
    return g_nFailures == 0 ? 0 : 1;
}

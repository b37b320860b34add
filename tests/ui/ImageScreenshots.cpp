// SPDX-License-Identifier: MIT
// Under a real X server (Xvfb): the window on a simulated chip, the Image
// window after a Read, after a Verify and a Compare that found differences,
// and after an edit; then the Image window as a workbench after Read Whole
// Chip, with edits typed, with a selection too, during a Write Image and
// after a command that failed; each saved as a picture in FOLDER. Checks on the
// screen's own pixels that the differences are marked and their neighbours
// not, and that an edited byte is drawn apart. Exit status 0 when they are.
//   image_screenshots FOLDER
#include "sim/SimulatedSession.h"
#include "ui/ImageWindow.h"
#include "ui/ProgrammerDlg.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>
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

// The colour most of the byte's hex cell shows on the screen: its
// background, whatever the digits on it; invalid for a cell out of sight.
QColor CellBackground(CImageWindow& window, const QImage& shot, int address) {
    CHexView& view = window.View();
    if (!InSight(window, address)) {
        std::printf("0x%X is out of sight\n", static_cast<unsigned>(address));
        return {};
    }
    const QRect cell = view.CellRect(address, false);
    const QRect onScreen(view.viewport()->mapTo(&window, cell.topLeft()) *
                             window.devicePixelRatio(),
                         cell.size() * window.devicePixelRatio());
    std::map<QRgb, int> counts;
    for (int y = onScreen.top(); y <= onScreen.bottom(); ++y) {
        for (int x = onScreen.left(); x <= onScreen.right(); ++x) {
            ++counts[shot.pixel(x, y)];
        }
    }
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](auto a, auto b) { return a.second < b.second; });
    return most == counts.end() ? QColor() : QColor(most->first);
}

// Whether the screen draws the byte at `edited` on another background than
// its unedited neighbour's at `plain`.
bool IsDrawnApart(CImageWindow& window, const QImage& shot, int edited, int plain) {
    const QColor editedBack = CellBackground(window, shot, edited);
    const QColor plainBack = CellBackground(window, shot, plain);
    return editedBack.isValid() && plainBack.isValid() && editedBack != plainBack;
}

QAction* Item(CImageWindow& window, const char* name) {
    return window.findChild<QAction*>(QLatin1String(name));
}

// Closes the next message box with its default button, as the user's Enter would.
// Looks for it until it opens: a command that runs a while opens it late.
void AnswerNextBox() {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box->accept();
            poll->deleteLater();
        }
    });
    poll->start(300);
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

    // The workbench, large enough for whole rows, the side list and the log.
    Item(image, "undoItem")->trigger();
    image.resize(1000, 760);
    image.move(0, 0);
    Item(image, "readWholeChipItem")->trigger();
    image.View().GoTo(0);
    Shot(image, folder.filePath(QStringLiteral("workbench-read.png")));

    image.View().GoTo(0x21);
    image.View().setFocus();
    QTest::keyClicks(&image.View(), QStringLiteral("c0ffee"));
    BringIntoSight(image, 0x21);
    const QImage edited = Shot(image, folder.filePath(QStringLiteral("workbench-typed.png")));
    Check(IsDrawnApart(image, edited, 0x21, 0x20),
          "the edited byte at 0x21 is drawn apart from 0x20");
    Check(IsDrawnApart(image, edited, 0x23, 0x31),
          "the edited byte at 0x23 is drawn apart from 0x31");
    image.View().Select(0x20, 0x2F);
    Shot(image, folder.filePath(QStringLiteral("workbench-edited.png")));
    Check(image.ChecksumsText().count(QLatin1Char('\n')) == 2 &&
              image.ChecksumsText().contains(QStringLiteral("Selection 0x0020-0x002F")),
          "the checksums have the selection's line");
    Check(image.CursorReadout().endsWith(QStringLiteral("selected 0x0020-0x002F (16 bytes)")),
          "the cursor readout names the selection");

    // From inside the write's progress, once some of it is done.
    bool bShotDuring = false;
    bool bStopOn = false;
    QString progress;
    QTimer during;
    QObject::connect(&during, &QTimer::timeout, [&] {
        progress = image.findChild<QLabel*>(QStringLiteral("progressText"))->text();
        if (bShotDuring || !image.Busy() || progress.isEmpty() || progress.startsWith('0')) {
            return;
        }
        bShotDuring = true;
        bStopOn = Item(image, "stopItem")->isEnabled();
        Shot(image, folder.filePath(QStringLiteral("workbench-progress.png")));
    });
    during.start(0);
    AnswerNextBox();
    Item(image, "writeImageItem")->trigger();
    during.stop();
    Check(bShotDuring && bStopOn, "the progress picture is of the write, Stop enabled");
    Check(!Item(image, "stopItem")->isEnabled(), "Stop is off once the write ended");

    chip.SimulatedPort().Chip().SetPresent(false);
    AnswerNextBox();
    Item(image, "blankCheckItem")->trigger();
    Shot(image, folder.filePath(QStringLiteral("workbench-log.png")));
    Check(image.LogText().contains(QStringLiteral("Blank Check \u00B7 ")) &&
              image.LogText().contains(QStringLiteral("no EEPROM answered")),
          "the log holds the failed command's message");
    return g_nFailures == 0 ? 0 : 1;
}

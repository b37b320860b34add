// SPDX-License-Identifier: MIT
// Saves a picture of an X window: window_grab WINDOW-ID FILE.png [X Y]
// With X and Y it also prints the colour of that pixel (#rrggbb), so a script
// can tell whether part of the window changed.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fputs("usage: window_grab WINDOW-ID FILE.png [X Y]\n", stderr);
        return 2;
    }
    QGuiApplication app(argc, argv);
    const WId window = std::strtoull(argv[1], nullptr, 0);
    const QImage image = app.primaryScreen()->grabWindow(window).toImage();
    if (image.isNull() || !image.save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "window_grab: could not grab window %s into %s\n", argv[1], argv[2]);
        return 1;
    }
    if (argc == 5) {
        std::printf("%s\n",
                    qPrintable(image.pixelColor(std::atoi(argv[3]), std::atoi(argv[4])).name()));
    }
    return 0;
}

// SPDX-License-Identifier: MIT
#include "ui/DialogUnits.h"

#include <QFontMetrics>

#include <cstdint>

// Converts dialog units to pixels: a font gives the base units, and MulDiv scales each number by
// them, over 4 across and over 8 down.
int MulDiv(int n, int numerator, int denominator) {
    // The product is taken in 64 bits, so it cannot overflow int.
    const int64_t product = static_cast<int64_t>(n) * numerator;
    return static_cast<int>((product + denominator / 2) / denominator);
}

int HorizontalBaseUnit(int alphabetWidth) {
    // A width of 312 gives 312 / 26 = 12, then 13 / 2 = 6.
    return (alphabetWidth / 26 + 1) / 2;
}

SDialogBaseUnits MeasureDialogBaseUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {HorizontalBaseUnit(width), metrics.height()};
}

QRect DialogRectToPixels(const QRect& units, const SDialogBaseUnits& base) {
    return {MulDiv(units.x(), base.nX, 4), MulDiv(units.y(), base.nY, 8),
            MulDiv(units.width(), base.nX, 4), MulDiv(units.height(), base.nY, 8)};
}

QSize DialogSizeToPixels(const QSize& units, const SDialogBaseUnits& base) {
    return {MulDiv(units.width(), base.nX, 4), MulDiv(units.height(), base.nY, 8)};
}

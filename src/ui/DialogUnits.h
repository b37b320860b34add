// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

// Dialog units as Windows defines them, so a dialog laid out in them comes out
// the same size here: one horizontal unit is a quarter of the font's average
// letter width, one vertical unit an eighth of the font's height.
struct SDialogBaseUnits {
    int nX; // average width of A-Z a-z, in pixels
    int nY; // font height, in pixels
};

// n * numerator / denominator rounded to the nearest integer, halves up, for
// n >= 0 and denominator > 0 (the rounding of Windows' MulDiv).
int MulDiv(int n, int numerator, int denominator);

// Windows' average letter width from the width of the 52 letters A-Z a-z set
// side by side: (width / 26 + 1) / 2.
int HorizontalBaseUnit(int alphabetWidth);

// The base units of `font` on the screen's resolution.
SDialogBaseUnits MeasureDialogBaseUnits(const QFont& font);

// A rectangle (x, y, width, height) in dialog units in pixels; each of the four
// numbers is converted on its own, as the Windows dialog manager does.
QRect DialogRectToPixels(const QRect& units, const SDialogBaseUnits& base);
QSize DialogSizeToPixels(const QSize& units, const SDialogBaseUnits& base);

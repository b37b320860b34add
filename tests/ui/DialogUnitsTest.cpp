// SPDX-License-Identifier: MIT
#include "ui/DialogUnits.h"
#include "ui/DialogFont.h"

#include <QFontInfo>

#include <gtest/gtest.h>

namespace {

struct SRectCase {
    SDialogBaseUnits base;
    QRect units;
    QRect pixels;
};

// Expected pixels worked out by hand: x * base / 4 and y * base / 8, halves rounded up.
const SRectCase kRectCases[] = {
    {{6, 12}, {95, 44, 54, 14}, {143, 66, 81, 21}},   // Read: 142.5 -> 143
    {{6, 12}, {7, 106, 231, 15}, {11, 159, 347, 23}}, // progress: 10.5, 346.5, 22.5 up
    {{6, 12}, {0, 0, 1, 1}, {0, 0, 2, 2}},            // a single unit: 1.5 -> 2
    {{7, 15}, {4, 8, 3, 5}, {7, 15, 5, 9}},           // 5.25 -> 5, 9.375 -> 9
    {{8, 16}, {1, 1, 2, 3}, {2, 2, 4, 6}},            // exact
    {{5, 13}, {2, 4, 6, 12}, {3, 7, 8, 20}},          // 2.5 -> 3, 6.5 -> 7, 7.5 -> 8, 19.5 -> 20
};

TEST(DialogUnitsTest, ConvertsEachNumberOnItsOwnRoundingHalvesUp) {
    for (const SRectCase& c : kRectCases) {
        EXPECT_EQ(DialogRectToPixels(c.units, c.base), c.pixels)
            << "base " << c.base.nX << "x" << c.base.nY << ", units " << c.units.x() << ","
            << c.units.y() << "," << c.units.width() << "," << c.units.height();
    }
}

TEST(DialogUnitsTest, HorizontalBaseIsTheRoundedAverageLetterWidth) {
    struct SCase {
        int alphabetWidth;
        int base;
    };
    const SCase cases[] = {
        {312, 6},          // 6 per letter
        {337, 6},          // 6.48 per letter
        {338, 7},          // 6.5 per letter rounds up
        {363, 7}, {25, 0}, // narrower than the alphabet has letters
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(HorizontalBaseUnit(c.alphabetWidth), c.base) << "width " << c.alphabetWidth;
    }
}

// The free Ming face stands in for SimSun with SimSun's metrics at 9 pt and
// 96 dpi, so the main window keeps the size it has on Windows.
TEST(DialogUnitsTest, DialogFontHasSimSunsBaseUnits) {
    const QFont font = DialogFont();
    const QString family = QFontInfo(font).family();
    ASSERT_TRUE(family == QStringLiteral("SimSun") || family == QStringLiteral("AR PL UMing CN"))
        << "fonts-arphic-uming is not installed; the font found is " << family.toStdString();
    const SDialogBaseUnits base = MeasureDialogBaseUnits(font);
    EXPECT_EQ(base.nX, 6);
    EXPECT_EQ(base.nY, 12);
    EXPECT_EQ(DialogSizeToPixels({245, 135}, base), QSize(368, 203));
}

} // namespace

// SPDX-License-Identifier: MIT
// The hex view's geometry from the font's numbers, without a widget: a digit
// 8 pixels wide and a font 14 high (lines of 16).
#include "ui/HexLayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

CHexLayout EightPixelLayout(int size) {
    CHexLayout layout;
    layout.SetFontMetrics(8, 14, 11);
    layout.SetSize(size);
    return layout;
}

TEST(HexLayoutTest, AddressDigitsAndRowsFollowTheImageSize) {
    struct SCase {
        int size;
        int digits;
        int rows;
    };
    const SCase cases[] = {
        {0, 4, 0},        {1, 4, 1},        {16, 4, 1},         {17, 4, 2},
        {65536, 4, 4096}, {65537, 5, 4097}, {262144, 5, 16384},
    };
    for (const SCase& c : cases) {
        const CHexLayout layout = EightPixelLayout(c.size);
        EXPECT_EQ(layout.AddressDigits(), c.digits) << c.size;
        EXPECT_EQ(layout.RowCount(), c.rows) << c.size;
    }
}

TEST(HexLayoutTest, ColumnsMakeRoomForAFifthAddressDigit) {
    struct SCase {
        int size;
        int hexFirst;
        int hexAfterGroup; // the ninth byte, past the gap after the eighth
        int hexLast;
        int asciiFirst;
        int width;
    };
    const SCase cases[] = {
        {4096, 52, 252, 420, 452, 584},
        {262144, 60, 260, 428, 460, 592},
    };
    for (const SCase& c : cases) {
        const CHexLayout layout = EightPixelLayout(c.size);
        EXPECT_EQ(layout.LineHeight(), 16);
        EXPECT_EQ(layout.Baseline(), 12);
        EXPECT_EQ(layout.HexCellX(0), c.hexFirst) << c.size;
        EXPECT_EQ(layout.HexCellX(8), c.hexAfterGroup) << c.size;
        EXPECT_EQ(layout.HexCellX(15), c.hexLast) << c.size;
        EXPECT_EQ(layout.AsciiCellX(0), c.asciiFirst) << c.size;
        EXPECT_EQ(layout.ContentWidth(), c.width) << c.size;
        // The separator sits in the two characters between the columns.
        EXPECT_GT(layout.SeparatorX(), layout.HexCellX(15) + layout.CellWidth(false));
        EXPECT_LT(layout.SeparatorX(), layout.AsciiCellX(0));
    }
}

TEST(HexLayoutTest, HitTestSplitsTheGapsBetweenCellsAndClampsToTheLastByte) {
    // Hex cells at 52 + 24 a byte (+8 after the eighth), 16 wide; ASCII
    // cells at 452 + 8 a byte.
    struct SCase {
        int size;
        QPoint pos;
        int scroll;
        int scrollX;
        int address;
        bool ascii;
    };
    const SCase cases[] = {
        {512, {0, 0}, 0, 0, 0, false},   // over the address
        {512, {71, 0}, 0, 0, 0, false},  // the gap after byte 0, its left half
        {512, {72, 0}, 0, 0, 1, false},  // its right half
        {512, {247, 0}, 0, 0, 7, false}, // the wider gap after the eighth byte
        {512, {248, 0}, 0, 0, 8, false},
        {512, {443, 0}, 0, 0, 15, false}, // between the columns, nearer the hex
        {512, {444, 0}, 0, 0, 0, true},   // a character before the ASCII column
        {512, {459, 0}, 0, 0, 0, true},
        {512, {460, 0}, 0, 0, 1, true},
        {512, {2000, 0}, 0, 0, 15, true},      // right of everything
        {512, {0, 47}, 0, 0, 32, false},       // the third row's last pixel
        {512, {0, 48}, 10, 0, 13 * 16, false}, // scrolled ten rows down
        {512, {0, -5}, 10, 0, 10 * 16, false}, // dragged just above the viewport
        {512, {0, 10000}, 0, 0, 31 * 16, false},
        {512, {0, 0}, 0, 444, 0, true},   // scrolled right to the ASCII column
        {20, {420, 16}, 0, 0, 19, false}, // past the short last row's bytes
        {20, {420, 10000}, 0, 0, 19, false},
        {0, {300, 300}, 0, 0, 0, false}, // an empty image
    };
    for (const SCase& c : cases) {
        const SHexHit hit = EightPixelLayout(c.size).HitTest(c.pos, c.scroll, c.scrollX);
        EXPECT_EQ(hit.nAddress, c.address) << c.pos.x() << "," << c.pos.y() << " of " << c.size;
        EXPECT_EQ(hit.bAscii, c.ascii) << c.pos.x() << "," << c.pos.y() << " of " << c.size;
    }
}

TEST(HexLayoutTest, CellRectIsEmptyPastTheImageOrOutOfSight) {
    const CHexLayout layout = EightPixelLayout(20);
    EXPECT_EQ(layout.CellRect(19, true, 0, 0, 48), QRect(476, 16, 8, 16));
    EXPECT_EQ(layout.CellRect(17, false, 0, 100, 48), QRect(76 - 100, 16, 16, 16));
    EXPECT_TRUE(layout.CellRect(20, false, 0, 0, 48).isEmpty());
    EXPECT_TRUE(layout.CellRect(-1, false, 0, 0, 48).isEmpty());
    EXPECT_TRUE(layout.CellRect(0, false, 1, 0, 48).isEmpty()) << "the row above the viewport";
    const CHexLayout tall = EightPixelLayout(512);
    EXPECT_FALSE(tall.CellRect(2 * 16, false, 0, 0, 48).isEmpty());
    EXPECT_TRUE(tall.CellRect(3 * 16, false, 0, 0, 48).isEmpty()) << "the row below it";
}

TEST(HexLayoutTest, RowsInSightFromTheScrollAndTheViewportHeight) {
    // 100 bytes: 7 rows, the last of 4 bytes.
    const CHexLayout layout = EightPixelLayout(100);
    struct SCase {
        int scroll;
        int height;
        int first;
        int count;
    };
    const SCase cases[] = {
        {0, 48, 0, 3}, {0, 50, 0, 4}, // a row in part counts
        {5, 50, 5, 2}, {6, 200, 6, 1}, {0, 0, 0, 0},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(layout.FirstVisibleRow(c.scroll), c.first) << c.scroll << " " << c.height;
        EXPECT_EQ(layout.VisibleRowCount(c.scroll, c.height), c.count)
            << c.scroll << " " << c.height;
    }
    EXPECT_EQ(layout.ScrollMaximum(48), 4) << "the last row at the bottom";
    EXPECT_EQ(layout.ScrollMaximum(1000), 0);
    EXPECT_EQ(layout.FullRowCount(10), 1) << "a viewport lower than a row still pages one";
    EXPECT_EQ(EightPixelLayout(0).VisibleRowCount(0, 480), 0);
}

TEST(HexLayoutTest, ScrollsTheLeastWayToBringACellIntoSight) {
    const CHexLayout layout = EightPixelLayout(100);
    struct SCase {
        int row;
        int scroll;
        int expected;
    };
    // A viewport of three whole rows.
    const SCase rows[] = {{2, 0, 0}, {3, 0, 1}, {0, 4, 0}, {6, 4, 4}, {6, 0, 4}};
    for (const SCase& c : rows) {
        EXPECT_EQ(layout.ScrollToRow(c.row, c.scroll, 50), c.expected) << c.row << " " << c.scroll;
    }
    // The last ASCII cell (572 to 580) in a viewport 300 wide.
    EXPECT_EQ(layout.ScrollToCell(15, true, 0, 300), 280);
    EXPECT_EQ(layout.ScrollToCell(15, true, 280, 300), 280);
    EXPECT_EQ(layout.ScrollToCell(16, false, 100, 300), 52) << "back left to the first byte";
}

TEST(HexLayoutTest, RowTextPadsAShortLastRow) {
    std::vector<uint8_t> bytes(16, 0x00);
    bytes.insert(bytes.end(), {'a', 'b', 0x7F, ' '});
    EXPECT_EQ(CHexLayout::RowText(bytes, 19).toStdString(),
              "0010  61 62 7F 20                                       |ab. |");
    EXPECT_EQ(CHexLayout::RowText(bytes, 3).toStdString(),
              "0000  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  |................|");
    const std::vector<uint8_t> large(65537, 0xFF);
    EXPECT_EQ(CHexLayout::RowText(large, 65536).toStdString(),
              "10000  FF                                                |.|");
}

} // namespace

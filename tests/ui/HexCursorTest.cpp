// SPDX-License-Identifier: MIT
// The hex view's cursor and selection, without a widget.
#include "ui/HexCursor.h"

#include <gtest/gtest.h>

namespace {

// 100 bytes: six rows of 16 and a last row of 4 (96 to 99).
CHexCursor CursorAt(int address, int size = 100) {
    // The size goes first, because a move is clamped to the size set at that time; false leaves no
    // selection.
    CHexCursor cursor;
    cursor.SetSize(size);
    cursor.MoveTo(address, false);
    return cursor;
}

TEST(HexCursorTest, MovesStopAtTheImagesEdges) {
    constexpr int kPage = 4; // rows
    struct SCase {
        int start;
        EHexMove move;
        int expected;
    };
    // A page is 4 rows or 64 bytes, so 10 goes to 74. Down from 84 would be 100, past the end, and
    // stays, while PageDown from 40 would be 104 and goes to the last byte instead. PageUp from 20
    // would leave the image, so it stops in row 0 at column 4.
    const SCase cases[] = {
        {15, EHexMove::Right, 16},    {16, EHexMove::Left, 15},
        {0, EHexMove::Left, 0},       {99, EHexMove::Right, 99},
        {5, EHexMove::Up, 5},         {21, EHexMove::Up, 5},
        {83, EHexMove::Down, 99},     {84, EHexMove::Down, 84}, // no byte below: stays
        {37, EHexMove::RowStart, 32}, {37, EHexMove::RowEnd, 47},
        {97, EHexMove::RowEnd, 99}, // the short last row's end
        {50, EHexMove::Start, 0},     {5, EHexMove::End, 99},
        {10, EHexMove::PageDown, 74}, {34, EHexMove::PageDown, 98},
        {40, EHexMove::PageDown, 99}, // the last row has no column 8: its last byte
        {70, EHexMove::PageUp, 6},    {20, EHexMove::PageUp, 4}, // the first row, same column
        {64, EHexMove::PageUp, 0},
    };
    for (const SCase& c : cases) {
        CHexCursor cursor = CursorAt(c.start);
        // Target works out the address without moving; otherwise Move would find the cursor
        // already there and return false.
        EXPECT_EQ(cursor.Target(c.move, kPage), c.expected)
            << "from " << c.start << ", move " << static_cast<int>(c.move);
        EXPECT_EQ(cursor.Move(c.move, kPage, false), c.expected != c.start) << c.start;
        EXPECT_EQ(cursor.Cursor(), c.expected) << c.start;
    }
}

TEST(HexCursorTest, AnEmptyImageKeepsTheCursorOnZero) {
    CHexCursor cursor = CursorAt(0, 0);
    for (EHexMove move : {EHexMove::Right, EHexMove::Down, EHexMove::PageDown, EHexMove::End}) {
        EXPECT_FALSE(cursor.Move(move, 4, true));
        EXPECT_EQ(cursor.Cursor(), 0);
    }
    // 5 is clamped to 0, where the cursor already is, so nothing has moved.
    EXPECT_FALSE(cursor.MoveTo(5, false));
    EXPECT_EQ(cursor.SelectionEnd(), 0);
}

TEST(HexCursorTest, ExtendingKeepsTheAnchorAndAPlainMoveEndsTheSelection) {
    CHexCursor cursor = CursorAt(10);
    EXPECT_FALSE(cursor.HasSelection());
    // Both ends are inclusive: with no selection they are the cursor's own byte.
    EXPECT_EQ(cursor.SelectionStart(), 10);
    EXPECT_EQ(cursor.SelectionEnd(), 10);
    cursor.Move(EHexMove::Right, 4, true);
    cursor.Move(EHexMove::Right, 4, true);
    EXPECT_TRUE(cursor.HasSelection());
    EXPECT_EQ(cursor.SelectionStart(), 10);
    EXPECT_EQ(cursor.SelectionEnd(), 12);
    // Back past the anchor: the selection turns round it.
    cursor.MoveTo(4, true);
    EXPECT_EQ(cursor.SelectionStart(), 4);
    EXPECT_EQ(cursor.SelectionEnd(), 10);
    // The anchor is still 10, so the range flips back to 10 to 99.
    cursor.Move(EHexMove::End, 4, true);
    EXPECT_EQ(cursor.SelectionStart(), 10);
    EXPECT_EQ(cursor.SelectionEnd(), 99);
    // Counts from the cursor at 99, not from the selection's start, which gives 98.
    cursor.Move(EHexMove::Left, 4, false);
    EXPECT_FALSE(cursor.HasSelection());
    EXPECT_EQ(cursor.SelectionStart(), 98);
    EXPECT_EQ(cursor.SelectionEnd(), 98);

    cursor.MoveTo(20, true);
    // Drops the selection from 20 to 98 and leaves the cursor where it is.
    cursor.EndSelection();
    EXPECT_FALSE(cursor.HasSelection());
    EXPECT_EQ(cursor.Cursor(), 20);
}

TEST(HexCursorTest, MovesAreClampedIntoTheImage) {
    CHexCursor cursor = CursorAt(50);
    EXPECT_TRUE(cursor.MoveTo(-3, false));
    EXPECT_EQ(cursor.Cursor(), 0);
    // The plain move above left the anchor on 0, so extending to the clamped 99 selects the whole
    // image.
    EXPECT_TRUE(cursor.MoveTo(1000, true));
    EXPECT_EQ(cursor.Cursor(), 99);
    EXPECT_EQ(cursor.SelectionStart(), 0);
    EXPECT_FALSE(cursor.MoveTo(99, true)) << "already there";
}

TEST(HexCursorTest, AShorterImageBringsTheCursorBackAndEndsASelectionPastIt) {
    struct SCase {
        int anchor;
        int cursor;
        int size;
        int expectedCursor;
        bool selection;
    };
    // With 50 bytes the last address is 49, so a cursor on 80 goes there. An anchor on 10 survives
    // and the selection becomes 10 to 49; an anchor on 60 is gone, which ends the selection. With
    // no bytes left the cursor rests on 0.
    const SCase cases[] = {
        {10, 80, 50, 49, true},  // the anchor is still in the image
        {60, 80, 50, 49, false}, // the anchor is past its end
        {10, 20, 50, 20, true},  // both in it: nothing changes
        {10, 20, 0, 0, false},
    };
    for (const SCase& c : cases) {
        CHexCursor cursor = CursorAt(c.anchor);
        cursor.MoveTo(c.cursor, true);
        cursor.SetSize(c.size);
        EXPECT_EQ(cursor.Cursor(), c.expectedCursor) << c.anchor << " " << c.cursor;
        EXPECT_EQ(cursor.HasSelection(), c.selection) << c.anchor << " " << c.cursor;
        if (c.selection) {
            EXPECT_EQ(cursor.SelectionStart(), c.anchor);
        }
    }
}

} // namespace

// SPDX-License-Identifier: MIT
#pragma once

// What a key does to the hex view's cursor, as Okteta and GHex have it.
enum class EHexMove { Left, Right, Up, Down, PageUp, PageDown, RowStart, RowEnd, Start, End };

// The hex view's cursor over an image of rows of 16 bytes: the byte it is on,
// the column it is in, and the selection from an anchor to it. The cursor
// stays on a byte of the image (on 0 in an empty one).
class CHexCursor {
public:
    // The image's new size: the cursor moves back onto its last byte, and a
    // selection that began past it ends.
    void SetSize(int size);

    int Cursor() const { return m_nCursor; }
    bool HasSelection() const { return m_nAnchor >= 0; }
    // The first and last address selected (the cursor's byte alone when
    // nothing is selected).
    int SelectionStart() const;
    int SelectionEnd() const;
    void EndSelection() { m_nAnchor = -1; }

    // True while the cursor is in the ASCII column, false in the hex column.
    bool InAscii() const { return m_bAscii; }
    void SetAscii(bool ascii) { m_bAscii = ascii; }

    // The cursor on `address`, clamped to the image; the selection goes on
    // from where the cursor was when `extend`, and ends otherwise. True when
    // the cursor is on another byte.
    bool MoveTo(int address, bool extend);
    // Where `move` takes the cursor; a page is `pageRows` rows. Up and down
    // stay in the first and last row; a page past either end goes to the
    // same column in that row.
    int Target(EHexMove move, int pageRows) const;
    bool Move(EHexMove move, int pageRows, bool extend);

private:
    int m_nSize = 0;
    int m_nCursor = 0;
    // The other end of the selection, or -1 when nothing is selected.
    int m_nAnchor = -1;
    bool m_bAscii = false;
};

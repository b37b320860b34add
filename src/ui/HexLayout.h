// SPDX-License-Identifier: MIT
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <span>

// `value` in upper-case hex, `digits` wide with leading zeros, as the view
// and the list of differences show addresses and bytes.
QString UpperHex(int value, int digits);

// Where a point of the hex view falls: the byte and the column it is in.
struct SHexHit {
    int nAddress;
    bool bAscii;
};

// The hex view's geometry, in pixels, from the font's numbers alone: rows of
// 16 bytes, each its address, the bytes in hex (a gap after the eighth, as
// hexdump -C has it) and the same bytes as ASCII. The x of a cell is in the
// content, before the horizontal scroll; the y of a row is in the viewport,
// whose first row is the vertical scroll's value.
class CHexLayout {
public:
    static constexpr int kRowBytes = 16;
    static constexpr int kGroupBytes = 8;
    // Images past this size need a fifth hex digit in their addresses.
    static constexpr int kFourDigitLimit = 0x10000;

    CHexLayout();

    // The font's width of a digit, its height and its ascent. Each line is
    // two pixels taller than the font, its text one pixel below the top.
    void SetFontMetrics(int charWidth, int fontHeight, int fontAscent);
    // The image's size in bytes: the rows and the address's digits.
    void SetSize(int size);

    // 4 up to 64 KiB, 5 above.
    static int AddressDigits(int size);
    static int RowCount(int size);
    int AddressDigits() const { return AddressDigits(m_nSize); }
    int RowCount() const { return RowCount(m_nSize); }

    int CharWidth() const { return m_nCharWidth; }
    int LineHeight() const { return m_nLineHeight; }
    // The baseline of a line's text, from the line's top.
    int Baseline() const { return m_nBaseline; }
    // The address's x, and the margin left of it and right of the ASCII column.
    int Margin() const { return m_nCharWidth / 2; }
    int HexCellX(int column) const;
    int AsciiCellX(int column) const;
    int CellWidth(bool ascii) const { return (ascii ? 1 : 2) * m_nCharWidth; }
    // The line between the hex and the ASCII column.
    int SeparatorX() const;
    // The whole row's width.
    int ContentWidth() const { return m_nContentWidth; }

    // The rows a viewport `height` high shows whole (at least one, for the
    // scroll's page), and with the last maybe in part.
    int FullRowCount(int height) const;
    int FirstVisibleRow(int scroll) const;
    int VisibleRowCount(int scroll, int height) const;
    // The largest vertical scroll: the last row at the viewport's bottom.
    int ScrollMaximum(int height) const;
    // The vertical scroll that brings `row` into sight, the least way from
    // `scroll`; the horizontal one for the cell of `address`.
    int ScrollToRow(int row, int scroll, int height) const;
    int ScrollToCell(int address, bool ascii, int scrollX, int width) const;

    // The byte under viewport point `pos`, clamped to the nearest byte, with
    // the column it is in; the gap between the columns belongs to the ASCII
    // column from a character before it.
    SHexHit HitTest(const QPoint& pos, int scroll, int scrollX) const;
    // Where the byte at `address` is drawn in the viewport; empty when it is
    // past the image or its row out of sight.
    QRect CellRect(int address, bool ascii, int scroll, int scrollX, int height) const;

    // The text of the row of `bytes` that holds `address`, as the view shows
    // it: "0010  A0 FF 12 ...  |..ab...|".
    static QString RowText(std::span<const uint8_t> bytes, int address);
    // The character the ASCII column shows for `byte`: itself when it is
    // printable, '.' for any other.
    static char AsciiOf(uint8_t byte);

private:
    void Place();

    int m_nSize = 0;
    int m_nCharWidth = 8;
    int m_nLineHeight = 16;
    int m_nBaseline = 12;
    int m_nHexX = 0;
    int m_nAsciiX = 0;
    int m_nContentWidth = 0;
};

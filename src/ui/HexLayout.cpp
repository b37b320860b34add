// SPDX-License-Identifier: MIT
#include "ui/HexLayout.h"

#include <algorithm>

// Computes where the hex view's parts lie and builds the text of its rows. The constructor,
// SetFontMetrics and SetSize end in Place, which stores the column positions that drawing,
// scrolling and hit testing then share. Vertical scroll values count rows while horizontal ones
// count pixels, so the two are not interchangeable.
QString UpperHex(int value, int digits) {
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

CHexLayout::CHexLayout() {
    Place();
}

void CHexLayout::SetFontMetrics(int charWidth, int fontHeight, int fontAscent) {
    m_nCharWidth = std::max(1, charWidth);
    m_nLineHeight = fontHeight + 2;
    m_nBaseline = fontAscent + 1;
    Place();
}

void CHexLayout::SetSize(int size) {
    m_nSize = size;
    Place();
}

void CHexLayout::Place() {
    // The order matters: HexCellX reads m_nHexX, and AsciiCellX reads m_nAsciiX. With 8 pixel
    // characters and 4 digits, the hex column starts at 4 + 6 * 8 = 52, the ASCII column at 420 +
    // 32 = 452, and the width is 580 + 4 = 584.
    m_nHexX = Margin() + (AddressDigits() + 2) * m_nCharWidth;
    // Two characters between the columns, as after the hex column of hexdump -C.
    m_nAsciiX = HexCellX(kRowBytes - 1) + 4 * m_nCharWidth;
    m_nContentWidth = AsciiCellX(kRowBytes) + Margin();
}

int CHexLayout::AddressDigits(int size) {
    // An image of exactly 0x10000 bytes still needs four digits, as its last address is FFFF.
    return size > kFourDigitLimit ? 5 : 4;
}

int CHexLayout::RowCount(int size) {
    // Rounds up, so 17 bytes take 2 rows and an empty image none.
    return (size + kRowBytes - 1) / kRowBytes;
}

int CHexLayout::HexCellX(int column) const {
    // A byte takes three characters, two digits and a space; from column 8 on, one more makes the
    // gap between the groups.
    return m_nHexX + (column * 3 + (column >= kGroupBytes ? 1 : 0)) * m_nCharWidth;
}

int CHexLayout::AsciiCellX(int column) const {
    return m_nAsciiX + column * m_nCharWidth;
}

int CHexLayout::SeparatorX() const {
    return m_nAsciiX - 2 * m_nCharWidth + m_nCharWidth / 2;
}

int CHexLayout::FullRowCount(int height) const {
    return std::max(1, height / m_nLineHeight);
}

int CHexLayout::FirstVisibleRow(int scroll) const {
    return std::clamp(scroll, 0, std::max(0, RowCount() - 1));
}

int CHexLayout::VisibleRowCount(int scroll, int height) const {
    // Rounds up to count a row cut off at the bottom: 100 pixels with lines of 16 give 7, where
    // FullRowCount gives 6.
    const int inSight = (height + m_nLineHeight - 1) / m_nLineHeight;
    return std::clamp(RowCount() - FirstVisibleRow(scroll), 0, inSight);
}

int CHexLayout::ScrollMaximum(int height) const {
    return std::max(0, RowCount() - FullRowCount(height));
}

int CHexLayout::ScrollToRow(int row, int scroll, int height) const {
    const int fullRows = FullRowCount(height);
    if (row < scroll) {
        return row;
    }
    if (row >= scroll + fullRows) {
        // Puts the row last among the whole ones: with 10 full rows, row 12 needs scroll 3, which
        // shows rows 3 to 12.
        return row - fullRows + 1;
    }
    return scroll;
}

int CHexLayout::ScrollToCell(int address, bool ascii, int scrollX, int width) const {
    const int column = address % kRowBytes;
    const int left = ascii ? AsciiCellX(column) : HexCellX(column);
    const int right = left + CellWidth(ascii);
    if (left < scrollX) {
        return left;
    }
    if (right > scrollX + width) {
        return right - width;
    }
    return scrollX;
}

SHexHit CHexLayout::HitTest(const QPoint& pos, int scroll, int scrollX) const {
    const int x = pos.x() + scrollX;
    const int row = std::clamp(FirstVisibleRow(scroll) + pos.y() / m_nLineHeight, 0,
                               std::max(0, RowCount() - 1));
    int column = 0;
    const bool bAscii = x >= m_nAsciiX - m_nCharWidth;
    for (int c = 1; c < kRowBytes; ++c) {
        // In the hex column the border between two bytes lies half a character before the right
        // one, so a click in the space goes to the nearer byte.
        const int left = bAscii ? AsciiCellX(c) : HexCellX(c) - m_nCharWidth / 2;
        if (x >= left) {
            column = c;
        }
    }
    // A point beyond the end of a short last row falls on the image's last byte; in an empty image
    // the address is 0.
    return {std::min(row * kRowBytes + column, std::max(0, m_nSize - 1)), bAscii};
}

QRect CHexLayout::CellRect(int address, bool ascii, int scroll, int scrollX, int height) const {
    const int row = address / kRowBytes - FirstVisibleRow(scroll);
    if (address < 0 || address >= m_nSize || row < 0 || row >= VisibleRowCount(scroll, height)) {
        return {};
    }
    const int column = address % kRowBytes;
    const int x = (ascii ? AsciiCellX(column) : HexCellX(column)) - scrollX;
    return {x, row * m_nLineHeight, CellWidth(ascii), m_nLineHeight};
}

QString CHexLayout::RowText(std::span<const uint8_t> bytes, int address) {
    const int size = static_cast<int>(bytes.size());
    // Rounds down to the row's start, so address 0x1A gives the row at 0x10.
    const int start = address - address % kRowBytes;
    QString text = UpperHex(start, AddressDigits(size)) + QStringLiteral(" ");
    QString ascii;
    for (int i = start; i < start + kRowBytes; ++i) {
        text += i % kRowBytes == kGroupBytes ? QStringLiteral("  ") : QStringLiteral(" ");
        if (i < size) {
            const uint8_t byte = bytes[static_cast<size_t>(i)];
            text += UpperHex(byte, 2);
            ascii += QLatin1Char(AsciiOf(byte));
        } else {
            // Blanks stand in for missing bytes so that the ASCII part of a short row starts in
            // the same place as in a full one.
            text += QStringLiteral("  ");
        }
    }
    return text + QStringLiteral("  |") + ascii + QStringLiteral("|");
}

char CHexLayout::AsciiOf(uint8_t byte) {
    return byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
}

// SPDX-License-Identifier: MIT
#include "ui/HexCursor.h"

#include "ui/HexLayout.h"

#include <algorithm>

// Keeps a cursor and a selection anchor on an image of m_nSize bytes. Move asks Target for an
// address and gives it to MoveTo, which clamps it and sets or drops the anchor. Both rely on the
// stored size, so SetSize has to follow a change of the image. The selection includes both its
// ends, and the anchor may lie on either side of the cursor.
void CHexCursor::SetSize(int size) {
    m_nSize = size;
    if (m_nAnchor >= size) {
        m_nAnchor = -1;
    }
    m_nCursor = std::clamp(m_nCursor, 0, std::max(0, size - 1));
}

int CHexCursor::SelectionStart() const {
    return m_nAnchor < 0 ? m_nCursor : std::min(m_nAnchor, m_nCursor);
}

int CHexCursor::SelectionEnd() const {
    return m_nAnchor < 0 ? m_nCursor : std::max(m_nAnchor, m_nCursor);
}

bool CHexCursor::MoveTo(int address, bool extend) {
    const int target = std::clamp(address, 0, std::max(0, m_nSize - 1));
    if (extend) {
        // Just the first extending move sets the anchor; later ones keep it, so the selection
        // grows and shrinks from the same byte.
        if (m_nAnchor < 0) {
            m_nAnchor = m_nCursor;
        }
    } else {
        m_nAnchor = -1;
    }
    const bool bMoved = target != m_nCursor;
    m_nCursor = target;
    return bMoved;
}

int CHexCursor::Target(EHexMove move, int pageRows) const {
    constexpr int kRowBytes = CHexLayout::kRowBytes;
    if (m_nSize == 0) {
        return 0;
    }
    const int last = m_nSize - 1;
    const int column = m_nCursor % kRowBytes;
    const int page = pageRows * kRowBytes;
    switch (move) {
    case EHexMove::Left:
        return std::max(0, m_nCursor - 1);
    case EHexMove::Right:
        return std::min(last, m_nCursor + 1);
    case EHexMove::Up:
        return m_nCursor >= kRowBytes ? m_nCursor - kRowBytes : m_nCursor;
    case EHexMove::Down:
        return m_nCursor + kRowBytes <= last ? m_nCursor + kRowBytes : m_nCursor;
    case EHexMove::PageUp:
        return m_nCursor >= page ? m_nCursor - page : column;
    case EHexMove::PageDown:
        // With 40 bytes, the cursor on 20 and a page of 32, 52 is past the end, so the column (4)
        // is kept in the last row: 32 + 4 = 36. Column 12 would give 44, cut to 39.
        return m_nCursor + page <= last ? m_nCursor + page
                                        : std::min(last, (last / kRowBytes) * kRowBytes + column);
    case EHexMove::RowStart:
        return m_nCursor - column;
    case EHexMove::RowEnd:
        return std::min(last, m_nCursor - column + kRowBytes - 1);
    case EHexMove::Start:
        return 0;
    case EHexMove::End:
        return last;
    }
    return m_nCursor;
}

bool CHexCursor::Move(EHexMove move, int pageRows, bool extend) {
    return MoveTo(Target(move, pageRows), extend);
}

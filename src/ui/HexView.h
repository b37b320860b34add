// SPDX-License-Identifier: MIT
#pragma once

#include "core/ImageEdits.h"
#include "ui/HexCursor.h"
#include "ui/HexLayout.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// The image as a hex editor shows it: rows of 16 bytes, each row its address,
// the bytes in hex and the same bytes as ASCII. Painted row by row, only the
// rows in sight, so the largest chip's image scrolls as fast as the smallest.
// The view edits nothing itself: it reports each byte the user types, and
// the undo and redo keys, and its owner changes the image.
class CHexView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CHexView(QWidget* parent = nullptr);

    // The bytes shown, not owned (the caller keeps them alive and calls
    // SetBytes again when they move or change size); `supplied[i]` true where
    // a file gave byte i (may be shorter than bytes: the rest is padding,
    // 0xFF no file gave, drawn differently); rows of 16 with addresses (4 hex
    // digits up to 64 KiB, 5 above).
    void SetBytes(std::span<const uint8_t> bytes, std::vector<bool> supplied);
    // Which bytes, at their address as shown, are edits, drawn apart from
    // the rest (none without).
    void SetEditedTest(std::function<bool(int, uint8_t)> edited);
    // Bytes to highlight as differences (addresses), cleared by an empty vector.
    void SetHighlights(std::vector<int> addresses);
    // Cursor there, scrolled into view; the selection ends.
    void GoTo(int address);
    int Cursor() const;
    // Repaint after the caller changed bytes itself.
    void BytesChanged();
    // Ends a byte typed halfway (its first hex digit only): the next digit
    // begins a new byte. For an image replaced under the cursor.
    void EndTyping();

    int Size() const { return static_cast<int>(m_bytes.size()); }
    // True while the cursor is in the ASCII column, false in the hex column.
    bool InAsciiColumn() const { return m_cursor.InAscii(); }
    // The first and last address selected (the cursor's byte alone when
    // nothing is selected).
    int SelectionStart() const;
    int SelectionEnd() const;
    // True once a selection was begun (Shift with a move, a drag, Select).
    bool HasSelection() const { return m_cursor.HasSelection(); }
    // The bytes shown.
    std::span<const uint8_t> Bytes() const { return m_bytes; }
    void Select(int first, int last);

    // Where the byte at `address` is drawn in the viewport, in its hex or its
    // ASCII column; empty when its row is out of sight.
    QRect CellRect(int address, bool ascii) const;
    // The text of the row holding `address`, as the view shows it:
    // "0010  A0 FF 12 ...  |..ab...|".
    QString RowText(int address) const;
    // The first row in sight (its index, address / 16) and how many rows the
    // viewport shows, the last maybe in part.
    int FirstVisibleRow() const;
    int VisibleRowCount() const;
    // "Address 0x0123, byte 0x5A": where the cursor is, for screen readers.
    QString CursorText() const;

    // The bytes that "A0 FF 12", "a0ff12" or "0xA0 0xFF" stand for, or an
    // empty array with `error` saying what is wrong with `text`.
    static QByteArray ParseHexBytes(const QString& text, QString& error);
    // The address that "1A0" or "0x1A0" stands for in an image of `size`
    // bytes, or -1 with `error` saying why there is none.
    static int ParseAddress(const QString& text, int size, QString& error);

    // Looks for `pattern` from address `from` to the end, then from the
    // start; selects what it finds, the cursor on its first byte. False when
    // the image does not hold it; `wrapped` when it was found only after
    // going on from the start.
    bool Find(const QByteArray& pattern, int from, bool& wrapped);

public slots:
    // "Find" (Ctrl+F): asks for hex bytes or text, then finds them.
    void OnFind();
    // "Find next" (F3): the last pattern again, or asks for one.
    void OnFindNext();
    // "Go to address" (Ctrl+G).
    void OnGoTo();
    // The selection to the clipboard as hex ("A0 FF 12", Ctrl+C) or as text
    // (printable ASCII, '.' for any other byte, Ctrl+Shift+C).
    void OnCopyHex();
    void OnCopyText();

signals:
    // The user typed a new value for the byte at `address` (overwrite mode,
    // in the hex column a nibble at a time, which `eJoin` tells, in the
    // ASCII column a character). The view does NOT write into the bytes
    // itself: the owner applies the change and calls BytesChanged().
    void ByteEdited(int address, uint8_t value, EEditJoin eJoin);
    // Ctrl+Z, and Ctrl+Shift+Z or Ctrl+Y, in the view: the owner undoes or
    // redoes, then calls EndTyping().
    void UndoRequested();
    void RedoRequested();
    void CursorMoved(int address);
    // The selection began, changed or ended.
    void SelectionChanged();
    // A word for the user about what find did ("Not found", the search went
    // round to the start); empty when there is nothing to say.
    void Notice(const QString& text);

protected:
    QSize viewportSizeHint() const override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // The metrics of the font, for the columns' places.
    void Measure();
    void UpdateScrollBars();
    int AddressDigits() const;
    // Moves the cursor, extending the selection when `extend`, and scrolls it
    // into view.
    void MoveCursor(int address, bool extend);
    // After the cursor or the selection changed: scrolls the cursor into view
    // and tells where it is when it is on another byte (`bMoved`).
    void ShowCursor(bool bMoved);
    // The bytes selected (the cursor's alone without a selection).
    QByteArray SelectedBytes() const;
    // The selection to the clipboard as `text`, and as its bytes for a paste here.
    void CopySelection(const QString& text);
    // Emits SelectionChanged when the selection is not the one told last.
    void ReportSelection();
    void EnsureCursorVisible();
    // A key that moves the cursor; false for any other.
    bool MoveByKey(const QKeyEvent& event);
    // A key that runs one of the view's commands; false for any other.
    bool RunCommandKey(const QKeyEvent& event);
    // A character typed over the cursor's byte; false when it is not one the
    // cursor's column takes.
    bool TypeCharacter(const QString& text);
    void PushEdit(int address, uint8_t value, EEditJoin eJoin);
    void ReportCursor();
    // Finds the last pattern from `from` and tells the user what came of it.
    void FindAndTell(int from);

    std::span<const uint8_t> m_bytes;
    std::vector<bool> m_supplied;
    std::function<bool(int, uint8_t)> m_edited;
    // Sorted, for a binary search while painting.
    std::vector<int> m_highlights;
    CHexCursor m_cursor;
    // The selection told last: whether there is one, its first and last byte.
    std::array<int, 3> m_shownSelection{0, 0, 0};
    // After the first nibble of a byte typed in hex, its value; -1 otherwise.
    int m_nHalfTyped = -1;
    bool m_bDragging = false;
    QByteArray m_lastPattern;
    bool m_bLastWasText = false;
    CHexLayout m_layout;
};

// SPDX-License-Identifier: MIT
#include "ui/HexView.h"

#include "ui/HexAccessible.h"
#include "ui/HexText.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>

namespace {

// Shows an image's bytes in rows, as hex and as characters, and turns keys and mouse into cursor
// moves, selections, edits, searches and copies. The layout maps addresses to pixels and back,
// while the cursor object holds the position, the selection and which column takes the typing.
// Cursor moves end in ShowCursor, which drops a half-typed byte, scrolls, repaints and then tells
// listeners. Typing never writes the bytes here: it goes out as ByteEdited, and new contents come
// in through SetBytes. All positions are image addresses, and a selection includes both its ends.
constexpr int kRowBytes = CHexLayout::kRowBytes;

// The move of a key that moves the cursor.
std::optional<EHexMove> MoveOfKey(const QKeyEvent& event) {
    // Control matters only for Home and End; Ctrl+Left, for one, still moves as Left does. Shift
    // is left to MoveByKey, which reads it as extending the selection.
    const bool bControl = (event.modifiers() & Qt::ControlModifier) != 0;
    switch (event.key()) {
    case Qt::Key_Left:
        return EHexMove::Left;
    case Qt::Key_Right:
        return EHexMove::Right;
    case Qt::Key_Up:
        return EHexMove::Up;
    case Qt::Key_Down:
        return EHexMove::Down;
    case Qt::Key_PageUp:
        return EHexMove::PageUp;
    case Qt::Key_PageDown:
        return EHexMove::PageDown;
    case Qt::Key_Home:
        return bControl ? EHexMove::Start : EHexMove::RowStart;
    case Qt::Key_End:
        return bControl ? EHexMove::End : EHexMove::RowEnd;
    default:
        return std::nullopt;
    }
}

// The view's commands by their keys, whichever widget of the window has the
// focus; the window's menu shows the same keys.
enum class ECommand { None, CopyHex, CopyText, Find, FindNext, GoTo, Undo, Redo };

// Event() asks this to claim a key ahead of the menu and RunCommandKey asks it to act, so a key
// added here is both claimed and recognised.
ECommand CommandOfKey(const QKeyEvent& event) {
    // The mask drops other modifiers, such as the keypad's, before the exact comparisons below.
    // These are equalities, not bit tests, so Ctrl+Alt+F is no command and Ctrl+Shift+C does not
    // count as Ctrl+C.
    const Qt::KeyboardModifiers modifiers =
        event.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    const bool bControl = modifiers == Qt::ControlModifier;
    const bool bControlShift = modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
    switch (event.key()) {
    case Qt::Key_C:
        return bControl ? ECommand::CopyHex : bControlShift ? ECommand::CopyText : ECommand::None;
    case Qt::Key_F:
        return bControl ? ECommand::Find : ECommand::None;
    case Qt::Key_F3:
        return modifiers == Qt::NoModifier ? ECommand::FindNext : ECommand::None;
    case Qt::Key_G:
        return bControl ? ECommand::GoTo : ECommand::None;
    case Qt::Key_Z:
        return bControl ? ECommand::Undo : bControlShift ? ECommand::Redo : ECommand::None;
    case Qt::Key_Y:
        return bControl ? ECommand::Redo : ECommand::None;
    default:
        return ECommand::None;
    }
}

// A small dialog of one line to type in, which keeps itself open and says
// what is wrong while `check` refuses the text.
class CLineDialog : public QDialog {
public:
    CLineDialog(QWidget* parent, const QString& title, const QString& label, const QString& button)
        : QDialog(parent) {
        setWindowTitle(title);
        auto* layout = new QVBoxLayout(this);
        auto* form = new QFormLayout;
        m_pLine = new QLineEdit(this);
        m_pLine->setObjectName(QStringLiteral("line"));
        form->addRow(label, m_pLine);
        layout->addLayout(form);
        // An empty slot between the line and the error, which a caller fills through Extra();
        // OnFind puts its two radio buttons there.
        m_pExtra = new QVBoxLayout;
        layout->addLayout(m_pExtra);
        m_pError = new QLabel(this);
        m_pError->setObjectName(QStringLiteral("error"));
        m_pError->setWordWrap(true);
        // Hidden until the first refusal, so the dialog opens without a gap for the message.
        m_pError->hide();
        layout->addWidget(m_pError);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Ok)->setText(button);
        layout->addWidget(buttons);
        // OK goes to OnOk rather than straight to accept(), so the check can keep the dialog open;
        // Cancel closes it without running the check.
        connect(buttons, &QDialogButtonBox::accepted, this, &CLineDialog::OnOk);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    }

    QLineEdit& Line() { return *m_pLine; }
    QVBoxLayout& Extra() { return *m_pExtra; }
    // Returns the refusal of the text, or an empty text to close the dialog.
    void SetCheck(std::function<QString()> check) { m_check = std::move(check); }

private:
    // Runs the check afresh on each OK. The check may also store what it parsed, as OnFind and
    // OnGoTo do, so after an accepted exec() their variables hold the value of the text that
    // passed.
    void OnOk() {
        // Without a check the text counts as accepted, since calling an empty std::function would
        // throw.
        const QString error = m_check ? m_check() : QString();
        if (error.isEmpty()) {
            accept();
            return;
        }
        m_pError->setText(error);
        m_pError->show();
        // Focus returns to the line with its text selected, so the next key typed replaces the
        // refused text.
        m_pLine->setFocus();
        m_pLine->selectAll();
    }

    QLineEdit* m_pLine = nullptr;
    QVBoxLayout* m_pExtra = nullptr;
    QLabel* m_pError = nullptr;
    std::function<QString()> m_check;
};

} // namespace

CHexView::CHexView(QWidget* parent) : QAbstractScrollArea(parent) {
    // A static local is initialised once per process, so the accessibility factory is installed
    // with the first view and not again for each further one.
    static const bool bInstalled = [] {
        QAccessible::installFactory(HexViewAccessibleFactory);
        return true;
    }();
    static_cast<void>(bInstalled);
    setObjectName(QStringLiteral("hexView"));
    setAccessibleName(QStringLiteral("Image bytes"));
    setFocusPolicy(Qt::StrongFocus);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    viewport()->setCursor(Qt::IBeamCursor);
    // Wide enough for the whole rows when the window first opens.
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContentsOnFirstShow);
    // The scroll ranges are computed from the character sizes, so measuring has to come first, and
    // after setFont above.
    Measure();
    UpdateScrollBars();
}

// Takes a new image or a changed one. The span does not own its bytes, so the caller keeps them
// alive for as long as the view shows them.
void CHexView::SetBytes(std::span<const uint8_t> bytes, std::vector<bool> supplied) {
    m_bytes = bytes;
    m_supplied = std::move(supplied);
    // Remembered before SetSize, which may have to move the cursor to fit a smaller image; the
    // comparison below then tells whether it did.
    const int cursor = m_cursor.Cursor();
    m_cursor.SetSize(Size());
    m_layout.SetSize(Size());
    UpdateScrollBars();
    // When the cursor stays put, ShowCursor is skipped, so the view does not scroll and a
    // half-typed byte stays half typed. An owner can therefore pass new bytes between the two
    // digits of one byte.
    if (cursor != m_cursor.Cursor()) {
        ShowCursor(true);
    }
    ReportSelection();
    BytesChanged();
}

// Painting calls the test for the visible bytes that are neither selected nor highlighted, with
// the address and its current value, so it has to be quick. An empty function marks nothing as
// edited.
void CHexView::SetEditedTest(std::function<bool(int, uint8_t)> edited) {
    m_edited = std::move(edited);
    viewport()->update();
}

void CHexView::SetHighlights(std::vector<int> addresses) {
    // paintEvent looks addresses up with a binary search, which needs them sorted. Duplicates go
    // too: 5, 2, 5 becomes 2, 5.
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    m_highlights = std::move(addresses);
    viewport()->update();
}

void CHexView::GoTo(int address) {
    MoveCursor(address, false);
}

int CHexView::Cursor() const {
    return m_cursor.Cursor();
}

void CHexView::EndTyping() {
    // Takes back nothing: the first digit has already gone out as an edit. The next hex digit
    // simply counts as a first one again, instead of completing the byte.
    m_nHalfTyped = -1;
    viewport()->update();
}

void CHexView::BytesChanged() {
    viewport()->update();
    // Building the event is worthwhile only while an assistive tool is listening.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::VisibleDataChanged);
        QAccessible::updateAccessibility(&event);
    }
}

int CHexView::SelectionStart() const {
    return m_cursor.SelectionStart();
}

int CHexView::SelectionEnd() const {
    return m_cursor.SelectionEnd();
}

// The first move drops any old selection and sets the fixed end, the second extends to `last`,
// where the cursor stays. The order of the arguments thus decides the cursor's end, and `first`
// may be the higher address. Listeners can be told of both moves.
void CHexView::Select(int first, int last) {
    MoveCursor(first, false);
    MoveCursor(last, true);
}

int CHexView::AddressDigits() const {
    return m_layout.AddressDigits();
}

void CHexView::Measure() {
    const QFontMetrics metrics(font());
    // One width, that of "0", serves for every character, which is why the view uses a fixed-pitch
    // font.
    m_layout.SetFontMetrics(metrics.horizontalAdvance(QLatin1Char('0')), metrics.height(),
                            metrics.ascent());
}

QSize CHexView::viewportSizeHint() const {
    // The full row width by 24 lines; the size policy set in the constructor uses it when the view
    // is first shown.
    return {m_layout.ContentWidth(), 24 * m_layout.LineHeight()};
}

// Needed whenever the image's size, the font or the viewport changes. The vertical bar steps by
// rows, the horizontal one by pixels, with one character as its single step.
void CHexView::UpdateScrollBars() {
    const int height = viewport()->height();
    verticalScrollBar()->setRange(0, m_layout.ScrollMaximum(height));
    verticalScrollBar()->setPageStep(m_layout.FullRowCount(height));
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setRange(0, std::max(0, m_layout.ContentWidth() - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(m_layout.CharWidth());
}

int CHexView::FirstVisibleRow() const {
    return m_layout.FirstVisibleRow(verticalScrollBar()->value());
}

int CHexView::VisibleRowCount() const {
    return m_layout.VisibleRowCount(verticalScrollBar()->value(), viewport()->height());
}

QRect CHexView::CellRect(int address, bool ascii) const {
    return m_layout.CellRect(address, ascii, verticalScrollBar()->value(),
                             horizontalScrollBar()->value(), viewport()->height());
}

QString CHexView::RowText(int address) const {
    return CHexLayout::RowText(m_bytes, address);
}

QString CHexView::CursorText() const {
    // An empty image has no byte under the cursor, so the lookup below must not be reached.
    if (Size() == 0) {
        return QStringLiteral("The image is empty");
    }
    return QStringLiteral("Address 0x%1, byte 0x%2")
        .arg(UpperHex(Cursor(), AddressDigits()),
             UpperHex(m_bytes[static_cast<size_t>(Cursor())], 2));
}

void CHexView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QPalette& colours = palette();
    painter.fillRect(event->rect(), colours.color(QPalette::Base));
    painter.setFont(font());
    const QColor text = colours.color(QPalette::Text);
    const QColor base = colours.color(QPalette::Base);
    // Padding: grey on a faint grey, so the bytes a file gave stand out.
    const QColor paddingText = colours.color(QPalette::Disabled, QPalette::Text);
    // Nine parts background and one part text, so the tint follows the theme: white with black
    // text gives 0.9 in each channel, a light grey.
    const QColor paddingBack = QColor::fromRgbF(base.redF() * 0.9f + text.redF() * 0.1f,
                                                base.greenF() * 0.9f + text.greenF() * 0.1f,
                                                base.blueF() * 0.9f + text.blueF() * 0.1f);
    const QColor differenceBack(0xD0, 0x20, 0x20);
    const QColor differenceText(Qt::white);
    // Edited: black on amber, whatever the theme, apart from padding and differences.
    const QColor editedBack(0xFF, 0xD0, 0x60);
    const QColor editedText(Qt::black);
    const QColor selectionBack = colours.color(QPalette::Highlight);
    const QColor selectionText = colours.color(QPalette::HighlightedText);
    const int scrollX = horizontalScrollBar()->value();
    const int first = FirstVisibleRow();
    const int rows = VisibleRowCount();
    const int lineHeight = m_layout.LineHeight();
    const int charWidth = m_layout.CharWidth();
    const int baseline = m_layout.Baseline();
    const int fromRow = std::max(0, event->rect().top() / lineHeight);
    const int toRow = std::min(rows, event->rect().bottom() / lineHeight + 1);
    const bool bSelection = m_cursor.HasSelection();
    const bool bAscii = m_cursor.InAscii();
    const int selectionStart = SelectionStart();
    const int selectionEnd = SelectionEnd();
    const int digits = AddressDigits();
    const int separatorX = m_layout.SeparatorX() - scrollX;
    painter.setPen(colours.color(QPalette::Mid));
    painter.drawLine(separatorX, event->rect().top(), separatorX, event->rect().bottom());
    for (int i = fromRow; i < toRow; ++i) {
        const int row = first + i;
        const int y = i * lineHeight;
        painter.setPen(colours.color(QPalette::PlaceholderText));
        painter.drawText(m_layout.Margin() - scrollX, y + baseline,
                         UpperHex(row * kRowBytes, digits));
        for (int column = 0; column < kRowBytes; ++column) {
            const int address = row * kRowBytes + column;
            // The last row may be partly filled; its remaining cells keep the plain background.
            if (address >= Size()) {
                break;
            }
            const uint8_t byte = m_bytes[static_cast<size_t>(address)];
            // The supplied flags may be fewer than the bytes; an address past their end counts as
            // padding.
            const bool bSupplied =
                static_cast<size_t>(address) < m_supplied.size() && m_supplied[address];
            // A default QColor is invalid, which below means that nothing is filled behind the
            // byte.
            QColor back;
            QColor fore = text;
            // The first match wins: selection, then difference, then edited, then padding. A
            // selected byte that also differs therefore shows only as selected.
            if (bSelection && address >= selectionStart && address <= selectionEnd) {
                back = selectionBack;
                fore = selectionText;
            } else if (std::binary_search(m_highlights.begin(), m_highlights.end(), address)) {
                back = differenceBack;
                fore = differenceText;
            } else if (m_edited && m_edited(address, byte)) {
                back = editedBack;
                fore = editedText;
            } else if (!bSupplied) {
                back = paddingBack;
                fore = paddingText;
            }
            const QRect hexCell(m_layout.HexCellX(column) - scrollX, y, 2 * charWidth, lineHeight);
            const QRect asciiCell(m_layout.AsciiCellX(column) - scrollX, y, charWidth, lineHeight);
            QColor hexBack = back;
            QColor hexFore = fore;
            QColor asciiBack = back;
            QColor asciiFore = fore;
            // The cursor: a solid block in the column that takes the typing, a
            // frame in the other; after the first of a byte's two nibbles,
            // the block covers the second.
            const bool bCursor = address == Cursor();
            const bool bHalfTyped = bCursor && !bAscii && m_nHalfTyped >= 0;
            // Text and background colours swap places in the active column, overriding the colour
            // chosen above, so the cursor stays visible inside a selection or a highlight.
            if (bCursor && !bHalfTyped) {
                (bAscii ? asciiBack : hexBack) = text;
                (bAscii ? asciiFore : hexFore) = base;
            }
            if (hexBack.isValid()) {
                painter.fillRect(hexCell, hexBack);
            }
            if (asciiBack.isValid()) {
                painter.fillRect(asciiCell, asciiBack);
            }
            if (bCursor) {
                painter.setPen(text);
                // drawRect with a one-pixel pen covers one pixel more than the rectangle's width
                // and height; the adjustment keeps the frame inside its cell.
                painter.drawRect((bAscii ? hexCell : asciiCell).adjusted(0, 0, -1, -1));
            }
            static const char kDigits[] = "0123456789ABCDEF";
            // The high four bits pick the first digit and the low four the second: 0xA0 gives 10
            // and 0, drawn as "A0".
            const QChar pair[2] = {QLatin1Char(kDigits[byte >> 4]),
                                   QLatin1Char(kDigits[byte & 15])};
            painter.setPen(hexFore);
            painter.drawText(hexCell.left(), y + baseline, QString(pair, 2));
            // Drawn over the pair just painted, so the first digit keeps its look and only the
            // second, the one the next key sets, appears inverted.
            if (bHalfTyped) {
                const int second = hexCell.left() + charWidth;
                painter.fillRect(second, y, charWidth, lineHeight, text);
                painter.setPen(base);
                painter.drawText(second, y + baseline, QString(pair[1]));
            }
            painter.setPen(asciiFore);
            painter.drawText(asciiCell.left(), y + baseline,
                             QString(QLatin1Char(CHexLayout::AsciiOf(byte))));
        }
    }
}

void CHexView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void CHexView::scrollContentsBy(int, int) {
    // The distances are not needed, since painting reads both scroll bars afresh. Assistive tools
    // are told because other bytes are now in view.
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::VisibleDataChanged);
        QAccessible::updateAccessibility(&event);
    }
}

bool CHexView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // The window's menu has the same keys; the view, when it has the
        // focus, takes its keys first, and the characters it types.
        auto* key = static_cast<QKeyEvent*>(event);
        const bool bPlain = (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0;
        const bool bCharacter = key->text().size() == 1 && key->text().front().isPrint();
        // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary KeyPress instead of
        // triggering a shortcut. The tests here match what keyPressEvent handles; a key handled
        // there but not claimed here could go to the menu.
        if (CommandOfKey(*key) != ECommand::None || MoveOfKey(*key).has_value() ||
            (bPlain && bCharacter)) {
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        // Tab goes from one column to the other, as in Okteta; Ctrl+Tab
        // leaves the view.
        auto* key = static_cast<QKeyEvent*>(event);
        const bool bControl = (key->modifiers() & Qt::ControlModifier) != 0;
        // Caught here because QWidget::event would use Tab to move the focus before keyPressEvent
        // saw it. Shift+Tab usually arrives as Key_Backtab, so both keys are tested.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            if (bControl) {
                focusNextPrevChild(key->key() == Qt::Key_Tab &&
                                   (key->modifiers() & Qt::ShiftModifier) == 0);
            } else {
                m_cursor.SetAscii(!m_cursor.InAscii());
                // A half-typed byte belongs to the hex column, so switching ends it; the digit
                // already sent stays.
                m_nHalfTyped = -1;
                viewport()->update();
            }
            return true;
        }
    } else if (event->type() == QEvent::FontChange) {
        Measure();
        UpdateScrollBars();
    }
    return QAbstractScrollArea::event(event);
}

void CHexView::keyPressEvent(QKeyEvent* event) {
    // Moves and commands come before characters, and what none of them takes goes to the base
    // class. Ctrl and Alt combinations are never typed as characters.
    if (MoveByKey(*event) || RunCommandKey(*event)) {
        return;
    }
    const bool bPlain = (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0;
    if (bPlain && TypeCharacter(event->text())) {
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

bool CHexView::MoveByKey(const QKeyEvent& event) {
    const std::optional<EHexMove> move = MoveOfKey(event);
    if (!move) {
        return false;
    }
    if (Size() == 0) {
        // The key still counts as handled, so it does not go on to the base class.
        return true;
    }
    const int pageRows = m_layout.FullRowCount(viewport()->height());
    // A page's move scrolls the view a page too, as the cursor goes a page.
    QScrollBar& vertical = *verticalScrollBar();
    if (*move == EHexMove::PageUp) {
        // The scroll bar clamps the value to its range, so a page near either end scrolls only as
        // far as it can. Scrolling comes before the move, so ShowCursor then corrects only what is
        // still out of view.
        vertical.setValue(vertical.value() - pageRows);
    } else if (*move == EHexMove::PageDown) {
        vertical.setValue(vertical.value() + pageRows);
    }
    ShowCursor(m_cursor.Move(*move, pageRows, (event.modifiers() & Qt::ShiftModifier) != 0));
    return true;
}

bool CHexView::RunCommandKey(const QKeyEvent& event) {
    switch (CommandOfKey(event)) {
    case ECommand::CopyHex:
        OnCopyHex();
        return true;
    case ECommand::CopyText:
        OnCopyText();
        return true;
    case ECommand::Find:
        OnFind();
        return true;
    case ECommand::FindNext:
        OnFindNext();
        return true;
    case ECommand::GoTo:
        OnGoTo();
        return true;
    case ECommand::Undo:
        // The view keeps no history of edits; undo and redo are only asked for by signal.
        emit UndoRequested();
        return true;
    case ECommand::Redo:
        emit RedoRequested();
        return true;
    case ECommand::None:
        break;
    }
    return false;
}

// Returns true when the text was taken as an edit. In the character column one key sets a byte; in
// the hex column it takes two digits, each sent as its own edit with a join kind that tells the
// receiver how they belong together.
bool CHexView::TypeCharacter(const QString& text) {
    if (text.size() != 1 || Size() == 0) {
        return false;
    }
    const QChar character = text.front();
    const uint8_t old = m_bytes[static_cast<size_t>(Cursor())];
    if (m_cursor.InAscii()) {
        // Only printable ASCII, 0x20 to 0x7E, is typed into the character column; anything else is
        // left to the base class.
        if (character.unicode() < 0x20 || character.unicode() >= 0x7F) {
            return false;
        }
        PushEdit(Cursor(), static_cast<uint8_t>(character.unicode()), EEditJoin::Alone);
        // Stops at the last byte, so typing on there overwrites that byte and never lengthens the
        // image.
        MoveCursor(std::min(Size() - 1, Cursor() + 1), false);
        return true;
    }
    // The range test has to come first: a Latin-1 character from 0x80 up can be a negative char,
    // for which isxdigit is undefined.
    if (character.unicode() >= 0x80 || isxdigit(character.toLatin1()) == 0) {
        return false;
    }
    const int digit = QString(character).toInt(nullptr, 16);
    if (m_nHalfTyped < 0) {
        // The first digit replaces the high half and keeps the low one: typing A on 0x12 sends
        // 0xA2.
        const auto value = static_cast<uint8_t>((digit << 4) | (old & 0x0F));
        PushEdit(Cursor(), value, EEditJoin::FirstNibble);
        // Holds the whole byte sent while the second digit is awaited, and -1 otherwise. It is set
        // after the signal, so a receiver that calls EndTyping during the edit does not cancel the
        // wait.
        m_nHalfTyped = value;
        return true;
    }
    // The high half comes from the remembered value, not from the image, so it does not depend on
    // what the receiver did with the first edit: 0xA2 followed by F gives 0xAF.
    const auto value = static_cast<uint8_t>((m_nHalfTyped & 0xF0) | digit);
    PushEdit(Cursor(), value, EEditJoin::SecondNibble);
    // ShowCursor resets the half-typed state even when the cursor is already on the last byte, so
    // the next digit starts a new byte.
    MoveCursor(std::min(Size() - 1, Cursor() + 1), false);
    return true;
}

void CHexView::PushEdit(int address, uint8_t value, EEditJoin eJoin) {
    // An edit changes the cursor's byte alone, so a selection ends first, and listeners hear of
    // that before the edit.
    if (m_cursor.HasSelection()) {
        m_cursor.EndSelection();
        viewport()->update();
        ReportSelection();
    }
    emit ByteEdited(address, value, eJoin);
}

void CHexView::MoveCursor(int address, bool extend) {
    ShowCursor(m_cursor.MoveTo(address, extend));
}

void CHexView::ReportSelection() {
    // Compared with what was last reported, so listeners hear only of real changes. The flag is
    // part of it, because a selection can begin or end while both addresses stay the same.
    const std::array<int, 3> shown{m_cursor.HasSelection() ? 1 : 0, SelectionStart(),
                                   SelectionEnd()};
    if (shown != m_shownSelection) {
        m_shownSelection = shown;
        emit SelectionChanged();
    }
}

// The common end of cursor moves. Pass false when the cursor kept its address: the view still
// scrolls to it and ends a half-typed byte, but CursorMoved is not emitted.
void CHexView::ShowCursor(bool bMoved) {
    m_nHalfTyped = -1;
    EnsureCursorVisible();
    viewport()->update();
    if (bMoved) {
        ReportCursor();
    }
    ReportSelection();
}

void CHexView::EnsureCursorVisible() {
    QScrollBar& vertical = *verticalScrollBar();
    vertical.setValue(
        m_layout.ScrollToRow(Cursor() / kRowBytes, vertical.value(), viewport()->height()));
    QScrollBar& horizontal = *horizontalScrollBar();
    horizontal.setValue(m_layout.ScrollToCell(Cursor(), m_cursor.InAscii(), horizontal.value(),
                                              viewport()->width()));
}

void CHexView::ReportCursor() {
    emit CursorMoved(Cursor());
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, CursorText());
        QAccessible::updateAccessibility(&event);
    }
}

void CHexView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const SHexHit hit = m_layout.HitTest(event->position().toPoint(), verticalScrollBar()->value(),
                                         horizontalScrollBar()->value());
    // The column is set before the move, because ShowCursor scrolls sideways to the cursor's cell
    // in the active column.
    m_cursor.SetAscii(hit.bAscii);
    MoveCursor(hit.nAddress, (event->modifiers() & Qt::ShiftModifier) != 0);
    m_bDragging = true;
}

void CHexView::mouseMoveEvent(QMouseEvent* event) {
    // Also ends a drag whose release never reached the view, once a move arrives without the left
    // button.
    if (!m_bDragging || (event->buttons() & Qt::LeftButton) == 0) {
        m_bDragging = false;
        return;
    }
    const int address = m_layout
                            .HitTest(event->position().toPoint(), verticalScrollBar()->value(),
                                     horizontalScrollBar()->value())
                            .nAddress;
    // Movement within the cursor's own byte changes nothing, so a slight tremble during a click
    // does not start a selection.
    if (address != Cursor()) {
        MoveCursor(address, true);
    }
}

void CHexView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_bDragging = false;
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void CHexView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void CHexView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

QByteArray CHexView::ParseHexBytes(const QString& text, QString& error) {
    // The leading :: picks the free function; without it the name would find this member again and
    // recurse without end. ParseAddress below does the same.
    return ::ParseHexBytes(text, error);
}

int CHexView::ParseAddress(const QString& text, int size, QString& error) {
    return ::ParseAddress(text, size, error);
}

bool CHexView::Find(const QByteArray& pattern, int from, bool& wrapped) {
    const int address = FindBytes(m_bytes, pattern, from, wrapped);
    if (address < 0) {
        return false;
    }
    // Selected from its last byte back to its first, so the cursor ends where the match begins:
    // three bytes found at 0x10 give Select(0x12, 0x10). FindAndTell and OnFindNext both rely on
    // that.
    Select(address + static_cast<int>(pattern.size()) - 1, address);
    return true;
}

void CHexView::FindAndTell(int from) {
    bool wrapped = false;
    const QString what =
        m_bLastWasText ? QStringLiteral("the text \"%1\"").arg(QString::fromLatin1(m_lastPattern))
                       : HexBytesText(m_lastPattern);
    if (!Find(m_lastPattern, from, wrapped)) {
        emit Notice(QStringLiteral("The image does not hold %1.").arg(what));
        return;
    }
    // After a successful Find the cursor is the address of the match.
    const QString where = UpperHex(Cursor(), AddressDigits());
    emit Notice(
        wrapped
            ? QStringLiteral("Found %1 at 0x%2, after going on from the start.").arg(what, where)
            : QStringLiteral("Found %1 at 0x%2.").arg(what, where));
}

void CHexView::OnFind() {
    CLineDialog dialog(this, QStringLiteral("Find"), QStringLiteral("Find:"),
                       QStringLiteral("Find"));
    dialog.setObjectName(QStringLiteral("findDialog"));
    auto* hex = new QRadioButton(QStringLiteral("Hex bytes, for example A0 FF 12"), &dialog);
    hex->setObjectName(QStringLiteral("hex"));
    auto* text = new QRadioButton(QStringLiteral("Text"), &dialog);
    text->setObjectName(QStringLiteral("text"));
    (m_bLastWasText ? text : hex)->setChecked(true);
    dialog.Extra().addWidget(hex);
    dialog.Extra().addWidget(text);
    if (!m_lastPattern.isEmpty()) {
        dialog.Line().setText(m_bLastWasText ? QString::fromLatin1(m_lastPattern)
                                             : HexBytesText(m_lastPattern));
        dialog.Line().selectAll();
    }
    QByteArray pattern;
    // Captures locals by reference, which works because exec() returns before they go out of
    // scope.
    dialog.SetCheck([&] {
        QString error;
        if (text->isChecked()) {
            pattern = dialog.Line().text().toLatin1();
            if (pattern.isEmpty()) {
                error = QStringLiteral("Type the text to find.");
            }
        } else {
            pattern = ParseHexBytes(dialog.Line().text(), error);
        }
        return error;
    });
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    // Kept even if the search then fails, so Find next and the next Find dialog start from the
    // same pattern.
    m_lastPattern = pattern;
    m_bLastWasText = text->isChecked();
    // Starts at the cursor itself, so a match that begins there counts.
    FindAndTell(Cursor());
}

void CHexView::OnFindNext() {
    if (m_lastPattern.isEmpty()) {
        OnFind();
        return;
    }
    // One past the start of the last match rather than past its end, so overlapping matches are
    // found: AA AA in AA AA AA is found at 0 and then at 1.
    FindAndTell(Cursor() + 1);
}

void CHexView::OnGoTo() {
    CLineDialog dialog(this, QStringLiteral("Go to address"), QStringLiteral("Address (hex):"),
                       QStringLiteral("Go to"));
    dialog.setObjectName(QStringLiteral("goToDialog"));
    int address = -1;
    dialog.SetCheck([&] {
        QString error;
        address = ParseAddress(dialog.Line().text(), Size(), error);
        return error;
    });
    if (dialog.exec() == QDialog::Accepted) {
        GoTo(address);
    }
}

void CHexView::OnCopyHex() {
    // SelectedBytes always takes at least one byte, so an empty image has to be turned away here.
    if (Size() == 0) {
        return;
    }
    CopySelection(HexBytesText(SelectedBytes()));
}

void CHexView::OnCopyText() {
    if (Size() == 0) {
        return;
    }
    QString text;
    for (int i = SelectionStart(); i <= SelectionEnd(); ++i) {
        const uint8_t byte = m_bytes[static_cast<size_t>(i)];
        text += QLatin1Char(CHexLayout::AsciiOf(byte));
    }
    CopySelection(text);
}

QByteArray CHexView::SelectedBytes() const {
    const auto* first = m_bytes.data() + SelectionStart();
    // The +1 is for the inclusive end: 0x10 to 0x12 is three bytes. QByteArray copies them, so the
    // result does not depend on the image staying in memory.
    return {reinterpret_cast<const char*>(first), SelectionEnd() - SelectionStart() + 1};
}

void CHexView::CopySelection(const QString& text) {
    // No delete is needed, because the clipboard takes ownership of the object in setMimeData.
    auto* data = new QMimeData;
    data->setText(text);
    data->setData(QLatin1String(kClipboardBytesFormat), SelectedBytes());
    QApplication::clipboard()->setMimeData(data);
}

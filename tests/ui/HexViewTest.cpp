// SPDX-License-Identifier: MIT
#include "UiTestSupport.h"

#include "ui/HexView.h"

#include <QAccessible>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// A view over bytes it owns as the dialog owns the image: every edit the view
// reports is written into the bytes, and recorded.
struct SHexViewFixture {
    // The bytes are handed over before the widget is shown, and events are processed last, so
    // tests can ask for cell positions and send keys as soon as the fixture exists. With the
    // default `suppliedCount` every byte counts as supplied.
    explicit SHexViewFixture(std::vector<uint8_t> image, size_t suppliedCount = SIZE_MAX)
        : bytes(std::move(image)) {
        // One flag for each supplied byte, capped at the image size. For 256 bytes and a count of
        // 0x20 the vector holds 32 flags, and the bytes beyond it are shown as padding.
        std::vector<bool> supplied(std::min(suppliedCount, bytes.size()), true);
        view.SetBytes(bytes, std::move(supplied));
        // Whole rows across whatever the font's width, so every column is in sight.
        view.resize(std::max(720, view.sizeHint().width()), 400);
        // ByteEdited also carries an EEditJoin. Qt lets a slot take fewer arguments than the
        // signal, so it is dropped here, and a test that needs it connects its own slot. The
        // lambda holds `this`, so the fixture must stay where it was built.
        QObject::connect(&view, &CHexView::ByteEdited, [this](int address, uint8_t value) {
            edits.emplace_back(address, value);
            bytes[static_cast<size_t>(address)] = value;
            // Must follow the write, so that the view is told once the new value is in place.
            view.BytesChanged();
        });
        view.show();
        QApplication::processEvents();
    }

    // How many bytes Page Up and Page Down are expected to move. The row height is taken from a
    // row in sight, since a cell scrolled away has no usable rectangle. The division drops a
    // partly visible row: a viewport of 390 pixels with rows of 18 gives 21 rows, so 336 bytes.
    int Page() const {
        const int lineHeight = view.CellRect(view.FirstVisibleRow() * 16, false).height();
        return view.viewport()->height() / lineHeight * 16;
    }

    // Declared before `view`, so the bytes are built before it and destroyed after it.
    std::vector<uint8_t> bytes;
    CHexView view;
    std::vector<std::pair<int, int>> edits;
};

// The value is the low byte of the address, so the pattern repeats every 256 bytes: address 0x7FF
// holds 0xFF.
std::vector<uint8_t> Counting(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i);
    }
    return bytes;
}

TEST(HexViewTest, KeysMoveTheCursorAcrossRowsPagesAndEnds) {
    SHexViewFixture fixture(Counting(1024));
    CHexView& view = fixture.view;
    const int page = fixture.Page();
    // The clamped cases need a page of more than one row. With 16 bytes to a page, Page Down from
    // 1000 would reach 1016 without any clamping.
    ASSERT_GE(page, 64);
    struct SCase {
        int start;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int expected;
    };
    // Rows hold 16 bytes, so 37 lies in the row 32 to 47, which gives the Home and End results.
    // 1013 is column 5 of the last row, which begins at 1008. Page Down from 1000, column 8, would
    // pass the end and stops at 1008 + 8 = 1016.
    const SCase cases[] = {
        {15, Qt::Key_Right, Qt::NoModifier, 16}, // on to the next row
        {16, Qt::Key_Left, Qt::NoModifier, 15},  // back to the row before
        {0, Qt::Key_Left, Qt::NoModifier, 0},    // nothing before the start
        {1023, Qt::Key_Right, Qt::NoModifier, 1023},
        {5, Qt::Key_Down, Qt::NoModifier, 21},
        {5, Qt::Key_Up, Qt::NoModifier, 5},         // first row: stays
        {1013, Qt::Key_Down, Qt::NoModifier, 1013}, // last row: stays
        {37, Qt::Key_Home, Qt::NoModifier, 32},
        {37, Qt::Key_End, Qt::NoModifier, 47},
        {500, Qt::Key_Home, Qt::ControlModifier, 0},
        {5, Qt::Key_End, Qt::ControlModifier, 1023},
        {5, Qt::Key_PageDown, Qt::NoModifier, 5 + page},
        {5 + 2 * page, Qt::Key_PageUp, Qt::NoModifier, 5 + page},
        {1000, Qt::Key_PageDown, Qt::NoModifier, 1016}, // the last row, same column
        {20, Qt::Key_PageUp, Qt::NoModifier, 4},        // the first row, same column
    };
    for (const SCase& c : cases) {
        view.GoTo(c.start);
        QTest::keyClick(&view, c.key, c.modifiers);
        EXPECT_EQ(view.Cursor(), c.expected) << "from " << c.start << ", key " << c.key;
        // The cursor's row is in sight.
        EXPECT_FALSE(view.CellRect(view.Cursor(), false).isEmpty()) << "from " << c.start;
    }
}

TEST(HexViewTest, ShiftWithAMoveSelectsAndAPlainMoveEndsTheSelection) {
    SHexViewFixture fixture(Counting(256));
    CHexView& view = fixture.view;
    // The cursor's place before the first Shift move becomes the fixed end of the selection. Down
    // goes from 20 to 36 and Left to 35, and both ends are included.
    view.GoTo(20);
    QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(view.SelectionStart(), 20);
    EXPECT_EQ(view.SelectionEnd(), 35);
    // The fixed end is still 20 while the cursor jumps to 0, so the selection turns round and 20
    // becomes its end.
    QTest::keyClick(&view, Qt::Key_Home, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(view.SelectionStart(), 0);
    EXPECT_EQ(view.SelectionEnd(), 20);
    // Moves on from the cursor at 0, not from the far end at 20. With nothing selected, start and
    // end are both the cursor.
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(view.SelectionStart(), 1);
    EXPECT_EQ(view.SelectionEnd(), 1);
}

TEST(HexViewTest, ClickPlacesTheCursorInEitherColumnAndDragSelects) {
    SHexViewFixture fixture(Counting(512));
    CHexView& view = fixture.view;
    QWidget* viewport = view.viewport();
    // Mouse events go to the viewport, and CellRect gives its rectangles in the viewport's
    // coordinates. The second argument picks the ASCII column.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, view.CellRect(0x25, true).center());
    EXPECT_EQ(view.Cursor(), 0x25);
    EXPECT_TRUE(view.InAsciiColumn());
    QTest::mouseClick(viewport, Qt::LeftButton, {}, view.CellRect(0x3A, false).center());
    EXPECT_EQ(view.Cursor(), 0x3A);
    EXPECT_FALSE(view.InAsciiColumn());

    QTest::mousePress(viewport, Qt::LeftButton, {}, view.CellRect(0x41, false).center());
    // A drag is a move event during which no button changes but the left one is held, hence
    // NoButton followed by LeftButton. sendEvent delivers it before returning, so the event can
    // live on the stack.
    QMouseEvent move(QEvent::MouseMove, view.CellRect(0x63, false).center(),
                     viewport->mapToGlobal(view.CellRect(0x63, false).center()), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, view.CellRect(0x63, false).center());
    EXPECT_EQ(view.SelectionStart(), 0x41);
    EXPECT_EQ(view.SelectionEnd(), 0x63);
}

// The view reports what is typed and which nibble it was, so its owner makes
// the two nibbles of a byte one step to undo; the undo keys it hands on.
TEST(HexViewTest, TypingReportsEachByteByNibbleOrCharacterAndHandsOnTheUndoKeys) {
    // 0x12 has two different nibbles, so the result shows which one a digit replaced: 'a' gives
    // 0xA2, then '5' gives 0xA5.
    std::vector<uint8_t> image(64, 0x12);
    SHexViewFixture fixture(image);
    CHexView& view = fixture.view;
    std::vector<std::pair<int, int>>& edits = fixture.edits;
    std::vector<EEditJoin> joins;
    int undos = 0;
    int redos = 0;
    QObject::connect(&view, &CHexView::ByteEdited,
                     [&joins](int, uint8_t, EEditJoin eJoin) { joins.push_back(eJoin); });
    QObject::connect(&view, &CHexView::UndoRequested, [&undos] { ++undos; });
    QObject::connect(&view, &CHexView::RedoRequested, [&redos] { ++redos; });
    view.GoTo(3);

    QTest::keyClicks(&view, QStringLiteral("a"));
    EXPECT_EQ(edits, (std::vector<std::pair<int, int>>{{3, 0xA2}}));
    EXPECT_EQ(view.Cursor(), 3) << "the cursor waits for the second nibble";
    // The '5' completes byte 3 and moves the cursor to 4. The 'g' then arrives at byte 4 and must
    // neither report an edit nor move the cursor.
    QTest::keyClicks(&view, QStringLiteral("5g"));
    EXPECT_EQ(edits, (std::vector<std::pair<int, int>>{{3, 0xA2}, {3, 0xA5}}))
        << "'g' is no hex digit";
    EXPECT_EQ(view.Cursor(), 4);

    // Tab changes the column but keeps the cursor's byte, so the 'H' lands on byte 4. In the ASCII
    // column one key fills a whole byte and moves on.
    QTest::keyClick(&view, Qt::Key_Tab);
    ASSERT_TRUE(view.InAsciiColumn());
    QTest::keyClicks(&view, QStringLiteral("Hi"));
    EXPECT_EQ(fixture.bytes[4], 'H');
    EXPECT_EQ(fixture.bytes[5], 'i');
    EXPECT_EQ(view.Cursor(), 6);
    EXPECT_EQ(joins, (std::vector<EEditJoin>{EEditJoin::FirstNibble, EEditJoin::SecondNibble,
                                             EEditJoin::Alone, EEditJoin::Alone}));

    // Ctrl+Shift+Z and Ctrl+Y both ask for a redo, hence two redos against one undo.
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(undos, 1);
    EXPECT_EQ(redos, 2);

    // A nibble typed, then the typing ended (as its undo ends it): the next
    // digit starts the byte again.
    view.GoTo(10);
    QTest::keyClick(&view, Qt::Key_Tab);
    ASSERT_FALSE(view.InAsciiColumn());
    // Byte 10 becomes 0xF2 and the view waits for its second nibble. The byte is then put back
    // from outside, as an owner's undo would do.
    QTest::keyClicks(&view, QStringLiteral("F"));
    fixture.bytes[10] = 0x12;
    // Without this call the '3' would be taken as the second nibble and give 0x13. After it, the
    // '3' is a first nibble again and gives 0x32.
    view.EndTyping();
    edits.clear();
    joins.clear();
    QTest::keyClicks(&view, QStringLiteral("3"));
    EXPECT_EQ(edits, (std::vector<std::pair<int, int>>{{10, 0x32}}));
    EXPECT_EQ(joins, (std::vector<EEditJoin>{EEditJoin::FirstNibble}));
}

TEST(HexViewTest, GoToAddressMovesTheCursorOrKeepsTheDialogOpenWithTheReason) {
    SHexViewFixture fixture(Counting(4096));
    CHexView& view = fixture.view;
    view.GoTo(5);
    QString shownError;
    {
        // The answer is set up before the key is pressed, because a modal dialog runs its own
        // event loop and the key press does not return until the dialog closes. The first entry,
        // 1000 in hex, is 4096, one past the last address, so the dialog must stay open for the
        // second.
        const CWindowAnswer answer = AnswerNextModal<QDialog>([&](QDialog& dialog) {
            auto* line = dialog.findChild<QLineEdit*>(QStringLiteral("line"));
            line->setText(QStringLiteral("1000"));
            QTest::keyClick(line, Qt::Key_Return);
            auto* error = dialog.findChild<QLabel*>(QStringLiteral("error"));
            // The text is kept only if the label can be seen, so a message set on a hidden label
            // fails the test. It is copied out because the dialog is finished by the time it is
            // compared.
            shownError = error->isVisible() ? error->text() : QString();
            line->setText(QStringLiteral("0xA30"));
            QTest::keyClick(line, Qt::Key_Return);
        });
        QTest::keyClick(&view, Qt::Key_G, Qt::ControlModifier);
        EXPECT_TRUE(answer.Answered());
    }
    EXPECT_EQ(shownError.toStdString(),
              "0x1000 is past the end of the image: its last address is 0x0FFF.");
    EXPECT_EQ(view.Cursor(), 0xA30);
    EXPECT_FALSE(view.CellRect(0xA30, false).isEmpty());

    // Cancelling must leave the cursor where the accepted address put it.
    const CWindowAnswer cancel = AnswerNextModal<QDialog>([](QDialog& dialog) { dialog.reject(); });
    view.OnGoTo();
    EXPECT_EQ(view.Cursor(), 0xA30);
}

TEST(HexViewTest, FindLooksOnFromTheCursorAndGoesRoundToTheStart) {
    // The image is 256 KiB, so that the second match at 0x3FF00 needs more than 16 bits and a
    // shortened address would show.
    std::vector<uint8_t> image(262144, 0xFF);
    const std::string text = "serial";
    std::copy(text.begin(), text.end(), image.begin() + 0x100);
    std::copy(text.begin(), text.end(), image.begin() + 0x3FF00);
    image[0x3FFFE] = 0xA0; // a pattern that ends on the image's last byte
    image[0x3FFFF] = 0x12;
    SHexViewFixture fixture(image);
    CHexView& view = fixture.view;
    struct SCase {
        QByteArray pattern;
        int from;
        int found; // -1: not found
        bool wrapped;
    };
    const QByteArray serial = QByteArray::fromStdString(text);
    const SCase cases[] = {
        {serial, 0, 0x100, false},
        {serial, 0x100, 0x100, false}, // at the cursor itself
        {serial, 0x101, 0x3FF00, false},
        {serial, 0x3FF01, 0x100, true},
        {QByteArray("\xA0\x12", 2), 0, 0x3FFFE, false},
        {QByteArray("\xA0\x12", 2), 0x3FFFF, 0x3FFFE, true}, // begins before `from`
        {QByteArray("\xA0\x13", 2), 0, -1, false},
    };
    for (const SCase& c : cases) {
        // No match covers address 7, so a failed search must leave the cursor there. It also shows
        // that Find starts from its `from` argument and not from the cursor.
        view.GoTo(7);
        bool wrapped = false;
        EXPECT_EQ(view.Find(c.pattern, c.from, wrapped), c.found >= 0) << c.from;
        EXPECT_EQ(wrapped, c.wrapped) << c.from;
        if (c.found >= 0) {
            EXPECT_EQ(view.Cursor(), c.found) << c.from;
            EXPECT_EQ(view.SelectionStart(), c.found);
            // The selection covers the pattern with both ends included: "serial" at 0x100 selects
            // 0x100 to 0x105.
            EXPECT_EQ(view.SelectionEnd(), c.found + c.pattern.size() - 1);
        } else {
            EXPECT_EQ(view.Cursor(), 7);
        }
    }
}

TEST(HexViewTest, FindDialogTakesHexOrTextAndF3FindsTheNext) {
    std::vector<uint8_t> image(4096, 0xFF);
    const std::string text = "ab";
    std::copy(text.begin(), text.end(), image.begin() + 0x40);
    std::copy(text.begin(), text.end(), image.begin() + 0x800);
    SHexViewFixture fixture(image);
    CHexView& view = fixture.view;
    QSignalSpy notices(&view, &CHexView::Notice);
    // The returned object must be kept in a variable until the dialog has been answered. The inner
    // lambda copies `typed` and `bText`, because it runs after findFor has returned and references
    // to them would dangle.
    auto findFor = [](const QString& typed, bool bText) {
        return AnswerNextModal<QDialog>([typed, bText](QDialog& dialog) {
            dialog.findChild<QRadioButton*>(bText ? QStringLiteral("text") : QStringLiteral("hex"))
                ->setChecked(true);
            auto* line = dialog.findChild<QLineEdit*>(QStringLiteral("line"));
            line->setText(typed);
            QTest::keyClick(line, Qt::Key_Return);
        });
    };
    {
        const CWindowAnswer answer = findFor(QStringLiteral("ab"), true);
        QTest::keyClick(&view, Qt::Key_F, Qt::ControlModifier);
    }
    EXPECT_EQ(view.Cursor(), 0x40);
    // F3 repeats the last pattern without the dialog and starts beyond the current match. It would
    // otherwise stay at 0x40. The second press finds nothing after 0x800 and goes round to 0x40,
    // which the third notice says.
    QTest::keyClick(&view, Qt::Key_F3);
    EXPECT_EQ(view.Cursor(), 0x800);
    QTest::keyClick(&view, Qt::Key_F3);
    EXPECT_EQ(view.Cursor(), 0x40);
    ASSERT_EQ(notices.count(), 3);
    EXPECT_EQ(notices.at(0).at(0).toString().toStdString(), "Found the text \"ab\" at 0x0040.");
    EXPECT_EQ(notices.at(2).at(0).toString().toStdString(),
              "Found the text \"ab\" at 0x0040, after going on from the start.");
    {
        // These bytes spell "abc". Both places that hold "ab" go on with 0xFF, so a match of the
        // first two bytes must not count.
        const CWindowAnswer answer = findFor(QStringLiteral("61 62 63"), false);
        view.OnFind();
    }
    EXPECT_EQ(view.Cursor(), 0x40) << "a pattern not found leaves the cursor";
    EXPECT_EQ(notices.last().at(0).toString().toStdString(), "The image does not hold 61 62 63.");
}

TEST(HexViewTest, CopiesTheSelectionAsHexOrAsText) {
    // The four bytes lie around the edge of printable ASCII: '~' is 0x7E, the last printable one,
    // while 0x7F and 0xFF are copied as dots in the text form.
    std::vector<uint8_t> image(64, 0x00);
    image[0x10] = 'A';
    image[0x11] = 0x7F;
    image[0x12] = '~';
    image[0x13] = 0xFF;
    SHexViewFixture fixture(image);
    CHexView& view = fixture.view;
    QClipboard& clipboard = *QApplication::clipboard();
    // Selected backwards, with the cursor at the lower end. The copy must still run in address
    // order.
    view.Select(0x13, 0x10);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard.text().toStdString(), "41 7F 7E FF");
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(clipboard.text().toStdString(), "A.~.");
    view.GoTo(0x12);
    view.OnCopyHex();
    EXPECT_EQ(clipboard.text().toStdString(), "7E") << "without a selection, the cursor's byte";
}

// The colour inside `cell`, which must be in sight: a cell scrolled away
// would read another cell's pixels.
QColor PixelIn(const QImage& image, const QRect& cell) {
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so
    // cannot be used in a function that returns a colour.
    EXPECT_TRUE(!cell.isEmpty() && image.rect().contains(cell)) << "the cell is out of sight";
    // One pixel in from the corner is inside a cursor frame drawn along the edge, which lets the
    // test below tell a frame from a filled block.
    return image.pixelColor(cell.topLeft() + QPoint(1, 1));
}

TEST(HexViewTest, PaddingDifferencesAndTheCursorAreDrawnApart) {
    // The file gave the first 0x20 bytes; the rest is padding.
    SHexViewFixture fixture(std::vector<uint8_t>(256, 0xFF), 0x20);
    CHexView& view = fixture.view;
    // One difference lies among the supplied bytes and one in the padding, so red must win over
    // both backgrounds. The cursor is put at 0x80, away from the cells compared, because its block
    // would cover their colour.
    view.SetHighlights({0x05, 0x40});
    view.GoTo(0x80);
    const QImage image = view.viewport()->grab().toImage();
    const QColor base = view.palette().color(QPalette::Base);
    for (bool ascii : {false, true}) {
        const QColor supplied = PixelIn(image, view.CellRect(0x10, ascii));
        const QColor padding = PixelIn(image, view.CellRect(0x30, ascii));
        EXPECT_EQ(supplied, base) << "ascii " << ascii;
        EXPECT_NE(padding, supplied) << "ascii " << ascii;
        for (int difference : {0x05, 0x40}) {
            const QColor red = PixelIn(image, view.CellRect(difference, ascii));
            EXPECT_GT(red.red(), 150) << std::hex << difference;
            EXPECT_LT(red.green(), 100) << std::hex << difference;
            EXPECT_LT(red.blue(), 100) << std::hex << difference;
        }
    }
    // The cursor: a block in the hex column, a frame in the ASCII column.
    const QColor text = view.palette().color(QPalette::Text);
    EXPECT_EQ(PixelIn(image, view.CellRect(0x80, false)), text);
    EXPECT_EQ(image.pixelColor(view.CellRect(0x80, true).topLeft()), text);
    const QColor insideFrame = PixelIn(image, view.CellRect(0x80, true));
    EXPECT_NE(insideFrame, text);

    // After a byte's first nibble, the block covers the second.
    QTest::keyClicks(&view, QStringLiteral("A"));
    const QImage halfTyped = view.viewport()->grab().toImage();
    const QRect cell = view.CellRect(0x80, false);
    // The cursor is still on the same byte, but its left half is uncovered. For a cell 20 pixels
    // wide the adjusted rectangle starts at 10, so the second sample is taken at 11, within the
    // second digit.
    EXPECT_NE(PixelIn(halfTyped, cell), text);
    EXPECT_EQ(PixelIn(halfTyped, cell.adjusted(cell.width() / 2, 0, 0, 0)), text);

    view.SetHighlights({});
    const QImage cleared = view.viewport()->grab().toImage();
    EXPECT_EQ(PixelIn(cleared, view.CellRect(0x05, false)), base);
}

TEST(HexViewTest, ScreenReadersReadTheRowsInSightAndTheCursor) {
    struct SCase {
        size_t size;
        int goTo;
        const char* firstRow; // the row in sight first once the cursor went there
        const char* cursor;
    };
    // The expected bytes follow from Counting and the text written over the last row: 0x7FF lies
    // behind that text and keeps 0xFF, while 0x1FFF0 is its first character, '0', or 0x30. The
    // first row is given only for 256 bytes, since in the larger images it depends on how many
    // rows fit.
    const SCase cases[] = {
        {256, 0x23, "0000  00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F  |................|",
         "Address 0x0023, byte 0x23"},
        {2048, 0x7FF, nullptr, "Address 0x07FF, byte 0xFF"},
        {131072, 0x1FFF0, nullptr, "Address 0x1FFF0, byte 0x30"},
    };
    for (const SCase& c : cases) {
        std::vector<uint8_t> image = Counting(c.size);
        const std::string ascii = "0 Ab~";
        // The sizes are multiples of 16, so this is the start of the last row.
        std::copy(ascii.begin(), ascii.end(), image.end() - 16);
        SHexViewFixture fixture(image);
        CHexView& view = fixture.view;
        view.GoTo(c.goTo);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&view);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::List);
        EXPECT_EQ(accessible->text(QAccessible::Value).toStdString(), c.cursor);
        // The children are the rows in sight, not the rows of the whole image, so child 0 changes
        // as the view scrolls.
        const int rows = accessible->childCount();
        EXPECT_EQ(rows, view.VisibleRowCount());
        ASSERT_GT(rows, 1);
        QAccessibleInterface* first = accessible->child(0);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->role(), QAccessible::ListItem);
        EXPECT_EQ(first->parent(), accessible);
        EXPECT_EQ(accessible->indexOfChild(first), 0);
        if (c.firstRow != nullptr) {
            EXPECT_EQ(first->text(QAccessible::Name).toStdString(), c.firstRow);
        }
        // The last row in sight is the image's last: its text ends in the
        // characters written there.
        const std::string last = accessible->child(rows - 1)->text(QAccessible::Name).toStdString();
        // Above 64 KiB the address takes five digits. The hex after it is "0 Ab~" byte by byte,
        // and a find result of 0 means that the row begins with this text.
        const std::string address = c.size > 65536 ? "1FFF0  30 20 41 62 7E" : "";
        EXPECT_NE(last.find("|0 Ab~"), std::string::npos) << last;
        EXPECT_EQ(last.find(address), 0u) << last;
    }
}

} // namespace

// SPDX-License-Identifier: MIT
// What the user types into the hex view's dialogs or pastes, read as bytes
// and addresses, and the search for bytes: without a widget.
#include "ui/HexText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Both parsers return a result and fill `error`, so every row checks the two together. For bytes
// it is enough that a message exists exactly when nothing is returned. For addresses the wording
// itself is compared, because it quotes numbers worked out from the input and the size.
TEST(HexTextTest, ParsesHexBytesAndAddressesOrSaysWhatIsWrong) {
    struct SBytesCase {
        const char* text;
        QByteArray bytes; // empty: refused
    };
    // Spaces and tabs separate groups, and each group must hold whole bytes by itself. "A0F" fails
    // with three digits. "1 2 3 4" and "A 0" fail although their digits would pair up if the
    // spaces were dropped.
    const SBytesCase bytesCases[] = {
        {"A0 FF 12", QByteArray("\xA0\xFF\x12", 3)},
        {"a0ff12", QByteArray("\xA0\xFF\x12", 3)},
        {" 0xA0\t0x0f ", QByteArray("\xA0\x0F", 2)},
        {"A0F", {}},
        {"A0 GG", {}},
        {"1 2 3 4", {}},
        {"A 0", {}},
        {"", {}},
    };
    for (const SBytesCase& c : bytesCases) {
        QString error;
        EXPECT_EQ(ParseHexBytes(QString::fromLatin1(c.text), error), c.bytes) << c.text;
        EXPECT_EQ(error.isEmpty(), !c.bytes.isEmpty()) << c.text;
    }

    struct SAddressCase {
        const char* text;
        int size;
        int address; // -1: refused with `error`
        const char* error;
    };
    // With 1024 bytes the last address is 0x3FF, so "400" is the first one refused. Messages pad
    // to four digits, or five when the image needs them. Leading zeros do not count as size, and
    // "123456789", which needs 33 bits, must be quoted whole, not wrapped to 32. "0x -1" and
    // "0x0x10" show that what follows the prefix must be digits alone.
    const SAddressCase addressCases[] = {
        {"1A0", 1024, 0x1A0, ""},
        {"0x1A0", 1024, 0x1A0, ""},
        {" 0X3ff ", 1024, 0x3FF, ""},
        {"400", 1024, -1, "0x0400 is past the end of the image: its last address is 0x03FF."},
        {"40000", 262144, -1, "0x40000 is past the end of the image: its last address is 0x3FFFF."},
        {"3FFFF", 262144, 0x3FFFF, ""},
        {"0000001A0", 1024, 0x1A0, ""},
        {"123456789", 1024, -1,
         "0x123456789 is past the end of the image: its last address is 0x03FF."},
        {"1A0h", 1024, -1, "Type the address in hex, for example 1A0 or 0x1A0."},
        {"-1", 1024, -1, "Type the address in hex, for example 1A0 or 0x1A0."},
        {"0x -1", 1024, -1, "Type the address in hex, for example 1A0 or 0x1A0."},
        {"0x0x10", 1024, -1, "Type the address in hex, for example 1A0 or 0x1A0."},
        {"", 1024, -1, "Type the address in hex, for example 1A0 or 0x1A0."},
        {"0", 0, -1, "The image is empty: there is no address to go to."},
    };
    for (const SAddressCase& c : addressCases) {
        QString error;
        EXPECT_EQ(ParseAddress(QString::fromLatin1(c.text), c.size, error), c.address) << c.text;
        EXPECT_EQ(error.toStdString(), c.error) << c.text;
    }
}

TEST(HexTextTest, PasteTakesHexBytesWhenAllOfItIsHexAndLatin1TextOtherwise) {
    struct SCase {
        QString text;
        QByteArray bytes;
        const char* error; // "": taken
        // Passed to PasteBytes as its second argument. Rows that leave it out paste as into the
        // hex column, where hex is tried before text.
        bool bAsText = false;
    };
    // Text becomes one byte per character, so U+00E9 gives 0xE9 and anything above U+00FF is
    // refused. The message names each such character once: the euro sign occurs twice but is
    // listed once. U+1F600 takes two UTF-16 units in a QString yet counts as one character. Of
    // five bad characters three are named and the rest counted.
    const SCase cases[] = {
        {QStringLiteral("A0 FF 12"), QByteArray("\xA0\xFF\x12", 3), ""},
        {QStringLiteral("0xA0\n0x0f\n"), QByteArray("\xA0\x0F", 2), ""}, // copied lines
        {QStringLiteral("cafe"), QByteArray("\xCA\xFE", 2), ""},         // hex words win
        {QStringLiteral("cafe"), QByteArray("cafe"), "", true},          // in the text column
        {QStringLiteral("A0 FF 12"), QByteArray("A0 FF 12"), "", true},
        {QStringLiteral("Hello"), QByteArray("Hello"), ""},
        {QStringLiteral("A0F"), QByteArray("A0F"), ""}, // no whole bytes: text
        {QStringLiteral("A0 GG"), QByteArray("A0 GG"), ""},
        {QStringLiteral("caf\u00E9"), QByteArray("caf\xE9", 4), ""},
        {QStringLiteral("  "), QByteArray("  "), ""},
        {QString(),
         {},
         "The clipboard holds no text. Copy the bytes as hex, for example A0 FF 12, or as text, "
         "then paste again."},
        {QStringLiteral("\u20AC5 \u03A9\u20AC"),
         {},
         "The clipboard holds characters that are not bytes: \u20AC (U+20AC), \u03A9 (U+03A9). "
         "Copy the bytes as hex, for example A0 FF 12, or text without these characters, then "
         "paste again."},
        {QString::fromUtf8("\xF0\x9F\x98\x80"),
         {},
         "The clipboard holds characters that are not bytes: \xF0\x9F\x98\x80 (U+1F600). Copy "
         "the bytes as hex, for example A0 FF 12, or text without these characters, then paste "
         "again."},
        {QStringLiteral("\u0100\u0101\u0102\u0103\u0104"),
         {},
         "The clipboard holds characters that are not bytes: \u0100 (U+0100), \u0101 (U+0101), "
         "\u0102 (U+0102) and 2 more. Copy the bytes as hex, for example A0 FF 12, or text "
         "without these characters, then paste again."},
    };
    for (const SCase& c : cases) {
        // Starts with a stale message, so the rows that expect "" also prove that a successful
        // paste clears it.
        QString error = QStringLiteral("left from before");
        EXPECT_EQ(PasteBytes(c.text, c.bAsText, error), c.bytes) << c.text.toStdString();
        EXPECT_EQ(error.toStdString(), c.error) << c.text.toStdString();
    }
}

TEST(HexTextTest, BytesCopiedAsHexPasteBackTheSame) {
    QByteArray every;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int i = 0; i < 256; ++i) {
        every.append(static_cast<char>(i));
    }
    // Pins the format itself: capitals, two digits for 0x0F, single spaces. The round trip below
    // would also pass with another spelling that the parser accepts.
    EXPECT_EQ(HexBytesText(QByteArray("\xA0\x0F\x12", 3)).toStdString(), "A0 0F 12");
    QString error;
    EXPECT_EQ(PasteBytes(HexBytesText(every), false, error), every);
    EXPECT_TRUE(error.isEmpty());
}

TEST(HexTextTest, FindLooksOnFromAnAddressThenFromTheStart) {
    std::vector<uint8_t> image(64, 0xFF);
    image[4] = 'a';
    image[5] = 'b';
    image[40] = 'a';
    image[41] = 'b';
    image[62] = 0xA0; // a pattern that ends on the image's last byte
    image[63] = 0x12;
    struct SCase {
        QByteArray pattern;
        int from;
        int found; // -1: not found
        bool wrapped;
    };
    const QByteArray ab("ab");
    const QByteArray last("\xA0\x12", 2);
    // The pattern "ab" lies at 4 and 40. From 41 there is only its 'b' left, so the search goes
    // round to 4 and reports wrapped. A negative start counts as 0 and is not a wrap. The two-byte
    // pattern at 62 cannot begin at 63, so from there it is found by going round.
    const SCase cases[] = {
        {ab, 0, 4, false},
        {ab, 4, 4, false}, // at `from` itself
        {ab, 5, 40, false},
        {ab, 41, 4, true},
        {ab, -5, 4, false},
        {last, 0, 62, false},
        {last, 63, 62, true}, // begins before `from`
        {last, 64, 62, true}, // from past the end
        {QByteArray("abc"), 0, -1, false},
        {QByteArray(), 0, -1, false},
        {QByteArray(65, 'a'), 0, -1, false}, // longer than the image
    };
    for (const SCase& c : cases) {
        // Starts as true, so rows that expect false prove that FindBytes sets it, also when
        // nothing is found.
        bool wrapped = true;
        EXPECT_EQ(FindBytes(image, c.pattern, c.from, wrapped), c.found)
            << c.pattern.toHex().toStdString() << " from " << c.from;
        EXPECT_EQ(wrapped, c.wrapped) << c.pattern.toHex().toStdString() << " from " << c.from;
    }
}

} // namespace

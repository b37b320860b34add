// SPDX-License-Identifier: MIT
#include "ui/HexText.h"

#include "ui/HexLayout.h"

#include <QStringList>

#include <algorithm>
#include <cctype>
#include <functional>

namespace {

bool IsHexDigitChar(QChar c) {
    // The range is tested first because toLatin1 can give a negative char, for which isxdigit is
    // undefined.
    return c.unicode() < 0x80 && isxdigit(c.toLatin1()) != 0;
}

// The characters named when a pasted text holds some that are no byte.
constexpr int kNamedCharacters = 3;

} // namespace

// Gathers the digits of the words into one string, checks them after the loop and converts them
// together. An empty result means failure, since success yields at least one byte.
QByteArray ParseHexBytes(const QString& text, QString& error) {
    // Each word whole bytes ("A0", "a0ff12", "0xA0"): "1 2" is no byte 0x12.
    QString digits;
    bool bWholeBytes = true;
    // simplified() turns tabs and line breaks into single spaces, so bytes copied over several
    // lines are read too.
    for (QString word : text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (word.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
            word.remove(0, 2);
        }
        // Checked word by word, because the joined length would hide two odd words. A lone "0x" is
        // empty by now and is refused as well.
        bWholeBytes = bWholeBytes && !word.isEmpty() && word.size() % 2 == 0;
        digits += word;
    }
    // This has to come before fromHex, which skips characters that are not hex digits instead of
    // failing.
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), IsHexDigitChar) ||
        !bWholeBytes) {
        error = QStringLiteral("Type the bytes in hex, two digits each, for example A0 FF 12.");
        return {};
    }
    error.clear();
    return QByteArray::fromHex(digits.toLatin1());
}

int ParseAddress(const QString& text, int size, QString& error) {
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        digits.remove(0, 2);
    }
    // Hex digits alone: no sign, no space, no second "0x".
    const bool bDigits =
        !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), IsHexDigitChar);
    bool bOk = false;
    // Read as 64 bits, so 100000000 is still a number and gets the message about the image's end.
    // A value too large even for that leaves bOk false and is answered like a typing error.
    const qlonglong address = bDigits ? digits.toLongLong(&bOk, 16) : -1;
    if (!bOk) {
        error = QStringLiteral("Type the address in hex, for example 1A0 or 0x1A0.");
        return -1;
    }
    const int width = CHexLayout::AddressDigits(size);
    if (size == 0) {
        error = QStringLiteral("The image is empty: there is no address to go to.");
        return -1;
    }
    // With 256 bytes, "100" is address 256 and refused: 0x0100 is past the end, the last address
    // is 0x00FF.
    if (address >= size) {
        error =
            QStringLiteral("0x%1 is past the end of the image: its last address is 0x%2.")
                .arg(QString::number(address, 16).toUpper().rightJustified(width, QLatin1Char('0')),
                     UpperHex(size - 1, width));
        return -1;
    }
    error.clear();
    // The address is below size, an int, so the cast loses nothing.
    return static_cast<int>(address);
}

QString HexBytesText(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// Tries the text as hex first, unless bAsText is set, and otherwise takes its characters as bytes.
// So "A0 FF" gives two bytes, while "1 2" fails as hex and gives the three bytes 31 20 32. That is
// why hexError is not passed on.
QByteArray PasteBytes(const QString& text, bool bAsText, QString& error) {
    if (text.isEmpty()) {
        error = QStringLiteral("The clipboard holds no text. Copy the bytes as hex, for example "
                               "A0 FF 12, or as text, then paste again.");
        return {};
    }
    QString hexError;
    const QByteArray hex = bAsText ? QByteArray() : ParseHexBytes(text, hexError);
    if (!hex.isEmpty()) {
        error.clear();
        return hex;
    }
    QList<char32_t> notBytes;
    // UCS-4 keeps a character beyond U+FFFF in one piece, where UTF-16 would show two surrogates.
    // Up to U+00FF a character fits one Latin-1 byte; a larger one is listed once however often it
    // occurs.
    for (char32_t c : text.toUcs4()) {
        if (c > 0xFF && !notBytes.contains(c)) {
            notBytes.append(c);
        }
    }
    if (!notBytes.isEmpty()) {
        QStringList names;
        for (qsizetype i = 0; i < std::min<qsizetype>(notBytes.size(), kNamedCharacters); ++i) {
            names.append(QStringLiteral("%1 (U+%2)")
                             .arg(QString::fromUcs4(&notBytes[i], 1),
                                  UpperHex(static_cast<int>(notBytes[i]), 4)));
        }
        QString named = names.join(QStringLiteral(", "));
        // Five different characters give three names and "and 2 more".
        if (notBytes.size() > kNamedCharacters) {
            named += QStringLiteral(" and %1 more").arg(notBytes.size() - kNamedCharacters);
        }
        error = QStringLiteral("The clipboard holds characters that are not bytes: %1. Copy the "
                               "bytes as hex, for example A0 FF 12, or text without these "
                               "characters, then paste again.")
                    .arg(named);
        return {};
    }
    error.clear();
    // Characters above U+00FF were turned away before this, so the conversion replaces none.
    return text.toLatin1();
}

// Searches from `from` to the end, then once more from the start. The result is the match's
// address or -1, and `wrapped` is true just for a match of the second search.
int FindBytes(std::span<const uint8_t> bytes, const QByteArray& pattern, int from, bool& wrapped) {
    wrapped = false;
    const int size = static_cast<int>(bytes.size());
    // An empty pattern would match at once wherever the search begins, so it counts as not found.
    if (pattern.isEmpty() || pattern.size() > size) {
        return -1;
    }
    const auto* needle = reinterpret_cast<const uint8_t*>(pattern.constData());
    const std::boyer_moore_horspool_searcher searcher(needle, needle + pattern.size());
    const auto begin = bytes.begin();
    // A start equal to the size is allowed: the first search then covers nothing and the second
    // does the work.
    const int first = std::clamp(from, 0, size);
    auto found = std::search(begin + first, bytes.end(), searcher);
    if (found == bytes.end()) {
        // Round to the start: a match may begin before `from` and end past it.
        const auto end = begin + std::min(size, first + static_cast<int>(pattern.size()) - 1);
        found = std::search(begin, end, searcher);
        // std::search reports failure with the end it was given, so the test is against `end` and
        // not bytes.end().
        if (found == end) {
            return -1;
        }
        wrapped = true;
    }
    return static_cast<int>(found - begin);
}

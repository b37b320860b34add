// SPDX-License-Identifier: MIT
#include "files/IntelHex.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Hex digit values for every byte value; -1 for anything that is not a digit.
constexpr std::array<int8_t, 256> MakeDigitValues() {
    std::array<int8_t, 256> values{};
    for (int c = 0; c < 256; ++c) {
        values[c] = -1;
    }
    for (int v = 0; v < 10; ++v) {
        values['0' + v] = static_cast<int8_t>(v);
    }
    for (int v = 0; v < 6; ++v) {
        values['A' + v] = static_cast<int8_t>(10 + v);
        values['a' + v] = static_cast<int8_t>(10 + v);
    }
    return values;
}

constexpr std::array<int8_t, 256> kDigitValues = MakeDigitValues();
constexpr char kDigitChars[] = "0123456789ABCDEF";

bool IsTrailingBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// DOS tools and XMODEM transfers pad a file's end with Ctrl+Z (0x1A): that says
// nothing about the image, unlike a record or other text after the end record.
bool IsEndPadding(std::string_view line) {
    return line.find_first_not_of('\x1A') == std::string_view::npos;
}

std::string Printf(const char* format, auto... args) {
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// A character as the user should read it in a message.
std::string DescribeChar(unsigned char c) {
    if (c == ' ') {
        return "a space";
    }
    if (c > 0x20 && c < 0x7F) {
        return Printf("'%c'", c);
    }
    return Printf("byte 0x%02X", static_cast<unsigned>(c));
}

const char* RecordName(uint8_t nType) {
    switch (nType) {
    case kHexEndOfFile:
        return "an end-of-file record (type 01)";
    case kHexSegmentBase:
        return "an extended segment address record (type 02)";
    case kHexSegmentStart:
        return "a start segment address record (type 03)";
    case kHexLinearBase:
        return "an extended linear address record (type 04)";
    default:
        return "a start linear address record (type 05)";
    }
}

// The byte count that types 01 to 05 must carry.
int FixedLength(uint8_t nType) {
    switch (nType) {
    case kHexEndOfFile:
        return 0;
    case kHexSegmentBase:
    case kHexLinearBase:
        return 2;
    default:
        return 4;
    }
}

// Where a data record would put its bytes, for a message.
std::string AddressText(int64_t first, int64_t end) {
    const auto a = static_cast<long long>(first);
    const auto b = static_cast<long long>(end - 1);
    if (end == first) {
        return Printf("address 0x%04llX lies", a);
    }
    return end == first + 1 ? Printf("byte would land at 0x%04llX,", a)
                            : Printf("data would land at 0x%04llX-0x%04llX,", a, b);
}

SHexFault Fault(int nLine, EHexFault eKind, std::string strReason) {
    return SHexFault{nLine, eKind, std::move(strReason)};
}

// The upper address the data records add theirs to. 64-bit so no file can
// overflow it.
struct SBase {
    int64_t nAddress = 0;
    // The line of the extended segment address record that set it, 0 if none did.
    int nSegmentLine = 0;
};

// The base for the data records after `record`: types 02 and 04 set it, the
// others keep `base`.
SBase BaseAfter(const SHexRecord& record, SBase base) {
    if (record.nType != kHexSegmentBase && record.nType != kHexLinearBase) {
        return base;
    }
    const int64_t upper = record.data[0] << 8 | record.data[1];
    return record.nType == kHexSegmentBase ? SBase{upper << 4, record.nLine}
                                           : SBase{upper << 16, 0};
}

// The line of the first data record in `text` that gives `address` a byte, or
// 0. Looked up again only for a message, so loading keeps no line per address.
int FirstLineGiving(std::string_view text, int64_t address) {
    CHexRecordReader reader(text);
    SHexRecord record;
    SHexFault fault;
    SBase base;
    while (reader.Next(record, fault) == CHexRecordReader::EStep::Record) {
        const int64_t first = base.nAddress + record.nAddress;
        if (record.nType == kHexData && first <= address &&
            address < first + static_cast<int64_t>(record.data.size())) {
            return record.nLine;
        }
        base = BaseAfter(record, base);
    }
    return 0;
}

} // namespace

CHexRecordReader::EStep CHexRecordReader::Next(SHexRecord& record, SHexFault& fault) {
    std::string_view line;
    return NextLine(line) ? CheckRecord(line, record, fault) : EStep::End;
}

bool CHexRecordReader::NextLine(std::string_view& line) {
    const size_t size = m_text.size();
    while (m_nPos < size) {
        ++m_nLine;
        const size_t start = m_nPos;
        size_t end = start;
        while (end < size && m_text[end] != '\n' && m_text[end] != '\r') {
            ++end;
        }
        m_nPos = end;
        if (m_nPos < size) {
            const bool crlf =
                m_text[m_nPos] == '\r' && m_nPos + 1 < size && m_text[m_nPos + 1] == '\n';
            m_nPos += crlf ? 2 : 1;
        }
        line = m_text.substr(start, end - start);
        while (!line.empty() && IsTrailingBlank(line.back())) {
            line.remove_suffix(1);
        }
        if (!line.empty()) {
            return true;
        }
    }
    return false;
}

CHexRecordReader::EStep CHexRecordReader::CheckRecord(std::string_view line, SHexRecord& record,
                                                      SHexFault& fault) {
    if (m_nLine == 1 && line.starts_with("\xEF\xBB\xBF")) {
        fault = Fault(m_nLine, EHexFault::ByteOrderMark,
                      "the file starts with a UTF-8 byte-order mark (the bytes EF BB BF) "
                      "before the first ':'");
        return EStep::Fault;
    }
    if (line[0] != ':') {
        fault = Fault(m_nLine, EHexFault::NotHex,
                      "the line does not start with ':' as every Intel HEX record does");
        return EStep::Fault;
    }
    const std::string_view digits = line.substr(1);
    for (size_t i = 0; i < digits.size(); ++i) {
        if (kDigitValues[static_cast<unsigned char>(digits[i])] < 0) {
            fault = Fault(m_nLine, EHexFault::Damaged,
                          Printf("character %zu is %s, not a hexadecimal digit", i + 2,
                                 DescribeChar(static_cast<unsigned char>(digits[i])).c_str()));
            return EStep::Fault;
        }
    }
    if (digits.size() < 10) {
        fault = Fault(m_nLine, EHexFault::Damaged,
                      Printf("the record is cut short: it has %zu hex digits, but even an empty "
                             "record has 10",
                             digits.size()));
        return EStep::Fault;
    }
    auto byteAt = [&digits](size_t i) {
        return static_cast<uint8_t>(kDigitValues[static_cast<unsigned char>(digits[2 * i])] * 16 +
                                    kDigitValues[static_cast<unsigned char>(digits[2 * i + 1])]);
    };
    const unsigned count = byteAt(0);
    const size_t needed = 2 * (count + 5);
    if (digits.size() != needed) {
        fault = Fault(m_nLine, EHexFault::Damaged,
                      Printf(digits.size() < needed
                                 ? "the record is cut short: its byte count 0x%02X needs %zu hex "
                                   "digits, but the line has %zu"
                                 : "the record is longer than its byte count 0x%02X allows: %zu "
                                   "hex digits belong to it, but the line has %zu",
                             count, needed, digits.size()));
        return EStep::Fault;
    }
    uint8_t sum = 0;
    for (size_t i = 0; i < count + 4; ++i) {
        m_bytes[i] = byteAt(i);
        sum = static_cast<uint8_t>(sum + m_bytes[i]);
    }
    const uint8_t checksum = byteAt(count + 4);
    const uint8_t need = static_cast<uint8_t>(-sum);
    if (checksum != need) {
        fault = Fault(m_nLine, EHexFault::Damaged,
                      Printf("checksum is 0x%02X but the record's bytes need 0x%02X",
                             static_cast<unsigned>(checksum), static_cast<unsigned>(need)));
        return EStep::Fault;
    }
    const uint8_t type = m_bytes[3];
    if (type > kHexLinearStart) {
        fault = Fault(m_nLine, EHexFault::Unsupported,
                      Printf("record type 0x%02X is not one of the Intel HEX types 00 to 05",
                             static_cast<unsigned>(type)));
        return EStep::Fault;
    }
    if (type != kHexData && static_cast<int>(count) != FixedLength(type)) {
        fault = Fault(m_nLine, EHexFault::Damaged,
                      Printf("%s must have byte count 0x%02X, but this one has 0x%02X",
                             RecordName(type), FixedLength(type), count));
        return EStep::Fault;
    }
    record.nLine = m_nLine;
    record.nType = type;
    record.nAddress = static_cast<uint16_t>(m_bytes[1] << 8 | m_bytes[2]);
    record.data = std::span<const uint8_t>(m_bytes.data() + 4, count);
    return EStep::Record;
}

SHexLoad LoadHex(std::string_view text, std::span<uint8_t> image) {
    CHexRecordReader reader(text);
    SHexLoad load;
    load.supplied.assign(image.size(), false);
    SHexRecord record;
    SBase base;
    int64_t highest = 0;
    int nLastLine = 0;
    const int64_t imageSize = static_cast<int64_t>(image.size());
    for (;;) {
        switch (reader.Next(record, load.fault)) {
        case CHexRecordReader::EStep::Fault:
            return load;
        case CHexRecordReader::EStep::End:
            // What an interrupted download or copy leaves: records that each
            // check out, and no end.
            load.fault = Fault(nLastLine + 1, EHexFault::NoEnd,
                               "no end-of-file record: the file may be cut short");
            return load;
        case CHexRecordReader::EStep::Record:
            break;
        }
        nLastLine = record.nLine;
        if (record.nType == kHexData) {
            const int64_t first = base.nAddress + record.nAddress;
            const int64_t end = first + static_cast<int64_t>(record.data.size());
            // Wrapped within the segment or carried past it: the readers differ
            // (see LoadHex in the header), so no reading is safe.
            if (base.nSegmentLine > 0 && record.nAddress + record.data.size() > 0x10000) {
                const auto segment = static_cast<long long>(base.nAddress);
                load.fault = Fault(
                    record.nLine, EHexFault::CrossesSegment,
                    Printf(
                        "the record runs past 0x%04llX, the end of the segment that line %d set, "
                        "and readers disagree whether its last bytes go on at 0x%04llX or "
                        "wrap to 0x%04llX",
                        segment + 0xFFFF, base.nSegmentLine, segment + 0x10000, segment));
                return load;
            }
            if (end > imageSize) {
                load.fault = Fault(record.nLine, EHexFault::OutsideImage,
                                   "the record's " + AddressText(first, end) +
                                       " past the image, whose last address is " +
                                       Printf("0x%04llX", static_cast<long long>(imageSize - 1)));
                return load;
            }
            for (size_t i = 0; i < record.data.size(); ++i) {
                const auto a = static_cast<size_t>(first) + i;
                // The same byte again is harmless; another one leaves no way to
                // tell which the chip should hold.
                if (load.supplied[a] && image[a] != record.data[i]) {
                    load.fault = Fault(
                        record.nLine, EHexFault::Contradicts,
                        Printf("the record gives address 0x%04zX the byte 0x%02X, but line %d "
                               "gave it 0x%02X",
                               a, static_cast<unsigned>(record.data[i]),
                               FirstLineGiving(text, static_cast<int64_t>(a)),
                               static_cast<unsigned>(image[a])));
                    return load;
                }
                image[a] = record.data[i];
                load.supplied[a] = true;
            }
            highest = std::max(highest, end);
        } else if (record.nType == kHexEndOfFile) {
            std::string_view after;
            bool bMore = false;
            while ((bMore = reader.NextLine(after)) && IsEndPadding(after)) {
            }
            if (bMore) {
                load.fault = Fault(reader.Line(), EHexFault::AfterEnd,
                                   Printf("%s follows the end-of-file record on line %d",
                                          after[0] == ':' ? "a record" : "text", record.nLine));
                return load;
            }
            load.bOk = true;
            load.nDataLen = static_cast<int>(highest);
            return load;
        }
        // Start addresses (types 03 and 05) mean nothing to a memory chip.
        base = BaseAfter(record, base);
    }
}

void AppendHexRecord(std::string& text, uint8_t nType, uint16_t nAddress,
                     std::span<const uint8_t> data) {
    const size_t count = std::min<size_t>(data.size(), 255);
    const size_t old = text.size();
    text.resize(old + 13 + 2 * count);
    char* out = text.data() + old;
    uint8_t sum = 0;
    auto put = [&out, &sum](uint8_t value) {
        *out++ = kDigitChars[value >> 4];
        *out++ = kDigitChars[value & 0x0F];
        sum = static_cast<uint8_t>(sum + value);
    };
    *out++ = ':';
    put(static_cast<uint8_t>(count));
    put(static_cast<uint8_t>(nAddress >> 8));
    put(static_cast<uint8_t>(nAddress & 0xFF));
    put(nType);
    for (size_t i = 0; i < count; ++i) {
        put(data[i]);
    }
    put(static_cast<uint8_t>(-sum));
    *out++ = '\r';
    *out = '\n';
}

std::string FormatHexGiven(std::span<const uint8_t> bytes, const std::vector<bool>& given) {
    const size_t n = std::min(bytes.size(), given.size());
    std::string text;
    size_t upper = 0;
    for (size_t row = 0; row < n; row += 16) {
        const size_t rowEnd = std::min(row + 16, n);
        for (size_t i = row; i < rowEnd;) {
            if (!given[i]) {
                ++i;
                continue;
            }
            size_t end = i;
            while (end < rowEnd && given[end]) {
                ++end;
            }
            if (i >> 16 != upper) {
                upper = i >> 16;
                const std::array<uint8_t, 2> data = {static_cast<uint8_t>(upper >> 8),
                                                     static_cast<uint8_t>(upper & 0xFF)};
                AppendHexRecord(text, kHexLinearBase, 0, data);
            }
            AppendHexRecord(text, kHexData, static_cast<uint16_t>(i), bytes.subspan(i, end - i));
            i = end;
        }
    }
    AppendHexRecord(text, kHexEndOfFile, 0, {});
    return text;
}

std::string FormatHex(std::span<const uint8_t> bytes) {
    const size_t n = bytes.size();
    std::string text;
    text.reserve(n / 16 * 45 + n / 65536 * 17 + 45 + 13);
    for (size_t i = 0; i < n; i += 16) {
        if (i > 0 && i % 65536 == 0) {
            const auto upper = static_cast<uint16_t>(i >> 16);
            const std::array<uint8_t, 2> data = {static_cast<uint8_t>(upper >> 8),
                                                 static_cast<uint8_t>(upper & 0xFF)};
            AppendHexRecord(text, kHexLinearBase, 0, data);
        }
        AppendHexRecord(text, kHexData, static_cast<uint16_t>(i),
                        bytes.subspan(i, std::min<size_t>(16, n - i)));
    }
    AppendHexRecord(text, kHexEndOfFile, 0, {});
    return text;
}

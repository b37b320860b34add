// SPDX-License-Identifier: MIT
#pragma once

// Intel HEX texts with what a strict reader must make of them. Checksums were
// worked out by hand, not by the writer under test.

#include "files/IntelHex.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

struct SHexBytes {
    int nAddress;
    std::vector<uint8_t> bytes;
};

struct SGoodHex {
    const char* name;
    std::string text;
    int nDataLen;
    std::vector<SHexBytes> loaded;
    // Addresses whose earlier contents must survive.
    std::vector<int> untouched;
    // The bytes the image holds: 64 KiB, or the size of a larger chip.
    int nImageSize = 65536;
};

struct SBadHex {
    const char* name;
    std::string text;
    int nLine;
    EHexFault eKind;
    // A part of the reason that only the right diagnosis gives.
    std::string strReason;
    // The bytes of the image the text is refused for; an image of 64 KiB or any
    // size up to this one refuses it at the same line for the same reason.
    int nImageSize = 65536;
};

// Test names in gtest's output instead of bytes.
inline void PrintTo(const SGoodHex& c, std::ostream* out) {
    *out << c.name;
}
inline void PrintTo(const SBadHex& c, std::ostream* out) {
    *out << c.name;
}

inline std::string Record255() {
    std::string text = ":FF000000";
    const char* digits = "0123456789ABCDEF";
    for (int i = 0; i < 255; ++i) {
        text += digits[i >> 4];
        text += digits[i & 15];
    }
    return text + "80\r\n";
}

inline const std::vector<SGoodHex>& GoodHexCases() {
    static const std::vector<SGoodHex> cases = {
        {"ExampleWithCrLf", ":03000000010203F7\r\n:00000001FF\r\n", 3, {{0, {1, 2, 3}}}, {3}},
        {"LowercaseDigitsAndLf", ":0300000001abcd84\n:00000001ff\n", 3, {{0, {1, 0xAB, 0xCD}}}, {}},
        {"CrOnlyLineEnds", ":03000000010203F7\r:00000001FF\r", 3, {{0, {1, 2, 3}}}, {}},
        {"BlankLinesAndTrailingBlanks",
         "\r\n:03000000010203F7  \t\r\n\r\n   \n:00000001FF \r\n",
         3,
         {{0, {1, 2, 3}}},
         {}},
        {"BlankLinesAfterEnd",
         ":03000000010203F7\r\n:00000001FF\r\n\r\n \t\r\n\n",
         3,
         {{0, {1, 2, 3}}},
         {}},
        {"CtrlZPaddingAfterEnd",
         ":03000000010203F7\r\n:00000001FF\r\n\x1A\x1A\x1A\r\n\x1A",
         3,
         {{0, {1, 2, 3}}},
         {}},
        {"EndRecordOnly", ":00000001FF\r\n", 0, {}, {0}},
        {"EmptyDataRecordRaisesLength", ":00010000FF\r\n:00000001FF\r\n", 0x100, {}, {0, 0x100}},
        {"LinearBaseZero",
         ":020000040000FA\r\n:0400100010111213A6\r\n:00000001FF\r\n",
         0x14,
         {{0x10, {0x10, 0x11, 0x12, 0x13}}},
         {0, 1}},
        {"SegmentBase",
         ":020000020010EC\r\n:02000000ABCD86\r\n:00000001FF\r\n",
         0x102,
         {{0x100, {0xAB, 0xCD}}},
         {0}},
        {"SegmentBaseThenLinearBaseZero",
         ":020000020100FB\r\n:02000000ABCD86\r\n:020000040000FA\r\n:020000001122CB\r\n"
         ":00000001FF\r\n",
         0x1002,
         {{0x1000, {0xAB, 0xCD}}, {0, {0x11, 0x22}}},
         {2}},
        {"StartAddressesIgnored",
         ":03000000010203F7\r\n:0400000300001234B3\r\n:0400000512345678E3\r\n:00000001FF\r\n",
         3,
         {{0, {1, 2, 3}}},
         {3}},
        {"DescendingOrder",
         ":0400100010111213A6\r\n:03000000010203F7\r\n:00000001FF\r\n",
         0x14,
         {{0, {1, 2, 3}}, {0x10, {0x10, 0x11, 0x12, 0x13}}},
         {3}},
        // Repeating the bytes an earlier record gave is no contradiction.
        {"OverlapWithTheSameBytesReachesFurther",
         ":0400000001020304F2\r\n:040002000304CCDD4A\r\n:00000001FF\r\n",
         6,
         {{0, {1, 2, 3, 4, 0xCC, 0xDD}}},
         {6}},
        {"SameRecordTwice",
         ":03000000010203F7\r\n:03000000010203F7\r\n:00000001FF\r\n",
         3,
         {{0, {1, 2, 3}}},
         {3}},
        {"RecordEndsAtImageEnd",
         ":10FFF000000102030405060708090A0B0C0D0E0F89\r\n:00000001FF\r\n",
         0x10000,
         {{0xFFF0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}}},
         {0xFFEF}},
        {"Record255Bytes",
         Record255() + ":00000001FF\r\n",
         255,
         {{0, {0, 1, 2, 3}}, {251, {251, 252, 253, 254}}},
         {255}},
        {"LinearBasesReachTheLastBlock",
         ":020000040001F9\r\n:020000001122CB\r\n:020000040003F7\r\n:02FFFE0033448A\r\n"
         ":00000001FF\r\n",
         0x40000,
         {{0x10000, {0x11, 0x22}}, {0x3FFFE, {0x33, 0x44}}},
         {0, 0xFFFF, 0x10002, 0x2FFFE, 0x3FFFD},
         0x40000},
        // The format adds the offset to the linear base modulo 4 GiB, not 64 KiB.
        {"LinearBaseRecordGoesOnIntoTheNextBlock",
         ":020000040001F9\r\n"
         ":20FFF000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F01\r\n"
         ":00000001FF\r\n",
         0x20010,
         {{0x1FFF0, {0, 1, 2, 3}}, {0x1FFFF, {15, 16}}, {0x2000C, {28, 29, 30, 31}}},
         {0x10000, 0x1FFEF, 0x20010},
         0x40000},
        {"RecordWithoutBaseGoesOnPast64KiB",
         ":10FFF800000102030405060708090A0B0C0D0E0F81\r\n:00000001FF\r\n",
         0x10008,
         {{0xFFF8, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}}},
         {0, 0xFFF7, 0x10008},
         0x20000},
        {"SegmentBaseRecordEndsAtItsSegmentsEnd",
         ":020000021000EC\r\n:10FFF000000102030405060708090A0B0C0D0E0F89\r\n:00000001FF\r\n",
         0x20000,
         {{0x1FFF0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}}},
         {0x10000, 0x1FFEF},
         0x20000},
    };
    return cases;
}

inline const std::vector<SBadHex>& BadHexCases() {
    using namespace std::string_literals;
    static const std::vector<SBadHex> cases = {
        {"HtmlPage", "<!DOCTYPE html>\n<html><body>404</body></html>\n", 1, EHexFault::NotHex,
         "does not start with ':'"},
        {"LeadingSpace", " :03000000010203F7\r\n", 1, EHexFault::NotHex, "does not start with ':'"},
        {"Utf8ByteOrderMark", "\xEF\xBB\xBF:03000000010203F7\r\n:00000001FF\r\n", 1,
         EHexFault::ByteOrderMark, "the file starts with a UTF-8 byte-order mark"},
        {"WordsBetweenRecords", ":03000000010203F7\r\nhello\r\n:00000001FF\r\n", 2,
         EHexFault::NotHex, "does not start with ':'"},
        {"WrongChecksum", ":03000000010203F7\r\n:03000300040506F0\r\n", 2, EHexFault::Damaged,
         "checksum is 0xF0 but the record's bytes need 0xEB"},
        {"LetterThatIsNoDigit", ":0300000001G203F7\r\n", 1, EHexFault::Damaged,
         "character 12 is 'G', not a hexadecimal digit"},
        {"SpaceInsideRecord", ":03 000000010203F7\r\n", 1, EHexFault::Damaged,
         "character 4 is a space"},
        {"NulByte",
         ":030000\0"s
         "00010203F7\r\n",
         1, EHexFault::Damaged, "character 8 is byte 0x00"},
        {"TwoRecordsOnOneLine", ":03000000010203F7:00000001FF\r\n", 1, EHexFault::Damaged,
         "character 18 is ':'"},
        {"TruncatedDownload",
         ":10000000000102030405060708090A0B0C0D0E0F78\r\n:0400100010111213A6\r\n:10002000000102", 3,
         EHexFault::Damaged,
         "cut short: its byte count 0x10 needs 42 hex digits, but the line has 14"},
        {"ColonAlone", ":03000000010203F7\r\n:\r\n", 2, EHexFault::Damaged,
         "cut short: it has 0 hex digits"},
        {"LongerThanByteCount", ":02000000010203F7\r\n", 1, EHexFault::Damaged,
         "longer than its byte count 0x02 allows: 14 hex digits belong to it, but the line has 16"},
        {"LineCountAcrossBlankLines", "\r\n\r\n:0300000001020300\r\n", 3, EHexFault::Damaged,
         "need 0xF7"},
        {"LineCountAcrossCrOnly", "\r\r:00000006FA", 3, EHexFault::Unsupported, "record type 0x06"},
        {"UnknownType", ":00000006FA\r\n", 1, EHexFault::Unsupported, "record type 0x06"},
        {"EndRecordWithData", ":02000001AABB98\r\n", 1, EHexFault::Damaged,
         "end-of-file record (type 01) must have byte count 0x00, but this one has 0x02"},
        {"LinearBaseOfFourBytes", ":0400000400000000F8\r\n", 1, EHexFault::Damaged,
         "type 04) must have byte count 0x02, but this one has 0x04"},
        {"StartAddressOfTwoBytes", ":020000030000FB\r\n", 1, EHexFault::Damaged,
         "type 03) must have byte count 0x04, but this one has 0x02"},
        {"LinearBasePastImage", ":020000040001F9\r\n:0100000055AA\r\n", 2, EHexFault::OutsideImage,
         "byte would land at 0x10000, past the image"},
        {"SegmentBasePastImage", ":020000021000EC\r\n:0100000055AA\r\n", 2, EHexFault::OutsideImage,
         "byte would land at 0x10000, past the image"},
        {"RecordRunsPastImageEnd",
         ":03000000010203F7\r\n:10FFF800000102030405060708090A0B0C0D0E0F81\r\n", 2,
         EHexFault::OutsideImage, "data would land at 0xFFF8-0x10007, past the image"},
        {"EmptyRecordPastImage", ":020000040002F8\r\n:0000000000\r\n", 2, EHexFault::OutsideImage,
         "address 0x20000 lies past the image"},
        {"LinearBasePastTheLargestImage", ":020000040004F6\r\n:0100000055AA\r\n:00000001FF\r\n", 2,
         EHexFault::OutsideImage, "byte would land at 0x40000, past the image", 0x40000},
        {"LinearBaseRecordGoesOnPastImageEnd",
         ":020000040001F9\r\n"
         ":20FFF000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F01\r\n"
         ":00000001FF\r\n",
         2, EHexFault::OutsideImage, "data would land at 0x1FFF0-0x2000F, past the image", 0x20000},
        // The format wraps it to 0x10000, objcopy carries on to 0x20000.
        {"SegmentBaseRecordCrossesItsSegmentsEnd",
         ":020000021000EC\r\n:10FFF800000102030405060708090A0B0C0D0E0F81\r\n:00000001FF\r\n", 2,
         EHexFault::CrossesSegment,
         "the record runs past 0x1FFFF, the end of the segment that line 1 set, and readers "
         "disagree whether its last bytes go on at 0x20000 or wrap to 0x10000",
         0x40000},
        // Set explicitly, segment 0 wraps; without a base record the bytes go on.
        {"SegmentZeroRecordCrossesItsSegmentsEnd",
         ":03000000010203F7\r\n:020000020000FC\r\n:10FFF800000102030405060708090A0B0C0D0E0F81\r\n",
         3, EHexFault::CrossesSegment,
         "runs past 0xFFFF, the end of the segment that line 2 set, and readers disagree whether "
         "its last bytes go on at 0x10000 or wrap to 0x0000"},
        // Cut at a line's end, every record checks out: only the missing end
        // record tells. The line named is where it should have been.
        {"NoEndRecord", ":03000000010203F7\r\n", 2, EHexFault::NoEnd,
         "no end-of-file record: the file may be cut short"},
        {"NoEndRecordNoLineEnd", ":03000000010203F7", 2, EHexFault::NoEnd,
         "no end-of-file record: the file may be cut short"},
        {"CutAfterTheSecondRecord",
         ":10000000000102030405060708090A0B0C0D0E0F78\r\n:0400100010111213A6\r\n\r\n", 3,
         EHexFault::NoEnd, "no end-of-file record: the file may be cut short"},
        {"EmptyText", "", 1, EHexFault::NoEnd, "no end-of-file record: the file may be cut short"},
        {"AnotherByteForAnAddress", ":0400000001020304F2\r\n:01000200AA53\r\n:00000001FF\r\n", 2,
         EHexFault::Contradicts,
         "the record gives address 0x0002 the byte 0xAA, but line 1 gave it 0x03"},
        // 0x0010 once directly, once as segment 0x0001 plus offset 0.
        {"AnotherByteThroughASegmentBase",
         ":0100100011DE\r\n:020000020001FB\r\n:0100000022DD\r\n:00000001FF\r\n", 3,
         EHexFault::Contradicts,
         "the record gives address 0x0010 the byte 0x22, but line 1 gave it 0x11"},
        {"RecordAfterEnd", ":03000000010203F7\r\n:00000001FF\r\n:0100000011EE\r\n", 3,
         EHexFault::AfterEnd, "a record follows the end-of-file record on line 2"},
        {"TextAfterEnd", ":03000000010203F7\r\n:00000001FF\r\n\r\n<html>not hex</html>\r\n", 4,
         EHexFault::AfterEnd, "text follows the end-of-file record on line 2"},
    };
    return cases;
}

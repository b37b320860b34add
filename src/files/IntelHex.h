// SPDX-License-Identifier: MIT
#pragma once

// Intel HEX text to and from memory bytes. Pure: no files, no global state,
// so it can be fuzzed and benchmarked on its own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr uint8_t kHexData = 0x00;
inline constexpr uint8_t kHexEndOfFile = 0x01;
inline constexpr uint8_t kHexSegmentBase = 0x02;
inline constexpr uint8_t kHexSegmentStart = 0x03;
inline constexpr uint8_t kHexLinearBase = 0x04;
inline constexpr uint8_t kHexLinearStart = 0x05;

// What is wrong with refused text; it decides what the user is told to do.
enum class EHexFault {
    NotHex,         // a line that is no record at all: not an Intel HEX file
    Damaged,        // a record with a bad digit, a wrong length or a wrong checksum
    Unsupported,    // a record type other than 00 to 05
    OutsideImage,   // data addressed past the end of the image
    CrossesSegment, // a record that runs past the end of its extended segment (type 02)
    ByteOrderMark,  // UTF-8 text with a byte-order mark, which Intel HEX never has
    NoEnd,          // the text ends without an end-of-file record: it may be cut short
    Contradicts,    // two records give one address different bytes
    AfterEnd,       // a line that is not blank after the end-of-file record
};

struct SHexFault {
    int nLine = 0; // 1-based
    EHexFault eKind = EHexFault::Damaged;
    // A clause that fits after "line N: ", e.g. "checksum is 0x3C but the record's bytes need
    // 0x3D".
    std::string strReason;
};

// One checked record. `data` points into the reader and is valid until its next call.
struct SHexRecord {
    int nLine = 0;
    uint8_t nType = kHexData;
    uint16_t nAddress = 0;
    std::span<const uint8_t> data;
};

// Reads the records of Intel HEX text one at a time and checks each completely:
// ':' first, hex digits only (either case), a length that matches the byte count,
// the checksum, a known type and the fixed length of types 01 to 05. Lines end in
// LF, CR LF or CR; blank lines and trailing white space are skipped.
class CHexRecordReader {
public:
    enum class EStep { Record, End, Fault };

    explicit CHexRecordReader(std::string_view text) : m_text(text) {}

    // Record: `record` holds the next record. End: the text holds no more records.
    // Fault: `fault` says which line is wrong and why; do not call again.
    EStep Next(SHexRecord& record, SHexFault& fault);
    // The next line that is not blank, unchecked and without trailing blanks;
    // false at the end of the text.
    bool NextLine(std::string_view& line);
    // The number of the line read last, 1-based.
    int Line() const { return m_nLine; }

private:
    EStep CheckRecord(std::string_view line, SHexRecord& record, SHexFault& fault);

    std::string_view m_text;
    size_t m_nPos = 0;
    int m_nLine = 0;
    // Byte count, two address bytes, type, up to 255 data bytes, checksum.
    std::array<uint8_t, 5 + 255> m_bytes{};
};

struct SHexLoad {
    bool bOk = false;
    // On success: the highest end address (address + byte count) of any data record, 0 if none.
    int nDataLen = 0;
    // On success: true at every address a data byte landed on, one entry per image byte.
    std::vector<bool> supplied;
    // On failure: where and why.
    SHexFault fault;
};

// Loads Intel HEX text into `image`: each data byte at its address (types 02 and
// 04 set the upper address, 03 and 05 are ignored), every other byte as it was.
// A record's bytes take consecutive addresses, on past the end of a 64 KiB
// block, after an extended linear address (type 04) or none: the format says
// so, and objcopy and srec_cat agree. After an extended segment address (type
// 02) the format and srec_cat wrap them to the segment's start but objcopy goes
// on, so a record that crosses its segment's end is refused.
// A record may repeat the byte an earlier one gave an address, never change it.
// The text must end with the end-of-file record, followed by blank lines at
// most: a text cut short would otherwise load as if it were whole. On a fault
// `image` may hold part of the text's data, so callers pass a staging copy and
// keep it only on success.
SHexLoad LoadHex(std::string_view text, std::span<uint8_t> image);

// Appends one record (':' to CR LF) in uppercase digits. At most 255 data bytes.
void AppendHexRecord(std::string& text, uint8_t nType, uint16_t nAddress,
                     std::span<const uint8_t> data);

// The whole file text for `bytes`, taken to start at address 0: 16-byte data
// records, a shorter last one, then the end-of-file record. Past 65,536 bytes an
// extended linear address record (type 04) precedes each further 64 KiB; up to
// 65,536 bytes there is none, as older readers know no type 04. At most 4 GiB,
// what 32-bit addresses reach (the largest image is 256 KiB).
std::string FormatHex(std::span<const uint8_t> bytes);
// The same for only the bytes `given` marks (none past its end): each run of
// them within a 16-byte row its own record, so a file with gaps keeps them.
// With every byte marked it is FormatHex's text.
std::string FormatHexGiven(std::span<const uint8_t> bytes, const std::vector<bool>& given);

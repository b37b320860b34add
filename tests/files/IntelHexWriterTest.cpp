// SPDX-License-Identifier: MIT
#include "files/IntelHex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<uint8_t> Counting(size_t n) {
    std::vector<uint8_t> bytes(n);
    std::iota(bytes.begin(), bytes.end(), uint8_t{0});
    return bytes;
}

TEST(HexWriter, NoBytesGiveTheEndRecordAlone) {
    EXPECT_EQ(FormatHex({}), ":00000001FF\r\n");
}

TEST(HexWriter, ThreeBytesGiveOneShortRecord) {
    const std::vector<uint8_t> bytes = {0x01, 0x02, 0x03};
    EXPECT_EQ(FormatHex(bytes), ":03000000010203F7\r\n:00000001FF\r\n");
}

TEST(HexWriter, TwentyBytesGiveAFullAndAShortRecord) {
    EXPECT_EQ(FormatHex(Counting(20)), ":10000000000102030405060708090A0B0C0D0E0F78\r\n"
                                       ":0400100010111213A6\r\n"
                                       ":00000001FF\r\n");
}

TEST(HexWriter, AWholeChipGivesSixtyFourFullRecords) {
    std::vector<uint8_t> bytes(1024);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    const std::string text = FormatHex(bytes);
    ASSERT_EQ(text.size(), 64u * 45 + 13);
    for (size_t r = 0; r < 64; ++r) {
        const std::string line = text.substr(r * 45, 45);
        char head[16];
        std::snprintf(head, sizeof head, ":10%04zX00", r * 16);
        EXPECT_EQ(line.substr(0, 9), head);
        EXPECT_EQ(line.substr(43), "\r\n");
        // The checksum makes the record's bytes sum to zero.
        unsigned sum = 0;
        for (size_t i = 1; i < 43; i += 2) {
            sum += std::stoul(line.substr(i, 2), nullptr, 16);
        }
        EXPECT_EQ(sum % 256, 0u) << line;
        char data[3];
        std::snprintf(data, sizeof data, "%02X", bytes[r * 16 + 5]);
        EXPECT_EQ(line.substr(9 + 10, 2), data);
    }
    EXPECT_EQ(text.substr(64 * 45), ":00000001FF\r\n");
}

// Up to 64 KiB the text has no type 04 record, which readers for 16-bit
// addresses refuse; past it, one opens each further 64 KiB, right before the
// block's first data record, and none precedes the first block.
TEST(HexWriter, ExtendedLinearAddressesOpenEachBlockPast64KiB) {
    struct SCase {
        size_t nSize;
        // Each type 04 record with the record after it.
        std::vector<std::string> linear;
    };
    const SCase cases[] = {
        {65535, {}},
        {65536, {}},
        {65537, {":020000040001F9\r\n:0100000000FF\r\n"}},
        {131072, {":020000040001F9\r\n:10000000000102030405060708090A0B0C0D0E0F78\r\n"}},
        {262144,
         {":020000040001F9\r\n:10000000000102030405060708090A0B0C0D0E0F78\r\n",
          ":020000040002F8\r\n:10000000000102030405060708090A0B0C0D0E0F78\r\n",
          ":020000040003F7\r\n:10000000000102030405060708090A0B0C0D0E0F78\r\n"}},
    };
    for (const SCase& c : cases) {
        const std::string text = FormatHex(Counting(c.nSize));
        std::vector<std::string> linear;
        for (size_t at = 0; (at = text.find(":02000004", at)) != std::string::npos; ++at) {
            const size_t next = text.find('\n', text.find('\n', at) + 1);
            linear.push_back(text.substr(at, next + 1 - at));
        }
        EXPECT_EQ(linear, c.linear) << c.nSize << " bytes";
        EXPECT_EQ(text.substr(0, 9), ":10000000") << c.nSize << " bytes";
    }
}

TEST(HexWriter, DigitsAreUppercase) {
    const std::vector<uint8_t> bytes = {0xAB, 0xCD, 0xEF};
    EXPECT_EQ(FormatHex(bytes), ":03000000ABCDEF96\r\n:00000001FF\r\n");
}

// Only the bytes given: a record for each run within a row, the gaps left
// out, and what the reader reads back is those bytes at those addresses.
TEST(HexWriter, GivenBytesKeepTheirGapsAndReadBackAsGiven) {
    struct SCase {
        const char* pszName;
        size_t nSize;
        std::vector<std::pair<size_t, size_t>> runs;
    };
    const std::vector<SCase> cases{
        {"all of 40 bytes", 40, {{0, 40}}},
        {"a gap of 4-31", 36, {{0, 4}, {32, 36}}},
        {"a run across rows", 48, {{10, 40}}},
        {"single bytes", 20, {{3, 4}, {17, 18}}},
        {"across 64 KiB", 0x20010, {{0xFFF8, 0x10008}, {0x1FFFF, 0x20001}}},
        {"none", 16, {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        const std::vector<uint8_t> bytes = Counting(c.nSize);
        std::vector<bool> given(c.nSize, false);
        for (const auto& [first, end] : c.runs) {
            std::fill(given.begin() + static_cast<std::ptrdiff_t>(first),
                      given.begin() + static_cast<std::ptrdiff_t>(end), true);
        }
        const std::string text = FormatHexGiven(bytes, given);
        if (std::find(given.begin(), given.end(), false) == given.end()) {
            EXPECT_EQ(text, FormatHex(bytes));
        }
        std::vector<uint8_t> image(0x40000, 0xEE);
        const SHexLoad load = LoadHex(text, image);
        ASSERT_TRUE(load.bOk);
        std::vector<bool> read = load.supplied;
        read.resize(c.nSize);
        EXPECT_EQ(read, given);
        EXPECT_EQ(std::count(load.supplied.begin(), load.supplied.end(), true),
                  std::count(given.begin(), given.end(), true));
        for (size_t i = 0; i < c.nSize; ++i) {
            EXPECT_EQ(image[i], given[i] ? bytes[i] : 0xEE) << i;
        }
    }
}

} // namespace

// SPDX-License-Identifier: MIT
#include "files/HexCases.h"
#include "files/IntelHex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

constexpr uint8_t kEarlier = 0xA5;

class GoodHexTest : public testing::TestWithParam<SGoodHex> {};

TEST_P(GoodHexTest, LoadsEveryByteAtItsAddress) {
    const SGoodHex& c = GetParam();
    std::vector<uint8_t> image(c.nImageSize, kEarlier);
    const SHexLoad load = LoadHex(c.text, image);
    ASSERT_TRUE(load.bOk) << "line " << load.fault.nLine << ": " << load.fault.strReason;
    EXPECT_EQ(load.nDataLen, c.nDataLen);
    for (const SHexBytes& expected : c.loaded) {
        for (size_t i = 0; i < expected.bytes.size(); ++i) {
            EXPECT_EQ(image[expected.nAddress + i], expected.bytes[i])
                << "address " << expected.nAddress + i;
        }
    }
    for (int address : c.untouched) {
        EXPECT_EQ(image[address], kEarlier) << "address " << address;
    }
}

INSTANTIATE_TEST_SUITE_P(Reader, GoodHexTest, testing::ValuesIn(GoodHexCases()),
                         [](const auto& info) { return info.param.name; });

class BadHexTest : public testing::TestWithParam<SBadHex> {};

TEST_P(BadHexTest, IsRefusedWithLineAndReason) {
    const SBadHex& c = GetParam();
    std::vector<uint8_t> image(c.nImageSize, kEarlier);
    const SHexLoad load = LoadHex(c.text, image);
    ASSERT_FALSE(load.bOk);
    EXPECT_EQ(load.fault.nLine, c.nLine);
    EXPECT_EQ(load.fault.eKind, c.eKind);
    EXPECT_NE(load.fault.strReason.find(c.strReason), std::string::npos) << load.fault.strReason;
}

INSTANTIATE_TEST_SUITE_P(Reader, BadHexTest, testing::ValuesIn(BadHexCases()),
                         [](const auto& info) { return info.param.name; });

// Text the writer made loads back to the same bytes and data length, whatever
// the length: full records only, a short last one, a full 64 KiB image, and
// images of the larger chips, whose text has extended linear address records.
// Each image is as large as the bytes, and at least 64 KiB.
TEST(HexRoundTrip, WriterOutputLoadsBackExactly) {
    std::mt19937 random(7);
    for (int n : {1, 15, 16, 17, 1000, 1024, 65535, 65536, 65537, 131072, 262144}) {
        std::vector<uint8_t> bytes(n);
        for (uint8_t& b : bytes) {
            b = static_cast<uint8_t>(random());
        }
        std::vector<uint8_t> image(std::max(n, 65536), kEarlier);
        const SHexLoad load = LoadHex(FormatHex(bytes), image);
        ASSERT_TRUE(load.bOk) << "n = " << n << ": " << load.fault.strReason;
        EXPECT_EQ(load.nDataLen, n);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), image.begin())) << "n = " << n;
        if (n < 65536) {
            EXPECT_EQ(image[n], kEarlier) << "n = " << n;
        }
    }
}

TEST(HexRecordReader, HandsOutCheckedRecordsInOrder) {
    CHexRecordReader reader(":020000040000FA\r\n\r\n:0400100010111213A6\r\n:00000001FF\r\n");
    SHexRecord record;
    SHexFault fault;
    ASSERT_EQ(reader.Next(record, fault), CHexRecordReader::EStep::Record);
    EXPECT_EQ(record.nLine, 1);
    EXPECT_EQ(record.nType, kHexLinearBase);
    ASSERT_EQ(reader.Next(record, fault), CHexRecordReader::EStep::Record);
    EXPECT_EQ(record.nLine, 3);
    EXPECT_EQ(record.nType, kHexData);
    EXPECT_EQ(record.nAddress, 0x0010);
    EXPECT_EQ(std::vector<uint8_t>(record.data.begin(), record.data.end()),
              (std::vector<uint8_t>{0x10, 0x11, 0x12, 0x13}));
    ASSERT_EQ(reader.Next(record, fault), CHexRecordReader::EStep::Record);
    EXPECT_EQ(record.nType, kHexEndOfFile);
    EXPECT_EQ(reader.Next(record, fault), CHexRecordReader::EStep::End);
}

} // namespace

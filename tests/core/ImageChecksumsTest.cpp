// SPDX-License-Identifier: MIT
#include "core/ImageChecksums.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Parentheses pick the constructor that takes a count and a value; in braces the two arguments
// would be read as a list of two elements.
std::vector<uint8_t> Repeated(uint8_t value, size_t n) {
    return std::vector<uint8_t>(n, value);
}

// Copies the characters without a terminating zero, so "abc" gives three bytes, as the published
// messages count them.
std::vector<uint8_t> FromText(const std::string& text) {
    return {text.begin(), text.end()};
}

// Two lower-case digits per byte, first byte first, the form of the expected strings, which makes
// the comparison one of text and a failure readable.
std::string Hex(const std::array<uint8_t, 32>& digest) {
    std::string text;
    for (uint8_t b : digest) {
        // Two digits and the terminator snprintf writes.
        char digits[3];
        // The width of two keeps a leading zero, so 0x04 gives "04"; without it the text would
        // come out shorter than 64 digits.
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned>(b));
        text += digits;
    }
    return text;
}

// Expected values from zlib.crc32, sum() and hashlib.sha256; "abc", the
// 56-byte and the million-byte messages are FIPS 180-2's examples, and
// "123456789" is CRC-32's usual check string.
struct SKnownCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t crc32;
    // The low byte of the same total that sum16 keeps 16 bits of: "abc" adds up to 0x61 + 0x62 +
    // 0x63 = 0x126, so 0x26 here and 0x0126 there.
    uint8_t sum8;
    // The total modulo 65536. 257 bytes of 0xFF make 65535, the largest value that fits; one more
    // makes 65790, which wraps to 0x00FE.
    uint16_t sum16;
    const char* sha256;
};

class KnownChecksumsTest : public testing::TestWithParam<SKnownCase> {};

TEST_P(KnownChecksumsTest, MatchZlibAndSha256sum) {
    const SKnownCase& c = GetParam();
    const SChecksums sums = ComputeChecksums(c.bytes);
    // Each checksum is compared on its own, so a failure shows which of them is wrong.
    EXPECT_EQ(sums.nCrc32, c.crc32);
    EXPECT_EQ(sums.nSum8, c.sum8);
    EXPECT_EQ(sums.nSum16, c.sum16);
    EXPECT_EQ(Hex(sums.sha256), c.sha256);
}

// 55 bytes leave room in their block for the padding's 0x80 and length; 56
// to 63 push the length into a second block; 64 fill a block, whose padding
// is a block of its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, KnownChecksumsTest,
    testing::Values(SKnownCase{"Empty",
                               {},
                               0x00000000,
                               0x00,
                               0x0000,
                               "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
                    SKnownCase{"OneZeroByte",
                               {0x00},
                               0xD202EF8D,
                               0x00,
                               0x0000,
                               "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d"},
                    SKnownCase{"Abc", FromText("abc"), 0x352441C2, 0x26, 0x0126,
                               "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
                    SKnownCase{"CrcCheckString", FromText("123456789"), 0xCBF43926, 0xDD, 0x01DD,
                               "15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225"},
                    SKnownCase{"Padding55", Repeated('a', 55), 0xAADFE34E, 0xD7, 0x14D7,
                               "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
                    SKnownCase{"Padding56",
                               FromText("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
                               0x171A3F5F, 0xF8, 0x16F8,
                               "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
                    SKnownCase{"Padding63", Repeated('a', 63), 0x6824C5DE, 0xDF, 0x17DF,
                               "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
                    SKnownCase{"Padding64", Repeated('a', 64), 0x89B46555, 0x40, 0x1840,
                               "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
                    SKnownCase{"Padding65", Repeated('a', 65), 0xF33FAF5D, 0xA1, 0x18A1,
                               "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
                    SKnownCase{"Sum16Full", Repeated(0xFF, 257), 0xB397B8F6, 0xFF, 0xFFFF,
                               "4212c75089aa25b5734dd67583cd3952fb35492d3c38285225e66a2d70403600"},
                    SKnownCase{"Sum16Wraps", Repeated(0xFF, 258), 0xAB6DC091, 0xFE, 0x00FE,
                               "12b2ee06f6510e3a99a897f2c5ced860487ea27300e958400a6e387fa8ee0485"},
                    SKnownCase{"MillionA", Repeated('a', 1000000), 0xDC25BFBC, 0x40, 0x1A40,
                               "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}),
    [](const testing::TestParamInfo<SKnownCase>& info) { return info.param.name; });

// As 7 is odd, the values repeat only after 256 bytes, so a byte dropped, doubled or taken out of
// order changes the CRC and the digest. A constant fill could hide a swap.
std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return bytes;
}

// The 0xFF past the data go in pieces that start and end anywhere in a
// block, so every way the data's last block can be part full is tried.
TEST(PaddedChecksums, EqualTheChecksumsOfThePaddedBuffer) {
    for (size_t dataLen : {0, 1, 55, 56, 63, 64, 65, 300}) {
        // The first size adds no padding at all, and 4103 is 64 blocks and 7 bytes, a long run of
        // padding that ends inside a block. It is spelled as size_t because the list's elements
        // must share one type.
        for (size_t size : {dataLen, dataLen + 1, dataLen + 63, dataLen + 64, size_t{4103}}) {
            const std::vector<uint8_t> data = Pattern(dataLen);
            std::vector<uint8_t> padded = data;
            // None of the sizes is below dataLen, so resize only appends here and never cuts the
            // data.
            padded.resize(size, 0xFF);
            EXPECT_EQ(ComputePaddedChecksums(data, size), ComputeChecksums(padded))
                << dataLen << " bytes padded to " << size;
        }
    }
}

TEST(PaddedChecksums, SizeBelowTheDataCountsTheDataAlone) {
    const std::vector<uint8_t> data = Pattern(100);
    // A size of 10 must neither cut the 100 bytes nor make the count of padding bytes wrap below
    // zero.
    EXPECT_EQ(ComputePaddedChecksums(data, 10), ComputeChecksums(data));
}

TEST(ChecksumText, DataAndWholeChip) {
    std::vector<uint8_t> image = Repeated(0xFF, 256);
    image[0] = 'a';
    image[1] = 'b';
    image[2] = 'c';
    // With no selection the text ends after the chip's line. Its sum is 294 for "abc" and 253 *
    // 255 = 64515 for the rest, together 64809 or 0xFD29.
    EXPECT_EQ(ChecksumText(image, 3, 256, std::nullopt),
              "Data (3 bytes): CRC-32 352441C2, sum8 26, sum16 0126, SHA-256 "
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n"
              "Whole chip as written (256 bytes): CRC-32 900512DC, sum8 29, sum16 FD29, SHA-256 "
              "76d4fa1af9f8e3da501ea6b66cc5834280f8499a2bf56c3c3f91c8c919b83a7c");
}

// The whole chip takes 0xFF past the data whatever the image holds there;
// the selection takes the image's bytes.
TEST(ChecksumText, SelectionOfImageBytesPastTheData) {
    // Zeros, not 0xFF, past the data: if the chip's line took them from the image, its CRC would
    // differ from the one in the test above.
    std::vector<uint8_t> image = Repeated(0x00, 256);
    image[0] = 'a';
    image[1] = 'b';
    image[2] = 'c';
    image[0x10] = 'b';
    // Both ends of a selection are included, so equal addresses select one byte, here the 'b'
    // (0x62) that lies past the three data bytes.
    const std::string text = ChecksumText(image, 3, 256, SImageSelection{0x10, 0x10});
    EXPECT_NE(text.find("\nWhole chip as written (256 bytes): CRC-32 900512DC,"), std::string::npos)
        << text;
    EXPECT_TRUE(text.ends_with(
        "\nSelection 0x0010-0x0010 (1 byte): CRC-32 71BEEFF9, sum8 62, sum16 0062, SHA-256 "
        "3e23e8160039594a33894f6564e1b1348bbd7a0088d42c4acb73eeaed59c009d"))
        << text;
}

TEST(ChecksumText, ChipPast64KiBShowsFiveDigitsAndGroupedCounts) {
    // The sums cannot tell these ranges apart: 65,536 or 131,072 times 0xFF is a multiple of
    // 65536, which leaves 0. The CRC and SHA-256 do, and the data line shows the values of an
    // empty message.
    const std::vector<uint8_t> image = Repeated(0xFF, 131072);
    EXPECT_EQ(
        ChecksumText(image, 0, 131072, SImageSelection{0x10000, 0x1FFFF}),
        "Data (0 bytes): CRC-32 00000000, sum8 00, sum16 0000, SHA-256 "
        "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n"
        "Whole chip as written (131,072 bytes): CRC-32 154803CC, sum8 00, sum16 0000, SHA-256 "
        "b5a41c3758763bbec72769fab4a2533bf2db0b6312d93d25a695f9e4b9e02260\n"
        "Selection 0x10000-0x1FFFF (65,536 bytes): CRC-32 DEAB7E4E, sum8 00, sum16 0000, SHA-256 "
        "71189f7fb6aed638640078fba3a35fda6c39c8962e74dcc75935aac948da9063");
}

TEST(ChecksumText, DataLongerThanTheChipHasNoWholeChip) {
    const std::vector<uint8_t> image = Repeated(0x00, 512);
    const std::string text = ChecksumText(image, 512, 256, std::nullopt);
    // Only the start of the data line is checked, as its values are covered above; what matters is
    // that it is still given when the data does not fit.
    EXPECT_TRUE(text.starts_with("Data (512 bytes): CRC-32 ")) << text;
    EXPECT_TRUE(text.ends_with("\nWhole chip as written (256 bytes): none, the data is longer "
                               "than the chip, which a write refuses; choose the chip the file "
                               "is for"))
        << text;
}

} // namespace

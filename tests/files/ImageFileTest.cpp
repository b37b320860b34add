// SPDX-License-Identifier: MIT
#include "files/ImageFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr uint8_t kEarlier = 0xA5;

using Image_t = std::array<uint8_t, 65536>;

const SImageChip kChip = {"24C08", 1024};

TEST(ExtensionOf, IsWhatFollowsTheLastDotOfTheFileName) {
    EXPECT_EQ(ExtensionOf("/home/ann/fw.HEX"), "HEX");
    EXPECT_EQ(ExtensionOf("/home/ann/fw.v2.bin"), "bin");
    EXPECT_EQ(ExtensionOf("/home/ann/v1.5/firmware"), "");
    EXPECT_EQ(ExtensionOf("/home/ann/firmware."), "");
    EXPECT_EQ(ExtensionOf("firmware"), "");
    EXPECT_EQ(ExtensionOf("/home/ann/.hex"), "hex");
}

TEST(FormatOfExtension, MatchesHexAndBinInAnyCase) {
    for (const char* ext : {"hex", "HEX", "Hex", "hEx"}) {
        EXPECT_EQ(FormatOfExtension(ext), EImageFormat::Hex) << ext;
    }
    for (const char* ext : {"bin", "BIN", "Bin"}) {
        EXPECT_EQ(FormatOfExtension(ext), EImageFormat::Binary) << ext;
    }
    for (const char* ext : {"", "txt", "hexx", "he", "ihex"}) {
        EXPECT_EQ(FormatOfExtension(ext), EImageFormat::Other) << ext;
    }
}

class LoadImageFileTest : public testing::Test {
protected:
    LoadImageFileTest() { m_image.fill(kEarlier); }

    SImageLoad Load(const std::string& name, std::string_view content, const std::string& ext) {
        WriteBytes(m_dir.Path(name), content);
        return LoadImageFile(m_dir.Path(name), ext, m_image, kChip);
    }

    CTempDir m_dir;
    Image_t m_image;
};

TEST_F(LoadImageFileTest, BinaryFillsTheImageFromOffsetZero) {
    const SImageLoad load = Load("fw.BIN", "\x01\x02\x03", "BIN");
    ASSERT_TRUE(load.Ok()) << load.strMessage;
    EXPECT_EQ(load.nDataLen, 3);
    EXPECT_EQ(m_image[2], 0x03);
    EXPECT_EQ(m_image[3], kEarlier);
}

TEST_F(LoadImageFileTest, BinaryStartingWithColonStaysBinary) {
    const SImageLoad load = Load("fw.bin", ":\xFF", "bin");
    ASSERT_TRUE(load.Ok()) << load.strMessage;
    EXPECT_EQ(load.nDataLen, 2);
    EXPECT_EQ(m_image[0], ':');
    EXPECT_EQ(m_image[1], 0xFF);
}

TEST_F(LoadImageFileTest, BinaryOfExactlyTheImageSizeLoads) {
    const SImageLoad load = Load("full.bin", std::string(65536, '\x42'), "bin");
    ASSERT_TRUE(load.Ok()) << load.strMessage;
    EXPECT_EQ(load.nDataLen, 65536);
    EXPECT_EQ(m_image[65535], 0x42);
}

// The user chose the file for the chip, so the refusal speaks of the chip's
// size, not of the image behind it.
TEST_F(LoadImageFileTest, BinaryLargerThanTheImageIsRefusedInTheChipsTerms) {
    const std::string path = m_dir.Path("big.bin");
    WriteBytes(path, "");
    ASSERT_EQ(::truncate(path.c_str(), 100 << 20), 0);
    const std::string message = "Cannot load " + path +
                                ": it holds more than the 24C08's 1,024 bytes. Choose a binary "
                                "file made for this chip, of at most 1,024 bytes.";
    EXPECT_EQ(LoadImageFile(path, "bin", m_image, kChip).strMessage, message);
    EXPECT_EQ(LoadImageBytes(path, std::string(65537, '\x42'), EImageFormat::Binary, m_image, kChip)
                  .strMessage,
              message);
    EXPECT_EQ(m_image[0], kEarlier);
}

// A 1-Mbit chip's image holds its 131,072 bytes and no more.
TEST_F(LoadImageFileTest, BinaryFillsALargerChipsImageAndNoMore) {
    const SImageChip chip = {"24CM01", 131072};
    std::vector<uint8_t> image(131072, kEarlier);
    std::string bytes(131072, '\x42');
    bytes.back() = '\x43';
    WriteBytes(m_dir.Path("full.bin"), bytes);
    const SImageLoad full = LoadImageFile(m_dir.Path("full.bin"), "bin", image, chip);
    ASSERT_TRUE(full.Ok()) << full.strMessage;
    EXPECT_EQ(full.nDataLen, 131072);
    EXPECT_EQ(full.SuppliedBelow(131072), 131072);
    EXPECT_EQ(image[65536], 0x42);
    EXPECT_EQ(image[131071], 0x43);

    std::fill(image.begin(), image.end(), kEarlier);
    const std::string path = m_dir.Path("big.bin");
    WriteBytes(path, bytes + '\x44');
    const std::string message = "Cannot load " + path +
                                ": it holds more than the 24CM01's 131,072 bytes. Choose a "
                                "binary file made for this chip, of at most 131,072 bytes.";
    EXPECT_EQ(LoadImageFile(path, "bin", image, chip).strMessage, message);
    EXPECT_EQ(LoadImageBytes(path, bytes + '\x44', EImageFormat::Binary, image, chip).strMessage,
              message);
    EXPECT_EQ(image[0], kEarlier);
}

// A HEX file past the limit is refused, named against the size of the image it was for.
TEST_F(LoadImageFileTest, HexFileFarTooLargeNamesTheImagesSize) {
    const std::string path = m_dir.Path("huge.hex");
    WriteBytes(path, "");
    ASSERT_EQ(::truncate(path.c_str(), kMaxHexFileBytes + 1), 0);
    for (const auto& [size, kib] :
         {std::pair<size_t, const char*>{65536, "64"}, {131072, "128"}, {262144, "256"}}) {
        std::vector<uint8_t> image(size, kEarlier);
        EXPECT_EQ(LoadImageFile(path, "hex", image, kChip).strMessage,
                  "Cannot load " + path +
                      ": the file holds more than 64 MiB, far more than Intel HEX text for a " +
                      kib + " KiB image. Check that this is the right file.");
    }
}

// A device may never end and a pipe may never be written; neither may hang Open File.
TEST_F(LoadImageFileTest, DevicesAndPipesAreRefusedAtOnce) {
    ASSERT_EQ(::mkfifo(m_dir.Path("pipe.hex").c_str(), 0600), 0);
    for (const std::string& path : {std::string("/dev/zero"), m_dir.Path("pipe.hex")}) {
        const SImageLoad load = LoadImageFile(path, "hex", m_image, kChip);
        ASSERT_FALSE(load.Ok());
        EXPECT_EQ(load.strMessage, "Cannot open " + path +
                                       ": it is a device, pipe or socket, not a file. Choose a "
                                       ".hex or .bin file.");
    }
}

TEST_F(LoadImageFileTest, HexInUppercaseExtensionLoads) {
    const SImageLoad load = Load("FW.HEX", ":03000000010203F7\r\n:00000001FF\r\n", "HEX");
    ASSERT_TRUE(load.Ok()) << load.strMessage;
    EXPECT_EQ(load.nDataLen, 3);
    EXPECT_EQ(m_image[0], 0x01);
}

TEST_F(LoadImageFileTest, OtherExtensionIsRefusedUnread) {
    // HEX text in a .txt file: the name, not the content, decides.
    const SImageLoad load = Load("fw.txt", ":01001000559A\r\n", "txt");
    ASSERT_FALSE(load.Ok());
    EXPECT_EQ(load.strMessage, "Cannot open " + m_dir.Path("fw.txt") +
                                   ": Kestrin reads .hex (Intel HEX) and .bin (raw binary) files "
                                   "only, and the name ends in .txt. Choose a .hex or .bin file, "
                                   "or rename this one.");
    EXPECT_EQ(m_image[0x10], kEarlier);
}

TEST_F(LoadImageFileTest, SuppliedAddressesAreThoseTheFileGaveBytesFor) {
    // Two records with a gap, and one of 0 bytes that only raises the length.
    const SImageLoad load = Load(
        "gaps.hex", ":020010001122BB\r\n:0104000033C8\r\n:00080000F8\r\n:00000001FF\r\n", "hex");
    ASSERT_TRUE(load.Ok()) << load.strMessage;
    EXPECT_EQ(load.nDataLen, 0x800);
    EXPECT_EQ(load.SuppliedBelow(0x400), 2);
    EXPECT_EQ(load.SuppliedBelow(65536), 3);
    EXPECT_EQ(load.FirstSuppliedFrom(0x12), 0x400);
    EXPECT_EQ(load.FirstSuppliedFrom(0x401), -1);

    const SImageLoad bin = Load("b.bin", std::string(5, '\0'), "bin");
    ASSERT_TRUE(bin.Ok());
    EXPECT_EQ(bin.SuppliedBelow(65536), 5);
    EXPECT_EQ(bin.FirstSuppliedFrom(0), 0);
    EXPECT_EQ(bin.FirstSuppliedFrom(5), -1);
}

TEST_F(LoadImageFileTest, RefusedHexNamesFileLineReasonAndWhatToDo) {
    struct SCase {
        std::string text;
        std::string message; // after "Cannot load PATH: "
        size_t nImageSize = 65536;
    };
    const SCase cases[] = {
        {":03000000010203F7\r\n:03000300040506F0\r\n:00000001FF\r\n",
         "line 2: checksum is 0xF0 but the record's bytes need 0xEB. The file is damaged; export "
         "it again from the tool that made it."},
        {":03000000010203F7\r\n:01001000559A\r\n",
         "line 3: no end-of-file record: the file may be cut short. A whole Intel HEX file ends "
         "with the end-of-file record :00000001FF; download or export the file again."},
        {":0400000001020304F2\r\n:01000200AA53\r\n:00000001FF\r\n",
         "line 2: the record gives address 0x0002 the byte 0xAA, but line 1 gave it 0x03. The "
         "file does not say which byte the chip should hold there; export it again from the tool "
         "that made it."},
        {":03000000010203F7\r\n:00000001FF\r\n:0100000011EE\r\n",
         "line 3: a record follows the end-of-file record on line 2. Only blank lines (or "
         "Ctrl+Z padding) may follow the end-of-file record (two files joined into one look like "
         "this); export the file again from the tool that made it."},
        // The range named is the image's own: the AT24C08's and the 1- and 2-Mbit chips'.
        {":10FFF800000102030405060708090A0B0C0D0E0F81\r\n:00000001FF\r\n",
         "line 1: the record's data would land at 0xFFF8-0x10007, past the image, whose last "
         "address is 0xFFFF. The image holds addresses 0x0000 to 0xFFFF only; export just the "
         "data for the chip."},
        {":020000040002F8\r\n:0100000055AA\r\n:00000001FF\r\n",
         "line 2: the record's byte would land at 0x20000, past the image, whose last address is "
         "0x1FFFF. The image holds addresses 0x00000 to 0x1FFFF only; export just the data for "
         "the chip.",
         131072},
        {":020000040004F6\r\n:0100000055AA\r\n:00000001FF\r\n",
         "line 2: the record's byte would land at 0x40000, past the image, whose last address is "
         "0x3FFFF. The image holds addresses 0x00000 to 0x3FFFF only; export just the data for "
         "the chip.",
         262144},
        {":020000021000EC\r\n:10FFF800000102030405060708090A0B0C0D0E0F81\r\n:00000001FF\r\n",
         "line 2: the record runs past 0x1FFFF, the end of the segment that line 1 set, and "
         "readers disagree whether its last bytes go on at 0x20000 or wrap to 0x10000. Export the "
         "file again from the tool that made it, with extended linear address records (type 04) "
         "if it offers them.",
         262144},
        // 0x10002 twice: once in the block a type 04 record set, once carried into it.
        {":020000040001F9\r\n:01000200AA53\r\n:020000040000FA\r\n:08FFFC00000102030405BB072C\r\n"
         ":00000001FF\r\n",
         "line 4: the record gives address 0x10002 the byte 0xBB, but line 2 gave it 0xAA. The "
         "file does not say which byte the chip should hold there; export it again from the tool "
         "that made it.",
         131072},
    };
    for (const SCase& c : cases) {
        const std::string path = m_dir.Path("bad.hex");
        WriteBytes(path, c.text);
        std::vector<uint8_t> image(c.nImageSize, kEarlier);
        const SImageLoad load = LoadImageFile(path, "hex", image, kChip);
        ASSERT_FALSE(load.Ok()) << c.text;
        EXPECT_EQ(load.strMessage, "Cannot load " + m_dir.Path("bad.hex") + ": " + c.message);
    }
}

TEST_F(LoadImageFileTest, MissingFileGivesTheSystemsReason) {
    const std::string path = m_dir.Path("gone.hex");
    const SImageLoad load = LoadImageFile(path, "hex", m_image, kChip);
    ASSERT_FALSE(load.Ok());
    EXPECT_EQ(load.strMessage, "Cannot open " + path +
                                   ": No such file or directory. Check the file's name and "
                                   "folder, then open it again.");
}

TEST_F(LoadImageFileTest, FolderIsNoFile) {
    const SImageLoad load = LoadImageFile(m_dir.Root(), "bin", m_image, kChip);
    ASSERT_FALSE(load.Ok());
    EXPECT_EQ(load.strMessage,
              "Cannot open " + m_dir.Root() + ": Is a directory. Choose a file, not a folder.");
}

TEST(SaveImageFile, WritesTheFormatTheExtensionNames) {
    CTempDir dir;
    const std::array<uint8_t, 3> bytes = {0x01, 0x02, 0x03};
    EXPECT_EQ(SaveImageFile(dir.Path("a.HEX"), "HEX", bytes), "");
    EXPECT_EQ(ReadBytes(dir.Path("a.HEX")), ":03000000010203F7\r\n:00000001FF\r\n");
    EXPECT_EQ(SaveImageFile(dir.Path("a.Bin"), "Bin", bytes), "");
    EXPECT_EQ(ReadBytes(dir.Path("a.Bin")), "\x01\x02\x03");
}

TEST(SaveImageFile, OtherExtensionCreatesNothing) {
    CTempDir dir;
    const std::array<uint8_t, 3> bytes = {0x01, 0x02, 0x03};
    const std::string path = dir.Path("a.txt");
    EXPECT_EQ(SaveImageFile(path, "txt", bytes),
              "Cannot save " + path +
                  ": Kestrin writes .hex (Intel HEX) and .bin (raw binary) files only, and the "
                  "name ends in .txt. Nothing was saved; choose a name ending in .hex or .bin.");
    EXPECT_TRUE(dir.Names().empty());
}

} // namespace

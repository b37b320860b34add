// SPDX-License-Identifier: MIT
#include "core/ChipProgrammer.h"
#include "files/HexCases.h"
#include "files/IntelHex.h"
#include "support/RecordingPort.h"
#include "support/RecordingSink.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

class ChipFilesTest : public testing::Test {
protected:
    ChipFilesTest() { m_programmer.Initialise(); }

    std::string Write(const std::string& name, std::string_view bytes) {
        WriteBytes(m_dir.Path(name), bytes);
        return m_dir.Path(name);
    }

    // Loads `n` known bytes (i * 3 + 1) as a binary file, so the image holds something to save.
    void LoadKnownBytes(int n) {
        std::string bytes(n, '\0');
        for (int i = 0; i < n; ++i) {
            bytes[i] = static_cast<char>(i * 3 + 1);
        }
        m_programmer.OpenFile(Write("known.bin", bytes), "bin");
        ASSERT_TRUE(m_sink.messages.empty());
    }

    // Everything a failed command must leave as it was.
    struct SState {
        CChipProgrammer::Image_t image;
        int nDataLen;
        int nReadLen;
    };
    SState State() const {
        return {m_programmer.Image(), m_programmer.DataLen(), m_programmer.ReadLen()};
    }
    void ExpectUnchanged(const SState& before) const {
        EXPECT_TRUE(m_programmer.Image() == before.image);
        EXPECT_EQ(m_programmer.DataLen(), before.nDataLen);
        EXPECT_EQ(m_programmer.ReadLen(), before.nReadLen);
    }

    CTempDir m_dir;
    CRecordingPort m_port;
    CRecordingSink m_sink;
    CChipProgrammer m_programmer{m_port, m_sink};
};

TEST_F(ChipFilesTest, BinaryOpenSetsBothLengthsAndThePath) {
    const std::string path = Write("fw.bin", std::string(512, '\x5A'));
    m_programmer.OpenFile(path, "bin");
    EXPECT_TRUE(m_sink.messages.empty());
    EXPECT_EQ(m_programmer.DataLen(), 512);
    EXPECT_EQ(m_programmer.ReadLen(), 512);
    EXPECT_EQ(m_programmer.Path(), path);
    EXPECT_EQ(m_programmer.Image()[511], 0x5A);
}

TEST_F(ChipFilesTest, HexOpenInAnyCaseCoversTheWholeChip) {
    std::vector<uint8_t> bytes(1024);
    std::iota(bytes.begin(), bytes.end(), uint8_t{0});
    const std::string path = Write("FW.HEX", FormatHex(bytes));
    for (const char* ext : {"hex", "HEX", "Hex"}) {
        m_programmer.OpenFile(path, ext);
        EXPECT_TRUE(m_sink.messages.empty()) << ext;
        EXPECT_EQ(m_programmer.DataLen(), 1024) << ext;
        EXPECT_EQ(m_programmer.ReadLen(), 1024) << ext;
        EXPECT_EQ(m_programmer.Image()[1023], 0xFF) << ext;
        EXPECT_EQ(m_programmer.Image()[1000], 1000 % 256) << ext;
    }
}

TEST_F(ChipFilesTest, MissingFileKeepsThePathAndSaysWhy) {
    LoadKnownBytes(300);
    const SState before = State();
    const std::string path = m_dir.Path("gone.hex");
    m_programmer.OpenFile(path, "hex");
    ExpectUnchanged(before);
    EXPECT_EQ(m_programmer.Path(), path);
    ASSERT_EQ(m_sink.messages.size(), 1u);
    EXPECT_EQ(m_sink.messages[0], "Cannot open " + path +
                                      ": No such file or directory. Check the file's name and "
                                      "folder, then open it again.");
}

TEST_F(ChipFilesTest, OtherExtensionStoresOnlyThePath) {
    const SState before = State();
    const std::string path = Write("fw.txt", ":03000000010203F7\r\n");
    m_programmer.OpenFile(path, "txt");
    ExpectUnchanged(before);
    EXPECT_EQ(m_programmer.ReadLen(), 1024);
    EXPECT_EQ(m_programmer.Path(), path);
    ASSERT_EQ(m_sink.messages.size(), 1u);
    EXPECT_EQ(m_sink.messages[0],
              "Cannot open " + path +
                  ": Kestrin reads .hex (Intel HEX) and .bin (raw binary) files only, and the name "
                  "ends in .txt. Choose a .hex or .bin file, or rename this one.");
}

TEST_F(ChipFilesTest, NameWithoutExtensionIsRefusedLikeAnyOther) {
    const std::string path = Write("firmware", "\x01\x02");
    m_programmer.OpenFile(path, "");
    EXPECT_EQ(m_programmer.Path(), path);
    ASSERT_EQ(m_sink.messages.size(), 1u);
    EXPECT_NE(m_sink.messages[0].find("the name has no extension"), std::string::npos);
}

TEST_F(ChipFilesTest, OversizedBinaryChangesNothing) {
    LoadKnownBytes(300);
    const SState before = State();
    m_programmer.OpenFile(Write("big.bin", std::string(65537, '\x11')), "bin");
    ExpectUnchanged(before);
    ASSERT_EQ(m_sink.messages.size(), 1u);
}

class RefusedHexOpenTest : public ChipFilesTest, public testing::WithParamInterface<SBadHex> {};

// Whatever part of a bad file came before its fault never reaches the image.
TEST_P(RefusedHexOpenTest, ChangesNothingAndNamesFileAndLine) {
    LoadKnownBytes(300);
    const SState before = State();
    const std::string path = Write("bad.hex", GetParam().text);
    m_programmer.OpenFile(path, "hex");
    ExpectUnchanged(before);
    EXPECT_EQ(m_programmer.Path(), path);
    ASSERT_EQ(m_sink.messages.size(), 1u);
    const std::string& message = m_sink.messages[0];
    const std::string where =
        "Cannot load " + path + ": line " + std::to_string(GetParam().nLine) + ": ";
    EXPECT_EQ(message.substr(0, where.size()), where) << message;
    EXPECT_NE(message.find(GetParam().strReason), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(Core, RefusedHexOpenTest, testing::ValuesIn(BadHexCases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(ChipFilesTest, HexSaveOfAWholeChipAndOpenRestoreImageAndLength) {
    LoadKnownBytes(1024);
    const CChipProgrammer::Image_t saved = m_programmer.Image();
    const std::string hexPath = m_dir.Path("chip.Hex");
    m_programmer.SaveFile(hexPath, "Hex");
    EXPECT_TRUE(m_sink.messages.empty());
    const std::string text = ReadBytes(hexPath);
    EXPECT_EQ(text.size(), 64u * 45 + 13);
    EXPECT_EQ(text.substr(text.size() - 13), ":00000001FF\r\n");

    // Spoil the image first, then let the saved file restore it.
    m_programmer.OpenFile(Write("other.bin", std::string(2048, '\x00')), "bin");
    m_programmer.OpenFile(hexPath, "Hex");
    EXPECT_TRUE(m_sink.messages.empty());
    EXPECT_EQ(m_programmer.DataLen(), 1024);
    EXPECT_TRUE(std::equal(saved.begin(), saved.begin() + 1024, m_programmer.Image().begin()));
}

TEST_F(ChipFilesTest, BinarySaveWritesExactlyTheDataLength) {
    LoadKnownBytes(1024);
    const std::string before = ReadBytes(m_dir.Path("known.bin"));
    const std::string path = m_dir.Path("chip.BIN");
    m_programmer.SaveFile(path, "BIN");
    EXPECT_TRUE(m_sink.messages.empty());
    EXPECT_EQ(ReadBytes(path), before);
}

TEST_F(ChipFilesTest, SaveChangesNoStateOfTheCore) {
    LoadKnownBytes(300);
    const SState before = State();
    const std::string path = m_programmer.Path();
    m_programmer.SaveFile(m_dir.Path("copy.hex"), "hex");
    ExpectUnchanged(before);
    EXPECT_EQ(m_programmer.Path(), path);
}

TEST_F(ChipFilesTest, SaveWithOtherExtensionKeepsAnExistingFile) {
    LoadKnownBytes(300);
    const std::string existing = Write("notes.txt", "precious notes");
    m_programmer.SaveFile(existing, "txt");
    EXPECT_EQ(ReadBytes(existing), "precious notes");
    m_programmer.SaveFile(m_dir.Path("chip"), "");
    EXPECT_FALSE(std::filesystem::exists(m_dir.Path("chip")));
    ASSERT_EQ(m_sink.messages.size(), 2u);
    EXPECT_NE(m_sink.messages[0].find("Nothing was saved; choose a name ending in .hex or .bin."),
              std::string::npos);
}

TEST_F(ChipFilesTest, SaveFailureReachesTheUser) {
    LoadKnownBytes(300);
    const std::string path = m_dir.Path("missing/chip.hex");
    m_programmer.SaveFile(path, "hex");
    ASSERT_EQ(m_sink.messages.size(), 1u);
    EXPECT_EQ(m_sink.messages[0], "Cannot save " + path +
                                      ": No such file or directory. No file was created; choose a "
                                      "folder that exists, then save again.");
}

} // namespace

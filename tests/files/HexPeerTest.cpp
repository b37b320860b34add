// SPDX-License-Identifier: MIT
// Kestrin and the common tools must mean the same bytes by the same HEX file:
// files objcopy and srec_cat write load here exactly as objcopy itself reads
// them, and files written here read back in both tools byte for byte.

#include "files/IntelHex.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr uint8_t kEarlier = 0xA5;

struct SPeer {
    const char* path;
    const char* name;
    const char* package;
};

const SPeer kObjcopy = {KESTRIN_OBJCOPY, "objcopy", "binutils"};
const SPeer kSrecCat = {KESTRIN_SREC_CAT, "srec_cat", "srecord"};

std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (char& b : bytes) {
        b = static_cast<char>(random());
    }
    return bytes;
}

class HexPeerTest : public testing::Test {
protected:
    void SetUp() override {
        for (const SPeer& peer : {kObjcopy, kSrecCat}) {
            if (std::string(peer.path).empty()) {
                GTEST_FAIL() << peer.name << " was not found when the build was configured; run "
                             << "scripts/setup.sh (it installs " << peer.package
                             << ") and configure the build again.";
            }
        }
    }

    // Runs a peer; `args` uses {in} and {out} for the two file names.
    void Run(const SPeer& peer, std::string args, const std::string& in, const std::string& out) {
        for (const auto& [key, value] : {std::pair{"{in}", in}, std::pair{"{out}", out}}) {
            for (size_t at; (at = args.find(key)) != std::string::npos;) {
                args.replace(at, std::string(key).size(), "'" + value + "'");
            }
        }
        const std::string errors = m_dir.Path("stderr.txt");
        const std::string command =
            std::string("'") + peer.path + "' " + args + " 2>'" + errors + "'";
        const int status = std::system(command.c_str());
        ASSERT_EQ(status, 0) << command << "\n" << ReadBytes(errors);
    }

    // objcopy's own reading of a HEX file, as bytes from its lowest address.
    std::string ObjcopyBinary(const std::string& hexPath) {
        const std::string out = m_dir.Path("reference.bin");
        Run(kObjcopy, "-I ihex -O binary {in} {out}", hexPath, out);
        return ReadBytes(out);
    }

    CTempDir m_dir;
};

struct SPeerFile {
    const char* name;
    const SPeer* peer;
    // Turns the binary {in} into the HEX file {out}.
    const char* args;
    size_t nSize;
    // The address the binary's first byte gets.
    int nFirst;
    bool bLowercase;
    // The bytes of the image it is loaded into.
    size_t nImageSize = 65536;
};

void PrintTo(const SPeerFile& c, std::ostream* out) {
    *out << c.name;
}

class PeerWrittenHexTest : public HexPeerTest, public testing::WithParamInterface<SPeerFile> {};

TEST_P(PeerWrittenHexTest, LoadsTheBytesObjcopyReads) {
    const SPeerFile& c = GetParam();
    const std::string source = RandomBytes(c.nSize, static_cast<unsigned>(c.nSize));
    const std::string binPath = m_dir.Path("source.bin");
    const std::string hexPath = m_dir.Path("peer.hex");
    WriteBytes(binPath, source);
    Run(*c.peer, c.args, binPath, hexPath);
    std::string text = ReadBytes(hexPath);
    if (c.bLowercase) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](char ch) { return ch >= 'A' && ch <= 'F' ? ch - 'A' + 'a' : ch; });
        WriteBytes(hexPath, text);
    }
    const std::string reference = ObjcopyBinary(hexPath);
    ASSERT_EQ(reference, source) << "the peers disagree with each other";

    std::vector<uint8_t> image(c.nImageSize, kEarlier);
    const SHexLoad load = LoadHex(text, image);
    ASSERT_TRUE(load.bOk) << "line " << load.fault.nLine << ": " << load.fault.strReason;
    EXPECT_EQ(load.nDataLen, c.nFirst + static_cast<int>(reference.size()));
    EXPECT_TRUE(std::equal(reference.begin(), reference.end(),
                           reinterpret_cast<const char*>(image.data()) + c.nFirst));
    if (c.nFirst > 0) {
        EXPECT_EQ(image[c.nFirst - 1], kEarlier);
    }
}

const SPeerFile kPeerFiles[] = {
    {"ObjcopySixteenByteRecords", &kObjcopy, "-I binary -O ihex {in} {out}", 1000, 0, false},
    {"ObjcopyLowercase", &kObjcopy, "-I binary -O ihex {in} {out}", 1000, 0, true},
    {"ObjcopyStartSegmentAddress", &kObjcopy, "-I binary -O ihex --set-start 0x1234 {in} {out}",
     300, 0, false},
    {"ObjcopyChangedAddresses", &kObjcopy, "-I binary -O ihex --change-addresses 0x100 {in} {out}",
     500, 0x100, false},
    {"SrecCatLinearBaseAndBlocksOf32", &kSrecCat,
     "{in} -Binary -o {out} -Intel -Output_Block_Size 32", 1000, 0, false},
    {"SrecCatSegmentBaseStartSegmentBlocksOf7", &kSrecCat,
     "{in} -Binary -o {out} -Intel -Address_Length 3 -Output_Block_Size 7 "
     "-execution_start_address 0x10 -line-termination crlf",
     999, 0, false},
    {"SrecCatStartLinearAddressBlocksOf255", &kSrecCat,
     "{in} -Binary -o {out} -Intel -Output_Block_Size 255 -execution_start_address 0x12345678",
     2000, 0, true},
    {"SrecCatOffset", &kSrecCat, "{in} -Binary -offset 0x200 -o {out} -Intel", 700, 0x200, false},
    {"SrecCatWholeImage", &kSrecCat, "{in} -Binary -o {out} -Intel", 65536, 0, false},
    // The images of the 1- and 2-Mbit chips: objcopy sets the blocks past
    // 64 KiB with segment records (type 02), srec_cat with linear ones (04).
    {"ObjcopyWhole128KiBImage", &kObjcopy, "-I binary -O ihex {in} {out}", 131072, 0, false,
     131072},
    {"ObjcopyWhole256KiBImage", &kObjcopy, "-I binary -O ihex {in} {out}", 262144, 0, false,
     262144},
    {"ObjcopyChangedAddressesAcrossABlock", &kObjcopy,
     "-I binary -O ihex --change-addresses 0x1FF80 {in} {out}", 300, 0x1FF80, false, 262144},
    {"SrecCatWhole128KiBImage", &kSrecCat, "{in} -Binary -o {out} -Intel", 131072, 0, false,
     131072},
    {"SrecCatWhole256KiBImage", &kSrecCat, "{in} -Binary -o {out} -Intel", 262144, 0, false,
     262144},
    {"SrecCatOffsetToTheEndOf256KiB", &kSrecCat, "{in} -Binary -offset 0x3FE00 -o {out} -Intel",
     512, 0x3FE00, true, 262144},
};

INSTANTIATE_TEST_SUITE_P(Peers, PeerWrittenHexTest, testing::ValuesIn(kPeerFiles),
                         [](const auto& info) { return info.param.name; });

// objcopy places data from 0x10000 on with a segment record; the image ends
// below that, so the file is refused at the first record that reaches past it.
TEST_F(HexPeerTest, DataObjcopyPutsPastTheImageIsRefused) {
    const std::string binPath = m_dir.Path("source.bin");
    const std::string hexPath = m_dir.Path("peer.hex");
    WriteBytes(binPath, RandomBytes(300, 1));
    Run(kObjcopy, "-I binary -O ihex --change-addresses 0xFF80 {in} {out}", binPath, hexPath);
    std::array<uint8_t, 65536> image{};
    const SHexLoad load = LoadHex(ReadBytes(hexPath), image);
    ASSERT_FALSE(load.bOk);
    EXPECT_EQ(load.fault.nLine, 10);
    EXPECT_EQ(load.fault.eKind, EHexFault::OutsideImage);
    EXPECT_NE(load.fault.strReason.find("0x10000-0x1000F"), std::string::npos)
        << load.fault.strReason;
}

class KestrinWrittenHexTest : public HexPeerTest, public testing::WithParamInterface<size_t> {};

TEST_P(KestrinWrittenHexTest, BothPeersReadTheSameBytes) {
    const std::string bytes = RandomBytes(GetParam(), 99);
    const std::string hexPath = m_dir.Path("kestrin.hex");
    WriteBytes(hexPath,
               FormatHex(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())));
    EXPECT_EQ(ObjcopyBinary(hexPath), bytes);
    const std::string srecOut = m_dir.Path("srec_cat.bin");
    Run(kSrecCat, "{in} -Intel -o {out} -Binary", hexPath, srecOut);
    EXPECT_EQ(ReadBytes(srecOut), bytes);
}

INSTANTIATE_TEST_SUITE_P(Peers, KestrinWrittenHexTest,
                         testing::Values(1, 20, 1024, 65536, 65537, 131072, 262144));

} // namespace

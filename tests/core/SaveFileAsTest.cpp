// SPDX-License-Identifier: MIT
// Save As: the file saved becomes the one Write reloads and Read reads the
// length of, as if it had been opened; a save that fails changes none of that.
#include "core/ChipProgrammer.h"
#include "support/SimulatedProgrammer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// A 24C02 on the simulated cable holding 0x00-0xFF, the image a 16-byte
// file of 0x11 with one byte edited past its end, at 0x1F.
struct SSaveAsFixture : SSimulatedProgrammer {
    SSaveAsFixture() {
        for (size_t i = 0; i < Chip().size(); ++i) {
            Chip()[i] = static_cast<uint8_t>(i);
        }
        programmer->OpenFile(WriteFile("opened.bin", std::string(16, '\x11')), "bin");
        programmer->SetImageByte(0x1F, 0x5A);
        sink.messages.clear();
    }

    std::string WriteFile(const std::string& name, const std::string& bytes) const {
        WriteBytes(dir.Path(name), bytes);
        return dir.Path(name);
    }
    // What the image gave the file: the 16 bytes, padding, the edit.
    static std::vector<uint8_t> Edited() {
        std::vector<uint8_t> bytes(32, 0xFF);
        std::fill_n(bytes.begin(), 16, uint8_t{0x11});
        bytes[0x1F] = 0x5A;
        return bytes;
    }

    CTempDir dir;
};

TEST(SaveFileAsTest, TheSavedFileBecomesTheOneWriteReloadsAndReadReadsTheLengthOf) {
    for (const char* ext : {"bin", "hex"}) {
        SCOPED_TRACE(ext);
        SSaveAsFixture f;
        const std::string path = f.dir.Path(std::string("saved.") + ext);
        f.programmer->SaveFileAs(path, ext, std::vector<bool>(32, true));
        ASSERT_TRUE(f.sink.messages.empty()) << f.sink.messages.front();
        EXPECT_EQ(f.programmer->Path(), path);
        EXPECT_EQ(f.programmer->DataLen(), 32);
        EXPECT_EQ(f.programmer->ReadLen(), 32);
        EXPECT_EQ(f.programmer->FileBytes(), 32);
        EXPECT_EQ(f.programmer->SuppliedBytes(), std::vector<bool>(32, true));

        // An edit after the save is no file's: Write reloads the saved file over it.
        f.programmer->SetImageByte(0x05, 0x77);
        f.programmer->ProgramChip();
        EXPECT_TRUE(f.sink.messages.empty()) << f.sink.messages.front();
        std::vector<uint8_t> chip = SSaveAsFixture::Edited();
        chip.resize(256, 0xFF);
        EXPECT_EQ(f.Chip(), chip) << "the saved file, the rest of the image after it";

        // Read reads as much as the saved file held.
        f.Chip()[0x1F] = 0x01;
        f.Chip()[0x20] = 0x02;
        f.programmer->ReadChip();
        EXPECT_EQ(f.programmer->DataLen(), 32);
        EXPECT_EQ(f.programmer->Image()[0x1F], 0x01);
        EXPECT_EQ(f.programmer->Image()[0x20], 0xFF) << "past the saved file's length";
    }
}

// The bytes between the file's end and the edit were given by nothing: a hex
// file leaves them out, a binary file cannot.
TEST(SaveFileAsTest, AHexFileHoldsOnlyTheBytesGivenABinaryFileAllOfThem) {
    struct SCase {
        const char* pszExt;
        long nGiven;
    };
    for (const SCase& c : {SCase{"hex", 17}, SCase{"bin", 32}}) {
        SCOPED_TRACE(c.pszExt);
        SSaveAsFixture f;
        std::vector<bool> given(32, false);
        std::fill_n(given.begin(), 16, true);
        given[0x1F] = true;
        const std::string path = f.dir.Path(std::string("saved.") + c.pszExt);
        f.programmer->SaveFileAs(path, c.pszExt, given);
        ASSERT_TRUE(f.sink.messages.empty()) << f.sink.messages.front();
        EXPECT_EQ(f.programmer->FileBytes(), c.nGiven);
        f.programmer->OpenFile(path, c.pszExt);
        ASSERT_TRUE(f.sink.messages.empty()) << f.sink.messages.front();
        const std::vector<bool>& read = f.programmer->SuppliedBytes();
        EXPECT_EQ(std::count(read.begin(), read.end(), true), c.nGiven);
        EXPECT_EQ(f.programmer->DataLen(), 32);
        EXPECT_EQ(f.programmer->Image()[0x1F], 0x5A);
    }
}

TEST(SaveFileAsTest, AFailedSaveLeavesThePathAndTheLengthsAsTheyWere) {
    SSaveAsFixture f;
    const std::string opened = f.programmer->Path();
    f.programmer->SaveFileAs(f.dir.Path("no-such-folder/saved.bin"), "bin",
                             std::vector<bool>(32, true));
    ASSERT_EQ(f.sink.messages.size(), 1U);
    EXPECT_NE(f.sink.messages.front().find("no-such-folder"), std::string::npos)
        << f.sink.messages.front();
    EXPECT_EQ(f.programmer->Path(), opened);
    EXPECT_EQ(f.programmer->DataLen(), 32);
    EXPECT_EQ(f.programmer->ReadLen(), 16);
    EXPECT_EQ(f.programmer->FileBytes(), 16);
    EXPECT_EQ(std::count(f.programmer->SuppliedBytes().begin(), f.programmer->SuppliedBytes().end(),
                         true),
              16);
}

} // namespace

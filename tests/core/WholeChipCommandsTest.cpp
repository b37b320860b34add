// SPDX-License-Identifier: MIT
// The commands on the whole chip that a workbench runs beside the image:
// a read of every byte whatever the last file held, a blank check and an
// erase that leave the image as it was.
#include "core/ChipProgrammer.h"
#include "support/SimulatedProgrammer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A 24C02 (or `chip`) on the simulated cable, the image a 16-byte file of 0x11.
struct SWholeChipFixture : SSimulatedProgrammer {
    explicit SWholeChipFixture(const char* chip = "24C02") : SSimulatedProgrammer(chip) {
        programmer->OpenData("file.bin", std::string(16, '\x11'), EImageFormat::Binary);
        sink.messages.clear();
    }

    std::vector<uint8_t> Image() const {
        const std::span<const uint8_t> bytes = programmer->ImageBytes().first(256);
        return {bytes.begin(), bytes.end()};
    }
};

std::vector<uint8_t> Counting() {
    std::vector<uint8_t> bytes(256);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i);
    }
    return bytes;
}

TEST(WholeChipCommandsTest, ReadWholeChipReadsEveryByteAndLeavesReadTheFilesLength) {
    SWholeChipFixture f;
    f.Chip() = Counting();
    f.programmer->ReadWholeChip();
    EXPECT_TRUE(f.sink.messages.empty());
    EXPECT_EQ(f.programmer->DataLen(), 256);
    EXPECT_EQ(f.Image(), Counting());
    EXPECT_EQ(f.programmer->ReadLen(), 16);
    f.programmer->ReadChip();
    EXPECT_EQ(f.programmer->DataLen(), 16);
}

TEST(WholeChipCommandsTest, CheckBlankFindsTheFirstProgrammedByteAndLeavesTheImage) {
    struct SCase {
        int nProgrammed;
        int nFirst;
    };
    for (const SCase& c :
         {SCase{-1, -1}, SCase{0x00, 0x00}, SCase{0x80, 0x80}, SCase{0xFF, 0xFF}}) {
        SWholeChipFixture f;
        f.Chip().assign(256, 0xFF);
        if (c.nProgrammed >= 0) {
            f.Chip()[static_cast<size_t>(c.nProgrammed)] = 0x7E;
        }
        const std::vector<uint8_t> image = f.Image();
        const uint64_t generation = f.programmer->ImageGeneration();
        int first = -2;
        EXPECT_TRUE(f.programmer->CheckBlank(first));
        EXPECT_EQ(first, c.nFirst);
        EXPECT_EQ(f.Image(), image);
        EXPECT_EQ(f.programmer->ImageGeneration(), generation);
        EXPECT_EQ(f.programmer->DataLen(), 16);
    }
}

TEST(WholeChipCommandsTest, EraseWritesOnlyThePagesNotBlankAndKeepsTheImageFileAndLengths) {
    SWholeChipFixture f;
    f.Chip().assign(256, 0xFF);
    f.Chip()[0x21] = 0x00;
    f.Chip()[0xF0] = 0x00;
    f.programmer->SetChangedPagesOnly(true);
    f.programmer->EraseChip();
    EXPECT_TRUE(f.sink.messages.empty());
    EXPECT_EQ(f.Chip(), std::vector<uint8_t>(256, 0xFF));
    EXPECT_EQ(f.programmer->PagesWritten(), 2);
    EXPECT_EQ(f.programmer->PagesInWrite(), 32) << "8-byte pages";
    std::vector<uint8_t> image(256, 0xFF);
    std::fill_n(image.begin(), 16, uint8_t{0x11});
    EXPECT_EQ(f.Image(), image);
    EXPECT_EQ(f.programmer->DataLen(), 16);
    EXPECT_EQ(f.programmer->FileBytes(), 16);
    EXPECT_EQ(std::count(f.programmer->SuppliedBytes().begin(), f.programmer->SuppliedBytes().end(),
                         true),
              16);
}

TEST(WholeChipCommandsTest, WithNoChipBlankCheckAndEraseSayItAndChangeNothing) {
    SWholeChipFixture f;
    f.pSession->SimulatedPort().Chip().SetPresent(false);
    const std::vector<uint8_t> image = f.Image();
    int first = -2;
    EXPECT_FALSE(f.programmer->CheckBlank(first));
    ASSERT_EQ(f.sink.messages.size(), 1U);
    f.programmer->EraseChip();
    EXPECT_EQ(f.sink.messages.size(), 2U);
    EXPECT_EQ(f.Image(), image);
    EXPECT_EQ(f.programmer->DataLen(), 16);
}

// Stopped once a quarter of a 24C16 is read: the read says how far it came
// and changes nothing; the blank check and the verify conclude nothing.
TEST(WholeChipCommandsTest, AStoppedReadBlankCheckOrVerifySaysHowFarItCameAndConcludesNothing) {
    struct SCase {
        const char* pszName;
        std::function<bool(CChipProgrammer&)> run;
        const char* pszSaid;
    };
    const std::vector<SCase> cases{
        {"read",
         [](CChipProgrammer& p) {
             p.ReadWholeChip();
             return true;
         },
         "Stopped: the chip was read only as far as 0x0000-0x01FF of 0x0000-0x07FF, so the image "
         "is as it was; read it again for the whole chip."},
        {"blank",
         [](CChipProgrammer& p) {
             int first = 0;
             return !p.CheckBlank(first);
         },
         "Stopped: the chip was read only as far as 0x0000-0x01FF of 0x0000-0x07FF, so its blank "
         "check did not finish; check it again."},
        {"verify",
         [](CChipProgrammer& p) {
             p.SetDataLen(2048);
             p.VerifyChip();
             return true;
         },
         "Stopped: the chip was verified only as far as 0x0000-0x01FF of 0x0000-0x07FF, with no "
         "difference there; verify it again for the rest."},
    };
    for (const SCase& c : cases) {
        SWholeChipFixture f("24C16");
        // The chip holds the image: the verify finds no difference before it stops.
        const std::span<const uint8_t> held = f.programmer->ImageBytes().first(2048);
        f.Chip().assign(held.begin(), held.end());
        int asked = 0;
        // Asked at each 256 bytes: the second ask, at 0x200, stops it.
        f.programmer->SetStopRequest([&asked] { return ++asked == 2; });
        const std::vector<uint8_t> image = f.Image();
        const uint64_t generation = f.programmer->ImageGeneration();
        EXPECT_TRUE(c.run(*f.programmer)) << c.pszName;
        EXPECT_EQ(f.sink.messages, std::vector<std::string>{c.pszSaid}) << c.pszName;
        EXPECT_EQ(f.Image(), image) << c.pszName;
        EXPECT_EQ(f.programmer->ImageGeneration(), generation) << c.pszName;
    }
}

} // namespace

// SPDX-License-Identifier: MIT
// The simulated 25xxx as its datasheets describe it, a command at a time,
// and its status register kept beside the chip file.
#include "sim/Eeprom25.h"
#include "core/ChipTypes.h"
#include "sim/SimulatedSession.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kMs = 1'000'000;

// Drives the chip as a master would: each call one command between chip
// select falling and rising, with the time it happens at.
struct SSpiDriver {
    explicit SSpiDriver(const char* name) : chip(FindChipType(name)->geometry) {}

    std::vector<uint8_t> Command(std::vector<uint8_t> out) {
        chip.Select(now);
        for (uint8_t& byte : out) {
            byte = chip.Exchange(byte, now);
        }
        chip.Deselect(now);
        return out;
    }
    uint8_t Status() { return Command({kSpiRdsr, 0xFF})[1]; }
    // WREN, then `command`, then the write cycle waited out.
    void Write(std::vector<uint8_t> command) {
        Command({kSpiWren});
        Command(std::move(command));
        now += 6 * kMs;
    }

    CEeprom25 chip;
    uint64_t now = 0;
};

TEST(Eeprom25Test, WriteNeedsTheLatchRollsOverInItsPageAndClearsTheLatch) {
    SSpiDriver spi("25256");
    spi.Command({kSpiWrite, 0x00, 0x10, 0xAA});
    EXPECT_EQ(spi.chip.Memory()[0x10], 0xFF) << "no WREN, no write";
    spi.Command({kSpiWren});
    EXPECT_EQ(spi.Status(), kSpiStatusWel);
    // Three bytes from the page's last address: the next two land at its start.
    spi.Command({kSpiWrite, 0x00, 0x3F, 0x01, 0x02, 0x03});
    EXPECT_EQ(spi.Status(), kSpiStatusWel | kSpiStatusWip);
    spi.Command({kSpiWren});
    spi.Command({kSpiWrdi});
    EXPECT_EQ(spi.Status(), kSpiStatusWel | kSpiStatusWip) << "busy: only RDSR is taken";
    spi.now += 6 * kMs;
    EXPECT_EQ(spi.Status(), 0);
    EXPECT_EQ(spi.chip.Memory()[0x3F], 0x01);
    EXPECT_EQ(spi.chip.Memory()[0x00], 0x02);
    EXPECT_EQ(spi.chip.Memory()[0x01], 0x03);
    EXPECT_EQ(spi.chip.Memory()[0x40], 0xFF);
}

TEST(Eeprom25Test, ReadRunsOnAcrossTheEndAndIgnoresAddressBitsPastTheSize) {
    SSpiDriver spi("25256");
    spi.chip.Memory()[0x7FFF] = 0x11;
    spi.chip.Memory()[0] = 0x22;
    // A15 is past a 32 KiB chip: 0xFFFF is its last byte.
    EXPECT_EQ(spi.Command({kSpiRead, 0xFF, 0xFF, 0, 0}),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x11, 0x22}));
}

TEST(Eeprom25Test, The25040TakesA8InBitThreeOfItsInstruction) {
    SSpiDriver spi("25040");
    spi.Write({kSpiWrite | 0x08, 0x05, 0xA8});
    spi.Write({kSpiWrite, 0x05, 0x05});
    EXPECT_EQ(spi.chip.Memory()[0x105], 0xA8);
    EXPECT_EQ(spi.chip.Memory()[0x005], 0x05);
    EXPECT_EQ(spi.Command({kSpiRead | 0x08, 0x05, 0})[2], 0xA8);
}

TEST(Eeprom25Test, BlockProtectionAndTheWpPin) {
    SSpiDriver spi("25256");
    spi.Write({kSpiWrsr, 0x04});
    EXPECT_EQ(spi.chip.LastingStatus(), 0x04);
    EXPECT_EQ(spi.chip.ProtectedFrom(), 0x6000);
    spi.Write({kSpiWrite, 0x60, 0x00, 0x12});
    spi.Write({kSpiWrite, 0x5F, 0xC0, 0x34});
    EXPECT_EQ(spi.chip.Memory()[0x6000], 0xFF) << "the top quarter is protected";
    EXPECT_EQ(spi.chip.Memory()[0x5FC0], 0x34);
    // WPEN with the WP pin low locks the status register; high, it is free.
    spi.Write({kSpiWrsr, 0x84});
    spi.chip.SetWriteProtectPinLow(true);
    spi.Write({kSpiWrsr, 0x00});
    EXPECT_EQ(spi.chip.LastingStatus(), 0x84);
    spi.chip.SetWriteProtectPinLow(false);
    spi.Write({kSpiWrsr, 0x00});
    EXPECT_EQ(spi.chip.LastingStatus(), 0x00);
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Eeprom25Test, StatusRegisterIsKeptBesideTheChipFile) {
    const CTempDir folder;
    const std::string path = folder.Path("chip.bin");
    const SChipGeometry& geometry = FindChipType("25256")->geometry;
    SPortFault fault;
    {
        auto session = CSimulatedSession::Open(path, geometry, 0, fault);
        ASSERT_NE(session, nullptr) << fault.strText;
        EXPECT_FALSE(session->FinishCommand());
        // No protection, no status file.
        EXPECT_FALSE(std::ifstream(path + ".status").is_open());
        session->SpiChip().SetLastingStatus(0x0C);
        EXPECT_FALSE(session->FinishCommand());
        EXPECT_EQ(ReadText(path + ".status"), "0C\n");
    }
    std::ofstream(path + ".status") << "84 wp-low\n";
    {
        auto session = CSimulatedSession::Open(path, geometry, 0, fault);
        ASSERT_NE(session, nullptr) << fault.strText;
        EXPECT_EQ(session->SpiChip().LastingStatus(), 0x84);
        EXPECT_TRUE(session->SpiChip().WriteProtectPinLow());
    }
    std::ofstream(path + ".status") << "protected\n";
    EXPECT_EQ(CSimulatedSession::Open(path, geometry, 0, fault), nullptr);
    EXPECT_EQ(fault.strText,
              "The status file " + path +
                  ".status holds \"protected\", not the status register as two hex digits (such "
                  "as 0C), then maybe wp-low. Correct it, or remove it for a chip with no "
                  "protection.");
}

} // namespace

// SPDX-License-Identifier: MIT
// Which chip is in the socket, told without writing: a table of simulated
// chips with the answer and exit status each must give, every instruction
// that reached the chip looked at.
#include "core/ChipDetect.h"
#include "bus/MicrowireEeprom.h"
#include "bus/SpiEeprom.h"
#include "sim/SimulatedSession.h"
#include "support/BlockPattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Hands every transfer on, and keeps the instruction of each: for SPI its
// first byte, for Microwire its opcode after the start bit (under 00, the
// address field's top two bits too).
class CRecordingSpi : public ISpiMaster {
public:
    // Keeps only a reference: the master must outlive the recorder.
    explicit CRecordingSpi(ISpiMaster& master) : m_master(master) {}
    bool Transfer(std::span<const uint8_t> out, std::span<uint8_t> in) override {
        // Noted before the transfer is handed on, so one that fails is kept too. An empty transfer
        // counts as 0, which is none of the instructions the test allows.
        opcodes.push_back(out.empty() ? 0 : out[0]);
        return m_master.Transfer(out, in);
    }
    std::string NoAnswerAdvice() const override { return m_master.NoAnswerAdvice(); }
    std::vector<uint8_t> opcodes;

private:
    ISpiMaster& m_master;
};

class CRecordingMicrowire : public IMicrowireMaster {
public:
    explicit CRecordingMicrowire(IMicrowireMaster& master) : m_master(master) {}
    // Leading 0 bits are only padding to a Microwire chip: the first 1 is the start bit, and the
    // opcode is the two bits after it.
    bool Transfer(std::span<const uint8_t> out, std::span<uint8_t> in, int nBits) override {
        int start = 0;
        while (start < nBits && !BitAt(out.data(), start)) {
            ++start;
        }
        // Needs the start bit and two more within nBits, else -1, which matches no opcode. For the
        // bits 0 0 1 1 0, start is 2 and the opcode is binary 10, a READ. EWEN, ERAL and WRAL all
        // share opcode 00, so each would fail the test's check for READ.
        opcodes.push_back(start + 3 <= nBits ? static_cast<int>(BitsAt(out.data(), start + 1, 2))
                                             : -1);
        return m_master.Transfer(out, in, nBits);
    }
    std::string NoAnswerAdvice() const override { return m_master.NoAnswerAdvice(); }
    std::vector<int> opcodes;

private:
    IMicrowireMaster& m_master;
};

// The values index kFills in CaseName: a new fill needs its suffix there, at the same place.
enum class EFill { Pattern, Blank, TwoCopies };

// One chip, how it is organised and filled, and the answer due. SPI rows give 8 word bits, as
// their words are bytes.
struct SCase {
    const char* pszChip;
    int nWordBits;
    EFill eFill;
    int nExit;
    const char* pszAnswer; // the start of the line said
};

// Opens a simulated session with the row's chip in it and fills that chip's memory directly,
// without a bus transfer that a recorder or the chip's counts would show.
std::unique_ptr<CSimulatedSession> SessionWith(const SCase& c) {
    // A row must name a chip FindChipType knows, since the result is dereferenced unchecked.
    const SChipType& chip = *FindChipType(c.pszChip);
    SPortFault fault;
    auto session = CSimulatedSession::Open("", OrganisedGeometry(chip, c.nWordBits), 0, fault);
    // A reference into the session's chip, so the loop below changes the chip itself.
    std::vector<uint8_t>& memory = chip.geometry.eBus == EChipBus::Spi
                                       ? session->SpiChip().Memory()
                                       : session->MicrowireChip().Memory();
    const std::string pattern = BlockPattern(chip.geometry.nSize);
    for (size_t i = 0; i < memory.size(); ++i) {
        // The XOR with i / 3 changes every three bytes, so the lower half does not itself repeat
        // the pattern. It also makes the halves differ for now: in a 512-byte chip byte 0 is XORed
        // with 0 and byte 256 with 85.
        memory[i] = c.eFill == EFill::Blank ? 0xFF
                    : c.eFill == EFill::TwoCopies
                        ? static_cast<uint8_t>(pattern[i % (memory.size() / 2)] ^ (i / 3))
                        : static_cast<uint8_t>(pattern[i]);
    }
    // Makes the upper half a true copy of the lower, overwriting what the loop put there.
    if (c.eFill == EFill::TwoCopies) {
        std::copy(memory.begin(), memory.begin() + static_cast<std::ptrdiff_t>(memory.size() / 2),
                  memory.begin() + static_cast<std::ptrdiff_t>(memory.size() / 2));
    }
    return session;
}

class ChipDetectTest : public testing::TestWithParam<SCase> {};

// Gives names such as 93C66_x16_two_copies. Rows alike in chip, word size and fill would clash, as
// GoogleTest wants each name once.
std::string CaseName(const testing::TestParamInfo<SCase>& info) {
    static const char* const kFills[] = {"", "_blank", "_two_copies"};
    return std::string(info.param.pszChip) + "_x" + std::to_string(info.param.nWordBits) +
           kFills[static_cast<int>(info.param.eFill)];
}

TEST_P(ChipDetectTest, NamesWhatReadsCanTellWithoutAWrite) {
    const SCase& c = GetParam();
    // Must live to the end of the test: both recorders refer to its masters.
    const auto session = SessionWith(c);
    // Both recorders are made, but only the one for the chip's bus is used; the other's list stays
    // empty and its loop checks nothing.
    CRecordingSpi spi(*session->SpiMaster());
    CRecordingMicrowire microwire(*session->MicrowireMaster());
    const bool bSpi = FindChipType(c.pszChip)->geometry.eBus == EChipBus::Spi;
    // A copy, not a reference, so that it keeps the contents from before detection.
    const std::vector<uint8_t> before =
        bSpi ? session->SpiChip().Memory() : session->MicrowireChip().Memory();
    const SDetection found = bSpi ? DetectSpiChip(spi) : DetectMicrowireChip(microwire);
    EXPECT_EQ(found.ExitStatus(), c.nExit);
    // Fatal, because chips[0] is read next.
    ASSERT_EQ(found.chips.size(), 1u);
    EXPECT_EQ(found.chips[0].strText.rfind(c.pszAnswer, 0), 0u) << found.chips[0].strText;
    // Only reads and the write-enable latch: no WRITE, WRSR, EWEN, ERASE.
    for (const uint8_t opcode : spi.opcodes) {
        // Masking bit 3 lets through the READ of a 512-byte chip, which carries address bit 8
        // there: 0x0B becomes 0x03.
        EXPECT_TRUE(opcode == kSpiRdsr || opcode == kSpiWren || opcode == kSpiWrdi ||
                    (opcode & ~0x08) == kSpiRead)
            << static_cast<int>(opcode);
    }
    for (const int opcode : microwire.opcodes) {
        EXPECT_EQ(opcode, static_cast<int>(kMicrowireRead));
    }
    EXPECT_EQ(bSpi ? session->SpiChip().Memory() : session->MicrowireChip().Memory(), before);
    if (!bSpi) {
        // The chip's own counts must agree with the recorder: nothing written, and writing not
        // even enabled.
        EXPECT_EQ(session->MicrowireChip().Counts().writes, 0);
        EXPECT_EQ(session->MicrowireChip().Counts().enables, 0);
        EXPECT_EQ(found.chips[0].nWordBits, c.nWordBits);
    }
}

// Address bits alone do not settle the size: a 93C56 with 8-bit words takes 9, as a 93C66 does,
// though its 256 bytes need 8. The repeat period parts them, so a 93C66 holding two copies is
// answered as a 93C56, and a blank one leaves both open with status 1.
INSTANTIATE_TEST_SUITE_P(
    Chips, ChipDetectTest,
    testing::Values(
        SCase{"93C46", 8, EFill::Pattern, 0, "Microwire: a 93C46 with 8-bit words (it took 7"},
        SCase{"93C46", 16, EFill::Pattern, 0, "Microwire: a 93C46 with 16-bit words (it took 6"},
        SCase{"93C56", 8, EFill::Pattern, 0, "Microwire: a 93C56 with 8-bit words (it took 9"},
        SCase{"93C66", 8, EFill::Pattern, 0, "Microwire: a 93C66 with 8-bit words (it took 9"},
        SCase{"93C66", 16, EFill::Pattern, 0, "Microwire: a 93C66 with 16-bit words (it took 8"},
        SCase{"93C66", 16, EFill::TwoCopies, 0,
              "Microwire: a 93C56 with 16-bit words (it took 8 address bits; its contents repeat "
              "every 256 bytes), or a 93C66 holding two copies."},
        SCase{"93C66", 16, EFill::Blank, 1, "Microwire: a 93C56 or a 93C66 with 16-bit words"},
        SCase{"93C76", 16, EFill::Pattern, 0, "Microwire: a 93C76 with 16-bit words"},
        SCase{"93C86", 8, EFill::Pattern, 0, "Microwire: a 93C86 with 8-bit words (it took 11"},
        SCase{"25010", 8, EFill::Pattern, 0, "SPI: a 25010 (128 bytes, 1 address byte"},
        SCase{"25040", 8, EFill::Pattern, 0, "SPI: a 25040 (512 bytes, 1 address byte"},
        SCase{"25080", 8, EFill::Pattern, 0,
              "SPI: a 25080 (1 KiB, 2 address bytes, no block protection); 25LC080B answer "
              "alike"},
        SCase{"25256", 8, EFill::Pattern, 0, "SPI: a 25256 (32 KiB, 2 address bytes"},
        SCase{"25512", 8, EFill::Pattern, 0, "SPI: a 25512 (64 KiB, 2 address bytes"},
        SCase{"25512", 8, EFill::TwoCopies, 0, "SPI: a 25256 (32 KiB, 2 address bytes"},
        SCase{"25LC1024", 8, EFill::Pattern, 0, "SPI: a 25LC1024 (128 KiB, 3 address bytes"},
        SCase{"25M02", 8, EFill::Pattern, 0, "SPI: a 25M02 (256 KiB, 3 address bytes"},
        SCase{"25256", 8, EFill::Blank, 1,
              "SPI: a 25xxx (no block protection): every byte reads 0xFF"}),
    CaseName);

// The session holds an I2C chip, so neither the SPI nor the Microwire side has one to answer.
TEST(ChipDetectTest, AnEmptySocketIsNothingOnEitherBus) {
    SPortFault fault;
    const auto session = CSimulatedSession::Open("", FindChipType("24C08")->geometry, 0, fault);
    const SDetection spi = DetectSpiChip(*session->SpiMaster());
    const SDetection microwire = DetectMicrowireChip(*session->MicrowireMaster());
    EXPECT_EQ(spi.ExitStatus(), 2);
    EXPECT_EQ(microwire.ExitStatus(), 2);
    // The whole list is compared, so there must be exactly this one note, word for word.
    EXPECT_EQ(spi.notes, std::vector<std::string>{"SPI: no chip answered (its status register read "
                                                  "0xFF after WREN and 0xFF after WRDI, where a "
                                                  "25xxx shows its write-enable latch set and then "
                                                  "clear)."});
    EXPECT_EQ(microwire.notes,
              std::vector<std::string>{"Microwire: no chip answered (DO stayed high where a "
                                       "93Cxx puts out the 0 bit that starts a READ's data)."});
}

TEST(ChipDetectTest, RepeatPeriodNeedsTwoFullCopiesAndSaysUniform) {
    const std::string pattern = BlockPattern(512);
    std::vector<uint8_t> bytes(pattern.begin(), pattern.end());
    const int periods[] = {128, 256};
    // No candidate period fits, which is -1 and not 0.
    EXPECT_EQ(RepeatPeriod(bytes, periods), -1);
    // Bytes 256 to 511 become a copy of bytes 0 to 255.
    std::copy(bytes.begin(), bytes.begin() + 256, bytes.begin() + 256);
    // The answer is 256 and not 128, as the first two 128-byte blocks still differ.
    EXPECT_EQ(RepeatPeriod(bytes, periods), 256);
    // Equal bytes would fit both periods; 0 says that no size can be read from them.
    EXPECT_EQ(RepeatPeriod(std::vector<uint8_t>(512, 0x5A), periods), 0);
    // One copy and a half is no repeat at 256 bytes.
    EXPECT_EQ(RepeatPeriod(std::span(bytes).first(384), periods), -1);
}

} // namespace

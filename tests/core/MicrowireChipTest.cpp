// SPDX-License-Identifier: MIT
// The 93Cxx family through the chip access over a Microwire master, on the
// simulated socket: the organisation read from the chip or refused, writes
// between EWEN and EWDS with their write cycles, word-by-word reads, and
// files that hold each word low byte first.
#include "core/ChipProgrammer.h"
#include "core/Messages.h"
#include "sim/SimulatedSession.h"
#include "support/BlockPattern.h"
#include "support/HexRecords.h"
#include "support/RecordingSink.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

// The simulated socket's Microwire side, with every command's bits noted
// as they go out; a board that pauses as the CH341A does when `bPauses`.
class CTappedSession : public IPortSession {
public:
    class CMaster : public IMicrowireMaster {
    public:
        CMaster(IMicrowireMaster& inner, IClock& clock) : m_inner(inner), m_clock(clock) {}
        bool Transfer(std::span<const uint8_t> out, std::span<uint8_t> in, int nBits) override {
            std::string bits;
            for (int i = 0; i < nBits; ++i) {
                bits += (out[static_cast<size_t>(i / 8)] >> (7 - i % 8) & 1) != 0 ? '1' : '0';
            }
            sent.push_back(bits);
            return m_inner.Transfer(out, in, nBits);
        }
        bool TransferAll(std::span<const SMicrowireCommand> commands) override {
            for (const SMicrowireCommand& command : commands) {
                if (!Transfer(command.out, command.in, command.nBits)) {
                    return false;
                }
                if (bPauses) {
                    m_clock.Wait(uint64_t{command.nPauseUs} * 1000);
                }
            }
            return true;
        }
        bool Pauses() const override { return bPauses; }
        std::string NoAnswerAdvice() const override { return m_inner.NoAnswerAdvice(); }

        // The commands sent that write or enable writes: WRITE, ERASE, EWEN,
        // ERAL, WRAL, whatever their address width.
        int Writes() const {
            int writes = 0;
            for (const std::string& bits : sent) {
                const size_t start = bits.find('1');
                const std::string op = start == std::string::npos ? "" : bits.substr(start + 1, 4);
                writes += op.starts_with("01") || op.starts_with("11") || op == "0011" ||
                                  op == "0010" || op == "0001"
                              ? 1
                              : 0;
            }
            return writes;
        }

        std::vector<std::string> sent;
        bool bPauses = false;

    private:
        IMicrowireMaster& m_inner;
        IClock& m_clock;
    };

    explicit CTappedSession(CSimulatedSession& inner)
        : master(*inner.MicrowireMaster(), inner.Clock()), m_inner(inner) {}
    IMicrowireMaster* MicrowireMaster() override { return &master; }
    IClock& Clock() override { return m_inner.Clock(); }
    std::string Description() const override { return m_inner.Description(); }
    SPortFault FinishCommand() override { return {}; }

    CMaster master;

private:
    CSimulatedSession& m_inner;
};

// A simulated socket holding `socketChip` with its ORG pin giving
// `wiredBits`, and a programmer on it that chose `chosenChip` (the same
// when null) organised by `chosenBits` (0: as the chip shows).
struct SMicrowireBench {
    SMicrowireBench(const char* socketChip, int wiredBits, int chosenBits = 0,
                    const char* chosenChip = nullptr)
        : chip(*FindChipType(chosenChip != nullptr ? chosenChip : socketChip)) {
        SPortFault fault;
        session = CSimulatedSession::Open(
            "", OrganisedGeometry(*FindChipType(socketChip), wiredBits), 0, fault);
        EXPECT_NE(session, nullptr) << fault.strText;
        tap = std::make_unique<CTappedSession>(*session);
        programmer = std::make_unique<CChipProgrammer>(*tap, sink);
        programmer->SelectChip(chip);
        programmer->SetOrganisation(chosenBits);
    }
    CEeprom93& Chip() { return session->MicrowireChip(); }
    std::string Memory() { return {Chip().Memory().begin(), Chip().Memory().end()}; }
    void SetMemory(const std::string& bytes) { Chip().Memory().assign(bytes.begin(), bytes.end()); }
    std::string Image() const {
        return {programmer->ImageBytes().begin(),
                programmer->ImageBytes().begin() + chip.geometry.nSize};
    }
    void Load(const std::string& bytes) {
        programmer->OpenData("FILE", bytes, EImageFormat::Binary);
    }

    const SChipType& chip;
    std::unique_ptr<CSimulatedSession> session;
    std::unique_ptr<CTappedSession> tap;
    CRecordingSink sink;
    std::unique_ptr<CChipProgrammer> programmer;
};

// `bytes` with the two bytes of each word the other way round.
std::string Swapped(std::string bytes) {
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::swap(bytes[i], bytes[i + 1]);
    }
    return bytes;
}

struct SOrgCase {
    const char* chip;
    int wiredBits;  // the chip's words as its ORG pin or its part gives them
    int chosenBits; // --org; 0 when not given
};

class MicrowireRoundTripTest : public testing::TestWithParam<SOrgCase> {};

// The chip holds a pattern; the image changes one word in five. Only those
// words are written, each between EWEN and EWDS, and the chip reads back as
// the image, whatever its size and organisation.
TEST_P(MicrowireRoundTripTest, WritesTheChangedWordsReadsAndVerifies) {
    const SOrgCase& c = GetParam();
    SMicrowireBench bench(c.chip, c.wiredBits, c.chosenBits);
    const int size = bench.chip.geometry.nSize;
    const int wordBytes = c.wiredBits / 8;
    const std::string old = BlockPattern(size);
    std::string image = old;
    int changed = 0;
    for (int word = 0; word < size / wordBytes; word += 5, ++changed) {
        for (int b = 0; b < wordBytes; ++b) {
            image[static_cast<size_t>(word * wordBytes + b)] ^= static_cast<char>(0x5A + b);
        }
    }
    bench.SetMemory(old);
    bench.Load(image);
    bench.programmer->SetChangedPagesOnly(true);
    bench.programmer->ProgramImage();
    EXPECT_EQ(bench.sink.messages, std::vector<std::string>{});
    EXPECT_TRUE(bench.Memory() == image);
    EXPECT_EQ(bench.programmer->WordBits(), c.wiredBits);
    EXPECT_EQ(bench.programmer->PagesInWrite(), size / wordBytes);
    EXPECT_EQ(bench.programmer->PagesWritten(), changed);
    EXPECT_EQ(bench.Chip().Counts().writes, changed);
    EXPECT_FALSE(bench.Chip().WritesEnabled());

    bench.Load(std::string(static_cast<size_t>(size), '\0'));
    bench.programmer->ReadChip();
    EXPECT_EQ(bench.sink.messages, std::vector<std::string>{});
    EXPECT_TRUE(bench.Image() == image);

    bench.programmer->VerifyChip();
    EXPECT_EQ(bench.sink.messages, std::vector<std::string>{});
    bench.Chip().Memory()[static_cast<size_t>(size - 1)] ^= 0x81;
    bench.programmer->VerifyChip();
    SByteDifference difference;
    ASSERT_TRUE(bench.programmer->VerifyDifference(difference));
    EXPECT_EQ(difference.nAddress, size - 1);
    EXPECT_EQ(difference.nChip, static_cast<uint8_t>(image.back() ^ 0x81));
}

INSTANTIATE_TEST_SUITE_P(Chips, MicrowireRoundTripTest,
                         testing::Values(SOrgCase{"93C46", 8, 0}, SOrgCase{"93C46", 16, 0},
                                         SOrgCase{"93C56", 8, 0}, SOrgCase{"93C56", 16, 0},
                                         SOrgCase{"93C66", 8, 0}, SOrgCase{"93C66", 16, 0},
                                         SOrgCase{"93C76", 8, 0}, SOrgCase{"93C76", 16, 0},
                                         SOrgCase{"93C86", 8, 0}, SOrgCase{"93C86", 16, 0},
                                         SOrgCase{"93C56", 8, 8}, SOrgCase{"93C86", 16, 16},
                                         SOrgCase{"93C46A", 8, 0}, SOrgCase{"93C66B", 16, 0},
                                         SOrgCase{"93C76A", 8, 8}, SOrgCase{"AT93C46D", 8, 0},
                                         SOrgCase{"AT93C46D", 16, 0}, SOrgCase{"AT93C46D", 16, 16}),
                         [](const testing::TestParamInfo<SOrgCase>& info) {
                             return std::string(info.param.chip) + "_x" +
                                    std::to_string(info.param.wiredBits) +
                                    (info.param.chosenBits != 0 ? "_org" : "");
                         });

struct SRefusalCase {
    const char* name;
    const char* socketChip;
    int wiredBits;
    const char* chosenChip;
    int chosenBits;
    const char* failure; // what the message says after "The chip was not written: "
};

class MicrowireRefusalTest : public testing::TestWithParam<SRefusalCase> {};

// A chip whose address width is not the one chosen would take a write on
// other words: refused before EWEN or any write goes out, saying what the
// chip showed and what to do.
TEST_P(MicrowireRefusalTest, RefusesBeforeAnyWriteSayingWhatTheChipShowed) {
    const SRefusalCase& c = GetParam();
    SMicrowireBench bench(c.socketChip, c.wiredBits, c.chosenBits, c.chosenChip);
    const int size = bench.chip.geometry.nSize;
    const std::string old = BlockPattern(bench.Chip().Geometry().nSize);
    bench.SetMemory(old);
    bench.Load(std::string(static_cast<size_t>(size), '\x11'));
    bench.programmer->ProgramImage();
    EXPECT_EQ(
        bench.sink.messages,
        std::vector<std::string>{std::string("The chip was not written: ") + c.failure + "."});
    EXPECT_TRUE(bench.Memory() == old);
    EXPECT_EQ(bench.tap->master.Writes(), 0);
    EXPECT_EQ(bench.Chip().Counts().enables, 0);

    bench.sink.messages.clear();
    bench.programmer->ReadChip();
    EXPECT_EQ(bench.sink.messages,
              std::vector<std::string>{std::string("The chip was not read: ") + c.failure + "."});
    EXPECT_EQ(bench.Image(), std::string(static_cast<size_t>(size), '\x11'));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MicrowireRefusalTest,
    testing::Values(
        SRefusalCase{
            "OrgPinHighChosen8", "93C66", 16, "93C66", 8,
            "the chip shows 16-bit words (it took 8 address bits, as a 93C56 or 93C66 "
            "with 16-bit words does), not the 8-bit words chosen: its ORG pin (pin 6) is "
            "wired high or left open. Choose 16-bit words (--org=16, or Organisation in the "
            "window's Chip menu), or wire the pin "
            "low, then try again"},
        SRefusalCase{"OrgPinLowChosen16", "93C46", 8, "93C46", 16,
                     "the chip shows 8-bit words (it took 7 address bits, as a 93C46 with 8-bit "
                     "words does), not the 16-bit words chosen: its ORG pin (pin 6) is wired low. "
                     "Choose 8-bit words (--org=8, or Organisation in the window's Chip menu), or "
                     "wire the pin high, then try again"},
        SRefusalCase{"SmallerChipInTheSocket", "93C46", 16, "93C66", 0,
                     "the chip took 6 address bits, as a 93C46 with 16-bit words does, where the "
                     "93C66 takes 9 with 8-bit words or 8 with 16. Choose the chip its print "
                     "names, then try again"},
        SRefusalCase{"LargerChipInTheSocket", "93C86", 8, "93C46", 8,
                     "the chip took 11 address bits, as a 93C76 or 93C86 with 8-bit words does, "
                     "where the 93C46 takes 7 with 8-bit words or 6 with 16. Choose the chip its "
                     "print names, then try again"},
        SRefusalCase{"EightBitOnlyChipShowing16", "93C46", 16, "93C46A", 0,
                     "the chip shows 16-bit words (it took 6 address bits, as a 93C46 with 16-bit "
                     "words does), yet the 93C46A has 8-bit words only: it is another part. "
                     "Choose the one its print names, then try again"},
        SRefusalCase{"SixteenBitOnlyChipShowing8", "93C86", 8, "93C86B", 0,
                     "the chip shows 8-bit words (it took 11 address bits, as a 93C76 or 93C86 "
                     "with 8-bit words does), yet the 93C86B has 16-bit words only: it is another "
                     "part. Choose the one its print names, then try again"}),
    [](const testing::TestParamInfo<SRefusalCase>& info) { return info.param.name; });

// A board without a pull-up on DO reads low wherever the chip lets it float,
// so the chip cannot show its organisation: one must be chosen, and then
// the chip is read, and written on a board that pauses for the write cycle,
// as usual.
TEST(MicrowireChipTest, DoWithoutAPullUpNeedsTheOrganisationChosen) {
    const std::string pattern = BlockPattern(128);
    {
        SMicrowireBench bench("93C46", 16);
        bench.session->SimulatedMicrowire().SetPullUp(false);
        bench.Load(pattern);
        bench.programmer->ProgramImage();
        EXPECT_EQ(bench.sink.messages,
                  std::vector<std::string>{
                      "The chip was not written: Kestrin cannot see how the chip is organised: "
                      "its DO read low from the start bit on, where a chip leaves it floating "
                      "high until the address ends. Choose its organisation as its ORG pin (pin "
                      "6) is wired: --org=8 (pin 6 low) or --org=16 (high or open) in "
                      "kestrin-cli, Organisation in the window's Chip menu."});
        EXPECT_EQ(bench.tap->master.Writes(), 0);
        EXPECT_EQ(bench.Memory(), std::string(128, '\xFF'));
    }
    for (const SOrgCase c :
         {SOrgCase{"93C46", 16, 16}, SOrgCase{"93C46", 8, 8}, SOrgCase{"93C46B", 16, 0}}) {
        SCOPED_TRACE(std::string(c.chip) + " x" + std::to_string(c.wiredBits));
        SMicrowireBench bench(c.chip, c.wiredBits, c.chosenBits);
        bench.session->SimulatedMicrowire().SetPullUp(false);
        bench.tap->master.bPauses = true;
        bench.Load(pattern);
        bench.programmer->ProgramImage();
        EXPECT_EQ(bench.sink.messages, std::vector<std::string>{});
        EXPECT_TRUE(bench.Memory() == pattern);
        EXPECT_FALSE(bench.Chip().WritesEnabled());
        bench.Load(std::string(128, '\0'));
        bench.programmer->ReadChip();
        EXPECT_EQ(bench.sink.messages, std::vector<std::string>{});
        EXPECT_TRUE(bench.Image() == pattern);
    }
}

TEST(MicrowireChipTest, AnEmptySocketIsNoChip) {
    for (const int chosenBits : {0, 16}) {
        SCOPED_TRACE(chosenBits);
        SMicrowireBench bench("93C66", 16, chosenBits);
        bench.Chip().SetPresent(false);
        bench.programmer->ReadChip();
        bench.Load(BlockPattern(512));
        bench.programmer->ProgramImage();
        const std::string noChip = " no Microwire EEPROM answered (its DO stayed high where a "
                                   "chip puts out the 0 bit that starts a READ's data).\nThe "
                                   "simulated chip was taken out of its socket";
        ASSERT_EQ(bench.sink.messages.size(), 2U);
        EXPECT_EQ(bench.sink.messages[0].rfind("The chip was not read:" + noChip, 0), 0U)
            << bench.sink.messages[0];
        EXPECT_EQ(bench.sink.messages[1].rfind("The chip was not written:" + noChip, 0), 0U)
            << bench.sink.messages[1];
        EXPECT_EQ(bench.tap->master.Writes(), 0);
    }
}

// The write cycle as the chip takes it, on a board that goes straight on
// and on one that pauses for the datasheets' longest cycle after each word
// (6 ms): a chip slower than that is waited for, the words it ignored
// meanwhile go again, and EWDS is in force at the end.
TEST(MicrowireChipTest, WriteCyclesLongerThanThePauseAreWaitedFor) {
    const struct {
        bool bPauses;
        uint64_t cycleNs;
        bool bIgnores; // the chip ignores instructions sent during a cycle
    } cases[] = {
        {false, 5'000'000, true},
        {false, 20'000'000, true},
        {true, 5'000'000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cycleNs) + (c.bPauses ? " ns, pausing" : " ns"));
        SMicrowireBench bench("93C56", 16);
        bench.tap->master.bPauses = c.bPauses;
        bench.Chip().SetWriteCycleTimeNs(c.cycleNs);
        const std::string pattern = BlockPattern(256);
        bench.Load(pattern);
        bench.programmer->ProgramImage();
        EXPECT_EQ(bench.sink.messages, std::vector<std::string>{});
        EXPECT_TRUE(bench.Memory() == pattern);
        EXPECT_EQ(bench.Chip().Counts().writes, 128);
        EXPECT_EQ(bench.Chip().Counts().ignoredWhileBusy > 0, c.bIgnores);
        EXPECT_FALSE(bench.Chip().WritesEnabled());
    }
}

TEST(MicrowireChipTest, AWriteCycleThatNeverEndsStopsTheWriteAtItsWord) {
    for (const bool bPauses : {false, true}) {
        SCOPED_TRACE(bPauses ? "pausing" : "straight on");
        SMicrowireBench bench("93C46", 16);
        bench.tap->master.bPauses = bPauses;
        bench.Chip().SetWriteCycleTimeNs(1'000'000'000);
        bench.Load(BlockPattern(128));
        bench.programmer->ProgramImage();
        ASSERT_EQ(bench.sink.messages.size(), 1U);
        EXPECT_EQ(bench.sink.messages[0].substr(0, bench.sink.messages[0].find('\n')),
                  "The chip was not written: it did not finish its write cycle for the word at "
                  "0x0000 within 25 ms (its DO stayed low, busy, after the word was written).");
        EXPECT_EQ(bench.Chip().Counts().writes, 1);
    }
}

// Atmel's AT93C46D puts out one word per READ and floats after it, so a
// read that runs on would take ones for the words after the first.
TEST(MicrowireChipTest, TheAt93c46dIsReadOneWordPerRead) {
    SMicrowireBench bench("AT93C46D", 16);
    const std::string pattern = BlockPattern(128);
    bench.SetMemory(pattern);
    bench.programmer->ReadChip();
    EXPECT_EQ(bench.sink.messages, std::vector<std::string>{});
    EXPECT_TRUE(bench.Image() == pattern);
    EXPECT_GE(bench.Chip().Counts().reads, 64);
}

// The chip in the socket changed between two commands, with the
// organisation left to the chip: the write takes the new chip's words.
TEST(MicrowireChipTest, AnotherOrganisationInTheSocketIsSeenByTheNextWrite) {
    for (const int firstBits : {16, 8}) {
        SCOPED_TRACE(firstBits);
        SMicrowireBench bench("93C66", firstBits);
        bench.programmer->ReadChip();
        EXPECT_EQ(bench.programmer->WordBits(), firstBits);
        const int otherBits = 24 - firstBits;
        ASSERT_FALSE(bench.session->SelectChip(OrganisedGeometry(bench.chip, otherBits), 0));
        const std::string pattern = BlockPattern(512);
        bench.Load(pattern);
        bench.programmer->ProgramImage();
        EXPECT_EQ(bench.sink.messages, std::vector<std::string>{});
        EXPECT_TRUE(bench.Memory() == pattern);
        EXPECT_EQ(bench.programmer->WordBits(), otherBits);
        EXPECT_EQ(bench.programmer->PagesWritten(), 512 * 8 / otherBits);
    }
}

// With swapping on, the image and the files hold each word low byte first,
// the chip high byte first, and the old contents handed over for a backup
// are the image's as a read gives them.
TEST(MicrowireChipTest, SwappedBytesGoInTheChipHighByteFirst) {
    SMicrowireBench bench("93C46", 16);
    const std::string old = BlockPattern(128);
    const std::string file = std::string(old.rbegin(), old.rend());
    bench.SetMemory(old);
    bench.programmer->SetSwapBytes(true);
    std::string kept;
    bench.programmer->SetKeepOldContents([&](std::span<const uint8_t> bytes) {
        kept.assign(bytes.begin(), bytes.end());
        return std::string();
    });
    bench.Load(file);
    bench.programmer->ProgramImage();
    EXPECT_EQ(bench.sink.messages, std::vector<std::string>{});
    EXPECT_TRUE(bench.Memory() == Swapped(file));
    EXPECT_TRUE(kept == Swapped(old));

    bench.Load(std::string(128, '\0'));
    bench.programmer->ReadChip();
    EXPECT_TRUE(bench.Image() == file);
    // A file giving odd bytes alone compares each with its partner in the chip.
    bench.programmer->OpenData("HEX",
                               HexRecord(1, std::string(1, file[1])) +
                                   HexRecord(4, std::string(1, static_cast<char>(file[4] ^ 1))) +
                                   kHexEndRecord,
                               EImageFormat::Hex);
    std::vector<SByteDifference> differences;
    EXPECT_EQ(bench.programmer->CompareFile(differences), 2);
    ASSERT_EQ(differences.size(), 1U);
    EXPECT_EQ(differences[0].nAddress, 4);
    EXPECT_EQ(differences[0].nChip, static_cast<uint8_t>(file[4]));
}

TEST(MicrowireChipTest, SwappingIsRefusedOnAChipShowing8BitWords) {
    SMicrowireBench bench("93C46", 8);
    bench.programmer->SetSwapBytes(true);
    bench.Load(BlockPattern(128));
    bench.programmer->ProgramImage();
    EXPECT_EQ(bench.sink.messages,
              std::vector<std::string>{
                  "The chip was not written: the chip shows 8-bit words, which have one byte "
                  "each, so there are no bytes to swap: turn byte swapping off (leave out "
                  "--swap-bytes; in the window, uncheck Swap Bytes of 16-bit Words in the Chip "
                  "menu), then try again."});
    EXPECT_EQ(bench.tap->master.Writes(), 0);
    EXPECT_EQ(bench.Memory(), std::string(128, '\xFF'));
}

// A backup holds the chip's own order: swapped on its way back, its words
// would go in the wrong way round.
TEST(MicrowireChipTest, ABackupIsNoFileToLoadWithSwappingOn) {
    const CTempDir dir;
    const std::string path =
        dir.Path("2026-12-17T10-42-05Z_n3_93C46-x16-high-byte-first_simulated.bin");
    const std::string bytes = BlockPattern(128);
    std::ofstream(path, std::ios::binary) << bytes;
    SMicrowireBench bench("93C46", 16);
    bench.Load(std::string(128, '\0'));
    bench.programmer->SetSwapBytes(true);
    bench.programmer->OpenFile(path, "bin");
    EXPECT_EQ(bench.sink.messages, std::vector<std::string>{SwappedBackupMessage(path)});
    EXPECT_EQ(bench.Image(), std::string(128, '\0'));
    // Write reloads it, and refuses it as Open File did.
    bench.sink.messages.clear();
    bench.programmer->ProgramChip();
    EXPECT_EQ(bench.sink.messages,
              std::vector<std::string>{SwappedBackupMessage(path) + "\nThe chip was not written."});
    EXPECT_EQ(bench.Memory(), std::string(128, '\xFF'));

    bench.sink.messages.clear();
    bench.programmer->SetSwapBytes(false);
    bench.programmer->OpenFile(path, "bin");
    EXPECT_EQ(bench.sink.messages, std::vector<std::string>{});
    EXPECT_TRUE(bench.Image() == bytes);
}

} // namespace

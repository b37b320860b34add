// SPDX-License-Identifier: MIT
// The 25xxx family through the chip access over an SPI master, on the
// simulated socket: presence, write enable, write cycles and block protection.
#include "core/ChipProgrammer.h"
#include "core/Messages.h"
#include "sim/SimulatedSession.h"
#include "support/RecordingSink.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Drives the programmer core against a simulated 32768-byte SPI chip and compares the words it
// says, the bytes in the chip and the status bits left behind. SSpiBench opens the socket, selects
// the 25256 and loads an image; a test then sets the chip's state or faults through Chip(), runs
// one command and reads the recording sink. The order matters, because settings made after the
// command could not affect it. CLosingWrenSession stands between a second programmer and the same
// chip to drop write enables in transit.
constexpr int kSize = 32768;

// A simulated socket holding a 25256, and a programmer on it with the
// image `fill` everywhere but the top quarter, which gets `top`.
struct SSpiBench {
    explicit SSpiBench(uint8_t fill = 0x5A, uint8_t top = 0x5A) {
        SPortFault fault;
        session = CSimulatedSession::Open("", FindChipType("25256")->geometry, 0, fault);
        EXPECT_NE(session, nullptr) << fault.strText;
        programmer = std::make_unique<CChipProgrammer>(*session, sink);
        programmer->Initialise();
        programmer->SelectChip(*FindChipType("25256"));
        // Pages that already hold the image's bytes need no write. The protection cases rest on
        // this: a `top` of 0xFF equals what the chip holds, so the top quarter is left out of the
        // write.
        programmer->SetChangedPagesOnly(true);
        std::string image(kSize, static_cast<char>(fill));
        // The top quarter starts at 32768 / 4 * 3 = 24576, which is 0x6000, the first address
        // protected when BP1 BP0 = 0 1.
        std::fill(image.begin() + kSize / 4 * 3, image.end(), static_cast<char>(top));
        programmer->OpenData("FILE", image, EImageFormat::Binary);
    }
    // The simulated chip itself, so tests set its faults and look at its memory without going over
    // the bus.
    CEeprom25& Chip() { return session->SpiChip(); }

    // The programmer is built on references to the session and the sink. It is declared last and
    // so destroyed first, while both still exist.
    std::unique_ptr<CSimulatedSession> session;
    CRecordingSink sink;
    std::unique_ptr<CChipProgrammer> programmer;
};

TEST(SpiChipTest, WritesReadsAndVerifiesWithoutAWordFromTheCore) {
    SSpiBench bench;
    bench.programmer->ProgramImage();
    EXPECT_EQ(bench.sink.messages, std::vector<std::string>{});
    EXPECT_EQ(bench.Chip().Memory(), std::vector<uint8_t>(kSize, 0x5A));
    // The chip starts as 0xFF and the image is 0x5A throughout, so each page differs: 32768 / 64 =
    // 512 pages.
    EXPECT_EQ(bench.programmer->PagesWritten(), kSize / 64);
    EXPECT_FALSE(bench.programmer->Protection().Any(kSize));
}

struct SProtectedCase {
    const char* name;
    uint8_t status; // BP1 BP0 as the chip holds them
    uint8_t top;    // what the image gives the top quarter
    // Handed to SetClearProtection: whether the core may lift the block protection for the write
    // and put it back afterwards.
    bool bClear;
    bool bWritten;
    const char* message; // "" for none
};

class SpiProtectionTest : public testing::TestWithParam<SProtectedCase> {};

// The chip holds 0xFF; the image changes the bottom three quarters, and the
// top quarter too where `top` is not 0xFF.
TEST_P(SpiProtectionTest, ProtectedBlocksAreRefusedOrClearedAndSetBack) {
    const SProtectedCase& c = GetParam();
    SSpiBench bench(0x5A, c.top);
    bench.Chip().SetLastingStatus(c.status);
    bench.programmer->SetClearProtection(c.bClear);
    bench.programmer->ProgramImage();
    if (*c.message == '\0') {
        EXPECT_EQ(bench.sink.messages, std::vector<std::string>{});
    } else {
        EXPECT_EQ(bench.sink.messages, std::vector<std::string>{c.message});
    }
    // One byte from the bottom and one from the top. A refusal covers the whole write: with status
    // 0x04 byte 0 is unprotected, yet it stays 0xFF when the top quarter is refused.
    EXPECT_EQ(bench.Chip().Memory()[0], c.bWritten ? 0x5A : 0xFF);
    EXPECT_EQ(bench.Chip().Memory()[kSize - 1], c.bWritten ? c.top : 0xFF);
    // The bits are as they were, whatever the write did.
    EXPECT_EQ(bench.Chip().LastingStatus(), c.status);
    EXPECT_EQ(bench.programmer->RefusedForProtection(), !c.bWritten);
    // Each row with bClear set also changes the top quarter, so here the result follows bClear. A
    // row allowing the clearing with `top` at 0xFF fits this formula just where the protected
    // range needs no change.
    EXPECT_EQ(bench.programmer->ClearedProtection(), c.bClear && c.top != 0xFF);
}

// BP0 is bit 2, BP1 bit 3 and WPEN bit 7, so 0x8C is WPEN with both protect bits. WPEN locks the
// register just while the WP pin is low; the pin is not pulled low here, so the last row can clear
// and restore. Row names become test names and must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpiProtectionTest,
    testing::Values(
        SProtectedCase{"TopQuarterUntouched", 0x04, 0xFF, false, true, ""},
        SProtectedCase{"TopQuarterChanged", 0x04, 0x11, false, false,
                       "The chip was not written: the block-protect bits in its status register "
                       "(BP1 BP0 = 0 1) protect 0x6000-0x7FFF, and this write would change "
                       "bytes there."},
        SProtectedCase{"AllProtected", 0x0C, 0xFF, false, false,
                       "The chip was not written: the block-protect bits in its status register "
                       "(BP1 BP0 = 1 1) protect 0x0000-0x7FFF, and this write would change "
                       "bytes there."},
        SProtectedCase{"HalfClearedAndSetBack", 0x08, 0x11, true, true, ""},
        SProtectedCase{"AllClearedAndSetBack", 0x0C, 0x11, true, true, ""},
        SProtectedCase{"WpenWithWpHighClears", 0x8C, 0x11, true, true, ""}),
    [](const testing::TestParamInfo<SProtectedCase>& info) { return info.param.name; });

TEST(SpiChipTest, LockedStatusRegisterNamesTheWpPinAndLeavesTheChip) {
    SSpiBench bench(0x5A, 0x11);
    // 0x84 is WPEN with BP0. With WP low the chip ignores the status write, so the core learns of
    // the failure by reading the register back and finding 0 1 instead of 0 0. The bottom three
    // quarters stay unwritten too.
    bench.Chip().SetLastingStatus(0x84);
    bench.Chip().SetWriteProtectPinLow(true);
    bench.programmer->SetClearProtection(true);
    bench.programmer->ProgramImage();
    EXPECT_EQ(bench.sink.messages,
              std::vector<std::string>{
                  "The chip was not written: its block protection could not be cleared: its "
                  "status register kept BP1 BP0 = 0 1 where BP1 BP0 = 0 0 was written: its WPEN "
                  "bit is set and its WP pin (pin 3) is low, which locks the status register. "
                  "Wire WP to the chip's supply."});
    EXPECT_EQ(bench.Chip().Memory(), std::vector<uint8_t>(kSize, 0xFF));
    EXPECT_EQ(bench.Chip().LastingStatus(), 0x84);
}

TEST(SpiChipTest, EmptySocketReadsAsNoChipWithWhatTheStatusShowed) {
    // The two levels an undriven data line may settle at. 0x00 is the harder one, since an idle
    // chip without protection shows the same status; a single status read cannot tell the two
    // apart.
    for (const uint8_t floating : {uint8_t{0xFF}, uint8_t{0x00}}) {
        SCOPED_TRACE(static_cast<int>(floating));
        SSpiBench bench;
        bench.Chip().SetPresent(false, floating);
        const std::vector<uint8_t> image = {bench.programmer->ImageBytes().begin(),
                                            bench.programmer->ImageBytes().begin() + kSize};
        bench.programmer->ReadChip();
        ASSERT_EQ(bench.sink.messages.size(), 1U);
        // Compares the first line of the message; whatever follows the line break is left
        // unchecked.
        EXPECT_EQ(bench.sink.messages[0].substr(0, bench.sink.messages[0].find('\n')),
                  std::string("The chip was not read: no SPI EEPROM answered (its status register "
                              "read ") +
                      (floating == 0xFF ? "0xFF" : "0x00") + " whatever was asked of it).");
        // Nothing read, nothing changed.
        EXPECT_TRUE(std::equal(image.begin(), image.end(), bench.programmer->ImageBytes().begin()));
    }
}

TEST(SpiChipTest, PartsThatReadAllOnesWhileBusyAreWaitedFor) {
    SSpiBench bench;
    // 0xFF has the write-in-progress bit set, but it is also what an empty socket can read as. The
    // core has to keep waiting here instead of reporting that no chip answered.
    bench.Chip().SetStatusAllOnesWhenBusy(true);
    bench.programmer->ProgramImage();
    EXPECT_EQ(bench.sink.messages, std::vector<std::string>{});
    EXPECT_EQ(bench.Chip().Memory(), std::vector<uint8_t>(kSize, 0x5A));
}

TEST(SpiChipTest, WriteCycleThatNeverEndsStopsAtTheFirstPage) {
    SSpiBench bench;
    // 40 ms, longer than the 25 ms the core waits for a page.
    bench.Chip().SetWriteCycleTimeNs(40'000'000);
    bench.programmer->SetChangedPagesOnly(false);
    bench.programmer->ProgramImage();
    ASSERT_EQ(bench.sink.messages.size(), 1U);
    EXPECT_EQ(bench.sink.messages[0].substr(0, bench.sink.messages[0].find('\n')),
              "The chip was not written: it did not finish its write cycle for the page at "
              "0x0000 within 25 ms (its status register kept its write-in-progress bit set).");
    // A page counts once its cycle is seen to end, so the page that timed out is not counted.
    EXPECT_EQ(bench.programmer->PagesWritten(), 0);
}

// The simulated socket's SPI side, with every WREN after the first `kept`
// lost on its way, as a chip with a bad connection would lose it.
class CLosingWrenSession : public IPortSession {
public:
    class CMaster : public ISpiMaster {
    public:
        explicit CMaster(ISpiMaster& inner) : m_inner(inner) {}
        bool Transfer(std::span<const uint8_t> out, std::span<uint8_t> in) override {
            // 0x06 alone in a transfer is WREN. The && chain leaves `kept` untouched by other
            // transfers. With kept = 1 the first WREN passes and lowers it to 0; the second finds
            // 0 and is dropped. Returning true reports a good transfer, so the loss shows up in
            // the chip's status alone.
            if (out.size() == 1 && out[0] == 0x06 && kept-- <= 0) {
                return true;
            }
            return m_inner.Transfer(out, in);
        }
        std::string NoAnswerAdvice() const override { return m_inner.NoAnswerAdvice(); }
        int kept = 1;

    private:
        ISpiMaster& m_inner;
    };

    // `master` is declared before m_inner and is built first, so it takes the SPI master from the
    // parameter, not from the member. The inner session must outlive this one.
    explicit CLosingWrenSession(CSimulatedSession& inner)
        : master(*inner.SpiMaster()), m_inner(inner) {}
    ISpiMaster* SpiMaster() override { return &master; }
    IClock& Clock() override { return m_inner.Clock(); }
    std::string Description() const override { return "losing WREN"; }
    SPortFault FinishCommand() override { return {}; }

    CMaster master;

private:
    CSimulatedSession& m_inner;
};

TEST(SpiChipTest, WriteEnableNotTakenIsSaidAndNothingIsWritten) {
    SSpiBench bench;
    // The one WREN let through is spent before the first page: the message expected below already
    // names the page at 0x0000.
    CLosingWrenSession session(*bench.session);
    CRecordingSink sink;
    CChipProgrammer programmer(session, sink);
    programmer.SelectChip(*FindChipType("25256"));
    programmer.OpenData("FILE", std::string(kSize, '\x5A'), EImageFormat::Binary);
    programmer.ProgramImage();
    EXPECT_EQ(sink.messages,
              std::vector<std::string>{
                  "The chip was not written: the chip did not take the write enable (WREN) for "
                  "the page at 0x0000: its status register read 0x00, not the write-enable latch "
                  "(bit 1) set with no write in progress (bit 0). Check the chip's WP pin and "
                  "supply, then write again."});
    EXPECT_EQ(bench.Chip().Memory(), std::vector<uint8_t>(kSize, 0xFF));
}

// What goes wrong around a protected write is told, and the protection
// the chip is left with is the one Protection() reports.
TEST(SpiChipTest, ProtectionThatCannotBeChangedIsToldAndReportedAsItIs) {
    struct SCase {
        const char* name;
        int wrensKept;     // -1: every WREN is taken
        uint64_t cycleNs;  // the chip's write cycle
        const char* first; // the start of the first message
        const char* last;  // the last message, "" for the same one
        uint8_t left;      // the lasting status bits afterwards
        bool bKnown;       // what Protection() can tell of them
    } const cases[] = {
        {"LostAfterTenPages", 13, 5'000'000, "The chip is partly written (0x0000-0x027F",
         "Its block protection could not be set back either: the chip did not take the write "
         "enable (WREN) for its status register: its status register read 0x00, not the "
         "write-enable latch (bit 1) set with no write in progress (bit 0). Check the chip's WP "
         "pin and supply, then write again. The chip is left without it: write again to set it.",
         0x00, true},
        {"StatusWriteTooSlow", -1, 40'000'000,
         "The chip was not written: its block protection could not be cleared: its status "
         "register kept its write-in-progress bit set for 25 ms after the status was written.",
         "", 0x04, false},
    };
    // In the first case the clearing succeeds and the WRENs fail later, so the bits stay 0x00. The
    // pages written, 0x0000-0x027F, are 640 bytes or ten pages of 64. In the second the 40 ms
    // cycle outlasts the 25 ms wait at the very first status write, before any page.
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SSpiBench bench(0x5A, 0x11);
        bench.Chip().SetLastingStatus(0x04);
        bench.Chip().LoseWriteEnablesFrom(c.wrensKept);
        bench.Chip().SetWriteCycleTimeNs(c.cycleNs);
        bench.programmer->SetClearProtection(true);
        bench.programmer->ProgramImage();
        ASSERT_FALSE(bench.sink.messages.empty());
        // rfind with position 0 tests for a prefix. When `last` is empty, the next check compares
        // the final message with the whole of `first`, so `first` must then be the complete text.
        EXPECT_EQ(bench.sink.messages.front().rfind(c.first, 0), 0U) << bench.sink.messages.front();
        EXPECT_EQ(bench.sink.messages.back(), *c.last == '\0' ? std::string(c.first) : c.last);
        EXPECT_EQ(bench.Chip().LastingStatus(), c.left);
        // After a timeout the core cannot say which bits the chip ended up with, so the status
        // value is compared just where it is known.
        EXPECT_EQ(bench.programmer->Protection().bKnown, c.bKnown);
        if (c.bKnown) {
            EXPECT_EQ(bench.programmer->Protection().nStatus, c.left);
        }
    }
}

// A refusal for protection is the last write's only: a later write refused
// for another reason is not taken for one.
TEST(SpiChipTest, RefusalForProtectionIsForgottenByTheNextWrite) {
    SSpiBench bench(0x5A, 0x11);
    bench.Chip().SetLastingStatus(0x04);
    bench.programmer->ProgramImage();
    EXPECT_TRUE(bench.programmer->RefusedForProtection());
    // The flag at index 32768 marks a byte one past the chip's last address, 0x7FFF, which gives
    // the second write a reason for refusal other than protection.
    std::vector<bool> beyond(kSize + 1, false);
    beyond[kSize] = true;
    bench.programmer->ProgramEditedImage("the edited image", beyond);
    EXPECT_FALSE(bench.programmer->RefusedForProtection());
}

} // namespace

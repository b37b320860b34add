// SPDX-License-Identifier: MIT
// A write asked to stop (a signal, in the programs) ends after the page in
// progress on every transport, and says which addresses it wrote.
#include "core/ChipProgrammer.h"
#include "core/ChipTypes.h"
#include "sim/SimulatedPort.h"
#include "support/FakeI2cDev.h"
#include "support/FakeI2cDevSession.h"
#include "support/RecordingSink.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string Pattern(int n, int seed) {
    std::string bytes(static_cast<size_t>(n), '\0');
    for (int i = 0; i < n; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<char>((i * seed + 5 + i / 256) & 0xFF);
    }
    return bytes;
}

// The parallel port with its simulated chip, telling `onAccess` of every access.
class CWatchedPort : public IPortIo {
public:
    explicit CWatchedPort(const SChipGeometry& geometry) : chip(geometry, 0) {}
    void PortOut(uint16_t port, uint8_t value) override {
        onAccess();
        chip.PortOut(port, value);
    }
    uint8_t PortIn(uint16_t port) override {
        onAccess();
        return chip.PortIn(port);
    }

    CSimulatedPort chip;
    std::function<void()> onAccess = [] {};
};

// One transport with its chip; `Arm` makes the stop request come true in the
// middle of the next page the write sends.
class CRig {
public:
    virtual ~CRig() = default;
    virtual CChipProgrammer& Programmer() = 0;
    virtual std::vector<uint8_t>& Memory() = 0;
    virtual void Arm() = 0;
    // Whether the last transaction ended with its STOP.
    virtual bool BusIdle() const = 0;

    CRecordingSink sink;
    bool bStop = false;
};

class CParallelRig : public CRig {
public:
    CParallelRig(const SChipType& chip, bool bPoll) : port(chip.geometry), programmer(port, sink) {
        programmer.Initialise();
        programmer.SelectChip(chip);
        programmer.SetWritePolling(bPoll);
        programmer.SetClock(port.chip.Clock());
    }
    CChipProgrammer& Programmer() override { return programmer; }
    std::vector<uint8_t>& Memory() override { return port.chip.Chip().Memory(); }
    // A page is thousands of accesses: 50 more are well inside it.
    void Arm() override {
        port.onAccess = [this, n = 0]() mutable { bStop = bStop || ++n == 50; };
    }
    bool BusIdle() const override { return port.chip.SclHigh() && port.chip.SdaHigh(); }

    CWatchedPort port;
    CChipProgrammer programmer;
};

class CI2cDevRig : public CRig {
public:
    CI2cDevRig(const SChipType& chip, EI2cTransfer transfer)
        : fake(chip.geometry), session(OpenFakeI2cDevSession(fake, chip.geometry, transfer)) {
        programmer = std::make_unique<CChipProgrammer>(*session, sink);
        programmer->SelectChip(chip);
    }
    CChipProgrammer& Programmer() override { return *programmer; }
    std::vector<uint8_t>& Memory() override { return fake.chip.Memory(); }
    // The next transfer is the first piece of the next page.
    void Arm() override {
        fake.intercept = [this](unsigned long request, const void*) {
            bStop = bStop || request == I2C_RDWR || request == I2C_SMBUS;
            return 0;
        };
    }
    // Every ioctl of the fake ends with the STOP the kernel sends.
    bool BusIdle() const override { return true; }

    CFakeI2cDev fake;
    std::unique_ptr<IPortSession> session;
    std::unique_ptr<CChipProgrammer> programmer;
};

struct SStopCase {
    const char* name;
    const char* chip;
    std::function<std::unique_ptr<CRig>(const SChipType&)> rig;
    // The stop comes during the page after this many progress steps of the
    // write, or at once when negative.
    int armAtStep;
    int written;         // the bytes the chip then holds from the write
    std::string message; // what the write says
};

class InterruptedWriteTest : public testing::TestWithParam<SStopCase> {};

TEST_P(InterruptedWriteTest, EndsAfterThePageInProgressAndSaysWhatTheChipHolds) {
    const SStopCase& c = GetParam();
    const SChipType& chip = *FindChipType(c.chip);
    const int size = chip.geometry.nSize;
    std::unique_ptr<CRig> rig = c.rig(chip);
    CRig& r = *rig;
    const std::string before = Pattern(size, 3);
    const std::string image = Pattern(size, 7);
    r.Memory().assign(before.begin(), before.end());
    r.Programmer().OpenData("image", image, EImageFormat::Binary);
    r.Programmer().SetStopRequest([&r] { return r.bStop; });
    r.bStop = c.armAtStep < 0;
    r.sink.onStep = [&r, &c] {
        if (r.sink.resets == 1 && r.sink.steps == c.armAtStep) {
            r.Arm();
        }
    };

    r.Programmer().ProgramImage();

    EXPECT_EQ(r.sink.messages, std::vector<std::string>{c.message});
    const std::string expected = image.substr(0, static_cast<size_t>(c.written)) +
                                 before.substr(static_cast<size_t>(c.written));
    EXPECT_EQ(std::string(r.Memory().begin(), r.Memory().end()), expected);
    EXPECT_TRUE(r.BusIdle());
    // No verify of a write that did not finish.
    EXPECT_EQ(r.sink.resets, 1);
}

std::function<std::unique_ptr<CRig>(const SChipType&)> Parallel(bool bPoll) {
    return [bPoll](const SChipType& chip) { return std::make_unique<CParallelRig>(chip, bPoll); };
}

std::function<std::unique_ptr<CRig>(const SChipType&)> I2cDev(EI2cTransfer transfer) {
    return
        [transfer](const SChipType& chip) { return std::make_unique<CI2cDevRig>(chip, transfer); };
}

INSTANTIATE_TEST_SUITE_P(
    Transports, InterruptedWriteTest,
    testing::Values(
        // The window's AT24C08 on the parallel port: 128 pages of 8 bytes, a step each.
        SStopCase{"ParallelFixedWait", "24C08", Parallel(false), 10, 88,
                  "Interrupted: the chip is partly written (0x0000-0x0057 of 0x0000-0x03FF); "
                  "write it again."},
        // 64 pages of 16 bytes, two steps each.
        SStopCase{"ParallelPolled", "24C08", Parallel(true), 10, 96,
                  "Interrupted: the chip is partly written (0x0000-0x005F of 0x0000-0x03FF); "
                  "write it again."},
        // 32 pages of 8 bytes, four steps each, one transfer a page.
        SStopCase{"I2c", "24C02", I2cDev(EI2cTransfer::I2c), 4, 16,
                  "Interrupted: the chip is partly written (0x0000-0x000F of 0x0000-0x00FF); "
                  "write it again."},
        // 512 pages of 64 bytes, a step every fourth, each page in two
        // transfers of 32: the second still goes out.
        SStopCase{"SmbusBlockInPieces", "24C256", I2cDev(EI2cTransfer::SmbusBlock), 1, 320,
                  "Interrupted: the chip is partly written (0x0000-0x013F of 0x0000-0x7FFF); "
                  "write it again."},
        // A transfer and its polls per byte.
        SStopCase{"SmbusByte", "24C32", I2cDev(EI2cTransfer::SmbusByte), 1, 64,
                  "Interrupted: the chip is partly written (0x0000-0x003F of 0x0000-0x0FFF); "
                  "write it again."},
        // 1,024 pages of 256 bytes, a step every eighth: stopped in the page
        // at 0x28000, past 64 KiB, where the addresses take five digits.
        SStopCase{"I2cPast64KiB", "24CM02", I2cDev(EI2cTransfer::I2c), 80, 0x28100,
                  "Interrupted: the chip is partly written (0x00000-0x280FF of 0x00000-0x3FFFF); "
                  "write it again."},
        SStopCase{"BeforeTheFirstPage", "24C08", Parallel(true), -1, 0,
                  "Interrupted: the chip was not written."}),
    [](const testing::TestParamInfo<SStopCase>& info) { return info.param.name; });

struct SVerifyStopCase {
    const char* chip;
    std::string message;
};

void PrintTo(const SVerifyStopCase& c, std::ostream* os) {
    *os << c.chip;
}

class InterruptedVerifyTest : public testing::TestWithParam<SVerifyStopCase> {};

// A stop once every page is written ends the verify that follows.
TEST_P(InterruptedVerifyTest, SaysTheChipIsWrittenButNotVerified) {
    const SChipType& chip = *FindChipType(GetParam().chip);
    CI2cDevRig rig(chip, EI2cTransfer::I2c);
    const std::string image = Pattern(chip.geometry.nSize, 7);
    rig.Programmer().OpenData("image", image, EImageFormat::Binary);
    rig.Programmer().SetStopRequest([&rig] { return rig.sink.resets == 2; });

    rig.Programmer().ProgramImage();

    EXPECT_EQ(rig.sink.messages, std::vector<std::string>{GetParam().message});
    EXPECT_EQ(std::string(rig.Memory().begin(), rig.Memory().end()), image);
    EXPECT_LT(rig.sink.steps, 2 * kProgressSteps);
}

INSTANTIATE_TEST_SUITE_P(
    Chips, InterruptedVerifyTest,
    testing::Values(SVerifyStopCase{"24C64", "Interrupted: the chip is written (0x0000-0x1FFF), "
                                             "but its verify did not finish; verify it before "
                                             "use."},
                    SVerifyStopCase{"24CM02", "Interrupted: the chip is written "
                                              "(0x00000-0x3FFFF), but its verify did not "
                                              "finish; verify it before use."}),
    [](const auto& info) { return std::string(info.param.chip); });

} // namespace

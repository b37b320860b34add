// SPDX-License-Identifier: MIT
// The chip commands over /dev/i2c-N on adapters that offer less than plain
// I2C without limits, that fail, or whose chip does not answer; the master's
// current-address read in each kind of transfer.
#include "core/ChipProgrammer.h"
#include "port/I2cDevSession.h"
#include "support/AddressCounter.h"
#include "support/FakeI2cDev.h"
#include "support/I2cTransferKinds.h"
#include "support/MarkedAdvice.h"
#include "support/RecordingSink.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

std::string Pattern(int n, int seed) {
    std::string bytes(static_cast<size_t>(n), '\0');
    for (int i = 0; i < n; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<char>((i * seed + i / 256 + 1) & 0xFF);
    }
    return bytes;
}

// One chip on the fake adapter at /dev/i2c-3, and the core driving it. Its
// sysfs names no adapter: not the machine's, whose i2c-3 may be a system bus.
class CBench {
public:
    explicit CBench(const char* chipName) : chip(*FindChipType(chipName)), fake(chip.geometry) {}

    // Opens the bus for the chip: "" once it is ready, else the error.
    std::string Open(EI2cTransfer transfer = EI2cTransfer::Auto) {
        SPortFault fault;
        session = OpenI2cDevSession("/dev/i2c-3", transfer, MarkedAdvice(), fault, fake,
                                    sysfs.Root(), &fake);
        if (session && (fault = session->SelectChip(chip.geometry, 0))) {
            session.reset();
        }
        if (session) {
            programmer.emplace(*session, sink);
            programmer->SelectChip(chip);
        }
        return MarkedText(fault);
    }
    CI2cDevMaster& Master() { return dynamic_cast<CI2cDevMaster&>(*session->Master()); }
    std::string Memory() const { return {fake.chip.Memory().begin(), fake.chip.Memory().end()}; }
    void SetMemory(const std::string& bytes) {
        std::copy(bytes.begin(), bytes.end(), fake.chip.Memory().begin());
    }
    // Writes `bytes` over the whole chip, verifying them as the core does.
    void Write(const std::string& bytes) {
        programmer->OpenData("image", bytes, EImageFormat::Binary);
        programmer->ProgramImage();
    }
    std::string Image() const {
        return {programmer->Image().begin(), programmer->Image().begin() + programmer->DataLen()};
    }

    const SChipType& chip;
    CFakeI2cDev fake;
    CTempDir sysfs;
    std::unique_ptr<IPortSession> session;
    CRecordingSink sink;
    std::optional<CChipProgrammer> programmer;
};

// ---------------------------------------------------------------------------
// Adapters with small limits

struct SLimitCase {
    const char* name;
    int maxMessages;
    int maxMessageBytes;
};

class SmallLimits : public testing::TestWithParam<std::tuple<SLimitCase, const char* /* chip */>> {
};

TEST_P(SmallLimits, EveryByteArrivesAndTheLimitsAreLearnedOnce) {
    const SLimitCase& limits = std::get<0>(GetParam());
    CBench bench(std::get<1>(GetParam()));
    bench.fake.functions = I2C_FUNC_I2C;
    bench.fake.maxMessages = limits.maxMessages;
    bench.fake.maxMessageBytes = limits.maxMessageBytes;
    // A quick chip: message sizes are under test here, not the waits.
    bench.fake.chip.SetWriteCycleTimeNs(200'000);
    ASSERT_EQ(bench.Open(), "");
    const int size = bench.chip.geometry.nSize;
    const int addressBytes = bench.chip.geometry.nAddressBytes;

    const std::string bytes = Pattern(size, 7);
    bench.Write(bytes);
    EXPECT_EQ(bench.sink.messages, std::vector<std::string>{});
    EXPECT_EQ(bench.Memory(), bytes);
    if (bench.chip.geometry.nPageBytes + addressBytes > limits.maxMessageBytes) {
        EXPECT_LE(bench.Master().MaxWriteBytes(addressBytes) + addressBytes,
                  limits.maxMessageBytes);
    }

    // Later commands ask nothing the adapter refuses.
    bench.fake.refusals = 0;
    const std::string other = Pattern(size, 11);
    bench.SetMemory(other);
    bench.programmer->ReadChip();
    EXPECT_EQ(bench.sink.messages, std::vector<std::string>{});
    EXPECT_EQ(bench.Image(), other);
    bench.Write(bytes);
    EXPECT_EQ(bench.sink.messages, std::vector<std::string>{});
    EXPECT_EQ(bench.Memory(), bytes);
    EXPECT_EQ(bench.fake.refusals, 0);
}

INSTANTIATE_TEST_SUITE_P(Adapters, SmallLimits,
                         testing::Combine(testing::Values(SLimitCase{"Bytes60", 2, 60},
                                                          SLimitCase{"OneMessage", 1, 8192},
                                                          SLimitCase{"OneMessageOf60Bytes", 1, 60},
                                                          SLimitCase{"OneMessageOf7Bytes", 1, 7}),
                                          testing::Values("24C02", "24C16", "24C64", "24C512")),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param);
                         });

// ---------------------------------------------------------------------------
// Choosing the transfers

struct SChoiceCase {
    const char* name;
    unsigned long functions;
    const char* chip;
    EI2cTransfer read;
    EI2cTransfer write;
};

class TransferChoice : public testing::TestWithParam<SChoiceCase> {};

TEST_P(TransferChoice, ReadsAndWritesEachTakeTheBestOffered) {
    const SChoiceCase& c = GetParam();
    CBench bench(c.chip);
    bench.fake.functions = c.functions;
    ASSERT_EQ(bench.Open(), "");
    EXPECT_EQ(bench.Master().ReadTransfer(), c.read);
    EXPECT_EQ(bench.Master().WriteTransfer(), c.write);

    const std::string bytes = Pattern(bench.chip.geometry.nSize, 5);
    bench.Write(bytes);
    EXPECT_EQ(bench.sink.messages, std::vector<std::string>{});
    EXPECT_EQ(bench.Memory(), bytes);
    const std::string other = Pattern(bench.chip.geometry.nSize, 3);
    bench.SetMemory(other);
    bench.programmer->ReadChip();
    EXPECT_EQ(bench.Image(), other);
}

constexpr unsigned long kNoBlocks =
    I2C_FUNC_SMBUS_BYTE | I2C_FUNC_SMBUS_BYTE_DATA | I2C_FUNC_SMBUS_WORD_DATA;

INSTANTIATE_TEST_SUITE_P(
    Adapters, TransferChoice,
    testing::Values(SChoiceCase{"PlainI2cFirst", I2C_FUNC_I2C | CFakeI2cDev::kSmbusFunctions,
                                "24C02", EI2cTransfer::I2c, EI2cTransfer::I2c},
                    SChoiceCase{"SmbusBlocks", CFakeI2cDev::kSmbusFunctions, "24C16",
                                EI2cTransfer::SmbusBlock, EI2cTransfer::SmbusBlock},
                    SChoiceCase{"BlockWritesOnly", kNoBlocks | I2C_FUNC_SMBUS_WRITE_I2C_BLOCK,
                                "24C16", EI2cTransfer::SmbusByte, EI2cTransfer::SmbusBlock},
                    SChoiceCase{"BlockReadsOnly", kNoBlocks | I2C_FUNC_SMBUS_READ_I2C_BLOCK,
                                "24C16", EI2cTransfer::SmbusBlock, EI2cTransfer::SmbusByte},
                    SChoiceCase{"BytesOnly", kNoBlocks, "24C02", EI2cTransfer::SmbusByte,
                                EI2cTransfer::SmbusByte},
                    // Reads need only a pointer write and current-address reads.
                    SChoiceCase{"TwoAddressBytesWithoutWordWrites",
                                I2C_FUNC_SMBUS_BYTE | I2C_FUNC_SMBUS_BYTE_DATA |
                                    I2C_FUNC_SMBUS_I2C_BLOCK,
                                "24C256", EI2cTransfer::SmbusBlock, EI2cTransfer::SmbusBlock}),
    [](const auto& info) { return std::string(info.param.name); });

struct SRefusedChoiceCase {
    const char* name;
    unsigned long functions;
    const char* chip;
    EI2cTransfer forced;
    std::string error;
};

class RefusedChoice : public testing::TestWithParam<SRefusedChoiceCase> {};

TEST_P(RefusedChoice, SaysWhatIsMissingAndClosesTheBus) {
    const SRefusedChoiceCase& c = GetParam();
    CBench bench(c.chip);
    bench.fake.functions = c.functions;
    EXPECT_EQ(bench.Open(c.forced), c.error);
    EXPECT_EQ(bench.session, nullptr);
    EXPECT_EQ(bench.fake.closes, 1);
    EXPECT_EQ(bench.fake.calls[I2C_RDWR] + bench.fake.calls[I2C_SMBUS], 0);
}

const std::string kForcedHead = "The adapter on /dev/i2c-3 does not offer the ";
const std::string kForcedTail = "\n<Leave transfer.>";
const std::string kNothingHead =
    "The adapter on /dev/i2c-3 offers neither plain I2C nor the SMBus transfers that reading and "
    "writing ";
const std::string kNothingTail =
    " need, so Kestrin cannot program such a chip on it.\nUse another adapter.";

INSTANTIATE_TEST_SUITE_P(
    Adapters, RefusedChoice,
    testing::Values(
        SRefusedChoiceCase{"ForcedI2cOnSmbus", CFakeI2cDev::kSmbusFunctions, "24C02",
                           EI2cTransfer::I2c,
                           kForcedHead +
                               "plain I2C transfers that reading and writing a chip with one "
                               "address byte need." +
                               kForcedTail},
        SRefusedChoiceCase{"ForcedBlocksOnPlainI2c", I2C_FUNC_I2C, "24C256",
                           EI2cTransfer::SmbusBlock,
                           kForcedHead +
                               "SMBus I2C-block transfers that reading and writing a chip with "
                               "two address bytes (24C32 and larger) need." +
                               kForcedTail},
        SRefusedChoiceCase{"ForcedBlocksWithReadBlocksOnly",
                           kNoBlocks | I2C_FUNC_SMBUS_READ_I2C_BLOCK, "24C08",
                           EI2cTransfer::SmbusBlock,
                           kForcedHead +
                               "SMBus I2C-block transfers that reading and writing a chip with "
                               "one address byte need." +
                               kForcedTail},
        SRefusedChoiceCase{"ForcedBytesWithoutWordWrites",
                           I2C_FUNC_SMBUS_BYTE | I2C_FUNC_SMBUS_BYTE_DATA, "24C64",
                           EI2cTransfer::SmbusByte,
                           kForcedHead +
                               "SMBus byte transfers that reading and writing a chip with two "
                               "address bytes (24C32 and larger) need." +
                               kForcedTail},
        SRefusedChoiceCase{"Nothing", 0, "24C02", EI2cTransfer::Auto,
                           kNothingHead + "a chip with one address byte" + kNothingTail},
        SRefusedChoiceCase{"QuickAndReadsOnly",
                           I2C_FUNC_SMBUS_QUICK | I2C_FUNC_SMBUS_READ_BYTE |
                               I2C_FUNC_SMBUS_READ_BYTE_DATA | I2C_FUNC_SMBUS_READ_I2C_BLOCK,
                           "24C02", EI2cTransfer::Auto,
                           kNothingHead + "a chip with one address byte" + kNothingTail},
        SRefusedChoiceCase{"NoCurrentAddressReads",
                           I2C_FUNC_SMBUS_WRITE_BYTE | I2C_FUNC_SMBUS_BYTE_DATA |
                               I2C_FUNC_SMBUS_WORD_DATA | I2C_FUNC_SMBUS_I2C_BLOCK,
                           "24C512", EI2cTransfer::Auto,
                           kNothingHead + "a chip with two address bytes (24C32 and larger)" +
                               kNothingTail}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A chip that does not answer, an adapter that fails

const char* const kChips[] = {"24C02", "24C64"};

std::string KindName(const SKind& kind) {
    return kind.name;
}

class NoAnswer : public testing::TestWithParam<std::tuple<int, SKind, const char*>> {};

TEST_P(NoAnswer, SaysNoEepromAnsweredWithTheBussAdviceAndChangesNothing) {
    const auto [nackErrno, kind, chipName] = GetParam();
    CBench bench(chipName);
    bench.fake.nackErrno = nackErrno;
    ASSERT_EQ(bench.Open(kind.transfer), "");
    const int size = bench.chip.geometry.nSize;
    // An image read before the chip went away.
    const std::string before = Pattern(size, 9);
    bench.SetMemory(before);
    bench.programmer->ReadChip();
    ASSERT_EQ(bench.Image(), before);
    bench.fake.chip.SetPresent(false);

    const std::string advice =
        "\nCheck the wiring from the adapter to the chip (SDA to SDA, SCL to SCL, and ground), "
        "the pull-up resistors on SDA and SCL (most adapters and boards have them; otherwise fit "
        "4.7 kOhm from each line to the chip's supply), the chip's power supply, and the chip's "
        "address pins A2 A1 A0, which must be wired as <pins setting>0 says.\n\"sudo i2cdetect -y "
        "3\" (from the i2c-tools package) lists the addresses that answer on /dev/i2c-3.\nA chip "
        "still busy with a write cycle does not answer either: wait a moment and try again.";
    for (const char* action : {"read", "verified", "written"}) {
        bench.sink.messages.clear();
        if (action == std::string("read")) {
            bench.programmer->ReadChip();
        } else if (action == std::string("verified")) {
            bench.programmer->VerifyChip();
        } else {
            bench.Write(Pattern(size, 3));
        }
        EXPECT_EQ(bench.sink.messages,
                  std::vector<std::string>{std::string("The chip was not ") + action +
                                           ": no EEPROM answered (no acknowledge after the device "
                                           "address 0xA0)." +
                                           advice});
        EXPECT_EQ(bench.programmer->DataLen(), size) << action;
        if (action != std::string("written")) {
            EXPECT_EQ(bench.Image(), before) << action;
        }
    }
    EXPECT_EQ(bench.Memory(), before);
}

INSTANTIATE_TEST_SUITE_P(Errnos, NoAnswer,
                         testing::Combine(testing::Values(ENXIO, EREMOTEIO, EIO),
                                          testing::ValuesIn(kKinds), testing::ValuesIn(kChips)),
                         [](const auto& info) {
                             const int e = std::get<0>(info.param);
                             return std::string(e == ENXIO       ? "ENXIO"
                                                : e == EREMOTEIO ? "EREMOTEIO"
                                                                 : "EIO") +
                                    "_" + KindName(std::get<1>(info.param)) + "_" +
                                    std::get<2>(info.param);
                         });

// What a call to the adapter does, told from its arguments.
enum class ECall { Other, Read, DataWrite, AddressWrite };

ECall Classify(unsigned long request, const void* arg, int addressBytes) {
    if (request == I2C_RDWR) {
        const auto& transfer = *static_cast<const i2c_rdwr_ioctl_data*>(arg);
        for (uint32_t i = 0; i < transfer.nmsgs; ++i) {
            if ((transfer.msgs[i].flags & I2C_M_RD) != 0) {
                return ECall::Read;
            }
        }
        return transfer.msgs[0].len > addressBytes ? ECall::DataWrite : ECall::AddressWrite;
    }
    if (request != I2C_SMBUS) {
        return ECall::Other;
    }
    const auto& args = *static_cast<const i2c_smbus_ioctl_data*>(arg);
    if (args.read_write == I2C_SMBUS_READ) {
        return ECall::Read;
    }
    // The word address alone: the command byte, with the low address byte on
    // two-byte chips.
    const int addressSize = addressBytes == 2 ? I2C_SMBUS_BYTE_DATA : I2C_SMBUS_BYTE;
    return static_cast<int>(args.size) == addressSize ? ECall::AddressWrite : ECall::DataWrite;
}

struct SFailureCase {
    const char* name;
    const char* command; // "read" or "write"
    ECall failing;
    int occurrence; // which of those calls fails, from 0
    int error;
    std::string message; // KIND stands for what the master was doing
};

class AdapterFailure : public testing::TestWithParam<std::tuple<SFailureCase, SKind, const char*>> {
};

TEST_P(AdapterFailure, EndsTheCommandWithTheSystemsReason) {
    // Named apart: clang's lambdas cannot capture structured bindings.
    const SFailureCase& c = std::get<0>(GetParam());
    const SKind kind = std::get<1>(GetParam());
    const char* chipName = std::get<2>(GetParam());
    CBench bench(chipName);
    // Plain I2C reads in pieces here, so a read has a middle.
    bench.fake.maxMessageBytes = 64;
    ASSERT_EQ(bench.Open(kind.transfer), "");
    const int size = bench.chip.geometry.nSize;
    const std::string before = Pattern(size, 9);
    bench.SetMemory(before);
    bench.programmer->ReadChip();
    ASSERT_EQ(bench.Image(), before);
    bench.SetMemory(Pattern(size, 5));
    const int resets = bench.sink.resets;
    const int addressBytes = bench.chip.geometry.nAddressBytes;
    int seen = 0;
    bench.fake.intercept = [&](unsigned long request, const void* arg) {
        return Classify(request, arg, addressBytes) == c.failing && seen++ == c.occurrence ? c.error
                                                                                           : 0;
    };

    if (c.command == std::string("read")) {
        bench.programmer->ReadChip();
        // Nothing of the read reached the image.
        EXPECT_EQ(bench.Image(), before);
    } else {
        bench.Write(Pattern(size, 3));
    }
    ASSERT_GT(seen, c.occurrence) << "the failing call never came";
    std::string message = c.message;
    // Polling over SMBus sends the word address the way a read sets it.
    const char* polling =
        kind.transfer == EI2cTransfer::I2c ? "waiting for the write cycle" : "addressing the chip";
    if (const size_t at = message.find("POLLING"); at != std::string::npos) {
        message.replace(at, 7, polling);
    }
    // What the chip holds: the pages before the one whose write failed.
    if (const size_t at = message.find("WRITTEN"); at != std::string::npos) {
        const std::string memory = bench.Memory();
        const std::string written = Pattern(size, 3);
        const int page = bench.chip.geometry.nPageBytes;
        int first = 0;
        while (first < size &&
               memory[static_cast<size_t>(first)] == written[static_cast<size_t>(first)]) {
            ++first;
        }
        first -= first % page;
        char range[96];
        std::snprintf(range, sizeof range,
                      "The chip is partly written (0x0000-0x%04X of 0x0000-0x%04X)",
                      static_cast<unsigned>(first - 1), static_cast<unsigned>(size - 1));
        message.replace(at, 7, first == 0 ? "The chip was not written" : range);
    }
    EXPECT_EQ(bench.sink.messages, std::vector<std::string>{message});
    // No verify ran after a failed write.
    EXPECT_EQ(bench.sink.resets, resets + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdapterFailure,
    testing::Combine(
        testing::Values(
            SFailureCase{"MidRead", "read", ECall::Read, 2, ETIMEDOUT,
                         "The chip was not read: the adapter on /dev/i2c-3 reported an error "
                         "while reading (Connection timed out).\nCheck the adapter's connection "
                         "and try again."},
            SFailureCase{"MidWrite", "write", ECall::DataWrite, 4, EAGAIN,
                         "WRITTEN: the adapter on /dev/i2c-3 reported an error "
                         "while writing (Resource temporarily unavailable).\nCheck the adapter's "
                         "connection and try again."},
            SFailureCase{"WhilePolling", "write", ECall::AddressWrite, 3, ENODEV,
                         "The chip was not written: the adapter on /dev/i2c-3 reported an error "
                         "while POLLING (No such device).\nCheck the adapter's connection and "
                         "try again."}),
        testing::ValuesIn(kKinds), testing::ValuesIn(kChips)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + KindName(std::get<1>(info.param)) +
               "_" + std::get<2>(info.param);
    });

// Polls on a shared bus leave it alone about half a millisecond between them,
// on the bus's own time, and still see the end of a write cycle that soon.
class PollInterval : public testing::TestWithParam<std::tuple<SKind, const char*>> {};

TEST_P(PollInterval, LeavesTheBusAloneBetweenPollsAndSeesTheEndSoonAfter) {
    const auto [kind, chipName] = GetParam();
    CBench bench(chipName);
    ASSERT_EQ(bench.Open(kind.transfer), "");
    const int addressBytes = bench.chip.geometry.nAddressBytes;
    std::vector<std::pair<ECall, uint64_t>> calls;
    bench.fake.intercept = [&](unsigned long request, const void* arg) {
        if (const ECall call = Classify(request, arg, addressBytes); call != ECall::Other) {
            calls.emplace_back(call, bench.fake.nowNs);
        }
        return 0;
    };
    const std::string bytes = Pattern(bench.chip.geometry.nSize, 5);
    bench.Write(bytes);
    EXPECT_EQ(bench.sink.messages, std::vector<std::string>{});
    ASSERT_EQ(bench.Memory(), bytes);

    // The polls after each piece of data: the word address alone, unless a
    // read follows it (Verify setting the chip's address over SMBus).
    std::vector<std::vector<uint64_t>> runs;
    for (size_t i = 0; i < calls.size(); ++i) {
        const bool bSetsRead = i + 1 < calls.size() && calls[i + 1].first == ECall::Read;
        if (calls[i].first == ECall::DataWrite) {
            runs.emplace_back();
        } else if (calls[i].first == ECall::AddressWrite && !bSetsRead) {
            runs.back().push_back(calls[i].second);
        }
    }
    ASSERT_FALSE(runs.empty());
    // A 5 ms write cycle: about ten polls, never one within 0.5 ms of the
    // last, and never later than that and the poll's own few bytes.
    for (const std::vector<uint64_t>& run : runs) {
        EXPECT_GE(run.size(), 2u);
        EXPECT_LE(run.size(), 12u);
        for (size_t i = 1; i < run.size(); ++i) {
            const uint64_t gap = run[i] - run[i - 1];
            EXPECT_GE(gap, CI2cDevMaster::kPollIntervalNs);
            EXPECT_LE(gap, CI2cDevMaster::kPollIntervalNs + 4 * CFakeI2cDev::kByteNs);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PollInterval,
                         testing::Combine(testing::ValuesIn(kKinds), testing::ValuesIn(kChips)),
                         [](const auto& info) {
                             return KindName(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param);
                         });

class EndlessWriteCycle : public testing::TestWithParam<std::tuple<SKind, const char*>> {};

TEST_P(EndlessWriteCycle, GivesUpAfter25Ms) {
    const auto [kind, chipName] = GetParam();
    CBench bench(chipName);
    ASSERT_EQ(bench.Open(kind.transfer), "");
    bench.fake.chip.SetWriteCycleTimeNs(uint64_t{1} << 50);
    bench.Write(Pattern(bench.chip.geometry.nSize, 3));
    EXPECT_EQ(bench.sink.messages,
              std::vector<std::string>{
                  "The chip was not written: it did not finish its write cycle for the page at "
                  "0x0000 within 25 ms (it never acknowledged again).\nCheck that the chip chosen "
                  "is the one on the cable, and the chip's power supply; then write again."});
    EXPECT_GE(bench.fake.nowNs, kWriteCycleTimeoutNs);
    EXPECT_LT(bench.fake.nowNs, kWriteCycleTimeoutNs + 5'000'000);
}

INSTANTIATE_TEST_SUITE_P(Kinds, EndlessWriteCycle,
                         testing::Combine(testing::ValuesIn(kKinds), testing::ValuesIn(kChips)),
                         [](const auto& info) {
                             return KindName(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param);
                         });

// ---------------------------------------------------------------------------
// Current-address reads

struct SCurrentReadCase {
    const char* name;
    const char* chip;
    unsigned long functions;
    EI2cTransfer transfer;
    int maxMessageBytes;
    int start; // where the chip's address counter stands
    int count;
    int refuseAt;      // the index of the byte `take` refuses; -1 for none
    int taken;         // the bytes `take` sees
    int sent;          // the bytes the chip sends
    int reads;         // the reads on the wires
    bool bReceiveByte; // SMBus receive byte rather than read messages
    EI2cStatus status;
    std::string failure;
};

void PrintTo(const SCurrentReadCase& c, std::ostream* os) {
    *os << c.name;
}

class CurrentRead : public testing::TestWithParam<SCurrentReadCase> {};

TEST_P(CurrentRead, SendsTheReadAddressAloneInTheTransferChosen) {
    const SCurrentReadCase& c = GetParam();
    CBench bench(c.chip);
    CFakeI2cDev& fake = bench.fake;
    fake.functions = c.functions;
    fake.maxMessageBytes = c.maxMessageBytes;
    ASSERT_EQ(bench.Open(c.transfer), "");
    bench.SetMemory(Pattern(bench.chip.geometry.nSize, 7));
    PointAddressCounter(fake.chip, c.start, fake.nowNs);
    fake.chip.SetPresent(c.status != EI2cStatus::Unanswered);
    const std::vector<uint8_t> memory = fake.chip.Memory();
    fake.bLogWire = true;
    fake.calls.clear();
    fake.smbusSizes.clear();

    std::vector<uint8_t> taken;
    EXPECT_EQ(bench.Master().ReadCurrent(0xA0, c.count, TakeInOrder(taken, c.refuseAt)), c.status);

    EXPECT_EQ(taken, BytesFrom(fake.chip, c.start, c.taken));
    if (c.status == EI2cStatus::Done) {
        std::vector<std::vector<uint8_t>> pieces;
        ASSERT_TRUE(CurrentReads(fake.wire, 0xA0, pieces));
        EXPECT_EQ(static_cast<int>(pieces.size()), c.reads);
        for (const std::vector<uint8_t>& piece : pieces) {
            EXPECT_LE(static_cast<int>(piece.size()), c.maxMessageBytes);
        }
        EXPECT_EQ(Joined(pieces), BytesFrom(fake.chip, c.start, c.sent));
    } else if (c.status == EI2cStatus::Unanswered) {
        using EKind = SWireEvent::EKind;
        EXPECT_EQ(WireText(fake.wire),
                  WireText({{EKind::Start}, {EKind::Sent, 0xA1, false}, {EKind::Stop}}));
    } else {
        EXPECT_EQ(bench.Master().FailureText(), c.failure);
        EXPECT_EQ(WireText(fake.wire), "");
    }
    // Never an SMBus transfer that writes a command byte first, nor a read
    // message where receive byte was due.
    if (c.bReceiveByte) {
        EXPECT_EQ(fake.calls[I2C_RDWR], 0);
        EXPECT_EQ(fake.calls[I2C_SMBUS], c.reads);
        EXPECT_EQ(fake.smbusSizes[I2C_SMBUS_BYTE], c.reads);
    } else {
        EXPECT_EQ(fake.calls[I2C_SMBUS], 0);
    }
    // Nothing the chip could program reached it, and it started no write
    // cycle; its counter moved on by the bytes it sent, no further.
    EXPECT_EQ(fake.chip.Memory(), memory);
    EXPECT_FALSE(fake.chip.Busy(fake.nowNs));
    EXPECT_EQ(fake.chip.AddressCounter(), (c.start + c.sent) % fake.chip.Size());
}

constexpr unsigned long kAllFunctions = I2C_FUNC_I2C | CFakeI2cDev::kSmbusFunctions;
// SMBus transfers that all write a command byte before they read.
constexpr unsigned long kNoReceiveByte = I2C_FUNC_SMBUS_WRITE_BYTE | I2C_FUNC_SMBUS_BYTE_DATA |
                                         I2C_FUNC_SMBUS_WORD_DATA | I2C_FUNC_SMBUS_I2C_BLOCK;
const std::string kCannotRead = "the adapter on /dev/i2c-3 cannot read without first writing an "
                                "address to the chip: it offers no SMBus receive-byte transfer.\n";

INSTANTIATE_TEST_SUITE_P(
    Adapters, CurrentRead,
    testing::Values(
        SCurrentReadCase{"I2cOneByte", "24C08", kAllFunctions, EI2cTransfer::Auto, 8192, 0x123, 1,
                         -1, 1, 1, 1, false, EI2cStatus::Done, ""},
        // Pieces of the adapter's limit, learned as ReadSequential learns it.
        SCurrentReadCase{"I2cInPiecesOnAcrossTheChipsEnd", "24C08", I2C_FUNC_I2C,
                         EI2cTransfer::Auto, 16, 1000, 40, -1, 40, 40, 4, false, EI2cStatus::Done,
                         ""},
        // The piece in flight is read to its end; no more are.
        SCurrentReadCase{"I2cTakeRefusesInTheSecondPiece", "24C08", I2C_FUNC_I2C,
                         EI2cTransfer::Auto, 16, 0x40, 40, 12, 13, 20, 2, false, EI2cStatus::Done,
                         ""},
        SCurrentReadCase{"I2cNothingAskedReadsOneByte", "24C64", kAllFunctions, EI2cTransfer::I2c,
                         8192, 0x1234, 0, -1, 0, 1, 1, false, EI2cStatus::Done, ""},
        SCurrentReadCase{"I2cAbsent", "24C08", kAllFunctions, EI2cTransfer::Auto, 8192, 0x80, 4, -1,
                         0, 0, 1, false, EI2cStatus::Unanswered, ""},
        SCurrentReadCase{"SmbusByteOnAcrossTheChipsEnd", "24C02", kAllFunctions,
                         EI2cTransfer::SmbusByte, 8192, 253, 6, -1, 6, 6, 6, true, EI2cStatus::Done,
                         ""},
        // An SMBus adapter's reads are blocks, which write their command byte.
        SCurrentReadCase{"SmbusAdapterTakeRefusesTheThird", "24C08", CFakeI2cDev::kSmbusFunctions,
                         EI2cTransfer::Auto, 8192, 0x10, 8, 2, 3, 3, 3, true, EI2cStatus::Done, ""},
        SCurrentReadCase{"SmbusBlockAbsent", "24C64", kAllFunctions, EI2cTransfer::SmbusBlock, 8192,
                         0x80, 4, -1, 0, 0, 1, true, EI2cStatus::Unanswered, ""},
        SCurrentReadCase{"NoReceiveByte", "24C08", kNoReceiveByte, EI2cTransfer::Auto, 8192, 0x80,
                         4, -1, 0, 0, 0, true, EI2cStatus::Failed,
                         kCannotRead +
                             "Use an adapter that offers plain I2C or SMBus receive byte"},
        SCurrentReadCase{
            "NoReceiveByteWithSmbusChosen", "24C08", I2C_FUNC_I2C | kNoReceiveByte,
            EI2cTransfer::SmbusBlock, 8192, 0x80, 4, -1, 0, 0, 0, true, EI2cStatus::Failed,
            kCannotRead + "Its plain I2C transfers can: leave the choice of transfer to Kestrin"}),
    [](const auto& info) { return std::string(info.param.name); });

// Before a chip, and with it the transfers, is chosen: plain I2C where the
// adapter has it, else receive byte.
TEST(CurrentReadUnchosen, TakesPlainI2cOrElseReceiveByte) {
    for (const unsigned long functions : {kAllFunctions, CFakeI2cDev::kSmbusFunctions}) {
        SCOPED_TRACE(functions);
        CFakeI2cDev fake(FindChipType("24C02")->geometry);
        fake.functions = functions;
        PointAddressCounter(fake.chip, 255);
        CI2cDevMaster master(fake, CFakeI2cDev::kFd, functions, "/dev/i2c-3", 3, MarkedAdvice());
        std::vector<uint8_t> taken;
        EXPECT_EQ(master.ReadCurrent(0xA0, 2,
                                     [&](int, uint8_t byte) {
                                         taken.push_back(byte);
                                         return true;
                                     }),
                  EI2cStatus::Done);
        EXPECT_EQ(taken, BytesFrom(fake.chip, 255, 2));
        const bool bI2c = (functions & I2C_FUNC_I2C) != 0;
        EXPECT_EQ(fake.calls[I2C_RDWR], bI2c ? 1 : 0);
        EXPECT_EQ(fake.smbusSizes[I2C_SMBUS_BYTE], bI2c ? 0 : 2);
    }
}

} // namespace

namespace {

// The fake bus's time as the program sees it, except that once, between two
// polls, the program is held up for 30 ms while the chip ends its write cycle.
class CStallingClock : public IClock {
public:
    explicit CStallingClock(CFakeI2cDev& fake) : m_fake(fake) {}
    uint64_t NowNs() override {
        if (++m_nCalls == 3) {
            m_fake.nowNs += 30'000'000;
        }
        return m_fake.nowNs;
    }
    void Wait(uint64_t ns) override { m_fake.Wait(ns); }

private:
    CFakeI2cDev& m_fake;
    int m_nCalls = 0;
};

TEST(HeldUpProgram, PollsOnceMoreBeforeBlamingTheChip) {
    CBench bench("24C02");
    ASSERT_EQ(bench.Open(), "");
    CStallingClock clock(bench.fake);
    bench.programmer->SetClock(clock);
    const std::string bytes = Pattern(bench.chip.geometry.nSize, 5);
    bench.Write(bytes);
    EXPECT_EQ(bench.sink.messages, std::vector<std::string>{});
    EXPECT_EQ(bench.Memory(), bytes);
}

} // namespace

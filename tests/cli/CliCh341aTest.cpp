// SPDX-License-Identifier: MIT
// kestrin-cli's commands over a CH341A, run in this process on the fake
// libusb layer with standard output and error sent to files.
#include "cli/CliMain.h"
#include "cli/SizingNotice.h"
#include "core/ChipTypes.h"
#include "files/FileMessages.h"
#include "files/HexDump.h"
#include "support/CapturedRun.h"
#include "support/EnvironmentValue.h"
#include "support/FakeCh341a.h"
#include "support/I2cWireLog.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using SRun = SCapturedRun;

// Every 64 KiB block differs from the others at each offset, so a block read
// or written as a copy of another shows.
std::string Pattern(int n) {
    std::string bytes(static_cast<size_t>(n), '\0');
    for (int i = 0; i < n; ++i) {
        // Only the last term tells 64 KiB blocks apart: over 65,536 bytes the first terms grow by
        // multiples of 256, which the cast drops. Offset 0 holds 5 in the first block and 5 + 0x55
        // = 0x5A in the second. The i / 256 term does the same for 256-byte blocks, where i * 13
        // repeats: byte 256 is 6, not 5.
        bytes[static_cast<size_t>(i)] = static_cast<char>(i * 13 + 5 + i / 256 + i / 65536 * 0x55);
    }
    return bytes;
}

// One chip in a CH341A's socket that keeps its bytes between runs: each run
// gets a fresh adapter, as each run of the program opens the board afresh.
class CliCh341a : public testing::Test {
protected:
    void UseChip(const char* name) {
        pChip = FindChipType(name);
        ASSERT_NE(pChip, nullptr) << name;
        // Starts the chip blank, with each byte 0xFF, at exactly the size that Run later copies
        // into the fake.
        memory.assign(static_cast<size_t>(pChip->geometry.nSize), 0xFF);
    }

    SRun Run(std::vector<std::string> args) {
        args.insert(args.begin(), std::string("--chip=") + pChip->pszName);
        CFakeCh341a fake(pChip->geometry);
        std::vector<uint8_t>& socket =
            pChip->geometry.eBus == EChipBus::Spi ? fake.spiChip.Memory() : fake.chip.Memory();
        std::copy(memory.begin(), memory.end(), socket.begin());
        if (setup) {
            setup(fake);
        }
        SDeviceAccess access;
        access.strSysfs = dir.Path("sys");
        access.strDev = dir.Path("dev");
        access.pClock = &fake;
        SRun run = Capture([&] { return RunKestrinCli(args, access, &fake); });
        memory = socket;
        speed = fake.speed;
        protocolErrors = fake.protocolErrors;
        return run;
    }

    SRun Capture(const std::function<int()>& command) { return CaptureRun(dir, command); }

    std::string Memory() const { return {memory.begin(), memory.end()}; }

    CTempDir dir;
    const SChipType* pChip = nullptr;
    std::vector<uint8_t> memory;
    // Sets up each run's adapter.
    std::function<void(CFakeCh341a&)> setup;
    // The speed code the last run's adapter was left at, and what it found wrong.
    int speed = -1;
    std::vector<std::string> protocolErrors;
    // Must stay below `dir`: members are initialized in the order they are declared, and this one
    // needs the folder's path.
    const CEnvironmentValue state{"XDG_STATE_HOME", dir.Path("state")};
};

// Adds the parameter through WithParamInterface because the fixture already derives from
// testing::Test; TestWithParam would bring in a second Test base.
class CliCh341aChips : public CliCh341a, public testing::WithParamInterface<const char*> {};

TEST_P(CliCh341aChips, WritesReadsVerifiesAndDumps) {
    UseChip(GetParam());
    const int size = pChip->geometry.nSize;
    const std::string image = Pattern(size);
    const std::string file = dir.Path("image.bin");
    WriteBytes(file, image);

    SRun run = Run({"--port=ch341a", "write", file});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Wrote and verified " + GroupedNumber(size) + " bytes (all from " +
                           file + ")."),
              std::string::npos)
        << run.out;
    // Compared inside EXPECT_TRUE, so a mismatch doesn't print two images of up to 128 KiB.
    EXPECT_TRUE(Memory() == image);
    EXPECT_EQ(protocolErrors, std::vector<std::string>{});
    // Chosen as the one attached, the board is named by its path in the backup's name.
    EXPECT_NE(run.out.find("_ch341a-1-1.4.bin\n"), std::string::npos) << run.out;

    const std::string back = dir.Path("back.bin");
    // Names the board by its path and sets a clock, where the write took the one attached at the
    // default speed; both ways must reach the same chip.
    run = Run({"--port=ch341a:1-1.4", "--speed=400k", "read", back});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(ReadBytes(back) == image);
    EXPECT_EQ(speed, 2);

    run = Run({"--port=ch341a", "verify", file});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "The chip matches " + file + " (" + GroupedNumber(size) + " bytes).\n");

    // Flips one bit in the last byte, straight in the remembered bytes that the next run loads.
    // Verify must read to the very end of the chip to see it.
    memory[static_cast<size_t>(size - 1)] ^= 0x01;
    run = Run({"--port=ch341a", "verify", file});
    EXPECT_EQ(run.status, 1);
    char differs[64];
    // For the 24C08 this gives "0x03FF: chip 0xFA, file 0xFB". The width of 4 is a minimum, so the
    // 24CM01's last address prints as 0x1FFFF. Without the cast, a signed char such as 0xFB would
    // print as FFFFFFFB.
    std::snprintf(differs, sizeof differs, "\n0x%04X: chip 0x%02X, file 0x%02X", size - 1,
                  memory.back(), static_cast<uint8_t>(image.back()));
    EXPECT_NE(run.err.find(differs), std::string::npos) << run.err;

    run = Run({"--port=ch341a", "dump"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out == FormatHexDump(memory));
    EXPECT_EQ(protocolErrors, std::vector<std::string>{});
}

// The chips of one and two address bytes, and one past 64 KiB.
INSTANTIATE_TEST_SUITE_P(Chips, CliCh341aChips, testing::Values("24C08", "24C256", "24CM01"));

TEST_F(CliCh341a, SpeedSetsTheClockAndDefaultsTo100k) {
    UseChip("24C02");
    const struct {
        const char* option;
        int code;
    } cases[] = {{"--speed=20k", 0},
                 {"--speed=100k", 1},
                 {"--speed=400k", 2},
                 {"--speed=750k", 3},
                 {nullptr, 1}};
    for (const auto& c : cases) {
        // Leaves the adapter at code 3 beforehand, so the 1 expected without --speed must come
        // from the program setting the clock and not from what the fake started with.
        setup = [](CFakeCh341a& fake) { fake.speed = 3; };
        std::vector<std::string> args{"--port=ch341a", "blank"};
        if (c.option != nullptr) {
            args.push_back(c.option);
        }
        const SRun run = Run(args);
        // Blank succeeds here because UseChip left the chip all 0xFF.
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(speed, c.code) << (c.option != nullptr ? c.option : "no --speed");
    }
}

TEST_F(CliCh341a, OpenFaultsNameTheOptionsToUse) {
    UseChip("24C08");
    const struct {
        std::function<void(CFakeCh341a&)> setup;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {[](CFakeCh341a& f) {
             f.devices = {{3, "3-2", 0x1A86, 0x5512}, {1, "1-1.4", 0x1A86, 0x5512}};
         },
         {"--port=ch341a", "dump"},
         "Several CH341As are attached: ch341a:1-1.4, ch341a:3-2.\nName one with "
         "--port=ch341a:BUS-PATH, such as --port=ch341a:1-1.4.\n"},
        {[](CFakeCh341a& f) { f.devices.clear(); },
         {"--port=ch341a", "read", "out.bin"},
         "Cannot find a CH341A: no USB device 1a86:5512 is attached.\nPlug the board in with "
         "its jumper set for I2C/SPI (set for the serial port it shows up as 1a86:5523 instead), "
         "and see what is attached with \"lsusb\"; \"kestrin-cli ports\" lists the CH341As "
         "Kestrin can use.\nTo try Kestrin without hardware, use --simulate.\n"},
        {[](CFakeCh341a& f) { f.openError = LIBUSB_ERROR_ACCESS; },
         {"--port=ch341a:1-1.4", "erase"},
         "Cannot open the CH341A 1-1.4: " + UsbErrorText(LIBUSB_ERROR_ACCESS) +
             ".\nA USB device belongs to root unless a udev rule gives it to you: the kestrin-cli "
             "package installs /usr/lib/udev/rules.d/70-kestrin-ch341a.rules, which gives the "
             "board to the user at the computer's own screen and to the group plugdev (for SSH: "
             "\"sudo usermod -aG plugdev $USER\", then log out and back in). Without the package, "
             "add that rule by hand as the README shows, then plug the board in again.\n"},
        {[](CFakeCh341a& f) { f.claimError = LIBUSB_ERROR_BUSY; },
         {"--port=ch341a", "blank"},
         "The CH341A 1-1.4 is busy: another program has its interface (" +
             UsbErrorText(LIBUSB_ERROR_BUSY) +
             ").\nClose the other program (flashrom, another Kestrin, ...), then try again.\n"},
    };
    for (const auto& c : cases) {
        setup = c.setup;
        const SRun run = Run(c.args);
        // blank's answer is its status: without a port it made no comparison.
        EXPECT_EQ(run.status, c.args.back() == "blank" ? 2 : 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
    EXPECT_TRUE(Memory() == std::string(1024, '\xFF'));
}

TEST_F(CliCh341a, NoAnswerNamesTheBoardsSocketAndTheAddressPins) {
    UseChip("24C256");
    // The chip is wired as 5 while the run asks for 2, so nothing answers. The message spells 2
    // out as the pins A2 A1 A0: 0 1 0.
    setup = [](CFakeCh341a& fake) { fake.chip = CEeprom24(FindChipType("24C256")->geometry, 5); };
    const SRun run = Run({"--port=ch341a", "--address=2", "dump"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("CH341A 1-1.4's ZIF socket"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("wired as 0 1 0"), std::string::npos) << run.err;
    // A missing answer is no excuse for a malformed exchange: the fake must have found nothing
    // wrong with the bus traffic.
    EXPECT_EQ(protocolErrors, std::vector<std::string>{});
}

// An unplugged board ends the write with what the chip holds, never a success.
TEST_F(CliCh341a, UnplugDuringAWriteSaysTheChipIsPartlyWritten) {
    UseChip("24C08");
    const std::string file = dir.Path("image.bin");
    WriteBytes(file, Pattern(1024));
    // The board vanishes at the fake's exchange 40. With --no-backup no copy of the chip is saved
    // first, so the exchanges before that go towards the write.
    setup = [](CFakeCh341a& fake) { fake.unplugExchange = 40; };
    const SRun run = Run({"--port=ch341a", "--no-backup", "write", file});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("partly written"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("the CH341A 1-1.4 was unplugged"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("Wrote"), std::string::npos) << run.out;
    // Together with the next check this shows a half-done write: the chip holds neither the whole
    // image nor its blank state.
    EXPECT_NE(Memory(), Pattern(1024));
    EXPECT_NE(Memory(), std::string(1024, '\xFF'));
}

TEST_F(CliCh341a, PortsListsEveryKind) {
    UseChip("24C08");
    std::filesystem::create_directories(dir.Path("dev"));
    // Created out of order, with one node that is no port: ttyS0 must not be listed. The buses
    // must come out by number, i2c-3 before i2c-10, where a plain sort of the names would swap
    // them.
    for (const char* node : {"parport1", "i2c-10", "parport0", "i2c-3", "ttyS0"}) {
        WriteBytes(dir.Path("dev/") + node, "");
    }
    std::filesystem::create_directories(dir.Path("sys/class/i2c-dev/i2c-3"));
    // Only i2c-3 gets a name in sysfs. Its trailing newline must be dropped in the listing, and
    // i2c-10 is then listed as a bare "I2C bus".
    WriteBytes(dir.Path("sys/class/i2c-dev/i2c-3/name"), "i2c-tiny-usb at bus 001 device 005\n");
    setup = [](CFakeCh341a& f) {
        // The second device has another vendor's ID and must be left out. The third is listed with
        // a hint, since 5523 is the board in its serial mode.
        f.devices = {{3, "3-2", 0x1A86, 0x5512},
                     {1, "1-2", 0x046D, 0xC52B},
                     {2, "2-1", 0x1A86, 0x5523},
                     {1, "1-1.4", 0x1A86, 0x5512}};
    };
    SRun run = Run({"ports"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The options line up after the longest.
    const std::string dev = dir.Path("dev");
    // The longest option is "--port=" + dev + "/parport0", 7 + 9 = 16 characters more than the
    // folder's path; two spaces make 18. An option longer than that would wrap the unsigned
    // subtraction.
    const auto line = [&](const std::string& option, const std::string& what) {
        return option + std::string(dev.size() + 18 - option.size(), ' ') + what + "\n";
    };
    EXPECT_EQ(run.out,
              line("--port=" + dev + "/parport0", "parallel port") +
                  line("--port=" + dev + "/parport1", "parallel port") +
                  line("--port=" + dev + "/i2c-3", "I2C bus (i2c-tiny-usb at bus 001 device 005)") +
                  line("--port=" + dev + "/i2c-10", "I2C bus") +
                  line("--port=ch341a:1-1.4", "CH341A USB programmer") +
                  line("--port=ch341a:2-1", "CH341A in its serial mode: move its jumper "
                                            "to I2C/SPI and plug it in again") +
                  line("--port=ch341a:3-2", "CH341A USB programmer") +
                  line("--simulate", "the simulated chip"));

    // A failing USB listing must not hide the rest: the exit status is 1 and the reason goes to
    // standard error, but the other ports are still printed, with the simulated chip last.
    setup = [](CFakeCh341a& f) { f.listError = LIBUSB_ERROR_NO_MEM; };
    run = Run({"ports"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "The USB devices could not be listed (" + UsbErrorText(LIBUSB_ERROR_NO_MEM) +
                           "): CH341As are not shown. Check that lsusb lists the board, then run "
                           "kestrin-cli ports again.\n");
    EXPECT_EQ(run.out.find("ch341a"), std::string::npos) << run.out;
    EXPECT_TRUE(run.out.ends_with(line("--simulate", "the simulated chip"))) << run.out;
}

// An SPI chip in the same socket: every command through the board's SPI side.
TEST_F(CliCh341a, SpiChipWritesReadsVerifiesAndErases) {
    UseChip("25LC256");
    const std::string image = Pattern(32768);
    const std::string file = dir.Path("image.bin");
    WriteBytes(file, image);
    SRun run = Run({"--port=ch341a", "write", file});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Wrote and verified 32,768 bytes (all from " + file + ")."),
              std::string::npos)
        << run.out;
    EXPECT_TRUE(Memory() == image);
    run = Run({"--port=ch341a", "verify", file});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string back = dir.Path("back.bin");
    run = Run({"--port=ch341a", "read", back});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(ReadBytes(back) == image);
    run = Run({"--port=ch341a", "erase"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Memory(), std::string(32768, '\xFF'));
    EXPECT_EQ(protocolErrors, std::vector<std::string>{});
    run = Run({"--port=ch341a", "--speed=400k", "read", back});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--speed sets the I2C clock; the 25256 is an SPI EEPROM"),
              std::string::npos)
        << run.err;
}

// What detect finds in the socket, with no chip named: the board as a run
// of kestrin-cli opens it, holding `chip` filled with Pattern().
struct SDetectCase {
    const char* chip;
    int nWordBits; // a Microwire chip's ORG pin: 8 or 16; 0 elsewhere
    std::string out;
};

void PrintTo(const SDetectCase& c, std::ostream* out) {
    *out << c.chip;
}

class CliCh341aDetect : public CliCh341a, public testing::WithParamInterface<SDetectCase> {};

// Each side of the socket is asked only what detection may ask: the I2C
// wires carry current-address reads alone, the SPI chip's write-enable latch
// ends clear with no write cycle begun, the Microwire chip takes READs alone.
TEST_P(CliCh341aDetect, NamesTheChipInTheSocketAndWritesNothing) {
    const SDetectCase& c = GetParam();
    const SChipType& type = *FindChipType(c.chip);
    CFakeCh341a fake(c.nWordBits != 0 ? OrganisedGeometry(type, c.nWordBits) : type.geometry);
    const std::string bytes = Pattern(type.geometry.nSize);
    const std::vector<std::vector<uint8_t>*> sides = {&fake.chip.Memory(), &fake.spiChip.Memory(),
                                                      &fake.microwireChip.Memory()};
    for (std::vector<uint8_t>* memory : sides) {
        memory->assign(bytes.begin(), bytes.end());
    }
    fake.bLogWire = true;
    SDeviceAccess access;
    access.strSysfs = dir.Path("sys");
    access.strDev = dir.Path("dev");
    access.pClock = &fake;
    const SRun run = Capture([&] {
        return RunKestrinCli({"--port=ch341a", "detect"}, access, &fake);
    });

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, kSizingNotice);
    std::vector<uint8_t> read;
    ASSERT_TRUE(DetectionReads(fake.wire, read));
    // One address counter from 0: every byte read follows the one before.
    for (size_t i = 0; i < read.size(); ++i) {
        ASSERT_EQ(read[i], static_cast<uint8_t>(bytes[i % bytes.size()])) << i;
    }
    EXPECT_EQ(read.empty(), type.geometry.eBus != EChipBus::I2c);
    for (const std::vector<uint8_t>* memory : sides) {
        EXPECT_TRUE(std::string(memory->begin(), memory->end()) == bytes);
    }
    // A write cycle begun at any time would still be due at time 0.
    EXPECT_FALSE(fake.chip.Busy(0));
    EXPECT_FALSE(fake.spiChip.Busy(0));
    EXPECT_FALSE(fake.microwireChip.Busy(0));
    EXPECT_EQ(fake.microwireChip.Counts().enables, 0);
    EXPECT_TRUE(fake.pending.empty());
    // Trying SPI and Microwire on the pins they share clocks each one's bits
    // while the other kind of chip is deselected, which that chip ignores;
    // the fake, wired for the chip in the socket, counts those and nothing else.
    const std::string deselected = c.nWordBits != 0 ? "Microwire bits with chip select low"
                                                    : "SPI bytes with chip select high";
    for (const std::string& error : fake.protocolErrors) {
        EXPECT_EQ(error, deselected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Chips, CliCh341aDetect,
    testing::Values(
        SDetectCase{"24C08", 0,
                    "I2C 0x50, 0x51, 0x52 and 0x53: the contents repeat every 1 KiB: a 24C08.\n"},
        SDetectCase{"25LC256", 0,
                    "SPI: a 25256 (32 KiB, 2 address bytes, no block protection); its contents "
                    "repeat every 32 KiB, so a larger chip holding copies would read the same.\n"},
        SDetectCase{"93C46", 16,
                    "Microwire: a 93C46 with 16-bit words (it took 6 address bits).\n"}),
    [](const auto& info) { return std::string(info.param.chip); });

} // namespace

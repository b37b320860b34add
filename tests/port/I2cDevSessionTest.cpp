// SPDX-License-Identifier: MIT
// Opening /dev/i2c-N and claiming the chip's addresses, through the same
// entry point the programs use, on the fake kernel and a sysfs of the test's own.
#include "port/I2cDevSession.h"
#include "core/ChipProgrammer.h"
#include "port/OpenPortSession.h"
#include "support/FakeI2cDev.h"
#include "support/MarkedAdvice.h"
#include "support/RecordingSink.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class I2cDevSessionTest : public testing::Test {
protected:
    std::unique_ptr<IPortSession> Open(CFakeI2cDev& fake, const SChipType& chip, int pins,
                                       SPortFault& fault,
                                       const std::string& device = "/dev/i2c-3") {
        SPortOptions options;
        std::string error;
        EXPECT_EQ(ApplyPortValue(device, options, error), EPortOption::Applied) << error;
        return OpenPortSession(
            options, chip.geometry, pins, MarkedAdvice(), fault,
            [](SPortFault&) -> std::unique_ptr<IPortSession> { return nullptr; },
            SDeviceAccess{&fake, Sysfs(), &fake});
    }
    std::string Sysfs() const { return dir.Path("sys"); }
    void NameAdapter(int bus, const std::string& name) const {
        const std::string folder = Sysfs() + "/class/i2c-dev/i2c-" + std::to_string(bus);
        fs::create_directories(folder);
        WriteBytes(folder + "/name", name + "\n");
    }
    // The kernel's at24 driver bound to the device at `client` ("3-0050").
    void BindDriver(const std::string& client, const std::string& driver) const {
        const std::string folder = Sysfs() + "/bus/i2c/devices/" + client;
        fs::create_directories(folder);
        fs::create_directories(Sysfs() + "/bus/i2c/drivers/" + driver);
        fs::create_symlink("../../../../bus/i2c/drivers/" + driver, folder + "/driver");
    }

    CTempDir dir;
};

const SChipType& Chip(const char* name) {
    return *FindChipType(name);
}

struct SOpenErrorCase {
    const char* name;
    int openError;
    int funcsError; // I2C_FUNCS refused with this, when not 0
    EPortFault eCause;
    std::string message;
};

class OpenError : public I2cDevSessionTest, public testing::WithParamInterface<SOpenErrorCase> {};

TEST_P(OpenError, SaysWhatHappenedAndHowToFixIt) {
    const SOpenErrorCase& c = GetParam();
    CFakeI2cDev fake(Chip("24C02").geometry);
    fake.openError = c.openError;
    if (c.funcsError != 0) {
        fake.failRequest = I2C_FUNCS;
        fake.failError = c.funcsError;
    }
    SPortFault fault;
    EXPECT_EQ(Open(fake, Chip("24C02"), 0, fault, "/dev/i2c-7"), nullptr);
    EXPECT_EQ(fault.eCause, c.eCause);
    EXPECT_EQ(MarkedText(fault), c.message);
    EXPECT_EQ(fake.openedPath, "/dev/i2c-7");
    // What was opened is closed again.
    EXPECT_EQ(fake.closes, c.openError == 0 ? 1 : 0);
    EXPECT_TRUE(fake.claims.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenError,
    testing::Values(
        SOpenErrorCase{
            "NoSuchBus", ENOENT, 0, EPortFault::I2cBusMissing,
            "Cannot open /dev/i2c-7: No such file or directory.\nThere is no such I2C bus, or the "
            "kernel's i2c-dev driver is not loaded: load it with \"sudo modprobe i2c-dev\", then "
            "see which buses there are with \"ls /sys/bus/i2c/devices\" (they are the i2c-N "
            "there; a USB adapter's bus appears once it is plugged in), and <other I2C bus>."},
        SOpenErrorCase{"AdapterUnplugged", ENODEV, 0, EPortFault::I2cBusMissing,
                       "Cannot open /dev/i2c-7: No such device.\nThere is no such I2C bus, or "
                       "the kernel's i2c-dev driver is not loaded: load it with \"sudo modprobe "
                       "i2c-dev\", then see which buses there are with \"ls "
                       "/sys/bus/i2c/devices\" (they are the i2c-N there; a USB adapter's bus "
                       "appears once it is plugged in), and <other I2C bus>."},
        SOpenErrorCase{
            "PermissionDenied", EACCES, 0, EPortFault::I2cBusDenied,
            "Cannot open /dev/i2c-7: Permission denied.\nI2C buses belong to the group i2c once "
            "Debian's i2c-tools package is installed (it brings the rule that sets this up): "
            "run \"sudo apt install i2c-tools\", then add yourself to the group with \"sudo "
            "usermod -aG i2c $USER\", and log out and back in."},
        SOpenErrorCase{"NotAnI2cBus", 0, ENOTTY, EPortFault::NotI2cBus,
                       "/dev/i2c-7 is not an I2C bus: it refused the request for the adapter's "
                       "functions (Inappropriate ioctl for device).\n<Name I2C bus.>"}),
    [](const auto& info) { return std::string(info.param.name); });

struct SClaimCase {
    const char* chip;
    int pins;
    std::vector<int> claims;
};

class Claims : public I2cDevSessionTest, public testing::WithParamInterface<SClaimCase> {};

TEST_P(Claims, EveryAddressTheChipAnswersAtIsClaimedBeforeAnyTransfer) {
    const SClaimCase& c = GetParam();
    CFakeI2cDev fake(Chip(c.chip).geometry, c.pins);
    SPortFault fault;
    const auto session = Open(fake, Chip(c.chip), c.pins, fault);
    ASSERT_NE(session, nullptr) << MarkedText(fault);
    EXPECT_EQ(fake.claims, c.claims);
    // Never I2C_SLAVE_FORCE: it would take an address from the driver that holds it.
    EXPECT_EQ(fake.calls[I2C_SLAVE_FORCE], 0);
    EXPECT_EQ(fake.calls[I2C_RDWR] + fake.calls[I2C_SMBUS], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Chips, Claims,
    testing::Values(SClaimCase{"24C02", 0, {0x50}}, SClaimCase{"24C02", 5, {0x55}},
                    SClaimCase{"24C04", 6, {0x56, 0x57}},
                    SClaimCase{"24C08", 0, {0x50, 0x51, 0x52, 0x53}},
                    SClaimCase{"24C08", 4, {0x54, 0x55, 0x56, 0x57}},
                    SClaimCase{"24C16", 0, {0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57}},
                    SClaimCase{"24C512", 7, {0x57}},
                    // 1010 B0 A1 A0: B0 in A2's place.
                    SClaimCase{"24LC515", 3, {0x53, 0x57}}, SClaimCase{"24LC1025", 1, {0x51, 0x55}},
                    // 1010 A2 A1 A16 and 1010 A2 A17 A16.
                    SClaimCase{"24C1024", 6, {0x56, 0x57}}, SClaimCase{"24CM01", 2, {0x52, 0x53}},
                    SClaimCase{"24CM02", 0, {0x50, 0x51, 0x52, 0x53}},
                    SClaimCase{"24CM02", 4, {0x54, 0x55, 0x56, 0x57}}));

TEST_F(I2cDevSessionTest, AddressHeldByAKernelDriverIsRefusedNamingIt) {
    BindDriver("3-0052", "at24");
    CFakeI2cDev fake(Chip("24C08").geometry);
    fake.held = {0x52};
    SPortFault fault;
    EXPECT_EQ(Open(fake, Chip("24C08"), 0, fault), nullptr);
    EXPECT_EQ(MarkedText(fault),
              "The chip's address 0x52 on /dev/i2c-3 is held by the kernel's at24 driver, "
              "so Kestrin leaves it alone: both would use the chip at once.\nTo free it "
              "until the next boot, unbind the driver: \"echo 3-0052 | sudo tee "
              "/sys/bus/i2c/drivers/at24/unbind\", then try again.");
    EXPECT_EQ(fake.claims, (std::vector<int>{0x50, 0x51, 0x52}));
    EXPECT_EQ(fake.calls[I2C_RDWR] + fake.calls[I2C_SMBUS], 0);
    EXPECT_EQ(fake.closes, 1);
}

TEST_F(I2cDevSessionTest, HeldAddressWithoutAKnownDriverSaysHowToFindIt) {
    CFakeI2cDev fake(Chip("24C02").geometry);
    fake.held = {0x50};
    SPortFault fault;
    EXPECT_EQ(Open(fake, Chip("24C02"), 0, fault), nullptr);
    EXPECT_EQ(MarkedText(fault),
              "The chip's address 0x50 on /dev/i2c-3 is held by the kernel's driver, so "
              "Kestrin leaves it alone: both would use the chip at once.\nSee which "
              "driver with \"ls -l /sys/bus/i2c/devices/3-0050/driver\", and unbind it "
              "with \"echo 3-0050 | sudo tee /sys/bus/i2c/devices/3-0050/driver/unbind\" "
              "(until the next boot), then try again.");
}

TEST_F(I2cDevSessionTest, AddressRefusedForAnotherReasonSaysThatReason) {
    CFakeI2cDev fake(Chip("24C02").geometry);
    fake.failRequest = I2C_SLAVE;
    fake.failError = ENODEV;
    SPortFault fault;
    EXPECT_EQ(Open(fake, Chip("24C02"), 0, fault), nullptr);
    EXPECT_EQ(MarkedText(fault),
              "/dev/i2c-3 would not let Kestrin address 0x50 (No such device).\nCheck "
              "that the adapter is still connected, then try again.");
}

TEST_F(I2cDevSessionTest, ChipOnOtherPinsIsReachedThereAndNotBeside) {
    // A driver holds the lower half of the bus; the chip sits in the upper.
    CFakeI2cDev fake(Chip("24C08").geometry, 4);
    fake.held = {0x50, 0x51, 0x52, 0x53};
    SPortFault fault;
    const auto session = Open(fake, Chip("24C08"), 4, fault);
    ASSERT_NE(session, nullptr) << MarkedText(fault);
    CRecordingSink sink;
    CChipProgrammer programmer(*session, sink);
    programmer.SelectChip(Chip("24C08"), 4);
    std::string bytes(1024, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 3 + i / 256);
    }
    programmer.OpenData("image", bytes, EImageFormat::Binary);
    programmer.ProgramImage();
    EXPECT_EQ(sink.messages, std::vector<std::string>{});
    EXPECT_EQ(std::string(fake.chip.Memory().begin(), fake.chip.Memory().end()), bytes);

    // Told the wrong pins, the program finds no chip and names the pins it tried.
    CFakeI2cDev elsewhere(Chip("24C08").geometry, 0);
    const auto other = Open(elsewhere, Chip("24C08"), 4, fault);
    ASSERT_NE(other, nullptr) << MarkedText(fault);
    CChipProgrammer wrong(*other, sink);
    wrong.SelectChip(Chip("24C08"), 4);
    wrong.ReadChip();
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_NE(sink.messages[0].find("no acknowledge after the device address 0xA8"),
              std::string::npos)
        << sink.messages[0];
    EXPECT_NE(sink.messages[0].find("wired as <pins setting>4 says"), std::string::npos)
        << sink.messages[0];
}

// The 24xx515 and 24xx1025 answer only with A2 wired to their supply: the
// advice when none answers says so, in the front end's setting or bit by bit.
TEST_F(I2cDevSessionTest, ChipThatNeedsA2HighIsToldToHaveIt) {
    SPortAdvice bitByBit = MarkedAdvice();
    bitByBit.strPinsSetting.clear();
    const struct {
        const SPortAdvice* advice;
        const char* wiring;
    } cases[] = {
        {&MarkedAdvice(), "which must be wired as <pins setting>1 says, with A2 to the chip's "
                          "supply (this chip stays silent without).\n"},
        {&bitByBit, "which must be wired as 1 0 1 (1 to the chip's supply, 0 to ground).\n"},
    };
    for (const auto& c : cases) {
        const SChipType& chip = Chip("24LC515");
        CFakeI2cDev fake(chip.geometry, 2);
        SPortFault fault;
        const auto session = OpenI2cDevSession("/dev/i2c-3", EI2cTransfer::Auto, *c.advice, fault,
                                               fake, Sysfs(), &fake);
        ASSERT_NE(session, nullptr) << MarkedText(fault);
        ASSERT_TRUE(NoFault(session->SelectChip(chip.geometry, 1)));
        CRecordingSink sink;
        CChipProgrammer programmer(*session, sink);
        programmer.SelectChip(chip, 1);
        programmer.ReadChip();
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_NE(sink.messages[0].find("no acknowledge after the device address 0xA2"),
                  std::string::npos)
            << sink.messages[0];
        EXPECT_NE(sink.messages[0].find(c.wiring), std::string::npos) << sink.messages[0];
    }
}

// The advice when no chip answers names the bus as the kernel numbers it,
// told by the descriptor: a name a udev rule gave the device need not say it.
struct SBusNumberCase {
    const char* name;
    const char* device; // in the test's folder; i2c-usbadapter is a link to its i2c-7
    unsigned fileType;  // what fstat says the device is
    int minor;
    const char* says;
};

class BusNumber : public I2cDevSessionTest, public testing::WithParamInterface<SBusNumberCase> {};

TEST_P(BusNumber, NamesTheBusOpenedInTheNoAnswerAdvice) {
    const SBusNumberCase& c = GetParam();
    WriteBytes(dir.Path("i2c-7"), "");
    fs::create_symlink(dir.Path("i2c-7"), dir.Path("i2c-usbadapter"));
    CFakeI2cDev fake(Chip("24C02").geometry);
    fake.fileType = c.fileType;
    fake.minor = c.minor;
    fake.chip.SetPresent(false);
    SPortFault fault;
    const std::string device = dir.Path(c.device);
    const auto session =
        OpenI2cDevSession(device, EI2cTransfer::Auto, MarkedAdvice(), fault, fake, Sysfs(), &fake);
    ASSERT_NE(session, nullptr) << MarkedText(fault);
    ASSERT_TRUE(NoFault(session->SelectChip(Chip("24C02").geometry, 0)));
    CRecordingSink sink;
    CChipProgrammer programmer(*session, sink);
    programmer.ReadChip();
    ASSERT_EQ(sink.messages.size(), 1u);
    const std::string& advice = sink.messages[0];
    EXPECT_NE(advice.find(std::string(c.says) + device), std::string::npos) << advice;
    EXPECT_EQ(advice.find("-y usbadapter"), std::string::npos) << advice;
}

const char* const kAnswerOn7 =
    "\"sudo i2cdetect -y 7\" (from the i2c-tools package) lists the addresses that answer on ";

INSTANTIATE_TEST_SUITE_P(
    Devices, BusNumber,
    testing::Values(
        SBusNumberCase{"KernelName", "i2c-7", S_IFCHR, -1, kAnswerOn7},
        SBusNumberCase{"UdevLink", "i2c-usbadapter", S_IFCHR, 7, kAnswerOn7},
        // Only the descriptor tells.
        SBusNumberCase{"NameSaysNothing", "eeprom", S_IFCHR, 9,
                       "\"sudo i2cdetect -y 9\" (from the i2c-tools package) lists the addresses "
                       "that answer on "},
        // The descriptor tells nothing: the name the link leads to does.
        SBusNumberCase{"NoDeviceNumber", "i2c-usbadapter", S_IFREG, 0, kAnswerOn7},
        SBusNumberCase{"NothingTells", "eeprom", S_IFREG, 0,
                       "\"i2cdetect -l\" (from the i2c-tools package) lists the I2C buses by "
                       "number, and \"sudo i2cdetect -y N\", with the number N of the bus "}),
    [](const auto& info) { return std::string(info.param.name); });

// An adapter that takes a write and a read only in calls of their own (the
// kernel tells that only by refusing the first read that pairs them) splits
// a read of a 24C32 or larger into a complete write of its address and a
// read. On a system bus that needs leave: without it the read stops before
// anything reaches the wires, and the risk is known from then on.
struct SSplitCase {
    const char* name;
    const char* adapter;
    const char* chip;
    bool bLeave;
    bool bStopped;
};

class SplitRead : public I2cDevSessionTest, public testing::WithParamInterface<SSplitCase> {};

TEST_P(SplitRead, NeedsLeaveOnASystemBusForAChipWithTwoAddressBytes) {
    const SSplitCase& c = GetParam();
    NameAdapter(3, c.adapter);
    const SChipType& chip = Chip(c.chip);
    CFakeI2cDev fake(chip.geometry);
    fake.functions = I2C_FUNC_I2C;
    fake.maxMessages = 1;
    for (size_t i = 0; i < fake.chip.Memory().size(); ++i) {
        fake.chip.Memory()[i] = static_cast<uint8_t>(i * 5 + 1);
    }
    SPortFault fault;
    const auto session = Open(fake, chip, 0, fault);
    ASSERT_NE(session, nullptr) << MarkedText(fault);
    EXPECT_FALSE(session->ReadsWriteTheChip()) << "not known before the first read";
    session->LetReadsWriteTheChip(c.bLeave);
    CRecordingSink sink;
    CChipProgrammer programmer(*session, sink);
    programmer.SelectChip(chip);
    programmer.ReadChip();
    if (c.bStopped) {
        EXPECT_EQ(sink.messages,
                  std::vector<std::string>{
                      "The chip was not read: the adapter on /dev/i2c-3 takes no write and read "
                      "in one call, so reading this chip would begin with a write of its address "
                      "in a transfer of its own, which Kestrin sends on a system bus only with "
                      "leave."});
        EXPECT_EQ(fake.starts, 0) << "nothing reached the wires";
    } else {
        EXPECT_EQ(sink.messages, std::vector<std::string>{});
        EXPECT_TRUE(std::equal(fake.chip.Memory().begin(), fake.chip.Memory().end(),
                               programmer.Image().begin()));
    }
    EXPECT_EQ(session->ReadsWriteTheChip(), chip.geometry.nAddressBytes == 2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitRead,
    testing::Values(
        SSplitCase{"SystemBus", "SMBus I801 adapter at 0700", "24C32", false, true},
        SSplitCase{"SystemBusWithLeave", "SMBus I801 adapter at 0700", "24C32", true, false},
        // A word address alone, then STOP: a chip stores nothing.
        SSplitCase{"OneAddressByte", "SMBus I801 adapter at 0700", "24C02", false, false},
        SSplitCase{"UsbAdapter", "i2c-tiny-usb at bus 001 device 005", "24C32", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(I2cDevSessionTest, SystemBusIsToldFromTheAdaptersNameInSysfs) {
    NameAdapter(3, "SMBus I801 adapter at 0700");
    NameAdapter(4, "i2c-tiny-usb at bus 001 device 005");
    CFakeI2cDev fake(Chip("24C02").geometry);
    SPortFault fault;
    const auto system = Open(fake, Chip("24C02"), 0, fault, "/dev/i2c-3");
    ASSERT_NE(system, nullptr) << MarkedText(fault);
    EXPECT_EQ(system->Description(), "/dev/i2c-3");
    EXPECT_EQ(system->SystemBusWarning(),
              "/dev/i2c-3 is a system bus (its adapter is \"SMBus I801 adapter at 0700\"): on a "
              "PC the SMBus also carries the memory modules' SPD EEPROMs at 0x50-0x57, and a "
              "graphics card's display channel the monitor's EDID at 0x50, the very addresses a "
              "24Cxx chip uses. Writing there can leave the computer unable to start, or the "
              "monitor without its settings.");

    CFakeI2cDev usb(Chip("24C02").geometry);
    const auto adapter = Open(usb, Chip("24C02"), 0, fault, "/dev/i2c-4");
    ASSERT_NE(adapter, nullptr) << MarkedText(fault);
    EXPECT_EQ(adapter->SystemBusWarning(), "");
    // A bus sysfs does not name is no system bus the program knows of.
    CFakeI2cDev unnamed(Chip("24C02").geometry);
    const auto bare = Open(unnamed, Chip("24C02"), 0, fault, "/dev/i2c-5");
    ASSERT_NE(bare, nullptr) << MarkedText(fault);
    EXPECT_EQ(bare->SystemBusWarning(), "");
}

} // namespace

namespace {

// A chip change the bus refused leaves the descriptor claimed for another
// address: the old chip's next SMBus transfer must claim its own again.
TEST_F(I2cDevSessionTest, ChipChangeRefusedHalfwayLeavesTheOldChipReachable) {
    CFakeI2cDev fake(Chip("24C16").geometry);
    fake.functions = CFakeI2cDev::kSmbusFunctions;
    fake.held = {0x54};
    for (int i = 0; i < 2048; ++i) {
        fake.chip.Memory()[static_cast<size_t>(i)] = static_cast<uint8_t>(i / 256 + 1);
    }
    SPortFault fault;
    const auto session = Open(fake, Chip("24C02"), 0, fault);
    ASSERT_NE(session, nullptr) << MarkedText(fault);
    CRecordingSink sink;
    CChipProgrammer programmer(*session, sink);
    programmer.SelectChip(Chip("24C02"));
    programmer.ReadChip();
    EXPECT_EQ(session->SelectChip(Chip("24C16").geometry, 0).eCause, EPortFault::AddressHeld);
    programmer.ReadChip();
    ASSERT_EQ(sink.messages, std::vector<std::string>{});
    // Block 0 of the chip on the cable, not block 3 that the refused change claimed last.
    EXPECT_EQ(programmer.Image()[0], 1);
    EXPECT_EQ(programmer.Image()[255], 1);
}

// The kernel reports how many messages the adapter carried out; a read it
// left undone must not hand on an empty buffer as the chip's bytes.
TEST_F(I2cDevSessionTest, TransferCarriedOutOnlyInPartFailsTheRead) {
    CFakeI2cDev fake(Chip("24C02").geometry);
    fake.rdwrCarriedOut = 1;
    SPortFault fault;
    const auto session = Open(fake, Chip("24C02"), 0, fault);
    ASSERT_NE(session, nullptr) << MarkedText(fault);
    CRecordingSink sink;
    CChipProgrammer programmer(*session, sink);
    programmer.SelectChip(Chip("24C02"));
    programmer.ReadChip();
    EXPECT_EQ(sink.messages,
              std::vector<std::string>{
                  "The chip was not read: the adapter on /dev/i2c-3 carried out only 1 of the 2 "
                  "messages of a transfer.\nCheck the adapter's connection and try again."});
    EXPECT_EQ(programmer.DataLen(), 0);
}

} // namespace

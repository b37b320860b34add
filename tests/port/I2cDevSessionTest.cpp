// SPDX-License-Identifier: MIT
// Opening /dev/i2c-N and claiming the chip's addresses, through the same
// entry point the programs use, on the fake kernel and a sysfs of the test's own.
#include "core/ChipProgrammer.h"
#include "port/PortSession.h"
#include "support/FakeI2cDev.h"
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
    std::unique_ptr<CPortSession> Open(CFakeI2cDev& fake, const SChipType& chip, int pins,
                                       std::string& error,
                                       const std::string& device = "/dev/i2c-3") {
        SPortOptions options;
        EXPECT_EQ(ApplyPortValue(device, options, error), EPortOption::Applied);
        return OpenPortSession(
            options, chip.geometry, pins, error,
            [](std::string&) -> std::unique_ptr<CPortSession> { return nullptr; },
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
    std::string error;
    EXPECT_EQ(Open(fake, Chip("24C02"), 0, error, "/dev/i2c-7"), nullptr);
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(fake.openedPath, "/dev/i2c-7");
    // What was opened is closed again.
    EXPECT_EQ(fake.closes, c.openError == 0 ? 1 : 0);
    EXPECT_TRUE(fake.claims.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenError,
    testing::Values(
        SOpenErrorCase{
            "NoSuchBus", ENOENT, 0,
            "Cannot open /dev/i2c-7: No such file or directory.\nThere is no such I2C bus, or the "
            "kernel's i2c-dev driver is not loaded: load it with \"sudo modprobe i2c-dev\", then "
            "see which buses there are with \"ls /sys/bus/i2c/devices\" (they are the i2c-N "
            "there; a USB adapter's bus appears once it is plugged in), and name one with "
            "--port=/dev/i2c-N."},
        SOpenErrorCase{"AdapterUnplugged", ENODEV, 0,
                       "Cannot open /dev/i2c-7: No such device.\nThere is no such I2C bus, or "
                       "the kernel's i2c-dev driver is not loaded: load it with \"sudo modprobe "
                       "i2c-dev\", then see which buses there are with \"ls "
                       "/sys/bus/i2c/devices\" (they are the i2c-N there; a USB adapter's bus "
                       "appears once it is plugged in), and name one with --port=/dev/i2c-N."},
        SOpenErrorCase{
            "PermissionDenied", EACCES, 0,
            "Cannot open /dev/i2c-7: Permission denied.\nI2C buses belong to the group i2c once "
            "Debian's i2c-tools package is installed (it brings the rule that sets this up): "
            "run \"sudo apt install i2c-tools\", then add yourself to the group with \"sudo "
            "usermod -aG i2c $USER\", and log out and back in."},
        SOpenErrorCase{"NotAnI2cBus", 0, ENOTTY,
                       "/dev/i2c-7 is not an I2C bus: it refused the request for the adapter's "
                       "functions (Inappropriate ioctl for device).\nName an I2C bus device, "
                       "such as --port=/dev/i2c-1."}),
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
    std::string error;
    const auto session = Open(fake, Chip(c.chip), c.pins, error);
    ASSERT_NE(session, nullptr) << error;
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
                    SClaimCase{"24C512", 7, {0x57}}));

TEST_F(I2cDevSessionTest, AddressHeldByAKernelDriverIsRefusedNamingIt) {
    BindDriver("3-0052", "at24");
    CFakeI2cDev fake(Chip("24C08").geometry);
    fake.held = {0x52};
    std::string error;
    EXPECT_EQ(Open(fake, Chip("24C08"), 0, error), nullptr);
    EXPECT_EQ(error, "The chip's address 0x52 on /dev/i2c-3 is held by the kernel's at24 driver, "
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
    std::string error;
    EXPECT_EQ(Open(fake, Chip("24C02"), 0, error), nullptr);
    EXPECT_EQ(error, "The chip's address 0x50 on /dev/i2c-3 is held by the kernel's driver, so "
                     "Kestrin leaves it alone: both would use the chip at once.\nSee which "
                     "driver with \"ls -l /sys/bus/i2c/devices/3-0050/driver\", and unbind it "
                     "with \"echo 3-0050 | sudo tee /sys/bus/i2c/devices/3-0050/driver/unbind\" "
                     "(until the next boot), then try again.");
}

TEST_F(I2cDevSessionTest, AddressRefusedForAnotherReasonSaysThatReason) {
    CFakeI2cDev fake(Chip("24C02").geometry);
    fake.failRequest = I2C_SLAVE;
    fake.failError = ENODEV;
    std::string error;
    EXPECT_EQ(Open(fake, Chip("24C02"), 0, error), nullptr);
    EXPECT_EQ(error, "/dev/i2c-3 would not let Kestrin address 0x50 (No such device).\nCheck "
                     "that the adapter is still connected, then try again.");
}

TEST_F(I2cDevSessionTest, ChipOnOtherPinsIsReachedThereAndNotBeside) {
    // A driver holds the lower half of the bus; the chip sits in the upper.
    CFakeI2cDev fake(Chip("24C08").geometry, 4);
    fake.held = {0x50, 0x51, 0x52, 0x53};
    std::string error;
    const auto session = Open(fake, Chip("24C08"), 4, error);
    ASSERT_NE(session, nullptr) << error;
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
    const auto other = Open(elsewhere, Chip("24C08"), 4, error);
    ASSERT_NE(other, nullptr) << error;
    CChipProgrammer wrong(*other, sink);
    wrong.SelectChip(Chip("24C08"), 4);
    wrong.ReadChip();
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_NE(sink.messages[0].find("no acknowledge after the device address 0xA8"),
              std::string::npos)
        << sink.messages[0];
    EXPECT_NE(sink.messages[0].find("--address=4"), std::string::npos) << sink.messages[0];
}

TEST_F(I2cDevSessionTest, SystemBusIsToldFromTheAdaptersNameInSysfs) {
    NameAdapter(3, "SMBus I801 adapter at 0700");
    NameAdapter(4, "i2c-tiny-usb at bus 001 device 005");
    CFakeI2cDev fake(Chip("24C02").geometry);
    std::string error;
    const auto system = Open(fake, Chip("24C02"), 0, error, "/dev/i2c-3");
    ASSERT_NE(system, nullptr) << error;
    EXPECT_EQ(system->Description(), "/dev/i2c-3");
    EXPECT_EQ(system->SystemBusWarning(),
              "/dev/i2c-3 is a system bus (its adapter is \"SMBus I801 adapter at 0700\"): on a "
              "PC the SMBus also carries the memory modules' SPD EEPROMs at 0x50-0x57, and a "
              "graphics card's display channel the monitor's EDID at 0x50, the very addresses a "
              "24Cxx chip uses. Writing there can leave the computer unable to start, or the "
              "monitor without its settings.");

    CFakeI2cDev usb(Chip("24C02").geometry);
    const auto adapter = Open(usb, Chip("24C02"), 0, error, "/dev/i2c-4");
    ASSERT_NE(adapter, nullptr) << error;
    EXPECT_EQ(adapter->SystemBusWarning(), "");
    // A bus sysfs does not name is no system bus the program knows of.
    CFakeI2cDev unnamed(Chip("24C02").geometry);
    const auto bare = Open(unnamed, Chip("24C02"), 0, error, "/dev/i2c-5");
    ASSERT_NE(bare, nullptr) << error;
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
    std::string error;
    const auto session = Open(fake, Chip("24C02"), 0, error);
    ASSERT_NE(session, nullptr) << error;
    CRecordingSink sink;
    CChipProgrammer programmer(*session, sink);
    programmer.SelectChip(Chip("24C02"));
    programmer.ReadChip();
    EXPECT_FALSE(session->SelectChip(Chip("24C16").geometry, 0, error));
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
    std::string error;
    const auto session = Open(fake, Chip("24C02"), 0, error);
    ASSERT_NE(session, nullptr) << error;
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

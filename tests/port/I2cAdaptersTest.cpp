// SPDX-License-Identifier: MIT
// What sysfs and /dev tell about the I2C buses, on folders laid out as the
// kernel lays them out.
#include "port/I2cAdapters.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct SNameCase {
    const char* name;
    bool bSystem;
};

class SystemBusName : public testing::TestWithParam<SNameCase> {};

TEST_P(SystemBusName, IsToldFromTheAdaptersName) {
    EXPECT_EQ(IsSystemBusName(GetParam().name), GetParam().bSystem) << GetParam().name;
}

// Names as the kernel's drivers give them.
INSTANTIATE_TEST_SUITE_P(
    Names, SystemBusName,
    testing::Values(
        // A PC's SMBus controllers: the memory modules' SPD EEPROMs.
        SNameCase{"SMBus I801 adapter at efa0", true},
        SNameCase{"SMBus PIIX4 adapter port 0 at 0b00", true},
        SNameCase{"SMBus nForce2 adapter at 4d00", true},
        SNameCase{"SMBus Via Pro adapter at 0400", true},
        SNameCase{"SMBus iSMT adapter at ff5fe000", true},
        SNameCase{"SiS96x SMBus adapter at 0x0c00", true},
        SNameCase{"AMD8111 SMBus 2.0 adapter at 0xe400", true},
        // Display channels: the monitor's EDID.
        SNameCase{"i915 gmbus dpc", true}, SNameCase{"AUX A/DDI A/PHY A", true},
        SNameCase{"DPDDC-B", true}, SNameCase{"AMDGPU DM i2c hw bus 0", true},
        SNameCase{"AMDGPU DM aux hw bus 1", true},
        SNameCase{"NVIDIA i2c adapter 1 at 1:00.0", true},
        SNameCase{"nvkm-0000:01:00.0-bus-0005", true}, SNameCase{"Radeon i2c bit bus 0x90", true},
        // A board's HDMI output.
        SNameCase{"DesignWare HDMI", true},
        // USB adapters and boards' own controllers.
        SNameCase{"i2c-tiny-usb at bus 001 device 005", false},
        SNameCase{"MCP2221 usb-i2c bridge", false}, SNameCase{"FT260 usb-i2c bridge", false},
        SNameCase{"CP2112 SMBus Bridge on hidraw0", false},
        SNameCase{"CH341 I2C USB bus 003 device 004", false},
        SNameCase{"bcm2835 (i2c@7e804000)", false},
        SNameCase{"Synopsys DesignWare I2C adapter", false},
        SNameCase{"Versatile I2C adapter", false}, SNameCase{"mv64xxx_i2c adapter", false},
        SNameCase{"", false}));

// A sysfs and a /dev as the kernel lays them out, in a folder of their own.
class I2cAdaptersTest : public testing::Test {
protected:
    void AddBus(int n, const std::string& name) {
        const std::string bus = "i2c-" + std::to_string(n);
        fs::create_directories(Sysfs() + "/class/i2c-dev/" + bus);
        WriteBytes(Sysfs() + "/class/i2c-dev/" + bus + "/name", name + "\n");
        WriteBytes(Dev() + "/" + bus, "");
    }
    std::string Sysfs() const { return dir.Path("sys"); }
    std::string Dev() const { return dir.Path("dev"); }

    CTempDir dir;
};

TEST_F(I2cAdaptersTest, ListsTheBusesByNumberWithTheirNames) {
    fs::create_directories(Dev());
    AddBus(10, "i2c-tiny-usb at bus 001 device 005");
    AddBus(2, "SMBus I801 adapter at efa0");
    AddBus(0, "i915 gmbus dpc");
    // Not buses: other devices, and names that only look alike.
    for (const char* other : {"i2c-", "i2c-1x", "parport0", "i2c"}) {
        WriteBytes(Dev() + "/" + other, "");
    }
    // A node without sysfs (a kernel without the class) has no name.
    WriteBytes(Dev() + "/i2c-7", "");

    const std::vector<SI2cBus> buses = ListI2cBuses(Sysfs(), Dev());
    std::vector<std::string> seen;
    for (const SI2cBus& bus : buses) {
        seen.push_back(bus.strDevice + "|" + bus.strName);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{
                        Dev() + "/i2c-0|i915 gmbus dpc",
                        Dev() + "/i2c-2|SMBus I801 adapter at efa0",
                        Dev() + "/i2c-7|",
                        Dev() + "/i2c-10|i2c-tiny-usb at bus 001 device 005",
                    }));
}

TEST_F(I2cAdaptersTest, NoDevFolderListsNothing) {
    EXPECT_TRUE(ListI2cBuses(Sysfs(), Dev()).empty());
}

TEST_F(I2cAdaptersTest, BusNumberFromTheNameOrWhatALinkPointsTo) {
    fs::create_directories(Dev());
    AddBus(4, "MCP2221 usb-i2c bridge");
    fs::create_symlink("i2c-4", Dev() + "/eeprom-adapter");
    fs::create_symlink("parport0", Dev() + "/i2c-like");

    EXPECT_EQ(I2cBusNumber(Dev() + "/i2c-4"), 4);
    EXPECT_EQ(I2cBusNumber(Dev() + "/eeprom-adapter"), 4);
    // A name of the form is taken as it is, even before the bus appears.
    EXPECT_EQ(I2cBusNumber("/dev/i2c-12"), 12);
    for (const std::string& other :
         {std::string("/dev/parport0"), std::string("/dev/i2c-"), std::string("/dev/i2c-3a"),
          std::string("/dev/i2c--1"), Dev() + "/i2c-like"}) {
        EXPECT_EQ(I2cBusNumber(other), -1) << other;
    }
    EXPECT_EQ(I2cAdapterName(4, Sysfs()), "MCP2221 usb-i2c bridge");
    EXPECT_EQ(I2cAdapterName(5, Sysfs()), "");
}

TEST_F(I2cAdaptersTest, DriverAtAnAddressIsTheLinksLastPart) {
    const std::string client = Sysfs() + "/bus/i2c/devices/3-0050";
    fs::create_directories(client);
    fs::create_directories(Sysfs() + "/bus/i2c/drivers/at24");
    fs::create_symlink("../../../../bus/i2c/drivers/at24", client + "/driver");
    // A device the kernel knows with no driver bound to it.
    fs::create_directories(Sysfs() + "/bus/i2c/devices/3-0051");

    EXPECT_EQ(I2cDriverAt(3, 0x50, Sysfs()), "at24");
    EXPECT_EQ(I2cDriverAt(3, 0x51, Sysfs()), "");
    EXPECT_EQ(I2cDriverAt(3, 0x52, Sysfs()), "");
    EXPECT_EQ(I2cDriverAt(13, 0x50, Sysfs()), "");
}

} // namespace

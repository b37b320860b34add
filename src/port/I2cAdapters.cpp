// SPDX-License-Identifier: MIT
#include "port/I2cAdapters.h"

#include "files/WholeFile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// "i2c-N" to N, else -1.
int NumberOfName(const std::string& name) {
    if (!name.starts_with("i2c-") || name.size() == 4 || name.size() > 10) {
        return -1;
    }
    int n = 0;
    for (const char c : name.substr(4)) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return -1;
        }
        n = n * 10 + (c - '0');
    }
    return n;
}

} // namespace

int I2cBusNumber(const std::string& device) {
    std::error_code ec;
    const fs::path real = fs::canonical(device, ec);
    const int n = NumberOfName(fs::path(device).filename().string());
    return ec || n >= 0 ? n : NumberOfName(real.filename().string());
}

std::string I2cAdapterName(int bus, const std::string& sysfs) {
    // The attribute is one line; a name past 4 KiB is no adapter's.
    std::string text;
    if (ReadWholeFile(sysfs + "/class/i2c-dev/i2c-" + std::to_string(bus) + "/name", 4096, text)
            .eResult != EReadFile::Ok) {
        return {};
    }
    return text.substr(0, text.find('\n'));
}

bool IsSystemBusName(const std::string& adapterName) {
    // The names the kernel's SMBus controller drivers (i801, piix4, amd756,
    // amd8111, nforce2, sis96x, viapro, ismt, ...) and graphics drivers
    // (i915, amdgpu, radeon, nouveau, nvidia, dw-hdmi) give their adapters.
    static constexpr std::array<const char*, 17> kMarks = {
        "smbus", "i801", "piix4", "amd",    "nforce", "ismt", "sis96",   "viapro", "ddc",
        "gmbus", "aux",  "i915",  "radeon", "nvidia", "nvkm", "display", "hdmi"};
    // USB bridges that call themselves SMBus ("CP2112 SMBus Bridge on
    // hidraw0") carry only what the user wired to them.
    static constexpr std::array<const char*, 2> kUsbMarks = {"usb", "hidraw"};
    const std::string name = Lower(adapterName);
    const auto contains = [&](const char* mark) { return name.find(mark) != std::string::npos; };
    return std::none_of(kUsbMarks.begin(), kUsbMarks.end(), contains) &&
           std::any_of(kMarks.begin(), kMarks.end(), contains);
}

std::string I2cClientName(int bus, int address) {
    char client[32];
    std::snprintf(client, sizeof client, "%d-%04x", bus, static_cast<unsigned>(address));
    return client;
}

std::string I2cDriverAt(int bus, int address, const std::string& sysfs) {
    std::error_code ec;
    const fs::path driver =
        fs::read_symlink(sysfs + "/bus/i2c/devices/" + I2cClientName(bus, address) + "/driver", ec);
    return ec ? std::string() : driver.filename().string();
}

std::vector<SI2cBus> ListI2cBuses(const std::string& sysfs, const std::string& dev) {
    std::vector<std::pair<int, SI2cBus>> found;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(dev, ec)) {
        const int n = NumberOfName(entry.path().filename().string());
        if (n >= 0) {
            found.push_back({n, {entry.path().string(), I2cAdapterName(n, sysfs)}});
        }
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<SI2cBus> buses;
    for (auto& [n, bus] : found) {
        buses.push_back(std::move(bus));
    }
    return buses;
}

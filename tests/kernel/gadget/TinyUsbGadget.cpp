// SPDX-License-Identifier: MIT
// An i2c-tiny-usb adapter (USB 0403:c631) with a 24Cxx chip on its bus, for
// the kernel test's guest: the kernel's own i2c-tiny-usb driver binds to it
// and makes an i2c-dev bus of it, the way every USB I2C adapter reaches
// kestrin-cli. The adapter's protocol is control requests alone: the
// functions it offers, the bit delay, one I2C message a request (the first
// begins with START, the last ends with STOP) and the last address's
// acknowledge. The chip is the simulator's, its write cycles in real time.
//
//   i2c-tiny-usb-gadget --chip=24C08
//
// Runs until SIGTERM, then says what it did on stderr.
#include "GadgetFs.h"

#include "bus/Clock.h"
#include "core/ChipTypes.h"
#include "sim/Eeprom24.h"

#include <linux/i2c.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

const char* const kName = "i2c-tiny-usb-gadget";

// The adapter's requests, as the kernel's driver sends them.
constexpr uint8_t kGetFunc = 1;
constexpr uint8_t kSetDelay = 2;
constexpr uint8_t kGetStatus = 3;
constexpr uint8_t kI2cIo = 4;
constexpr uint8_t kIoBegin = 0x01;
constexpr uint8_t kIoEnd = 0x02;
// GET_STATUS's answers about the last message's address.
constexpr uint8_t kAddressAck = 1;
constexpr uint8_t kAddressNak = 2;

class CTinyUsbGadget : public IGadgetFunction {
public:
    explicit CTinyUsbGadget(const SChipGeometry& geometry) : m_chip(geometry, 0) {}

    bool Configure() override { return true; }

    bool ControlOut(const usb_ctrlrequest& setup, std::span<const uint8_t> data) override {
        const std::lock_guard lock(m_mutex);
        if (setup.bRequest == kSetDelay) {
            return true;
        }
        if ((setup.bRequest & ~(kIoBegin | kIoEnd)) != kI2cIo || (setup.wValue & I2C_M_RD) != 0) {
            return false;
        }
        if (Address(setup, false)) {
            for (const uint8_t byte : data) {
                m_chip.Write(byte);
            }
        }
        End(setup);
        return true;
    }

    bool ControlIn(const usb_ctrlrequest& setup, std::vector<uint8_t>& reply) override {
        const std::lock_guard lock(m_mutex);
        switch (setup.bRequest) {
        case kGetFunc: {
            const uint32_t functions = I2C_FUNC_I2C | I2C_FUNC_SMBUS_EMUL;
            reply = {static_cast<uint8_t>(functions), static_cast<uint8_t>(functions >> 8),
                     static_cast<uint8_t>(functions >> 16), static_cast<uint8_t>(functions >> 24)};
            return true;
        }
        case kGetStatus:
            reply = {m_nStatus};
            return true;
        default:
            break;
        }
        if ((setup.bRequest & ~(kIoBegin | kIoEnd)) != kI2cIo || (setup.wValue & I2C_M_RD) == 0) {
            return false;
        }
        // Nobody drives SDA for an unanswered address: the pull-up reads as ones.
        reply.assign(setup.wLength, 0xFF);
        if (Address(setup, true)) {
            for (uint8_t& byte : reply) {
                byte = m_chip.Read();
            }
        }
        End(setup);
        return true;
    }

    void Summary() {
        const std::lock_guard lock(m_mutex);
        std::fprintf(stderr,
                     "%s: %d I2C messages, %d addresses the chip left unanswered in its write "
                     "cycle\n",
                     kName, m_nMessages, m_nBusy);
    }

private:
    // START (repeated when the message is not the first) and the address:
    // whether the chip answered. An unanswered address ends the transfer.
    bool Address(const usb_ctrlrequest& setup, bool bRead) {
        ++m_nMessages;
        const uint64_t now = m_clock.NowNs();
        m_chip.Start();
        const auto address = static_cast<uint8_t>((setup.wIndex << 1) | (bRead ? 1 : 0));
        const bool bBusy = m_chip.Busy(now);
        if (!m_chip.Address(address, now)) {
            m_nBusy += bBusy ? 1 : 0;
            m_nStatus = kAddressNak;
            m_chip.Stop(now);
            return false;
        }
        m_nStatus = kAddressAck;
        return true;
    }

    void End(const usb_ctrlrequest& setup) {
        if ((setup.bRequest & kIoEnd) != 0) {
            m_chip.Stop(m_clock.NowNs());
        }
    }

    std::mutex m_mutex;
    CMonotonicClock m_clock;
    CEeprom24 m_chip;
    uint8_t m_nStatus = 0;
    int m_nMessages = 0;
    int m_nBusy = 0;
};

} // namespace

int main(int argc, char** argv) {
    const std::string arg = argc == 2 ? argv[1] : "";
    const SChipType* type = arg.starts_with("--chip=") ? FindChipType(arg.substr(7)) : nullptr;
    if (type == nullptr) {
        std::fprintf(stderr, "usage: %s --chip=24C08\n", kName);
        return 2;
    }
    CTinyUsbGadget adapter(type->geometry);
    SGadgetDescriptors descriptors;
    descriptors.nVendor = 0x0403;
    descriptors.nProduct = 0xC631;
    descriptors.nRelease = 0x0104;
    ServeUntilStopped([&] { ServeGadget(kName, descriptors, adapter); });
    adapter.Summary();
    _exit(0);
}

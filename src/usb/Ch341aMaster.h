// SPDX-License-Identifier: MIT
#pragma once

#include "bus/I2cMaster.h"
#include "usb/Ch341aDevice.h"
#include "usb/UsbCalls.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The I2C clocks the CH341A offers, in its own numbering.
enum class ECh341aSpeed { Khz20 = 0, Khz100 = 1, Khz400 = 2, Khz750 = 3 };

// The I2C transactions over a CH341A board in its I2C mode: every
// transaction is one chain of the board's command packets, each starting
// with the I2C stream command; what the board reads (a status byte per
// acknowledge asked for, then the bytes read) comes back as its answer. The
// board's life (exchanges and their time limits, unplug, reopen, draining)
// is CCh341aDevice's; after an error the next transaction first sends STOP
// and the clock again.
class CCh341aMaster : public II2cMaster {
public:
    static constexpr uint16_t kVendor = CCh341aDevice::kVendor;
    static constexpr uint16_t kProduct = CCh341aDevice::kProduct;
    // The bytes one read chain asks for: a few dozen packets, so the answer
    // and the progress shown keep pace.
    static constexpr int kMaxReadBytes = 1024;

    // `handle` stays open, owned by the caller, while the master is used;
    // `board` names it in messages ("CH341A 1-1.4").
    CCh341aMaster(IUsbCalls& calls, int handle, std::string board);

    // Sets the I2C clock. Done, or Failed with FailureText set.
    EI2cStatus SetSpeed(ECh341aSpeed speed);
    ECh341aSpeed Speed() const { return m_eSpeed; }
    // The advice when no chip answers names these address pins.
    void SetAddressPins(int pins, int tiedHighPins = 0) {
        m_nAddressPins = pins;
        m_nTiedHighPins = tiedHighPins;
    }
    bool Unplugged() const { return m_device.Unplugged(); }
    // The board, for the SPI side of the same socket.
    CCh341aDevice& Device() { return m_device; }
    // Opens the board again once it has been unplugged: its new handle, or a
    // libusb error while it is not back. Tried when the next command begins.
    void SetReopen(std::function<int()> reopen) { m_device.SetReopen(std::move(reopen)); }

    void Recover() override;
    EI2cStatus Write(uint8_t device, std::span<const uint8_t> bytes) override;
    EReadHeader ReadSequential(uint8_t device, std::span<const uint8_t> wordAddress, int count,
                               const std::function<bool(int, uint8_t)>& take) override;
    // A chain, and so one round trip, for every kMaxReadBytes bytes, each
    // chain a read of its own.
    EI2cStatus ReadCurrent(uint8_t device, int count,
                           const std::function<bool(int, uint8_t)>& take) override;
    // Asks for the device address's acknowledge alone, between START and STOP.
    EI2cStatus Poll(uint8_t device, std::span<const uint8_t> wordAddress) override;
    int MaxReadBytes() const override { return kMaxReadBytes; }
    // A chain of packets carries any page.
    int MaxWriteBytes(int) const override { return 0; }
    std::string FailureText() const override { return m_device.FailureText(); }
    std::string NoAnswerAdvice() const override;

private:
    // The board's Exchange, within the time the packets take on the wires
    // at this clock and `waitMs`, the board's own waits they ask for.
    bool Exchange(const std::vector<uint8_t>& packets, int answerPackets, std::span<uint8_t> reply,
                  const char* what, unsigned waitMs = 0);
    bool Ready(const char* what);
    // The time limit for a chain that puts `bytes` bytes on the wires and
    // has the adapter wait `waitMs`.
    unsigned TimeoutMs(size_t bytes, unsigned waitMs) const;

    CCh341aDevice m_device;
    ECh341aSpeed m_eSpeed = ECh341aSpeed::Khz100;
    int m_nAddressPins = 0;
    int m_nTiedHighPins = 0;
    // The device whose write cycle the last write's own poll found ended;
    // -1 when none, or once anything else has used the bus.
    int m_nCycleEndedDevice = -1;
};

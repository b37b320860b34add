// SPDX-License-Identifier: MIT
#pragma once

#include "bus/I2cMaster.h"
#include "usb/UsbCalls.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The I2C clocks the CH341A offers, in its own numbering.
enum class ECh341aSpeed { Khz20 = 0, Khz100 = 1, Khz400 = 2, Khz750 = 3 };

// The transactions over a CH341A in its I2C mode (USB 1a86:5512), whose
// interface 0 the caller has claimed. Every transaction is one chain of
// 32-byte command packets on bulk OUT 0x02, each starting with the I2C
// stream command; what the adapter reads (a status byte per acknowledge
// asked for, then the bytes read) comes back on bulk IN 0x82. Every call
// has a time limit; after an error the next transaction first sends STOP
// and drains what the adapter still had to say.
class CCh341aMaster : public II2cMaster {
public:
    static constexpr uint16_t kVendor = 0x1A86;
    static constexpr uint16_t kProduct = 0x5512;
    static constexpr uint8_t kOutEndpoint = 0x02;
    static constexpr uint8_t kInEndpoint = 0x82;
    static constexpr int kPacketBytes = 32;
    // The bytes one read chain asks for: a few dozen packets, so the answer
    // and the progress shown keep pace.
    static constexpr int kMaxReadBytes = 1024;
    // The time a USB round trip may take besides the bits on the wires.
    static constexpr unsigned kUsbTimeoutMs = 500;
    // Draining stale answers: a packet at a time, each waited for this long.
    static constexpr unsigned kDrainTimeoutMs = 10;
    static constexpr int kMaxDrainPackets = 64;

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
    bool Unplugged() const { return m_bUnplugged; }
    // Opens the board again once it has been unplugged: its new handle, or a
    // libusb error while it is not back. Tried when the next command begins.
    void SetReopen(std::function<int()> reopen) { m_reopen = std::move(reopen); }

    void Recover() override;
    EI2cStatus Write(uint8_t device, std::span<const uint8_t> bytes) override;
    EReadHeader ReadSequential(uint8_t device, std::span<const uint8_t> wordAddress, int count,
                               const std::function<bool(int, uint8_t)>& take) override;
    // Asks for the device address's acknowledge alone, between START and STOP.
    EI2cStatus Poll(uint8_t device, std::span<const uint8_t> wordAddress) override;
    int MaxReadBytes() const override { return kMaxReadBytes; }
    // A chain of packets carries any page.
    int MaxWriteBytes(int) const override { return 0; }
    std::string FailureText() const override { return m_strFailure; }
    std::string NoAnswerAdvice() const override;

private:
    // Sends `packets` and receives `reply` (its size is what the commands
    // ask for). False with FailureText set when the adapter failed, was
    // unplugged or answered short; the next transaction recovers first.
    // `waitMs`: the adapter's own waits the packets ask for.
    // `answerPackets`: how many of the packets ask for an answer.
    bool Exchange(const std::vector<uint8_t>& packets, int answerPackets, std::span<uint8_t> reply,
                  const char* what, unsigned waitMs = 0);
    // False, with FailureText set, when the adapter is unplugged or an
    // earlier error left it in a state Recover could not clear.
    bool Ready(const char* what);
    // Opens the board again through the session: false while it is not back.
    bool Reopen();
    // The time limit for a chain that puts `bytes` bytes on the wires and
    // has the adapter wait `waitMs`.
    unsigned TimeoutMs(size_t bytes, unsigned waitMs) const;

    IUsbCalls& m_calls;
    std::function<int()> m_reopen;
    // The libusb error that kept a board plugged in again from being opened; 0 for none.
    int m_nReopenError = 0;
    int m_nHandle;
    std::string m_strBoard;
    ECh341aSpeed m_eSpeed = ECh341aSpeed::Khz100;
    bool m_bUnplugged = false;
    bool m_bRecover = false;
    bool m_bRecoverFailed = false;
    int m_nAddressPins = 0;
    int m_nTiedHighPins = 0;
    // The device whose write cycle the last write's own poll found ended;
    // -1 when none, or once anything else has used the bus.
    int m_nCycleEndedDevice = -1;
    std::string m_strFailure;
};

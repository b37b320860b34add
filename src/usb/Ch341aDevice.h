// SPDX-License-Identifier: MIT
#pragma once

#include "usb/UsbCalls.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// What every chip's advice on a CH341A ends with.
inline constexpr const char* kCh341aSupplyAdvice =
    "The common black CH341A board powers the chip from 5 V: a chip made for 3.3 V or less may "
    "not answer, or be damaged; use a board or adapter that supplies 3.3 V.";

// The CH341A board itself (USB 1a86:5512, its interface 0 claimed by the
// caller), whichever of its modes a master drives over it: exchanges of
// 32-byte command packets on bulk OUT 0x02 and their answers on bulk IN
// 0x82, each within a time limit; the board unplugged, and opened again once
// it is back; after a failed exchange, the mode's own reset and the draining
// of answers the board still had to give. It knows no bus protocol and no chip.
class CCh341aDevice {
public:
    static constexpr uint16_t kVendor = 0x1A86;
    static constexpr uint16_t kProduct = 0x5512;
    static constexpr uint8_t kOutEndpoint = 0x02;
    static constexpr uint8_t kInEndpoint = 0x82;
    static constexpr int kPacketBytes = 32;
    // The time a USB round trip may take besides the bits on the wires.
    static constexpr unsigned kUsbTimeoutMs = 500;
    // Draining stale answers: a packet at a time, each waited for this long.
    static constexpr unsigned kDrainTimeoutMs = 10;
    static constexpr int kMaxDrainPackets = 64;

    // `handle` stays open, owned by the caller, while the board is used;
    // `board` names it in messages ("CH341A 1-1.4").
    CCh341aDevice(IUsbCalls& calls, int handle, std::string board);

    const std::string& Board() const { return m_strBoard; }
    bool Unplugged() const { return m_bUnplugged; }
    // Opens the board again once it has been unplugged: its new handle, or a
    // libusb error while it is not back. Tried when the next command begins.
    void SetReopen(std::function<int()> reopen) { m_reopen = std::move(reopen); }
    // The mode's own reset after a failure (for I2C, STOP and the clock
    // again), sent through Exchange; false when it failed.
    void SetReset(std::function<bool()> reset) { m_reset = std::move(reset); }

    // Sends `packets` and receives `reply` (its size is what the commands ask
    // for) within `timeoutMs`. False with FailureText set when the board
    // failed, was unplugged or answered short; Ready then recovers first.
    // `answerPackets`: how many of the packets ask for an answer.
    bool Exchange(const std::vector<uint8_t>& packets, int answerPackets, std::span<uint8_t> reply,
                  const char* what, unsigned timeoutMs);
    // The same for `transfers`, each a bulk OUT transfer of its own, all
    // sent before the answer is waited for: one round trip.
    bool Exchange(std::span<const std::vector<uint8_t>> transfers, int answerPackets,
                  std::span<uint8_t> reply, const char* what, unsigned timeoutMs);
    // Before a transaction that `what` names: false, with FailureText set,
    // when the board is unplugged or an earlier failure left it in a state
    // Recover could not clear; recovers first after a failed exchange.
    bool Ready(const char* what);
    // Opens the board again if it was unplugged and is back, resets its mode
    // and drains what it still had to say.
    void Recover();
    const std::string& FailureText() const { return m_strFailure; }

private:
    // Opens the board again through the session: false while it is not back.
    bool Reopen();

    IUsbCalls& m_calls;
    std::function<int()> m_reopen;
    std::function<bool()> m_reset;
    // The libusb error that kept a board plugged in again from being opened; 0 for none.
    int m_nReopenError = 0;
    int m_nHandle;
    std::string m_strBoard;
    bool m_bUnplugged = false;
    bool m_bRecover = false;
    bool m_bRecoverFailed = false;
    std::string m_strFailure;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "bus/Clock.h"
#include "bus/PortSession.h"
#include "sim/Eeprom24.h"
#include "usb/Ch341aMaster.h"
#include "usb/UsbCalls.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <libusb.h>
#include <string>
#include <vector>

// Stands in for libusb and a CH341A in its I2C mode with one 24Cxx chip in
// its socket. It reads the command stream as the adapter does, on its own
// terms: every 32-byte OUT packet must begin with the stream command, is
// parsed up to a 0x00 or its end, and each sub-command becomes START, bytes
// sent, bytes read or STOP on the chip model's wires, so page roll-over,
// write cycles and the address counter behave as on a real bus. What the
// master gets wrong lands in `protocolErrors` (a byte sent outside a
// transaction, a read not ended by a NACKed byte, an unknown command...).
// Answers (acknowledge statuses, bytes read) queue up as the adapter's do
// and are handed out on IN transfers; what nobody collects stays for the next.
//
// Time is modelled: each exchange a USB round trip plus its OUT packets, each
// byte nine clocks at the speed set, so the chip's write cycle runs on it;
// as a clock it gives that time, and waiting only moves it on.
class CFakeCh341a : public IUsbCalls, public IClock {
public:
    static constexpr int kHandle = 3;
    static constexpr uint64_t kRoundTripNs = 1'000'000;
    static constexpr uint64_t kOutPacketNs = 125'000;
    // Status bytes carry bits besides bit 7 that the master must ignore.
    static constexpr uint8_t kAckStatus = 0x3A;
    static constexpr uint8_t kNackStatus = 0xBA;

    // How an exchange chosen to fail fails.
    enum class EFault {
        None,
        BeforeOut,  // nothing reaches the adapter; the call fails with `failError`
        AnswerLost, // the adapter carries out the commands, the call fails with `failError`
        Short,      // the adapter carries them out but hands on only part of the answer,
                    // and the call times out waiting for the rest
    };

    explicit CFakeCh341a(const SChipGeometry& geometry, int addressPins = 0)
        : chip(geometry, addressPins) {}

    CEeprom24 chip;
    std::vector<SUsbDevice> devices{{1, "1-1.4", CCh341aMaster::kVendor, CCh341aMaster::kProduct}};
    std::vector<std::string> protocolErrors;
    // The speed code last set (0x60 | code); 1, 100 kHz, at power-on.
    int speed = 1;
    uint64_t nowNs = 0;
    // Counts: exchanges (one per call of Exchange), OUT packets, STARTs,
    // drains (BulkIn calls).
    int exchanges = 0;
    int outPackets = 0;
    // The IN packets the adapter answers with: one for each OUT packet that asks for an answer.
    int inPackets = 0;
    int starts = 0;
    int drains = 0;
    // Acknowledge probes (0x80 with a length of 0) answered, and the one
    // (from 0) whose acknowledge the adapter reports missing whatever the chip did.
    int probes = 0;
    int nackProbe = -1;
    // Answer bytes the adapter holds that nobody collected yet.
    std::deque<uint8_t> pending;

    // Makes exchange number `failExchange` (from 0) fail as `fault` says.
    int failExchange = -1;
    EFault fault = EFault::None;
    int failError = LIBUSB_ERROR_IO;
    // From exchange number `unplugExchange` on, the adapter is gone; of that
    // exchange, it carries out the first `unplugAfterPackets` packets.
    int unplugExchange = -1;
    int unplugAfterPackets = 0;
    bool unplugged = false;

    // What opening the board meets: a libusb error for the call, 0 when it succeeds.
    int listError = 0;
    int openError = 0;
    int detachError = 0;
    int claimError = 0;
    // What was opened, and whether the interface is claimed and the handle open.
    std::string openedPath;
    bool bClaimed = false;
    bool bOpen = false;

    int List(std::vector<SUsbDevice>& list) override {
        list = listError == 0 ? devices : std::vector<SUsbDevice>{};
        return listError;
    }
    int Open(const std::string& path) override {
        openedPath = path;
        bOpen = openError == 0;
        return bOpen ? kHandle : openError;
    }
    int DetachKernelDriver(int, int) override { return detachError; }
    int ClaimInterface(int, int) override {
        bClaimed = claimError == 0;
        return claimError;
    }
    int ReleaseInterface(int, int) override {
        bClaimed = false;
        return 0;
    }
    void Close(int) override { bOpen = false; }

    uint64_t NowNs() override { return nowNs; }
    void Wait(uint64_t ns) override { nowNs += ns; }

    int Exchange(int handle, uint8_t outEndpoint, std::span<const uint8_t> out, uint8_t inEndpoint,
                 std::span<uint8_t> in, int inPacketBytes, unsigned timeoutMs,
                 int& received) override {
        received = 0;
        const int index = exchanges++;
        if (handle != kHandle || outEndpoint != 0x02 || inEndpoint != 0x82 || inPacketBytes != 32) {
            protocolErrors.push_back("exchange on the wrong handle or endpoints");
            return LIBUSB_ERROR_INVALID_PARAM;
        }
        if (unplugged) {
            return LIBUSB_ERROR_NO_DEVICE;
        }
        if (out.size() % 32 != 0 || out.empty()) {
            protocolErrors.push_back("OUT transfer of " + std::to_string(out.size()) + " bytes");
        }
        const size_t packets = out.size() / 32;
        if (index == unplugExchange) {
            for (size_t p = 0; p < std::min(packets, static_cast<size_t>(unplugAfterPackets));
                 ++p) {
                Packet(out.subspan(p * 32, 32));
            }
            unplugged = true;
            return LIBUSB_ERROR_NO_DEVICE;
        }
        const bool bFails = index == failExchange;
        if (bFails && fault == EFault::BeforeOut) {
            if (failError == LIBUSB_ERROR_TIMEOUT) {
                nowNs += timeoutMs * 1'000'000ULL;
            }
            return failError;
        }
        for (size_t p = 0; p < packets; ++p) {
            Packet(out.subspan(p * 32, 32));
        }
        nowNs += kRoundTripNs + kOutPacketNs * packets;
        if (bFails && fault == EFault::AnswerLost) {
            return failError;
        }
        size_t n = std::min(in.size(), pending.size());
        if (bFails && fault == EFault::Short) {
            n /= 2;
        }
        Take(in.first(n));
        received = static_cast<int>(n);
        if (n < in.size()) {
            nowNs += timeoutMs * 1'000'000ULL;
            return LIBUSB_ERROR_TIMEOUT;
        }
        return 0;
    }

    int BulkIn(int handle, uint8_t endpoint, std::span<uint8_t> in, unsigned timeoutMs,
               int& received) override {
        ++drains;
        received = 0;
        if (handle != kHandle || endpoint != 0x82) {
            protocolErrors.push_back("IN transfer on the wrong handle or endpoint");
            return LIBUSB_ERROR_INVALID_PARAM;
        }
        if (unplugged) {
            return LIBUSB_ERROR_NO_DEVICE;
        }
        if (pending.empty()) {
            nowNs += timeoutMs * 1'000'000ULL;
            return LIBUSB_ERROR_TIMEOUT;
        }
        const size_t n = std::min({in.size(), pending.size(), size_t{32}});
        Take(in.first(n));
        received = static_cast<int>(n);
        return 0;
    }

private:
    enum class EWire { Idle, AwaitingAddress, Writing, Reading, ReadEnded, Unaddressed };

    void Take(std::span<uint8_t> into) {
        for (uint8_t& byte : into) {
            byte = pending.front();
            pending.pop_front();
        }
    }

    uint64_t ByteNs() const {
        static constexpr uint64_t kHz[] = {20'000, 100'000, 400'000, 750'000};
        return 9 * 1'000'000'000ULL / kHz[speed];
    }

    void Error(const std::string& what) { protocolErrors.push_back(what); }

    // One OUT packet. The adapter answers it in one IN packet at most.
    void Packet(std::span<const uint8_t> packet) {
        const size_t before = pending.size();
        Commands(packet);
        if (pending.size() > before) {
            ++inPackets;
        }
        if (pending.size() - before > 32) {
            Error("packet asking for " + std::to_string(pending.size() - before) + " answer bytes");
        }
    }

    // One OUT packet, command by command.
    void Commands(std::span<const uint8_t> packet) {
        ++outPackets;
        if (packet[0] != 0xAA) {
            Error("packet without the stream command");
            return;
        }
        for (size_t i = 1; i < packet.size();) {
            const uint8_t command = packet[i++];
            if (command == 0x00) {
                return;
            }
            if (command == 0x74) {
                Start();
            } else if (command == 0x75) {
                Stop();
            } else if ((command & 0xF0) == 0x60) {
                speed = command & 0x03;
            } else if ((command & 0xF0) == 0x40 || (command & 0xF0) == 0x50) {
                nowNs += (command & 0x0F) * ((command & 0xF0) == 0x40 ? 1'000ULL : 1'000'000ULL);
            } else if ((command & 0xC0) == 0x80) {
                const size_t n = command & 0x3F;
                if (n == 0) {
                    if (i >= packet.size()) {
                        Error("acknowledge probe without its byte");
                        return;
                    }
                    const bool bAcked = Send(packet[i++]);
                    pending.push_back(bAcked && probes++ != nackProbe ? kAckStatus : kNackStatus);
                } else {
                    if (i + n > packet.size()) {
                        Error("send command running past its packet");
                        return;
                    }
                    for (size_t k = 0; k < n; ++k) {
                        Send(packet[i++]);
                    }
                }
            } else if ((command & 0xC0) == 0xC0) {
                const int n = command & 0x3F;
                if (n > 32) {
                    Error("read of more than 32 bytes");
                }
                for (int k = 0; k < std::max(n, 1); ++k) {
                    pending.push_back(Receive(n != 0));
                }
            } else {
                Error("unknown command " + std::to_string(command));
            }
        }
    }

    void Start() {
        if (m_eWire == EWire::Reading) {
            Error("START after a read that did not end with a NACKed byte");
        }
        ++starts;
        chip.Start();
        m_eWire = EWire::AwaitingAddress;
    }

    void Stop() {
        if (m_eWire == EWire::Reading) {
            Error("STOP after a read that did not end with a NACKed byte");
        }
        chip.Stop(nowNs);
        m_eWire = EWire::Idle;
    }

    bool Send(uint8_t byte) {
        nowNs += ByteNs();
        switch (m_eWire) {
        case EWire::AwaitingAddress: {
            const bool bAcked = chip.Address(byte, nowNs);
            m_eWire =
                !bAcked ? EWire::Unaddressed : ((byte & 1) != 0 ? EWire::Reading : EWire::Writing);
            return bAcked;
        }
        case EWire::Writing:
            return chip.Write(byte);
        case EWire::Unaddressed:
            return false;
        case EWire::Idle:
            Error("byte sent outside a transaction");
            return false;
        case EWire::Reading:
        case EWire::ReadEnded:
            Error("byte sent while the chip was sending");
            return false;
        }
        return false;
    }

    uint8_t Receive(bool bAck) {
        nowNs += ByteNs();
        switch (m_eWire) {
        case EWire::Reading: {
            const uint8_t byte = chip.Read();
            if (!bAck) {
                m_eWire = EWire::ReadEnded;
            }
            return byte;
        }
        case EWire::Unaddressed:
        case EWire::AwaitingAddress:
            // Nobody drives SDA: the pull-up reads as ones.
            return 0xFF;
        case EWire::ReadEnded:
            Error("read after the last byte was NACKed");
            return 0xFF;
        case EWire::Idle:
        case EWire::Writing:
            Error("read outside a read transaction");
            return 0xFF;
        }
        return 0xFF;
    }

    EWire m_eWire = EWire::Idle;
};

// The CH341A as the session the core works on: the fake's clock, a master on it.
class CFakeCh341aSession : public IPortSession {
public:
    explicit CFakeCh341aSession(CFakeCh341a& fake)
        : master(fake, CFakeCh341a::kHandle, "CH341A 1-1.4"), m_fake(fake) {}

    CCh341aMaster master;

    II2cMaster* Master() override { return &master; }
    IClock& Clock() override { return m_fake; }
    std::string Description() const override { return "CH341A 1-1.4"; }
    SPortFault FinishCommand() override { return {}; }

private:
    CFakeCh341a& m_fake;
};

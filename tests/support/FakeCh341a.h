// SPDX-License-Identifier: MIT
#pragma once

#include "bus/Clock.h"
#include "bus/PortSession.h"
#include "support/Ch341aStream.h"
#include "usb/Ch341aMaster.h"
#include "usb/Ch341aMicrowireMaster.h"
#include "usb/Ch341aSpiMaster.h"
#include "usb/UsbCalls.h"

#include <algorithm>
#include <cstdint>
#include <libusb.h>
#include <string>
#include <vector>

// Stands in for libusb and a CH341A in its I2C mode with one 24Cxx chip in
// its socket: the adapter's command stream is CCh341aStream's (which see).
// Answers are handed out on IN transfers; what nobody collects stays for the next.
//
// Time is modelled: each exchange a USB round trip plus its OUT packets, each
// byte nine clocks at the speed set, so the chip's write cycle runs on it;
// as a clock it gives that time, and waiting only moves it on.
class CFakeCh341a : public CCh341aStream, public IUsbCalls, public IClock {
public:
    static constexpr int kHandle = 3;
    static constexpr uint64_t kRoundTripNs = 1'000'000;
    static constexpr uint64_t kOutPacketNs = 125'000;

    // How an exchange chosen to fail fails.
    enum class EFault {
        None,
        BeforeOut,  // nothing reaches the adapter; the call fails with `failError`
        AnswerLost, // the adapter carries out the commands, the call fails with `failError`
        Short,      // the adapter carries them out but hands on only part of the answer,
                    // and the call times out waiting for the rest
    };

    explicit CFakeCh341a(const SChipGeometry& geometry, int addressPins = 0)
        : CCh341aStream(geometry, addressPins) {}

    std::vector<SUsbDevice> devices{{1, "1-1.4", CCh341aMaster::kVendor, CCh341aMaster::kProduct}};
    // Counts: exchanges (one per call of Exchange), drains (BulkIn calls).
    int exchanges = 0;
    int drains = 0;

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
    // The board unplugged and plugged in again: the handles opened before
    // are gone, and it is at its power-on clock.
    void Replug() {
        ++m_nHandle;
        unplugged = false;
        unplugExchange = -1;
        speed = 1;
    }

    int Open(const std::string& path) override {
        openedPath = path;
        bOpen = openError == 0;
        return bOpen ? m_nHandle : openError;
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

    // All the OUT transfers of one exchange go before its answer: one round trip.
    int Exchange(int handle, uint8_t outEndpoint, std::span<const std::vector<uint8_t>> outs,
                 uint8_t inEndpoint, std::span<uint8_t> in, int inPacketBytes, int answerPackets,
                 unsigned timeoutMs, int& received) override {
        received = 0;
        const int index = exchanges++;
        if (handle < kHandle || handle > m_nHandle || outEndpoint != 0x02 || inEndpoint != 0x82 ||
            inPacketBytes != 32) {
            protocolErrors.push_back("exchange on the wrong handle or endpoints");
            return LIBUSB_ERROR_INVALID_PARAM;
        }
        if (unplugged || handle != m_nHandle) {
            return LIBUSB_ERROR_NO_DEVICE;
        }
        // USB ends a bulk transfer at its first short packet: only a
        // transfer's last packet may be.
        std::vector<std::span<const uint8_t>> packets;
        for (const std::vector<uint8_t>& out : outs) {
            if (out.empty()) {
                protocolErrors.push_back("empty OUT transfer");
            }
            for (size_t p = 0; p < out.size(); p += 32) {
                packets.push_back(std::span(out).subspan(p, std::min<size_t>(32, out.size() - p)));
            }
        }
        if (index == unplugExchange) {
            for (size_t p = 0;
                 p < std::min(packets.size(), static_cast<size_t>(unplugAfterPackets)); ++p) {
                Packet(packets[p]);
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
        const int answeredBefore = inPackets;
        for (const std::span<const uint8_t> packet : packets) {
            Packet(packet);
        }
        // The IN transfers the master has queued must take every packet the adapter answers with.
        if (inPackets - answeredBefore != answerPackets) {
            protocolErrors.push_back("answer in " + std::to_string(inPackets - answeredBefore) +
                                     " packets, told " + std::to_string(answerPackets));
        }
        nowNs += kRoundTripNs + kOutPacketNs * packets.size();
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
        if (handle < kHandle || handle > m_nHandle || endpoint != 0x82) {
            protocolErrors.push_back("IN transfer on the wrong handle or endpoint");
            return LIBUSB_ERROR_INVALID_PARAM;
        }
        if (unplugged || handle != m_nHandle) {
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
    void Take(std::span<uint8_t> into) {
        for (uint8_t& byte : into) {
            byte = pending.front();
            pending.pop_front();
        }
    }

    // The handle Open gives now; earlier ones are gone.
    int m_nHandle = kHandle;
};

// The CH341A as the session the core works on: the fake's clock, a master on it.
class CFakeCh341aSession : public IPortSession {
public:
    explicit CFakeCh341aSession(CFakeCh341a& fake)
        : master(fake, CFakeCh341a::kHandle, "CH341A 1-1.4"), m_fake(fake) {}

    CCh341aMaster master;
    CCh341aSpiMaster spi{master.Device()};
    CCh341aMicrowireMaster microwire{master.Device()};

    II2cMaster* Master() override { return &master; }
    ISpiMaster* SpiMaster() override { return &spi; }
    IMicrowireMaster* MicrowireMaster() override { return &microwire; }
    IClock& Clock() override { return m_fake; }
    std::string Description() const override { return "CH341A 1-1.4"; }
    SPortFault FinishCommand() override { return {}; }

private:
    CFakeCh341a& m_fake;
};

// SPDX-License-Identifier: MIT
// A CH341A in its I2C mode (USB 1a86:5512) with a 24Cxx or 25xxx chip in its
// socket, or a 93Cxx in an SPI-to-Microwire adapter there,
// for the kernel test's guest: through gadgetfs the guest's own USB stack
// sees the board, and kestrin-cli drives it there through libusb. The chip
// is the simulator's, behind the same reading of the adapter's command stream
// as the unit tests' fake adapter. Time is real: each command packet takes
// as long as its bits take on the wires at the clock set, and the chip's
// write cycles run on the real clock, so kestrin-cli's time limits meet a
// board's speed and its polling has to wait the write cycles out.
//
//   ch341a-gadget --chip=NAME|none [--write-cycle-ms=N] [--status=XX [--wp-low]]
//                 [--org=8|16] [--exit-after=N|--hang-after=N]
//
// NAME: any chip kestrin-cli knows (24C08, 24C256, 24CM01, 25LC256...);
// none: an empty socket. --write-cycle-ms=N: the chip's write cycles take N
// ms (5, the datasheets' longest, unless told). --status=XX: a 25xxx's
// status register starts with the lasting bits XX (hex: BP1 BP0, WPEN);
// --wp-low: its WP pin is low. --org=8|16: a 93Cxx's ORG pin gives 8- or
// 16-bit words (16, as an open pin, unless told). --exit-after=N: the board is
// unplugged once it has carried out N command packets; --hang-after=N: the
// board stays attached but takes no packet after the Nth, as a hung board.
// Runs until SIGTERM, then says what it did (and any fault it found in the
// command stream) on stderr.
#include "GadgetFs.h"

#include "bus/Clock.h"
#include "core/ChipTypes.h"
#include "support/Ch341aStream.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

const char* const kName = "ch341a-gadget";
constexpr uint16_t kPacketBytes = 32;

class CCh341aGadget : public IGadgetFunction {
public:
    CCh341aGadget(const SChipGeometry& geometry, bool bChip, long writeCycleMs, long exitAfter,
                  long hangAfter)
        : m_stream(geometry), m_nExitAfter(exitAfter), m_nHangAfter(hangAfter) {
        const auto cycleNs = static_cast<uint64_t>(writeCycleMs) * 1'000'000;
        if (geometry.eBus == EChipBus::Spi) {
            m_stream.spiChip.SetPresent(bChip);
            m_stream.spiChip.SetWriteCycleTimeNs(cycleNs);
        } else if (geometry.eBus == EChipBus::Microwire) {
            m_stream.microwireChip.SetPresent(bChip);
            m_stream.microwireChip.SetWriteCycleTimeNs(cycleNs);
        } else {
            m_stream.chip.SetPresent(bChip);
            m_stream.chip.SetWriteCycleTimeNs(cycleNs);
        }
    }

    CEeprom25& SpiChip() { return m_stream.spiChip; }

    bool Configure() override {
        if (m_nOut >= 0) {
            return true;
        }
        m_nOut = EnableEndpoint("ep2out-bulk", BulkEndpoint(0x02, kPacketBytes));
        m_nIn = EnableEndpoint("ep2in-bulk", BulkEndpoint(0x82, kPacketBytes));
        if (m_nOut < 0 || m_nIn < 0) {
            return false;
        }
        std::thread([this] { TakeCommands(); }).detach();
        std::thread([this] { HandOnAnswers(); }).detach();
        return true;
    }

    // The board asks for no control request of its own.
    bool ControlOut(const usb_ctrlrequest&, std::span<const uint8_t>) override { return false; }
    bool ControlIn(const usb_ctrlrequest&, std::vector<uint8_t>&) override { return false; }

    void Summary() {
        const std::lock_guard lock(m_mutex);
        PrintSummary();
    }

private:
    // With m_mutex held.
    void PrintSummary() const {
        std::fprintf(stderr,
                     "%s: %d command packets, %d STARTs, %d probes the chip left unanswered in "
                     "its write cycle (%d of them polls of their own), %d SPI chip selects, %d "
                     "Microwire words written and %d instructions the chip ignored in its write "
                     "cycle, %zu faults in the command stream\n",
                     kName, m_stream.outPackets, m_stream.starts, m_stream.busyProbes,
                     m_stream.busyPolls, m_stream.selects, m_stream.microwireChip.Counts().writes,
                     m_stream.microwireChip.Counts().ignoredWhileBusy,
                     m_stream.protocolErrors.size());
    }

    // Every OUT packet is one command; its answer, if any, goes out as one IN
    // packet, as the adapter hands on each command's answer.
    void TakeCommands() {
        CMonotonicClock clock;
        std::array<uint8_t, kPacketBytes> packet{};
        for (;;) {
            if (m_nHangAfter > 0 && m_stream.outPackets >= m_nHangAfter) {
                std::fprintf(stderr, "%s: hangs after %d command packets\n", kName,
                             m_stream.outPackets);
                return;
            }
            // One packet a read: gadgetfs ends a read only at a short packet or a full buffer.
            const ssize_t n = read(m_nOut, packet.data(), packet.size());
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                std::fprintf(stderr, "%s: reading a command packet: %s\n", kName,
                             std::strerror(errno));
                return;
            }
            std::vector<uint8_t> answer;
            uint64_t wiresNs = 0;
            {
                const std::lock_guard lock(m_mutex);
                m_stream.nowNs = std::max(m_stream.nowNs, clock.NowNs());
                const size_t faults = m_stream.protocolErrors.size();
                m_stream.Packet(std::span(packet).first(static_cast<size_t>(n)));
                for (size_t i = faults; i < m_stream.protocolErrors.size(); ++i) {
                    std::fprintf(stderr, "%s: fault in the command stream: %s\n", kName,
                                 m_stream.protocolErrors[i].c_str());
                }
                wiresNs = m_stream.nowNs;
                answer.assign(m_stream.pending.begin(), m_stream.pending.end());
                m_stream.pending.clear();
                if (m_nExitAfter > 0 && m_stream.outPackets >= m_nExitAfter) {
                    std::fprintf(stderr, "%s: unplugged after %d command packets\n", kName,
                                 m_stream.outPackets);
                    PrintSummary();
                    _exit(0);
                }
            }
            // As on the board, the bits take their time on the wires before the answer is ready.
            if (const uint64_t now = clock.NowNs(); wiresNs > now) {
                clock.Wait(wiresNs - now);
            }
            for (size_t first = 0; first < answer.size(); first += kPacketBytes) {
                const size_t size = std::min<size_t>(kPacketBytes, answer.size() - first);
                const std::lock_guard lock(m_mutex);
                m_answers.emplace_back(answer.begin() + static_cast<std::ptrdiff_t>(first),
                                       answer.begin() + static_cast<std::ptrdiff_t>(first + size));
                m_ready.notify_one();
            }
        }
    }

    // The answers wait here until the host asks for them, as in the adapter's buffer.
    void HandOnAnswers() {
        for (;;) {
            std::vector<uint8_t> answer;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [this] { return !m_answers.empty(); });
                answer = std::move(m_answers.front());
                m_answers.pop_front();
            }
            if (write(m_nIn, answer.data(), answer.size()) < 0) {
                std::fprintf(stderr, "%s: handing on an answer: %s\n", kName, std::strerror(errno));
                return;
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    CCh341aStream m_stream;
    std::deque<std::vector<uint8_t>> m_answers;
    long m_nExitAfter;
    long m_nHangAfter;
    int m_nOut = -1;
    int m_nIn = -1;
};

int Usage() {
    std::fprintf(stderr,
                 "usage: %s --chip=NAME|none [--write-cycle-ms=N] [--status=XX [--wp-low]]\n"
                 "       [--org=8|16] [--exit-after=N|--hang-after=N]\n",
                 kName);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string chip;
    long writeCycleMs = 5;
    long exitAfter = 0;
    long hangAfter = 0;
    long status = 0;
    bool bWpLow = false;
    int org = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.starts_with("--chip=")) {
            chip = arg.substr(7);
        } else if (arg.starts_with("--write-cycle-ms=")) {
            writeCycleMs = std::strtol(arg.c_str() + 17, nullptr, 10);
        } else if (arg.starts_with("--exit-after=")) {
            exitAfter = std::strtol(arg.c_str() + 13, nullptr, 10);
        } else if (arg.starts_with("--hang-after=")) {
            hangAfter = std::strtol(arg.c_str() + 13, nullptr, 10);
        } else if (arg.starts_with("--status=")) {
            status = std::strtol(arg.c_str() + 9, nullptr, 16);
        } else if (arg == "--wp-low") {
            bWpLow = true;
        } else if (arg == "--org=8" || arg == "--org=16") {
            org = arg == "--org=8" ? 8 : 16;
        } else {
            return Usage();
        }
    }
    const SChipType* type = FindChipType(chip == "none" ? "24C08" : chip);
    if (type == nullptr || writeCycleMs < 0 || exitAfter < 0 || hangAfter < 0) {
        return Usage();
    }
    CCh341aGadget board(OrganisedGeometry(*type, org), chip != "none", writeCycleMs, exitAfter,
                        hangAfter);
    board.SpiChip().SetLastingStatus(static_cast<uint8_t>(status));
    board.SpiChip().SetWriteProtectPinLow(bWpLow);
    SGadgetDescriptors descriptors;
    descriptors.nVendor = 0x1A86;
    descriptors.nProduct = 0x5512;
    descriptors.nRelease = 0x0304;
    descriptors.nClass = 0xFF;
    descriptors.nSubclass = 0x01;
    descriptors.nProtocol = 0x02;
    descriptors.endpoints = {BulkEndpoint(0x82, kPacketBytes), BulkEndpoint(0x02, kPacketBytes)};
    ServeUntilStopped([&] { ServeGadget(kName, descriptors, board); });
    board.Summary();
    _exit(0);
}

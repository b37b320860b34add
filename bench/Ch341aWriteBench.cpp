// SPDX-License-Identifier: MIT
// kestrin-cli's write with verify of a whole chip through a CH341A, on the
// fake adapter with its modelled time: each USB round trip 1 ms, each bulk
// OUT packet 0.125 ms, the I2C bytes at the clock set and the chip's 5 ms
// write cycles. The chip's own floor for a 24C256 at 400 kHz is its 512 page
// cycles plus the bits, about 4.1 s; the figures say how far above it the
// USB traffic puts the program, and how many transfers it makes. An SPI
// chip's floor (`floor_s`) is its page cycles plus its bytes, written and
// read back, at the board's modelled SPI clock of 1.5 MHz; a Microwire
// chip's (a 93C86, its 2,048 or 1,024 words each a write, at its datasheet's
// longest cycle, 10 ms) its word cycles plus its instructions' bits, written
// and read back, at that clock.
#include "bus/MicrowireEeprom.h"
#include "cli/CliMain.h"
#include "core/ChipTypes.h"
#include "support/FakeCh341a.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Runs kestrin-cli with its standard output sent to /dev/null, so the
// figures stay readable; standard error stays for a failure's words.
int RunQuietly(const std::vector<std::string>& args, const SDeviceAccess& access,
               CFakeCh341a& fake) {
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
    const int status = RunKestrinCli(args, access, &fake);
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    return status;
}

// The chip `name` at the clock `speed` ("100k", "400k"...; empty for an SPI
// chip; for a Microwire chip, its organisation: "8" or "16").
void BM_Ch341aWriteWithVerify(benchmark::State& state, const char* name, const char* speed) {
    const SChipType& chip = *FindChipType(name);
    const bool bSpi = chip.geometry.eBus == EChipBus::Spi;
    const bool bMicrowire = chip.geometry.eBus == EChipBus::Microwire;
    const int wordBits = bMicrowire ? std::stoi(speed) : 8;
    const SChipGeometry geometry = OrganisedGeometry(chip, bMicrowire ? wordBits : 0);
    state.SetLabel(std::string(chip.pszName) +
                   (bSpi         ? " over SPI"
                    : bMicrowire ? " over Microwire, " + std::to_string(wordBits) + "-bit words"
                                 : std::string(" at ") + speed + "Hz"));
    CTempDir dir;
    std::string image(static_cast<size_t>(chip.geometry.nSize), '\0');
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<char>(i * 7 + 1);
    }
    const std::string file = dir.Path("image.bin");
    WriteBytes(file, image);
    std::vector<std::string> args = {std::string("--chip=") + chip.pszName,
                                     "--port=ch341a",
                                     "write",
                                     "--all-pages",
                                     "--no-backup",
                                     file};
    if (bMicrowire) {
        args.insert(args.begin() + 2, std::string("--org=") + speed);
    } else if (!bSpi) {
        args.insert(args.begin() + 2, std::string("--speed=") + speed);
    }
    double seconds = 0;
    double exchanges = 0;
    double outPackets = 0;
    double inPackets = 0;
    double drains = 0;
    for (auto _ : state) {
        CFakeCh341a fake(geometry);
        // A 93Cxx at its datasheet's longest write cycle, which the board waits after each word.
        fake.microwireChip.SetWriteCycleTimeNs(static_cast<uint64_t>(geometry.nWriteCycleUs) *
                                               1000);
        SDeviceAccess access;
        access.strSysfs = dir.Path("sys");
        access.strDev = dir.Path("dev");
        access.pClock = &fake;
        if (RunQuietly(args, access, fake) != 0 || !fake.protocolErrors.empty()) {
            state.SkipWithError("the write failed or broke the adapter's protocol");
            return;
        }
        seconds += static_cast<double>(fake.nowNs) / 1e9;
        exchanges += fake.exchanges;
        outPackets += fake.outPackets;
        inPackets += fake.inPackets;
        drains += fake.drains;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["modelled_s"] = seconds / iterations;
    // Each round trip is one bulk OUT transfer of one or more packets, and
    // the adapter's IN packets answer those that ask for an answer; a drain
    // is one IN transfer more.
    state.counters["round_trips"] = exchanges / iterations;
    state.counters["out_packets"] = outPackets / iterations;
    state.counters["in_packets"] = inPackets / iterations;
    state.counters["usb_transfers"] = (exchanges + inPackets + drains) / iterations;
    if (bSpi) {
        const SChipGeometry& g = chip.geometry;
        const int pages = g.nSize / g.nPageBytes;
        const double bytes = pages * (1.0 + g.nAddressBytes + g.nPageBytes) + g.nSize;
        const double floor = pages * static_cast<double>(CEeprom25::kDefaultWriteCycleNs) / 1e9 +
                             bytes * static_cast<double>(CCh341aStream::kSpiByteNs) / 1e9;
        state.counters["floor_s"] = floor;
        state.counters["x_floor"] = seconds / iterations / floor;
    }
    if (bMicrowire) {
        const int words = geometry.nSize * 8 / wordBits;
        const int instruction =
            kMicrowireHeaderBits + MicrowireAddressBits(geometry.nSize, wordBits);
        const double bits = words * static_cast<double>(instruction + wordBits) + instruction + 1 +
                            geometry.nSize * 8.0;
        const double floor = words * geometry.nWriteCycleUs / 1e6 +
                             bits * static_cast<double>(CCh341aStream::kSpiByteNs) / 8 / 1e9;
        state.counters["floor_s"] = floor;
        state.counters["x_floor"] = seconds / iterations / floor;
    }
}
BENCHMARK_CAPTURE(BM_Ch341aWriteWithVerify, 24C256_400k, "24C256", "400k")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ch341aWriteWithVerify, 24C256_100k, "24C256", "100k")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ch341aWriteWithVerify, 24C08_100k, "24C08", "100k")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ch341aWriteWithVerify, 25LC256_spi, "25LC256", "")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ch341aWriteWithVerify, 93C86_x8, "93C86", "8")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ch341aWriteWithVerify, 93C86_x16, "93C86", "16")
    ->Unit(benchmark::kMillisecond);

} // namespace

// SPDX-License-Identifier: MIT
// Writing and verifying whole chips over the kernel's i2c-dev interface, on
// the fake adapter: the program's own cost, the ioctls it makes and the time
// the transfers would take on a 100 kHz bus (the chip's 5 ms write cycles
// included, filled with polls).
#include "QuietSink.h"
#include "core/ChipProgrammer.h"
#include "core/ChipTypes.h"
#include "port/I2cDevSession.h"
#include "port/PortFaultText.h"
#include "support/FakeI2cDev.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// The chip `name`; the argument is the transfer kind.
void BM_I2cDevWrite(benchmark::State& state, const char* name) {
    const SChipType& chip = *FindChipType(name);
    const auto transfer = static_cast<EI2cTransfer>(state.range(0));
    static const char* const kNames[] = {"auto", "i2c", "smbus-block", "smbus-byte"};
    state.SetLabel(std::string(chip.pszName) + " " + kNames[state.range(0)]);
    CFakeI2cDev fake(chip.geometry);
    SPortFault fault;
    // The waits run on the bus's time, as the figures do: on real time a busy
    // machine would time out write cycles that the fake bus has not yet ended.
    auto session =
        OpenI2cDevSession("/dev/i2c-1", transfer, SPortAdvice{}, fault, fake, "/sys", &fake);
    if (session) {
        fault = session->SelectChip(chip.geometry, 0);
    }
    if (!session || fault) {
        state.SkipWithError(PortFaultText(fault, SPortAdvice{}).c_str());
        return;
    }
    CQuietSink sink;
    CChipProgrammer programmer(*session, sink);
    programmer.SelectChip(chip);
    std::string image(static_cast<size_t>(chip.geometry.nSize), '\0');
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<char>(i * 7 + 1);
    }
    programmer.OpenData("bench image", image, EImageFormat::Binary);
    fake.calls.clear();
    const uint64_t start = fake.nowNs;
    for (auto _ : state) {
        programmer.ProgramImage();
    }
    int ioctls = 0;
    for (const auto& [request, n] : fake.calls) {
        ioctls += n;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["ioctls"] = ioctls / iterations;
    // By kind: the transfers, and the device address chosen for SMBus ones.
    state.counters["I2C_RDWR"] = fake.calls[I2C_RDWR] / iterations;
    state.counters["I2C_SMBUS"] = fake.calls[I2C_SMBUS] / iterations;
    state.counters["I2C_SLAVE"] = fake.calls[I2C_SLAVE] / iterations;
    state.counters["bus_s_at_100kHz"] = static_cast<double>(fake.nowNs - start) / 1e9 / iterations;
    if (!sink.messages.empty()) {
        state.SkipWithError(sink.messages.c_str());
    }
}
// The 24C08, the 24C256 and the 24CM02, the largest of the family, in each
// kind of transfer.
BENCHMARK_CAPTURE(BM_I2cDevWrite, 24C08, "24C08")->DenseRange(1, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_I2cDevWrite, 24C256, "24C256")
    ->DenseRange(1, 3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_I2cDevWrite, 24CM02, "24CM02")
    ->DenseRange(1, 3)
    ->Unit(benchmark::kMillisecond);

} // namespace

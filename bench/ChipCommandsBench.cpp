// SPDX-License-Identifier: MIT
// Whole chip commands on the simulated chip: the program's own cost, and the
// port accesses that set the time on real hardware (about 1 us each).
#include "QuietSink.h"
#include "core/ChipProgrammer.h"
#include "core/ChipTypes.h"
#include "sim/SimulatedPort.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void ReportAccesses(benchmark::State& state, const CSimulatedPort& port) {
    const double perCommand =
        static_cast<double>(port.Counters().Accesses()) / static_cast<double>(state.iterations());
    state.counters["port_accesses"] = perCommand;
    state.counters["ms_at_1us_per_access"] = perCommand / 1000.0;
}

void BM_ReadChip(benchmark::State& state) {
    CSimulatedPort port;
    CQuietSink sink;
    CChipProgrammer programmer(port, sink);
    programmer.Initialise();
    port.ResetCounters();
    for (auto _ : state) {
        programmer.ReadChip();
    }
    ReportAccesses(state, port);
    if (!sink.messages.empty()) {
        state.SkipWithError(sink.messages.c_str());
    }
}
BENCHMARK(BM_ReadChip)->Unit(benchmark::kMillisecond);

// Write with its closing verify, from a 1,024-byte binary file.
void BM_ProgramChip(benchmark::State& state) {
    char path[] = "/tmp/kestrin-bench-XXXXXX.bin";
    const int fd = mkstemps(path, 4);
    std::FILE* file = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (file == nullptr) {
        state.SkipWithError("cannot create a temporary file");
        return;
    }
    for (int i = 0; i < kChipSize; ++i) {
        std::fputc(i * 7 + 1, file);
    }
    std::fclose(file);

    CSimulatedPort port;
    CQuietSink sink;
    CChipProgrammer programmer(port, sink);
    programmer.Initialise();
    programmer.OpenFile(path, "bin");
    port.ResetCounters();
    for (auto _ : state) {
        programmer.ProgramChip();
    }
    ReportAccesses(state, port);
    std::remove(path);
    if (!sink.messages.empty()) {
        state.SkipWithError(sink.messages.c_str());
    }
}
BENCHMARK(BM_ProgramChip)->Unit(benchmark::kMillisecond);

// The bytes the write benchmarks program: no page of them is erased.
std::string BenchImage(int size) {
    std::string image(static_cast<size_t>(size), '\0');
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<char>(i * 7 + 1);
    }
    return image;
}

// kestrin-cli's write of a whole chip: page writes in the chip's own page size,
// polling for the end of each 5 ms write cycle, then the verify.
void BM_PolledWrite(benchmark::State& state, const char* name) {
    const SChipType& chip = *FindChipType(name);
    CSimulatedPort port(chip.geometry, 0);
    CQuietSink sink;
    CChipProgrammer programmer(port, sink);
    programmer.Initialise();
    programmer.SelectChip(chip);
    programmer.SetWritePolling(true);
    programmer.SetClock(port.Clock());
    const std::string image = BenchImage(chip.geometry.nSize);
    programmer.OpenData("bench image", image, EImageFormat::Binary);
    port.ResetCounters();
    for (auto _ : state) {
        programmer.ProgramImage();
    }
    ReportAccesses(state, port);
    if (!sink.messages.empty()) {
        state.SkipWithError(sink.messages.c_str());
    }
}
// The 24C08, the 24C512 and the 24CM02, the largest of the family.
BENCHMARK_CAPTURE(BM_PolledWrite, 24C08, "24C08")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PolledWrite, 24C512, "24C512")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PolledWrite, 24CM02, "24CM02")->Unit(benchmark::kMillisecond);

// kestrin-cli's write of a 24C512 whose chip already holds the image but for
// 16 bytes, spread over state.range(0) pages (0: the same file written again):
// the read first, those pages and the verify, against BM_PolledWrite's 512.
void BM_ChangedPagesWrite(benchmark::State& state) {
    const SChipType& chip = *FindChipType("24C512");
    const int pages = static_cast<int>(state.range(0));
    CSimulatedPort port(chip.geometry, 0);
    CQuietSink sink;
    CChipProgrammer programmer(port, sink);
    programmer.Initialise();
    programmer.SelectChip(chip);
    programmer.SetWritePolling(true);
    programmer.SetChangedPagesOnly(true);
    programmer.SetClock(port.Clock());
    const std::string image = BenchImage(chip.geometry.nSize);
    programmer.OpenData("bench image", image, EImageFormat::Binary);
    std::vector<uint8_t> before(image.begin(), image.end());
    for (int i = 0; pages > 0 && i < 16; ++i) {
        const int page = i % pages * (512 / pages);
        before[static_cast<size_t>(page * chip.geometry.nPageBytes + i)] ^= 0xFF;
    }
    port.ResetCounters();
    for (auto _ : state) {
        port.Chip().Memory() = before;
        programmer.ProgramImage();
    }
    ReportAccesses(state, port);
    state.counters["pages_written"] = programmer.PagesWritten();
    if (!sink.messages.empty()) {
        state.SkipWithError(sink.messages.c_str());
    }
}
BENCHMARK(BM_ChangedPagesWrite)->Arg(0)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

} // namespace

// SPDX-License-Identifier: MIT
// Whole chip commands on the simulated chip: the program's own cost, and the
// port accesses that set the time on real hardware (about 1 us each).
#include "core/ChipProgrammer.h"
#include "sim/SimulatedPort.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

class CQuietSink final : public IOperationSink {
public:
    void ResetProgress() override {}
    void StepProgress() override {}
    void ShowMessage(const std::string& text) override { messages += text; }
    std::string messages;
};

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

} // namespace

// SPDX-License-Identifier: MIT
// The bus driver's own cost per port access, over a port that does nothing.
// Real hardware takes about 1 us per access, so this should stay in single
// nanoseconds to add well under 1% to a command.
#include "bus/LptI2cBus.h"

#include <benchmark/benchmark.h>

namespace {

class CNullPort final : public IPortIo {
public:
    void PortOut(uint16_t, uint8_t value) override {
        ++accesses;
        benchmark::DoNotOptimize(value);
    }
    uint8_t PortIn(uint16_t) override {
        ++accesses;
        return 0xFE;
    }
    uint64_t accesses = 0;
};

// Reported in seconds with an SI prefix: "1.8n" is 1.8 ns per access.
void SetPerAccessCounter(benchmark::State& state, uint64_t accesses) {
    state.counters["time_per_access"] = benchmark::Counter(
        static_cast<double>(accesses), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ReceiveByte(benchmark::State& state) {
    CNullPort port;
    CLptI2cBus bus(port);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bus.ReceiveByte(true));
    }
    SetPerAccessCounter(state, port.accesses);
}
BENCHMARK(BM_ReceiveByte);

void BM_SendByte(benchmark::State& state) {
    CNullPort port;
    CLptI2cBus bus(port);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bus.SendByte(0x5A));
    }
    SetPerAccessCounter(state, port.accesses);
}
BENCHMARK(BM_SendByte);

} // namespace

// SPDX-License-Identifier: MIT
// What the ppdev backend costs. On real hardware the price of a command is
// the number of ioctls (each about a microsecond of port access plus the
// system call), so the first figure is ioctls per port access over a whole
// Write, target at most 1.01. The others are the backend's own time per
// access, next to the same work without it: over ports that do nothing, and
// on the simulated chip, where the ppdev side also models the driver's
// registers.
#include "bus/LptI2cBus.h"
#include "port/PortFaultText.h"
#include "port/PpdevPort.h"
#include "sim/SimulatedPort.h"
#include "support/FakeParport.h"
#include "support/ReferenceTransactions.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// Counts the accesses the bus makes and passes them on.
class CCountingPort final : public IPortIo {
public:
    explicit CCountingPort(IPortIo& inner) : m_inner(inner) {}
    void PortOut(uint16_t port, uint8_t value) override {
        ++accesses;
        m_inner.PortOut(port, value);
    }
    uint8_t PortIn(uint16_t port) override {
        ++accesses;
        return m_inner.PortIn(port);
    }
    uint64_t accesses = 0;

private:
    IPortIo& m_inner;
};

// An ioctl layer that does nothing: what is left is the backend itself.
class CNullCalls final : public IDeviceCalls {
public:
    int Open(const std::string&) override { return 3; }
    int Ioctl(int, unsigned long, void* arg) override {
        benchmark::DoNotOptimize(arg);
        ++ioctls;
        return 0;
    }
    void Close(int) override {}
    uint64_t ioctls = 0;
};

class CNullPort final : public IPortIo {
public:
    void PortOut(uint16_t, uint8_t value) override { benchmark::DoNotOptimize(value); }
    uint8_t PortIn(uint16_t) override { return 0xFF; }
};

// A whole Write as the chip sees it: the reset, 128 page writes of START,
// ten bytes, STOP and the write-cycle wait, then the verifying 1,024-byte read.
void WholeWrite(CLptI2cBus& bus) {
    bus.BusReset();
    for (int page = 0; page < 128; ++page) {
        const int address = page * 8;
        bus.Start();
        bus.SendByte(static_cast<uint8_t>(0xA0 | ((address >> 8) << 1)));
        bus.SendByte(static_cast<uint8_t>(address & 0xFF));
        for (int i = 0; i < 8; ++i) {
            bus.SendByte(static_cast<uint8_t>(address + i));
        }
        bus.Stop();
        bus.WriteCycleWait();
    }
    SendReferenceRead(bus, 1024);
}

void SetPerAccess(benchmark::State& state, uint64_t accesses) {
    state.counters["accesses"] =
        benchmark::Counter(static_cast<double>(accesses), benchmark::Counter::kAvgIterations);
    state.counters["time_per_access"] = benchmark::Counter(
        static_cast<double>(accesses), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Runs whole Writes over `port` and reports the port accesses they made.
uint64_t RunWholeWrites(benchmark::State& state, IPortIo& port) {
    CCountingPort counter(port);
    CLptI2cBus bus(counter);
    for (auto _ : state) {
        WholeWrite(bus);
    }
    SetPerAccess(state, counter.accesses);
    return counter.accesses;
}

std::unique_ptr<CPpdevPort> OpenOrSkip(IDeviceCalls& calls, benchmark::State& state) {
    SPortFault fault;
    std::unique_ptr<CPpdevPort> port = CPpdevPort::Open("/dev/parport0", calls, fault);
    if (!port) {
        state.SkipWithError(PortFaultText(fault, SPortAdvice{}).c_str());
    }
    return port;
}

void BM_WholeWriteIoctlsPerAccess(benchmark::State& state) {
    CFakeParport kernel;
    kernel.record = false;
    std::unique_ptr<CPpdevPort> port = OpenOrSkip(kernel, state);
    if (!port) {
        return;
    }
    const uint64_t opening = kernel.ioctls;
    const uint64_t accesses = RunWholeWrites(state, *port);
    state.counters["ioctls_per_access"] =
        static_cast<double>(kernel.ioctls - opening) / static_cast<double>(accesses);
}
BENCHMARK(BM_WholeWriteIoctlsPerAccess)->Unit(benchmark::kMillisecond);

void BM_WholeWriteNoBackend(benchmark::State& state) {
    CNullPort null;
    RunWholeWrites(state, null);
}
BENCHMARK(BM_WholeWriteNoBackend)->Unit(benchmark::kMillisecond);

void BM_WholeWritePpdevBackend(benchmark::State& state) {
    CNullCalls calls;
    std::unique_ptr<CPpdevPort> port = OpenOrSkip(calls, state);
    if (!port) {
        return;
    }
    RunWholeWrites(state, *port);
}
BENCHMARK(BM_WholeWritePpdevBackend)->Unit(benchmark::kMillisecond);

void BM_WholeWriteSimulatedChip(benchmark::State& state) {
    CSimulatedPort wire;
    RunWholeWrites(state, wire);
}
BENCHMARK(BM_WholeWriteSimulatedChip)->Unit(benchmark::kMillisecond);

void BM_WholeWriteSimulatedChipThroughPpdev(benchmark::State& state) {
    CSimulatedPort wire;
    CFakeParport kernel;
    kernel.record = false;
    kernel.pWire = &wire;
    std::unique_ptr<CPpdevPort> port = OpenOrSkip(kernel, state);
    if (!port) {
        return;
    }
    RunWholeWrites(state, *port);
    bool written = true;
    for (int i = 0; i < wire.Chip().Size(); ++i) {
        written = written && wire.Chip().Memory()[i] == static_cast<uint8_t>(i);
    }
    if (!written) {
        state.SkipWithError("the chip did not take the Write through the ppdev backend");
    }
}
BENCHMARK(BM_WholeWriteSimulatedChipThroughPpdev)->Unit(benchmark::kMillisecond);

} // namespace

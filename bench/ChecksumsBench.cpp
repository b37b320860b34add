// SPDX-License-Identifier: MIT
// The checksums of a 2-Mbit (256 KiB) image, as the window computes them for
// the data and for the whole chip as written (a short file padded with 0xFF).

#include "core/ImageChecksums.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr size_t kChipBytes = 262144;

const std::vector<uint8_t>& RandomImage() {
    static const std::vector<uint8_t> image = [] {
        std::vector<uint8_t> bytes(kChipBytes);
        std::mt19937 random(1);
        for (uint8_t& b : bytes) {
            b = static_cast<uint8_t>(random());
        }
        return bytes;
    }();
    return image;
}

void BM_Checksums256KiB(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(ComputeChecksums(RandomImage()));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kChipBytes));
}
BENCHMARK(BM_Checksums256KiB)->Unit(benchmark::kMicrosecond);

void BM_PaddedChecksums256KiB(benchmark::State& state) {
    const std::span<const uint8_t> data = std::span(RandomImage()).first(1000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ComputePaddedChecksums(data, kChipBytes));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kChipBytes));
}
BENCHMARK(BM_PaddedChecksums256KiB)->Unit(benchmark::kMicrosecond);

} // namespace

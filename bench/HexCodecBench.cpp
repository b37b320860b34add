// SPDX-License-Identifier: MIT
// Parsing and formatting a full 64 KiB image as Intel HEX (about 180 KB of text).

#include "files/IntelHex.h"

#include <benchmark/benchmark.h>

#include <array>
#include <random>

namespace {

using Image_t = std::array<uint8_t, 65536>;

const Image_t& RandomImage() {
    static const Image_t image = [] {
        Image_t bytes;
        std::mt19937 random(1);
        for (uint8_t& b : bytes) {
            b = static_cast<uint8_t>(random());
        }
        return bytes;
    }();
    return image;
}

void BM_FormatHex64KiB(benchmark::State& state) {
    for (auto _ : state) {
        std::string text = FormatHex(RandomImage());
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(RandomImage().size()));
}
BENCHMARK(BM_FormatHex64KiB)->Unit(benchmark::kMicrosecond);

void BM_LoadHex64KiB(benchmark::State& state) {
    const std::string text = FormatHex(RandomImage());
    Image_t image{};
    for (auto _ : state) {
        const SHexLoad load = LoadHex(text, image);
        benchmark::DoNotOptimize(load.nDataLen);
        benchmark::DoNotOptimize(image.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_LoadHex64KiB)->Unit(benchmark::kMicrosecond);

} // namespace

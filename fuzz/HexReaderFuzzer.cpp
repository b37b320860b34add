// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the Intel HEX reader. Besides the sanitizers' checks:
// a refusal names a line and a reason, and whatever the reader accepts comes
// back unchanged through the writer and the reader again.

#include "files/IntelHex.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

// The largest chip's image, so extended addresses and the writer's type 04
// records are exercised too.
using Image_t = std::array<uint8_t, 262144>;

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Image_t image;
    static Image_t again;
    image.fill(0xA5);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const SHexLoad load = LoadHex(text, image);
    if (!load.bOk) {
        Require(load.fault.nLine >= 1 && !load.fault.strReason.empty());
        return 0;
    }
    Require(load.nDataLen >= 0 && load.nDataLen <= static_cast<int>(image.size()));
    const std::span<const uint8_t> loaded(image.data(), static_cast<size_t>(load.nDataLen));
    const SHexLoad reload = LoadHex(FormatHex(loaded), again);
    Require(reload.bOk && reload.nDataLen == load.nDataLen);
    Require(std::equal(loaded.begin(), loaded.end(), again.begin()));
    return 0;
}

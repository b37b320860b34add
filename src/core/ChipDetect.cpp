// SPDX-License-Identifier: MIT
#include "core/ChipDetect.h"
#include "core/DetectText.h"

#include <algorithm>

int SDetection::ExitStatus() const {
    if (chips.empty()) {
        return 2;
    }
    return chips.size() == 1 && chips.front().Decided() ? 0 : 1;
}

int RepeatPeriod(std::span<const uint8_t> bytes, std::span<const int> periods) {
    if (std::all_of(bytes.begin(), bytes.end(), [&](uint8_t b) { return b == bytes.front(); })) {
        return 0;
    }
    for (const int period : periods) {
        const auto p = static_cast<size_t>(period);
        if (2 * p > bytes.size()) {
            break;
        }
        if (std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(p), bytes.end(),
                       bytes.begin())) {
            return period;
        }
    }
    return -1;
}

std::string DetectSizeText(int nBytes) {
    if (nBytes < 1024) {
        return std::to_string(nBytes) + " bytes";
    }
    return std::to_string(nBytes / 1024) + " KiB";
}

std::string DetectNames(const std::vector<const SChipType*>& chips, const char* last) {
    std::string names;
    for (size_t i = 0; i < chips.size(); ++i) {
        names += i == 0 ? "" : (i + 1 == chips.size() ? last : ", ");
        names += chips[i]->pszName;
    }
    return names;
}

// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// The instructions and status register of a 25xxx SPI EEPROM, the same for
// every maker's part: shared by the chip logic that sends them and by the
// simulated chip that answers, as the chip geometry is.
inline constexpr uint8_t kSpiWrsr = 0x01;
inline constexpr uint8_t kSpiWrite = 0x02;
inline constexpr uint8_t kSpiRead = 0x03;
inline constexpr uint8_t kSpiWrdi = 0x04;
inline constexpr uint8_t kSpiRdsr = 0x05;
inline constexpr uint8_t kSpiWren = 0x06;
inline constexpr uint8_t kSpiStatusWip = 0x01;
inline constexpr uint8_t kSpiStatusWel = 0x02;
inline constexpr uint8_t kSpiStatusBp = 0x0C;
inline constexpr uint8_t kSpiStatusWpen = 0x80;

// The first address the block-protect bits BP1 BP0 in `status` protect, to
// the end of a chip of `nSize` bytes: none (nSize), the top quarter, the top
// half or all of it.
constexpr int SpiProtectedFrom(int nSize, uint8_t status) {
    switch ((status & kSpiStatusBp) >> 2) {
    case 1:
        return nSize - nSize / 4;
    case 2:
        return nSize / 2;
    case 3:
        return 0;
    default:
        return nSize;
    }
}

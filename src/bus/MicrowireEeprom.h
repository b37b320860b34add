// SPDX-License-Identifier: MIT
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

// The instruction set of a 93Cxx Microwire EEPROM, the same for every
// maker's part: shared by the chip logic that sends it and by the simulated
// chip that answers. Every instruction is a start bit 1, a two-bit opcode,
// the address field, then any data, most significant bit first.
inline constexpr unsigned kMicrowireRead = 0b10;
inline constexpr unsigned kMicrowireWrite = 0b01;
inline constexpr unsigned kMicrowireErase = 0b11;
// Under opcode 00 the address field's top two bits say which; the rest are
// don't-care bits, still clocked.
inline constexpr unsigned kMicrowireSpecial = 0b00;
inline constexpr unsigned kMicrowireEwen = 0b11;
inline constexpr unsigned kMicrowireEwds = 0b00;
inline constexpr unsigned kMicrowireEral = 0b10;
inline constexpr unsigned kMicrowireWral = 0b01;
// Start bit and opcode.
inline constexpr int kMicrowireHeaderBits = 3;

// The address bits a 93Cxx of `nSize` bytes takes with words of
// `nWordBits`: 7 or 6 on the 93C46, 9 or 8 on the 93C56 (its top bit
// ignored) and 93C66, 11 or 10 on the 93C76 (its top bit ignored) and 93C86.
constexpr int MicrowireAddressBits(int nSize, int nWordBits) {
    const int log2 = std::bit_width(static_cast<unsigned>(nSize)) - 1;
    return (log2 | 1) - (nWordBits == 16 ? 1 : 0);
}

// Bits as a Microwire master takes them: packed most significant bit first.
class CBitString {
public:
    // The low `nBits` bits of `value`; past its 32, zeros (a READ's clocks
    // for the data to come).
    void Append(uint32_t value, int nBits) {
        for (int bit = nBits - 1; bit >= 0; --bit) {
            AppendBit(bit < 32 && (value >> bit & 1) != 0);
        }
    }
    void AppendBit(bool bOne) {
        if (m_nBits % 8 == 0) {
            m_bytes.push_back(0);
        }
        if (bOne) {
            m_bytes.back() = static_cast<uint8_t>(m_bytes.back() | 0x80 >> (m_nBits % 8));
        }
        ++m_nBits;
    }
    int Bits() const { return m_nBits; }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    int m_nBits = 0;
};

// Bit `i` of bytes packed most significant bit first.
constexpr bool BitAt(const uint8_t* bytes, int i) {
    return (bytes[i / 8] >> (7 - i % 8) & 1) != 0;
}

// `nBits` bits from bit `first` on, the first of them the most significant.
inline uint32_t BitsAt(const uint8_t* bytes, int first, int nBits) {
    uint32_t value = 0;
    for (int i = 0; i < nBits; ++i) {
        value = value << 1 | (BitAt(bytes, first + i) ? 1U : 0U);
    }
    return value;
}

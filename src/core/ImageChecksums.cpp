// SPDX-License-Identifier: MIT
#include "core/ImageChecksums.h"
#include "core/Messages.h"

#include <algorithm>
#include <cstdio>

namespace {

// Computes a CRC-32, two byte sums and a SHA-256 in one pass over an image and words them as
// report lines. Bytes enter through `Add`, which updates the CRC and sums at once but hashes whole
// 64-byte blocks, holding any remainder for the next call. `Result` pads a copy of the hash state,
// so it can be taken without disturbing the running one. The free functions feed in the data,
// optionally followed by 0xFF up to the chip's size, and the report combines data, whole chip and
// selection. This table holds the CRC's step for each byte value.
constexpr std::array<uint32_t, 256> kCrcTable = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit) {
            // The CRC runs low bit first, so the polynomial is in reflected form. Entry 0x80
            // shifts down to 1 in seven steps, and the eighth turns it into 0xEDB88320.
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}();

// FIPS 180-4, 4.2.2: the first 32 bits of the fractional parts of the cube
// roots of the first 64 primes.
constexpr std::array<uint32_t, 64> kShaRounds = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// FIPS 180-4, 5.3.3.
constexpr std::array<uint32_t, 8> kShaStart = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                               0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr size_t kShaBlock = 64;

// `n` must lie between 1 and 31; a shift by 32 would be undefined.
constexpr uint32_t Rotr(uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

// All four checksums over bytes given piece by piece, so that a chip's worth
// of 0xFF past the data needs no buffer of its own.
class CChecksummer {
public:
    // Pieces may be of any length, even empty, and the split doesn't affect the result. With 40
    // bytes pending, 100 new ones give 24 to complete that block, 64 as a block of their own and
    // 12 left pending.
    void Add(std::span<const uint8_t> bytes) {
        for (uint8_t b : bytes) {
            m_nCrc = kCrcTable[(m_nCrc ^ b) & 0xFF] ^ (m_nCrc >> 8);
            m_nSum += b;
        }
        m_nLength += bytes.size();
        if (m_nPending > 0) {
            const size_t n = std::min(kShaBlock - m_nPending, bytes.size());
            std::copy_n(bytes.begin(), n, m_pending.begin() + static_cast<ptrdiff_t>(m_nPending));
            m_nPending += n;
            bytes = bytes.subspan(n);
            if (m_nPending < kShaBlock) {
                // Without this return the code below would set the pending count to 0 and lose the
                // bytes just stored.
                return;
            }
            Compress(m_hash, m_pending.data());
            m_nPending = 0;
        }
        // Whole blocks are hashed where they lie, without a copy through the pending buffer.
        for (; bytes.size() >= kShaBlock; bytes = bytes.subspan(kShaBlock)) {
            Compress(m_hash, bytes.data());
        }
        // Fewer than 64 bytes remain here and nothing is pending, so they go to the buffer's
        // start.
        std::copy(bytes.begin(), bytes.end(), m_pending.begin());
        m_nPending = bytes.size();
    }

    // Feeds the value in runs of at most 256 bytes: a count of 600 goes in as 256, 256 and 88, and
    // a count of 0 adds nothing.
    void AddRepeated(uint8_t value, size_t count) {
        std::array<uint8_t, 4 * kShaBlock> run;
        run.fill(value);
        while (count > 0) {
            const size_t n = std::min(count, run.size());
            Add({run.data(), n});
            count -= n;
        }
    }

    SChecksums Result() const {
        SChecksums sums;
        sums.nCrc32 = ~m_nCrc;
        // Narrowing keeps the low bits: 300 bytes of 0xFF sum to 0x12AD4, giving sum8 D4 and sum16
        // 2AD4.
        sums.nSum8 = static_cast<uint8_t>(m_nSum);
        sums.nSum16 = static_cast<uint16_t>(m_nSum);
        // The padding: 0x80, zeros up to 8 bytes short of a block's end, and
        // the length in bits, big-endian, in those 8.
        std::array<uint32_t, 8> hash = m_hash;
        // Two blocks are the most the padding can need, as at most 63 bytes are pending.
        std::array<uint8_t, 2 * kShaBlock> tail{};
        std::copy_n(m_pending.begin(), m_nPending, tail.begin());
        tail[m_nPending] = 0x80;
        // The 0x80 and the 8 length bytes must both fit: 55 pending bytes just fill one block,
        // while 56 need a second.
        const size_t tailLen = m_nPending < kShaBlock - 8 ? kShaBlock : 2 * kShaBlock;
        const uint64_t bits = m_nLength * 8;
        for (int i = 0; i < 8; ++i) {
            // Fills backwards from the last byte, the lowest eight bits first, which leaves the
            // length big-endian.
            tail[tailLen - 1 - static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (8 * i));
        }
        for (size_t at = 0; at < tailLen; at += kShaBlock) {
            Compress(hash, tail.data() + at);
        }
        for (size_t i = 0; i < hash.size(); ++i) {
            for (size_t j = 0; j < 4; ++j) {
                // Each hash word is stored high byte first, whatever the machine's own byte order.
                sums.sha256[4 * i + j] = static_cast<uint8_t>(hash[i] >> (24 - 8 * j));
            }
        }
        return sums;
    }

private:
    // FIPS 180-4, 6.2.2: one 64-byte block into the hash.
    static void Compress(std::array<uint32_t, 8>& hash, const uint8_t* block) {
        std::array<uint32_t, 64> w;
        for (size_t t = 0; t < 16; ++t) {
            // Words are read big-endian; the widening to 32 bits comes before the shift, so a high
            // byte never reaches a sign bit.
            w[t] = uint32_t{block[4 * t]} << 24 | uint32_t{block[4 * t + 1]} << 16 |
                   uint32_t{block[4 * t + 2]} << 8 | uint32_t{block[4 * t + 3]};
        }
        for (size_t t = 16; t < 64; ++t) {
            const uint32_t s0 = Rotr(w[t - 15], 7) ^ Rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
            const uint32_t s1 = Rotr(w[t - 2], 17) ^ Rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
            // Unsigned additions wrap modulo 2^32, as the hash requires here and in the rounds
            // below.
            w[t] = w[t - 16] + s0 + w[t - 7] + s1;
        }
        uint32_t a = hash[0], b = hash[1], c = hash[2], d = hash[3];
        uint32_t e = hash[4], f = hash[5], g = hash[6], h = hash[7];
        for (size_t t = 0; t < 64; ++t) {
            const uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) +
                                ((e & f) ^ (~e & g)) + kShaRounds[t] + w[t];
            const uint32_t t2 =
                (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // The rounds' result is added to the previous hash, not stored over it, which chains each
        // block to those before it.
        hash[0] += a;
        hash[1] += b;
        hash[2] += c;
        hash[3] += d;
        hash[4] += e;
        hash[5] += f;
        hash[6] += g;
        hash[7] += h;
    }

    // Starts with all bits set and is inverted in `Result`, so empty input gives a CRC of 0.
    uint32_t m_nCrc = 0xFFFFFFFF;
    // Modulo 2^32, of which both sums are the low bits.
    uint32_t m_nSum = 0;
    uint64_t m_nLength = 0;
    std::array<uint32_t, 8> m_hash = kShaStart;
    // The bytes of a block not yet whole.
    std::array<uint8_t, kShaBlock> m_pending{};
    size_t m_nPending = 0;
};

} // namespace

SChecksums ComputeChecksums(std::span<const uint8_t> bytes) {
    CChecksummer sums;
    sums.Add(bytes);
    return sums.Result();
}

// Three data bytes and a size of 8 are summed as those three followed by five 0xFF. Data longer
// than `size` is neither cut nor padded, so callers compare the lengths first.
SChecksums ComputePaddedChecksums(std::span<const uint8_t> data, size_t size) {
    CChecksummer sums;
    sums.Add(data);
    if (size > data.size()) {
        sums.AddRepeated(0xFF, size - data.size());
    }
    return sums.Result();
}

std::string ChecksumLine(const std::string& what, const SChecksums& sums) {
    // The fixed text and digits take 48 characters plus the terminator; `what` is joined
    // separately, so its length doesn't count against the buffer.
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, ": CRC-32 %08X, sum8 %02X, sum16 %04X, SHA-256 ",
                  static_cast<unsigned>(sums.nCrc32), static_cast<unsigned>(sums.nSum8),
                  static_cast<unsigned>(sums.nSum16));
    std::string line = what + numbers;
    for (uint8_t b : sums.sha256) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned>(b));
        line += digits;
    }
    return line;
}

// `dataLen` must not exceed the image's length, since the data is taken as its first `dataLen`
// bytes.
std::string ChecksumText(std::span<const uint8_t> image, int dataLen, int chipSize,
                         const std::optional<SImageSelection>& selection) {
    const auto data = image.first(static_cast<size_t>(dataLen));
    std::string text =
        ChecksumLine("Data (" + ByteCountText(dataLen) + ")", ComputeChecksums(data));
    const std::string chip = "\nWhole chip as written (" + ByteCountText(chipSize) + ")";
    if (dataLen > chipSize) {
        text += chip + ": none, the data is longer than the chip, which a write refuses; choose "
                       "the chip the file is for";
    } else {
        text += ChecksumLine(chip, ComputePaddedChecksums(data, static_cast<size_t>(chipSize)));
    }
    if (selection) {
        // Both ends are included: 0x10 to 0x1F is 16 bytes. The selection is cut from the whole
        // image, so it may reach past the data but must stay within the image.
        const int count = selection->nLast - selection->nFirst + 1;
        text += ChecksumLine("\nSelection " +
                                 AddressRangeText(selection->nFirst, selection->nLast, chipSize) +
                                 " (" + ByteCountText(count) + ")",
                             ComputeChecksums(image.subspan(static_cast<size_t>(selection->nFirst),
                                                            static_cast<size_t>(count))));
    }
    return text;
}

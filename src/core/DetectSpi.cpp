// SPDX-License-Identifier: MIT
#include "bus/SpiEeprom.h"
#include "core/ChipDetect.h"
#include "core/DetectText.h"

#include <algorithm>

namespace {

// The bytes each read of the address-width probe compares.
constexpr int kDetectProbeBytes = 64;

bool SpiStatus(ISpiMaster& master, uint8_t& status) {
    const uint8_t out[2] = {kSpiRdsr, 0xFF};
    uint8_t in[2] = {};
    if (!master.Transfer(out, in)) {
        return false;
    }
    status = in[1];
    return true;
}

bool SpiCommand(ISpiMaster& master, uint8_t opcode) {
    const uint8_t out[1] = {opcode};
    uint8_t in[1] = {};
    return master.Transfer(out, in);
}

// `n` bytes read from `address` on, the address in `nAddressBytes` bytes
// (on one address byte, A8 in the instruction's bit 3), every byte sent
// after it 0x00.
bool SpiRead(ISpiMaster& master, int nAddressBytes, int address, int n,
             std::vector<uint8_t>& bytes) {
    const int limit = master.MaxTransferBytes();
    const int header = 1 + nAddressBytes;
    const int piece = limit == 0 ? n : std::max(1, limit - header);
    for (int a = address, end = address + n; a < end;) {
        const int count = std::min(piece, end - a);
        std::vector<uint8_t> out{
            static_cast<uint8_t>(kSpiRead | (nAddressBytes == 1 ? (a >> 8 & 1) << 3 : 0))};
        for (int shift = 8 * (nAddressBytes - 1); shift >= 0; shift -= 8) {
            out.push_back(static_cast<uint8_t>(a >> shift & 0xFF));
        }
        out.resize(static_cast<size_t>(header + count), 0x00);
        std::vector<uint8_t> in(out.size());
        if (!master.Transfer(out, in)) {
            return false;
        }
        bytes.insert(bytes.end(), in.begin() + header, in.end());
        a += count;
    }
    return true;
}

// The bytes after a READ of `nSent` address bytes, all 0 but the last, 1:
// a chip of fewer address bytes has taken address 0 and put its first
// bytes out during the rest, so what follows is byte 1 on; a chip of more
// takes the first byte read as its address's last, and reads from 0x100 on.
bool WidthProbe(ISpiMaster& master, int nSent, std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out(static_cast<size_t>(1 + nSent), 0x00);
    out[0] = kSpiRead;
    out[static_cast<size_t>(nSent)] = 0x01;
    out.resize(out.size() + kDetectProbeBytes, 0x00);
    std::vector<uint8_t> in(out.size());
    if (!master.Transfer(out, in)) {
        return false;
    }
    bytes.assign(in.begin() + 1 + nSent, in.end());
    return true;
}

// The SPI rows of `nAddressBytes` address bytes and `nSize` bytes (0: any size).
std::vector<const SChipType*> SpiRows(int nAddressBytes, int nSize) {
    std::vector<const SChipType*> rows;
    for (const SChipType& chip : ChipTypes()) {
        if (chip.geometry.eBus == EChipBus::Spi && chip.geometry.nAddressBytes == nAddressBytes &&
            (nSize == 0 || chip.geometry.nSize == nSize)) {
            rows.push_back(&chip);
        }
    }
    return rows;
}

} // namespace

SDetection DetectSpiChip(ISpiMaster& master) {
    SDetection found;
    uint8_t enabled = 0;
    uint8_t disabled = 0;
    // WREN and WRDI change the write-enable latch alone, which a power cycle clears.
    if (!SpiCommand(master, kSpiWren) || !SpiStatus(master, enabled) ||
        !SpiCommand(master, kSpiWrdi) || !SpiStatus(master, disabled)) {
        found.notes.push_back("SPI: " + master.FailureText() + ".");
        return found;
    }
    if (enabled == 0xFF || (enabled & kSpiStatusWel) == 0 || (disabled & kSpiStatusWel) != 0) {
        found.notes.push_back("SPI: no chip answered (its status register read " +
                              ByteText(enabled) + " after WREN and " + ByteText(disabled) +
                              " after WRDI, where a 25xxx shows its write-enable latch set and "
                              "then clear).");
        return found;
    }
    std::vector<uint8_t> one;
    std::vector<uint8_t> two;
    std::vector<uint8_t> three;
    if (!WidthProbe(master, 1, one) || !WidthProbe(master, 2, two) ||
        !WidthProbe(master, 3, three)) {
        found.notes.push_back("SPI: " + master.FailureText() + ".");
        return found;
    }
    SDetectedChip chip;
    chip.eBus = EChipBus::Spi;
    const std::string protection = (disabled & (kSpiStatusBp | kSpiStatusWpen)) == 0
                                       ? "no block protection"
                                       : "its status register's " + BlockProtectBitsText(disabled);
    const auto uniform = [](const std::vector<uint8_t>& bytes) {
        return std::all_of(bytes.begin(), bytes.end(),
                           [&](uint8_t b) { return b == bytes.front(); });
    };
    if (uniform(one) && uniform(two) && uniform(three)) {
        for (const int width : {1, 2, 3}) {
            for (const SChipType* row : SpiRows(width, 0)) {
                chip.candidates.push_back(row);
            }
        }
        chip.strText = "SPI: a 25xxx (" + protection + "): every byte reads " +
                       ByteText(one.front()) +
                       ", and a blank or uniform chip shows neither its address width nor its "
                       "size without writing: it could be any of " +
                       DetectNames(chip.candidates) + ".";
        found.chips.push_back(chip);
        return found;
    }
    const int width = one == two ? 1 : two == three ? 2 : 3;
    // Every size of that width in its addresses: a smaller chip ignores
    // the high address bits, so its bytes repeat.
    static constexpr int kLargest[] = {512, 65536, 262144};
    const int largest = kLargest[width - 1];
    std::vector<uint8_t> bytes;
    if (!SpiRead(master, width, 0, largest, bytes)) {
        found.notes.push_back("SPI: " + master.FailureText() + ".");
        return found;
    }
    std::vector<int> periods;
    for (const SChipType* row : SpiRows(width, 0)) {
        if (row->geometry.nSize < largest &&
            std::find(periods.begin(), periods.end(), row->geometry.nSize) == periods.end()) {
            periods.push_back(row->geometry.nSize);
        }
    }
    std::sort(periods.begin(), periods.end());
    const int period = RepeatPeriod(bytes, periods);
    const std::string address = std::to_string(width) + " address byte" + (width == 1 ? "" : "s");
    if (period == 0) {
        chip.candidates = SpiRows(width, 0);
        chip.strText = "SPI: a 25xxx of " + address + " (" + protection + "): every byte reads " +
                       ByteText(bytes.front()) +
                       ", and a blank or uniform chip cannot be sized without writing: it could "
                       "be any of " +
                       DetectNames(chip.candidates) + ".";
        found.chips.push_back(chip);
        return found;
    }
    const int size = period < 0 ? largest : period;
    // Rows of one size program alike (the first's page every part takes): one chip.
    const std::vector<const SChipType*> rows = SpiRows(width, size);
    chip.candidates = {rows.front()};
    chip.strText = "SPI: a " + std::string(rows.front()->pszName) + " (" + DetectSizeText(size) +
                   ", " + address + ", " + protection + ")";
    if (rows.size() > 1) {
        chip.strText +=
            "; " + DetectNames({rows.begin() + 1, rows.end()}, " and ") + " answer alike";
    }
    if (period > 0) {
        chip.strText += "; its contents repeat every " + DetectSizeText(size) +
                        ", so a larger chip holding copies would read the same";
    }
    chip.strText += ".";
    found.chips.push_back(chip);
    return found;
}

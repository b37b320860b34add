// SPDX-License-Identifier: MIT
#include "bus/MicrowireEeprom.h"
#include "core/ChipDetect.h"
#include "core/DetectText.h"
#include "core/MicrowireChipAccess.h"

#include <algorithm>

namespace {

// The row of the 93Cxx of `nSize` bytes whose ORG pin chooses: every
// maker's part of that size as far as reads can tell.
const SChipType* MicrowireRow(int nSize) {
    for (const SChipType& chip : ChipTypes()) {
        // A row with `bWordReads` set is passed over, and the first remaining match in table order
        // stands for its size; with no match the result is null.
        if (chip.geometry.eBus == EChipBus::Microwire && chip.bOrgPin &&
            chip.geometry.nSize == nSize && !chip.geometry.bWordReads) {
            return &chip;
        }
    }
    return nullptr;
}

// `nWords` words of `nWordBits` from word 0 on, a READ of `nWidth` address
// bits each piece the master takes; false when the board failed or the
// chip stopped putting out its dummy 0.
bool MicrowireWords(IMicrowireMaster& master, int nWidth, int nWordBits, int nWords,
                    std::vector<uint8_t>& bytes) {
    // Counts the start bit, the opcode, the address and the dummy bit, so the first data bit of
    // the reply sits at index `header` and the dummy one place before it.
    const int header = kMicrowireHeaderBits + nWidth + 1;
    const int limit = master.MaxTransferBits();
    // A limit of 0 means one READ takes everything. Otherwise whole words fill what the header
    // leaves: with a header of 12 bits, a limit of 64 and 16-bit words, (64 - 12) / 16 gives 3. At
    // least one word is asked for, since 0 would keep the loop from advancing.
    const int perRead = limit == 0 ? nWords : std::max(1, (limit - header) / nWordBits);
    for (int word = 0; word < nWords;) {
        const int words = std::min(perRead, nWords - word);
        CBitString out;
        out.AppendBit(true);
        out.Append(kMicrowireRead, 2);
        out.Append(static_cast<uint32_t>(word), nWidth);
        out.Append(0, 1 + words * nWordBits);
        std::vector<uint8_t> in(out.Bytes().size());
        if (!master.Transfer(out.Bytes(), in, out.Bits()) || BitAt(in.data(), header - 1)) {
            return false;
        }
        for (int w = 0; w < words; ++w) {
            const uint32_t value = BitsAt(in.data(), header + w * nWordBits, nWordBits);
            // High byte first: a 16-bit 0x1234 is stored as 0x12, 0x34, while an 8-bit word gives
            // its one byte.
            for (int b = nWordBits / 8 - 1; b >= 0; --b) {
                bytes.push_back(static_cast<uint8_t>(value >> (8 * b)));
            }
        }
        word += words;
    }
    return true;
}

} // namespace

// The address width is probed first; it fixes the word size and leaves one or two possible
// capacities. Where two remain, the larger one's full range is read and its repetition decides. A
// failed transfer comes back as a note with no chip.
SDetection DetectMicrowireChip(IMicrowireMaster& master) {
    SDetection found;
    int width = 0;
    if (!ProbeMicrowireWidth(master, width)) {
        found.notes.push_back("Microwire: " + master.FailureText() + ".");
        return found;
    }
    if (width >= kMicrowireProbeWidth) {
        found.notes.push_back("Microwire: no chip answered (DO stayed high where a 93Cxx puts out "
                              "the 0 bit that starts a READ's data).");
        return found;
    }
    if (width < 6 || width > 11) {
        found.notes.push_back(
            width <= 0 ? "Microwire: DO read low from the start bit on: no chip, or a board "
                         "without a pull-up on DO, where nothing can be told."
                       : "Microwire: something answered after " + std::to_string(width) +
                             " address bits, which no 93C46-93C86 takes.");
        return found;
    }
    // Each width belongs to one organisation: odd ones to 8-bit words.
    const int wordBits = width % 2 == 1 ? 8 : 16;
    // 6-7 bits: the 93C46; 8-9: the 93C56 or 93C66; 10-11: the 93C76 or 93C86.
    static constexpr int kSmaller[] = {128, 256, 1024};
    // Width 9, for example, gives index (9 - 6) / 2 = 1, so 256 bytes here and 512 for `large`;
    // the range check above keeps the index within 0 to 2.
    const int small = kSmaller[(width - 6) / 2];
    const int large = small == 128 ? 128 : 2 * small;
    SDetectedChip chip;
    chip.eBus = EChipBus::Microwire;
    chip.nWordBits = wordBits;
    const std::string words = std::to_string(wordBits) + "-bit words";
    const std::string took = "it took " + std::to_string(width) + " address bits";
    if (small == large) {
        chip.candidates = {MicrowireRow(small)};
        chip.strText = "Microwire: a 93C46 with " + words + " (" + took + ").";
        found.chips.push_back(chip);
        return found;
    }
    // The smaller part ignores the top address bit: its words repeat.
    std::vector<uint8_t> bytes;
    // The word count covers just the addresses this width can express: at 8 bits, 512 * 8 / 16 =
    // 256 words.
    if (!MicrowireWords(master, width, wordBits, large * 8 / wordBits, bytes)) {
        found.notes.push_back("Microwire: the chip stopped answering while it was read: " +
                              master.FailureText() + ".");
        return found;
    }
    const int periods[] = {small};
    const int period = RepeatPeriod(bytes, periods);
    // Both sizes need a row in the chip table, because the names are taken straight from the
    // returned pointers.
    const std::string pair =
        std::string(MicrowireRow(small)->pszName) + " or a " + MicrowireRow(large)->pszName;
    // A period of 0 stands for uniform contents, which look the same on either size, so both stay
    // candidates.
    if (period == 0) {
        chip.candidates = {MicrowireRow(small), MicrowireRow(large)};
        chip.strText = "Microwire: a " + pair + " with " + words + " (" + took +
                       ", as both do); every byte reads " + ByteText(bytes.front()) +
                       ", and a blank or uniform chip cannot be sized without writing.";
    } else if (period == small) {
        chip.candidates = {MicrowireRow(small)};
        chip.strText = "Microwire: a " + std::string(MicrowireRow(small)->pszName) + " with " +
                       words + " (" + took + "; its contents repeat every " +
                       DetectSizeText(small) + "), or a " + MicrowireRow(large)->pszName +
                       " holding two copies.";
    } else {
        chip.candidates = {MicrowireRow(large)};
        chip.strText = "Microwire: a " + std::string(MicrowireRow(large)->pszName) + " with " +
                       words + " (" + took + "; its " + DetectSizeText(large) + " do not repeat).";
    }
    found.chips.push_back(chip);
    return found;
}

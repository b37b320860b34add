// SPDX-License-Identifier: MIT
#include "core/ChipDetect.h"
#include "core/DetectText.h"

#include <algorithm>
#include <cstdio>

namespace {

// A device address as people write it, 7 bits: "0x50".
std::string Seven(int device) {
    char text[12];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(device >> 1));
    return text;
}

// The device addresses (R/W = 0) `chip` wired to `pins` answers at.
std::vector<int> Answers(const SChipType& chip, int pins) {
    const SChipGeometry& g = chip.geometry;
    if (g.nIgnoredBits == 0b111) {
        return {0xA0, 0xA2, 0xA4, 0xA6, 0xA8, 0xAA, 0xAC, 0xAE};
    }
    std::vector<int> devices;
    for (int block = 0; block < 1 << g.BlockBits(); ++block) {
        devices.push_back(g.DeviceAddress(pins | g.nTiedHighPins, block * g.BlockBytes()));
    }
    std::sort(devices.begin(), devices.end());
    return devices;
}

// Where a chip's sequential read repeats: its end, or its block's.
int ReadPeriod(const SChipType& chip) {
    return chip.geometry.bReadWrapsInBlock ? chip.geometry.BlockBytes() : chip.geometry.nSize;
}

// What current-address reads at one device address gave: the bytes from
// wherever its counter stood on, and where they repeat.
struct SStream {
    std::vector<uint8_t> bytes;
    int nPeriod = -1; // 0: uniform; -1: no repeat within what was read
};

class CI2cDetector {
public:
    explicit CI2cDetector(II2cMaster& master) : m_master(master) {}

    SDetection Run();

private:
    bool Answered(int device, bool& bAnswered);
    // A current-address read of a chip that answered its probe.
    EI2cStatus Read(int device, int count, const std::function<bool(int, uint8_t)>& take);
    // Why such a read stopped, as a note.
    std::string Failure() const;
    // The bytes from `device` until they repeat, or `nLongest` twice over.
    bool Size(int device, int nLongest, SStream& stream);
    // The counter is shared by every address of one chip: a byte read
    // elsewhere moves it on for `device` too.
    bool SharesCounter(int device, int other, bool& bShared);
    // Explains the answering addresses from the lowest on, a chip at a time.
    void Explain(std::vector<int> answering, SDetection& found);

    II2cMaster& m_master;
    std::vector<const SChipType*> m_rows;
    // The device whose read went unacknowledged, for which the master has no reason; -1: none.
    int m_nUnanswered = -1;
};

bool CI2cDetector::Answered(int device, bool& bAnswered) {
    const EI2cStatus status = m_master.ReadCurrent(device, 1, [](int, uint8_t) { return true; });
    bAnswered = status == EI2cStatus::Done;
    return status != EI2cStatus::Failed;
}

EI2cStatus CI2cDetector::Read(int device, int count,
                              const std::function<bool(int, uint8_t)>& take) {
    const EI2cStatus status = m_master.ReadCurrent(device, count, take);
    if (status == EI2cStatus::Unanswered) {
        m_nUnanswered = device;
    }
    return status;
}

std::string CI2cDetector::Failure() const {
    if (m_nUnanswered >= 0) {
        return "I2C: the chip at " + Seven(m_nUnanswered) +
               " answered, then stopped acknowledging its address while it was read: check the "
               "wiring, the pull-ups and the chip's power, then try again.";
    }
    return "I2C: " + m_master.FailureText() + ".";
}

bool CI2cDetector::Size(int device, int nLongest, SStream& stream) {
    std::vector<int> periods;
    for (const SChipType& chip : ChipTypes()) {
        if (chip.geometry.eBus == EChipBus::I2c && ReadPeriod(chip) <= nLongest &&
            std::find(periods.begin(), periods.end(), ReadPeriod(chip)) == periods.end()) {
            periods.push_back(ReadPeriod(chip));
        }
    }
    std::sort(periods.begin(), periods.end());
    for (const int period : periods) {
        const auto wanted = static_cast<size_t>(2 * period);
        while (stream.bytes.size() < wanted) {
            const int n = static_cast<int>(wanted - stream.bytes.size());
            if (Read(device, n, [&](int, uint8_t byte) {
                    stream.bytes.push_back(byte);
                    return true;
                }) != EI2cStatus::Done) {
                return false;
            }
        }
        const int one[] = {period};
        stream.nPeriod = RepeatPeriod(stream.bytes, one);
        if (stream.nPeriod == period) {
            return true;
        }
    }
    return true;
}

bool CI2cDetector::SharesCounter(int device, int other, bool& bShared) {
    std::vector<uint8_t> bytes;
    const auto keep = [&](int, uint8_t byte) {
        bytes.push_back(byte);
        return true;
    };
    // Three bytes at `device`, one at `other`, three more at `device`:
    // with one counter the second three follow the other's byte.
    if (Read(device, 3, keep) != EI2cStatus::Done || Read(other, 1, keep) != EI2cStatus::Done ||
        Read(device, 3, keep) != EI2cStatus::Done) {
        return false;
    }
    SStream stream;
    bShared = false;
    if (!Size(device, 256, stream) || stream.nPeriod <= 0) {
        return true;
    }
    // Where the bytes read come in the chip's own order tells.
    const auto& s = stream.bytes;
    for (size_t at = 0; at + 7 <= s.size(); ++at) {
        if (std::equal(bytes.begin(), bytes.end(), s.begin() + static_cast<std::ptrdiff_t>(at))) {
            bShared = true;
            return true;
        }
    }
    return true;
}

void CI2cDetector::Explain(std::vector<int> answering, SDetection& found) {
    while (!answering.empty()) {
        const int first = answering.front();
        SDetectedChip chip;
        // The groups of addresses a chip of the table answers at, lowest
        // first, all of them still unexplained.
        struct SFit {
            const SChipType* row;
            std::vector<int> devices;
            int pins;
        };
        std::vector<SFit> fits;
        size_t widest = 1;
        for (const SChipType& row : ChipTypes()) {
            if (row.geometry.eBus != EChipBus::I2c || row.geometry.nIgnoredBits == 0b111) {
                continue;
            }
            for (int pins = 0; pins < 8; ++pins) {
                if (!row.geometry.TakesAddressPins(pins)) {
                    continue;
                }
                const std::vector<int> devices = Answers(row, pins);
                if (devices.front() == first &&
                    std::all_of(devices.begin(), devices.end(), [&](int d) {
                        return std::find(answering.begin(), answering.end(), d) != answering.end();
                    })) {
                    fits.push_back({&row, devices, pins});
                    widest = std::max(widest, devices.size());
                }
            }
        }
        // The period at the first address, read as far as the largest chip
        // that fits there needs, then the widest group of a chip with it.
        int longest = 256;
        for (const SFit& fit : fits) {
            longest = std::max(longest, ReadPeriod(*fit.row));
        }
        SStream stream;
        if (!Size(first, longest, stream)) {
            // A bus that failed midway answers nothing, not even the chips before.
            found.chips.clear();
            found.notes.push_back(Failure());
            return;
        }
        const auto matches = [&](const SChipType& row) {
            return stream.nPeriod == 0 || ReadPeriod(row) == stream.nPeriod;
        };
        size_t width = 1;
        for (const SFit& fit : fits) {
            if (matches(*fit.row)) {
                width = std::max(width, fit.devices.size());
            }
        }
        // A blank chip shows no period: the group is the widest any chip has.
        if (stream.nPeriod == 0) {
            width = widest;
        }
        std::vector<int> group = {first};
        std::vector<const SChipType*> rows;
        for (const SFit& fit : fits) {
            if (fit.devices.size() == width && matches(*fit.row)) {
                if (rows.empty()) {
                    chip.nAddressPins = fit.pins;
                }
                group = fit.devices;
                if (std::find(rows.begin(), rows.end(), fit.row) == rows.end()) {
                    rows.push_back(fit.row);
                }
            }
        }
        std::string where = "I2C " + Seven(group.front());
        for (size_t i = 1; i < group.size(); ++i) {
            where += (i + 1 == group.size() ? " and " : ", ") + Seven(group[i]);
        }
        answering.erase(std::remove_if(answering.begin(), answering.end(),
                                       [&](int d) {
                                           return std::find(group.begin(), group.end(), d) !=
                                                  group.end();
                                       }),
                        answering.end());
        chip.eBus = EChipBus::I2c;
        if (stream.nPeriod == 0) {
            chip.candidates = rows;
            chip.strText = where + ": every byte reads " + ByteText(stream.bytes.front()) +
                           ", and a blank or uniform chip cannot be sized without writing: it "
                           "could be a " +
                           DetectNames(rows) + ".";
        } else if (rows.empty()) {
            chip.strText = where + ": " +
                           (stream.nPeriod < 0
                                ? std::string("its contents do not repeat")
                                : "its contents repeat every " + DetectSizeText(stream.nPeriod)) +
                           ", which no chip of the table answering there does.";
        } else {
            const SChipType& row = *rows.front();
            chip.candidates = {&row};
            chip.strText = where + ": " +
                           (stream.nPeriod > 0 ? "the contents repeat every " +
                                                     DetectSizeText(stream.nPeriod) + ": "
                                               : std::string()) +
                           "a " + row.pszName;
            if (rows.size() > 1) {
                chip.strText +=
                    " (" + DetectNames({rows.begin() + 1, rows.end()}, " and ") + " answer alike)";
            }
            if (row.geometry.bReadWrapsInBlock) {
                // Each block reads as a chip of its own would.
                const SChipType* half = nullptr;
                for (const SChipType& other : ChipTypes()) {
                    if (half == nullptr && other.geometry.eBus == EChipBus::I2c &&
                        other.geometry.nSize == row.geometry.BlockBytes() &&
                        other.geometry.BlockBits() == 0 && other.geometry.nTiedHighPins == 0) {
                        half = &other;
                    }
                }
                if (half != nullptr) {
                    chip.candidates.push_back(half);
                    chip.strText += ", or two " + std::string(half->pszName) + " at " +
                                    Seven(group.front()) + " and " + Seven(group.back());
                }
            } else if (ReadPeriod(row) < 65536 && group.size() == 1) {
                chip.strText += ", or a larger chip holding copies";
            }
            chip.strText += ".";
        }
        found.chips.push_back(chip);
    }
}

SDetection CI2cDetector::Run() {
    SDetection found;
    std::vector<int> answering;
    for (int device = 0xA0; device <= 0xAE; device += 2) {
        bool bAnswered = false;
        if (!Answered(device, bAnswered)) {
            found.notes.push_back("I2C: " + m_master.FailureText() + ".");
            return found;
        }
        if (bAnswered) {
            answering.push_back(device);
        }
    }
    if (answering.empty()) {
        found.notes.push_back("I2C: no EEPROM answered at 0x50-0x57 (none acknowledged a "
                              "current-address read).");
        return found;
    }
    // A chip without address pins answers at all eight with one counter.
    if (answering.size() == 8) {
        bool bShared = false;
        if (!SharesCounter(0xA0, 0xA2, bShared)) {
            found.notes.push_back(Failure());
            return found;
        }
        if (bShared) {
            SDetectedChip chip;
            std::vector<const SChipType*> rows;
            for (const SChipType& row : ChipTypes()) {
                if (row.geometry.eBus == EChipBus::I2c && row.geometry.nIgnoredBits == 0b111) {
                    rows.push_back(&row);
                }
            }
            chip.candidates = {rows.front()};
            chip.strText = "I2C 0x50-0x57: one chip answering at every address, 256 bytes: a " +
                           DetectNames(rows) +
                           " (they read alike; the bytes its maker wrote at 0x80-0xFF say "
                           "which).";
            found.chips.push_back(chip);
            return found;
        }
    }
    Explain(answering, found);
    return found;
}

} // namespace

SDetection DetectI2cChips(II2cMaster& master) {
    return CI2cDetector(master).Run();
}

// SPDX-License-Identifier: MIT
#pragma once

#include "bus/Clock.h"
#include "bus/I2cMaster.h"
#include "core/ChipAccess.h"
#include "core/ChipTypes.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A 24Cxx over any I2C master: the block bits in the device address, reads
// in pieces within a block where the adapter limits them, page writes in
// pieces where it takes fewer bytes, and polling for the end of each write
// cycle.
class CI2cChipAccess : public IChipAccess {
public:
    // `bAdvisePins`: the master's advice names no address pins (the parallel
    // port's), so the advice adds the pins this chip needs wired high.
    CI2cChipAccess(II2cMaster& master, const SChipType& chip, int nAddressPins, IClock& clock,
                   bool bAdvisePins);

    SAccessResult Recover() override {
        m_master.Recover();
        return {};
    }
    // On the parallel port one sequential read whose header is START, device
    // address, word address, repeated START, read address.
    SAccessResult Read(int first, int n, const std::function<bool(int, uint8_t)>& take) override;
    int PageBytes() const override { return m_chip.geometry.nPageBytes; }
    SAccessResult WritePage(int a, std::span<const uint8_t> bytes, bool bFirst) override;
    std::string NoAnswerAdvice() const override;
    std::string FailureText() const override { return m_master.FailureText(); }

protected:
    // The device address (R/W = 0) of chip address `a`.
    uint8_t DeviceAddress(int a) const;
    const SChipType& m_chip;

private:
    enum class ECycle { Ended, TimedOut, Failed };
    // Polls until the chip acknowledges, for at most kWriteCycleTimeoutNs,
    // leaving the bus alone between polls as long as the master asks.
    ECycle AwaitWriteCycle(uint8_t device, std::span<const uint8_t> wordAddress);
    // The word address bytes of chip address `a`, as the chip takes them.
    std::vector<uint8_t> WordAddress(int a) const;

    II2cMaster& m_master;
    int m_nAddressPins;
    IClock& m_clock;
    bool m_bAdvisePins;
};

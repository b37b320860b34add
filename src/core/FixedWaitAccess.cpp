// SPDX-License-Identifier: MIT
#include "core/FixedWaitAccess.h"
#include "core/Messages.h"

// Reads go through the I2C base class, while page writes bypass its polling: the same master is
// kept a second time as its concrete type, and the fixed-wait page write is called through that
// reference.
CFixedWaitAccess::CFixedWaitAccess(CLptI2cMaster& master, const SChipType& chip, int nAddressPins,
                                   IClock& clock)
    : CI2cChipAccess(master, chip, nAddressPins, clock, true), m_lpt(master) {}

SAccessResult CFixedWaitAccess::WritePage(int a, std::span<const uint8_t> bytes, bool bFirst) {
    const uint8_t device = DeviceAddress(a);
    if (!m_lpt.WriteFixedPage(device, static_cast<uint8_t>(a & 0xFF), bytes, bFirst)) {
        return {EChipAccessStatus::Unanswered,
                "no EEPROM answered (no acknowledge after the device address " + ByteText(device) +
                    ")"};
    }
    return {};
}

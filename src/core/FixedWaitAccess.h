// SPDX-License-Identifier: MIT
#pragma once

#include "bus/LptI2cMaster.h"
#include "core/I2cChipAccess.h"

// The AT24C08 on the parallel port as the programmer first drove it: reads
// as any 24Cxx, but writes in 8-byte pages, each followed by a fixed wait
// counted in port accesses instead of polling.
class CFixedWaitAccess : public CI2cChipAccess {
public:
    CFixedWaitAccess(CLptI2cMaster& master, const SChipType& chip, int nAddressPins, IClock& clock);

    int PageBytes() const override { return kPageSize; }
    // START, device address, one word-address byte, the page, STOP, the
    // fixed wait. Only the first page looks for an answer: with no chip
    // there, the remaining pages would go nowhere and the verify would blame
    // their first address.
    SAccessResult WritePage(int a, std::span<const uint8_t> bytes, bool bFirst) override;

private:
    CLptI2cMaster& m_lpt;
};

// SPDX-License-Identifier: MIT
#pragma once

#include "bus/Clock.h"
#include "bus/PortIo.h"
#include "bus/PortSession.h"
#include "core/ChipAccess.h"
#include "core/ChipTypes.h"

#include <memory>

class CLptI2cMaster;

// What a programmer drives its chip through: a parallel port, whose master
// it owns, or the masters a session offers. The one place that decides
// which chip access a command uses.
class CChipLink {
public:
    explicit CChipLink(IPortIo& port);
    explicit CChipLink(IPortSession& session);
    ~CChipLink();

    // SDA released (data register 0xFF) on a parallel port, as a session
    // starts; nothing elsewhere.
    void ReleaseLines();
    // The access for `chip` wired to `nAddressPins`, timing its write cycles
    // on `clock`; null when nothing here carries the chip's family. On the
    // parallel port the AT24C08 at pins 0 writes with the fixed wait unless
    // `bPollWrites`; every other chip, and every chip elsewhere, polls. A
    // Microwire chip is organised by `nWordBits` (8 or 16; 0: as it shows).
    std::unique_ptr<IChipAccess> Access(const SChipType& chip, int nAddressPins, bool bPollWrites,
                                        IClock& clock, int nWordBits = 0);
    // The masters here, null where none: detection asks them directly.
    II2cMaster* I2cMaster();
    ISpiMaster* SpiMaster() { return m_pSpi; }
    IMicrowireMaster* MicrowireMaster() { return m_pMicrowire; }
    // The parallel port's fixed-wait access for `chip`, whatever it is; null elsewhere.
    std::unique_ptr<IChipAccess> FixedWaitAccess(const SChipType& chip, int nAddressPins,
                                                 IClock& clock);

private:
    std::unique_ptr<CLptI2cMaster> m_pLpt;
    II2cMaster* m_pI2c = nullptr;
    ISpiMaster* m_pSpi = nullptr;
    IMicrowireMaster* m_pMicrowire = nullptr;
};

// SPDX-License-Identifier: MIT
#include "core/ChipLink.h"
#include "bus/LptI2cMaster.h"
#include "core/FixedWaitAccess.h"
#include "core/I2cChipAccess.h"
#include "core/MicrowireChipAccess.h"
#include "core/SpiChipAccess.h"

// Chooses how a chip is driven from the masters gathered at construction: an I2C master built and
// owned here over a parallel port, or ones borrowed from a session. Access branches on the chip's
// bus and returns null when the matching master is absent, which callers must check. On I2C the
// owned master is tried first.
CChipLink::CChipLink(IPortIo& port) : m_pLpt(MakeLptI2cMaster(port)) {}

CChipLink::CChipLink(IPortSession& session)
    : m_pSpi(session.SpiMaster()), m_pMicrowire(session.MicrowireMaster()) {
    // The session's own I2C master wins over its raw port, so at most one of m_pI2c and m_pLpt is
    // ever set.
    if (II2cMaster* master = session.Master()) {
        m_pI2c = master;
    } else if (IPortIo* port = session.Port()) {
        m_pLpt = MakeLptI2cMaster(*port);
    }
}

// Defaulted here because the header only forward-declares CLptI2cMaster, and unique_ptr needs the
// complete type to delete it.
CChipLink::~CChipLink() = default;

void CChipLink::ReleaseLines() {
    if (m_pLpt) {
        m_pLpt->ReleaseSda();
    }
}

std::unique_ptr<IChipAccess> CChipLink::Access(const SChipType& chip, int nAddressPins,
                                               bool bPollWrites, IClock& clock, int nWordBits) {
    if (chip.geometry.eBus == EChipBus::Microwire) {
        return m_pMicrowire != nullptr
                   ? std::make_unique<CMicrowireChipAccess>(*m_pMicrowire, chip, nWordBits, clock)
                   : nullptr;
    }
    if (chip.geometry.eBus == EChipBus::Spi) {
        return m_pSpi != nullptr ? std::make_unique<CSpiChipAccess>(*m_pSpi, chip, clock) : nullptr;
    }
    if (chip.geometry.eBus != EChipBus::I2c) {
        return nullptr;
    }
    if (m_pLpt) {
        // Compares addresses, not contents: a copy of the default row would poll.
        if (!bPollWrites && &chip == &DefaultChipType() && nAddressPins == 0) {
            return FixedWaitAccess(chip, nAddressPins, clock);
        }
        // The port's advice names no address pins: the access adds those the chip needs high.
        return std::make_unique<CI2cChipAccess>(*m_pLpt, chip, nAddressPins, clock, true);
    }
    if (m_pI2c != nullptr) {
        return std::make_unique<CI2cChipAccess>(*m_pI2c, chip, nAddressPins, clock, false);
    }
    return nullptr;
}

II2cMaster* CChipLink::I2cMaster() {
    return m_pLpt ? static_cast<II2cMaster*>(m_pLpt.get()) : m_pI2c;
}

// Skips Access's chip and polling tests; CChipProgrammer::WritePage turns a null into false.
std::unique_ptr<IChipAccess> CChipLink::FixedWaitAccess(const SChipType& chip, int nAddressPins,
                                                        IClock& clock) {
    if (!m_pLpt) {
        return nullptr;
    }
    return std::make_unique<CFixedWaitAccess>(*m_pLpt, chip, nAddressPins, clock);
}

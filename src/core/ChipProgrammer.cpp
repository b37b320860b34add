// SPDX-License-Identifier: MIT
#include "core/ChipProgrammer.h"

IOperationSink::~IOperationSink() = default;

CChipProgrammer::CChipProgrammer(IPortIo& port, IOperationSink& sink) : m_sink(sink) {
    // An erased EEPROM reads all ones; start the image the same way.
    m_image.fill(0xFF);
    ConnectPort(port);
}

CChipProgrammer::CChipProgrammer(IPortSession& session, IOperationSink& sink) : m_sink(sink) {
    m_image.fill(0xFF);
    Attach(session);
}

void CChipProgrammer::ConnectPort(IPortIo& port) {
    m_pLptMaster = MakeLptI2cMaster(port);
    m_pMaster = m_pLptMaster.get();
}

void CChipProgrammer::Attach(IPortSession& session) {
    m_pClock = &session.Clock();
    if (II2cMaster* master = session.Master()) {
        m_pLptMaster.reset();
        m_pMaster = master;
    } else if (IPortIo* port = session.Port()) {
        ConnectPort(*port);
    }
}

void CChipProgrammer::Connect(IPortSession& session) {
    Attach(session);
    // A parallel port starts with SDA released, as Initialise leaves it.
    if (m_pLptMaster) {
        m_pLptMaster->ReleaseSda();
    }
}

void CChipProgrammer::SelectChip(const SChipType& chip, int nAddressPins) {
    m_pChip = &chip;
    m_nAddressPins = nAddressPins;
    m_nReadLen = chip.geometry.nSize;
}

void CChipProgrammer::Initialise() {
    m_nReadLen = ChipSize();
    m_strPath.clear();
    // The control register is left alone: the first command's BusReset sets it.
    if (m_pLptMaster) {
        m_pLptMaster->ReleaseSda();
    }
}

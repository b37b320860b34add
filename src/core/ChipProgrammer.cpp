// SPDX-License-Identifier: MIT
#include "core/ChipProgrammer.h"

IOperationSink::~IOperationSink() = default;

CChipProgrammer::CChipProgrammer(IPortIo& port, IOperationSink& sink) : m_bus(port), m_sink(sink) {
    // An erased EEPROM reads all ones; start the image the same way.
    m_image.fill(0xFF);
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
    m_bus.Port().PortOut(LPT_DATA, kDataSdaHigh);
}

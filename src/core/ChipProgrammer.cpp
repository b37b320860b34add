// SPDX-License-Identifier: MIT
#include "core/ChipProgrammer.h"
#include "core/Messages.h"
#include "core/SwappedAccess.h"

#include <cstddef>
#include <type_traits>

IOperationSink::~IOperationSink() = default;

CChipProgrammer::CChipProgrammer(IPortIo& port, IOperationSink& sink) : m_sink(sink) {
    // An erased EEPROM reads all ones; start the image the same way, all of it:
    // a larger chip chosen later gets 0xFF where no file gives a byte, not zeros.
    m_pImage->low.fill(0xFF);
    m_pImage->high.fill(0xFF);
    m_pLink = std::make_unique<CChipLink>(port);
}

CChipProgrammer::CChipProgrammer(IPortSession& session, IOperationSink& sink) : m_sink(sink) {
    m_pImage->low.fill(0xFF);
    m_pImage->high.fill(0xFF);
    m_pLink = std::make_unique<CChipLink>(session);
    m_pClock = &session.Clock();
}

// The store's two arrays are its only members, without padding (checked
// below), so its object bytes are the image's addresses in order.
std::span<uint8_t> CChipProgrammer::StoreBytes(SImageStore& store) const {
    static_assert(std::is_standard_layout_v<SImageStore>);
    static_assert(offsetof(SImageStore, high) == kImageSize);
    static_assert(sizeof(SImageStore) == kLargestImageSize);
    return {reinterpret_cast<uint8_t*>(&store), static_cast<size_t>(ImageSize())};
}

std::span<const uint8_t> CChipProgrammer::StoreBytes(const SImageStore& store) const {
    return {reinterpret_cast<const uint8_t*>(&store), static_cast<size_t>(ImageSize())};
}

void CChipProgrammer::Connect(IPortSession& session) {
    m_pAccess.reset();
    m_pLink = std::make_unique<CChipLink>(session);
    m_pClock = &session.Clock();
    // A parallel port starts with SDA released, as Initialise leaves it.
    m_pLink->ReleaseLines();
}

IChipAccess* CChipProgrammer::Access(const char* action) {
    if (!m_pAccess) {
        m_pAccess =
            m_pLink->Access(*m_pChip, m_nAddressPins, m_bPollWrites, *m_pClock, m_nChosenWordBits);
        if (!m_pAccess) {
            m_sink.ShowMessage(ChipNotCarriedMessage(action, *m_pChip));
        } else if (m_bSwapBytes) {
            m_pAccess = std::make_unique<CSwappedAccess>(std::move(m_pAccess));
        }
    }
    return m_pAccess.get();
}

void CChipProgrammer::SelectChip(const SChipType& chip, int nAddressPins) {
    m_pChip = &chip;
    m_nAddressPins = nAddressPins;
    m_nWordBits = ChosenWordBits(chip, m_nChosenWordBits);
    m_nReadLen = chip.geometry.nSize;
    m_pAccess.reset();
}

void CChipProgrammer::Initialise() {
    m_nReadLen = ChipSize();
    m_strPath.clear();
    // The control register is left alone: the first command's BusReset sets it.
    m_pLink->ReleaseLines();
}

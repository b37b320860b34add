// SPDX-License-Identifier: MIT
#include "core/ImageEdits.h"

#include "core/ChipProgrammer.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace {

// Keeps the undo history of the programmer's image as steps that hold the bytes before and after
// each change, with m_nApplied parting the steps done from those undone. Change, Undo and Redo end
// in Put, which writes the bytes to the programmer, marks them and works out the data length
// again. Put compares with m_putIn, which only Restart replaces, while MarkClean moves m_baseline
// alone. ExtendBaseline has to run before Put, since Put indexes m_putIn without checking its
// length.
constexpr size_t kNoCleanPoint = std::numeric_limits<size_t>::max();

} // namespace

CImageEdits::CImageEdits(CChipProgrammer& programmer) : m_programmer(programmer) {
    Restart({});
}

int CImageEdits::ChipSize() const {
    return m_programmer.Chip().geometry.nSize;
}

void CImageEdits::Restart(std::vector<bool> supplied) {
    const std::span<const uint8_t> image = m_programmer.ImageBytes();
    m_supplied = std::move(supplied);
    m_putIn.assign(image.begin(), image.end());
    m_nPutInDataLen = m_programmer.DataLen();
    m_putInSupplied = m_supplied;
    m_editedPastEnd.clear();
    m_baseline = m_putIn;
    m_steps.clear();
    m_nApplied = 0;
    m_nClean = 0;
}

void CImageEdits::MarkClean() {
    // The bytes past a smaller chip chosen since were not kept: their
    // baseline stays, so an undo there is no edit.
    const std::span<const uint8_t> image = m_programmer.ImageBytes();
    // The copy below writes as many bytes as the image has, so the baseline must first be at least
    // that long.
    ExtendBaseline();
    std::copy(image.begin(), image.end(), m_baseline.begin());
    m_nClean = m_nApplied;
}

void CImageEdits::ExtendBaseline() {
    const std::span<const uint8_t> image = m_programmer.ImageBytes();
    for (std::vector<uint8_t>* baseline : {&m_baseline, &m_putIn}) {
        // Only the missing tail is added: a copy of 256 bytes beside an image of 1,024 gains bytes
        // 256 to 1,023. It is taken from the image as it stands, so a change written before this
        // call would become its own baseline and not show as edited.
        if (baseline->size() < image.size()) {
            baseline->insert(baseline->end(),
                             image.begin() + static_cast<std::ptrdiff_t>(baseline->size()),
                             image.end());
        }
    }
}

bool CImageEdits::Change(int address, std::span<const uint8_t> bytes, EEditJoin eJoin) {
    // The room left is found by subtraction, so a large address cannot overflow a sum. On a chip
    // of 256 bytes, address 250 takes at most 6 bytes.
    if (bytes.empty() || address < 0 || address > ChipSize() ||
        std::ssize(bytes) > ChipSize() - address) {
        return false;
    }
    ExtendBaseline();
    const std::span<const uint8_t> image = m_programmer.ImageBytes();
    const auto from = image.begin() + address;
    // The second nibble finishes the byte the first began, unless the image
    // was kept in between: undoing it must then come back to what was kept.
    if (eJoin == EEditJoin::SecondNibble && m_nApplied > 0 && m_nApplied == m_steps.size() &&
        m_nClean != m_nApplied) {
        SStep& last = m_steps.back();
        if (last.bOpen && last.nAddress == address && last.after.size() == bytes.size()) {
            // `before` stays as the first nibble found it: 0x12 typed over to 0xA2 and then 0xAB
            // goes back to 0x12 in one undo.
            last.after.assign(bytes.begin(), bytes.end());
            last.bOpen = false;
            Put(address, bytes);
            return true;
        }
    }
    m_steps.erase(m_steps.begin() + static_cast<std::ptrdiff_t>(m_nApplied), m_steps.end());
    // The kept state was among the steps just dropped. Kept at 5 steps, undone to 3 and edited
    // twice, the count would be 5 again with other bytes, and Modified would say false.
    if (m_nClean > m_nApplied) {
        m_nClean = kNoCleanPoint;
    }
    // The old bytes are copied out of the image here, so this must come before Put overwrites
    // them.
    m_steps.push_back({address, std::vector<uint8_t>(from, from + std::ssize(bytes)),
                       std::vector<uint8_t>(bytes.begin(), bytes.end()),
                       eJoin == EEditJoin::FirstNibble});
    ++m_nApplied;
    Put(address, bytes);
    return true;
}

int CImageEdits::Undo() {
    if (!CanUndo()) {
        return -1;
    }
    SStep& step = m_steps[--m_nApplied];
    // Closed, so that a second nibble typed after this step is redone starts a step of its own.
    step.bOpen = false;
    ExtendBaseline();
    Put(step.nAddress, step.before);
    return step.nAddress;
}

int CImageEdits::Redo() {
    if (!CanRedo()) {
        return -1;
    }
    const SStep& step = m_steps[m_nApplied++];
    ExtendBaseline();
    Put(step.nAddress, step.after);
    return step.nAddress;
}

int CImageEdits::UndoAddress() const {
    return CanUndo() ? m_steps[m_nApplied - 1].nAddress : -1;
}

int CImageEdits::RedoAddress() const {
    return CanRedo() ? m_steps[m_nApplied].nAddress : -1;
}

void CImageEdits::Put(int address, std::span<const uint8_t> bytes) {
    const auto end = static_cast<size_t>(address) + bytes.size();
    if (m_supplied.size() < end) {
        m_supplied.resize(end);
    }
    for (size_t i = 0; i < bytes.size(); ++i) {
        const size_t a = static_cast<size_t>(address) + i;
        m_programmer.SetImageByte(static_cast<int>(a), bytes[i]);
        const bool bChanged = m_putIn[a] != bytes[i];
        if (static_cast<int>(a) >= m_nPutInDataLen) {
            bChanged ? static_cast<void>(m_editedPastEnd.insert(static_cast<int>(a)))
                     : static_cast<void>(m_editedPastEnd.erase(static_cast<int>(a)));
        }
        // A byte typed is the user's; one brought back is as it was.
        m_supplied[a] = bChanged || (a < m_putInSupplied.size() && m_putInSupplied[a]);
    }
    UpdateDataLen();
}

bool CImageEdits::Edited(int address, uint8_t byte) const {
    return address >= 0 && static_cast<size_t>(address) < m_baseline.size() &&
           m_baseline[static_cast<size_t>(address)] != byte;
}

void CImageEdits::UpdateDataLen() {
    // One past a smaller chip chosen since waits there until a larger one comes back.
    const auto last = m_editedPastEnd.lower_bound(m_programmer.ImageSize());
    // With 100 bytes put in, edits at 120 and 300 and an image size of 256, the last edit that
    // counts is 120, and the length becomes 121. With no edit below the image size, the put-in
    // length stands.
    m_programmer.SetDataLen(last == m_editedPastEnd.begin()
                                ? m_nPutInDataLen
                                : std::max(m_nPutInDataLen, *std::prev(last) + 1));
}

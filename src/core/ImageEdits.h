// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <vector>

class CChipProgrammer;

// How a change joins the step before it: the two nibbles of a byte typed in
// hex are one step to undo.
enum class EEditJoin { Alone, FirstNibble, SecondNibble };

// The edits an editor makes to the programmer's image: the baseline they
// are drawn against (the image as the last file, read or save left it), the
// history to undo and redo, and the marks of the bytes a file or the chip
// gave, which every byte edited joins. The marks and the data length are
// measured against the image as it was put in whole, so undoing every edit
// gives its length back even past a save. The image's bytes and data length
// stay the programmer's: each change and each undo writes them there.
class CImageEdits {
public:
    explicit CImageEdits(CChipProgrammer& programmer);

    // The image the programmer holds now came whole from a file or the chip:
    // it is the baseline, `supplied` marks the bytes given, the history ends.
    void Restart(std::vector<bool> supplied);
    // The image as it is now is kept in a file: it becomes the baseline, and
    // the history stays, so undoing past here makes it modified again.
    void MarkClean();
    // True while the image differs, by its history, from the one last kept.
    bool Modified() const { return m_nApplied != m_nClean; }

    // Writes `bytes` from `address` as one step; false, and nothing changed,
    // when they are empty or would run past the chip's end.
    bool Change(int address, std::span<const uint8_t> bytes, EEditJoin eJoin = EEditJoin::Alone);
    bool CanUndo() const { return m_nApplied > 0; }
    bool CanRedo() const { return m_nApplied < m_steps.size(); }
    // Takes the last step back, or does the one taken back last again: the
    // first address it touched, or -1 when there is none.
    int Undo();
    int Redo();
    // The first address of the step Undo or Redo would take; -1 for none.
    int UndoAddress() const;
    int RedoAddress() const;

    // True where `byte`, shown at `address`, differs from the baseline.
    bool Edited(int address, uint8_t byte) const;
    // The bytes a file or the chip gave, and every byte edited since.
    const std::vector<bool>& Supplied() const { return m_supplied; }
    // The data length as the edits make it: the baseline's, or past the
    // last byte edited beyond it within the chip. For after a chip of
    // another size is chosen, or a write that took the data to the chip's.
    void UpdateDataLen();

private:
    struct SStep {
        int nAddress;
        std::vector<uint8_t> before;
        std::vector<uint8_t> after;
        bool bOpen;
    };

    int ChipSize() const;
    // The baselines reach as far as the largest chip chosen since: their
    // bytes there are unedited yet.
    void ExtendBaseline();
    void Put(int address, std::span<const uint8_t> bytes);

    CChipProgrammer& m_programmer;
    // The image as last kept, which edits are drawn against.
    std::vector<uint8_t> m_baseline;
    // The image as put in whole, its data length and marks.
    std::vector<uint8_t> m_putIn;
    int m_nPutInDataLen = 0;
    std::vector<bool> m_putInSupplied;
    std::vector<bool> m_supplied;
    // Addresses at or past the put-in data length that differ from it.
    std::set<int> m_editedPastEnd;
    std::vector<SStep> m_steps;
    // Steps done (the rest were undone), and the count when the image was
    // last kept; past the history's end once that point is cut away.
    size_t m_nApplied = 0;
    size_t m_nClean = 0;
};

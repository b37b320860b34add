// SPDX-License-Identifier: MIT
// The edits of an image: one step per change (the nibbles of a byte one),
// undo and redo, the point the image was kept at, the data length and the
// marks of bytes given, measured against the image as it was put in.
#include "core/ImageEdits.h"
#include "core/ChipProgrammer.h"
#include "support/SimulatedProgrammer.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

// A 24C02 whose image holds a 16-byte file of 0x11, put in as a file gives it.
struct SEditsFixture : SSimulatedProgrammer {
    SEditsFixture() {
        programmer->OpenData("file.bin", std::string(16, '\x11'), EImageFormat::Binary);
        edits = std::make_unique<CImageEdits>(*programmer);
        edits->Restart(programmer->SuppliedBytes());
    }

    uint8_t At(int address) const { return programmer->ImageBytes()[static_cast<size_t>(address)]; }

    std::unique_ptr<CImageEdits> edits;
};

const std::array<uint8_t, 1> kA2{0xA2};
const std::array<uint8_t, 1> kA5{0xA5};

TEST(ImageEditsTest, TheTwoNibblesOfAByteAreOneStepUnlessTheImageWasKeptBetween) {
    SEditsFixture f;
    ASSERT_TRUE(f.edits->Change(3, kA2, EEditJoin::FirstNibble));
    ASSERT_TRUE(f.edits->Change(3, kA5, EEditJoin::SecondNibble));
    EXPECT_EQ(f.At(3), 0xA5);
    EXPECT_EQ(f.edits->Undo(), 3);
    EXPECT_EQ(f.At(3), 0x11);
    EXPECT_FALSE(f.edits->CanUndo()) << "one step for the byte";
    EXPECT_FALSE(f.edits->Modified());
    EXPECT_EQ(f.edits->Redo(), 3);
    EXPECT_EQ(f.At(3), 0xA5);

    // Kept after the first nibble: undoing the second comes back to what was kept.
    ASSERT_TRUE(f.edits->Change(4, kA2, EEditJoin::FirstNibble));
    f.edits->MarkClean();
    ASSERT_TRUE(f.edits->Change(4, kA5, EEditJoin::SecondNibble));
    EXPECT_TRUE(f.edits->Modified());
    f.edits->Undo();
    EXPECT_EQ(f.At(4), 0xA2);
    EXPECT_FALSE(f.edits->Modified());
    EXPECT_FALSE(f.edits->Edited(4, f.At(4))) << "drawn against the image as kept";
    f.edits->Undo();
    EXPECT_TRUE(f.edits->Modified()) << "undone past the point kept";
    EXPECT_TRUE(f.edits->Edited(4, f.At(4)));
}

TEST(ImageEditsTest, AChangeAfterAnUndoCutsTheRedoAndAPointKeptThere) {
    SEditsFixture f;
    f.edits->Change(1, kA2);
    f.edits->MarkClean();
    f.edits->Undo();
    f.edits->Change(2, kA5);
    EXPECT_FALSE(f.edits->CanRedo());
    EXPECT_EQ(f.edits->RedoAddress(), -1);
    EXPECT_TRUE(f.edits->Modified());
    f.edits->Undo();
    EXPECT_TRUE(f.edits->Modified())
        << "the image kept had byte 1 changed, which no step brings back";
    EXPECT_EQ(f.edits->Undo(), -1);
}

TEST(ImageEditsTest, TheDataLengthAndTheMarksFollowEditsPastTheFilesEnd) {
    SEditsFixture f;
    ASSERT_EQ(f.programmer->DataLen(), 16);
    const std::vector<uint8_t> two{0x01, 0x02};
    ASSERT_TRUE(f.edits->Change(0x40, two));
    EXPECT_EQ(f.programmer->DataLen(), 0x42);
    EXPECT_TRUE(f.edits->Supplied()[0x41]);
    EXPECT_FALSE(f.edits->Supplied()[0x20]) << "padding stays padding";
    // The same bytes typed back over the last: the length ends where edits do.
    const std::array<uint8_t, 1> padding{0xFF};
    ASSERT_TRUE(f.edits->Change(0x41, padding));
    EXPECT_EQ(f.programmer->DataLen(), 0x41);
    EXPECT_FALSE(f.edits->Supplied()[0x41]);
    f.edits->Undo();
    f.edits->Undo();
    EXPECT_EQ(f.programmer->DataLen(), 16);
    EXPECT_FALSE(f.edits->Modified());
}

TEST(ImageEditsTest, RefusesChangesPastTheChipsEndAndRestartEndsTheHistory) {
    SEditsFixture f;
    const std::vector<uint8_t> two{0x01, 0x02};
    struct SCase {
        int nAddress;
        std::span<const uint8_t> bytes;
        bool bTaken;
    };
    for (const SCase& c : {SCase{255, two, false}, SCase{256, kA2, false}, SCase{-1, kA2, false},
                           SCase{0, {}, false}, SCase{254, two, true}}) {
        EXPECT_EQ(f.edits->Change(c.nAddress, c.bytes), c.bTaken) << c.nAddress;
    }
    EXPECT_EQ(f.At(255), 0x02);
    EXPECT_EQ(f.programmer->DataLen(), 256);
    f.edits->Restart(std::vector<bool>(256, true));
    EXPECT_FALSE(f.edits->CanUndo());
    EXPECT_FALSE(f.edits->Modified());
    EXPECT_FALSE(f.edits->Edited(255, f.At(255)));
}

TEST(ImageEditsTest, UndoOfAnEditOnALargerChipAfterTheImageWasKeptOnASmallerOne) {
    // A byte typed on a 2-Mbit chip, a smaller chip chosen, the image saved
    // (MarkClean), then Undo: the step's address lies past the baseline the
    // save took, which reaches only as far as the smaller chip's image.
    SEditsFixture f;
    f.programmer->SelectChip(*FindChipType("24CM02"));
    ASSERT_TRUE(f.edits->Change(0x30000, kA2));
    f.programmer->SelectChip(*FindChipType("24C02"));
    f.edits->UpdateDataLen();
    f.edits->MarkClean();
    ASSERT_TRUE(f.edits->CanUndo());
    EXPECT_EQ(f.edits->Undo(), 0x30000);
    // The larger chip again: the byte is as it was before the edit.
    f.programmer->SelectChip(*FindChipType("24CM02"));
    EXPECT_EQ(f.At(0x30000), 0xFF);
    EXPECT_EQ(f.edits->Redo(), 0x30000);
    EXPECT_EQ(f.At(0x30000), 0xA2);
}

TEST(ImageEditsTest, UndoingAnEditPastTheDataBeyondAPointKeptBringsTheLengthBack) {
    // 16 bytes of file, a byte typed at 0x40 makes 0x41; kept; undone: the
    // image is the file's again, and so should its data length be.
    SEditsFixture f;
    ASSERT_TRUE(f.edits->Change(0x40, kA2));
    ASSERT_EQ(f.programmer->DataLen(), 0x41);
    f.edits->MarkClean();
    f.edits->Undo();
    EXPECT_EQ(f.At(0x40), 0xFF);
    EXPECT_EQ(f.programmer->DataLen(), 16);
}

} // namespace

// SPDX-License-Identifier: MIT
#pragma once

#include "bus/Clock.h"
#include "bus/PortIo.h"
#include "bus/PortSession.h"
#include "core/ChipAccess.h"
#include "core/ChipDetect.h"
#include "core/ChipLink.h"
#include "core/ChipTypes.h"
#include "files/ImageFile.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Where the chip differs from what it should hold, and what a comparison is
// called in its messages (core/Messages.h).
struct SByteDifference;
enum class ECompareVerb;
enum class EStoppedRead;

inline constexpr int kImageSize = 65536;
// The image of the largest chips (the 2-Mbit ones); Image() shows its first kImageSize bytes.
inline constexpr int kLargestImageSize = 262144;
inline constexpr int kChipSize = 1024;
inline constexpr int kProgressSteps = 128;

// How the core reports back to whoever runs it (the window, the terminal).
class IOperationSink {
public:
    virtual ~IOperationSink();
    // Progress to position 0 of 0..kProgressSteps.
    virtual void ResetProgress() = 0;
    // Progress one step further.
    virtual void StepProgress() = 0;
    // A message for the user (UTF-8); returns once the user has seen it.
    virtual void ShowMessage(const std::string& text) = 0;
};

// The memory image, its two lengths, the last file path and the chip commands.
// It starts as a programmer for the AT24C08 on the parallel port, writing in
// 8-byte pages with a fixed wait; SelectChip and SetWritePolling change that.
// On a kernel I2C bus every chip polls: a fixed wait counted in port accesses
// means nothing there.
class CChipProgrammer {
public:
    using Image_t = std::array<uint8_t, kImageSize>;

    CChipProgrammer(IPortIo& port, IOperationSink& sink);
    // On whatever the session carries, measuring time on its clock.
    CChipProgrammer(IPortSession& session, IOperationSink& sink);

    // Moves to another port or bus, a parallel port with SDA released; the
    // image, lengths, path and chip stay.
    void Connect(IPortSession& session);

    // The chip on the cable and its address pins (A2 A1 A0 as 0-7; the pins
    // the chip uses for its block must be 0). Keeps the image and sets the
    // read length to the chip's size.
    void SelectChip(const SChipType& chip, int nAddressPins = 0);
    const SChipType& Chip() const { return *m_pChip; }
    int AddressPins() const { return m_nAddressPins; }
    // On: Write programs the chip in its own page size and polls for the end
    // of each write cycle. Other chips than the AT24C08 always do.
    void SetWritePolling(bool bPoll) {
        m_bPollWrites = bPoll;
        m_pAccess.reset();
    }
    // On: the verify that ends a write compares every byte written and lists
    // the differences as VerifyFile does, instead of stopping at the first.
    void SetListDifferences(bool bList) { m_bListDifferences = bList; }
    // The clock the polling measures its give-up time on (real time by default).
    void SetClock(IClock& clock) {
        m_pClock = &clock;
        m_pAccess.reset();
    }
    // Asked before each page a write (ProgramChip, ProgramImage) sends, and
    // while the verify after it reads. Once it answers true the write stops
    // after the page in progress, so the chip holds whole pages only, and the
    // message says which addresses it holds from this write. A signal handler's
    // flag is the usual answer: it is read on whatever transport the chip is.
    void SetStopRequest(std::function<bool()> stopRequested) {
        m_stopRequested = std::move(stopRequested);
    }
    // On: a write (ProgramChip, ProgramImage) first reads the whole chip and
    // programs only the pages whose bytes differ from the image, then
    // verifies the whole chip as always.
    void SetChangedPagesOnly(bool bChanged) { m_bChangedPagesOnly = bChanged; }
    // Set: a write first reads the whole chip (the one read the changed pages
    // use too) and hands its contents to `keep` before the first page, so
    // they can be kept as a backup; a write with no page to program hands
    // over nothing. An answer that is not empty stops the write with that
    // message, the chip untouched.
    void SetKeepOldContents(std::function<std::string(std::span<const uint8_t>)> keep) {
        m_keepOldContents = std::move(keep);
    }

    // Start-up: read length 1024, no path, SDA released (data register 0xFF).
    void Initialise();
    // Reads ReadLen() bytes from chip address 0 into the image, never more
    // than the chip holds.
    void ReadChip();
    // Reads the whole chip into the image, whatever length the last file had;
    // ReadLen() stays as it was.
    void ReadWholeChip();
    // Reads the bytes a write can change into `first` the address of the
    // first that is not 0xFF, or -1 when all are; the image stays. False
    // after a message, when the chip could not be read.
    bool CheckBlank(int& first);
    // Writes 0xFF over every byte a write can change, as a write of an image
    // of 0xFF does (changed pages only, backup and verify as set), and keeps
    // the image, its lengths and path as they were.
    void EraseChip();
    // Programs the image as kestrin-cli programs a file: its DataLen() bytes,
    // then 0xFF up to the chip's end, as ProgramEditedImage does with `given`
    // the bytes given; the image itself, its lengths and path stay as they were.
    void ProgramPaddedImage(const std::string& name, std::vector<bool> given);
    // Compares DataLen() bytes of the chip with the image; reports the first
    // difference. An image longer than the chip is refused before any bus traffic.
    void VerifyChip();
    // Compares the chip with the last load (OpenFile, OpenData or a write) at
    // exactly the addresses it gave a byte for, reading only those, and
    // returns how many bytes it compared. All differences go in one message
    // that lists the first 16 and counts the rest. A load that gives no byte,
    // or a byte past the chip's end, is refused before any bus traffic, and 0
    // returned.
    int VerifyFile();
    // The same comparison, every difference added to `differences` and none
    // shown: the caller words them. The same refusals, with their messages,
    // which speak of comparing.
    int CompareFile(std::vector<SByteDifference>& differences);
    // Compares DataLen() bytes of the chip with the image as VerifyChip does,
    // but reads them all and adds every difference to `differences`, showing
    // none. False after a message (the refusals and failures VerifyChip has).
    bool CompareImage(std::vector<SByteDifference>& differences);
    // The difference the last VerifyChip stopped at, in `difference`; false
    // when it found none (or found nothing to compare).
    bool VerifyDifference(SByteDifference& difference) const;
    // Changes one image byte, as an editor does: the data length grows to
    // cover it, within ImageSize(). The bytes past ImageSize() of a larger
    // chip chosen before are kept, so an undo there still lands; an address
    // past the largest chip's image changes nothing.
    void SetImageByte(int address, uint8_t value);
    // Sets the data length, as an editor's undo brings an older one back;
    // kept within 0 and the largest chip's image.
    void SetDataLen(int n) { m_nDataLen = std::clamp(n, 0, kLargestImageSize); }
    // Stores the path (Write reloads it), then loads the Intel HEX ("hex") or raw
    // binary ("bin") file, extension in any case, and sets both lengths. A file
    // that cannot be loaded changes nothing else and is reported through the sink.
    void OpenFile(const std::string& path, const std::string& ext);
    // Loads `bytes` (standard input, say) as Open File loads a file of that
    // format; `name` stands for them in messages. There is no file to reload:
    // ProgramImage writes what was loaded.
    void OpenData(const std::string& name, std::string_view bytes, EImageFormat format);
    // Saves image bytes 0 to DataLen() - 1 as Intel HEX or raw binary; a failure
    // is reported and leaves any existing file as it was.
    void SaveFile(const std::string& path, const std::string& ext);
    // Saves as SaveFile does, except that an Intel HEX file holds only the
    // bytes `given` marks (an image from a file with gaps keeps them); once
    // saved, the file is the one ProgramChip reloads and ReadChip reads the
    // length of, as if opened, and the image, which it holds, stays.
    void SaveFileAs(const std::string& path, const std::string& ext, std::vector<bool> given);

    // Reloads the file last opened (by Open File's rule), programs image bytes
    // 0 to the chip's size - 1 into the chip, then verifies the whole chip. A
    // file that gives no byte, or bytes past the chip's end, is refused before
    // any bus traffic. On a chip whose maker protected its top bytes
    // (SChipGeometry::nFactoryBytes) only those below are programmed: the
    // chip is read first, a file that gives a protected byte another value
    // than the chip holds is refused before any page, and the image takes
    // the chip's bytes there.
    void ProgramChip();
    // Programs the chip from the image as the last OpenFile or OpenData left
    // it, without reloading, then verifies; the same refusals as ProgramChip.
    void ProgramImage();
    // Programs image bytes 0 to the chip's size - 1 as they stand, an
    // editor's image, then verifies. `given` marks the bytes a file, the chip
    // or the user gave it; `name` stands for it in messages. The refusals are
    // ProgramImage's, for the bytes `given` marks, which become the last load.
    void ProgramEditedImage(const std::string& name, std::vector<bool> given);
    // One page write of image bytes a to a + 7 at chip address a, then the fixed
    // write-cycle wait: the parallel port's own write, done by its master. With
    // `requireAnswer`, a chip that does not acknowledge its device address gets
    // a STOP and nothing more, and the result is false; so it is on any other port.
    bool WritePage(int a, bool requireAnswer = false);

    const Image_t& Image() const { return m_pImage->low; }
    // The whole image as far as the chip reaches: Image()'s bytes, followed
    // on a chip larger than kImageSize by the rest of the chip's.
    std::span<const uint8_t> ImageBytes() const { return StoreBytes(*m_pImage); }
    // Counts the images put in whole (a load, a read, a write's reload):
    // a front end tells a new image from an edited one by it.
    uint64_t ImageGeneration() const { return m_nImageGeneration; }
    // How many bytes ImageBytes() holds: kImageSize, or the chip's size if larger.
    int ImageSize() const { return std::max(kImageSize, ChipSize()); }
    int DataLen() const { return m_nDataLen; }
    int ReadLen() const { return m_nReadLen; }
    const std::string& Path() const { return m_strPath; }
    // How many addresses the file last loaded (by OpenFile or ProgramChip) gave
    // a byte for; the data length can be larger (a HEX record of 0 bytes).
    int FileBytes() const { return m_nFileBytes; }
    // Which addresses the file last loaded gave a byte for, one entry per image byte.
    const std::vector<bool>& SuppliedBytes() const { return m_supplied; }
    // How many pages the last write programmed, of the pages the chip has in
    // the page size it wrote in (all of them, unless SetChangedPagesOnly).
    int PagesWritten() const { return m_nPagesWritten; }
    int PagesInWrite() const { return m_nPagesInWrite; }

    // On: a write whose pages lie in blocks the chip's block-protect bits
    // (an SPI chip's) protect clears those bits before its first page and
    // writes them back after its last. Off: such a write is refused before
    // its first page.
    void SetClearProtection(bool bClear) { m_bClearProtection = bClear; }
    // A Microwire chip's organisation: 8 or 16 bits a word, or 0 for the one
    // the chip shows (a part of one organisation has its own).
    void SetOrganisation(int nWordBits) {
        m_nChosenWordBits = nWordBits;
        m_nWordBits = ChosenWordBits(*m_pChip, nWordBits);
        m_pAccess.reset();
    }
    int ChosenOrganisation() const { return m_nChosenWordBits; }
    // The bits of the chip's words: 16 on a Microwire chip organised so, 8
    // on every other; 0 while the chip is still to show it.
    int WordBits() const { return m_nWordBits; }
    // On: the image, and so the files, hold each 16-bit word of a Microwire
    // chip low byte first, where the chip's own order is high byte first.
    // A backup keeps the chip's order whatever this says, and one is
    // refused as a file to load while this is on.
    void SetSwapBytes(bool bSwap) {
        m_bSwapBytes = bSwap;
        m_pAccess.reset();
    }
    bool SwapBytes() const { return m_bSwapBytes; }

    // Which chips answer on every bus this port carries, found without
    // writing a byte (see core/ChipDetect.h); the chip chosen stays.
    SDetection Detect();

    // The chip's block protection as the last command found it (or left it);
    // unknown on chips without any.
    const SChipProtection& Protection() const { return m_protection; }
    // The last write was refused for the chip's block protection.
    bool RefusedForProtection() const { return m_bProtectionRefused; }
    // The last write cleared the chip's block protection and set it back.
    bool ClearedProtection() const { return m_bProtectionCleared; }

private:
    // Image() and the bytes past it, one block of memory: files load into it
    // and chip reads fill it as one run of addresses.
    struct SImageStore {
        Image_t low;
        std::array<uint8_t, kLargestImageSize - kImageSize> high;
    };
    std::span<uint8_t> StoreBytes(SImageStore& store) const;
    std::span<const uint8_t> StoreBytes(const SImageStore& store) const;

    // The access to the chip as it is chosen now, made when first needed;
    // null, after a message saying the chip was not `action`, when the port
    // cannot carry the chip's family.
    IChipAccess* Access(const char* action);
    // Reads `n` bytes from chip address 0, each handed to `take` until it
    // returns false, freeing the bus first. False, after a message saying the
    // chip was not `action`, when the chip did not answer or the adapter failed.
    bool ReadFromStart(const char* action, int n, const std::function<bool(int, uint8_t)>& take);
    // The same read from chip address `first`, without freeing the bus first;
    // `take` gets each byte's chip address.
    bool ReadRange(IChipAccess& access, const char* action, int first, int n,
                   const std::function<bool(int, uint8_t)>& take);
    // Reads the chip at every address `which` marks and adds each byte that
    // differs from the image to `differences`, in address order. False after
    // a message, as ReadFromStart, saying the chip was not `action`. With
    // `pStopped` the stop request ends it too: then it returns true and sets *pStopped.
    bool CompareMarked(const char* action, const std::vector<bool>& which,
                       std::vector<SByteDifference>& differences, bool* pStopped = nullptr);
    // VerifyFile's and CompareFile's comparison, its refusals worded for `eVerb`.
    int CompareSupplied(ECompareVerb eVerb, std::vector<SByteDifference>& differences);
    // The verify that ends a write when it lists the differences; the stop
    // request ends it as it ends CompareChip(true).
    void VerifyWritten();
    // Keeps a successful load (image, lengths, what it gave), or reports why not.
    void Loaded(const std::string& name, SImageLoad load, std::unique_ptr<SImageStore> staging);
    // Refuses, with a message, a load that gives no byte or bytes past the chip.
    bool FitsChip(const std::string& name, const std::vector<bool>& supplied);
    // Whether `path` is to be refused as a file to load: a backup while bytes are swapped.
    bool IsSwappedBackup(const std::string& path) const;
    // Programs image bytes 0 to the chip's size - 1, then verifies.
    void WriteAndVerify();
    // The read before a write: takes the factory's bytes, hands the chip's
    // contents to the keeper and marks in `pages` (of `pageBytes` each) those
    // that differ from the image when only those are to be written. False
    // after a message.
    bool ReadBeforeWrite(int pageBytes, std::vector<bool>& pages);
    // The bytes the chip's maker protected, from `old` (what the chip holds)
    // into the image, so that the verify finds them; false after a message
    // when the last load gives one of them another byte.
    bool TakeFactoryBytes(std::span<const uint8_t> old);
    // True, after the message saying what the chip holds, when a stop was
    // requested before the page at chip address `a`.
    bool StopBeforePage(int a);
    // A read that the user may stop (not a write's own reads, which stop at
    // a page) looks at the stop request every kStopCheckBytes bytes: true
    // when it is to stop before byte `i`.
    static constexpr int kStopCheckBytes = 256;
    bool StopWithin(int i) const;
    // Writes and verifies `store` in the image's place, its bytes `given`
    // and named `name` in messages, then puts the image back as it was.
    void WriteFromStore(std::unique_ptr<SImageStore> store, std::vector<bool> given,
                        std::string name);
    // SaveFile's save (of the bytes `pGiven` marks, in a hex file, when not
    // null): false after its message.
    bool SaveTo(const std::string& path, const std::string& ext, const std::vector<bool>* pGiven);
    // Reads the first `n` bytes, each to `take`, with progress; a stop
    // request ends it with the message for `eWhat`. True when all were read.
    bool ReadStoppably(EStoppedRead eWhat, int n, const std::function<void(int, uint8_t)>& take);
    // ReadChip's and ReadWholeChip's read of the first `n` bytes.
    void ReadFirst(int n);
    // Compares DataLen() bytes of the chip with the image. After a write the
    // stop request ends it too.
    void CompareChip(bool bAfterWrite);
    // True when `result` says the access went well; else false after the
    // message saying the chip was not `action`, and why.
    bool Answered(IChipAccess& access, const char* action, const SAccessResult& result);
    // Starts a command on the chip (Recover); false after a message saying
    // the chip was not `action`. Keeps the protection it found.
    bool Begin(IChipAccess& access, const char* action);
    // Writes the pages `pages` marks, each awaiting its write cycle, first
    // minding the chip's block protection; false after a message.
    bool WritePages(IChipAccess& access, const std::vector<bool>& pages);
    bool WriteMarkedPages(IChipAccess& access, const std::vector<bool>& pages);
    // Before a write: no refusal or cleared protection of an earlier one counts.
    void ForgetLastWrite();
    // Whether the pages `pages` marks (of `pageBytes` each) reach into the
    // blocks the chip's protection, as the last command found it, covers.
    bool TouchesProtection(int pageBytes, const std::vector<bool>& pages) const;
    // True, after the message, when such a write is refused: the user gave
    // no leave to clear the protection.
    bool RefusedByProtection();
    int ChipSize() const { return m_pChip->geometry.nSize; }
    // The chip a loaded file is for, as the file layer names it in messages.
    SImageChip ImageChip() const { return {m_pChip->pszName, static_cast<size_t>(ChipSize())}; }

    std::unique_ptr<SImageStore> m_pImage = std::make_unique<SImageStore>();
    int m_nDataLen = 0;
    int m_nReadLen = kChipSize;
    int m_nFileBytes = 0;
    // Which addresses the last load gave a byte for, and its name for messages.
    std::vector<bool> m_supplied;
    // Where the last VerifyChip stopped, and the chip's byte there; -1 for nowhere.
    int m_nVerifyDifference = -1;
    uint8_t m_nVerifyChipByte = 0;
    std::string m_strLoadedName;
    std::string m_strPath;
    std::unique_ptr<CChipLink> m_pLink;
    std::unique_ptr<IChipAccess> m_pAccess;
    CMonotonicClock m_monotonic;
    IClock* m_pClock = &m_monotonic;
    const SChipType* m_pChip = &DefaultChipType();
    int m_nAddressPins = 0;
    bool m_bPollWrites = false;
    bool m_bListDifferences = false;
    bool m_bChangedPagesOnly = false;
    int m_nPagesWritten = 0;
    int m_nPagesInWrite = 0;
    bool m_bClearProtection = false;
    uint64_t m_nImageGeneration = 0;
    int m_nChosenWordBits = 0;
    int m_nWordBits = 8;
    bool m_bSwapBytes = false;
    bool m_bProtectionRefused = false;
    bool m_bProtectionCleared = false;
    SChipProtection m_protection;
    std::function<bool()> m_stopRequested;
    // What a write stopped halfway asks to do again: "write", or "erase" during EraseChip.
    const char* m_pszRetry = "write";
    std::function<std::string(std::span<const uint8_t>)> m_keepOldContents;
    IOperationSink& m_sink;
};

// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SChipType;
struct SChipProtection;

// The texts the core shows the user. A chip's addresses show in four hex
// digits, or in five on a chip past 64 KiB.

// An address where the chip holds another byte than it should.
struct SByteDifference {
    int nAddress = 0;
    uint8_t nChip = 0;
    uint8_t nExpected = 0;
};

// How many differences a list shows before it only counts the rest.
inline constexpr size_t kListedDifferences = 16;

// The chip differs from the file `name` at `differences` (in address order),
// `compared` bytes compared: a line for each of the first `listed`, then how
// many more.
std::string FileDifferencesMessage(const std::string& name, int compared,
                                   const std::vector<SByteDifference>& differences,
                                   size_t listed = kListedDifferences);

// The same for the verify that ends a write, which compared `compared` bytes.
std::string WrittenDifferencesMessage(int compared,
                                      const std::vector<SByteDifference>& differences);

// What a comparison of the chip with a file is called in its messages: a
// verify's, or a compare's, which lists every difference.
enum class ECompareVerb { Verify, Compare };

// "verified" or "compared": what the chip was not, when no comparison was made.
const char* ComparedWord(ECompareVerb eVerb);

// A file to verify against, or compare with, that gives no byte at all.
std::string VerifyWithoutDataMessage(ECompareVerb eVerb, const std::string& name);

// A file to verify against, or compare with, that gives bytes for addresses
// the chip does not have, the first of them at `firstAddress`.
std::string VerifyFileBeyondChipMessage(ECompareVerb eVerb, const std::string& name,
                                        int firstAddress, int chipSize);

// The first difference Verify found on a chip of `chipSize` bytes, as three lines.
std::string VerifyMismatchMessage(int address, uint8_t read, uint8_t expected, int chipSize);

// No chip answered, as `noAnswer` says (for example "no EEPROM answered (no
// acknowledge after the device address 0xA0)"), so the chip was not `action`
// (for example "read"); `advice` says what to check on this kind of bus.
std::string NoChipMessage(const std::string& action, const std::string& noAnswer,
                          const std::string& advice);

// The port offers nothing that carries the family `chip` belongs to, so the
// chip was not `action`; no byte went to the bus.
std::string ChipNotCarriedMessage(const std::string& action, const SChipType& chip);

// The adapter reported `failure` (what happened and what to do, without the
// final full stop) in the middle of a command.
std::string TransferFailedMessage(const std::string& action, const std::string& failure);
// The same in the middle of a write, after its pages before `written` were
// written: the chip holds this write's bytes at addresses 0 to `written` - 1.
std::string WriteFailedMessage(int written, int chipSize, const std::string& failure);

// Write was asked for before any file was opened.
std::string NoFileToWriteMessage();

// Write refused a file that gives bytes for addresses the chip does not have,
// the first of them at `firstAddress`.
std::string FileBeyondChipMessage(const std::string& path, int firstAddress, int chipSize);

// Write refused a file that gives no byte at all.
std::string FileWithoutDataMessage(const std::string& path);

// Write refused a file that gives the byte `given` to `address`, where the
// chip `chip` holds `held` in its bytes from `firstFactory` to its end, which
// its maker wrote and protected.
std::string FactoryBytesMessage(const std::string& path, int address, uint8_t given, uint8_t held,
                                const std::string& chip, int firstFactory, int chipSize);

// "0x0080-0x00FF": addresses as a chip of `chipSize` bytes shows them.
std::string AddressRangeText(int first, int last, int chipSize);
// "0x0080", as AddressRangeText shows each end.
std::string ChipAddressText(int address, int chipSize);

// Verify refused an image longer than the chip.
std::string VerifyBeyondChipMessage(int dataLen, int chipSize);

// A byte as messages show it: "0xA0".
std::string ByteText(int value);

// "1 byte", "1,024 bytes": a count of bytes as messages show it.
std::string ByteCountText(int n);

// Polling gave up: the chip (of `chipSize` bytes) never ended the write cycle
// of the page (`unit`: or the word) at `address`.
// `busy` says how the chip showed it was still busy.
std::string WriteCycleTimeoutMessage(int address, int chipSize,
                                     const std::string& busy = "it never acknowledged again",
                                     const char* unit = "page");

// The refusal to write `name`, a backup of a Microwire chip read with words
// of `nBackupBits`, to the chip organised by `nWordBits`.
std::string BackupOrganisationMessage(const std::string& name, int nBackupBits, int nWordBits);

// A write refused before its first page: the block-protect bits in the
// chip's status register `status` protect `from` to the chip's end, and the
// write would program pages there (`bChangedOnly`: change bytes there).
std::string ProtectedWriteMessage(int from, int chipSize, uint8_t status, bool bChangedOnly);
// Where the block protection could not be changed: cleared before the first
// page, or set back after the last, once the pages were written or after one
// of them failed.
enum class EProtectionStep { Clearing, RestoringAfterWrite, RestoringAfterFailure };
// The block protection could not be changed at `step`; `failure` says why.
std::string ProtectionKeptMessage(EProtectionStep step, const std::string& failure);
// "BP1 BP0 = 1 0" for the status register `status`.
std::string BlockProtectBitsText(uint8_t status);
// The chip's block protection in words: "BP1 BP0 = 1 0, protecting
// 0x4000-0x7FFF"; "no block protection" for none.
std::string ProtectionText(const SChipProtection& protection, int chipSize);

// A write stopped on request before its page at `written`: the chip holds
// this write's bytes at addresses 0 to `written` - 1 only.
// `retry` what to do again: "write" it, or "erase" it.
std::string InterruptedWriteMessage(int written, int chipSize, const char* retry = "write");

// A write stopped on request after its last page, while its verify read.
std::string InterruptedVerifyMessage(int chipSize);
// A read, blank check or verify the user stopped after `done` bytes of a
// chip of `chipSize`: what is known, and that nothing was concluded.
enum class EStoppedRead { Read, BlankCheck, Verify };
std::string StoppedReadMessage(EStoppedRead eWhat, int done, int chipSize);
// A compare with the image the user stopped.
std::string StoppedCompareMessage();

// The refusal to load the backup at `path` with byte swapping on.
std::string SwappedBackupMessage(const std::string& path);

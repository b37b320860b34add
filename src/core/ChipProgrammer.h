// SPDX-License-Identifier: MIT
#pragma once

#include "bus/LptI2cBus.h"
#include "bus/PortIo.h"

#include <array>
#include <cstdint>
#include <string>

inline constexpr int kImageSize = 65536;
inline constexpr int kChipSize = 1024;
inline constexpr int kPageSize = 8;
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
class CChipProgrammer {
public:
    using Image_t = std::array<uint8_t, kImageSize>;

    CChipProgrammer(IPortIo& port, IOperationSink& sink);

    // Start-up: read length 1024, no path, SDA released (data register 0xFF).
    void Initialise();
    // Reads ReadLen() bytes from chip address 0 into the image.
    void ReadChip();
    // Compares DataLen() bytes of the chip with the image; reports the first difference.
    void VerifyChip();
    // Stores the path (Write reloads it), then loads the Intel HEX ("hex") or raw
    // binary ("bin") file, extension in any case, and sets both lengths. A file
    // that cannot be loaded changes nothing else and is reported through the sink.
    void OpenFile(const std::string& path, const std::string& ext);
    // Saves image bytes 0 to DataLen() - 1 as Intel HEX or raw binary; a failure
    // is reported and leaves any existing file as it was.
    void SaveFile(const std::string& path, const std::string& ext);

    // Reloads the file last opened (by Open File's rule), programs image bytes
    // 0-1023 into the chip in 8-byte pages, then verifies the whole chip.
    void ProgramChip();
    // One page write of image bytes a to a + 7 at chip address a, then the fixed
    // write-cycle wait. With `requireAnswer`, a chip that does not acknowledge
    // its device address gets a STOP and nothing more, and the result is false.
    bool WritePage(int a, bool requireAnswer = false);

    const Image_t& Image() const { return m_image; }
    int DataLen() const { return m_nDataLen; }
    int ReadLen() const { return m_nReadLen; }
    const std::string& Path() const { return m_strPath; }

private:
    // Sends BusReset, START, 0xA0, 0x00, repeated START, 0xA1. Returns which
    // byte the chip did not acknowledge, or nothing when it answered all three.
    std::string SendReadHeader();

    Image_t m_image;
    int m_nDataLen = 0;
    int m_nReadLen = kChipSize;
    std::string m_strPath;
    CLptI2cBus m_bus;
    IOperationSink& m_sink;
};

// SPDX-License-Identifier: MIT
#include "core/ChipProgrammer.h"
#include "core/Messages.h"
#include "files/Backups.h"
#include "files/ImageFile.h"

#include <algorithm>
#include <memory>
#include <utility>

void CChipProgrammer::OpenFile(const std::string& path, const std::string& ext) {
    // Stored before anything can fail: Write reloads this file, and refuses it
    // again with the same words while it cannot be loaded.
    m_strPath = path;
    if (IsSwappedBackup(path)) {
        m_sink.ShowMessage(SwappedBackupMessage(path));
        return;
    }
    // The image changes only once the whole file has loaded.
    auto staging = std::make_unique<SImageStore>(*m_pImage);
    SImageLoad load = LoadImageFile(path, ext, StoreBytes(*staging), ImageChip());
    Loaded(path, std::move(load), std::move(staging));
}

bool CChipProgrammer::IsSwappedBackup(const std::string& path) const {
    // A backup holds the chip's own byte order: swapped, it would go back the wrong way round.
    const size_t slash = path.rfind('/');
    return m_bSwapBytes &&
           ParseBackupName(slash == std::string::npos ? path : path.substr(slash + 1));
}

void CChipProgrammer::OpenData(const std::string& name, std::string_view bytes,
                               EImageFormat format) {
    m_strPath.clear();
    auto staging = std::make_unique<SImageStore>(*m_pImage);
    SImageLoad load = LoadImageBytes(name, bytes, format, StoreBytes(*staging), ImageChip());
    Loaded(name, std::move(load), std::move(staging));
}

void CChipProgrammer::Loaded(const std::string& name, SImageLoad load,
                             std::unique_ptr<SImageStore> staging) {
    if (!load.Ok()) {
        m_sink.ShowMessage(load.strMessage);
        return;
    }
    m_pImage = std::move(staging);
    ++m_nImageGeneration;
    m_nFileBytes = load.SuppliedBelow(ImageSize());
    m_supplied = std::move(load.supplied);
    m_strLoadedName = name;
    m_nDataLen = load.nDataLen;
    m_nReadLen = load.nDataLen;
}

void CChipProgrammer::SaveFile(const std::string& path, const std::string& ext) {
    SaveTo(path, ext, nullptr);
}

bool CChipProgrammer::SaveTo(const std::string& path, const std::string& ext,
                             const std::vector<bool>* pGiven) {
    const int n = std::clamp(m_nDataLen, 0, ImageSize());
    const std::span<const uint8_t> bytes = ImageBytes().first(static_cast<size_t>(n));
    const std::string error = pGiven != nullptr ? SaveImageFile(path, ext, bytes, *pGiven)
                                                : SaveImageFile(path, ext, bytes);
    if (!error.empty()) {
        m_sink.ShowMessage(error);
        return false;
    }
    return true;
}

void CChipProgrammer::SaveFileAs(const std::string& path, const std::string& ext,
                                 std::vector<bool> given) {
    const int n = std::clamp(m_nDataLen, 0, ImageSize());
    given.resize(static_cast<size_t>(n));
    if (!SaveTo(path, ext, &given)) {
        return;
    }
    // What a reload of the file would mark: a binary file gives every byte.
    if (FormatOfExtension(ext) != EImageFormat::Hex) {
        given.assign(static_cast<size_t>(n), true);
    }
    m_strPath = path;
    m_strLoadedName = path;
    m_nFileBytes = static_cast<int>(std::count(given.begin(), given.end(), true));
    m_supplied = std::move(given);
    m_nReadLen = n;
}

// SPDX-License-Identifier: MIT
#include "core/ChipProgrammer.h"
#include "files/ImageFile.h"

#include <algorithm>
#include <memory>

void CChipProgrammer::OpenFile(const std::string& path, const std::string& ext) {
    // Stored before anything can fail: Write reloads this file, and refuses it
    // again with the same words while it cannot be loaded.
    m_strPath = path;
    // The image changes only once the whole file has loaded.
    auto staging = std::make_unique<Image_t>(m_image);
    Loaded(path, LoadImageFile(path, ext, *staging, ImageChip()), *staging);
}

void CChipProgrammer::OpenData(const std::string& name, std::string_view bytes,
                               EImageFormat format) {
    m_strPath.clear();
    auto staging = std::make_unique<Image_t>(m_image);
    Loaded(name, LoadImageBytes(name, bytes, format, *staging, ImageChip()), *staging);
}

void CChipProgrammer::Loaded(const std::string& name, SImageLoad load, const Image_t& staging) {
    if (!load.Ok()) {
        m_sink.ShowMessage(load.strMessage);
        return;
    }
    m_image = staging;
    m_nFileBytes = load.SuppliedBelow(kImageSize);
    m_supplied = std::move(load.supplied);
    m_strLoadedName = name;
    m_nDataLen = load.nDataLen;
    m_nReadLen = load.nDataLen;
}

void CChipProgrammer::SaveFile(const std::string& path, const std::string& ext) {
    const int n = std::clamp(m_nDataLen, 0, kImageSize);
    const std::string error = SaveImageFile(path, ext, std::span(m_image.data(), n));
    if (!error.empty()) {
        m_sink.ShowMessage(error);
    }
}

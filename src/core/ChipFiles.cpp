// SPDX-License-Identifier: MIT
#include "core/ChipProgrammer.h"
#include "files/FileMessages.h"
#include "files/ImageFile.h"

#include <algorithm>
#include <memory>

void CChipProgrammer::OpenFile(const std::string& path, const std::string& ext) {
    // Stored before anything can fail: Write reloads this file, by its content
    // when the extension is neither hex nor bin.
    m_strPath = path;
    if (FormatOfExtension(ext) == EImageFormat::Other) {
        m_sink.ShowMessage(OpenExtensionMessage(path, ext));
        return;
    }
    // The image changes only once the whole file has loaded.
    auto staging = std::make_unique<Image_t>(m_image);
    const SImageLoad load = LoadImageFile(path, ext, *staging);
    if (!load.bOk) {
        m_sink.ShowMessage(load.strMessage);
        return;
    }
    m_image = *staging;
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

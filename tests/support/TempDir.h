// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A fresh folder under the system's temporary folder, removed with all it holds.
class CTempDir {
public:
    CTempDir() {
        // mkdtemp overwrites the six X characters in place, so the path has to be a writable
        // string of its own. If the call fails, the constructor throws and the destructor never
        // runs, so there is no half-made folder to remove.
        std::string path =
            (std::filesystem::temp_directory_path() / "kestrin-test-XXXXXX").string();
        if (mkdtemp(path.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary folder in " + path);
        }
        m_strRoot = path;
    }
    ~CTempDir() {
        // The overload with an error code reports a failed removal instead of throwing; an
        // exception leaving a destructor would end the whole test program.
        std::error_code ignored;
        std::filesystem::remove_all(m_strRoot, ignored);
    }
    // Two objects with one root would both remove it, the first while the second still needs it.
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    const std::string& Root() const { return m_strRoot; }
    std::string Path(const std::string& name) const { return m_strRoot + "/" + name; }

    // The names in the folder (not below it), sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_strRoot)) {
            names.push_back(entry.path().filename().string());
        }
        // directory_iterator gives entries in no fixed order, so tests can compare whole lists
        // only after sorting.
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string m_strRoot;
};

inline void WriteBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    WriteBytes(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened throws, so an empty result is not mistaken for a missing file.
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<uint8_t> ReadByteVector(const std::string& path) {
    const std::string bytes = ReadBytes(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

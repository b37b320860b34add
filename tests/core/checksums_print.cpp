// SPDX-License-Identifier: MIT
// Prints the window's checksum text for each file named, as the data of an
// image on a chip of CHIP_SIZE bytes, for checksums_match_python.py to
// compare with Python's zlib and hashlib:
//   checksums_print CHIP_SIZE FILE...
// Each file gives a line with its path, then the text's lines.
#include "core/ImageChecksums.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: checksums_print CHIP_SIZE FILE...\n";
        return 2;
    }
    const int chipSize = std::atoi(argv[1]);
    for (int i = 2; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        if (!file) {
            std::cerr << "checksums_print: cannot open " << argv[i] << "\n";
            return 1;
        }
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                         std::istreambuf_iterator<char>()};
        std::cout << argv[i] << "\n"
                  << ChecksumText(bytes, static_cast<int>(bytes.size()), chipSize, std::nullopt)
                  << "\n";
    }
    return 0;
}

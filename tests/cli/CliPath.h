// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>

// kestrin-cli of the same build, found from where the test program is
// (KESTRIN_CLI_RELATIVE, from its folder): a path built into the program
// would differ from clone to clone, and so would its compile, which the
// compile cache could then never share. Worked out before main(), so a
// forked child only reads it.
inline const std::string g_strKestrinCli =
    (std::filesystem::read_symlink("/proc/self/exe").parent_path() / KESTRIN_CLI_RELATIVE)
        .lexically_normal()
        .string();

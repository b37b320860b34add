// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// The two halves of a path, as the text says them (no link is followed).

// The folder part: "." for a bare name, "/" for a name in the root.
std::string FolderOf(const std::string& path);

// The last name in the path.
std::string NameOf(const std::string& path);

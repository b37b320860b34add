// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// The front ends (kestrin-cli, kestrin) call this in main() right after
// FillClosedStandardStreams (which opens nothing but /dev/null), before any
// file, window or thread is opened, and before the Qt application object
// exists (Qt refuses to run setuid).
//
// When the program holds more rights than the user who started it (installed
// setuid root, or with file capabilities such as cap_sys_rawio), it takes the
// direct I/O permission if the arguments ask for --port=direct, then drops
// back to the user's own IDs with no capabilities for the rest of the run. The
// port permission survives that. A user who is root anyway stays root, and a
// program without extra rights is left as it is.
//
// Returns false, with the reason in `error`, when the rights could not be
// dropped; the program must then exit without doing anything else.
bool DropExtraPrivileges(int argc, char* argv[], std::string& error);

#pragma once

#include "port/PortOptions.h"

#include <string>
#include <vector>

// What the window's command line asks for: the port options shared with the
// terminal front end, --help and --version. Nothing else is accepted.
struct SCommandLine {
    enum class EAction { Run, Help, Version };
    EAction action = EAction::Run;
    SPortOptions port;
};

// Parses the arguments after the program name. False, with a message for the
// user in `error`, when one of them is not understood.
bool ParseCommandLine(const std::vector<std::string>& args, SCommandLine& commandLine,
                      std::string& error);

// The text --help prints.
std::string CommandLineHelp();

// The text --version prints: product name and version.
std::string VersionText();

// SPDX-License-Identifier: MIT
#pragma once

#include "port/PortOptions.h"

#include <string>
#include <vector>

// What kestrin-cli was asked to do.
struct SCliArguments {
    enum class EAction { Help, Version, Read, Write, Verify };
    EAction action = EAction::Help;
    SPortOptions port;
    std::string file;
};

// Parses the arguments after the program name. Returns false and says why in
// `error` when they do not make a valid command line.
bool ParseCliArguments(const std::vector<std::string>& args, SCliArguments& out,
                       std::string& error);

// The --help text.
std::string CliUsage();

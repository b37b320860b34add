// SPDX-License-Identifier: MIT
#pragma once

#include "core/ChipTypes.h"
#include "port/ProgramOptions.h"

#include <string>
#include <vector>

// What the window's command line asks for: the options shared with the
// terminal front end but --format. Qt's own options are taken out by
// QApplication before these are parsed.
struct SCommandLine {
    enum class EAction { Run, Help, Version };
    EAction eAction = EAction::Run;
    SPortOptions port;
    // A port option was given: the user chose the port, so no other is offered
    // when it fails to open.
    bool bPortChosen = false;
    // The chip for this run only (null: the one remembered), and its pins.
    const SChipType* pChip = nullptr;
    int nAddressPins = 0;
};

// Parses the arguments after the program name. False, with a message for the
// user in `error`, when one of them is not understood.
bool ParseCommandLine(const std::vector<std::string>& args, SCommandLine& commandLine,
                      std::string& error);

// Help or Version when the arguments hold --help or --version (the last of
// them wins, as in ParseCommandLine), else Run. Looked at before Qt starts, so
// both work without a display and beside Qt's options.
SCommandLine::EAction InformationAction(const std::vector<std::string>& args);

// The text --help prints.
std::string CommandLineHelp();

// The text --version prints: product name and version.
std::string VersionText();

// False when Qt would find no display to open the window on, and abort: no
// platform named (-platform NAME or QT_QPA_PLATFORM) and no display given
// (DISPLAY, WAYLAND_DISPLAY, or X11's -display NAME).
bool DisplayGiven(const std::vector<std::string>& args);

// What kestrin says then, in one line.
std::string NoDisplayMessage();

// What kestrin says when a Qt option that takes a value (-style, -platform)
// has none: it comes last, which Qt passes on to kestrin's parser, or an
// option follows, which Qt would take as the value; empty otherwise.
std::string MissingQtValueMessage(const std::vector<std::string>& args);

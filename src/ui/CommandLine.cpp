// SPDX-License-Identifier: MIT
#include "ui/CommandLine.h"

#include <cstdlib>

// Turns the window program's arguments into an SCommandLine, and holds the checks and texts used
// around that. ParseCommandLine hands the list to the shared option parser, copies the outcome
// over and looks up the chip. InformationAction, DisplayGiven and MissingQtValueMessage scan the
// raw arguments themselves, so they need no parsed result and can run before it. ParseCommandLine
// fills commandLine step by step: after a false return it may be partly written and should not be
// used. The text functions return their strings and leave the printing to the caller.
bool ParseCommandLine(const std::vector<std::string>& args, SCommandLine& commandLine,
                      std::string& error) {
    SProgramOptions options;
    if (!ParseProgramOptions(args, EProgram::Window, options, error)) {
        return false;
    }
    // Help is tested before Version, so options with both flags set give Help; with neither set
    // the window runs.
    commandLine.eAction = options.bHelp      ? SCommandLine::EAction::Help
                          : options.bVersion ? SCommandLine::EAction::Version
                                             : SCommandLine::EAction::Run;
    commandLine.port = options.port;
    commandLine.bPortChosen = options.bPortGiven;
    // A chip name or address pins alone are enough to need a lookup. With neither, pChip stays as
    // the caller passed it, null by default.
    if (!options.strChip.empty() || options.bAddressGiven) {
        // The pins go in as an optional so that pins given as 0 can be told from pins not given.
        commandLine.pChip = ChooseChipType(
            options.strChip,
            options.bAddressGiven ? std::optional(options.nAddressPins) : std::nullopt, error);
        // The null test has to come first, because the speed check dereferences the chip. The
        // speed is checked here just for a chip picked by these arguments.
        if (commandLine.pChip == nullptr ||
            !ChipTakesSpeed(*commandLine.pChip, options.port.nSpeedKhz, error)) {
            return false;
        }
    }
    commandLine.nAddressPins = options.nAddressPins;
    return true;
}

// Goes through the whole list instead of stopping at the first match, so a later option replaces
// an earlier one: "--help -V" gives Version. Other arguments are passed over without an error.
SCommandLine::EAction InformationAction(const std::vector<std::string>& args) {
    SCommandLine::EAction action = SCommandLine::EAction::Run;
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            action = SCommandLine::EAction::Help;
        } else if (arg == "--version" || arg == "-V") {
            action = SCommandLine::EAction::Version;
        }
    }
    return action;
}

std::string CommandLineHelp() {
    // The first literal is made a std::string because two plain literals cannot be added with +.
    return std::string("Usage: kestrin [OPTION]... [QT-OPTION]...\n"
                       "Opens the 24Cxx EEPROM programmer window.\n"
                       "\n") +
           kPortOptionsHelp +
           "  --allow-system-bus     Write, Read and Verify without asking first on an I2C\n"
           "                         bus that also carries the computer's memory-module or\n"
           "                         monitor EEPROMs (a PC's SMBus, a graphics card's display\n"
           "                         channel); without it the window asks before a Write\n"
           "                         there, and before a Read or Verify that writes the\n"
           "                         chip's address\n" +
           kTransferOptionHelp + kSpeedOptionHelp + kChipOptionsHelp +
           "  -h, --help             show this help and exit\n"
           "  -V, --version          show the version and exit\n"
           "\n"
           "Qt's standard options work too, such as -style NAME or -platform NAME.\n"
           "Without a port option, the port chosen last in the window's Port menu is opened\n"
           "(at first /dev/parport0); when it fails to open, a CH341A attached or the\n"
           "simulated chip is offered.\n";
}

std::string VersionText() {
    // The literals are joined by the compiler, so both macros must expand to string literals.
    return KESTRIN_PRODUCT " " KESTRIN_VERSION "\n";
}

namespace {

// A variable that exists but is empty counts as not set, so "DISPLAY=" is the same as no DISPLAY.
bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// A Qt option as Qt reads it: with one dash or two.
std::string QtOption(const std::string& arg) {
    return arg.starts_with("--") ? arg.substr(1) : arg;
}

// The value of the last Qt option `option` that has one; empty for none.
std::string LastQtValue(const std::vector<std::string>& args, const std::string& option) {
    std::string value;
    // Written as i + 1 < size() because size() - 1 would wrap round for an empty list. An option
    // in last place has no value and is passed over: "-platform xcb -platform" still gives "xcb".
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (QtOption(args[i]) == option) {
            value = args[i + 1];
        }
    }
    return value;
}

} // namespace

bool DisplayGiven(const std::vector<std::string>& args) {
    // This looks at names alone and opens no connection, so true does not promise that the display
    // works.
    if (IsSet("QT_QPA_PLATFORM") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY")) {
        return true;
    }
    return !LastQtValue(args, "-platform").empty() || !LastQtValue(args, "-display").empty();
}

std::string NoDisplayMessage() {
    return "kestrin: there is no display to open the window on (neither DISPLAY nor "
           "WAYLAND_DISPLAY is set). Start kestrin inside a desktop session, or use "
           "kestrin-cli, which needs no display (kestrin-cli --help lists its commands).\n";
}

std::string MissingQtValueMessage(const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        // Qt takes whatever follows as the value, kestrin's own options too.
        const bool bMissing = i + 1 == args.size() || args[i + 1].starts_with("-");
        const std::string option = QtOption(args[i]);
        // The first option without a value decides the message: "-style -platform" reports -style.
        if (bMissing && option == "-style") {
            return "kestrin: -style needs a style's name, such as -style Fusion.\n";
        }
        if (bMissing && option == "-platform") {
            return "kestrin: -platform needs a platform's name, such as -platform xcb.\n";
        }
    }
    return "";
}

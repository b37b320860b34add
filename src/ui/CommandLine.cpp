// SPDX-License-Identifier: MIT
#include "ui/CommandLine.h"

#include <cstdlib>

bool ParseCommandLine(const std::vector<std::string>& args, SCommandLine& commandLine,
                      std::string& error) {
    SProgramOptions options;
    if (!ParseProgramOptions(args, EProgram::Window, options, error)) {
        return false;
    }
    commandLine.eAction = options.bHelp      ? SCommandLine::EAction::Help
                          : options.bVersion ? SCommandLine::EAction::Version
                                             : SCommandLine::EAction::Run;
    commandLine.port = options.port;
    commandLine.bPortChosen = options.bPortGiven;
    if (!options.strChip.empty() || options.bAddressGiven) {
        commandLine.pChip = ChooseChipType(
            options.strChip,
            options.bAddressGiven ? std::optional(options.nAddressPins) : std::nullopt, error);
        if (commandLine.pChip == nullptr) {
            return false;
        }
    }
    commandLine.nAddressPins = options.nAddressPins;
    return true;
}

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
    return KESTRIN_PRODUCT " " KESTRIN_VERSION "\n";
}

namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

} // namespace

bool DisplayGiven(const std::vector<std::string>& args) {
    if (IsSet("QT_QPA_PLATFORM") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY")) {
        return true;
    }
    // Qt takes its options with one dash or two, each followed by its value.
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        const std::string option = args[i].starts_with("--") ? args[i].substr(1) : args[i];
        if (option == "-platform" || option == "-display") {
            return true;
        }
    }
    return false;
}

std::string NoDisplayMessage() {
    return "kestrin: there is no display to open the window on (neither DISPLAY nor "
           "WAYLAND_DISPLAY is set). Start kestrin inside a desktop session, or use "
           "kestrin-cli, which needs no display (kestrin-cli --help lists its commands).\n";
}

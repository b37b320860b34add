// SPDX-License-Identifier: MIT
#include "ui/CommandLine.h"

bool ParseCommandLine(const std::vector<std::string>& args, SCommandLine& commandLine,
                      std::string& error) {
    SProgramOptions options;
    if (!ParseProgramOptions(args, EProgram::Window, options, error)) {
        return false;
    }
    commandLine.action = options.bHelp      ? SCommandLine::EAction::Help
                         : options.bVersion ? SCommandLine::EAction::Version
                                            : SCommandLine::EAction::Run;
    commandLine.port = options.port;
    commandLine.portChosen = options.bPortGiven;
    if (!options.strChip.empty() || options.bAddressGiven) {
        commandLine.pChip = ChooseChipType(options.strChip, options.nAddressPins, error);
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
           kPortOptionsHelp + kChipOptionsHelp +
           "  -h, --help             show this help and exit\n"
           "  -V, --version          show the version and exit\n"
           "\n"
           "Qt's standard options work too, such as -style NAME or -platform NAME.\n"
           "Without a port option, the port chosen last in the window's Port menu is opened\n"
           "(at first /dev/parport0); when it fails to open, the simulated chip is offered.\n";
}

std::string VersionText() {
    return KESTRIN_PRODUCT " " KESTRIN_VERSION "\n";
}

// SPDX-License-Identifier: MIT
#include "ui/CommandLine.h"

bool ParseCommandLine(const std::vector<std::string>& args, SCommandLine& commandLine,
                      std::string& error) {
    for (const std::string& arg : args) {
        if (arg == "--help") {
            commandLine.action = SCommandLine::EAction::Help;
            continue;
        }
        if (arg == "--version") {
            commandLine.action = SCommandLine::EAction::Version;
            continue;
        }
        switch (ParsePortOption(arg, commandLine.port, error)) {
        case EPortOption::Applied:
            commandLine.portChosen = true;
            continue;
        case EPortOption::Invalid:
            return false;
        case EPortOption::NotPortOption:
            error = "'" + arg + "' is not an option of kestrin; kestrin --help lists them.";
            return false;
        }
    }
    return true;
}

SCommandLine::EAction InformationAction(const std::vector<std::string>& args) {
    SCommandLine::EAction action = SCommandLine::EAction::Run;
    for (const std::string& arg : args) {
        if (arg == "--help") {
            action = SCommandLine::EAction::Help;
        } else if (arg == "--version") {
            action = SCommandLine::EAction::Version;
        }
    }
    return action;
}

std::string CommandLineHelp() {
    return std::string("Usage: kestrin [OPTION]... [QT-OPTION]...\n"
                       "Opens the AT24C08 EEPROM programmer window.\n"
                       "\n") +
           kPortOptionsHelp +
           "  --help                 show this help and exit\n"
           "  --version              show the version and exit\n"
           "\n"
           "Qt's standard options work too, such as -style NAME or -platform NAME.\n"
           "Without a port option, a port that fails to open offers the simulated chip.\n";
}

std::string VersionText() {
    return KESTRIN_PRODUCT " " KESTRIN_VERSION "\n";
}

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

std::string CommandLineHelp() {
    return std::string("Usage: kestrin [OPTION]...\n"
                       "Opens the AT24C08 EEPROM programmer window.\n"
                       "\n") +
           kPortOptionsHelp +
           "  --help                 show this help and exit\n"
           "  --version              show the version and exit\n";
}

std::string VersionText() {
    return KESTRIN_PRODUCT " " KESTRIN_VERSION "\n";
}

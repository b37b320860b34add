// SPDX-License-Identifier: MIT
#include "ui/CommandLine.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QStringList>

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

// A Qt option as Qt reads it: with one dash or two.
std::string QtOption(const std::string& arg) {
    return arg.starts_with("--") ? arg.substr(1) : arg;
}

// The value of the last Qt option `option` that has one; empty for none.
std::string LastQtValue(const std::vector<std::string>& args, const std::string& option) {
    std::string value;
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (QtOption(args[i]) == option) {
            value = args[i + 1];
        }
    }
    return value;
}

// The folders Qt looks for platform plugins in, as it looks.
QStringList PlatformPluginFolders(const std::vector<std::string>& args) {
    QStringList folders;
    if (const std::string given = LastQtValue(args, "-platformpluginpath"); !given.empty()) {
        folders << QString::fromStdString(given);
    }
    const auto listed = [](const char* variable) {
        return qEnvironmentVariable(variable).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    };
    folders << listed("QT_QPA_PLATFORM_PLUGIN_PATH");
    for (const QString& folder : listed("QT_PLUGIN_PATH")) {
        folders << folder + QStringLiteral("/platforms");
    }
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
    return folders;
}

// The names the platform plugins in `folders` answer to, read from their
// metadata without loading them.
QStringList InstalledPlatforms(const QStringList& folders) {
    QStringList names;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QString& file : dir.entryList(QDir::Files)) {
            const QJsonObject meta = QPluginLoader(dir.filePath(file)).metaData();
            for (const auto key : meta.value(QStringLiteral("MetaData"))
                                      .toObject()
                                      .value(QStringLiteral("Keys"))
                                      .toArray()) {
                if (!names.contains(key.toString(), Qt::CaseInsensitive)) {
                    names << key.toString();
                }
            }
        }
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

} // namespace

bool DisplayGiven(const std::vector<std::string>& args) {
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

std::string MissingPlatformMessage(const std::vector<std::string>& args) {
    std::string named = LastQtValue(args, "-platform");
    const char* where = "-platform";
    if (named.empty()) {
        named = qEnvironmentVariable("QT_QPA_PLATFORM").toStdString();
        where = "QT_QPA_PLATFORM";
    }
    if (named.empty()) {
        return "";
    }
    const QStringList installed = InstalledPlatforms(PlatformPluginFolders(args));
    // Qt tries the names in turn; one it has is enough.
    for (const QString& entry : QString::fromStdString(named).split(QLatin1Char(';'))) {
        if (installed.contains(entry.section(QLatin1Char(':'), 0, 0), Qt::CaseInsensitive)) {
            return "";
        }
    }
    return "kestrin: Qt has no platform \"" + named + "\" (named by " + where +
           "), so the window cannot open. The platforms installed are: " +
           installed.join(QStringLiteral(", ")).toStdString() + ". Name one of them, or " +
           (where[0] == '-' ? "leave -platform out" : "unset QT_QPA_PLATFORM") + " on a desktop.\n";
}

std::string MissingQtValueMessage(const std::vector<std::string>& args) {
    if (args.empty()) {
        return "";
    }
    const std::string last = QtOption(args.back());
    if (last == "-style") {
        return "kestrin: -style needs a style's name, such as -style Fusion.\n";
    }
    if (last == "-platform") {
        return "kestrin: -platform needs a platform's name, such as -platform xcb.\n";
    }
    return "";
}

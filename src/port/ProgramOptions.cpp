// SPDX-License-Identifier: MIT
#include "port/ProgramOptions.h"

#include "files/ImageFile.h"

#include <getopt.h>

namespace {

// getopt's values for the options without a short form: past every character.
constexpr int kOptSimulate = 256;
constexpr int kOptAddress = 257;
constexpr int kOptFormat = 258;
constexpr int kOptAllowSystemBus = 259;
constexpr int kOptTransfer = 260;
constexpr int kOptNoBackup = 261;
constexpr int kOptAllPages = 262;
constexpr int kOptSpeed = 263;
constexpr int kOptClearProtection = 264;
constexpr int kOptOrg = 265;
constexpr int kOptSwapBytes = 266;

// The last column is what getopt_long returns for each row, and the all-null row ends the table.
// Both programs share it, so the options of kestrin-cli alone are refused in ParseProgramOptions
// for the window, not here.
const option kOptions[] = {
    {"port", required_argument, nullptr, 'p'},
    {"simulate", optional_argument, nullptr, kOptSimulate},
    {"chip", required_argument, nullptr, 'c'},
    {"address", required_argument, nullptr, kOptAddress},
    {"format", required_argument, nullptr, kOptFormat},
    {"allow-system-bus", no_argument, nullptr, kOptAllowSystemBus},
    {"transfer", required_argument, nullptr, kOptTransfer},
    {"speed", required_argument, nullptr, kOptSpeed},
    {"no-backup", no_argument, nullptr, kOptNoBackup},
    {"all-pages", no_argument, nullptr, kOptAllPages},
    {"clear-protection", no_argument, nullptr, kOptClearProtection},
    {"org", required_argument, nullptr, kOptOrg},
    {"swap-bytes", no_argument, nullptr, kOptSwapBytes},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// The words for an option a program does not take.
std::string NotAnOption(EProgram eProgram, const std::string& typed) {
    // The window's wording quotes the word because it is also used for an operand, which need not
    // look like an option.
    return eProgram == EProgram::Cli
               ? "unknown option " + typed + "."
               : "'" + typed + "' is not an option of kestrin; kestrin --help lists them.";
}

// What the user typed for the option getopt_long just looked at.
std::string Typed(char* const* argv, int index) {
    // getopt_long has already moved past a word such as `--org=8`, so that word stands one before
    // `index`. An index below 1 or a null entry gives an empty string instead of a read outside
    // argv.
    return index >= 1 && argv[index - 1] != nullptr ? argv[index - 1] : "";
}

// `opt` is an option's code from the table. The default branch speaks for --format, so a new
// option that requires a value needs its own case here or its user is told about --format.
std::string NeedsValue(int opt) {
    switch (opt) {
    case 'p':
        return "--port needs a value: --port=/dev/parportN, --port=/dev/i2c-N, --port=direct or "
               "--port=ch341a.";
    case 'c':
        return "--chip needs a chip's name, such as --chip=24C256.";
    case kOptAddress:
        return "--address needs the address pins' value, 0 to 7.";
    case kOptOrg:
        return "--org needs the word size: --org=8 or --org=16.";
    case kOptTransfer:
        return "--transfer needs i2c, smbus-block or smbus-byte.";
    case kOptSpeed:
        return "--speed needs a clock: 20k, 100k, 400k or 750k.";
    default:
        return "--format needs hex or bin.";
    }
}

} // namespace

std::string SimulateWithSpaceMessage(const std::string& word) {
    return "--simulate takes its chip file after '=': use --simulate=" + word +
           " (--simulate alone simulates a chip that is not kept).";
}

// Options are stored as they are met, so after a failure `options` keeps those read before the bad
// one; WantsDirectPort relies on this when it ignores the result. getopt's state is global, so two
// parses must not run at the same time.
bool ParseProgramOptions(const std::vector<std::string>& args, EProgram eProgram,
                         SProgramOptions& options, std::string& error) {
    // getopt starts looking at index 1, so a program name has to fill index 0 or the first
    // argument would be skipped.
    std::vector<std::string> words{eProgram == EProgram::Cli ? "kestrin-cli" : "kestrin"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings' own buffers, so `words` must not grow or change after this
    // loop. getopt_long reorders only the pointers.
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());
    bool bPortOption = false;
    bool bSimulateOption = false;
    // 0 starts getopt afresh, so the parser can run more than once per process.
    optind = 0;
    // Keeps getopt from printing to standard error itself; each refusal goes back through `error`.
    opterr = 0;
    for (;;) {
        // The leading ':' makes a missing value come back as ':' instead of '?', so it gets its
        // own message below.
        const int opt = getopt_long(argc, argv.data(), ":p:c:hV", kOptions, nullptr);
        if (opt == -1) {
            break;
        }
        // An absent value and an empty one look alike from here on. --simulate therefore passes on
        // `optarg` itself, where null means that no '=' was given.
        const std::string value = optarg != nullptr ? optarg : "";
        switch (opt) {
        case 'p':
            if (ApplyPortValue(value, options.port, error) != EPortOption::Applied) {
                return false;
            }
            bPortOption = true;
            break;
        case kOptSimulate:
            if (ApplySimulateValue(optarg, options.port, error) != EPortOption::Applied) {
                return false;
            }
            // getopt_long has not moved the words after this one yet.
            if (optarg == nullptr && optind < argc && argv[optind][0] != '-') {
                // With `--simulate chip.bin` the word is only noted here: getopt does not take it
                // as the value, so it also ends up among the operands. A word starting with '-' is
                // not noted.
                options.strAfterBareSimulate = argv[static_cast<size_t>(optind)];
            }
            bSimulateOption = true;
            break;
        case 'c':
            // getopt accepts `--chip=` as having a value, but an empty strChip means "not given",
            // so it is refused like a missing one.
            if (value.empty()) {
                error = NeedsValue(opt);
                return false;
            }
            options.strChip = value;
            break;
        case kOptAddress:
            // Exactly one digit is accepted, so "8", "07" and "-1" are all refused. "5" gives '5'
            // - '0' = 5, that is A2=1, A1=0, A0=1.
            if (value.size() != 1 || value[0] < '0' || value[0] > '7') {
                error = "--address=" + value +
                        " is not an address: give the A2 A1 A0 pins' value, 0 to 7.";
                return false;
            }
            options.nAddressPins = value[0] - '0';
            // 0 is a valid address, so nAddressPins alone cannot tell whether one was given.
            options.bAddressGiven = true;
            break;
        case kOptFormat:
            if (eProgram != EProgram::Cli) {
                error = NotAnOption(eProgram, Typed(argv.data(), optind));
                return false;
            }
            // Whatever spelling was typed, one of two fixed words is stored, so later code can
            // compare strFormat directly.
            switch (FormatOfExtension(value)) {
            case EImageFormat::Hex:
                options.strFormat = "hex";
                break;
            case EImageFormat::Binary:
                options.strFormat = "bin";
                break;
            case EImageFormat::Other:
                error = "--format=" + value + " is not a format: use --format=hex or --format=bin.";
                return false;
            }
            break;
        case kOptAllowSystemBus:
            options.port.bAllowSystemBus = true;
            break;
        // These four differ only in the flag they set: the conditional below picks the member and
        // `true` is assigned to it. Its last arm takes whatever is left, so another label added
        // here needs an arm of its own.
        case kOptNoBackup:
        case kOptAllPages:
        case kOptClearProtection:
        case kOptSwapBytes:
            if (eProgram != EProgram::Cli) {
                error = NotAnOption(eProgram, Typed(argv.data(), optind));
                return false;
            }
            (opt == kOptNoBackup          ? options.bNoBackup
             : opt == kOptAllPages        ? options.bAllPages
             : opt == kOptClearProtection ? options.bClearProtection
                                          : options.bSwapBytes) = true;
            break;
        case kOptOrg:
            if (eProgram != EProgram::Cli) {
                error = NotAnOption(eProgram, Typed(argv.data(), optind));
                return false;
            }
            if (value != "8" && value != "16") {
                error = "--org=" + value +
                        " is not an organisation: give --org=8 for 8-bit words or --org=16 for "
                        "16-bit words, as the chip's ORG pin (pin 6) is wired low or high.";
                return false;
            }
            // Only "8" and "16" get this far, so anything but "8" is 16. The field's 0 keeps
            // meaning "not given".
            options.nOrgBits = value == "8" ? 8 : 16;
            break;
        case kOptTransfer:
            if (ApplyTransferValue(value, options.port, error) != EPortOption::Applied) {
                return false;
            }
            break;
        case kOptSpeed:
            if (ApplySpeedValue(value, options.port, error) != EPortOption::Applied) {
                return false;
            }
            break;
        case 'h':
            // Parsing goes on after --help and --version, so a bad option later on the line still
            // makes the parse fail.
            options.bHelp = true;
            break;
        case 'V':
            options.bVersion = true;
            break;
        case ':':
            // For a missing value optopt holds the option's code: a final `--org` gives kOptOrg.
            error = NeedsValue(optopt);
            return false;
        default: {
            const std::string typed = Typed(argv.data(), optind);
            // A known long option given a value it does not take: getopt_long
            // puts that option's code in optopt, not anything the user typed.
            if (const size_t equals = typed.find('=');
                optopt != 0 && typed.starts_with("--") && equals != std::string::npos) {
                // `--no-backup=1` has its '=' at position 11, so the message names `--no-backup`
                // and tells the user to leave out "=1".
                error = typed.substr(0, equals) + " takes no value: give it without \"" +
                        typed.substr(equals) + "\".";
                return false;
            }
            // An unknown long option leaves optopt at 0 and is shown as typed. An unknown letter
            // is in optopt and is shown alone, as its word may hold other letters: `-hx` is
            // reported as `-x`.
            error = NotAnOption(eProgram,
                                optopt != 0 ? std::string("-") + static_cast<char>(optopt) : typed);
            return false;
        }
        }
    }
    // Checked after the loop, so the order of the two options makes no difference.
    if (bPortOption && bSimulateOption) {
        error = "--port and --simulate both choose the port: give only one of them.";
        return false;
    }
    // The speed can only be judged against the final port, as --speed may stand before --port on
    // the command line.
    if (CheckSpeedOption(options.port, error) != EPortOption::Applied) {
        return false;
    }
    // The window opens the port chosen last when none is named: only a port
    // named here can be known to have no kinds of transfer.
    if ((eProgram == EProgram::Cli || bPortOption || bSimulateOption) &&
        CheckTransferOption(options.port, error) != EPortOption::Applied) {
        return false;
    }
    options.bPortGiven = bPortOption || bSimulateOption;
    // getopt_long moves options ahead of the other words unless POSIXLY_CORRECT is set, so the
    // operands start at optind in their typed order: `read --chip=24C256 out.bin` leaves `read`
    // and `out.bin`.
    for (int i = optind; i < argc; ++i) {
        options.operands.emplace_back(argv[static_cast<size_t>(i)]);
    }
    if (eProgram == EProgram::Window && !options.operands.empty()) {
        // When a word followed a bare --simulate, the hint about '=' helps more than calling that
        // word an unknown option.
        error = options.strAfterBareSimulate.empty()
                    ? NotAnOption(eProgram, options.operands.front())
                    : SimulateWithSpaceMessage(options.strAfterBareSimulate);
        return false;
    }
    return true;
}

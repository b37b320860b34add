// SPDX-License-Identifier: MIT
#include "cli/CliArguments.h"

#include <gtest/gtest.h>

namespace {

using EAction = SCliArguments::EAction;
using EKind = SPortOptions::EKind;

// One command line that parses, with the values it must leave in SCliArguments. A field that no
// argument touches is expected at its default, so the rows pin the defaults as well.
struct SGoodCase {
    std::vector<std::string> args;
    EAction action;
    EKind port;
    // Stays "/dev/parport0" for the direct and the simulated port too: `port` tells the kinds
    // apart, and the default path is not cleared when another of these kinds is chosen.
    std::string device;
    // Empty both for a bare --simulate and for a real port, so it says only which file keeps the
    // simulated chip, not whether the chip is simulated.
    std::string chipFile;
    std::string file;
};

class GoodArguments : public testing::TestWithParam<SGoodCase> {};

// Starts from a fresh SCliArguments for each row, so nothing carries over from one command line to
// the next.
TEST_P(GoodArguments, Parse) {
    SCliArguments out;
    std::string error;
    // ASSERT ends the row at a refused command line and prints the parser's reason; the
    // comparisons below would otherwise run on arguments that were never completed.
    ASSERT_TRUE(ParseCliArguments(GetParam().args, out, error)) << error;
    EXPECT_EQ(out.eAction, GetParam().action);
    EXPECT_EQ(out.port.eKind, GetParam().port);
    EXPECT_EQ(out.port.strDevice, GetParam().device);
    EXPECT_EQ(out.port.strChipFile, GetParam().chipFile);
    EXPECT_EQ(out.strFile, GetParam().file);
}

// The rows place options both before and after the command. "--" ends the options, so "-odd.hex"
// is taken as FILE. --version wins over the read that stands before it, and that read then needs
// no FILE. The suite has no name generator, so its tests are numbered by position, and a row put
// in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, GoodArguments,
    testing::Values(
        SGoodCase{{"read", "a.hex"}, EAction::Read, EKind::Ppdev, "/dev/parport0", "", "a.hex"},
        SGoodCase{{"--port=/dev/parport1", "write", "b.bin"},
                  EAction::Write,
                  EKind::Ppdev,
                  "/dev/parport1",
                  "",
                  "b.bin"},
        SGoodCase{{"verify", "--port=direct", "c.hex"},
                  EAction::Verify,
                  EKind::Direct,
                  "/dev/parport0",
                  "",
                  "c.hex"},
        SGoodCase{{"--simulate", "read", "x.bin"},
                  EAction::Read,
                  EKind::Simulated,
                  "/dev/parport0",
                  "",
                  "x.bin"},
        SGoodCase{{"--simulate=chip.img", "write", "--", "-odd.hex"},
                  EAction::Write,
                  EKind::Simulated,
                  "/dev/parport0",
                  "chip.img",
                  "-odd.hex"},
        SGoodCase{{"--help"}, EAction::Help, EKind::Ppdev, "/dev/parport0", "", ""},
        SGoodCase{{"read", "--version"}, EAction::Version, EKind::Ppdev, "/dev/parport0", "", ""}));

// Command lines about the chip, its address pins and the file's format; the port they choose is
// not compared here.
struct SChipCase {
    std::vector<std::string> args;
    EAction action;
    // The name in the chip table, not the one typed: "AT24C256" is found as 24C256 and "24lc04" as
    // 24C04. Being a std::string, it makes the comparison with pszName one of text, not of
    // pointers.
    std::string chip;
    // The value of --address with one bit for each pin: A2 counts 4, A1 counts 2 and A0 counts 1.
    // So 5 on a 24C256 stands for A2 and A0 high, and 6 on a 24C04 for A2 and A1 high. It is 0
    // when the option is left out.
    int pins;
    std::string file;
    // Other where there is neither a FILE nor a --format to tell it. Without --format the
    // extension decides, in any case of letters: "fw.HEX" gives Hex.
    EImageFormat format;
};

class ChipAndFormat : public testing::TestWithParam<SChipCase> {};

TEST_P(ChipAndFormat, Parse) {
    SCliArguments out;
    std::string error;
    ASSERT_TRUE(ParseCliArguments(GetParam().args, out, error)) << error;
    EXPECT_EQ(out.eAction, GetParam().action);
    // pChip has to point at a chip in each row, since it is read here without a check. With no
    // --chip that is the 24C08, even for the `chips` command.
    EXPECT_EQ(out.pChip->pszName, GetParam().chip);
    EXPECT_EQ(out.nAddressPins, GetParam().pins);
    EXPECT_EQ(out.strFile, GetParam().file);
    EXPECT_EQ(out.eFormat, GetParam().format);
}

// The names typed differ from the table's in prefix, case and suffix: "M24C02" is found as 24C02,
// and "24LC256-I/P" as 24C256 with its ending ignored. A FILE of "-" has no extension to go by, so
// its rows give --format.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChipAndFormat,
    testing::Values(
        SChipCase{{"dump"}, EAction::Dump, "24C08", 0, "", EImageFormat::Other},
        SChipCase{{"--chip", "AT24C256", "--address", "5", "write", "fw.HEX"},
                  EAction::Write,
                  "24C256",
                  5,
                  "fw.HEX",
                  EImageFormat::Hex},
        SChipCase{{"-c", "24lc04", "--address=6", "erase"},
                  EAction::Erase,
                  "24C04",
                  6,
                  "",
                  EImageFormat::Other},
        SChipCase{{"read", "-", "--format", "hex", "-c", "M24C02"},
                  EAction::Read,
                  "24C02",
                  0,
                  "-",
                  EImageFormat::Hex},
        // --format overrides the extension.
        SChipCase{{"--format=bin", "verify", "image.hex"},
                  EAction::Verify,
                  "24C08",
                  0,
                  "image.hex",
                  EImageFormat::Binary},
        // --format in any case, as extensions are.
        SChipCase{
            {"--format=HEX", "write", "-"}, EAction::Write, "24C08", 0, "-", EImageFormat::Hex},
        SChipCase{{"read", "image.hex", "--format", "Bin", "--chip=24LC256-I/P"},
                  EAction::Read,
                  "24C256",
                  0,
                  "image.hex",
                  EImageFormat::Binary},
        SChipCase{
            {"blank", "-p", "/dev/parport1"}, EAction::Blank, "24C08", 0, "", EImageFormat::Other},
        SChipCase{{"chips"}, EAction::Chips, "24C08", 0, "", EImageFormat::Other},
        // The 24xx1025's pins A1 A0 as 3; its A2 carries the block.
        SChipCase{{"-c", "24AA1025-I/P", "--address=3", "dump"},
                  EAction::Dump,
                  "24LC1025",
                  3,
                  "",
                  EImageFormat::Other},
        SChipCase{{"--chip=AT24CM02", "--address=4", "blank"},
                  EAction::Blank,
                  "24CM02",
                  4,
                  "",
                  EImageFormat::Other}));

// One command line for an I2C bus. No option names the kind of port: the "/dev/i2c-N" path given
// to --port is what selects it.
struct SI2cCase {
    std::vector<std::string> args;
    std::string device;
    // True just where --allow-system-bus is given; the other rows pin that it is off by default.
    bool bAllowSystemBus;
    // Auto where the command line has no --transfer.
    EI2cTransfer transfer;
};

class I2cOptions : public testing::TestWithParam<SI2cCase> {};

TEST_P(I2cOptions, Parse) {
    SCliArguments out;
    std::string error;
    ASSERT_TRUE(ParseCliArguments(GetParam().args, out, error)) << error;
    EXPECT_EQ(out.port.eKind, EKind::I2cDev);
    EXPECT_EQ(out.port.strDevice, GetParam().device);
    EXPECT_EQ(out.port.bAllowSystemBus, GetParam().bAllowSystemBus);
    EXPECT_EQ(out.port.eTransfer, GetParam().transfer);
}

// --transfer stands before --port in one row and after it in others, while BadArguments refuses a
// --transfer with no I2C bus. Whether the two fit can therefore be judged only once the whole
// command line has been read.
INSTANTIATE_TEST_SUITE_P(
    Cases, I2cOptions,
    testing::Values(
        SI2cCase{{"--port=/dev/i2c-1", "dump"}, "/dev/i2c-1", false, EI2cTransfer::Auto},
        SI2cCase{{"-p", "/dev/i2c-12", "--allow-system-bus", "erase"},
                 "/dev/i2c-12",
                 true,
                 EI2cTransfer::Auto},
        SI2cCase{{"--transfer", "i2c", "--port", "/dev/i2c-0", "read", "a.bin"},
                 "/dev/i2c-0",
                 false,
                 EI2cTransfer::I2c},
        SI2cCase{{"write", "a.hex", "--transfer=smbus-block", "--port=/dev/i2c-3"},
                 "/dev/i2c-3",
                 false,
                 EI2cTransfer::SmbusBlock},
        SI2cCase{{"--port=/dev/i2c-3", "--transfer=smbus-byte", "--allow-system-bus", "blank"},
                 "/dev/i2c-3",
                 true,
                 EI2cTransfer::SmbusByte}));

struct SCh341aCase {
    std::vector<std::string> args;
    // What follows "ch341a:", in the form of a bus and its port path; empty for a bare "ch341a",
    // which names no particular device. It lands in strDevice, in place of the parallel port's
    // default path.
    std::string path;
    // The clock in kHz with the "k" taken off, so "750k" gives 750. A 0 means that no --speed was
    // given and is not itself a clock.
    int speedKhz;
};

class Ch341aOptions : public testing::TestWithParam<SCh341aCase> {};

TEST_P(Ch341aOptions, Parse) {
    SCliArguments out;
    std::string error;
    ASSERT_TRUE(ParseCliArguments(GetParam().args, out, error)) << error;
    EXPECT_EQ(out.port.eKind, EKind::Ch341a);
    EXPECT_EQ(out.port.strDevice, GetParam().path);
    EXPECT_EQ(out.port.nSpeedKhz, GetParam().speedKhz);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Ch341aOptions,
    testing::Values(SCh341aCase{{"--port=ch341a", "dump"}, "", 0},
                    SCh341aCase{{"-p", "ch341a:1-1.4", "--speed=20k", "dump"}, "1-1.4", 20},
                    SCh341aCase{{"--speed", "750k", "--port=ch341a:3-2", "dump"}, "3-2", 750},
                    SCh341aCase{
                        {"--port=ch341a:12-1.2.3.4", "--speed=400k", "dump"}, "12-1.2.3.4", 400},
                    SCh341aCase{{"--speed=100k", "--port=ch341a", "dump"}, "", 100}));

struct SBadCase {
    std::vector<std::string> args;
    // Matched as a substring: a full sentence pins the wording, while a fragment only shows that
    // the right check refused. It must not be empty, because find would then match whatever the
    // error says.
    std::string errorPart;
};

class BadArguments : public testing::TestWithParam<SBadCase> {};

// Looks only at the result and the error; what `out` holds after a refusal is left open.
TEST_P(BadArguments, RefusedWithReason) {
    SCliArguments out;
    std::string error;
    EXPECT_FALSE(ParseCliArguments(GetParam().args, out, error));
    EXPECT_NE(error.find(GetParam().errorPart), std::string::npos) << error;
}

// Which check speaks is part of each row. "--port read a.bin" takes "read" as the port's value, so
// the port is refused, not the command. "--simulate chip.bin" gets advice about '=' instead of an
// unknown command. The address rows follow from the pins: 6 is A2 and A1, but the AT24C1024 has A1
// alone, so 0 and 2 remain; 2 is A1, which the 24CM02 uses for a block bit, so 0 and 4 remain. The
// row with the full list of chips must change whenever that list does.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadArguments,
    testing::Values(
        SBadCase{{}, "no command given"}, SBadCase{{"erase", "a.bin"}, "erase takes no FILE"},
        SBadCase{{"burn", "a.bin"}, "unknown command burn"},
        SBadCase{{"--chip=25C08", "dump"}, "--chip=25C08 is not a chip Kestrin knows"},
        // Never a neighbour, and never the default for an empty name.
        SBadCase{
            {"--chip=24LC1026", "dump"},
            "--chip=24LC1026 is not a chip Kestrin knows: use one of 24C01, "
            "24C02, 24AA02E48, 24AA02E64, 24AA02UID, 24AA025E48, 24AA025E64, "
            "24C04, 24C08, 24C16, 24C32, 24C64, 24C128, 24C256, 24LC515, "
            "24C512, 24C1024, AT24C1024, 24LC1025, 24CM01, 24CM02, 25010, 25020, "
            "25040, 25080, 25LC080B, 25160, 25LC160B, 25320, 25640, 25128, 25256, 25512, 25LC1024, "
            "25M01, 25M02, 93C46, 93C46A, 93C46B, AT93C46D, 93C56, 93C56A, 93C56B, 93C66, 93C66A, "
            "93C66B, 93C76, 93C76A, 93C76B, 93C86, 93C86A, 93C86B. A maker's name for one of them "
            "works too, as in AT24C256, "
            "24LC256-I/P, M24256, 25LC256 or M95256."},
        // Junk after a name is refused with the list, as a dash alone is.
        SBadCase{{"--chip=AT24C256--", "dump"},
                 "--chip=AT24C256-- is not a chip Kestrin knows: use one of 24C01"},
        SBadCase{{"--chip=AT24C256-", "dump"},
                 "--chip=AT24C256- is not a chip Kestrin knows: use one of 24C01"},
        SBadCase{{"-c", "AT24C1024", "--address=6", "dump"},
                 "--address=6 does not fit the AT24C1024: it has no pin A2, so it "
                 "takes 0, 2."},
        SBadCase{{"-c", "24AA02E64", "--address=0", "dump"},
                 "--address=0 does not fit the 24AA02E64: it has no address pins and "
                 "answers at every address 0x50-0x57, so leave out --address."},
        SBadCase{{"--chip=", "dump"},
                 "--chip needs a chip's name, such as "
                 "--chip=24C256."},
        SBadCase{{"-c", "", "chips"}, "--chip needs a chip's name"},
        // A chip file after a space is not --simulate's value.
        SBadCase{{"--simulate", "chip.bin", "read", "a.bin"},
                 "--simulate takes its chip file after '=': use --simulate=chip.bin "
                 "(--simulate alone simulates a chip that is not kept)."},
        SBadCase{{"read", "a.bin", "--simulate", "chip.bin"}, "use --simulate=chip.bin"},
        SBadCase{{"--simulate", "chip.bin"}, "use --simulate=chip.bin"},
        SBadCase{{"--simulate", "--port=/dev/parport1", "dump"},
                 "--port and --simulate both choose the port: give only one of them."},
        SBadCase{{"-p", "/dev/i2c-1", "read", "a.bin", "--simulate=chip.bin"},
                 "--port and --simulate both choose the port"},
        SBadCase{{"--address=8", "dump"}, "--address=8 is not an address"},
        SBadCase{{"-c", "24C16", "--address", "4", "dump"},
                 "does not fit the 24C16: it uses those pins' bits for its memory "
                 "blocks, so it takes only 0."},
        SBadCase{{"-c", "24LC515", "--address=4", "dump"},
                 "--address=4 does not fit the 24LC515: it uses those pins' bits for "
                 "its memory blocks, so it takes 0, 1, 2, 3."},
        SBadCase{{"-c", "M24M02", "--address=2", "dump"},
                 "--address=2 does not fit the 24CM02: it uses those pins' bits for "
                 "its memory blocks, so it takes 0, 4."},
        SBadCase{{"read", "-"}, "- (standard output) needs --format=hex or"},
        SBadCase{{"write", "-"}, "- (standard input) needs --format=hex or"},
        SBadCase{{"--format=srec", "write", "-"}, "--format=srec is not a format"},
        SBadCase{{"read", "out.txt"}, "FILE must end in .hex (Intel HEX) or .bin"},
        SBadCase{{"read"}, "read needs a FILE"},
        SBadCase{{"write", "a.bin", "b.bin"}, "one FILE only"},
        SBadCase{{"--fast", "read", "a.bin"}, "unknown option --fast"},
        SBadCase{{"--port=lpt1", "read", "a.bin"}, "is not a port"},
        SBadCase{{"--port", "read", "a.bin"}, "--port=read is not a port"},
        SBadCase{{"read", "a.bin", "--port"}, "--port needs a value"},
        SBadCase{{"--simulate=", "read", "a.bin"}, "needs a chip file name"},
        SBadCase{{"--transfer=smbus", "--port=/dev/i2c-1", "dump"},
                 "--transfer=smbus is not a kind of transfer: use i2c, smbus-block "
                 "or smbus-byte."},
        SBadCase{{"--port=/dev/i2c-1", "dump", "--transfer"},
                 "--transfer needs i2c, smbus-block or smbus-byte."},
        SBadCase{{"--allow-system-bus=yes", "dump"},
                 "--allow-system-bus takes no value: give it without \"=yes\"."},
        SBadCase{{"--help=all"}, "--help takes no value: give it without \"=all\"."},
        SBadCase{{"-x", "dump"}, "unknown option -x."},
        SBadCase{{"--port=ch341a:", "dump"},
                 "--port=ch341a: names no USB bus and port path: give one as "
                 "kestrin-cli ports lists it, such as --port=ch341a:1-1.4, or "
                 "--port=ch341a for the one attached."},
        SBadCase{{"--port=ch341a:1", "dump"}, "names no USB bus and port path"},
        SBadCase{{"--port=ch341a:1-", "dump"}, "names no USB bus and port path"},
        SBadCase{{"--port=ch341a:1.2-3", "dump"}, "names no USB bus and port path"},
        SBadCase{{"--port=ch341a:1-2-3", "dump"}, "names no USB bus and port path"},
        SBadCase{{"--port=ch341a:1-2..3", "dump"}, "names no USB bus and port path"},
        SBadCase{{"--port=ch341a-1-1", "dump"}, "--port=ch341a-1-1 is not a port"},
        SBadCase{{"--port=ch341a", "--speed=1m", "dump"},
                 "--speed=1m is not a clock the CH341A offers: use 20k, 100k, 400k "
                 "or 750k."},
        SBadCase{{"--port=ch341a", "--speed=400", "dump"}, "is not a clock"},
        SBadCase{{"--port=ch341a", "dump", "--speed"}, "--speed needs a clock"},
        SBadCase{{"--speed=400k", "--port=/dev/i2c-1", "dump"},
                 "--speed sets a CH341A's clock; the clock of /dev/i2c-1 is its "
                 "kernel driver's to set"},
        SBadCase{{"--speed=400k", "dump"},
                 "--speed sets a CH341A's clock; on a parallel port or the simulated "
                 "chip Kestrin times the bus itself"},
        SBadCase{{"--simulate", "--speed=20k", "dump"}, "Leave out --speed"},
        SBadCase{{"--port=direct", "--speed=20k", "dump"}, "Leave out --speed"},
        // Only an I2C bus offers kinds of transfer.
        SBadCase{{"--transfer=i2c", "dump"},
                 "--transfer chooses the kind of transfer on an I2C bus "
                 "(--port=/dev/i2c-N); on a parallel port or the simulated chip "
                 "Kestrin drives the bus itself, with no kinds to choose from. Leave "
                 "out --transfer."},
        SBadCase{{"--simulate", "--transfer=smbus-byte", "dump"}, "Leave out --transfer."},
        SBadCase{{"--port=direct", "--transfer=i2c", "dump"}, "Leave out --transfer."},
        SBadCase{{"--port=ch341a", "--transfer=smbus-block", "dump"},
                 "a CH341A takes Kestrin's own I2C commands, with no kinds to choose "
                 "from. Leave out --transfer."},
        SBadCase{{"ports", "a.bin"}, "ports takes no FILE"},
        SBadCase{{"--chip=25LC256", "--clear-protection", "read", "a.bin"},
                 "--clear-protection is for write and erase, which change the chip."},
        SBadCase{{"--clear-protection", "erase"},
                 "--clear-protection is for SPI chips, whose status register protects blocks; "
                 "the 24C08 has none."},
        SBadCase{{"--chip=25LC256", "--address=2", "dump"},
                 "--address=2 does not fit the 25256: it is an SPI EEPROM, chosen by its chip "
                 "select, not by an address: leave out --address."}));

} // namespace

// The block bits and pins come from each chip's geometry: the bits in the
// order the device address carries them, the pins --address sets, and a pin
// that must be tied to the supply.
TEST(ChipTable, ShowsEachChipsBlockBitsAndPins) {
    const std::string table = ChipTable();
    // The newline before a row ties it to the start of a line, so a name that ends another one, as
    // 24C1024 ends AT24C1024, cannot match in the middle of a row. The header has none because it
    // is the table's first line. The newline at the end ties down the last column. A chip with a
    // protected range has its row and its indented line in one literal, with no comma between the
    // two parts, so the second must directly follow the first.
    for (const char* row : {
             "Chip         Bytes  Page  Addr. bytes  Block bits             Address pins\n",
             "\n24C02          256     8  1            none                   A2 A1 A0\n",
             "\n24C04          512    16  1            A8 in A0               A2 A1\n",
             "\n24C08        1,024    16  1            A9 A8 in A1 A0         A2\n",
             "\n24C16        2,048    16  1            A10 A9 A8 in A2 A1 A0  none\n",
             "\n24C512      65,536   128  2            none                   A2 A1 A0\n",
             "\n24LC515     65,536    64  2            A15 in A2              A1 A0 (A2 to Vcc)\n",
             "\n24C1024    131,072   256  2            A16 in A0              A2 A1\n",
             "\n24LC1025   131,072   128  2            A16 in A2              A1 A0 (A2 to Vcc)\n",
             "\n24CM01     131,072   256  2            A16 in A0              A2 A1\n",
             "\n24CM02     262,144   256  2            A17 A16 in A1 A0       A2\n",
             // The AT24C1024 has pin A1 alone; the parts with no pins show none.
             "\nAT24C1024  131,072   256  2            A16 in A0              A1\n",
             "\n24AA02E48      256     8  1            none                   none\n"
             "    Protected: 0x0080-0x00FF, an EUI-48 written by its maker\n",
             "\n24AA02UID      256     8  1            none                   none\n"
             "    Protected: 0x0080-0x00FF, a serial number written by its maker\n",
             "\n25040          512     8  1            SPI, A8 in opcode      none\n",
             "\n25M02      262,144   256  3            SPI                    none\n",
             "\n24AA025E64     256    16  1            none                   A2 A1 A0\n"
             "    Protected: 0x0080-0x00FF, an EUI-64 written by its maker\n",
             "the AT24C1024B, and the AT24C1024 is the older part with pin A1 alone\n"
             "(--address=0 or 2)",
         }) {
        // EXPECT lets the loop go on, so one run reports each row that is missing.
        EXPECT_NE(table.find(row), std::string::npos) << row << "in\n" << table;
    }
    // One row a chip before the notes, each line readable on an 80-column terminal.
    size_t rows = 0;
    // The index of the newline before the heading of the notes, which is the border between rows
    // and notes. The newline and the colon keep the header's own "Block bits" column from
    // matching.
    const size_t notes = table.find("\nBlock bits:");
    // Walks the table line by line from just after the header, so that the header is not counted
    // as a chip. `at` is the start of a line and `end` its newline. The walk stops when `at`
    // reaches the table's size, which needs the last line to end in a newline too.
    for (size_t at = table.find('\n') + 1; at < table.size();) {
        const size_t end = table.find('\n', at);
        // The newline is not part of the length, so a line of 79 characters passes and one of 80
        // fails.
        EXPECT_LT(end - at, 80u) << table.substr(at, end - at);
        // Counts a line that starts before the notes and is not indented. A "Protected:" line
        // belongs to the chip above it, so the 24AA02E48 fills two lines and counts once. An empty
        // line right before the heading would start at `notes` itself and so is not counted
        // either.
        rows += at < notes && table[at] != ' ' ? 1 : 0;
        at = end + 1;
    }
    // Takes the expected number from the chip list itself, so a chip added there must also get its
    // row, with no number to change here.
    EXPECT_EQ(rows, ChipTypes().size());
}

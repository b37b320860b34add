// SPDX-License-Identifier: MIT
#pragma once

// The front ends (kestrin-cli, kestrin) call this first of all in main(),
// before any file, port or bus is opened.
//
// A program started with standard input, output or error closed (`>&-`) would
// hand that number to the next file it opens: the chip file's lock, the I2C
// bus. Text meant for standard output would then go into the chip. This puts
// /dev/null on each closed one of the three, opened so that using it fails
// (write-only for input, read-only for output and error): output to a closed
// stream is then an error the program reports, not data landing anywhere.
//
// False when a closed one could not be filled; the program must then exit
// without opening anything.
bool FillClosedStandardStreams();

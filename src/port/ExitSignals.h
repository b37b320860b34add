// SPDX-License-Identifier: MIT
#pragma once

// How the programs end on a signal: SIGINT, SIGTERM and SIGHUP end them with
// exit status 128 + the signal's number, as a shell reports a killed command,
// and never in the middle of a save (saves hold those signals back). SIGXFSZ
// is ignored, so a file-size limit makes a write fail with EFBIG, which the
// save reports, instead of killing the program.
void SetUpExitSignals();

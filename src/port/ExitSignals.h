// SPDX-License-Identifier: MIT
#pragma once

// How the programs end on a signal: SIGINT, SIGTERM and SIGHUP end them with
// exit status 128 + the signal's number, as a shell reports a killed command,
// and never in the middle of a save (saves hold those signals back). SIGXFSZ
// is ignored, so a file-size limit makes a write fail with EFBIG, which the
// save reports, instead of killing the program.
void SetUpExitSignals();

// While one exists (around a chip write), the first of those signals does not
// end the program: it is kept, ExitSignalKept() turns true, and the write
// stops after the page in progress and says what the chip holds. A second one
// ends the program at once. When the last one goes, a kept signal ends the
// program there, with that signal's exit status.
class CDeferredExitSignals {
public:
    CDeferredExitSignals();
    CDeferredExitSignals(const CDeferredExitSignals&) = delete;
    CDeferredExitSignals& operator=(const CDeferredExitSignals&) = delete;
    ~CDeferredExitSignals();
};

// True once a signal was kept; safe to ask anywhere, signal handlers included.
bool ExitSignalKept();

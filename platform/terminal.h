// The terminals of a run: the console's (standard error, when that is a
// terminal) and the keyboard's (the controlling terminal, when it is the very
// terminal the console writes to: a question is answered by the person who
// can see it). While the program runs the keyboard's terminal is in
// non-canonical, no-echo mode (keys typed ahead wait unseen, as in the PC's
// key buffer), and its settings are put back however the program ends.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace platform {

// Looks at standard error and /dev/tty and enters key mode where there is a
// keyboard. Without one nothing ever waits for a key.
void TerminalStart();

// Puts the saved settings back. Safe to call from a signal handler and more
// than once.
void TerminalRestore();

// Standard error is a terminal: the console may use its features.
bool HaveTerminal();

// The controlling terminal, open for keys, when standard error is that
// terminal; -1 otherwise.
int KeyboardFd();

// Standard error's columns and rows as its terminal reports them, 80 x 25
// when it cannot say (or is no terminal).
int TerminalColumns();
int TerminalRows();

// read(2), except that standard input on the keyboard's terminal is read in
// the terminal's own line mode, with echo (Ctrl-D ends the text there), kept
// until the text ends or a key is read; key mode is on again then.
ssize_t ReadInput(int fd, void* buffer, size_t size);

}  // namespace platform

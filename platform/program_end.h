// Program start and end, the exit procedure slot, and Ctrl-Break.
//
// Ctrl-C is the PC's Ctrl-Break. It is seen at the next console write or key
// read, and wherever a long loop calls CheckBreak: it prints "^C", runs the
// exit procedure, closes the open files (what was written stays) and ends the
// program with exit code 255. SIGTERM and SIGHUP end the program the same way
// without the exit procedure, with 128 + the signal's number.
#pragma once

namespace platform {

using ExitProcedure = void (*)();

// Terminal, console and signal set-up; the first thing main does.
void PlatformStart();

// The slot holds at most one routine; it runs once when the program ends.
void SetExitProcedure(ExitProcedure procedure);

// Runs and empties the exit procedure slot, closes the files still open,
// flushes the console, puts the terminal back and exits.
[[noreturn]] void ProgramEnd(int exitCode);

// Ctrl-Break handling on (the start) or off (the advert ignores Ctrl-C).
void SetBreakHandling(bool on);

// Acts on a pending Ctrl-Break or termination signal. Cheap enough to call
// between buffers.
void CheckBreak();

// Files that the program end must close (and flush) if they are still open.
void RegisterOpenFile(void* self, void (*close)(void* self));
void UnregisterOpenFile(void* self);

}  // namespace platform

// A pipe that the platform's signal handlers write a byte into. A wait that
// polls its read end beside its own descriptors wakes for a signal that came
// after its last look at the flags and before the wait began, which a plain
// wait (woken only by a signal during it) would sleep through.
#pragma once

namespace platform {

// Opens the pipe once; PlatformStart does it before installing the handlers.
void SignalWakeStart();

// The read end, readable while a signal's byte is there; -1 before the start
// (poll then passes over it).
int SignalWakeFd();

// Called by the handlers: async-signal-safe, keeps errno.
void WakeFromSignal();

// Takes the bytes out. Empty it before looking at the flags, never after: a
// signal in between then leaves a byte for the next wait.
void DrainSignalWake();

}  // namespace platform

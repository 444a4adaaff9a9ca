// The PC keyboard on the controlling terminal. Terminal escape sequences of
// extended keys become 0 followed by the PC scan code, as the BIOS gives them.
// Keys come only when the console (standard error) is the controlling
// terminal and the job is in its foreground; otherwise no key ever comes and
// nothing waits for one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// True when a key can be read, as the BIOS key-waiting test. Never blocks
// (apart from a few milliseconds to tell a lone ESC from an escape sequence).
bool KeyWaiting();

// One character of a key, waiting for it. An extended key gives 0 now and its
// scan code at the next call. Returns 0 at once when there is no keyboard.
unsigned char ReadKey();

// Throws away every key typed so far (an extended key's two codes too),
// without showing what was written and not yet shown.
void DiscardTypedAhead();

// False once there is no terminal, or the terminal has gone away.
bool HaveKeyboard();

// Pure: turns bytes from the terminal into PC key codes. Consumes complete
// keys from the front of input, appends their codes to keys and returns the
// number of bytes used. A lone ESC or an unfinished sequence at the end of the
// input is left unused unless atEnd says no more bytes are coming.
size_t TranslateKeys(std::string_view input, bool atEnd, std::string& keys);

}  // namespace platform

#include "platform/keyboard.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console.h"
#include "platform/inherited_signals.h"
#include "platform/job_control.h"
#include "platform/program_end.h"
#include "platform/signal_wake.h"
#include "platform/terminal.h"

namespace platform {
namespace {

// How long the rest of an escape sequence may take to arrive.
constexpr int kEscapeWaitMs = 40;

struct KeySequence {
  std::string_view bytes;  // after the ESC
  unsigned char scanCode;
};

// xterm, VT220 and rxvt forms of the keys the PC reports as extended.
constexpr KeySequence kSequences[] = {
    {"[A", 72},     {"[B", 80},     {"[C", 77},     {"[D", 75},     {"OA", 72},     {"OB", 80},
    {"OC", 77},     {"OD", 75},     {"[H", 71},     {"[F", 79},     {"OH", 71},     {"OF", 79},
    {"[1~", 71},    {"[7~", 71},    {"[4~", 79},    {"[8~", 79},    {"[2~", 82},    {"[3~", 83},
    {"[5~", 73},    {"[6~", 81},    {"OP", 59},     {"OQ", 60},     {"OR", 61},     {"OS", 62},
    {"[11~", 59},   {"[12~", 60},   {"[13~", 61},   {"[14~", 62},   {"[15~", 63},   {"[17~", 64},
    {"[18~", 65},   {"[19~", 66},   {"[20~", 67},   {"[21~", 68},   {"[23~", 133},  {"[24~", 134},
    {"[[A", 59},    {"[[B", 60},    {"[[C", 61},    {"[[D", 62},    {"[[E", 63},    {"[1;2P", 84},
    {"[1;2Q", 85},  {"[1;2R", 86},  {"[1;2S", 87},  {"[15;2~", 88}, {"[17;2~", 89}, {"[18;2~", 90},
    {"[19;2~", 91}, {"[20;2~", 92}, {"[21;2~", 93}, {"[25~", 86},   {"[26~", 87},   {"[28~", 88},
    {"[29~", 89},   {"[31~", 90},   {"[32~", 91},   {"[33~", 92},   {"[34~", 93},
};

// Length of the escape sequence at the front of s (which starts with ESC),
// or 0 while it is unfinished.
size_t SequenceLength(std::string_view s) {
  if (s.size() < 2) return 0;
  if (s[1] == 'O') return s.size() >= 3 ? 3 : 0;
  if (s[1] != '[') return 1;  // ESC then an ordinary key: the ESC alone
  size_t i = 2;
  if (i < s.size() && s[i] == '[') return s.size() >= 4 ? 4 : 0;  // Linux console F1-F5
  for (; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x40 && c <= 0x7E) return i + 1;
    if (c < 0x20 || c > 0x3F) return i;  // broken sequence: drop what came
  }
  return 0;
}

std::string g_raw;   // bytes read from the terminal, not yet keys
std::string g_keys;  // key codes ready to be read
bool g_hungUp = false;

// Whether the terminal has hung up (its window closed). Every sign of it is
// judged here: tcgetpgrp failing with EIO (which alone reads as the
// background), POLLHUP, or a read that gave nothing (seen: the caller's).
// Whichever the run meets first, it then ends as SIGHUP ends it, raised here
// since the terminal's own may come later or never; where SIGHUP was ignored
// at start (nohup) there is no keyboard from now on.
bool HungUp(bool seen = false) {
  if (g_hungUp) return true;
  if (!seen) {
    struct pollfd p = {KeyboardFd(), POLLIN, 0};
    seen = poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) != 0;
  }
  if (!seen) {
    errno = 0;
    seen = tcgetpgrp(KeyboardFd()) < 0 && errno == EIO;
  }
  if (!seen) return false;
  g_hungUp = true;
  if (!IgnoredAtStart(SIGHUP)) {
    raise(SIGHUP);
    PollStop();  // the advert, which does not look for stops, ends here
  }
  return true;
}

// Reads what the terminal has, waiting up to timeoutMs (-1: for ever).
// Returns false when nothing came.
bool ReadTerminal(int timeoutMs) {
  if (!HaveKeyboard()) return false;
  LeaveLineMode();  // a key amid a text typed at the terminal is a key again
  // The signal pipe wakes the wait for a signal that came at any time since
  // the stop was last looked at, the console flush included.
  struct pollfd p[2] = {{KeyboardFd(), POLLIN, 0}, {SignalWakeFd(), POLLIN, 0}};
  int r = poll(p, 2, timeoutMs);
  if (r < 0 || (p[1].revents & POLLIN) != 0) {
    DrainSignalWake();
    if (PollStop()) return false;  // Ctrl-C is seen at a key read
  }
  // A signal that is no stop (SIGCONT, Ctrl-C in the advert) answers nothing;
  // keys that came with it are still read.
  if (r <= 0 || p[0].revents == 0) return false;
  char buf[256];
  ssize_t n = read(KeyboardFd(), buf, sizeof buf);
  if (n < 0 && errno == EINTR) {
    PollStop();
    return false;
  }
  if (n <= 0) {
    HungUp(true);
    return false;
  }
  g_raw.append(buf, static_cast<size_t>(n));
  return true;
}

void Translate(bool atEnd) {
  size_t used = TranslateKeys(g_raw, atEnd, g_keys);
  g_raw.erase(0, used);
}

// Makes at least one key code ready if the terminal has one, waiting up to
// timeoutMs for the first byte.
bool FetchKey(int timeoutMs) {
  while (g_keys.empty()) {
    if (!g_raw.empty()) {
      Translate(false);
      if (!g_keys.empty()) break;
      // An ESC waits briefly for the rest of its sequence.
      if (!ReadTerminal(kEscapeWaitMs)) Translate(true);
      continue;
    }
    if (!ReadTerminal(timeoutMs)) {
      if (timeoutMs >= 0 || !HaveKeyboard() || StopRequested()) return !g_keys.empty();
    }
  }
  return true;
}

}  // namespace

size_t TranslateKeys(std::string_view input, bool atEnd, std::string& keys) {
  size_t i = 0;
  while (i < input.size()) {
    unsigned char c = static_cast<unsigned char>(input[i]);
    if (c != 27) {
      keys.push_back(c == 127 ? '\b' : static_cast<char>(c));
      ++i;
      continue;
    }
    std::string_view rest = input.substr(i);
    size_t len = SequenceLength(rest);
    if (len == 0) {
      if (!atEnd) break;
      len = 1;  // nothing more is coming: a lone ESC
    }
    if (len == 1) {
      keys.push_back(27);
    } else {
      std::string_view body = rest.substr(1, len - 1);
      for (const KeySequence& k : kSequences) {
        if (k.bytes == body) {
          keys.push_back('\0');
          keys.push_back(static_cast<char>(k.scanCode));
          break;
        }
      }
      // Keys the PC has no code for give nothing.
    }
    i += len;
  }
  return i;
}

bool HaveKeyboard() {
  if (KeyboardFd() < 0) return false;
  // Asked after the job's look, which a hang-up makes say "background": one
  // during that look is surely seen here.
  const bool job = JobHasTerminal();
  return !HungUp() && job;
}

bool KeyWaiting() {
  if (PollStop()) return false;
  // Look before showing what was written: a key pressed in answer to text
  // just shown must not count as typed ahead of it.
  bool waiting = FetchKey(0);
  ConsoleFlush();
  return waiting;
}

void DiscardTypedAhead() {
  if (PollStop() || !HaveKeyboard()) return;
  // Everything the terminal holds, read without waiting, goes with what was
  // read already: nothing of it can answer what is shown next.
  while (ReadTerminal(0)) {
  }
  g_raw.clear();
  g_keys.clear();
}

unsigned char ReadKey() {
  if (PollStop()) return 0;
  ConsoleFlush();
  while (!FetchKey(-1)) {
    if (PollStop() || !HaveKeyboard()) return 0;
  }
  if (PollStop()) return 0;  // the key that came with a stop answers nothing
  unsigned char c = static_cast<unsigned char>(g_keys.front());
  g_keys.erase(0, 1);
  return c;
}

}  // namespace platform

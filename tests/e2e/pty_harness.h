// End-to-end harness: runs a real program binary the way a user would, under a
// pseudo-terminal that is its controlling terminal (so /dev/tty is the pty), or
// with no terminal at all, and models what it draws on a small xterm-like screen.
//
// The pieces live in tests/support (the testkit library): process.h starts
// children and runs programs with no terminal (testkit::RunProgram, RunKit),
// screen.h is the screen model. This header adds the pty session and keeps
// the e2e:: names the pty tests use.
//
// Linking: add tests with kit_add_e2e_test() from tests/e2e/CMakeLists.txt:
//
//   kit_add_e2e_test(NAME armortxt_e2e SOURCES armortxt_e2e_test.cpp
//                    PROGRAMS armortxt)
//
// It links pty_harness (and through it testkit) and GTest::gtest_main, makes
// the test depend on the listed program targets and registers the tests with
// ctest. testkit defines KIT_BIN_DIR, the directory the programs are built
// into; testkit::KitBinary("armortxt") gives a program's path.
//
// Nothing here blocks without a timeout: every wait polls and gives up, and a
// session that is destroyed while its child still runs kills and reaps it.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "process.h"
#include "screen.h"

namespace e2e {

// ---------------------------------------------------------------- pty session

struct PtyOptions {
  std::vector<std::string> argv;  // argv[0] is looked up in PATH if it has no '/'
  std::string cwd;                // empty: the test's own working directory
  std::vector<std::pair<std::string, std::string>> env;  // set or override
  std::vector<std::string> unsetEnv;                     // removed from the environment
  int rows = 25, cols = 80;
};

// One program running on its own pty, rows x cols. TERM defaults to
// xterm-256color unless env sets it or unsetEnv removes it; LINES and COLUMNS
// from the test's own environment are dropped (unless env sets them) so that
// only the pty's size counts. Throws std::runtime_error if the program cannot
// be started (bad path, bad cwd).
class PtySession {
 public:
  explicit PtySession(const PtyOptions& options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Types keys as a user would: "\r" is Enter, "\x1b[A" is Up.
  // Returns false if the bytes could not all be written in time.
  bool send(std::string_view keys, int timeoutMs = 2000);
  // ^C through the line discipline, so the foreground job gets SIGINT
  // (unless the program turned ISIG off, then it reads the byte).
  bool sendCtrlC() { return send("\x03"); }

  // Reads output until the current screen contains text (rows are joined
  // with '\n', so text that wraps across rows does not match). False on
  // timeout, or as soon as the program has closed the terminal without
  // showing it.
  bool waitFor(std::string_view text, int timeoutMs);
  // Same, but looks in the raw bytes (escape sequences included).
  bool waitForRaw(std::string_view bytes, int timeoutMs);

  // Waits for the program to end, reading its remaining output. Returns its
  // exit code, or 128+signal if a signal ended it; on timeout kills it with
  // SIGKILL and returns -1. Anything it left running in its process group is
  // killed as well. Later calls return the same status.
  int wait(int timeoutMs);
  bool running();
  // Closes the terminal as a user closes its window: what runs on it sees
  // the hang-up (its reads give nothing more; SIGHUP comes too). Nothing can
  // be sent or read after it.
  void hangUp();
  pid_t pid() const { return pid_; }

  const std::string& output() const { return output_; }
  const testkit::Screen& screen() const { return screen_; }

  // The pty's settings just before the program started, and now (read from
  // the master side, so this also works after the program has exited).
  const struct termios& termiosBefore() const { return before_; }
  struct termios termiosNow() const;

 private:
  enum class Read { Data, Idle, Closed };
  Read readSome(int timeoutMs);
  bool waitUntil(int timeoutMs, bool (*met)(const PtySession&, std::string_view),
                 std::string_view what);
  bool reap(int flags);
  void killAndReap();

  testkit::UniqueFd master_;
  pid_t pid_ = -1;
  std::optional<int> status_;
  bool closed_ = false;  // the slave side is gone: read() said EIO
  std::string output_;
  testkit::Screen screen_;
  struct termios before_ {};
};

}  // namespace e2e

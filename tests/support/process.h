// Running programs from tests: one way to start a child (on a pseudo-terminal,
// or in a new session with no terminal), one runner that returns what a
// program printed and its status, and a started program that can be paused
// and whose peak memory is known when it ends.
//
// Nothing here blocks without a timeout, and a child that outlives its test
// is killed with whatever it left running in its process group.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testkit {

// Full path of a program built by this project (KIT_BIN_DIR, set by the build).
std::string KitBinary(std::string_view name);

// Owns a file descriptor; closes it once.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

using EnvList = std::vector<std::pair<std::string, std::string>>;

// What a child is started with. argv[0] is looked up in PATH if it has no '/'.
struct ChildCommand {
  std::vector<std::string> argv;
  std::string cwd;                    // empty: the test's own working directory
  EnvList env;                        // set or override
  std::vector<std::string> unsetEnv;  // removed from the environment
};

// Where the child's standard streams go. With ttySlave the child gets a new
// session with that terminal as its controlling terminal and as 0, 1 and 2;
// otherwise a new session with no controlling terminal (opening /dev/tty
// fails) and in, out, err as 0, 1, 2 (-1: /dev/null).
struct ChildStreams {
  int ttySlave = -1;
  int in = -1, out = -1, err = -1;
};

// Starts the child and returns once it has exec'd; its signal mask and
// dispositions are the defaults, whatever the test runner set. Throws
// std::runtime_error if it cannot be started (bad path, bad cwd). The caller
// closes its own copies of the child's stream ends.
pid_t StartChild(const ChildCommand& command, const ChildStreams& streams);

// waitpid that survives EINTR: the exit code or 128+signal once it is gone,
// nothing while it runs (with WNOHANG).
std::optional<int> WaitChild(pid_t pid, int flags);
// Kills the child's process group and the child, and reaps it.
void KillGroupAndReap(pid_t pid);
// Ends what a reaped child left running in its process group.
void KillLeftovers(pid_t pid);

// ---------------------------------------------------------------- the runner

struct RunResult {
  int status = -1;  // exit code, 128+signal, or -1 if it timed out and was killed
  bool timedOut = false;
  std::string out;  // stdout bytes
  std::string err;  // stderr bytes
};

// Every member has its default, so a braced list may stop after any of them.
struct RunOptions {
  std::vector<std::string> argv = {};
  std::string cwd = {};
  EnvList env = {};
  std::vector<std::string> unsetEnv = {};
  std::optional<std::string> stdinData = {};  // none: stdin is /dev/null; else fed through a pipe
  int timeoutMs = 10000;
};

// Runs a program with no controlling terminal (the kit's messages then go to
// standard error), stdout and stderr captured apart.
RunResult RunProgram(const RunOptions& options);

// Generous: the whole suite also runs under AddressSanitizer on two cores.
constexpr int kKitTimeoutMs = 60000;

// One of the kit's programs with its arguments, in the folder cwd (a
// Workdir's path), with no terminal.
struct KitRun {
  EnvList env = {};
  std::optional<std::string> stdinData = {};
  int timeoutMs = kKitTimeoutMs;
};
RunResult RunKit(std::string_view program, const std::string& cwd, std::vector<std::string> args,
                 KitRun extra = {});

// ---------------------------------------------------------------- a started program

// One of the kit's programs started with no terminal, standard input
// /dev/null and its output into two files; it can be paused and resumed (to
// change its input under it), and its peak memory is known once it has ended.
class Process {
 public:
  Process(std::string_view program, const std::string& cwd, const std::vector<std::string>& args,
          const std::string& outPath, const std::string& errPath);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool started() const { return pid_ > 0; }
  void Pause();
  void Resume();
  // True once it has ended (it is reaped then).
  bool Ended();
  // Its exit code, or -1 when it had to be killed after the timeout.
  int Wait(int timeoutMs = kKitTimeoutMs);
  long peakRssKiB() const { return peakRssKiB_; }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  long peakRssKiB_ = 0;
};

}  // namespace testkit

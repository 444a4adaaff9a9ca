#include "process.h"

#include "waiting.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testkit {

std::string KitBinary(std::string_view name) {
  return std::string(KIT_BIN_DIR) + "/" + std::string(name);
}

// ---------------------------------------------------------------- fds

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

int UniqueFd::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

namespace {

using Clock = std::chrono::steady_clock;

struct Pipe {
  UniqueFd read, write;
};

Pipe MakePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) FailErrno("pipe2");
  return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

int DecodeStatus(int st) {
  if (WIFEXITED(st)) return WEXITSTATUS(st);
  if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
  return -1;
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// ---------------------------------------------------------------- spawning

bool Mentions(const EnvList& set, const std::vector<std::string>& unset, std::string_view name) {
  return std::find(unset.begin(), unset.end(), name) != unset.end() ||
         std::any_of(set.begin(), set.end(), [&](const auto& kv) { return kv.first == name; });
}

std::vector<std::string> BuildEnv(const EnvList& set, const std::vector<std::string>& unset) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    if (!Mentions(set, unset, entry.substr(0, entry.find('=')))) env.emplace_back(entry);
  }
  for (const auto& [name, value] : set) env.push_back(name + "=" + value);
  return env;
}

// Everything the child needs, built before fork so that the child only has
// to call async-signal-safe functions.
struct ExecPlan {
  std::vector<std::string> argv, env;
  std::string cwd;
  std::vector<char*> argvPtrs, envPtrs;
};

std::vector<char*> PointersTo(std::vector<std::string>& strings) {
  std::vector<char*> ptrs;
  for (auto& s : strings) ptrs.push_back(s.data());
  ptrs.push_back(nullptr);
  return ptrs;
}

// What the child reports through the close-on-exec pipe if it cannot exec.
struct ExecFailure {
  int stage;  // 0 = chdir, 1 = exec, 2 = terminal or fd setup
  int err;
};

[[noreturn]] void ChildFail(int errFd, int stage) {
  ExecFailure f{stage, errno};
  [[maybe_unused]] auto n = ::write(errFd, &f, sizeof f);
  ::_exit(127);
}

// A descriptor that must survive the dup2()s onto 0-2 is moved above them
// first; the test process may itself run with 0-2 closed.
int LiftAbove2(int fd, int errFd) {
  if (fd > 2) return fd;
  int lifted = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (lifted < 0) ChildFail(errFd, 2);
  return lifted;
}

void ResetSignals() {
  // Ignored signals and the mask survive exec; a test runner that ignores
  // SIGINT or SIGPIPE must not pass that on to the program.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
}

// In the child, after fork: streams, signals, folder, exec.
[[noreturn]] void ExecChild(ExecPlan& plan, const ChildStreams& streams, int errFd) {
  errFd = LiftAbove2(errFd, errFd);
  if (streams.ttySlave >= 0) {
    // New session with the pty as controlling terminal and as 0, 1, 2.
    if (::login_tty(streams.ttySlave) != 0) ChildFail(errFd, 2);
  } else {
    ::setsid();  // a new session has no controlling terminal
    int fds[3] = {streams.in, streams.out, streams.err};
    for (int target = 0; target < 3; ++target) {
      if (fds[target] < 0)
        fds[target] = ::open("/dev/null", (target == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
      if (fds[target] < 0) ChildFail(errFd, 2);
      fds[target] = LiftAbove2(fds[target], errFd);
    }
    for (int target = 0; target < 3; ++target) {
      if (::dup2(fds[target], target) < 0) ChildFail(errFd, 2);
    }
  }
  ResetSignals();
  if (!plan.cwd.empty() && ::chdir(plan.cwd.c_str()) != 0) ChildFail(errFd, 0);
  ::execvpe(plan.argvPtrs[0], plan.argvPtrs.data(), plan.envPtrs.data());
  ChildFail(errFd, 1);
}

// Waits for the child's exec to succeed (the pipe closes) or fail (it reports
// why). Throws after reaping it on failure.
void ConfirmExec(UniqueFd errRead, pid_t pid, const ExecPlan& plan) {
  pollfd p{errRead.get(), POLLIN, 0};
  int ready = 0;
  do ready = ::poll(&p, 1, 10000);
  while (ready < 0 && errno == EINTR);
  if (ready <= 0) {
    KillGroupAndReap(pid);
    throw std::runtime_error("timed out starting " + plan.argv[0]);
  }
  ExecFailure f{};
  ssize_t n = 0;
  do n = ::read(errRead.get(), &f, sizeof f);
  while (n < 0 && errno == EINTR);
  if (n == 0) return;
  WaitChild(pid, 0);
  std::string what = f.stage == 0   ? "cannot change to directory " + plan.cwd
                     : f.stage == 1 ? "cannot run " + plan.argv[0]
                                    : "cannot set up the terminal or streams for " + plan.argv[0];
  throw std::runtime_error(what + ": " + std::strerror(f.err));
}

}  // namespace

std::optional<int> WaitChild(pid_t pid, int flags) {
  for (;;) {
    int st = 0;
    pid_t r = ::waitpid(pid, &st, flags);
    if (r == pid) return DecodeStatus(st);
    if (r == 0) return std::nullopt;
    if (errno == EINTR) continue;
    return -1;  // ECHILD: someone else reaped it
  }
}

void KillGroupAndReap(pid_t pid) {
  // The child leads its own process group; take its descendants with it.
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  WaitChild(pid, 0);
}

// Done right after reaping: the group id cannot have been reused while
// members remain.
void KillLeftovers(pid_t pid) { ::kill(-pid, SIGKILL); }

pid_t StartChild(const ChildCommand& command, const ChildStreams& streams) {
  if (command.argv.empty() || command.argv[0].empty()) throw std::invalid_argument("argv is empty");
  ExecPlan plan{command.argv, BuildEnv(command.env, command.unsetEnv), command.cwd, {}, {}};
  plan.argvPtrs = PointersTo(plan.argv);
  plan.envPtrs = PointersTo(plan.env);
  Pipe status = MakePipe();
  pid_t pid = ::fork();
  if (pid < 0) FailErrno("fork");
  if (pid == 0) ExecChild(plan, streams, status.write.get());
  status.write.reset();
  ConfirmExec(std::move(status.read), pid, plan);
  return pid;
}

// ---------------------------------------------------------------- the runner

namespace {

// Writing to a pipe whose reader has gone raises SIGPIPE, which would end the
// whole test run. Hold it blocked around the write and swallow one we caused.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigemptyset(&pipeSet_);
    sigaddset(&pipeSet_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    ::pthread_sigmask(SIG_BLOCK, &pipeSet_, &old_);
  }
  ~SigpipeGuard() {
    sigset_t pending;
    sigpending(&pending);
    if (!wasPending_ && sigismember(&pending, SIGPIPE) == 1) {
      timespec zero{};
      ::sigtimedwait(&pipeSet_, nullptr, &zero);
    }
    ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t pipeSet_{}, old_{};
  bool wasPending_ = false;
};

// The parent's ends of the child's stdin, stdout and stderr.
struct Streams {
  UniqueFd in, out, err;
  std::string_view pendingIn;
  RunResult* result;
};

// Returns false at end of file.
bool DrainInto(UniqueFd& fd, std::string& sink) {
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n > 0) {
      sink.append(buf, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      return true;
    } else {
      fd.reset();
      return false;
    }
  }
}

void FeedStdin(Streams& s) {
  SigpipeGuard guard;
  ssize_t n = ::write(s.in.get(), s.pendingIn.data(), s.pendingIn.size());
  if (n > 0) {
    s.pendingIn.remove_prefix(static_cast<std::size_t>(n));
  } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
    s.pendingIn = {};  // EPIPE: it stopped reading
  }
  if (s.pendingIn.empty()) s.in.reset();  // end of input for the child
}

enum class Pump { Active, Idle, Closed };

// One round of poll over the streams that are still open.
Pump PumpStreams(Streams& s, int timeoutMs) {
  pollfd fds[3];
  UniqueFd* owners[3];
  nfds_t n = 0;
  auto add = [&](UniqueFd& fd, short events) {
    if (fd.valid()) fds[n] = {fd.get(), events, 0}, owners[n++] = &fd;
  };
  add(s.out, POLLIN);
  add(s.err, POLLIN);
  add(s.in, POLLOUT);
  if (n == 0) return Pump::Closed;
  if (::poll(fds, n, timeoutMs) <= 0) return Pump::Idle;
  for (nfds_t i = 0; i < n; ++i) {
    if (fds[i].revents == 0) continue;
    if (owners[i] == &s.in) {
      FeedStdin(s);
    } else {
      DrainInto(*owners[i], owners[i] == &s.out ? s.result->out : s.result->err);
    }
  }
  return Pump::Active;
}

}  // namespace

RunResult RunProgram(const RunOptions& options) {
  Pipe out = MakePipe(), err = MakePipe();
  std::optional<Pipe> in;
  if (options.stdinData) in = MakePipe();
  ChildStreams streams{-1, in ? in->read.get() : -1, out.write.get(), err.write.get()};
  pid_t pid = StartChild({options.argv, options.cwd, options.env, options.unsetEnv}, streams);
  out.write.reset();
  err.write.reset();
  if (in) in->read.reset();

  RunResult result;
  Streams s{in ? std::move(in->write) : UniqueFd(), std::move(out.read), std::move(err.read),
            options.stdinData ? std::string_view(*options.stdinData) : std::string_view(), &result};
  for (UniqueFd* fd : {&s.in, &s.out, &s.err}) {
    if (fd->valid()) SetNonBlocking(fd->get());
  }
  if (s.in.valid() && s.pendingIn.empty()) s.in.reset();

  Deadline deadline(options.timeoutMs);
  do {
    Pump pumped = PumpStreams(s, std::min(deadline.remainingMs(), kSliceMs));
    if (std::optional<int> code = WaitChild(pid, WNOHANG)) {
      // Gone; collect what is left unless a descendant keeps the pipes busy.
      s.in.reset();
      Deadline cap(kDrainCapMs);
      while (!cap.expired() && PumpStreams(s, kQuietMs) == Pump::Active) {
      }
      KillLeftovers(pid);
      result.status = *code;
      return result;
    }
    if (pumped == Pump::Closed) SleepMs(std::min(deadline.remainingMs(), 5));
  } while (!deadline.expired());
  KillGroupAndReap(pid);
  result.timedOut = true;
  result.status = -1;
  return result;
}

RunResult RunKit(std::string_view program, const std::string& cwd, std::vector<std::string> args,
                 KitRun extra) {
  RunOptions o;
  o.argv = std::move(args);
  o.argv.insert(o.argv.begin(), KitBinary(program));
  o.cwd = cwd;
  o.env = std::move(extra.env);
  o.stdinData = std::move(extra.stdinData);
  o.timeoutMs = extra.timeoutMs;
  return RunProgram(o);
}

// ---------------------------------------------------------------- a started program

Process::Process(std::string_view program, const std::string& cwd,
                 const std::vector<std::string>& args, const std::string& outPath,
                 const std::string& errPath) {
  UniqueFd out(::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  UniqueFd err(::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!out.valid() || !err.valid()) FailErrno("cannot create " + outPath + " or " + errPath);
  std::vector<std::string> argv = args;
  argv.insert(argv.begin(), KitBinary(program));
  pid_ = StartChild({argv, cwd, {}, {}}, {-1, -1, out.get(), err.get()});
}

Process::~Process() {
  if (pid_ > 0 && !status_) KillGroupAndReap(pid_);
}

void Process::Pause() { ::kill(pid_, SIGSTOP); }
void Process::Resume() { ::kill(pid_, SIGCONT); }

bool Process::Ended() {
  if (status_) return true;
  int status = 0;
  struct rusage usage {};
  pid_t r = ::wait4(pid_, &status, WNOHANG, &usage);
  if (r != pid_) return false;
  status_ = DecodeStatus(status);
  peakRssKiB_ = usage.ru_maxrss;
  return true;
}

int Process::Wait(int timeoutMs) {
  Deadline deadline(timeoutMs);
  while (!Ended()) {
    if (deadline.expired()) {
      KillGroupAndReap(pid_);
      status_ = -1;
      break;
    }
    SleepMs(2);
  }
  return *status_;
}

}  // namespace testkit

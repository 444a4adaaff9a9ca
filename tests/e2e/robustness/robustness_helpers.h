// Shared pieces of the robustness tests: running the coders with no terminal,
// a child process that can be paused (to change its input under it) and whose
// peak memory is measured, and the seeds of the randomised cases.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "pty_harness.h"
#include "workdir.h"

namespace rob {

// Generous: the whole suite also runs under AddressSanitizer on two cores.
constexpr int kTimeoutMs = 60000;

inline std::vector<std::string> WithBinary(const char* program, std::vector<std::string> args) {
  args.insert(args.begin(), e2e::kitBinary(program));
  return args;
}

inline e2e::RunResult Run(const char* program, const std::string& cwd, std::vector<std::string> args) {
  e2e::NoTtyOptions o;
  o.argv = WithBinary(program, std::move(args));
  o.cwd = cwd;
  o.timeoutMs = kTimeoutMs;
  return e2e::runNoTty(o);
}

// The console's lines without a terminal (standard error), after the banner.
inline std::vector<std::string> AfterBanner(const std::string& err) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at; (at = err.find('\n', start)) != std::string::npos; start = at + 1) {
    lines.push_back(err.substr(start, at - start));
  }
  if (start < err.size()) lines.push_back(err.substr(start));
  if (lines.size() < 4) return lines;
  return std::vector<std::string>(lines.begin() + 4, lines.end());
}

// A program started with no terminal, standard input /dev/null, its output
// into files; it can be paused and resumed, and its peak memory is known when
// it has ended.
class Child {
 public:
  Child(const char* program, const std::string& cwd, const std::vector<std::string>& args,
        const std::string& outPath, const std::string& errPath) {
    std::vector<std::string> argv = WithBinary(program, args);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      if (chdir(cwd.c_str()) != 0) _exit(126);
      int in = open("/dev/null", O_RDONLY);
      int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || err < 0) _exit(126);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      std::vector<char*> raw;
      for (std::string& a : argv) raw.push_back(a.data());
      raw.push_back(nullptr);
      execv(raw[0], raw.data());
      _exit(127);
    }
  }
  ~Child() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  void Pause() { kill(pid_, SIGSTOP); }
  void Resume() { kill(pid_, SIGCONT); }

  // True once it has ended (it is reaped then).
  bool Ended() {
    if (status_) return true;
    int status = 0;
    struct rusage usage {};
    pid_t r = wait4(pid_, &status, WNOHANG, &usage);
    if (r != pid_) return false;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    peakRssKiB_ = usage.ru_maxrss;
    return true;
  }

  // Its exit code, or -1 when it had to be killed after the timeout.
  int Wait(int timeoutMs = kTimeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!Ended()) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        status_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return *status_;
  }

  long peakRssKiB() const { return peakRssKiB_; }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  long peakRssKiB_ = 0;
};

// The seeds of a randomised test: KIT_SEED=<n> replays the one case of seed n;
// otherwise count cases from a fresh base seed.
struct Seeds {
  std::vector<uint64_t> list;
  bool replay = false;
};

inline Seeds SeedsFor(size_t count) {
  Seeds s;
  if (const char* fixed = std::getenv("KIT_SEED"); fixed != nullptr && *fixed != '\0') {
    s.list.push_back(std::strtoull(fixed, nullptr, 10));
    s.replay = true;
    return s;
  }
  uint64_t base = (static_cast<uint64_t>(std::random_device{}()) << 20) % 1000000000u;
  for (size_t i = 0; i < count; ++i) s.list.push_back(base + i);
  return s;
}

inline std::string Replay(uint64_t seed) {
  return "seed " + std::to_string(seed) + " (replay with KIT_SEED=" + std::to_string(seed) + ")";
}

}  // namespace rob

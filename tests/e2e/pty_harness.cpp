/*
 * Starts a program on a fresh pseudo-terminal and drives it from the master side. Output takes one
 * path: readSome() drains the master, appends the bytes to output_ and feeds the same bytes to the
 * screen model, and the waits look only at those two stores. The end of output (closed_) and the
 * end of the child (status_) are tracked apart, since either can come first. Once status_ is set,
 * later calls answer from it and the destructor leaves the pid alone.
 */
#include "pty_harness.h"

#include "waiting.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

using testkit::Deadline;
using testkit::kDrainCapMs;
using testkit::kQuietMs;
using testkit::kSliceMs;

using testkit::FailErrno;
using testkit::SetNonBlocking;

void setCloseOnExec(int fd) {
  int flags = ::fcntl(fd, F_GETFD);
  if (flags < 0 || ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) < 0) FailErrno("fcntl");
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool mentions(const testkit::EnvList& set, const std::vector<std::string>& unset,
              std::string_view name) {
  return std::find(unset.begin(), unset.end(), name) != unset.end() ||
         std::any_of(set.begin(), set.end(), [&](const auto& kv) { return kv.first == name; });
}

}  // namespace

// ---------------------------------------------------------------- PtySession

PtySession::PtySession(const PtyOptions& options) : screen_(options.rows, options.cols) {
  testkit::EnvList set = options.env;
  std::vector<std::string> unset = options.unsetEnv;
  if (!mentions(set, unset, "TERM")) set.emplace_back("TERM", "xterm-256color");
  // Only set is consulted here, so a size given in env survives, while one inherited from the
  // test's environment is removed.
  for (const char* size : {"LINES", "COLUMNS"})
    if (!mentions(set, {}, size)) unset.emplace_back(size);

  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(screen_.rows());
  ws.ws_col = static_cast<unsigned short>(screen_.cols());
  int masterFd = -1, slaveFd = -1;
  if (::openpty(&masterFd, &slaveFd, nullptr, nullptr, &ws) != 0) FailErrno("openpty");
  master_.reset(masterFd);
  testkit::UniqueFd slave(slaveFd);
  setCloseOnExec(master_.get());
  // Read here rather than after the child starts so that it cannot have
  // changed the settings yet.
  if (::tcgetattr(master_.get(), &before_) != 0) FailErrno("tcgetattr");

  // readSome() reads until EAGAIN; on a blocking master that loop would hang as soon as the output
  // ran dry.
  SetNonBlocking(master_.get());

  testkit::ChildStreams streams;
  streams.ttySlave = slave.get();
  pid_ = testkit::StartChild({options.argv, options.cwd, set, unset}, streams);
  slave.reset();  // only the child holds the slave, so its exit reads as EIO here
}

PtySession::~PtySession() {
  if (!status_ && pid_ > 0) killAndReap();
}

// Waits up to timeoutMs for output, then takes everything that is ready. Data wins over Closed: if
// bytes come before the EIO, this call says Data and the next one says Closed, so callers still
// handle the last chunk.
PtySession::Read PtySession::readSome(int timeoutMs) {
  if (closed_) return Read::Closed;
  pollfd p{master_.get(), POLLIN, 0};
  int ready = ::poll(&p, 1, timeoutMs);
  if (ready <= 0) return Read::Idle;  // timeout, or EINTR: the caller loops
  bool got = false;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(master_.get(), buf, sizeof buf);
    if (n > 0) {
      std::string_view chunk(buf, static_cast<std::size_t>(n));
      output_ += chunk;
      screen_.feed(chunk);
      got = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return got ? Read::Data : Read::Idle;
    closed_ = true;  // EIO: every slave fd is closed
    return got ? Read::Data : Read::Closed;
  }
}

// The condition is tried before the first read, so output already collected counts even with a
// timeout of 0. It is tried again after each read, before closed_ or the deadline can end the
// loop, so a match in the last chunk is not lost.
bool PtySession::waitUntil(int timeoutMs, bool (*met)(const PtySession&, std::string_view),
                           std::string_view what) {
  if (met(*this, what)) return true;
  Deadline deadline(timeoutMs);
  while (!closed_) {
    readSome(deadline.remainingMs());
    if (met(*this, what)) return true;
    if (deadline.expired()) break;
  }
  return false;
}

bool PtySession::waitFor(std::string_view text, int timeoutMs) {
  return waitUntil(
      timeoutMs,
      [](const PtySession& s, std::string_view t) {
        return s.screen_.text().find(t) != std::string::npos;
      },
      text);
}

bool PtySession::waitForRaw(std::string_view bytes, int timeoutMs) {
  return waitUntil(
      timeoutMs,
      [](const PtySession& s, std::string_view b) {
        return s.output_.find(b) != std::string::npos;
      },
      bytes);
}

bool PtySession::send(std::string_view keys, int timeoutMs) {
  Deadline deadline(timeoutMs);
  while (!keys.empty() && !closed_) {
    // Keep reading while writing: a program that echoes or draws can fill
    // the output side and stop reading its input until we drain it.
    pollfd p{master_.get(), POLLIN | POLLOUT, 0};
    int ready = ::poll(&p, 1, deadline.remainingMs());
    if (ready == 0) return false;
    if (ready < 0) continue;
    if (p.revents & POLLOUT) {
      ssize_t n = ::write(master_.get(), keys.data(), keys.size());
      if (n > 0)
        keys.remove_prefix(static_cast<std::size_t>(n));
      else if (n < 0 && errno != EAGAIN && errno != EINTR)
        return false;
    }
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) readSome(0);
  }
  return keys.empty();
}

bool PtySession::reap(int flags) {
  if (status_) return true;
  status_ = testkit::WaitChild(pid_, flags);
  return status_.has_value();
}

void PtySession::killAndReap() {
  testkit::KillGroupAndReap(pid_);
  // Recorded as a result so that later wait() calls also return -1 and running() says false.
  status_ = -1;
}

bool PtySession::running() { return !reap(WNOHANG); }

void PtySession::hangUp() {
  master_.reset();
  closed_ = true;
}

int PtySession::wait(int timeoutMs) {
  if (status_) return *status_;
  Deadline deadline(timeoutMs);
  do {
    // Short slices let reap() notice the exit even when a leftover process keeps the slave open
    // and no EIO arrives.
    Read r = readSome(std::min(deadline.remainingMs(), kSliceMs));
    if (reap(WNOHANG)) {
      // The child can be gone while its last output still sits in the pty. Reading goes on until a
      // gap of kQuietMs, and the cap ends it if a leftover process keeps writing.
      Deadline cap(kDrainCapMs);
      while (!cap.expired() && readSome(kQuietMs) == Read::Data) {
      }
      testkit::KillLeftovers(pid_);
      return *status_;
    }
    // After Closed, readSome() returns at once, so without this pause the loop would spin until
    // the child exits.
    if (r == Read::Closed) sleepMs(std::min(deadline.remainingMs(), 5));
  } while (!deadline.expired());
  killAndReap();
  return -1;
}

struct termios PtySession::termiosNow() const {
  struct termios t {};
  if (::tcgetattr(master_.get(), &t) != 0) FailErrno("tcgetattr");
  return t;
}

}  // namespace e2e

#include "pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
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

namespace e2e {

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

// Poll slice while waiting for a child: short enough that an exit is noticed
// promptly, long enough not to spin.
constexpr int kSliceMs = 20;
// After the child is reaped, output may still trickle in from a grandchild
// that holds the terminal or pipe; stop once it has been quiet this long.
constexpr int kQuietMs = 50;
constexpr int kDrainCapMs = 1000;

class Deadline {
public:
    explicit Deadline(int ms) : end_(Clock::now() + std::chrono::milliseconds(std::max(ms, 0))) {}
    int remainingMs() const {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now());
        return left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    bool expired() const { return Clock::now() >= end_; }

private:
    Clock::time_point end_;
};

[[noreturn]] void failErrno(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

void setNonBlocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) failErrno("fcntl");
}

void setCloseOnExec(int fd) {
    int flags = ::fcntl(fd, F_GETFD);
    if (flags < 0 || ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) < 0) failErrno("fcntl");
}

struct Pipe {
    UniqueFd read, write;
};

Pipe makePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) failErrno("pipe2");
    return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

int decodeStatus(int st) {
    if (WIFEXITED(st)) return WEXITSTATUS(st);
    if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
    return -1;
}

// waitpid that survives EINTR. Returns the decoded status once the child is gone.
std::optional<int> waitChild(pid_t pid, int flags) {
    for (;;) {
        int st = 0;
        pid_t r = ::waitpid(pid, &st, flags);
        if (r == pid) return decodeStatus(st);
        if (r == 0) return std::nullopt;
        if (errno == EINTR) continue;
        return -1;  // ECHILD: someone else reaped it
    }
}

void killGroupAndReap(pid_t pid) {
    // The child leads its own process group; take its descendants with it.
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    waitChild(pid, 0);
}

// Ends whatever the child left running in its process group. Done right after
// reaping: the group id cannot have been reused while members remain.
void killLeftovers(pid_t pid) { ::kill(-pid, SIGKILL); }

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// ---------------------------------------------------------------- spawning

using EnvList = std::vector<std::pair<std::string, std::string>>;

bool mentions(const EnvList& set, const std::vector<std::string>& unset, std::string_view name) {
    return std::find(unset.begin(), unset.end(), name) != unset.end() ||
           std::any_of(set.begin(), set.end(), [&](const auto& kv) { return kv.first == name; });
}

std::vector<std::string> buildEnv(const EnvList& set, const std::vector<std::string>& unset) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        if (!mentions(set, unset, entry.substr(0, entry.find('=')))) env.emplace_back(entry);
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

std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> ptrs;
    for (auto& s : strings) ptrs.push_back(s.data());
    ptrs.push_back(nullptr);
    return ptrs;
}

ExecPlan makePlan(const std::vector<std::string>& argv, const std::string& cwd,
                  std::vector<std::string> env) {
    if (argv.empty() || argv[0].empty()) throw std::invalid_argument("argv is empty");
    ExecPlan plan{argv, std::move(env), cwd, {}, {}};
    plan.argvPtrs = pointersTo(plan.argv);
    plan.envPtrs = pointersTo(plan.env);
    return plan;
}

// What the child reports through the close-on-exec pipe if it cannot exec.
struct ExecFailure {
    int stage;  // 0 = chdir, 1 = exec, 2 = terminal or fd setup
    int err;
};

[[noreturn]] void childFail(int errFd, int stage) {
    ExecFailure f{stage, errno};
    [[maybe_unused]] auto n = ::write(errFd, &f, sizeof f);
    ::_exit(127);
}

// A descriptor that must survive the dup2()s onto 0-2 is moved above them
// first; the test process may itself run with 0-2 closed.
int liftAbove2(int fd, int errFd) {
    if (fd > 2) return fd;
    int lifted = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (lifted < 0) childFail(errFd, 2);
    return lifted;
}

void resetSignals() {
    // Ignored signals and the mask survive exec; a test runner that ignores
    // SIGINT or SIGPIPE must not pass that on to the program.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
}

[[noreturn]] void execChild(ExecPlan& plan, int errFd) {
    resetSignals();
    if (!plan.cwd.empty() && ::chdir(plan.cwd.c_str()) != 0) childFail(errFd, 0);
    ::execvpe(plan.argvPtrs[0], plan.argvPtrs.data(), plan.envPtrs.data());
    childFail(errFd, 1);
}

// Waits for the child's exec to succeed (the pipe closes) or fail (it reports
// why). Throws after reaping it on failure.
void confirmExec(UniqueFd errRead, pid_t pid, const ExecPlan& plan) {
    pollfd p{errRead.get(), POLLIN, 0};
    int ready = 0;
    do ready = ::poll(&p, 1, 10000);
    while (ready < 0 && errno == EINTR);
    if (ready <= 0) {
        killGroupAndReap(pid);
        throw std::runtime_error("timed out starting " + plan.argv[0]);
    }
    ExecFailure f{};
    ssize_t n = 0;
    do n = ::read(errRead.get(), &f, sizeof f);
    while (n < 0 && errno == EINTR);
    if (n == 0) return;
    waitChild(pid, 0);
    std::string what = f.stage == 0   ? "cannot change to directory " + plan.cwd
                       : f.stage == 1 ? "cannot run " + plan.argv[0]
                                      : "cannot set up the terminal or streams for " + plan.argv[0];
    throw std::runtime_error(what + ": " + std::strerror(f.err));
}

}  // namespace

// ---------------------------------------------------------------- Color, Attr

std::ostream& operator<<(std::ostream& os, const Color& c) {
    switch (c.kind) {
        case Color::Kind::Default: return os << "default";
        case Color::Kind::Indexed: return os << "index " << int(c.index);
        case Color::Kind::Rgb: return os << "rgb(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, const Attr& a) {
    os << "{fg " << a.fg << ", bg " << a.bg;
    if (a.bold) os << ", bold";
    if (a.blink) os << ", blink";
    if (a.reverse) os << ", reverse";
    return os << "}";
}

// ---------------------------------------------------------------- Screen

namespace {
constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr unsigned char kEsc = 0x1B, kCan = 0x18, kSub = 0x1A, kBel = 0x07;
}  // namespace

Screen::Screen(int rows, int cols)
    : rows_(std::max(rows, 1)), cols_(std::max(cols, 1)),
      lines_(static_cast<std::size_t>(rows_), std::vector<Cell>(static_cast<std::size_t>(cols_))) {}

void Screen::feed(std::string_view bytes) {
    for (char c : bytes) feedByte(static_cast<unsigned char>(c));
}

void Screen::feedByte(unsigned char b) {
    switch (state_) {
        case State::Ground: groundByte(b); break;
        case State::Escape: escapeByte(b); break;
        case State::EscapeSkipOne: state_ = State::Ground; break;
        case State::Csi: csiByte(b); break;
        case State::String: stringByte(b); break;
    }
}

void Screen::groundByte(unsigned char b) {
    if (utf8Need_ > 0) {
        if ((b & 0xC0) == 0x80) {
            utf8_ += static_cast<char>(b);
            if (--utf8Need_ == 0) put(std::exchange(utf8_, {}));
            return;
        }
        flushBadUtf8();
    }
    if (b == kEsc) {
        state_ = State::Escape;
    } else if (b < 0x20 || b == 0x7F) {
        control(b);
    } else if (b < 0x80) {
        put(std::string(1, static_cast<char>(b)));
    } else {
        utf8Byte(b);
    }
}

void Screen::utf8Byte(unsigned char b) {
    int need = b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : 0;
    if (need == 0) {
        put(kReplacement);
        return;
    }
    utf8_.assign(1, static_cast<char>(b));
    utf8Need_ = need;
}

void Screen::flushBadUtf8() {
    utf8_.clear();
    utf8Need_ = 0;
    put(kReplacement);
}

void Screen::escapeByte(unsigned char b) {
    state_ = State::Ground;
    switch (b) {
        case '[':
            state_ = State::Csi;
            csiParams_.clear();
            csiPrivate_ = csiIntermediate_ = false;
            break;
        case ']': case 'P': case 'X': case '^': case '_': state_ = State::String; break;
        case '(': case ')': case '*': case '+': case '-': case '.': case '/': case '#': case '%':
            state_ = State::EscapeSkipOne;  // designator byte follows
            break;
        case '7':
            savedRow_ = row_;
            savedCol_ = col_;
            savedAttr_ = attr_;
            break;
        case '8':
            moveTo(savedRow_, savedCol_);
            attr_ = savedAttr_;
            break;
        case 'c': reset(); break;
        case kEsc: state_ = State::Escape; break;
        default: break;  // other escapes do not change what is shown
    }
}

void Screen::csiByte(unsigned char b) {
    if (b >= 0x40 && b <= 0x7E) {
        state_ = State::Ground;
        if (!csiPrivate_ && !csiIntermediate_) dispatchCsi(static_cast<char>(b));
    } else if (b >= 0x3C && b <= 0x3F) {
        csiPrivate_ = true;  // ? > = < : DEC private modes and queries
    } else if (b >= 0x30 && b <= 0x3B) {
        csiParams_ += static_cast<char>(b);
    } else if (b >= 0x20 && b <= 0x2F) {
        csiIntermediate_ = true;
    } else if (b == kEsc) {
        state_ = State::Escape;
    } else if (b == kCan || b == kSub) {
        state_ = State::Ground;
    } else if (b < 0x20) {
        control(b);  // controls inside a sequence still act
    }
}

void Screen::stringByte(unsigned char b) {
    if (b == kBel || b == kCan || b == kSub) state_ = State::Ground;
    if (b == kEsc) state_ = State::Escape;  // ESC \ ends the string; the '\' is then ignored
}

void Screen::control(unsigned char b) {
    switch (b) {
        case '\r':
            col_ = 0;
            wrapPending_ = false;
            break;
        case '\n': case '\v': case '\f': lineFeed(); break;
        case '\b':
            if (col_ > 0) --col_;
            wrapPending_ = false;
            break;
        case '\t': col_ = std::min(cols_ - 1, (col_ / 8 + 1) * 8); break;
        default: break;  // BEL and the rest show nothing
    }
}

void Screen::put(std::string glyph) {
    if (wrapPending_) {
        col_ = 0;
        lineFeed();
    }
    at(row_, col_) = Cell{std::move(glyph), attr_};
    // Like xterm, writing the last column leaves the cursor there; the wrap
    // happens only when the next glyph arrives.
    if (col_ == cols_ - 1)
        wrapPending_ = true;
    else
        ++col_;
}

void Screen::lineFeed() {
    wrapPending_ = false;
    if (row_ == rows_ - 1)
        scrollUp();
    else
        ++row_;
}

void Screen::scrollUp() {
    std::rotate(lines_.begin(), lines_.begin() + 1, lines_.end());
    eraseCells(rows_ - 1, 0, cols_ - 1);
}

int Screen::param(std::size_t i, int dflt) const {
    return i < params_.size() && params_[i] >= 0 ? params_[i] : dflt;
}

void Screen::dispatchCsi(char final) {
    params_.clear();
    std::size_t start = 0;
    for (;;) {
        std::size_t end = csiParams_.find_first_of(";:", start);
        std::string_view field = std::string_view(csiParams_).substr(start, end - start);
        int value = field.empty() ? -1 : 0;
        for (char d : field) value = std::min(value * 10 + (d - '0'), 99999);
        params_.push_back(value);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (final == 'm') {
        sgr();
        return;
    }
    int n = std::max(1, param(0, 1));  // a count of 0 means 1
    switch (final) {
        case 'A': moveTo(row_ - n, col_); break;
        case 'B': moveTo(row_ + n, col_); break;
        case 'C': moveTo(row_, col_ + n); break;
        case 'D': moveTo(row_, col_ - n); break;
        case 'E': moveTo(row_ + n, 0); break;
        case 'F': moveTo(row_ - n, 0); break;
        case 'G': case '`': moveTo(row_, n - 1); break;
        case 'd': moveTo(n - 1, col_); break;
        case 'H': case 'f': moveTo(n - 1, std::max(1, param(1, 1)) - 1); break;
        case 'J': eraseDisplay(param(0, 0)); break;
        case 'K': eraseLine(param(0, 0)); break;
        case 's':
            savedRow_ = row_;
            savedCol_ = col_;
            break;
        case 'u': moveTo(savedRow_, savedCol_); break;
        default: break;
    }
}

void Screen::sgr() {
    auto extended = [&](std::size_t& i, Color& target) {
        if (param(i + 1, -1) == 5 && i + 2 < params_.size()) {
            target = Color::indexed(std::clamp(param(i + 2, 0), 0, 255));
            i += 2;
        } else if (param(i + 1, -1) == 2 && i + 4 < params_.size()) {
            target = Color::rgb(std::clamp(param(i + 2, 0), 0, 255), std::clamp(param(i + 3, 0), 0, 255),
                                std::clamp(param(i + 4, 0), 0, 255));
            i += 4;
        } else {
            i = params_.size();  // malformed: drop the rest, as xterm does
        }
    };
    for (std::size_t i = 0; i < params_.size(); ++i) {
        int p = param(i, 0);
        if (p == 0) attr_ = Attr{};
        else if (p == 1) attr_.bold = true;
        else if (p == 22) attr_.bold = false;
        else if (p == 5 || p == 6) attr_.blink = true;
        else if (p == 25) attr_.blink = false;
        else if (p == 7) attr_.reverse = true;
        else if (p == 27) attr_.reverse = false;
        else if (p >= 30 && p <= 37) attr_.fg = Color::indexed(p - 30);
        else if (p >= 40 && p <= 47) attr_.bg = Color::indexed(p - 40);
        else if (p >= 90 && p <= 97) attr_.fg = Color::indexed(p - 90 + 8);
        else if (p >= 100 && p <= 107) attr_.bg = Color::indexed(p - 100 + 8);
        else if (p == 39) attr_.fg = Color{};
        else if (p == 49) attr_.bg = Color{};
        else if (p == 38) extended(i, attr_.fg);
        else if (p == 48) extended(i, attr_.bg);
    }
}

void Screen::eraseDisplay(int mode) {
    if (mode == 0) {
        eraseCells(row_, col_, cols_ - 1);
        for (int r = row_ + 1; r < rows_; ++r) eraseCells(r, 0, cols_ - 1);
    } else if (mode == 1) {
        for (int r = 0; r < row_; ++r) eraseCells(r, 0, cols_ - 1);
        eraseCells(row_, 0, col_);
    } else if (mode == 2 || mode == 3) {
        for (int r = 0; r < rows_; ++r) eraseCells(r, 0, cols_ - 1);
    }
}

void Screen::eraseLine(int mode) {
    if (mode == 0) eraseCells(row_, col_, cols_ - 1);
    else if (mode == 1) eraseCells(row_, 0, col_);
    else if (mode == 2) eraseCells(row_, 0, cols_ - 1);
}

void Screen::eraseCells(int row, int from, int to) {
    for (int c = from; c <= to; ++c) at(row, c) = blank();
}

Cell Screen::blank() const {
    Cell c;
    c.attr.bg = attr_.bg;  // erasing uses the current background, as in xterm
    return c;
}

void Screen::moveTo(int row, int col) {
    row_ = std::clamp(row, 0, rows_ - 1);
    col_ = std::clamp(col, 0, cols_ - 1);
    wrapPending_ = false;
}

void Screen::reset() {
    for (auto& line : lines_) std::fill(line.begin(), line.end(), Cell{});
    attr_ = savedAttr_ = Attr{};
    row_ = col_ = savedRow_ = savedCol_ = 0;
    wrapPending_ = false;
}

std::string Screen::rowText(int row) const {
    if (row < 1 || row > rows_) throw std::out_of_range("row " + std::to_string(row));
    std::string line;
    for (const Cell& c : lines_[static_cast<std::size_t>(row - 1)]) line += c.glyph;
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

std::string Screen::text() const {
    std::string all;
    for (int r = 1; r <= rows_; ++r) {
        if (r > 1) all += '\n';
        all += rowText(r);
    }
    return all;
}

const Cell& Screen::cell(int row, int col) const {
    if (row < 1 || row > rows_ || col < 1 || col > cols_)
        throw std::out_of_range("cell " + std::to_string(row) + "," + std::to_string(col));
    return lines_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)];
}

// ---------------------------------------------------------------- PtySession

PtySession::PtySession(const PtyOptions& options) : screen_(options.rows, options.cols) {
    EnvList set = options.env;
    std::vector<std::string> unset = options.unsetEnv;
    if (!mentions(set, unset, "TERM")) set.emplace_back("TERM", "xterm-256color");
    for (const char* size : {"LINES", "COLUMNS"})
        if (!mentions(set, {}, size)) unset.emplace_back(size);
    ExecPlan plan = makePlan(options.argv, options.cwd, buildEnv(set, unset));

    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(screen_.rows());
    ws.ws_col = static_cast<unsigned short>(screen_.cols());
    int masterFd = -1, slaveFd = -1;
    if (::openpty(&masterFd, &slaveFd, nullptr, nullptr, &ws) != 0) failErrno("openpty");
    master_.reset(masterFd);
    UniqueFd slave(slaveFd);
    setCloseOnExec(master_.get());
    // Read here rather than after forkpty() so the child cannot have changed
    // the settings yet; openpty() + login_tty() is what forkpty() does.
    if (::tcgetattr(master_.get(), &before_) != 0) failErrno("tcgetattr");

    setNonBlocking(master_.get());

    Pipe err = makePipe();
    pid_ = ::fork();
    if (pid_ < 0) failErrno("fork");
    if (pid_ == 0) {
        int errFd = liftAbove2(err.write.get(), err.write.get());
        // New session with the pty as controlling terminal and as 0, 1, 2.
        if (::login_tty(slave.get()) != 0) childFail(errFd, 2);
        execChild(plan, errFd);
    }
    slave.reset();  // only the child holds the slave, so its exit reads as EIO here
    err.write.reset();
    confirmExec(std::move(err.read), pid_, plan);
}

PtySession::~PtySession() {
    if (!status_ && pid_ > 0) killAndReap();
}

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
    return waitUntil(timeoutMs, [](const PtySession& s, std::string_view t) {
        return s.screen_.text().find(t) != std::string::npos;
    }, text);
}

bool PtySession::waitForRaw(std::string_view bytes, int timeoutMs) {
    return waitUntil(timeoutMs, [](const PtySession& s, std::string_view b) {
        return s.output_.find(b) != std::string::npos;
    }, bytes);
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
            if (n > 0) keys.remove_prefix(static_cast<std::size_t>(n));
            else if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        }
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) readSome(0);
    }
    return keys.empty();
}

bool PtySession::reap(int flags) {
    if (status_) return true;
    status_ = waitChild(pid_, flags);
    return status_.has_value();
}

void PtySession::killAndReap() {
    killGroupAndReap(pid_);
    status_ = -1;
}

bool PtySession::running() { return !reap(WNOHANG); }

int PtySession::wait(int timeoutMs) {
    if (status_) return *status_;
    Deadline deadline(timeoutMs);
    do {
        Read r = readSome(std::min(deadline.remainingMs(), kSliceMs));
        if (reap(WNOHANG)) {
            Deadline cap(kDrainCapMs);
            while (!cap.expired() && readSome(kQuietMs) == Read::Data) {
            }
            killLeftovers(pid_);
            return *status_;
        }
        if (r == Read::Closed) sleepMs(std::min(deadline.remainingMs(), 5));
    } while (!deadline.expired());
    killAndReap();
    return -1;
}

struct termios PtySession::termiosNow() const {
    struct termios t {};
    if (::tcgetattr(master_.get(), &t) != 0) failErrno("tcgetattr");
    return t;
}

// ---------------------------------------------------------------- runNoTty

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
bool drainInto(UniqueFd& fd, std::string& sink) {
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n > 0) sink.append(buf, static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR) continue;
        else if (n < 0 && errno == EAGAIN) return true;
        else {
            fd.reset();
            return false;
        }
    }
}

void feedStdin(Streams& s) {
    SigpipeGuard guard;
    ssize_t n = ::write(s.in.get(), s.pendingIn.data(), s.pendingIn.size());
    if (n > 0) s.pendingIn.remove_prefix(static_cast<std::size_t>(n));
    else if (n < 0 && errno != EAGAIN && errno != EINTR) s.pendingIn = {};  // EPIPE: it stopped reading
    if (s.pendingIn.empty()) s.in.reset();  // end of input for the child
}

enum class Pump { Active, Idle, Closed };

// One round of poll over the streams that are still open.
Pump pumpStreams(Streams& s, int timeoutMs) {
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
        if (owners[i] == &s.in) feedStdin(s);
        else drainInto(*owners[i], owners[i] == &s.out ? s.result->out : s.result->err);
    }
    return Pump::Active;
}

}  // namespace

RunResult runNoTty(const NoTtyOptions& options) {
    ExecPlan plan = makePlan(options.argv, options.cwd, buildEnv(options.env, options.unsetEnv));
    Pipe out = makePipe(), err = makePipe(), status = makePipe();
    std::optional<Pipe> in;
    if (options.stdinData) in = makePipe();

    pid_t pid = ::fork();
    if (pid < 0) failErrno("fork");
    if (pid == 0) {
        int errFd = liftAbove2(status.write.get(), status.write.get());
        ::setsid();  // a new session has no controlling terminal
        int inFd = in ? in->read.get() : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (inFd < 0) childFail(errFd, 2);
        int fds[3] = {liftAbove2(inFd, errFd), liftAbove2(out.write.get(), errFd),
                      liftAbove2(err.write.get(), errFd)};
        for (int target = 0; target < 3; ++target)
            if (::dup2(fds[target], target) < 0) childFail(errFd, 2);
        execChild(plan, errFd);
    }
    out.write.reset();
    err.write.reset();
    status.write.reset();
    if (in) in->read.reset();
    confirmExec(std::move(status.read), pid, plan);

    RunResult result;
    Streams s{in ? std::move(in->write) : UniqueFd(), std::move(out.read), std::move(err.read),
              options.stdinData ? std::string_view(*options.stdinData) : std::string_view(), &result};
    for (UniqueFd* fd : {&s.in, &s.out, &s.err})
        if (fd->valid()) setNonBlocking(fd->get());
    if (s.in.valid() && s.pendingIn.empty()) s.in.reset();

    Deadline deadline(options.timeoutMs);
    do {
        Pump pumped = pumpStreams(s, std::min(deadline.remainingMs(), kSliceMs));
        if (std::optional<int> code = waitChild(pid, WNOHANG)) {
            // Gone; collect what is left unless a descendant keeps the pipes busy.
            s.in.reset();
            Deadline cap(kDrainCapMs);
            while (!cap.expired() && pumpStreams(s, kQuietMs) == Pump::Active) {
            }
            killLeftovers(pid);
            result.status = *code;
            return result;
        }
        if (pumped == Pump::Closed) sleepMs(std::min(deadline.remainingMs(), 5));
    } while (!deadline.expired());
    killGroupAndReap(pid);
    result.timedOut = true;
    result.status = -1;
    return result;
}

RunResult runNoTty(const std::vector<std::string>& argv, const std::string& cwd,
                   std::optional<std::string> stdinData, int timeoutMs) {
    return runNoTty(NoTtyOptions{argv, cwd, {}, {}, std::move(stdinData), timeoutMs});
}

}  // namespace e2e

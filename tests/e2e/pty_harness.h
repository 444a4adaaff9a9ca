// End-to-end harness: runs a real program binary the way a user would, under a
// pseudo-terminal that is its controlling terminal (so /dev/tty is the pty), or
// with no terminal at all, and models what it draws on a small xterm-like screen.
//
// Linking: add tests with kit_add_e2e_test() from tests/e2e/CMakeLists.txt:
//
//   kit_add_e2e_test(NAME armortxt_e2e SOURCES armortxt_e2e_test.cpp
//                    PROGRAMS armortxt)
//
// It links pty_harness and GTest::gtest_main, makes the test depend on the
// listed program targets, defines KIT_BIN_DIR (the directory the programs are
// built into, i.e. "${CMAKE_BINARY_DIR}/bin") and registers the tests with
// ctest. A hand-made target can do the same with
//   target_link_libraries(x PRIVATE pty_harness)
//   target_compile_definitions(x PRIVATE KIT_BIN_DIR="${KIT_BIN_DIR}")
// and then use kitBinary("armortxt") below.
//
// Nothing here blocks without a timeout: every wait polls and gives up, and a
// session that is destroyed while its child still runs kills and reaps it.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace e2e {

#ifdef KIT_BIN_DIR
// Full path of a program built by this project.
inline std::string kitBinary(std::string_view name) {
    return std::string(KIT_BIN_DIR) + "/" + std::string(name);
}
#endif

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

// ---------------------------------------------------------------- screen model

struct Color {
    enum class Kind : std::uint8_t { Default, Indexed, Rgb };
    Kind kind = Kind::Default;
    std::uint8_t index = 0;  // 0-7 normal, 8-15 bright, up to 255 for 38;5;n
    std::uint8_t r = 0, g = 0, b = 0;

    static Color indexed(int n) { return {Kind::Indexed, static_cast<std::uint8_t>(n), 0, 0, 0}; }
    static Color rgb(int r, int g, int b) {
        return {Kind::Rgb, 0, static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                static_cast<std::uint8_t>(b)};
    }
    bool operator==(const Color&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Color& c);

struct Attr {
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    Color fg;
    Color bg;
    bool operator==(const Attr&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Attr& a);

struct Cell {
    std::string glyph = " ";  // one UTF-8 code point
    Attr attr;
};

// Interprets the bytes a program writes to its terminal, like xterm would for
// the subset these programs use: UTF-8 text (one cell per code point), CR, LF
// (line feed only, the pty's ONLCR supplies the CR), BS, TAB, BEL (ignored),
// deferred autowrap at the last column, scrolling at the bottom row, CSI
// A B C D E F G H f d J K m s u, ESC 7 / ESC 8, ESC c. Private modes (CSI ?...),
// other CSI finals, charset designations and OSC/DCS strings are skipped.
// Erasing and scrolling fill with the current background colour, as xterm does.
// Sequences may be split across feed() calls.
class Screen {
public:
    Screen(int rows = 25, int cols = 80);

    void feed(std::string_view bytes);

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    // Rows and columns are 1-based, like the terminal's own addressing.
    std::string rowText(int row) const;  // trailing blanks trimmed
    std::string text() const;            // every row, joined with '\n'
    int cursorRow() const { return row_ + 1; }
    int cursorCol() const { return col_ + 1; }
    const Cell& cell(int row, int col) const;
    const Attr& currentAttr() const { return attr_; }

private:
    enum class State { Ground, Escape, EscapeSkipOne, Csi, String };

    void feedByte(unsigned char b);
    void groundByte(unsigned char b);
    void escapeByte(unsigned char b);
    void csiByte(unsigned char b);
    void stringByte(unsigned char b);
    void utf8Byte(unsigned char b);
    void flushBadUtf8();

    void control(unsigned char b);
    void put(std::string glyph);
    void lineFeed();
    void scrollUp();
    void dispatchCsi(char final);
    void sgr();
    void eraseDisplay(int mode);
    void eraseLine(int mode);
    void eraseCells(int row, int from, int to);
    int param(std::size_t i, int dflt) const;
    void moveTo(int row, int col);
    void reset();

    Cell blank() const;
    Cell& at(int row, int col) {
        return lines_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
    }

    int rows_, cols_;
    std::vector<std::vector<Cell>> lines_;  // one per row, so scrolling moves rows, not cells
    int row_ = 0, col_ = 0;
    bool wrapPending_ = false;
    Attr attr_;
    int savedRow_ = 0, savedCol_ = 0;
    Attr savedAttr_;

    State state_ = State::Ground;
    std::string csiParams_;
    bool csiPrivate_ = false;
    bool csiIntermediate_ = false;
    std::vector<int> params_;
    std::string utf8_;
    int utf8Need_ = 0;
};

// ---------------------------------------------------------------- pty session

struct PtyOptions {
    std::vector<std::string> argv;  // argv[0] is looked up in PATH if it has no '/'
    std::string cwd;                // empty: the test's own working directory
    std::vector<std::pair<std::string, std::string>> env;  // set or override
    std::vector<std::string> unsetEnv;                      // removed from the environment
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
    pid_t pid() const { return pid_; }

    const std::string& output() const { return output_; }
    const Screen& screen() const { return screen_; }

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

    UniqueFd master_;
    pid_t pid_ = -1;
    std::optional<int> status_;
    bool closed_ = false;  // the slave side is gone: read() said EIO
    std::string output_;
    Screen screen_;
    struct termios before_ {};
};

// ---------------------------------------------------------------- no terminal

struct RunResult {
    int status = -1;  // exit code, 128+signal, or -1 if it timed out and was killed
    bool timedOut = false;
    std::string out;  // stdout bytes
    std::string err;  // stderr bytes
};

struct NoTtyOptions {
    std::vector<std::string> argv;
    std::string cwd;
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> unsetEnv;
    std::optional<std::string> stdinData;  // none: stdin is /dev/null; else fed through a pipe
    int timeoutMs = 10000;
};

// Runs a program in a new session with no controlling terminal (opening
// /dev/tty fails), stdout and stderr captured separately. Kills it if it
// outlives the timeout, and kills what it left running when it ends. Throws
// std::runtime_error if it cannot be started.
RunResult runNoTty(const NoTtyOptions& options);
RunResult runNoTty(const std::vector<std::string>& argv, const std::string& cwd = {},
                   std::optional<std::string> stdinData = std::nullopt, int timeoutMs = 10000);

}  // namespace e2e

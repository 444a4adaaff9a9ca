// Proves the harness against standard tools, so that a failing end-to-end test
// of the kit points at the program, not at the harness.
#include "pty_harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using e2e::PtyOptions;
using e2e::PtySession;
using testkit::Attr;
using testkit::Color;
using testkit::Screen;

// Limit for programs that should end by themselves. It is shorter than the "sleep 10" used below,
// so a sleep that was not interrupted shows up as -1 and not as a normal exit.
constexpr int kExitMs = 5000;

// Runs from its construction, so where it is declared decides what is timed. The steady clock
// keeps changes of the system time out of the result.
class Stopwatch {
 public:
  long ms() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start_)
        .count();
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

PtyOptions command(std::vector<std::string> argv, int rows = 25, int cols = 80) {
  PtyOptions o;
  o.argv = std::move(argv);
  o.rows = rows;
  o.cols = cols;
  return o;
}

// Runs printf on a pty so the bytes go through the real line discipline
// (ONLCR included) before the screen model sees them.
PtySession printed(const std::string& bytes, int rows, int cols) {
  // The "%s" format makes printf pass backslashes and percent signs through unchanged. PtySession
  // cannot be copied, so the session has to be built directly in the return statement.
  return PtySession(command({"printf", "%s", bytes}, rows, cols));
}

// ---------------------------------------------------------------- screen model

struct ScreenCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> rows;  // expected text of rows 1..5
  // Both count from 1 and give the cell the next glyph would go to: "abcdef\rXY" ends at row 1,
  // column 3.
  int cursorRow, cursorCol;
};

// All cases assume 5 rows of 10 columns. In csi_b_c_f, A lands at row 2, column 2 and leaves the
// cursor in column 3; one row down B takes column 3, two steps right C takes column 6, and the
// cursor ends at 7. A full row is special: ten glyphs leave the cursor at column 10, and only the
// eleventh moves to the next row.
const ScreenCase kScreenCases[] = {
    {"cr_overwrites", "abcdef\rXY", {"XYcdef", "", "", "", ""}, 1, 3},
    {"newline_is_cr_lf", "ab\ncd", {"ab", "cd", "", "", ""}, 2, 3},
    {"csi_g_column", "abcdef\x1b[3GZ", {"abZdef", "", "", "", ""}, 1, 4},
    {"csi_a_up", "a\nb\nc\x1b[2AX", {"aX", "b", "c", "", ""}, 1, 3},
    {"csi_b_c_f", "\x1b[2;2fA\x1b[BB\x1b[2CC", {"", " A", "  B  C", "", ""}, 3, 7},
    {"csi_h_after_clear", "hello\x1b[2J\x1b[3;4Hx", {"", "", "   x", "", ""}, 3, 5},
    {"csi_h_defaults_home", "abc\x1b[HZ", {"Zbc", "", "", "", ""}, 1, 2},
    {"moves_clamp_at_edges", "\x1b[9A\x1b[99D<\x1b[99C>", {"<        >", "", "", "", ""}, 1, 10},
    {"last_column_defers_wrap", "0123456789", {"0123456789", "", "", "", ""}, 1, 10},
    {"wrap_on_next_glyph", "0123456789AB", {"0123456789", "AB", "", "", ""}, 2, 3},
    {"newline_after_full_row", "0123456789\nX", {"0123456789", "X", "", "", ""}, 2, 2},
    {"scrolls_at_bottom", "1\n2\n3\n4\n5\n6", {"2", "3", "4", "5", "6"}, 5, 2},
    {"wrap_scrolls_too", "1\n2\n3\n4\n0123456789Z", {"2", "3", "4", "0123456789", "Z"}, 5, 2},
    {"erase_to_line_end", "abcdef\x1b[3D\x1b[K", {"abc", "", "", "", ""}, 1, 4},
    {"erase_line_start", "abcdef\x1b[3D\x1b[1K", {"    ef", "", "", "", ""}, 1, 4},
    {"erase_below", "aaa\nbbb\nccc\x1b[2;2H\x1b[J", {"aaa", "b", "", "", ""}, 2, 2},
    {"backspace_tab_bell", "ab\bX\a\tY", {"aX      Y", "", "", "", ""}, 1, 10},
    {"utf8_cell_per_code_point",
     "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\xc3\xa9!",
     {"\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\xc3\xa9!", "", "", "", ""},
     1,
     6},
    // The Linux console's palette sequences have no terminator.
    {"linux_palette_set_and_reset",
     "\x1b]P1aa0000a\x1b]Rb\x1b]PfFFFFFFc\x1b[31m\x1b]P0x",
     {"abc", "", "", "", ""},
     1,
     4},
    {"private_modes_and_osc_skipped",
     "\x1b[?25l\x1b]0;title\x07"
     "a\x1b]2;t\x1b\\b\x1b[?25h\x1b(B",
     {"ab", "", "", "", ""},
     1,
     3},
};

// Names the case instead of dumping its bytes when a check fails.
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class ScreenThroughPty : public testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenThroughPty, DrawsWhatXtermWould) {
  const ScreenCase& c = GetParam();
  PtySession s = printed(c.bytes, 5, 10);
  // wait() also drains the remaining output, so the screen is final from here on; a failed run
  // stops the test before it compares a half-drawn screen.
  ASSERT_EQ(s.wait(kExitMs), 0);
  for (int r = 1; r <= 5; ++r) EXPECT_EQ(s.screen().rowText(r), c.rows[r - 1]) << "row " << r;
  EXPECT_EQ(s.screen().cursorRow(), c.cursorRow);
  EXPECT_EQ(s.screen().cursorCol(), c.cursorCol);
}

// The case name becomes part of the test name, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ScreenThroughPty, testing::ValuesIn(kScreenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Screen, KeepsColoursPerCell) {
  // Each letter is drawn after one change of attributes, so column n shows the state after step n.
  // B's foreground carries over to C, "39;49" drops the colours but keeps D's flags for E, and the
  // bare "m" before F resets everything.
  PtySession s = printed(
      "\x1b[1;31;44mA\x1b[0m\x1b[38;5;208mB\x1b[48;2;1;2;3mC"
      "\x1b[0;5;7;97;100mD\x1b[39;49mE\x1b[mF\x1b[92;22;25;27mG",
      5, 10);
  ASSERT_EQ(s.wait(kExitMs), 0);
  ASSERT_EQ(s.screen().rowText(1), "ABCDEFG");
  const Color none;
  // Codes 30-37 and 40-47 map to indexes 0-7, and the bright 90-97 and 100-107 to 8-15: 97 gives
  // 15, 100 gives 8 and 92 gives 10.
  const Attr expected[] = {
      {true, false, false, Color::indexed(1), Color::indexed(4)},
      {false, false, false, Color::indexed(208), none},
      {false, false, false, Color::indexed(208), Color::rgb(1, 2, 3)},
      {false, true, true, Color::indexed(15), Color::indexed(8)},
      {false, true, true, none, none},
      {false, false, false, none, none},
      {false, false, false, Color::indexed(10), none},
  };
  for (int col = 1; col <= 7; ++col)
    EXPECT_EQ(s.screen().cell(1, col).attr, expected[col - 1]) << "col " << col;
}

TEST(Screen, ErasesWithCurrentBackground) {
  // The full clear runs with background 44 (index 4). After a reset, row 2 alone is erased with 41
  // (index 1), so the two corners checked below tell the two erasures apart.
  PtySession s = printed("x\x1b[44m\x1b[2J\x1b[0m\x1b[2;1H\x1b[41m\x1b[K", 5, 10);
  ASSERT_EQ(s.wait(kExitMs), 0);
  EXPECT_EQ(s.screen().cell(5, 10).attr.bg, Color::indexed(4));
  EXPECT_EQ(s.screen().cell(1, 1).glyph, " ");
  EXPECT_EQ(s.screen().cell(2, 10).attr.bg, Color::indexed(1));
  EXPECT_EQ(s.screen().cell(2, 10).attr.fg, Color{});
}

TEST(Screen, BareLineFeedKeepsTheColumn) {
  // Fed directly, with no line discipline to turn LF into CR LF: "ab" leaves the cursor in column
  // 3, the LF only moves it down, and "cd" fills columns 3 and 4.
  Screen screen(5, 10);
  screen.feed("ab\ncd");
  EXPECT_EQ(screen.rowText(2), "  cd");
  EXPECT_EQ(screen.cursorCol(), 5);
}

TEST(Screen, SequencesMaySplitAcrossReads) {
  const std::string bytes = "\x1b[31m\xc3\xa9\x1b]0;t\x07\x1b[2;3Hx\x1b[0m";
  Screen screen(5, 10);
  // One byte per call is the hardest split: the model must carry half-read escape sequences and
  // the two-byte character over from one feed() to the next, as a read from the pty may end
  // anywhere.
  for (char b : bytes) screen.feed(std::string_view(&b, 1));
  EXPECT_EQ(screen.rowText(1), "\xc3\xa9");
  EXPECT_EQ(screen.cell(1, 1).attr.fg, Color::indexed(1));
  EXPECT_EQ(screen.rowText(2), "  x");
  EXPECT_EQ(screen.currentAttr(), Attr{});
}

TEST(Screen, BadUtf8ShowsReplacement) {
  Screen screen(5, 10);
  // 0xff can never start a character, and 0xc3 needs a continuation byte that "b" is not. Each bad
  // byte becomes one U+FFFD and the letter after it is kept. The literal is split because "a" and
  // "b" would otherwise be read as further hex digits of the escape.
  screen.feed(
      "\xff"
      "a\xc3"
      "b");
  EXPECT_EQ(screen.rowText(1),
            "\xef\xbf\xbd"
            "a\xef\xbf\xbd"
            "b");
}

TEST(Screen, OutOfRangeCellThrows) {
  Screen screen(5, 10);
  // Rows count from 1, so on five rows both 6 and 0 are outside.
  EXPECT_THROW(screen.cell(6, 1), std::out_of_range);
  EXPECT_THROW(screen.rowText(0), std::out_of_range);
}

// ---------------------------------------------------------------- sessions

TEST(PtySession, TypedLineIsEchoedAndRead) {
  PtySession s(command({"cat"}));
  ASSERT_TRUE(s.send("hello\r"));  // Enter sends CR; ICRNL makes it a newline
  // The first "hello" is the terminal's echo, the second is what cat wrote after reading the line.
  ASSERT_TRUE(s.waitFor("hello\nhello", 2000)) << s.screen().text();
  EXPECT_NE(s.output().find("hello\r\n"), std::string::npos);
  // In the middle of a line ^D would only hand over what was typed so far, and cat would go on
  // reading.
  ASSERT_TRUE(s.send("\x04"));  // ^D at line start: end of file
  EXPECT_EQ(s.wait(kExitMs), 0);
}

TEST(PtySession, KeysReachANonCanonicalReader) {
  PtySession s(
      command({"sh", "-c",
               "stty -icanon -echo min 1; printf ready; k=$(head -c 3); printf '[%s]' \"$k\""}));
  // The script prints "ready" after stty, so keys sent from here on meet the new settings; sent
  // earlier, they could be echoed or held back until Enter.
  ASSERT_TRUE(s.waitFor("ready", 2000));
  ASSERT_TRUE(s.send("xyz"));  // no Enter: each key is read as typed
  ASSERT_TRUE(s.waitFor("[xyz]", 2000)) << s.screen().text();
  EXPECT_EQ(s.screen().rowText(1), "ready[xyz]");  // nothing echoed
  EXPECT_EQ(s.wait(kExitMs), 0);
}

TEST(PtySession, PtyIsTheControllingTerminal) {
  // stty reports rows before columns. Writing to /dev/tty works only if the process has a
  // controlling terminal, so the third row proves more than that stdout is a pty.
  PtySession s(command({"sh", "-c", "tty; stty size; echo via-dev-tty >/dev/tty"}, 30, 100));
  ASSERT_EQ(s.wait(kExitMs), 0);
  EXPECT_EQ(s.screen().rowText(1).rfind("/dev/pts/", 0), 0u) << s.screen().text();
  EXPECT_EQ(s.screen().rowText(2), "30 100");
  EXPECT_EQ(s.screen().rowText(3), "via-dev-tty");
}

TEST(PtySession, EnvironmentAndDirectory) {
  // "${HOME-none}" without a colon gives "none" only when HOME is unset, not when it is empty, so
  // this tells removal from clearing.
  PtyOptions o = command(
      {"sh", "-c", "printf '%s|%s|%s|%s' \"$TERM\" \"$KIT_X\" \"${HOME-none}\" \"$(pwd)\""});
  o.env = {{"KIT_X", "on"}};
  o.unsetEnv = {"HOME"};
  o.cwd = "/";
  PtySession s(o);
  ASSERT_EQ(s.wait(kExitMs), 0);
  EXPECT_EQ(s.screen().rowText(1), "xterm-256color|on|none|/");
}

TEST(PtySession, SizeComesFromThePtyNotTheRunner) {
  ::setenv("COLUMNS", "132", 1);
  // Both sessions start while the test's own COLUMNS is 132. Neither may show that value: the
  // first has it removed, the second replaces it with 40.
  PtySession inherited(command({"sh", "-c", "printf '[%s]' \"${COLUMNS-none}\""}));
  PtyOptions o = command({"sh", "-c", "printf '[%s]' \"${COLUMNS-none}\""});
  o.env = {{"COLUMNS", "40"}};
  PtySession given(o);
  ::unsetenv("COLUMNS");
  ASSERT_EQ(inherited.wait(kExitMs), 0);
  ASSERT_EQ(given.wait(kExitMs), 0);
  EXPECT_EQ(inherited.screen().rowText(1), "[none]");
  EXPECT_EQ(given.screen().rowText(1), "[40]");
}

TEST(PtySession, TermCanBeOverridden) {
  PtyOptions o = command({"sh", "-c", "printf '[%s]' \"${TERM-none}\""});
  o.env = {{"TERM", "dumb"}};
  PtySession dumb(o);
  // The options are reused, so the earlier override has to go for the removal to be tested by
  // itself.
  o.env.clear();
  o.unsetEnv = {"TERM"};
  PtySession unset(o);
  ASSERT_EQ(dumb.wait(kExitMs), 0);
  ASSERT_EQ(unset.wait(kExitMs), 0);
  EXPECT_EQ(dumb.screen().rowText(1), "[dumb]");
  EXPECT_EQ(unset.screen().rowText(1), "[none]");
}

TEST(PtySession, ExitCodeAndSignal) {
  PtySession code(command({"sh", "-c", "exit 7"}));
  PtySession killed(command({"sh", "-c", "kill -TERM $$"}));
  EXPECT_EQ(code.wait(kExitMs), 7);
  // With a timeout of 0 this can only come from the stored status; the child was already reaped.
  EXPECT_EQ(code.wait(0), 7);  // kept after the first wait
  EXPECT_FALSE(code.running());
  EXPECT_EQ(killed.wait(kExitMs), 128 + SIGTERM);
}

TEST(PtySession, CtrlCInterrupts) {
  PtySession s(command({"sleep", "10"}));
  EXPECT_TRUE(s.running());
  ASSERT_TRUE(s.sendCtrlC());
  Stopwatch t;
  // The byte 0x03 reaches sleep as SIGINT, so the result is 128 + 2 = 130.
  EXPECT_EQ(s.wait(kExitMs), 128 + SIGINT);
  EXPECT_LT(t.ms(), 2000);
}

TEST(PtySession, WaitCollectsOutputWrittenJustBeforeExit) {
  // With CR LF endings this is about 129 kB, more than a pty holds, so seq can finish only if
  // wait() keeps reading while it runs.
  PtySession s(command({"seq", "1", "20000"}));
  ASSERT_EQ(s.wait(kExitMs), 0);
  EXPECT_EQ(s.screen().rowText(24), "20000");  // the final newline scrolled it up a row
  EXPECT_NE(s.output().find("19999\r\n20000\r\n"), std::string::npos);
}

TEST(PtySession, WaitForGivesUpOnTimeout) {
  PtySession s(command({"sleep", "10"}));
  Stopwatch t;
  EXPECT_FALSE(s.waitFor("never", 200));
  // The lower bound shows that the wait really lasted, with some slack under the 200 ms asked for.
  EXPECT_GE(t.ms(), 150);
  EXPECT_LT(t.ms(), 2000);
  // Unlike wait(), a waitFor() that times out leaves the program alone; the destructor ends it.
  EXPECT_TRUE(s.running());
}

TEST(PtySession, WaitForStopsWhenTheProgramEnds) {
  PtySession s(command({"printf", "done"}));
  Stopwatch t;
  // The closed terminal ends this wait long before its five seconds.
  EXPECT_FALSE(s.waitFor("missing", 5000));
  EXPECT_LT(t.ms(), 2000);
  // The terminal is closed by now, so these succeed only because collected output is checked
  // before any read.
  EXPECT_TRUE(s.waitFor("done", 0));
  EXPECT_TRUE(s.waitForRaw("done", 0));
}

TEST(PtySession, WaitKillsOnTimeout) {
  PtySession s(command({"sleep", "10"}));
  Stopwatch t;
  EXPECT_EQ(s.wait(200), -1);
  EXPECT_LT(t.ms(), 2000);
  // The killed child was reaped as well, and the recorded -1 counts as ended.
  EXPECT_FALSE(s.running());
}

TEST(PtySession, TermiosReadBackAfterExit) {
  // The first script leaves the terminal changed and the second puts it back, so the check must be
  // able to give both answers.
  struct Case {
    const char* script;
    bool restored;
  };
  const Case cases[] = {
      {"stty -icanon -echo; printf x", false},
      {"stty -icanon -echo; stty icanon echo; printf x", true},
  };
  for (const Case& c : cases) {
    PtySession s(command({"sh", "-c", c.script}));
    ASSERT_EQ(s.wait(kExitMs), 0) << c.script;
    const termios before = s.termiosBefore();
    const termios now = s.termiosNow();
    EXPECT_TRUE(before.c_lflag & ICANON);
    EXPECT_TRUE(before.c_lflag & ECHO);
    // Masking yields 0 or the flag's own bit, not 0 or 1, hence the conversion before comparing
    // with restored.
    EXPECT_EQ(bool(now.c_lflag & ICANON), c.restored) << c.script;
    EXPECT_EQ(bool(now.c_lflag & ECHO), c.restored) << c.script;
    // Neither script touches ISIG, so it must be the same before and after.
    EXPECT_EQ(now.c_lflag & ISIG, before.c_lflag & ISIG) << c.script;
  }
}

TEST(PtySession, StartFailureThrows) {
  EXPECT_THROW(PtySession(command({"/nonexistent/program"})), std::runtime_error);
  PtyOptions o = command({"true"});
  o.cwd = "/nonexistent/dir";
  // Braces are needed here: "PtySession(o)" as a statement would declare a new variable named o.
  EXPECT_THROW(PtySession{o}, std::runtime_error);
}

// The iterator's own descriptor is counted too, but equally in each call, so it cancels out when
// two counts are compared.
int openFdCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++n;
  return n;
}

TEST(PtySession, LeavesNoDescriptorsOrChildrenBehind) {
  const int fdsBefore = openFdCount();
  {
    // Never waited for, so its destructor has to kill and reap the shell when the block ends.
    PtySession abandoned(command({"sh", "-c", "sleep 10 & sleep 10"}));
    PtySession finished(command({"true"}));
    EXPECT_EQ(finished.wait(kExitMs), 0);
    auto r = testkit::RunProgram({{"true"}, "", {}, {}, std::string("x")});
    EXPECT_EQ(r.status, 0);
  }
  EXPECT_EQ(openFdCount(), fdsBefore);
  errno = 0;
  // Only a process with no children at all gets -1 with ECHILD. A child still running would give
  // 0, and an unreaped one its pid.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// ---------------------------------------------------------------- no terminal

TEST(RunNoTty, SeparatesStdoutStderrAndStatus) {
  auto r = testkit::RunProgram({{"sh", "-c", "printf out; printf err >&2; exit 4"}});
  EXPECT_EQ(r.status, 4);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.out, "out");
  EXPECT_EQ(r.err, "err");
}

TEST(RunNoTty, HasNoTerminal) {
  auto tty = testkit::RunProgram({{"tty"}});
  EXPECT_EQ(tty.status, 1);
  EXPECT_EQ(tty.out, "not a tty\n");
  auto devTty = testkit::RunProgram({{"sh", "-c", "echo x >/dev/tty"}});
  // Opening /dev/tty fails without a controlling terminal, and the shell names the path in its
  // message.
  EXPECT_NE(devTty.status, 0);
  EXPECT_NE(devTty.err.find("/dev/tty"), std::string::npos) << devTty.err;
  EXPECT_EQ(devTty.out, "");
  // Its own session, so it has no terminal even when the test run has one.
  auto session = testkit::RunProgram(
      {{"sh", "-c", "set -- $(cat /proc/$$/stat); [ \"$1\" = \"$6\" ] && echo leader"}});
  // In /proc/PID/stat the first field is the pid and the sixth the session id; they are equal only
  // for a session leader.
  EXPECT_EQ(session.out, "leader\n");
}

TEST(RunNoTty, StdinIsDevNullByDefault) {
  auto r = testkit::RunProgram({{"sh", "-c", "readlink /proc/self/fd/0"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "/dev/null\n");
}

TEST(RunNoTty, FeedsLargeStdinWithoutDeadlock) {
  std::string data;
  // Adds "0\n", "1\n" and so on up to at least 1 MiB, far more than a pipe holds. cat blocks on
  // its output unless it is read while its input is still being written. The counting lines make
  // lost or reordered blocks show up.
  for (int i = 0; data.size() < (1u << 20); ++i) data += std::to_string(i) + '\n';
  auto r = testkit::RunProgram({{"cat"}, "", {}, {}, data});
  EXPECT_EQ(r.status, 0);
  // EXPECT_EQ would print both megabyte strings on a mismatch; this reports just the sizes.
  EXPECT_TRUE(r.out == data) << "got " << r.out.size() << " of " << data.size() << " bytes";
}

TEST(RunNoTty, SurvivesAProgramThatClosesItsStdin) {
  // Our writes then fail with EPIPE; the SIGPIPE must not end the test run.
  auto r = testkit::RunProgram(
      {{"sh", "-c", "exec 0<&-; sleep 0.2; echo done"}, "", {}, {}, std::string(1 << 20, 'z')});
  // Input that was never read is not an error for the run: status and output are still the
  // program's own.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "done\n");
}

// Closes the test's own stdin, stdout and stderr for a while, as some CI
// runners start us without them; the harness's pipes then land on 0-2.
class StdStreamsClosed {
 public:
  StdStreamsClosed() {
    // Buffered stdio text must go out while its descriptors still exist.
    std::fflush(nullptr);
    for (int fd = 0; fd < 3; ++fd) {
      // Close-on-exec keeps the saved copies out of the programs started meanwhile, which would
      // otherwise hold the runner's real streams open.
      saved_[fd] = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);  // above 2, or it would take a freed slot
      ::close(fd);
    }
  }
  ~StdStreamsClosed() {
    for (int fd = 0; fd < 3; ++fd) {
      ::dup2(saved_[fd], fd);
      ::close(saved_[fd]);
    }
  }
  // A copy would restore and close the same saved descriptors a second time.
  StdStreamsClosed(const StdStreamsClosed&) = delete;
  StdStreamsClosed& operator=(const StdStreamsClosed&) = delete;

 private:
  int saved_[3] = {-1, -1, -1};
};

TEST(RunNoTty, WorksWhenTheRunnerHasNoStdStreams) {
  testkit::RunResult r;
  std::string ttyName;
  // Differs from the -1 of a timeout and from any exit status, so a value never assigned is
  // recognisable.
  int ttyStatus = -2;
  {
    StdStreamsClosed closed;  // nothing may be reported until it is undone
    r = testkit::RunProgram({{"sh", "-c", "readlink /proc/self/fd/0; printf err >&2"}});
    // Declared after closed and so destroyed before it: the session's descriptor may sit in slots
    // 0-2, which the restoring dup2 calls overwrite.
    PtySession s(command({"tty"}));
    ttyStatus = s.wait(kExitMs);
    ttyName = s.screen().rowText(1);
  }
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "/dev/null\n");
  EXPECT_EQ(r.err, "err");
  EXPECT_EQ(ttyStatus, 0);
  EXPECT_EQ(ttyName.rfind("/dev/pts/", 0), 0u) << ttyName;
}

// True once pid has exited (a zombie waiting for init counts as gone).
bool goneWithin(pid_t pid, int ms) {
  // Looks about every 10 ms; with ms at 0 it returns false without looking.
  for (Stopwatch t; t.ms() < ms; std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidField, comm, state;
    // A stat file that cannot be read means the process is gone. Splitting at blanks puts the
    // state third only if the command name has no space, as with "(sleep)".
    if (!(stat >> pidField >> comm >> state) || state == "Z") return true;
  }
  return false;
}

TEST(RunNoTty, EndsWhatTheProgramLeftRunning) {
  Stopwatch t;
  auto r = testkit::RunProgram({{"sh", "-c", "sleep 10 & echo $!"}});
  EXPECT_EQ(r.status, 0);
  // The background sleep inherits stdout and holds it open, so a runner that waited for end of
  // file would take the full ten seconds.
  EXPECT_LT(t.ms(), 3000);
  // std::stoi throws on empty text; the newline after the pid merely ends the number.
  ASSERT_FALSE(r.out.empty());
  EXPECT_TRUE(goneWithin(std::stoi(r.out), 2000));
}

TEST(PtySession, WaitEndsWhatTheProgramLeftRunning) {
  // Ignoring SIGHUP, it would outlive the hangup the pty gives it.
  PtySession s(command({"sh", "-c", "trap '' HUP; sleep 10 </dev/null >/dev/null 2>&1 & echo $!"}));
  // The sleep has no descriptor on the pty and ignores SIGHUP, so closing the terminal would not
  // end it; wait() has to kill it.
  ASSERT_EQ(s.wait(kExitMs), 0);
  ASSERT_FALSE(s.screen().rowText(1).empty());
  EXPECT_TRUE(goneWithin(std::stoi(s.screen().rowText(1)), 2000));
}

TEST(RunNoTty, RunsInTheGivenDirectory) {
  auto r = testkit::RunProgram({{"pwd"}, "/"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "/\n");
}

TEST(RunNoTty, KillsOnTimeout) {
  Stopwatch t;
  // The last two values are no stdin data and a limit of 200 ms.
  auto r = testkit::RunProgram({{"sleep", "10"}, "", {}, {}, std::nullopt, 200});
  EXPECT_TRUE(r.timedOut);
  // -1 as with PtySession::wait(), but here timedOut states the reason too.
  EXPECT_EQ(r.status, -1);
  EXPECT_LT(t.ms(), 2000);
}

TEST(RunNoTty, StartFailureThrows) {
  EXPECT_THROW(testkit::RunProgram({{"/nonexistent/program"}}), std::runtime_error);
}

}  // namespace

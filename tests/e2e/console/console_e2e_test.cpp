// The console as a shell user redirects it: standard error silences, logs and
// pages the messages of all three programs, and a key is waited for only where
// the person who sees the question can type it. The rows run on a terminal,
// typed into bash and dash, which do the redirections.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "lines.h"
#include "process.h"
#include "pty_harness.h"
#include "workdir.h"

namespace {

using testkit::Workdir;
using Lines = std::vector<std::string>;

constexpr int kWaitMs = 10000;
const char* const kShells[] = {"bash", "dash"};

const Lines kBanner = {"ARMORTXT -- Internet Base-64 Encoder for DOS",
                       "Program written by Verrill."};

// The screen's rows that hold anything, top to bottom, but a shell's notice
// of a job's end ("[1]+  Exit 1 ...", bash's alone).
Lines ShownLines(const testkit::Screen& screen) {
  Lines lines;
  for (int row = 1; row <= screen.rows(); ++row) {
    std::string text = screen.rowText(row);
    if (!text.empty() && text.rfind("[1]", 0) != 0) lines.push_back(text);
  }
  return lines;
}

Lines Cat(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A photo of some lines of encoded text, and an old encoding beside it.
void Photo(const Workdir& wd) { wd.Write("a.bin", std::string(40000, 'p')); }
void PhotoAndOld(const Workdir& wd) {
  Photo(wd);
  wd.Write("a.64", "old");
}

// Anything a terminal would act on, or a number the meter would have shown.
void ExpectPlainLog(const std::string& log, const char* what) {
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << what << "\n" << log;
  EXPECT_EQ(log.find('\r'), std::string::npos) << what << "\n" << log;
  EXPECT_EQ(log.find('\a'), std::string::npos) << what << "\n" << log;
  for (const char* number : {"%0", "%1", "%5", "%9"})
    EXPECT_EQ(log.find(number), std::string::npos) << what << ": " << number << "\n" << log;
}

struct Row {
  const char* what;
  std::function<void(const Workdir&)> setup;
  // Run by the shell in the row's folder, with the kit on PATH; each ends by
  // echoing the program's status onto the terminal.
  std::string command;
  Lines shown;  // the terminal's rows that hold anything, at the end
  std::function<void(const Workdir&)> check;
};

void RunRow(const Row& row, const char* shell) {
  SCOPED_TRACE(std::string(shell) + ": " + row.what);
  Workdir wd;
  row.setup(wd);
  e2e::PtyOptions o;
  o.argv = {shell, "-c", row.command};
  o.cwd = wd.path;
  o.env = {{"PATH", std::string(KIT_BIN_DIR) + ":/usr/bin:/bin"}};
  e2e::PtySession s(o);
  // A program that waits for a key no one can type never lets the shell end.
  EXPECT_EQ(s.wait(kWaitMs), 0) << s.screen().text();
  EXPECT_EQ(ShownLines(s.screen()), row.shown) << s.screen().text();
  const struct termios now = s.termiosNow();
  EXPECT_EQ(now.c_lflag & (ICANON | ECHO), s.termiosBefore().c_lflag & (ICANON | ECHO));
  if (row.check) row.check(wd);
}

TEST(ConsoleOnStandardError, SilencedLoggedAndNeverWaitingForAKey) {
  const std::string status = "; echo \"status=$?\"";
  const Row rows[] = {
      {"2>/dev/null silences a run",
       Photo,
       "armortxt a.bin 2>/dev/null" + status,
       {"status=0"},
       [](const Workdir& wd) {
         EXPECT_NE(wd.Read("a.64").find("Content-Type"), std::string::npos);
       }},
      {"2>/dev/null: the question is not waited for and counts as n",
       PhotoAndOld,
       "armortxt a.bin /W 2>/dev/null" + status,
       {"status=1"},
       [](const Workdir& wd) { EXPECT_EQ(wd.Read("a.64"), "old"); }},
      {"2>/dev/null silences the decoder",
       PhotoAndOld,
       "unarmtxt a.64 2>/dev/null" + status,
       {"status=1"},
       nullptr},
      {"2>/dev/null silences the advert and it waits for no key",
       [](const Workdir&) {},
       "adscreen 2>/dev/null" + status,
       {"status=0"},
       nullptr},
      {"2>log logs plain lines: no meter numbers, no escape sequences",
       Photo,
       "armortxt a.bin /P 2>log" + status,
       {"status=0"},
       [](const Workdir& wd) {
         const std::string log = wd.Read("log");
         EXPECT_NE(log.find("\nCreating file: \"a.64\"...%\nProcessing complete.\n"),
                   std::string::npos)
             << log;
         ExpectPlainLog(log, "encoder");
       }},
      {"2>log logs the question and the n it counts as",
       PhotoAndOld,
       "armortxt a.bin 2>log" + status,
       {"status=1"},
       [](const Workdir& wd) {
         const std::string log = wd.Read("log");
         EXPECT_NE(log.find("\nFile already exists: \"a.64\".\nOverwrite? (Y/N)n\n"),
                   std::string::npos)
             << log;
         ExpectPlainLog(log, "question");
         EXPECT_EQ(wd.Read("a.64"), "old");
       }},
      {"a bare run with </dev/null >log 2>&1 never waits for a key",
       [](const Workdir&) {},
       "armortxt </dev/null >log 2>&1" + status,
       {"status=2"},
       [](const Workdir& wd) {
         const std::string log = wd.Read("log");
         EXPECT_NE(log.find("\nPress any key...\n"), std::string::npos) << log;
         ExpectPlainLog(log, "help screen");
       }},
      {"a full disk under 2>/dev/full drops the messages; the work goes on",
       Photo,
       "armortxt a.bin 2>/dev/full" + status,
       {"status=0"},
       [](const Workdir& wd) {
         EXPECT_NE(wd.Read("a.64").find("Content-Type"), std::string::npos);
       }},
      // The reader is gone before the program writes: every message meets a
      // closed pipe.
      {"a closed pipe on standard error drops the messages; the work goes on",
       Photo,
       "{ sleep 0.3; armortxt a.bin; echo \"status=$?\" >&3; } 3>&2 2>&1 >/dev/null | true",
       {"status=0"},
       [](const Workdir& wd) {
         EXPECT_NE(wd.Read("a.64").find("Content-Type"), std::string::npos);
       }},
      // A job of its own, not the terminal's foreground: it reads no key.
      {"a background job (&) answers n", PhotoAndOld, "set -m; armortxt a.bin & wait $!" + status,
       Cat(kBanner, {"File already exists: \"a.64\".", "Overwrite? (Y/N)n", "status=1"}),
       [](const Workdir& wd) { EXPECT_EQ(wd.Read("a.64"), "old"); }},
  };
  for (const char* shell : kShells) {
    for (const Row& row : rows) RunRow(row, shell);
  }
}

// Waits until the terminal is in its own line mode with echo (wanted) or in
// the program's key mode (!wanted).
bool WaitForLineMode(const e2e::PtySession& s, bool wanted) {
  for (int waited = 0; waited < kWaitMs; waited += 5) {
    const bool lineMode = (s.termiosNow().c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
    if (lineMode == wanted) return true;
    usleep(5000);
  }
  return false;
}

// The encoder's text of data, as lines typed at a terminal (Enter ends each).
Lines TextLinesOf(const std::string& data) {
  Workdir wd;
  wd.Write("photo.jpg", data);
  const testkit::RunResult r = testkit::RunKit("armortxt", wd.path, {"photo.jpg"});
  EXPECT_EQ(r.status, 0) << r.err;
  return testkit::SplitLines(wd.Read("photo.64"), "\r\n");
}

// Types one line while the program reads in line mode, so the terminal
// echoes it and turns Enter into the line's end.
bool TypeLine(e2e::PtySession& s, const std::string& line) {
  return WaitForLineMode(s, true) && s.send(line + "\r");
}

// "unarmtxt -" with its standard input on the terminal: the text is read in
// the terminal's own line mode with echo, and Ctrl-D ends it. An overwrite
// question amid the text is answered by one key in the program's mode, and
// the reading goes on in line mode after it; after the text's end the
// program's key mode is on again.
TEST(StandardInputOnTheTerminal, IsReadInLineModeAndCtrlDEndsIt) {
  const std::string photo = testkit::RandomBytes(300, 7);
  const Lines text = TextLinesOf(photo);
  ASSERT_GT(text.size(), 8u);
  struct Case {
    const char* what;
    bool asked;      // the file is there: the question comes amid the text
    bool waitAtEnd;  // /W: the pause after the text takes one key
  };
  for (const Case& c : {Case{"a new file", false, false}, Case{"with the question", true, false},
                        Case{"/W after the text", false, true}}) {
    SCOPED_TRACE(c.what);
    const bool asked = c.asked;
    Workdir wd;
    if (asked) wd.Write("photo.jpg", "old");
    e2e::PtyOptions o;
    o.argv = {testkit::KitBinary("unarmtxt"), "-"};
    if (c.waitAtEnd) o.argv.push_back("/W");
    o.cwd = wd.path;
    e2e::PtySession s(o);
    ASSERT_TRUE(s.waitFor("UNARMTXT -- Internet Base-64 Decoder", kWaitMs)) << s.screen().text();
    // The header ends at the first empty line after its Content-Type: the
    // name is known there, and the question comes before the body is read.
    size_t headerEnd = 0;
    while (headerEnd < text.size() && text[headerEnd].rfind("Content-Type", 0) != 0) ++headerEnd;
    while (headerEnd < text.size() && !text[headerEnd].empty()) ++headerEnd;
    ASSERT_LT(headerEnd, text.size());
    for (size_t line = 0; line <= headerEnd; ++line)
      ASSERT_TRUE(TypeLine(s, text[line])) << s.screen().text();
    // Echoed by the terminal, as typed.
    EXPECT_TRUE(s.waitFor(text[0], kWaitMs)) << s.screen().text();
    if (asked) {
      ASSERT_TRUE(s.waitFor("Overwrite? (Y/N)", kWaitMs)) << s.screen().text();
      ASSERT_TRUE(WaitForLineMode(s, false)) << "the question takes a key";
      ASSERT_TRUE(s.send("y"));
    }
    for (size_t line = headerEnd + 1; line < text.size(); ++line)
      ASSERT_TRUE(TypeLine(s, text[line])) << s.screen().text();
    ASSERT_TRUE(WaitForLineMode(s, true)) << s.screen().text();
    ASSERT_TRUE(s.send("\x04"));  // Ctrl-D at a line's start: the end of the text
    if (c.waitAtEnd) {
      ASSERT_TRUE(s.waitFor("Press any key...", kWaitMs)) << s.screen().text();
      ASSERT_TRUE(WaitForLineMode(s, false)) << "the key mode is on again after the text";
      ASSERT_TRUE(s.send("k"));
    }
    EXPECT_EQ(s.wait(kWaitMs), 0) << s.screen().text();
    EXPECT_EQ(wd.Read("photo.jpg"), photo);
    const struct termios now = s.termiosNow();
    EXPECT_EQ(now.c_lflag & (ICANON | ECHO), s.termiosBefore().c_lflag & (ICANON | ECHO));
  }
}

// Ctrl-C while the text is read in line mode ends the run as at any other
// place: "^C" and a line end, 130, the terminal's settings as they were.
TEST(StandardInputOnTheTerminal, CtrlCWhileItIsReadEndsWith130) {
  Workdir wd;
  e2e::PtyOptions o;
  o.argv = {testkit::KitBinary("unarmtxt"), "-"};
  o.cwd = wd.path;
  e2e::PtySession s(o);
  ASSERT_TRUE(s.waitFor("UNARMTXT -- Internet Base-64 Decoder", kWaitMs)) << s.screen().text();
  ASSERT_TRUE(TypeLine(s, "a line of no text")) << s.screen().text();
  ASSERT_TRUE(s.waitFor("a line of no text", kWaitMs)) << s.screen().text();
  ASSERT_TRUE(WaitForLineMode(s, true));
  ASSERT_TRUE(s.sendCtrlC());
  EXPECT_EQ(s.wait(kWaitMs), 128 + SIGINT) << s.screen().text();
  // Once: the terminal echoes it in its own mode, and the program adds none.
  const std::string shown = s.screen().text();
  const size_t at = shown.find("^C");
  EXPECT_NE(at, std::string::npos) << shown;
  EXPECT_EQ(shown.find("^C", at + 1), std::string::npos) << shown;
  const struct termios now = s.termiosNow();
  EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG),
            s.termiosBefore().c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_EQ(now.c_iflag & ICRNL, s.termiosBefore().c_iflag & ICRNL);
}

}  // namespace

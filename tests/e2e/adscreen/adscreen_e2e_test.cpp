// The advert run as a user runs it: on a pseudo-terminal with colours and
// without, and with no terminal at all.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <regex>
#include <string>

#include "advert_image.h"
#include "platform/cp437.h"
#include "platform/kit_version.h"
#include "pty_harness.h"

namespace {

const char* const kContactLine = "QUAYSIDE BBS -- (207) 555-0142";
const char* const kWebLine = "http://www.quayside-bbs.example.com/";
// The image's last line, so the whole image is there once it shows.
const char* const kLastLine = "Play our door game HARBOR RAIDERS";

e2e::PtyOptions Options(std::vector<std::pair<std::string, std::string>> env,
                        std::vector<std::string> unset = {}) {
  e2e::PtyOptions o;
  o.argv = {testkit::KitBinary("adscreen")};
  o.env = std::move(env);
  o.unsetEnv = std::move(unset);
  for (const char* name : {"COLORTERM", "NO_COLOR"}) {
    bool set = false;
    for (const auto& [k, v] : o.env) set = set || k == name;
    if (!set) o.unsetEnv.emplace_back(name);
  }
  return o;
}

// Row r of the image as the terminal shows it, trailing blanks trimmed
// unless all 80 characters are asked for.
std::string ImageRow(int row, bool trimmed = true) {
  std::string text;
  for (int column = 0; column < 80; ++column) {
    text +=
        platform::kCp437Utf8[adscreen::AdvertImage[static_cast<size_t>((row - 1) * 80 + column) *
                                                   2]];
  }
  return trimmed ? text.substr(0, text.find_last_not_of(' ') + 1) : text;
}

void ExpectImage(const testkit::Screen& screen, int rows) {
  for (int row = 1; row <= rows; ++row)
    EXPECT_EQ(screen.rowText(row), ImageRow(row)) << "row " << row;
}

// Both paths end with the two lines on rows 23 and 24, the cursor on row 25
// and nothing else on the screen.
void ExpectEnding(e2e::PtySession& s) {
  EXPECT_EQ(s.wait(10000), 0);
  const testkit::Screen& screen = s.screen();
  for (int row = 1; row <= 22; ++row) EXPECT_EQ(screen.rowText(row), "") << "row " << row;
  EXPECT_EQ(screen.rowText(23), kContactLine);
  EXPECT_EQ(screen.rowText(24), kWebLine);
  EXPECT_EQ(screen.rowText(25), "");
  EXPECT_EQ(screen.cursorRow(), 25);
  EXPECT_EQ(screen.cursorCol(), 1);
  EXPECT_EQ(screen.cell(23, 1).attr, testkit::Attr{}) << "in the terminal's own colours";
  EXPECT_EQ(screen.currentAttr(), testkit::Attr{});
  EXPECT_EQ(s.termiosNow().c_lflag, s.termiosBefore().c_lflag)
      << "the terminal's settings are back";
}

struct PathCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> unset;
  bool colour;
  const char* colourSequence;  // what the drawing's colours look like
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class AdscreenPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(AdscreenPathTest, ShowsTheAdvertUntilAKeyThenTheContactLines) {
  const PathCase& c = GetParam();
  e2e::PtySession s(Options(c.env, c.unset));
  ASSERT_TRUE(s.waitFor(kLastLine, 5000)) << s.screen().text();
  ExpectImage(s.screen(), 24);
  if (c.colour) {
    EXPECT_NE(s.output().find(c.colourSequence), std::string::npos);
  } else {
    EXPECT_FALSE(std::regex_search(s.output(), std::regex("\x1b\\[[0-9;]*m")))
        << "no colours on the monochrome path";
    EXPECT_EQ(s.screen().rowText(25), "") << "24 rows written, nothing scrolled";
  }
  ASSERT_TRUE(s.send("x"));
  ExpectEnding(s);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, AdscreenPathTest,
    ::testing::Values(
        PathCase{"Xterm256", {{"TERM", "xterm-256color"}}, {}, true, "38;5;"},
        PathCase{"TrueColour",
                 {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}},
                 {},
                 true,
                 "38;2;"},
        PathCase{"Dumb", {{"TERM", "dumb"}}, {}, false, ""},
        PathCase{"NoColor", {{"TERM", "xterm-256color"}, {"NO_COLOR", "1"}}, {}, false, ""},
        PathCase{"NoTerm", {}, {"TERM"}, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AdscreenTest, AKeyTypedAheadEndsTheDisplayAtOnce) {
  for (const char* term : {"xterm-256color", "dumb"}) {
    e2e::PtySession s(Options({{"TERM", term}}));
    ASSERT_TRUE(s.send("k"));
    ExpectEnding(s);
    EXPECT_EQ(s.screen().text().find('k'), std::string::npos) << term << ": never echoed";
  }
}

TEST(AdscreenTest, CtrlCDoesNotEndIt) {
  for (const char* term : {"xterm-256color", "dumb"}) {
    e2e::PtySession s(Options({{"TERM", term}}));
    ASSERT_TRUE(s.waitFor(kLastLine, 5000)) << term;
    ASSERT_TRUE(s.sendCtrlC());
    EXPECT_FALSE(s.waitFor("^C", 400)) << term;
    EXPECT_TRUE(s.running()) << term;
    ASSERT_TRUE(s.send("x"));
    ExpectEnding(s);
  }
}

TEST(AdscreenTest, AWiderTerminalStillGetsRowsOf80) {
  for (const char* term : {"xterm-256color", "dumb"}) {
    e2e::PtyOptions o = Options({{"TERM", term}});
    o.cols = 100;
    e2e::PtySession s(o);
    ASSERT_TRUE(s.waitFor(kLastLine, 5000)) << term;
    ExpectImage(s.screen(), 24);
    ASSERT_TRUE(s.send("x"));
    EXPECT_EQ(s.wait(10000), 0);
    EXPECT_EQ(s.screen().rowText(23), kContactLine) << term;
    EXPECT_EQ(s.screen().rowText(24), kWebLine) << term;
  }
}

TEST(AdscreenTest, AnExtendedKeyEndsTheDisplay) {
  e2e::PtySession s(Options({{"TERM", "xterm-256color"}}));
  ASSERT_TRUE(s.waitFor(kLastLine, 5000));
  ASSERT_TRUE(s.send("\x1b[A"));
  ExpectEnding(s);
}

TEST(AdscreenTest, WithoutATerminalItNeitherHangsNorFails) {
  testkit::RunOptions o;
  o.argv = {testkit::KitBinary("adscreen")};
  o.env = {{"TERM", "xterm-256color"}};
  o.timeoutMs = 10000;
  testkit::RunResult r = testkit::RunProgram(o);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "") << "nothing on standard output";
  // The console is standard error: the 24 rows that the monochrome path
  // writes, as lines of 80, then the empty line and the contact lines, each
  // ended by a line feed alone.
  std::string expected;
  for (int row = 1; row <= 24; ++row) expected += ImageRow(row, false) + "\n";
  expected.append("\n").append(kContactLine).append("\n").append(kWebLine).append("\n");
  EXPECT_EQ(r.err, expected);
}

enum class Habit { kHelp, kVersion, kRefused, kIgnored };

struct HabitCase {
  std::vector<std::string> args;
  Habit habit;
};

TEST(AdscreenTest, HelpAndVersionAnswerOnStandardOutputAndEndWithZero) {
  const std::string help = "Usage: adscreen\n";
  const std::string version = "adscreen (armorkit) " + std::string(platform::kKitVersion) +
                              "\nCopyright (c) 2026 The armorkit developers\nLicense: MIT\n";
  const HabitCase cases[] = {
      {{"--help"}, Habit::kHelp},
      {{"-h"}, Habit::kHelp},
      {{"-?"}, Habit::kHelp},
      {{"/x", "--help"}, Habit::kHelp},
      {{"--version"}, Habit::kVersion},
      {{"--version", "-h"}, Habit::kVersion},
      // Options of the Unix kind are refused, before the screen is touched.
      {{"-x"}, Habit::kRefused},
      {{"--colour=16"}, Habit::kRefused},
      {{"/x", "-v", "--help"}, Habit::kRefused},
      // After "--" nothing is heard: the advert takes no arguments.
      {{"--", "-x"}, Habit::kIgnored},
      {{"--", "--help"}, Habit::kIgnored},
  };
  for (const HabitCase& c : cases) {
    std::string name;
    for (const std::string& a : c.args) name += a + " ";
    testkit::RunOptions o;
    o.argv = {testkit::KitBinary("adscreen")};
    o.argv.insert(o.argv.end(), c.args.begin(), c.args.end());
    o.env = {{"TERM", "xterm-256color"}};
    o.timeoutMs = 10000;
    testkit::RunResult r = testkit::RunProgram(o);
    switch (c.habit) {
      case Habit::kVersion:
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(r.err, "") << name << ": no advert";
        EXPECT_EQ(r.out, version) << name;
        break;
      case Habit::kHelp:
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(r.err, "") << name << ": no advert";
        EXPECT_EQ(r.out.substr(0, help.size()), help) << name;
        for (const char* word : {"--help, -h, -?", "--version"})
          EXPECT_NE(r.out.find(word), std::string::npos) << name;
        break;
      case Habit::kRefused: {
        const std::string& word = *std::find_if(c.args.begin(), c.args.end(),
                                                [](const std::string& a) { return a[0] == '-'; });
        EXPECT_EQ(r.status, 2) << name;
        EXPECT_EQ(r.out, "") << name;
        EXPECT_EQ(r.err,
                  "Unknown option \"" + word + "\": adscreen takes no arguments (see --help).\n")
            << name;
        break;
      }
      case Habit::kIgnored:
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(r.out, "") << name;
        EXPECT_NE(r.err.find(kContactLine), std::string::npos) << name << ": the advert ran";
        break;
    }
  }
  // On a terminal: the answer and nothing else, the terminal's modes untouched.
  for (const char* arg : {"--help", "--version"}) {
    e2e::PtyOptions o = Options({{"TERM", "xterm-256color"}});
    o.argv.push_back(arg);
    e2e::PtySession s(o);
    EXPECT_EQ(s.wait(10000), 0) << arg;
    EXPECT_EQ(s.screen().rowText(1),
              std::string(arg) == "--help"
                  ? "Usage: adscreen"
                  : "adscreen (armorkit) " + std::string(platform::kKitVersion));
    EXPECT_EQ(s.output().find("\x1b"), std::string::npos) << arg << ": nothing drawn";
    EXPECT_EQ(s.termiosNow().c_lflag, s.termiosBefore().c_lflag) << arg;
  }
}

// A terminal larger than 80 x 25, full of text before the advert starts.
TEST(AdscreenTest, ALargerTerminalKeepsNothingOfTheOldScreen) {
  for (const char* term : {"xterm-256color", "dumb"}) {
    e2e::PtyOptions o = Options({{"TERM", term}});
    o.rows = 32;
    o.cols = 100;
    o.argv = {"sh", "-c",
              "i=0; while [ $i -lt 40 ]; do printf '%099d\\n' $i; i=$((i+1)); done; exec \"$0\"",
              testkit::KitBinary("adscreen")};
    e2e::PtySession s(o);
    ASSERT_TRUE(s.waitFor(kLastLine, 5000)) << term << "\n" << s.screen().text();
    ExpectImage(s.screen(), 24);
    for (int row = 25; row <= 32; ++row)
      EXPECT_EQ(s.screen().rowText(row), "") << term << " row " << row;
    for (int row = 1; row <= 24; ++row) {
      for (int col = 81; col <= 100; ++col)
        EXPECT_EQ(s.screen().cell(row, col).glyph, " ") << term << " " << row << "," << col;
    }
    ASSERT_TRUE(s.send("x"));
    EXPECT_EQ(s.wait(10000), 0) << term;
    std::string text = s.screen().text();
    EXPECT_EQ(text.find("000"), std::string::npos) << term << "\n" << text;
    EXPECT_NE(text.find(kContactLine), std::string::npos) << term;
  }
}

// SIGTERM, SIGHUP and SIGQUIT end the advert with 128 + the signal's number,
// during a fade (right after the image first shows, as it fades in) and
// during the wait for a key; the terminal's settings and colours are back.
TEST(AdscreenTest, TerminationSignalsEndItWithTheirStatus) {
  struct SignalCase {
    const char* term;
    int sig;
    int afterMs;  // after the image shows
  };
  const SignalCase cases[] = {
      {"xterm-256color", SIGTERM, 0},
      {"xterm-256color", SIGHUP, 0},
      {"xterm-256color", SIGQUIT, 0},
      {"xterm-256color", SIGTERM, 900},
      {"xterm-256color", SIGQUIT, 900},
      {"dumb", SIGTERM, 0},
      {"dumb", SIGHUP, 300},
  };
  for (const SignalCase& c : cases) {
    std::string name = std::string(c.term) + " " + strsignal(c.sig) + " after " +
                       std::to_string(c.afterMs) + " ms";
    e2e::PtySession s(Options({{"TERM", c.term}}));
    ASSERT_TRUE(s.waitFor(kLastLine, 5000)) << name;
    if (c.afterMs > 0) s.waitFor("never shown", c.afterMs);
    auto sent = std::chrono::steady_clock::now();
    kill(s.pid(), c.sig);
    EXPECT_EQ(s.wait(10000), 128 + c.sig) << name;
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(500)) << name;
    EXPECT_EQ(s.termiosNow().c_lflag, s.termiosBefore().c_lflag) << name;
    EXPECT_EQ(s.screen().currentAttr(), testkit::Attr{}) << name << ": the terminal's own colours";
  }
}

}  // namespace

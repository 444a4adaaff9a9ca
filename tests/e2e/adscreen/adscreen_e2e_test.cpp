// The advert run as a user runs it: on a pseudo-terminal with colours and
// without, and with no terminal at all.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "pty_harness.h"

namespace {

const char* const kContactLine = "QUAYSIDE BBS -- (207) 555-0142";
const char* const kWebLine = "http://www.quayside-bbs.example.com/";
// The image's last line, so the whole image is there once it shows.
const char* const kLastLine = "Play our door game HARBOR RAIDERS";

e2e::PtyOptions Options(std::vector<std::pair<std::string, std::string>> env,
                        std::vector<std::string> unset = {}) {
  e2e::PtyOptions o;
  o.argv = {e2e::kitBinary("adscreen")};
  o.env = std::move(env);
  o.unsetEnv = std::move(unset);
  for (const char* name : {"COLORTERM", "NO_COLOR"}) {
    bool set = false;
    for (const auto& [k, v] : o.env) set = set || k == name;
    if (!set) o.unsetEnv.emplace_back(name);
  }
  return o;
}

// Both paths end with the two lines on rows 23 and 24, the cursor on row 25
// and nothing else on the screen.
void ExpectEnding(e2e::PtySession& s) {
  EXPECT_EQ(s.wait(10000), 0);
  const e2e::Screen& screen = s.screen();
  for (int row = 1; row <= 22; ++row) EXPECT_EQ(screen.rowText(row), "") << "row " << row;
  EXPECT_EQ(screen.rowText(23), kContactLine);
  EXPECT_EQ(screen.rowText(24), kWebLine);
  EXPECT_EQ(screen.rowText(25), "");
  EXPECT_EQ(screen.cursorRow(), 25);
  EXPECT_EQ(screen.cursorCol(), 1);
  EXPECT_EQ(screen.cell(23, 1).attr, e2e::Attr{}) << "in the terminal's own colours";
  EXPECT_EQ(screen.currentAttr(), e2e::Attr{});
  EXPECT_EQ(s.termiosNow().c_lflag, s.termiosBefore().c_lflag) << "the terminal's settings are back";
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
  EXPECT_NE(s.screen().text().find("SysOp: Ned Halyard"), std::string::npos);
  EXPECT_NE(s.screen().rowText(13).find("\u2588\u2588\u2588\u2588"), std::string::npos) << "the sign's frame";
  if (c.colour) {
    EXPECT_NE(s.output().find(c.colourSequence), std::string::npos);
  } else {
    EXPECT_FALSE(std::regex_search(s.output(), std::regex("\x1b\\[[0-9;]*m"))) << "no colours on the monochrome path";
    // 24 rows written and nothing scrolled: the name still stands on top.
    EXPECT_NE(s.screen().rowText(2).find("(207) 555-0142"), std::string::npos);
    EXPECT_EQ(s.screen().rowText(25), "");
  }
  ASSERT_TRUE(s.send("x"));
  ExpectEnding(s);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, AdscreenPathTest,
    ::testing::Values(PathCase{"Xterm256", {{"TERM", "xterm-256color"}}, {}, true, "38;5;"},
                      PathCase{"TrueColour", {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}}, {}, true,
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

TEST(AdscreenTest, AnExtendedKeyEndsTheDisplay) {
  e2e::PtySession s(Options({{"TERM", "xterm-256color"}}));
  ASSERT_TRUE(s.waitFor(kLastLine, 5000));
  ASSERT_TRUE(s.send("\x1b[A"));
  ExpectEnding(s);
}

TEST(AdscreenTest, WithoutATerminalItNeitherHangsNorFails) {
  e2e::NoTtyOptions o;
  o.argv = {e2e::kitBinary("adscreen")};
  o.env = {{"TERM", "xterm-256color"}};
  o.timeoutMs = 10000;
  e2e::RunResult r = e2e::runNoTty(o);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "") << "nothing on standard output";
  EXPECT_NE(r.err.find(kLastLine), std::string::npos) << "the console is standard error";
  // Off a terminal the console ends lines with a line feed alone.
  EXPECT_NE(r.err.find(std::string(kContactLine) + "\n" + kWebLine + "\n"), std::string::npos);
}

}  // namespace

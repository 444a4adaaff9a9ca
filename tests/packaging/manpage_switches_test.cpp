// The manual pages document exactly the switches the programs accept: every
// switch of a help screen stands in its page's OPTIONS, and the page lists no
// switch the program lacks (the hidden ones apart, which the page marks).
#include <unistd.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "process.h"

namespace {

using testkit::RunResult;

// Without a controlling terminal the programs write their messages to
// standard error and never wait for a key.
RunResult RunWithoutTerminal(const std::string& path, const std::vector<std::string>& args) {
  testkit::RunOptions o;
  o.argv = args;
  o.argv.insert(o.argv.begin(), path);
  return testkit::RunProgram(o);
}

bool Executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// Switch letters as the help screens write them: "/M", "[/O]", "'/K'".
std::set<char> SwitchesOnScreen(const std::string& text) {
  static const std::regex kSwitch("/([A-Z])(?![A-Za-z])");
  std::set<char> found;
  for (std::sregex_iterator it(text.begin(), text.end(), kSwitch), end; it != end; ++it) {
    found.insert((*it)[1].str()[0]);
  }
  return found;
}

std::string PageText(const std::string& page) {
  std::ifstream in(std::string(ARMORKIT_MAN_DIR) + "/" + page);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The OPTIONS section's entries: each ".TP" tag line that names a switch,
// with the text of its paragraph.
std::map<char, std::string> PageOptions(const std::string& page) {
  std::istringstream in(PageText(page));
  static const std::regex kTag(R"(^\.BI? /([A-Z])(\s|\\|$).*)");
  std::map<char, std::string> options;
  bool inOptions = false;
  bool tagNext = false;
  char current = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(".SH", 0) == 0) {
      inOptions = line == ".SH OPTIONS";
      current = 0;
      continue;
    }
    if (!inOptions) continue;
    if (line == ".TP") {
      tagNext = true;
      current = 0;
      continue;
    }
    std::smatch m;
    if (tagNext && std::regex_match(line, m, kTag)) {
      current = m[1].str()[0];
      options[current];
    } else if (current != 0) {
      options[current] += line + "\n";
    }
    tagNext = false;
  }
  return options;
}

struct HelpCase {
  const char* program;
  std::vector<std::string> helpArgs;  // a command line that shows the help screen
  std::set<char> hidden;              // accepted, documented, never on the help screen
};

void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.program; }

class HelpScreenTest : public testing::TestWithParam<HelpCase> {};

TEST_P(HelpScreenTest, EverySwitchStandsInThePage) {
  const HelpCase& c = GetParam();
  std::string path = testkit::KitBinary(c.program);
  if (!Executable(path))
    GTEST_SKIP() << c.program << " is not built (no " << path << "); its page is not checked";
  RunResult run = RunWithoutTerminal(path, c.helpArgs);
  ASSERT_EQ(run.status, 2) << run.err;  // the help screen for a command line that cannot be used
  ASSERT_NE(run.err.find("Items in <> are necessary"), std::string::npos) << "no help screen:\n"
                                                                          << run.err;

  std::set<char> onScreen = SwitchesOnScreen(run.err);
  ASSERT_FALSE(onScreen.empty()) << run.err;
  std::map<char, std::string> options = PageOptions(std::string(c.program) + ".1");
  ASSERT_FALSE(options.empty()) << c.program << ".1 has no OPTIONS entries";

  for (char s : onScreen)
    EXPECT_TRUE(options.count(s)) << "/" << s << " is missing from " << c.program << ".1";
  for (char s : c.hidden) {
    EXPECT_FALSE(onScreen.count(s)) << "/" << s << " is on the help screen";
    ASSERT_TRUE(options.count(s)) << "hidden /" << s << " is missing from " << c.program << ".1";
    EXPECT_NE(options[s].find("Hidden"), std::string::npos) << "/" << s << " is not marked hidden";
  }
  for (const auto& [s, text] : options) {
    EXPECT_TRUE(onScreen.count(s) || c.hidden.count(s))
        << c.program << ".1 documents /" << s << ", which the program does not show";
  }
}

// The first argument is always the input name, so the unknown switch comes second.
INSTANTIATE_TEST_SUITE_P(Coders, HelpScreenTest,
                         testing::Values(HelpCase{"armortxt", {"x", "/X"}, {'W'}},
                                         HelpCase{"unarmtxt", {"x", "/X"}, {'W'}}),
                         [](const testing::TestParamInfo<HelpCase>& info) {
                           return std::string(info.param.program);
                         });

TEST(AdscreenPage, ListsNoSwitchAndTheProgramIgnoresArguments) {
  ASSERT_NE(PageText("adscreen.1").find("\n.SH OPTIONS\n"), std::string::npos);
  EXPECT_TRUE(PageOptions("adscreen.1").empty());
  std::string path = testkit::KitBinary("adscreen");
  if (!Executable(path)) GTEST_SKIP() << "adscreen is not built (no " << path << ")";
  RunResult plain = RunWithoutTerminal(path, {});
  RunResult withSwitch = RunWithoutTerminal(path, {"/X", "/?"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(withSwitch.status, 0);
  EXPECT_NE(plain.err.find("QUAYSIDE BBS -- "), std::string::npos) << plain.err;
  EXPECT_EQ(plain.err, withSwitch.err);
}

}  // namespace

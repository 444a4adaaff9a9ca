// The programs as jobs of a real shell: bash and dash run interactively on
// the pty, start the programs, stop them with Ctrl-Z, bring them back with
// fg, and put them in the background with "&" and bg.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "advert_image.h"
#include "lines.h"
#include "platform/cp437.h"
#include "pty_harness.h"
#include "workdir.h"

namespace {

using testkit::Workdir;

constexpr int kWaitMs = 10000;

struct ShellCase {
  const char* name;
  std::vector<std::string> argv;
};

void PrintTo(const ShellCase& c, std::ostream* os) { *os << c.name; }

const ShellCase kShells[] = {
    {"bash", {"bash", "--norc", "--noprofile", "-i"}},
    {"dash", {"dash", "-i"}},
};

// An interactive shell on its own pty. Each command is followed by an echo
// of a counter that the shell works out, so waiting for its result waits for
// the shell's prompt and never matches the typed line itself.
class Shell {
 public:
  Shell(const ShellCase& shell, const std::string& cwd, const std::string& term = "xterm-256color",
        int rows = 60)
      : session_(Options(shell, cwd, term, rows)) {}

  e2e::PtySession& session() { return session_; }
  const testkit::Screen& screen() const { return session_.screen(); }

  // Types a command line and waits until the shell has run it and is back
  // at its prompt. False when that did not happen in time.
  bool Run(const std::string& command) {
    if (!Type(command)) return false;
    return Sync();
  }
  bool Type(const std::string& line) { return session_.send(line + "\r"); }
  // Waits for the prompt on the cursor's row: the job in the foreground has
  // ended or stopped. Nothing may be typed before, or the job reads it.
  bool WaitForPrompt() {
    for (int waited = 0; waited < kWaitMs; waited += 20) {
      session_.waitFor("\x01", 20);  // takes what came, and shows it
      const testkit::Screen& s = session_.screen();
      if (s.rowText(s.cursorRow()).rfind("jobs$", 0) == 0 && s.cursorCol() == 7) return true;
    }
    return false;
  }
  bool Sync() {
    ++marks_;
    std::string mark = "mark-" + std::to_string(marks_);
    if (!session_.send("echo mark-$((" + std::to_string(marks_ - 1) + "+1))\r")) return false;
    // Looked for in what came, not on the screen: an advert running in the
    // background may clear the screen just after the mark is shown.
    return session_.waitForRaw(mark, kWaitMs);
  }
  // The exit status of the last command, as the shell saw it.
  std::string LastStatus() {
    ++marks_;
    std::string tag = "status" + std::to_string(marks_) + "=";
    session_.send("echo status$((" + std::to_string(marks_ - 1) + "+1))=$?\r");
    if (!session_.waitFor(tag, kWaitMs)) return "(none)";
    std::smatch m;
    std::string text = session_.screen().text();
    if (!std::regex_search(text, m, std::regex(tag + "([0-9]+)"))) return "(none)";
    return m[1];
  }
  // What a command printed, between two markers of its own.
  std::string Output(const std::string& command) {
    ++marks_;
    std::string begin = "begin" + std::to_string(marks_) + "=";
    std::string end = "end" + std::to_string(marks_) + "=";
    std::string n = std::to_string(marks_ - 1) + "+1";
    session_.send("echo begin$((" + n + "))=; " + command + "; echo end$((" + n + "))=\r");
    if (!session_.waitFor(end, kWaitMs)) return "(none)";
    std::string text = session_.screen().text();
    size_t from = text.rfind(begin);
    size_t to = text.rfind(end);
    if (from == std::string::npos || to < from) return "(none)";
    return text.substr(from + begin.size(), to - from - begin.size());
  }

 private:
  static e2e::PtyOptions Options(const ShellCase& shell, const std::string& cwd,
                                 const std::string& term, int rows) {
    e2e::PtyOptions o;
    o.rows = rows;
    o.argv = shell.argv;
    o.cwd = cwd;
    o.env = {{"PS1", "jobs$ "}, {"TERM", term}, {"HISTFILE", "/dev/null"}};
    o.unsetEnv = {"ENV", "PROMPT_COMMAND", "NO_COLOR", "COLORTERM"};
    return o;
  }

  e2e::PtySession session_;
  int marks_ = 0;
};

// stty's own words for the terminal's settings: "icanon" on, "-icanon" off.
bool SttySays(const std::string& stty, const std::string& flag) {
  return std::regex_search(stty, std::regex("(^|[\\s\\n])" + flag + "([\\s\\n]|$)"));
}

void ExpectSane(Shell& shell, const std::string& when) {
  std::string stty = shell.Output("stty -a");
  EXPECT_TRUE(SttySays(stty, "icanon")) << when << ":\n" << stty;
  EXPECT_TRUE(SttySays(stty, "echo")) << when << ":\n" << stty;
  EXPECT_TRUE(SttySays(stty, "icrnl")) << when << ":\n" << stty;
}

class JobsTest : public ::testing::TestWithParam<ShellCase> {};

// Waits until the program has put the terminal in its own mode (no line
// editing), after the shell has given it the terminal.
bool WaitForKeyMode(e2e::PtySession& session) {
  for (int i = 0; i < kWaitMs / 10; ++i) {
    struct termios now = session.termiosNow();
    if ((now.c_lflag & (ICANON | ECHO)) == 0) return true;
    usleep(10000);
  }
  return false;
}

// A coder stopped at its overwrite question, looked at from the shell while
// stopped, then brought back: the question still takes one key, unseen.
struct QuestionCase {
  const char* program;
  const char* argument;
  const char* replaced;  // the file that the answer y replaces
  const char* expected;  // what it holds then
};

void MakeFiles(const Workdir& wd) {
  wd.Write("photo.bin", "the photo's bytes");
  ASSERT_EQ(testkit::RunProgram({{testkit::KitBinary("armortxt"), "photo.bin"}, wd.path}).status,
            0);
  wd.Write("text.64", wd.Read("photo.64"));
}

const QuestionCase kQuestionCases[] = {
    {"armortxt", "photo.bin", "photo.64", "Content-Type"},
    {"unarmtxt", "text.64", "photo.bin", "the photo's bytes"},
};

TEST_P(JobsTest, CtrlZAtTheOverwriteQuestionThenFgAndY) {
  for (const QuestionCase& c : kQuestionCases) {
    Workdir wd;
    MakeFiles(wd);
    wd.Write(c.replaced, "old");
    Shell shell(GetParam(), wd.path);
    const std::string command = testkit::KitBinary(c.program) + " " + c.argument;
    ASSERT_TRUE(shell.Sync()) << shell.screen().text();
    ASSERT_TRUE(shell.Type(command));
    ASSERT_TRUE(shell.session().waitFor("Overwrite? (Y/N)", kWaitMs)) << c.program << "\n"
                                                                      << shell.screen().text();
    ASSERT_TRUE(shell.session().send("\x1a"));
    ASSERT_TRUE(shell.session().waitFor("Stopped", kWaitMs)) << c.program << "\n"
                                                             << shell.screen().text();
    ASSERT_TRUE(shell.WaitForPrompt()) << c.program << "\n" << shell.screen().text();
    ASSERT_TRUE(shell.Sync()) << c.program << "\n" << shell.screen().text();
    ExpectSane(shell, std::string(c.program) + " stopped");
    EXPECT_EQ(wd.Read(c.replaced), "old") << c.program;

    // dash reads with the terminal's own echo: "fg" typed before its prompt
    // shows above the prompt, and the line waited for below never appears.
    ASSERT_TRUE(shell.WaitForPrompt()) << c.program << "\n" << shell.screen().text();
    ASSERT_TRUE(shell.Type("fg"));
    ASSERT_TRUE(shell.session().waitFor("jobs$ fg\n" + command, kWaitMs)) << c.program << "\n"
                                                                          << shell.screen().text();
    ASSERT_TRUE(WaitForKeyMode(shell.session())) << c.program;
    // Neither shown nor taken as an answer; in the shell's mode it would
    // show, and y would wait for Enter.
    ASSERT_TRUE(shell.session().send("#"));
    ASSERT_TRUE(shell.session().send("y"));
    ASSERT_TRUE(shell.WaitForPrompt()) << c.program << "\n" << shell.screen().text();
    ASSERT_TRUE(shell.Sync()) << c.program << "\n" << shell.screen().text();
    std::string screen = shell.screen().text();
    std::string after = screen.substr(screen.rfind("jobs$ fg"));
    EXPECT_EQ(after.find('#'), std::string::npos) << c.program << "\n" << screen;
    EXPECT_NE(wd.Read(c.replaced).find(c.expected), std::string::npos) << c.program << ": replaced";
    ExpectSane(shell, std::string(c.program) + " ended");
  }
}

// Ctrl-C at the question ends a coder with 130, the status the shell gives
// every program that Ctrl-C ends, after "^C"; nothing is replaced.
TEST_P(JobsTest, CtrlCAtTheQuestionEndsWith130) {
  for (const QuestionCase& c : kQuestionCases) {
    Workdir wd;
    MakeFiles(wd);
    wd.Write(c.replaced, "old");
    Shell shell(GetParam(), wd.path);
    ASSERT_TRUE(shell.Sync()) << shell.screen().text();
    ASSERT_TRUE(shell.Type(testkit::KitBinary(c.program) + " " + c.argument));
    ASSERT_TRUE(shell.session().waitFor("Overwrite? (Y/N)", kWaitMs)) << c.program << "\n"
                                                                      << shell.screen().text();
    ASSERT_TRUE(WaitForKeyMode(shell.session())) << c.program;
    ASSERT_TRUE(shell.session().sendCtrlC());
    ASSERT_TRUE(shell.session().waitFor("Overwrite? (Y/N)\n^C\n", kWaitMs))
        << c.program << "\n"
        << shell.screen().text();
    ASSERT_TRUE(shell.WaitForPrompt()) << c.program << "\n" << shell.screen().text();
    EXPECT_EQ(shell.LastStatus(), "130") << c.program;
    EXPECT_EQ(wd.Read(c.replaced), "old") << c.program;
    ExpectSane(shell, std::string(c.program) + " ended by Ctrl-C");
  }
}

// Waits until the terminal is in its own line mode with echo: "unarmtxt -"
// reading the text typed at it.
bool WaitForLineMode(e2e::PtySession& session) {
  for (int i = 0; i < kWaitMs / 10; ++i) {
    if ((session.termiosNow().c_lflag & (ICANON | ECHO)) == (ICANON | ECHO)) return true;
    usleep(10000);
  }
  return false;
}

// "unarmtxt -" stopped with Ctrl-Z amid the text typed at the terminal and
// brought back with fg: it reads on in the terminal's own line mode, not in
// its key mode, so the rest of the text and the Ctrl-D that ends it arrive
// as typed.
TEST_P(JobsTest, CtrlZAmidATextTypedAtTheTerminalThenFg) {
  Workdir wd;
  MakeFiles(wd);
  std::filesystem::remove(wd / "photo.bin");
  const std::vector<std::string> text = testkit::SplitLines(wd.Read("photo.64"), "\r\n");
  ASSERT_GT(text.size(), 3u);
  Shell shell(GetParam(), wd.path);
  ASSERT_TRUE(shell.Sync()) << shell.screen().text();
  const std::string command = testkit::KitBinary("unarmtxt") + " -";
  ASSERT_TRUE(shell.Type(command));
  ASSERT_TRUE(shell.session().waitFor("Internet Base-64 Decoder", kWaitMs))
      << shell.screen().text();
  for (size_t line = 0; line < 3; ++line) {
    ASSERT_TRUE(WaitForLineMode(shell.session())) << shell.screen().text();
    ASSERT_TRUE(shell.session().send(text[line] + "\r"));
  }
  ASSERT_TRUE(shell.session().waitFor(text[2], kWaitMs)) << shell.screen().text();
  ASSERT_TRUE(shell.session().send("\x1a"));
  ASSERT_TRUE(shell.session().waitFor("Stopped", kWaitMs)) << shell.screen().text();
  ASSERT_TRUE(shell.WaitForPrompt()) << shell.screen().text();
  ASSERT_TRUE(shell.Sync()) << shell.screen().text();
  ExpectSane(shell, "stopped amid the text");
  ASSERT_TRUE(shell.WaitForPrompt()) << shell.screen().text();
  ASSERT_TRUE(shell.Type("fg"));
  ASSERT_TRUE(shell.session().waitFor("jobs$ fg\n" + command, kWaitMs)) << shell.screen().text();
  for (size_t line = 3; line < text.size(); ++line) {
    ASSERT_TRUE(WaitForLineMode(shell.session())) << shell.screen().text();
    ASSERT_TRUE(shell.session().send(text[line] + "\r"));
  }
  ASSERT_TRUE(WaitForLineMode(shell.session())) << shell.screen().text();
  ASSERT_TRUE(shell.session().send("\x04"));
  ASSERT_TRUE(shell.WaitForPrompt()) << shell.screen().text();
  EXPECT_EQ(shell.LastStatus(), "0");
  EXPECT_EQ(wd.Read("photo.bin"), "the photo's bytes");
  ExpectSane(shell, "after the text");
}

// Jobs that run in the background from start to end, or are put there with
// bg at their question: the terminal never stops them, a question counts as
// answered "n", and the shell's terminal stays as it was.
struct BackgroundCase {
  const char* name;
  const char* program;
  const char* argument;
  const char* existing;  // the file that an overwrite question is about, if any
  bool tostop;           // stty tostop: writes from the background would stop the job
  bool movedWithBg;      // started in the foreground, stopped at the question, then bg
  const char* expected;  // what the existing file holds at the end
  const char* shown;     // console text that reaches the terminal from the background
};

void PrintTo(const BackgroundCase& c, std::ostream* os) { *os << c.name; }

const BackgroundCase kBackgroundCases[] = {
    {"EncoderReplacing", "armortxt", "photo.bin /O", "photo.64", false, false, "Content-Type",
     "Creating file"},
    {"EncoderReplacingUnderTostop", "armortxt", "photo.bin /O", "photo.64", true, false,
     "Content-Type", "Creating file"},
    {"EncoderAsking", "armortxt", "photo.bin", "photo.64", false, false, "old",
     "Overwrite? (Y/N)n"},
    {"DecoderAskingUnderTostop", "unarmtxt", "text.64", "photo.bin", true, false, "old",
     "Overwrite? (Y/N)n"},
    {"EncoderMovedWithBg", "armortxt", "photo.bin", "photo.64", false, true, "old", ""},
    {"DecoderMovedWithBg", "unarmtxt", "text.64", "photo.bin", false, true, "old", ""},
    {"AdvertUnderTostop", "adscreen", "", "", true, false, "", "QUAYSIDE BBS -- (207) 555-0142"},
};

class BackgroundTest : public ::testing::TestWithParam<std::tuple<ShellCase, BackgroundCase>> {};

TEST_P(BackgroundTest, RunsToItsEndWithoutStopping) {
  const auto& [shellCase, c] = GetParam();
  Workdir wd;
  MakeFiles(wd);
  if (*c.existing != '\0') wd.Write(c.existing, "old");
  Shell shell(shellCase, wd.path);
  ASSERT_TRUE(shell.Sync()) << shell.screen().text();
  if (c.tostop) {
    ASSERT_TRUE(shell.Run("stty tostop"));
  }
  const std::string command = testkit::KitBinary(c.program) + " " + c.argument;
  if (c.movedWithBg) {
    ASSERT_TRUE(shell.Type(command));
    ASSERT_TRUE(shell.session().waitFor("Overwrite? (Y/N)", kWaitMs)) << shell.screen().text();
    ASSERT_TRUE(shell.session().send("\x1a"));
    ASSERT_TRUE(shell.WaitForPrompt()) << shell.screen().text();
    ASSERT_TRUE(shell.Run("bg"));
  } else {
    ASSERT_TRUE(shell.Run(command + " &"));
  }
  ASSERT_TRUE(shell.Run("wait"));
  std::string status = shell.LastStatus();
  EXPECT_NE(status, "(none)");
  for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU})
    EXPECT_NE(status, std::to_string(128 + sig)) << "stopped";
  EXPECT_EQ(shell.Output("jobs"), "\n") << "no job left";
  // What the terminal got, escape sequences and all: the advert clears it.
  const std::string& got = shell.session().output();
  size_t started = c.movedWithBg ? got.rfind("jobs$ bg") : got.rfind(command + " &");
  ASSERT_NE(started, std::string::npos) << got;
  EXPECT_EQ(got.find("Stopped", started), std::string::npos) << shell.screen().text();
  EXPECT_NE(got.find(c.shown, started), std::string::npos)
      << "its console text reached the terminal\n"
      << shell.screen().text();
  if (*c.existing != '\0') {
    EXPECT_NE(wd.Read(c.existing).find(c.expected), std::string::npos) << wd.Read(c.existing);
  }
  if (c.tostop) {
    ASSERT_TRUE(shell.Run("stty -tostop"));
  }
  ExpectSane(shell, "after the job");
}

INSTANTIATE_TEST_SUITE_P(Shells, BackgroundTest,
                         ::testing::Combine(::testing::ValuesIn(kShells),
                                            ::testing::ValuesIn(kBackgroundCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

// The advert stopped with Ctrl-Z while it waits for its key, the screen
// changed by the shell meanwhile, and fg: the advert is all there again.
std::string ImageRow(int row) {
  std::string text;
  for (int column = 0; column < 80; ++column) {
    text +=
        platform::kCp437Utf8[adscreen::AdvertImage[static_cast<size_t>((row - 1) * 80 + column) *
                                                   2]];
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

const char* const kLastImageLine = "Play our door game HARBOR RAIDERS";

TEST_P(JobsTest, TheAdvertDrawsItsScreenAgainAfterFg) {
  for (const char* term : {"xterm-256color", "dumb"}) {
    Workdir wd;
    Shell shell(GetParam(), wd.path, term, 25);
    ASSERT_TRUE(shell.Sync()) << term << "\n" << shell.screen().text();
    ASSERT_TRUE(shell.Type(testkit::KitBinary("adscreen")));
    ASSERT_TRUE(shell.session().waitFor(kLastImageLine, kWaitMs)) << term << "\n"
                                                                  << shell.screen().text();
    ASSERT_TRUE(shell.session().send("\x1a"));
    ASSERT_TRUE(shell.WaitForPrompt()) << term << "\n" << shell.screen().text();
    ASSERT_TRUE(shell.Run("printf '\\033[H\\033[2J'"));
    ASSERT_EQ(shell.screen().text().find(kLastImageLine), std::string::npos) << term;
    ASSERT_TRUE(shell.WaitForPrompt()) << term << "\n" << shell.screen().text();
    ASSERT_TRUE(shell.Type("fg"));
    ASSERT_TRUE(shell.session().waitFor(kLastImageLine, kWaitMs)) << term << "\n"
                                                                  << shell.screen().text();
    ASSERT_TRUE(WaitForKeyMode(shell.session())) << term;
    for (int row = 1; row <= 24; ++row)
      EXPECT_EQ(shell.screen().rowText(row), ImageRow(row)) << term << " row " << row;
    ASSERT_TRUE(shell.session().send("x"));
    ASSERT_TRUE(shell.WaitForPrompt()) << term << "\n" << shell.screen().text();
    EXPECT_NE(shell.screen().text().find("QUAYSIDE BBS -- (207) 555-0142"), std::string::npos)
        << term;
    ExpectSane(shell, std::string("after the advert on ") + term);
  }
}

// The terminal closed while a coder waits for a key (its window shut): the
// hang-up ends the run as SIGHUP does, 129, whether the read that finds the
// terminal gone or the signal comes first; never a question declined (1) or
// a help screen passed (2). A wrapper that outlives the hang-up writes the
// coder's status down.
TEST_P(JobsTest, AHangUpAtAKeyWaitEndsTheRunAsSighupDoes) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"Overwrite? (Y/N)", {"armortxt", "photo.bin"}},
      {"Overwrite? (Y/N)", {"unarmtxt", "text.64"}},
      {"Press any key", {"armortxt"}},  // the help screen of an unusable line
  };
  for (const auto& [waitsAt, command] : cases) {
    Workdir wd;
    MakeFiles(wd);
    wd.Write("photo.64", "old");
    wd.Write("photo.bin", "the photo's bytes");
    Shell shell(GetParam(), wd.path);
    ASSERT_TRUE(shell.Sync()) << shell.screen().text();
    std::string line =
        "python3 -c 'import signal, subprocess, sys; signal.signal(signal.SIGHUP, signal.SIG_IGN); "
        "p = subprocess.Popen(sys.argv[2:], restore_signals=True, "
        "preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_DFL)); "
        "open(sys.argv[1], \"w\").write(str(p.wait()))' status.txt " +
        testkit::KitBinary(command[0]);
    for (size_t i = 1; i < command.size(); ++i) line += " " + command[i];
    ASSERT_TRUE(shell.Type(line));
    ASSERT_TRUE(shell.session().waitFor(waitsAt, kWaitMs)) << command[0] << "\n"
                                                           << shell.screen().text();
    ASSERT_TRUE(WaitForKeyMode(shell.session())) << command[0];
    shell.session().hangUp();
    std::string status;
    for (int waited = 0; waited < kWaitMs && (status = wd.Read("status.txt")).empty(); waited += 20)
      usleep(20000);
    // subprocess gives a signal's end as minus its number; the coders end by exit.
    EXPECT_EQ(status, std::to_string(128 + SIGHUP)) << command[0] << " " << command[1];
  }
}

// The KIT_FAULT_DATA form of a text: its bytes in hex.
std::string Hex(std::string_view text) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : text) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

// When the hang-up comes: in the pause after the text shows, or once the
// coder waits in its read.
enum class HangUp { BeforeKeyWait, AtKeyWait };

struct HangUpCase {
  const char* name;
  std::vector<std::string> command;
  const char* waitsAt;
  const char* guarded;  // what the question is about: it stays "old"
  HangUp when;
  bool nohup;
  int status;
};

constexpr int kAsSighup = 128 + SIGHUP;
const std::vector<std::string> kEncoderAsks = {"armortxt", "photo.bin"};
const std::vector<std::string> kDecoderAsks = {"unarmtxt", "text.64"};
constexpr const char* kQuestion = "Overwrite? (Y/N)";
constexpr const char* kPause = "Press any key";

const HangUpCase kHangUpCases[] = {
    {"encoder's question", kEncoderAsks, kQuestion, "photo.64", HangUp::BeforeKeyWait, false,
     kAsSighup},
    {"decoder's question", kDecoderAsks, kQuestion, "photo.bin", HangUp::BeforeKeyWait, false,
     kAsSighup},
    {"help screen", {"armortxt"}, kPause, "", HangUp::BeforeKeyWait, false, kAsSighup},
    {"encoder's question", kEncoderAsks, kQuestion, "photo.64", HangUp::AtKeyWait, false,
     kAsSighup},
    {"help screen", {"unarmtxt"}, kPause, "", HangUp::AtKeyWait, false, kAsSighup},
    // SIGHUP ignored at start: no keyboard, so the question counts as "n"
    // and the help screen, shown for a command line it cannot use, ends with 2.
    {"nohup, question", kEncoderAsks, kQuestion, "photo.64", HangUp::BeforeKeyWait, true, 1},
    {"nohup, question", kDecoderAsks, kQuestion, "photo.bin", HangUp::AtKeyWait, true, 1},
    {"nohup, help screen", {"armortxt"}, kPause, "", HangUp::BeforeKeyWait, true, 2},
};

e2e::PtyOptions HangUpSession(const HangUpCase& c, const Workdir& wd) {
  e2e::PtyOptions o;
  o.cwd = wd.path;
  // The wrapper writes the coder's status down: subprocess gives a signal's
  // end as minus its number, the coders end by exit.
  std::string wrapper =
      "import signal, subprocess, sys; signal.signal(signal.SIGHUP, signal.SIG_IGN); ";
  wrapper += c.nohup ? "p = subprocess.Popen(sys.argv[2:]); "
                     : "p = subprocess.Popen(sys.argv[2:], preexec_fn=lambda: "
                       "signal.signal(signal.SIGHUP, signal.SIG_DFL)); ";
  wrapper += "open(sys.argv[1], 'w').write(str(p.wait()))";
  o.argv = {"python3", "-c", wrapper, "status.txt", testkit::KitBinary(c.command[0])};
  o.argv.insert(o.argv.end(), c.command.begin() + 1, c.command.end());
  if (c.when == HangUp::BeforeKeyWait) {
    o.env = {{"LD_PRELOAD", KIT_FAULT_LIB},
             {"KIT_FAULT_PATH", "<stderr>"},
             {"KIT_FAULT_DATA", Hex(c.waitsAt)},
             {"KIT_FAULT_LATE_MS", "400"}};
  }
  return o;
}

// A session leader that ignores SIGHUP and outlives the hang-up (a terminal
// emulator's own wrapper, say) sends the coder no SIGHUP: it learns of the
// hang-up from the terminal alone. A pause after the text shows puts the
// hang-up before the key wait, where the job's look at the terminal meets it
// before any read; without the pause a read meets it. Either way the run
// ends as SIGHUP ends it; under nohup the keyboard is simply gone.
TEST(HangUpTest, TheTerminalAloneTellsOfIt) {
  for (const HangUpCase& c : kHangUpCases) {
    Workdir wd;
    MakeFiles(wd);
    if (*c.guarded != '\0') wd.Write(c.guarded, "old");
    e2e::PtySession session(HangUpSession(c, wd));
    ASSERT_TRUE(session.waitFor(c.waitsAt, kWaitMs)) << c.command[0] << "\n"
                                                     << session.screen().text();
    session.hangUp();
    std::string status;
    for (int waited = 0; waited < kWaitMs && (status = wd.Read("status.txt")).empty();
         waited += 20) {
      usleep(20000);
    }
    const std::string name = std::string(c.name) + " of " + c.command[0] +
                             (c.when == HangUp::BeforeKeyWait ? ", before" : ", at") +
                             " its key wait";
    EXPECT_EQ(status, std::to_string(c.status)) << name;
    if (*c.guarded != '\0') {
      EXPECT_EQ(wd.Read(c.guarded), "old") << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shells, JobsTest, ::testing::ValuesIn(kShells),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// Ctrl-C and termination signals at every place a coder can be: at a key
// prompt and in the middle of a long run. The terminal is always put back,
// what was written stays, and the exit code says how the program ended.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "process.h"
#include "pty_harness.h"
#include "reference_base64.h"
#include "workdir.h"

namespace {

using e2e::PtyOptions;
using e2e::PtySession;
using testkit::Workdir;

constexpr int kWaitMs = 10000;

PtyOptions Program(const Workdir& wd, const std::string& program, std::vector<std::string> args) {
  PtyOptions o;
  o.argv = {testkit::KitBinary(program)};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.cwd = wd.path;
  return o;
}

void ExpectTerminalRestored(const PtySession& s, const char* name) {
  struct termios after = s.termiosNow();
  const struct termios& before = s.termiosBefore();
  EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), before.c_lflag & (ICANON | ECHO | ISIG))
      << name;
  EXPECT_EQ(after.c_iflag & (ICRNL | IXON), before.c_iflag & (ICRNL | IXON)) << name;
}

// TermThenCtrlC: a second stop while the first is being acted on changes
// nothing of how the program ends.
enum class Stop { CtrlC, Term, Hangup, TermThenCtrlC };

void Send(PtySession& s, Stop how) {
  switch (how) {
    case Stop::CtrlC: s.sendCtrlC(); break;
    case Stop::Term: kill(s.pid(), SIGTERM); break;
    case Stop::Hangup: kill(s.pid(), SIGHUP); break;
    case Stop::TermThenCtrlC:
      kill(s.pid(), SIGTERM);
      s.sendCtrlC();
      break;
  }
}

int ExitFor(Stop how) {
  switch (how) {
    case Stop::CtrlC: return 128 + SIGINT;
    case Stop::Term: return 128 + SIGTERM;
    case Stop::Hangup: return 128 + SIGHUP;
    case Stop::TermThenCtrlC: return 128 + SIGTERM;
  }
  return -1;
}

struct PromptCase {
  const char* name;
  std::vector<std::string> args;
  const char* prompt;
  Stop how;
};

struct Fixture {
  std::vector<std::pair<std::string, std::string>> files;
  std::string guarded;  // the existing file the question is about: it must stay
};

void RunPromptCases(const std::string& program, const Fixture& fixture,
                    const std::vector<PromptCase>& cases) {
  for (const PromptCase& c : cases) {
    Workdir wd;
    for (const auto& [name, text] : fixture.files) wd.Write(name, text);
    PtySession s(Program(wd, program, c.args));
    ASSERT_TRUE(s.waitFor(c.prompt, kWaitMs)) << c.name;
    Send(s, c.how);
    EXPECT_EQ(s.wait(kWaitMs), ExitFor(c.how)) << c.name;
    if (c.how == Stop::CtrlC) {
      EXPECT_NE(s.screen().text().find("^C"), std::string::npos) << c.name;
    }
    ExpectTerminalRestored(s, c.name);
    EXPECT_EQ(wd.Read(fixture.guarded), "old") << c.name;
  }
}

TEST(EncoderSignals, AtEveryKeyPrompt) {
  RunPromptCases(
      "armortxt", {{{"a.bin", "abc"}, {"a.64", "old"}}, "a.64"},
      {
          {"help pause, Ctrl-C", {}, "Press any key...", Stop::CtrlC},
          {"help pause, SIGTERM", {}, "Press any key...", Stop::Term},
          {"overwrite question, Ctrl-C", {"a.bin"}, "Overwrite? (Y/N)", Stop::CtrlC},
          {"overwrite question, SIGTERM", {"a.bin"}, "Overwrite? (Y/N)", Stop::Term},
          {"overwrite question, SIGHUP", {"a.bin"}, "Overwrite? (Y/N)", Stop::Hangup},
          {"overwrite question, SIGTERM then Ctrl-C",
           {"a.bin"},
           "Overwrite? (Y/N)",
           Stop::TermThenCtrlC},
          {"wait at exit, SIGTERM", {"a.bin", "b.64", "/w"}, "Press any key...", Stop::Term},
      });
}

TEST(EncoderSignals, CtrlCUnderSwitchWRunsTheWaitAndKeepsItsStatus) {
  Workdir wd;
  wd.Write("a.bin", "abc");
  wd.Write("a.64", "old");
  PtySession s(Program(wd, "armortxt", {"a.bin", "/W"}));
  ASSERT_TRUE(s.waitFor("Overwrite? (Y/N)", kWaitMs));
  s.sendCtrlC();
  ASSERT_TRUE(s.waitFor("Press any key...", kWaitMs));
  EXPECT_NE(s.screen().text().find("Overwrite? (Y/N)\n^C\n\nPress any key..."), std::string::npos)
      << s.screen().text();
  s.send("k");
  EXPECT_EQ(s.wait(kWaitMs), 128 + SIGINT);
  ExpectTerminalRestored(s, "wait");
}

TEST(EncoderSignals, InTheMiddleOfALongEncode) {
  for (Stop how : {Stop::CtrlC, Stop::Term, Stop::TermThenCtrlC}) {
    Workdir wd;
    int fd = open((wd / "long.bin").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_EQ(ftruncate(fd, int64_t{16} << 30), 0);  // sparse: never all of it on disk
    close(fd);
    PtySession s(Program(wd, "armortxt", {"long.bin"}));
    ASSERT_TRUE(s.waitFor("Creating file: \"long.64\"...", kWaitMs));
    struct stat st {};
    for (int i = 0;
         i < 1000 && (stat((wd / "long.64").c_str(), &st) != 0 || st.st_size < (4 << 20)); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Send(s, how);
    EXPECT_EQ(s.wait(kWaitMs), ExitFor(how));
    ExpectTerminalRestored(s, "encode");
    // Stopped between buffers, long before the end: the whole text would be
    // a third longer than the input. Only the start is read: the text may be
    // hundreds of megabytes.
    const uint64_t size = std::filesystem::file_size(wd / "long.64");
    EXPECT_LT(size, uint64_t{16} << 30);
    std::string start(1 << 16, '\0');
    std::ifstream(wd / "long.64", std::ios::binary)
        .read(start.data(), static_cast<std::streamsize>(start.size()));
    // Whole lines: everything the program produced was written before it ended.
    size_t header = start.find("\r\n\r\n", start.find("Content-Type"));
    ASSERT_NE(header, std::string::npos);
    header += 4;
    EXPECT_GT(size, header);
    EXPECT_EQ((size - header) % 74, 0u);
    std::filesystem::remove(wd / "long.64");
  }
}

// A set of large parts, each encoded while the end of the one before is
// being written: a stop leaves every part before the last whole, the last
// one of whole lines, and no file beyond the lines shown.
TEST(EncoderSignals, InTheMiddleOfALargeSet) {
  for (Stop how : {Stop::CtrlC, Stop::Term}) {
    Workdir wd;
    int fd = open((wd / "long.bin").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_EQ(ftruncate(fd, int64_t{6} << 30), 0);  // sparse: 96 parts of 64 MiB
    close(fd);
    PtySession s(Program(wd, "armortxt", {"long.bin", "/m65535"}));
    ASSERT_TRUE(s.waitFor("Creating file: \"long03.64\"...", kWaitMs));
    Send(s, how);
    EXPECT_EQ(s.wait(kWaitMs), ExitFor(how));
    ExpectTerminalRestored(s, "set");
    const std::string screen = s.screen().text();
    std::vector<std::string> parts;
    for (int n = 1; n <= 96; ++n) {
      const std::string name =
          std::string("long") + (n < 10 ? "0" : "") + std::to_string(n) + ".64";
      if (!std::filesystem::exists(wd / name)) break;
      EXPECT_NE(screen.find("Creating file: \"" + name + "\"..."), std::string::npos) << name;
      parts.push_back(name);
    }
    ASSERT_GE(parts.size(), 3u);
    EXPECT_EQ(screen.find("Creating file: \"long" + std::string(parts.size() + 1 < 10 ? "0" : "") +
                          std::to_string(parts.size() + 1) + ".64\""),
              std::string::npos)
        << "a line for a file that is not there";
    for (size_t i = 0; i < parts.size(); ++i) {
      const uint64_t size = std::filesystem::file_size(wd / parts[i]);
      std::string tail(64, '\0');
      std::ifstream in(wd / parts[i], std::ios::binary);
      in.seekg(static_cast<std::streamoff>(size - tail.size()));
      in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
      const bool whole = tail.ends_with("\r\n--=====================--\r\n");
      if (i + 1 < parts.size()) {
        EXPECT_TRUE(whole) << parts[i];
      } else if (!whole) {
        EXPECT_TRUE(tail.ends_with("AAAA\r\n")) << parts[i] << ": whole lines of the zeros";
      }
      // Room reserved for what a stop left unwritten is given back.
      struct stat st {};
      ASSERT_EQ(stat((wd / parts[i]).c_str(), &st), 0);
      EXPECT_LE(static_cast<uint64_t>(st.st_blocks) * 512, size + (uint64_t{1} << 20)) << parts[i];
      std::filesystem::remove(wd / parts[i]);
    }
  }
}

// ---------------------------------------------------------------- every ending signal

// Every signal whose default action ends a program, beyond those above,
// sent at each program's key wait: the run ends with 128 + its number, the
// terminal's echo back and the file asked about untouched. Left to its
// default action, each would end the program with that status too, but with
// the terminal still in the program's mode.
int EndingSignals(size_t i) {
  const int fixed[] = {SIGQUIT,   SIGUSR1, SIGUSR2,   SIGALRM, SIGPROF,
                       SIGVTALRM, SIGIO,   SIGSTKFLT, SIGPWR,  SIGXCPU};
  const size_t n = sizeof fixed / sizeof fixed[0];
  if (i < n) return fixed[i];
  // The real-time ones: the first, one between, the last.
  const int realTime[] = {SIGRTMIN, SIGRTMIN + 1, (SIGRTMIN + SIGRTMAX) / 2, SIGRTMAX};
  return i - n < 4 ? realTime[i - n] : 0;
}

struct KeyWait {
  const char* name;
  const char* program;
  std::vector<std::string> args;
  const char* shown;  // on the screen once the program waits for its key
  int settleMs;       // then this long: the advert's fade ends before its wait
  const char* guarded;
};

const KeyWait kKeyWaits[] = {
    {"encoder's question", "armortxt", {"a.bin"}, "Overwrite? (Y/N)", 0, "a.64"},
    {"decoder's question", "unarmtxt", {"t.64"}, "Overwrite? (Y/N)", 0, "a.txt"},
    {"encoder's help pause", "armortxt", {}, "Press any key...", 0, ""},
    {"the advert's wait", "adscreen", {}, "Play our door game HARBOR RAIDERS", 900, ""},
};

TEST(EverySignal, EndingAtAKeyWaitPutsTheTerminalBack) {
  for (const KeyWait& w : kKeyWaits) {
    for (size_t i = 0; EndingSignals(i) != 0; ++i) {
      const int sig = EndingSignals(i);
      const std::string name = std::string(w.name) + ", signal " + std::to_string(sig);
      Workdir wd;
      wd.Write("a.bin", "abc");
      wd.Write("t.64", "Content-Disposition: attachment; filename=\"a.txt\"\r\n\r\nTWFu\r\n");
      if (*w.guarded != '\0') wd.Write(w.guarded, "old");
      PtySession s(Program(wd, w.program, w.args));
      ASSERT_TRUE(s.waitFor(w.shown, kWaitMs)) << name;
      if (w.settleMs > 0) s.waitFor("never shown", w.settleMs);
      kill(s.pid(), sig);
      EXPECT_EQ(s.wait(kWaitMs), 128 + sig) << name;
      ExpectTerminalRestored(s, name.c_str());
      if (*w.guarded != '\0') {
        EXPECT_EQ(wd.Read(w.guarded), "old") << name;
      }
    }
  }
}

// ---------------------------------------------------------------- a fault in a worker

// A fault in the writer thread, made by the fault library in the middle of
// a large output: the fatal handler runs there and puts the terminal back,
// and the program ends by the fault (a shell's 139). Where the thread
// blocked the faults, the kernel ended the program past the handler.
TEST(EverySignal, AFaultInAWorkerThreadPutsTheTerminalBack) {
  struct FaultCase {
    const char* program;
    std::vector<std::string> args;
    const char* written;  // the output, which the writer thread writes
  };
  const FaultCase cases[] = {
      {"armortxt", {"big.bin"}, "big.64"},
      {"unarmtxt", {"big.64"}, "big.bin"},
  };
  for (const FaultCase& c : cases) {
    Workdir wd;
    wd.Write("big.bin", testkit::RandomBytes(8 << 20, 5));
    if (std::string(c.program) == "unarmtxt") {
      ASSERT_EQ(testkit::RunKit("armortxt", wd.path, {"big.bin"}).status, 0);
      std::filesystem::remove(wd / "big.bin");
    }
    PtyOptions o = Program(wd, c.program, c.args);
    o.env = {
        {"LD_PRELOAD", KIT_FAULT_LIB}, {"KIT_FAULT_PATH", c.written}, {"KIT_FAULT_CRASH", "1"}};
    PtySession s(o);
    EXPECT_EQ(s.wait(kWaitMs), 128 + SIGSEGV) << c.program << "\n" << s.screen().text();
    ExpectTerminalRestored(s, c.program);
  }
}

// An encoded text whose header names no file: the decoded bytes go to
// standard output.
std::string StdoutText(const std::string& data, const Workdir& wd) {
  wd.Write("data.bin", data);
  testkit::RunResult r = testkit::RunProgram({{"base64", "-w", "72", "data.bin"}, wd.path});
  EXPECT_EQ(r.status, 0);
  return "Content-Disposition: attachment; filename=\"\"\r\n\r\n" + r.out;
}

TEST(DecoderSignals, AtEveryKeyPrompt) {
  RunPromptCases("unarmtxt",
                 {{{"t.64", "Content-Disposition: attachment; filename=\"a.txt\"\r\n\r\nTWFu\r\n"},
                   {"a.txt", "old"}},
                  "a.txt"},
                 {
                     {"help pause, Ctrl-C", {}, "Press any key...", Stop::CtrlC},
                     {"help pause, SIGTERM", {}, "Press any key...", Stop::Term},
                     {"overwrite question, Ctrl-C", {"t.64"}, "Overwrite? (Y/N)", Stop::CtrlC},
                     {"overwrite question, SIGTERM", {"t.64"}, "Overwrite? (Y/N)", Stop::Term},
                     {"overwrite question, SIGHUP", {"t.64"}, "Overwrite? (Y/N)", Stop::Hangup},
                 });
}

TEST(DecoderSignals, InTheMiddleOfALongDecode) {
  // The decoded bytes go into a pipe that nobody drains, so the decoder is
  // certainly in the middle of its work, blocked in a write, when it is stopped.
  for (Stop how : {Stop::CtrlC, Stop::Term, Stop::TermThenCtrlC}) {
    Workdir wd;
    const std::string data = testkit::RandomBytes(4 << 20, 21);
    wd.Write("t.64", StdoutText(data, wd));
    ASSERT_EQ(mkfifo((wd / "out.fifo").c_str(), 0600), 0);
    int reader = open((wd / "out.fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    PtyOptions o = Program(wd, "unarmtxt", {});
    o.argv = {"/bin/sh", "-c", "exec " + testkit::KitBinary("unarmtxt") + " t.64 /K > out.fifo"};
    PtySession s(o);
    ASSERT_TRUE(s.waitFor("Creating file: \"\"...", kWaitMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(s.running());
    Send(s, how);
    EXPECT_EQ(s.wait(kWaitMs), ExitFor(how));
    if (how == Stop::CtrlC) {
      EXPECT_NE(s.screen().text().find("^C"), std::string::npos);
    }
    ExpectTerminalRestored(s, "decode");
    std::string got;
    char buf[65536];
    for (ssize_t n; (n = read(reader, buf, sizeof buf)) > 0;)
      got.append(buf, static_cast<size_t>(n));
    close(reader);
    EXPECT_GT(got.size(), 0u);
    EXPECT_LT(got.size(), data.size());
    EXPECT_TRUE(got == data.substr(0, got.size()));  // what was written is the data's start
  }
}

// ---------------------------------------------------------------- signals ignored at start

// A signal that whoever started the program ignored (nohup ignores SIGHUP, a
// script's background job SIGINT) stays ignored: the run goes on to its end.
// One not ignored still ends it as above. The program writes to a pipe that
// is drained only after the signal, so it is surely in its work, blocked in a
// write, when the signal comes.
struct IgnoredCase {
  const char* name;
  const char* ignored;  // the shell's trap '' list; empty: nothing ignored
  std::vector<int> sent;
  int exit;  // 0: not ended, the whole output is there
};

const std::vector<IgnoredCase> kIgnoredCases = {
    {"nohup, SIGHUP", "HUP", {SIGHUP}, 0},
    {"a script's background job, SIGINT", "INT", {SIGINT}, 0},
    {"SIGTERM and SIGQUIT ignored, both sent", "TERM QUIT", {SIGTERM, SIGQUIT}, 0},
    // Not ignored: the signal ends the run as ever.
    {"nothing ignored, SIGHUP", "", {SIGHUP}, 128 + SIGHUP},
    {"nothing ignored, SIGINT", "", {SIGINT}, 128 + SIGINT},
    {"SIGHUP ignored, SIGTERM sent", "HUP", {SIGTERM}, 128 + SIGTERM},
    {"SIGUSR1 and SIGALRM ignored, both sent", "USR1 ALRM", {SIGUSR1, SIGALRM}, 0},
    {"nothing ignored, SIGUSR2", "", {SIGUSR2}, 128 + SIGUSR2},
};

// The coder's run: its arguments, the input it is given, and how its
// standard output gives back the data.
struct CoderRun {
  const char* program;
  std::string args;
  void (*prepare)(const Workdir& wd, const std::string& data);
  std::string (*dataOf)(const std::string& out);
};

// Only whole lines: a stopped run may end in the middle of one.
std::string EncodedData(const std::string& out) {
  const size_t type = out.find("Content-Type");
  if (type == std::string::npos) return {};
  const size_t body = out.find("\r\n\r\n", type);
  const size_t end = out.rfind("\r\n");
  if (body == std::string::npos || end < body + 4) return {};
  return testkit::ReferenceDecode(std::string_view(out).substr(body + 4, end + 2 - (body + 4)));
}

// The encoder writes its text to standard output ("-").
const CoderRun kEncoder = {
    "armortxt", "data.bin -",
    [](const Workdir& wd, const std::string& data) { wd.Write("data.bin", data); }, EncodedData};
// The decoder's text names no file, as in its long run above: its standard
// output is the data.
const CoderRun kDecoder = {
    "unarmtxt", "t.64 /K",
    [](const Workdir& wd, const std::string& data) { wd.Write("t.64", StdoutText(data, wd)); },
    [](const std::string& out) { return out; }};

// Reads the pipe to its end; false if nothing came for kWaitMs.
bool Drain(int fd, std::string& got) {
  char buf[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kWaitMs) <= 0) return false;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return n == 0;
    got.append(buf, static_cast<size_t>(n));
  }
}

// Its status once it has ended, or nothing after ms.
std::optional<int> WaitUpTo(pid_t pid, int ms) {
  for (int waited = 0; waited < ms; waited += 10) {
    if (std::optional<int> status = testkit::WaitChild(pid, WNOHANG)) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

// The shell's own way: trap '' sets the signals to SIG_IGN, and exec keeps them.
pid_t StartIgnoring(const CoderRun& coder, const char* ignored, const Workdir& wd, int out,
                    int err) {
  const std::string trap = *ignored ? std::string("trap '' ") + ignored + "; " : "";
  testkit::ChildCommand command;
  command.argv = {"/bin/sh", "-c",
                  trap + "exec " + testkit::KitBinary(coder.program) + " " + coder.args};
  command.cwd = wd.path;
  return testkit::StartChild(command, {.out = out, .err = err});
}

// Not ended: all of the data. Ended: only its start.
void ExpectOutput(const IgnoredCase& c, const std::string& decoded, const std::string& data) {
  if (c.exit == 0) {
    EXPECT_TRUE(decoded == data) << c.name << ": " << decoded.size() << " of " << data.size()
                                 << " bytes";
  } else {
    EXPECT_LT(decoded.size(), data.size()) << c.name;
    EXPECT_TRUE(decoded == data.substr(0, decoded.size()))
        << c.name << ": what was written is the data's start";
  }
}

void RunIgnoredCases(const CoderRun& coder) {
  for (const IgnoredCase& c : kIgnoredCases) {
    Workdir wd;
    const std::string data = testkit::RandomBytes(4 << 20, 33);
    coder.prepare(wd, data);
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    testkit::UniqueFd reader(out[0]);
    testkit::UniqueFd err(open((wd / "err.txt").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    const pid_t pid = StartIgnoring(coder, c.ignored, wd, out[1], err.get());
    close(out[1]);
    pollfd p{reader.get(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, kWaitMs), 1) << c.name;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_FALSE(testkit::WaitChild(pid, WNOHANG).has_value())
        << c.name << ": ended before the signal";
    for (int sig : c.sent) kill(pid, sig);
    // Time for a signal that is caught to end the run before the pipe is drained.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::string got;
    const bool drained = Drain(reader.get(), got);
    const std::optional<int> status = WaitUpTo(pid, kWaitMs);
    if (!status) testkit::KillGroupAndReap(pid);
    ASSERT_TRUE(drained && status.has_value()) << c.name << ": hangs";
    EXPECT_EQ(*status, c.exit) << c.name << "\n" << wd.Read("err.txt");
    ExpectOutput(c, coder.dataOf(got), data);
  }
}

TEST(EncoderSignals, ASignalIgnoredAtStartStaysIgnored) { RunIgnoredCases(kEncoder); }

TEST(DecoderSignals, ASignalIgnoredAtStartStaysIgnored) { RunIgnoredCases(kDecoder); }

}  // namespace

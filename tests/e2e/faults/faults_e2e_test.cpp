// File operations that fail under the coders: the user is told in the
// program's words, the run ends without claiming success, every byte written
// before the fault stays, and the terminal is put back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "lines.h"
#include "pty_harness.h"
#include "workdir.h"

namespace {

using testkit::Workdir;

struct Fault {
  std::string path;  // which file's operations count
  std::string op;
  long nth = 1;  // 0 with `data`
  std::string err = "EIO";
  bool shortWrite = false;
  // The write that completes these bytes fails: a place in the output, where
  // a count would depend on how the writer thread happened to cut the writes.
  std::string data = {};
  int slowMs = 0;  // every write of a watched file waits this long (a slow disk)
};

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

std::vector<std::pair<std::string, std::string>> FaultEnv(const Fault& f,
                                                          const std::string& report = {}) {
  std::vector<std::pair<std::string, std::string>> env = {
      {"LD_PRELOAD", KIT_FAULT_LIB},   {"KIT_FAULT_PATH", f.path},
      {"KIT_FAULT_OP", f.op},          {"KIT_FAULT_NTH", std::to_string(f.nth)},
      {"KIT_FAULT_ERRNO", f.err},      {"KIT_FAULT_SHORT", f.shortWrite ? "1" : "0"},
      {"KIT_FAULT_DATA", Hex(f.data)}, {"KIT_FAULT_SLOW_MS", std::to_string(f.slowMs)}};
  if (!report.empty()) env.emplace_back("KIT_FAULT_REPORT", report);
  return env;
}

// The bytes at the end of a clean output, which occur nowhere before: the
// write that carries them is the last one.
std::string UniqueEnd(const std::string& clean, size_t size) {
  std::string end = clean.substr(clean.size() - size);
  EXPECT_EQ(clean.find(end), clean.size() - size) << "the end occurs earlier too";
  return end;
}

// How many operations of each kind a clean run makes on the watched file.
std::map<std::string, long> CountOperations(const Workdir& wd, const std::vector<std::string>& argv,
                                            const std::string& path) {
  Fault none{path, "none", 0};
  testkit::RunOptions o;
  o.argv = argv;
  o.cwd = wd.path;
  o.env = FaultEnv(none, wd / "counts.txt");
  testkit::RunResult r = testkit::RunProgram(o);
  EXPECT_EQ(r.status, 0) << r.err;
  std::map<std::string, long> counts;
  std::ifstream in(wd / "counts.txt");
  std::string op;
  long n = 0;
  while (in >> op >> n) counts[op] = n;
  return counts;
}

enum class Kept { Nothing, Part, Whole, NoFile };

// Failed checks of the running test so far: a case passed when it added none.
int FailuresSoFar() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

struct Tally {
  const char* what;
  int run = 0, passed = 0, before = 0;
  void Start() {
    before = FailuresSoFar();
    ++run;
  }
  void End() { passed += FailuresSoFar() == before ? 1 : 0; }
  ~Tally() { std::cout << what << ": " << run << " run, " << passed << " passed\n"; }
};

struct FaultCase {
  const char* name;
  Fault fault;
  std::string message;  // the program's words, on a line of their own
  Kept kept;            // what stays of the output file
};

// One coder's table: each case runs on a pty in a fresh directory holding the
// input. The output left must be what a clean run wrote, from `same` on (the
// encoder's date line may differ), as far as it goes.
struct FaultTable {
  const char* what;
  std::vector<std::string> argv;
  std::string input, inputText;
  std::string output, clean;  // the output file and what a clean run writes into it
  size_t same = 0;
};

void RunFaultTable(const FaultTable& t, const std::vector<FaultCase>& cases) {
  Tally tally{t.what};
  for (const FaultCase& c : cases) {
    tally.Start();
    Workdir wd;
    wd.Write(t.input, t.inputText);
    e2e::PtyOptions o;
    o.argv = t.argv;
    o.cwd = wd.path;
    o.env = FaultEnv(c.fault);
    e2e::PtySession s(o);
    EXPECT_EQ(s.wait(10000), 1) << c.name;  // a failure leaves status 1
    const std::string screen = s.screen().text();
    EXPECT_NE(screen.find(c.message + "\n"), std::string::npos) << c.name << ":\n" << screen;
    EXPECT_EQ(screen.find("Processing complete."), std::string::npos) << c.name;
    struct termios after = s.termiosNow();
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), s.termiosBefore().c_lflag & (ICANON | ECHO))
        << c.name;
    if (c.kept == Kept::NoFile) {
      EXPECT_FALSE(wd.Exists(t.output)) << c.name;
    } else if (wd.Exists(t.output)) {  // never removed
      const std::string kept = wd.Read(t.output);
      switch (c.kept) {
        case Kept::Nothing: EXPECT_EQ(kept.size(), 0u) << c.name; break;
        case Kept::Part:
          EXPECT_TRUE(kept.size() > 0 && kept.size() < t.clean.size()) << c.name;
          break;
        case Kept::Whole: EXPECT_EQ(kept.size(), t.clean.size()) << c.name; break;
        case Kept::NoFile: break;
      }
      if (kept.size() > t.same) {
        EXPECT_TRUE(kept.substr(t.same) == t.clean.substr(t.same, kept.size() - t.same)) << c.name;
      }
    } else {
      ADD_FAILURE() << c.name << ": the output file was removed";
    }
    tally.End();
  }
}

TEST(EncoderFaults, EachFailurePointIsReportedAndKeepsWhatWasWritten) {
  FaultTable t{"encoder fault-injection cases",
               {testkit::KitBinary("armortxt"), "in.bin", "/o"},
               "in.bin",
               testkit::RandomBytes(8 << 20, 3),
               "in.64",
               {}};  // about 11 MB encoded: several buffers
  Workdir clean;
  clean.Write(t.input, t.inputText);
  // The faults below need several writes.
  ASSERT_GE(CountOperations(clean, t.argv, t.output)["write"], 4);
  t.clean = clean.Read(t.output);
  t.same = t.clean.find("\r\n", t.clean.find("\r\n") + 2);  // past the date line
  // The closing boundary line, which ends the last write.
  const std::string closing = t.clean.substr(t.clean.rfind("\r\n", t.clean.size() - 3) + 2);
  ASSERT_EQ(closing.substr(0, 2), "--");
  ASSERT_EQ(t.clean.find(closing), t.clean.size() - closing.size());
  RunFaultTable(
      t,
      {
          {"header, full disk", {"in.64", "write", 1, "ENOSPC"}, "Disk is full.", Kept::Nothing},
          {"body, I/O error", {"in.64", "write", 2, "EIO"}, "Disk write error: 160", Kept::Part},
          {"body, read-only disk",
           {"in.64", "write", 3, "EROFS"},
           "Disk write error: 150",
           Kept::Part},
          {"body, short write", {"in.64", "write", 2, "ENOSPC", true}, "Disk is full.", Kept::Part},
          {"last line and closing boundary",
           {"in.64", "write", 0, "ENOSPC", false, closing},
           "Disk is full.",
           Kept::Part},
          // The body's buffers are written by a thread of their own while the next is filled.
          {"writer thread, a later buffer",
           {"in.64", "write", 4, "EIO"},
           "Disk write error: 160",
           Kept::Part},
          {"writer thread, disk fills up",
           {"in.64", "write", 3, "ENOSPC", true},
           "Disk is full.",
           Kept::Part},
          {"close", {"in.64", "close", 1, "EIO"}, "Disk write error: 160", Kept::Whole},
          {"input read", {"in.bin", "read", 2, "EIO"}, "Disk write error: 161", Kept::Part},
          {"input open",
           {"in.bin", "open", 1, "EACCES"},
           "Error opening input file.",
           Kept::NoFile},
          {"output create",
           {"in.64", "open", 1, "EACCES"},
           "Error creating output file: in.64",
           Kept::NoFile},
      });
}

TEST(EncoderFaults, LaterPartFailureKeepsTheEarlierParts) {
  Workdir wd;
  wd.Write("set.bin", testkit::RandomBytes(54 * 95 * 3, 4));
  testkit::RunOptions o;
  o.argv = {testkit::KitBinary("armortxt"), "set.bin", "/m5"};
  o.cwd = wd.path;
  o.env = FaultEnv({"set02.64", "write", 1, "ENOSPC"});
  testkit::RunResult r = testkit::RunProgram(o);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Creating file: \"set02.64\"...\nDisk is full.\n"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("set03.64"), std::string::npos);
  const std::string first = wd.Read("set01.64");
  size_t lines = 0;
  for (size_t at = 0; (at = first.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  EXPECT_EQ(lines, 10u + 95u + 2u);  // the first part is complete
  EXPECT_NE(first.find("\r\n--=====================--\r\n"), std::string::npos);
  EXPECT_TRUE(wd.Exists("set02.64"));
}

// A set replacing an old one on a disk with less room left than a buffer:
// each old part is deleted before its new one takes any room, so the room
// it freed is there. (A small tmpfs in a mount namespace of the test's own;
// skipped where the system lets no process make one.)
TEST(EncoderFaults, ASetReplacesAnOldOneOnANearlyFullDisk) {
  Workdir wd;
  wd.Write("in.bin", testkit::RandomBytes(7000000, 12));
  testkit::RunOptions o;
  o.argv = {"unshare",
            "--user",
            "--map-root-user",
            "--mount",
            "sh",
            "-c",
            "mkdir tiny && mount -t tmpfs -o size=12m tmpfs tiny 2>/dev/null || exit 77\n"
            "cd tiny && \"$ARMORTXT\" ../in.bin /M2000 || exit 3\n"
            "cat in0?.64 > ../first.txt && head -c 2800000 /dev/zero > filler\n"
            "for run in 1 2 3; do \"$ARMORTXT\" ../in.bin /M2000 /O || exit; done\n"
            "cat in0?.64 > ../last.txt"};
  o.cwd = wd.path;
  o.env = {{"ARMORTXT", testkit::KitBinary("armortxt")}};
  o.timeoutMs = testkit::kKitTimeoutMs;
  const testkit::RunResult r = testkit::RunProgram(o);
  if (r.status == 77 || (r.status != 0 && r.err.find("unshare") != std::string::npos)) {
    GTEST_SKIP() << "no tmpfs of the test's own here: " << r.err;
  }
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("Disk is full."), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Deleting: \"in04.64\"..."), std::string::npos) << r.err;
  EXPECT_TRUE(wd.Read("last.txt") == wd.Read("first.txt"))
      << "the parts made again are the parts made first";
}

// Parts of several buffers: each part after the first is encoded while the
// end of the one before is still being written, and its first buffers are
// written into its file before that file is named; yet a failure anywhere in
// a part is reported right after its own line, before the next part's file
// is made, as when the parts were written one after the other, and the part
// keeps every byte before the failed write and none after it. (On a slow
// disk, so that a part's first buffers are written before its naming; the
// writes are aimed at by their bytes, every part being watched.)
TEST(EncoderFaults, AFailureInALargePartComesBeforeTheNextPart) {
  const std::string closing = "\r\n--=====================--\r\n";
  const std::string data = testkit::RandomBytes(6 << 20, 5);  // three parts of about 2 MiB
  Workdir clean;
  clean.Write("set.bin", data);
  ASSERT_EQ(testkit::RunProgram({{testkit::KitBinary("armortxt"), "set.bin", "/m2800"}, clean.path})
                .status,
            0);
  const std::string second = clean.Read("set02.64");
  ASSERT_GT(second.size(), size_t{2} << 20);
  const size_t body = second.find("\r\n\r\n") + 4;
  struct Case {
    const char* name;
    Fault fault;
    const char* message;
  };
  const Case cases[] = {
      {"the part's first buffer",
       {"set0", "write", 0, "ENOSPC", false, second.substr(body + 740, 64), 20},
       "Disk is full."},
      {"the part's second buffer",
       {"set0", "write", 0, "EIO", false, second.substr(size_t{3} << 19, 64), 20},
       "Disk write error: 160"},
      {"amid the part, by count", {"set02.64", "write", 2, "EIO"}, "Disk write error: 160"},
      {"the part's closing boundary",
       {"set02.64", "write", 0, "ENOSPC", false, closing},
       "Disk is full."},
      {"the part's close", {"set02.64", "close", 1, "EIO"}, "Disk write error: 160"},
  };
  for (const Case& c : cases) {
    Workdir wd;
    wd.Write("set.bin", data);
    testkit::RunOptions o;
    o.argv = {testkit::KitBinary("armortxt"), "set.bin", "/m2800"};
    o.cwd = wd.path;
    o.env = FaultEnv(c.fault);
    testkit::RunResult r = testkit::RunProgram(o);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_NE(r.err.find(std::string("Creating file: \"set02.64\"...\n") + c.message + "\n"),
              std::string::npos)
        << c.name << ":\n"
        << r.err;
    EXPECT_EQ(r.err.find("set03.64"), std::string::npos) << c.name;
    EXPECT_FALSE(wd.Exists("set03.64")) << c.name;
    // Nor under a name of its own: the part written ahead goes with its run.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(wd.path))
      ++entries;
    EXPECT_EQ(entries, 3u) << c.name << ": set.bin, set01.64 and set02.64 alone";
    const std::string first = wd.Read("set01.64");
    EXPECT_TRUE(first == clean.Read("set01.64")) << c.name << ": the first part is whole";
    const std::string kept = wd.Read("set02.64");
    EXPECT_TRUE(second.starts_with(kept))
        << c.name << ": the second part's bytes, as far as they go";
    if (!c.fault.data.empty()) {
      EXPECT_EQ(kept.find(c.fault.data), std::string::npos)
          << c.name << ": nothing from the failed write on";
      EXPECT_GE(kept.size() + (size_t{1} << 20) + c.fault.data.size(), second.find(c.fault.data))
          << c.name << ": every buffer before the failed one";
    }
  }
}

// "-" as the encoder's input, from a pipe: kept in an unnamed file in the
// output's folder, made through "keep/." (which selects its operations). Where the file system has
// no O_TMPFILE the hidden name stands in, removed at once; a failure to keep it is told and leaves
// the folder as it was.
TEST(EncoderFaults, StandardInputIsKeptInTheOutputsFolder) {
  struct Case {
    const char* what;
    Fault fault;
    int status;
    const char* line;  // the last line on standard error, or "" for a whole run
    const char* output = "keep/o.64";
  };
  const std::string data = testkit::RandomBytes(3 << 20, 9);  // more than one read of the copy
  const Case cases[] = {
      {"no O_TMPFILE: a hidden name", {"keep/.", "open", 1, "95"}, 0, ""},  // EOPNOTSUPP
      {"no folder to keep it in",
       {"keep/.", "none", 0},
       1,
       "Error creating output file: nosuch/",
       "nosuch/o.64"},
      {"a full disk", {"keep/.", "write", 1, "ENOSPC"}, 1, "Disk is full."},
      {"a short write", {"keep/.", "write", 2, "ENOSPC", true}, 1, "Disk is full."},
      {"a read-only disk", {"keep/.", "write", 1, "EROFS"}, 1, "Disk write error: 150"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir wd;
    std::filesystem::create_directory(wd / "keep");
    testkit::RunOptions o;
    o.argv = {testkit::KitBinary("armortxt"), "-", c.output};
    o.cwd = wd.path;
    o.env = FaultEnv(c.fault);
    o.stdinData = data;
    o.timeoutMs = testkit::kKitTimeoutMs;
    const testkit::RunResult r = testkit::RunProgram(o);
    EXPECT_EQ(r.status, c.status) << r.err;
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(wd / "keep"))
      left.push_back(e.path().filename().string());
    if (c.status == 0) {
      EXPECT_EQ(left, std::vector<std::string>{"o.64"}) << "nothing but the output";
      Workdir back;
      back.Write("o.64", wd.Read("keep/o.64"));
      ASSERT_EQ(
          testkit::RunProgram({{testkit::KitBinary("unarmtxt"), "o.64", "/K"}, back.path}).status,
          0);
      EXPECT_TRUE(back.Read("o") == data);
      continue;
    }
    EXPECT_TRUE(left.empty()) << left.size() << " entries left";
    const std::vector<std::string> lines = testkit::SplitLines(r.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.line);
  }
}

TEST(DecoderFaults, EachFailurePointIsReportedAndKeepsWhatWasWritten) {
  const std::string data =
      testkit::RandomBytes(8 << 20, 8);  // several of the writer's 2 MiB writes
  Workdir clean;
  clean.Write("d", data);
  ASSERT_EQ(testkit::RunProgram({{testkit::KitBinary("armortxt"), "d"}, clean.path}).status, 0);
  // An output name of its own, so that its operations alone are counted.
  FaultTable t{"decoder fault-injection cases",
               {testkit::KitBinary("unarmtxt"), "d.64", "out.bin", "/K"},
               "d.64",
               clean.Read("d.64"),
               "out.bin",
               data};
  ASSERT_GE(CountOperations(clean, t.argv, t.output)["write"], 4);
  ASSERT_TRUE(clean.Read(t.output) == data);
  RunFaultTable(
      t,
      {
          {"header scan's read", {"d.64", "read", 1, "EIO"}, "Disk read error: 161", Kept::NoFile},
          {"body, full disk", {"out.bin", "write", 2, "ENOSPC"}, "Disk is full.", Kept::Part},
          {"body, read-only disk", {"out.bin", "write", 3, "EROFS"}, "Disk error: 150", Kept::Part},
          {"body, short write",
           {"out.bin", "write", 2, "ENOSPC", true},
           "Disk is full.",
           Kept::Part},
          {"body's read", {"d.64", "read", 3, "EIO"}, "Disk read error: 161", Kept::Part},
          {"last flush",
           {"out.bin", "write", 0, "ENOSPC", false, UniqueEnd(data, 64)},
           "Disk is full.",
           Kept::Part},
          {"close", {"out.bin", "close", 1, "EIO"}, "Disk error: 160", Kept::Whole},
          {"input open", {"d.64", "open", 1, "EACCES"}, "Error opening input file.", Kept::NoFile},
          {"output create",
           {"out.bin", "open", 1, "EACCES"},
           "Error creating output file: \"out.bin\".",
           Kept::NoFile},
      });
}

// A file of the output's name made by another program after the guard ran
// (or where none was when it ran) is met by the guard again: asked about, or
// with /O deleted, never replaced unasked. The fault library makes the file
// just before the create it aims at.
TEST(CreateFaults, ANameTakenAfterTheGuardRanMeetsTheGuardAgain) {
  struct Case {
    const char* what;
    const char* program;
    bool before;     // the output is there before the run
    long nth;        // the create that finds the name taken anew
    bool overwrite;  // /O
    int status;
    int deletions;     // "Deleting:" lines
    bool asked;        // the question shown (and, with no terminal, answered "n")
    const char* kept;  // the output's bytes at the end ("" for the run's own)
  };
  const Case cases[] = {
      {"decoder, nothing there at first", "unarmtxt", false, 1, true, 0, 1, false, ""},
      {"decoder, made again after /O deleted it", "unarmtxt", true, 2, true, 0, 2, false, ""},
      {"decoder, made meanwhile, nobody to answer", "unarmtxt", false, 1, false, 1, 0, true,
       "made meanwhile"},
      {"encoder, nothing there at first", "armortxt", false, 1, true, 0, 1, false, ""},
      {"encoder, made again after /O deleted it", "armortxt", true, 2, true, 0, 2, false, ""},
      {"encoder, made meanwhile, nobody to answer", "armortxt", false, 1, false, 1, 0, true,
       "made meanwhile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workdir wd;
    const bool decoder = std::string(c.program) == "unarmtxt";
    wd.Write("in.bin", "Man");
    wd.Write("t.64", "Content-Type: x/y; name=\"out.bin\"\r\n\r\nTWFu\r\n");
    const std::string output = decoder ? "out.bin" : "in.64";
    if (c.before) wd.Write(output, "old");
    testkit::RunOptions o;
    o.argv = {testkit::KitBinary(c.program), decoder ? "t.64" : "in.bin"};
    if (decoder) o.argv.push_back("/K");
    if (c.overwrite) o.argv.push_back("/O");
    o.cwd = wd.path;
    o.env = FaultEnv({output, "open", c.nth, "EEXIST"});
    const testkit::RunResult r = testkit::RunProgram(o);
    EXPECT_EQ(r.status, c.status) << r.err;
    int deletions = 0;
    for (size_t at = 0; (at = r.err.find("Deleting: \"" + output + "\"", at)) != std::string::npos;
         ++at) {
      ++deletions;
    }
    EXPECT_EQ(deletions, c.deletions) << r.err;
    EXPECT_EQ(r.err.find("File already exists: \"" + output + "\".") != std::string::npos, c.asked)
        << r.err;
    EXPECT_EQ(r.err.find("Error creating output file"), std::string::npos) << r.err;
    if (std::string(c.kept).empty()) {
      if (decoder) {
        EXPECT_EQ(wd.Read(output), "Man");
      } else {
        EXPECT_NE(wd.Read(output).find("\r\nTWFu\r\n"), std::string::npos) << wd.Read(output);
      }
    } else {
      EXPECT_EQ(wd.Read(output), c.kept);
    }
  }
}

// Threads and memory the system does not give. A run replaces old outputs
// under /O; where no thread can be started, the work is done on the thread
// that wanted one, with the same bytes and status 0; where the large buffers
// cannot be had, the run says "Not enough memory." with status 1 before it
// deletes or creates anything. (The fault library fails pthread_create with
// EAGAIN, or every allocation from a size on: a pids limit does not hold for
// root, and `ulimit -v` would fail the program's start too.)
struct ReplacingRun {
  const char* what;
  std::vector<std::string> argv;  // ends with /O
  std::string input, inputBytes;
  size_t oldSize = 0;        // of each old output; 8 MiB or more is freed on a thread of its own
  bool datedHeader = false;  // the encoder's: its date line may differ from the clean run's
  // Which pthread_create each helper thread is, in the order the run starts
  // them (0: it starts none): the old output's freeing at its deletion, the
  // reader's at the first take, the writer's at the first full buffer.
  long freeingTurn = 0, readerTurn = 0, writerTurn = 0;
};

using Files = std::map<std::string, std::string>;

Files FilesIn(const Workdir& wd) {
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(wd.path)) {
    files[entry.path().filename()] = wd.Read(entry.path().filename());
  }
  return files;
}

// Past the encoder's date line, the second of its header.
std::string Comparable(const ReplacingRun& run, const std::string& bytes) {
  if (!run.datedHeader) return bytes;
  const size_t first = bytes.find("\r\n");
  const size_t second = first == std::string::npos ? first : bytes.find("\r\n", first + 2);
  return second == std::string::npos ? bytes : bytes.substr(second);
}

testkit::RunResult RunWith(const Workdir& wd, const ReplacingRun& run,
                           const testkit::EnvList& env) {
  testkit::RunOptions o;
  o.argv = run.argv;
  o.cwd = wd.path;
  o.env = env;
  o.timeoutMs = testkit::kKitTimeoutMs;
  return testkit::RunProgram(o);
}

// The outputs' names, found by a run into an empty folder, and what a clean
// run over old outputs of those names leaves: the folder's files.
Files CleanRunOverOldOutputs(const ReplacingRun& run, Files& old) {
  Workdir empty, clean;
  empty.Write(run.input, run.inputBytes);
  EXPECT_EQ(RunWith(empty, run, {}).status, 0) << run.what;
  unsigned seed = 40;
  for (const auto& [name, bytes] : FilesIn(empty)) {
    if (name != run.input) old[name] = testkit::RandomBytes(run.oldSize, ++seed);
  }
  clean.Write(run.input, run.inputBytes);
  for (const auto& [name, bytes] : old) clean.Write(name, bytes);
  const testkit::RunResult r = RunWith(clean, run, {});
  EXPECT_EQ(r.status, 0) << run.what << ":\n" << r.err;
  return FilesIn(clean);
}

struct ScarceCase {
  std::string name;
  testkit::EnvList fault;
  bool notEnoughMemory;  // else the run is done, as a clean one
};

std::vector<ScarceCase> ThreadCases(const ReplacingRun& run) {
  auto one = [](long turn) {
    return testkit::EnvList{{"LD_PRELOAD", KIT_FAULT_LIB},
                            {"KIT_FAULT_THREAD", std::to_string(turn)}};
  };
  std::vector<ScarceCase> cases = {
      {"no thread at all", {{"LD_PRELOAD", KIT_FAULT_LIB}, {"KIT_FAULT_THREAD", "all"}}, false}};
  if (run.freeingTurn != 0)
    cases.push_back({"no thread to free the old output", one(run.freeingTurn), false});
  if (run.readerTurn != 0) cases.push_back({"no reader thread", one(run.readerTurn), false});
  if (run.writerTurn != 0) cases.push_back({"no writer thread", one(run.writerTurn), false});
  return cases;
}

std::vector<ScarceCase> MemoryCases() {
  auto from = [](size_t bytes) {
    return testkit::EnvList{{"LD_PRELOAD", KIT_FAULT_LIB},
                            {"KIT_FAULT_ALLOC_MIN", std::to_string(bytes)}};
  };
  return {
      // Below the reader's 512 KiB buffers: the first large buffer asked for fails.
      {"no buffer of 256 KiB or more", from(size_t{256} << 10), true},
      // The writer's 1 MiB buffers, and the decoder's text buffer, fail alone.
      {"no buffer of 1 MiB or more", from(size_t{1} << 20), true},
  };
}

void RunScarceCases(const ReplacingRun& run, const std::vector<ScarceCase>& cases) {
  Files old;
  const Files clean = CleanRunOverOldOutputs(run, old);
  ASSERT_FALSE(old.empty()) << run.what;
  ASSERT_EQ(clean.size(), old.size() + 1) << run.what << ": the clean run replaced each old output";
  Tally tally{run.what};
  for (const ScarceCase& c : cases) {
    tally.Start();
    const std::string name = std::string(run.what) + ", " + c.name;
    Workdir wd;
    wd.Write(run.input, run.inputBytes);
    for (const auto& [file, bytes] : old) wd.Write(file, bytes);
    const testkit::RunResult r = RunWith(wd, run, c.fault);
    const Files left = FilesIn(wd);
    std::set<std::string> names, expected;
    for (const auto& [file, bytes] : left) names.insert(file);
    for (const auto& [file, bytes] : clean) expected.insert(file);
    EXPECT_EQ(names, expected) << name << ": no output more or less";
    if (c.notEnoughMemory) {
      EXPECT_EQ(r.status, 1) << name << ":\n" << r.err;
      EXPECT_NE(r.err.find("\nNot enough memory.\n"), std::string::npos) << name << ":\n" << r.err;
      EXPECT_EQ(r.err.find("Deleting"), std::string::npos) << name;
      for (const auto& [file, bytes] : old) {
        EXPECT_TRUE(left.count(file) != 0 && left.at(file) == bytes)
            << name << ": " << file << " as it was";
      }
    } else {
      EXPECT_EQ(r.status, 0) << name << ":\n" << r.err;
      for (const auto& [file, bytes] : clean) {
        EXPECT_TRUE(left.count(file) != 0 &&
                    Comparable(run, left.at(file)) == Comparable(run, bytes))
            << name << ": " << file << " as a clean run makes it";
      }
    }
    tally.End();
  }
}

std::vector<ReplacingRun> ReplacingRuns() {
  const std::string data = testkit::RandomBytes(8 << 20, 30);
  Workdir encode;
  encode.Write("d", data);
  EXPECT_EQ(testkit::RunProgram({{testkit::KitBinary("armortxt"), "d"}, encode.path}).status, 0);
  const std::string armortxt = testkit::KitBinary("armortxt"),
                    unarmtxt = testkit::KitBinary("unarmtxt");
  ReplacingRun one{"armortxt, one file", {armortxt, "in.bin", "/O"}, "in.bin", data};
  one.oldSize = size_t{9} << 20;
  one.datedHeader = true;
  one.freeingTurn = 1, one.readerTurn = 2, one.writerTurn = 3;
  // Parts of several buffers: each after the first is written ahead.
  ReplacingRun set{"armortxt, a set of large parts",
                   {armortxt, "set.bin", "/M2000", "/O"},
                   "set.bin",
                   testkit::RandomBytes(6 << 20, 31)};
  set.oldSize = size_t{2} << 20;
  set.datedHeader = true;
  set.readerTurn = 1, set.writerTurn = 2;
  ReplacingRun text{"unarmtxt, a large text",
                    {unarmtxt, "d.64", "out.bin", "/K", "/O"},
                    "d.64",
                    encode.Read("d.64")};
  text.oldSize = size_t{9} << 20;
  text.freeingTurn = 1, text.writerTurn = 2;
  return {one, set, text};
}

TEST(ScarceResources, WithoutItsThreadsARunDoesTheWorkItself) {
  for (const ReplacingRun& run : ReplacingRuns()) RunScarceCases(run, ThreadCases(run));
}

TEST(ScarceResources, TooLittleMemoryIsToldBeforeAnythingIsReplaced) {
  for (const ReplacingRun& run : ReplacingRuns()) RunScarceCases(run, MemoryCases());
}

}  // namespace

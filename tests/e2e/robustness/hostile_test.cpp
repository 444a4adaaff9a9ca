// Hostile input: names that are too long, hold control bytes or point
// elsewhere, links and directories where the output should go, devices and
// FIFOs as input, inputs that change while they are encoded, and lines of a
// gigabyte. Every case must end in order with its message, leave everything
// outside the current directory as it was, and never hang.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>

#include "robustness_helpers.h"

namespace {

namespace fs = std::filesystem;
using testkit::Workdir;
using Lines = std::vector<std::string>;

// Plays each case in a scratch directory of its own, with the program running in the subdirectory
// "here". The first test is a table: RunRow builds the files of a row, runs one program, on a
// terminal if the row has an answer, and compares exit status, console lines and everything beside
// "here" with what they should be. The other tests need steps of their own: names that change in
// the header, an encoder paused while its input is altered, and sparse files read under a memory
// limit. Expected exit statuses in the table come from the expected lines through StatusFor, so
// the two cannot disagree.
const std::string kTooLong = "Line length too long in encoded data. Can't exceed 76 characters.";
const std::string kNoMore = "No more filename strings found in file.";
// The two programs word this error differently, so rows must use the constant of the program they
// run.
const std::string kDecoderDeleteError = "Error deleting file! (May be hidden, read-only, etc.)";
const std::string kEncoderDeleteError = "Error deleting file! (May be read-only)";
// What the encoder prints after a finished run. Its last line is the one by which StatusFor
// recognises a closing block.
const Lines kEncoderClosing = {"Processing complete.", "",
                               "Bugs? Write me: sysop@quayside-bbs.example.com",
                               "If you like this program, you'll find more at my home page:",
                               "    http://www.quayside-bbs.example.com/"};

// The exit status that a run's console lines call for: 0 when it got to its
// end (a file created, then the decoder's last "No more filename strings" or
// a closing block) with no line reported bad or failed, 1 otherwise.
int StatusFor(const Lines& lines) {
  bool created = false, failed = false;
  for (const std::string& line : lines) {
    // rfind with position 0 tests only the start of the line.
    if (line.rfind("Creating file: ", 0) == 0 || line.rfind("Writing to ", 0) == 0) created = true;
    // "rror" matches both "Error" and "error". "File is a system file." is not matched, but a run
    // that says only this has created nothing and so gets 1 anyway.
    if (line.find("rror") != std::string::npos || line == kTooLong || line == "Bad character.")
      failed = true;
  }
  const std::string web = "http://www.quayside-bbs.example.com/";
  // The address is compared with the end of the line because the line is indented. The size test
  // comes first, or the subtraction would wrap round on a short line. A run that stops at
  // "Overwrite? (Y/N)n" has not ended in this sense and gets 1.
  const bool ended =
      !lines.empty() &&
      (lines.back() == kNoMore ||
       (lines.back().size() >= web.size() &&
        lines.back().compare(lines.back().size() - web.size(), web.size(), web) == 0));
  return created && ended && !failed ? 0 : 1;
}

Lines Cat(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The default data "TWFu" decodes to "Man", the content most decoder rows expect. The name goes in
// byte for byte, so quotes, control bytes and even a NUL reach the decoder as they are.
std::string Mime(const std::string& name, const std::string& base64 = "TWFu") {
  return "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n" + base64 +
         "\r\n\r\n--b--\r\n";
}

// Everything under the scratch directory but the current directory of the
// run: what a run must never change.
std::map<std::string, std::string> Outside(const Workdir& wd) {
  std::map<std::string, std::string> seen;
  std::error_code ec;
  // The error_code forms keep an unreadable entry from throwing. The iterator does not follow
  // links to directories, so a link that leads back up cannot make it loop.
  for (auto it = fs::recursive_directory_iterator(wd.path, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path& p = it->path();
    std::string rel = fs::relative(p, wd.path).string();
    if (rel == "here" || rel.rfind("here/", 0) == 0) {
      // Has to happen before the loop's increment, which would otherwise step down into "here".
      if (rel == "here") it.disable_recursion_pending();
      continue;
    }
    // symlink_status looks at the link itself. The link test comes first, and a link is recorded
    // by its target, so one that is redirected or replaced by a file shows up as a change.
    fs::file_status st = fs::symlink_status(p, ec);
    if (fs::is_symlink(st)) {
      seen[rel] = "-> " + fs::read_symlink(p, ec).string();
    } else if (fs::is_directory(st)) {
      seen[rel] = "<dir>";
    } else if (fs::is_regular_file(st)) {
      std::string bytes = wd.Read(rel);
      // Short contents are kept whole so that a failure shows them; longer ones are reduced to
      // size and hash.
      seen[rel] = bytes.size() <= 64 ? bytes
                                     : std::to_string(bytes.size()) + " bytes, hash " +
                                           std::to_string(std::hash<std::string>{}(bytes));
    } else {
      // A FIFO or device is only noted, not read, since opening a FIFO without a writer would
      // block the test.
      seen[rel] = "<other>";
    }
  }
  return seen;
}

bool NoControlBytes(const std::string& console) {
  // Through unsigned char, bytes from 128 up count as printable, which the UTF-8 symbols on the
  // console need; as negative chars they would fall below 32. Only the line feed is let through,
  // so a carriage return or tab fails.
  for (unsigned char c : console) {
    if ((c < 32 && c != '\n') || c == 127) return false;
  }
  return true;
}

// The target is stored as given and resolved from the directory of the link, so
// "../outside/precious" works for a link in "here". A failed ASSERT leaves only this function, not
// the test that called it.
void Link(const Workdir& wd, const std::string& target, const std::string& link) {
  ASSERT_EQ(symlink(target.c_str(), (wd / link).c_str()), 0) << link;
}

// True for a dangling link too, because the target is not looked at.
bool IsLink(const Workdir& wd, const std::string& name) {
  return fs::is_symlink(fs::symlink_status(wd / name));
}

// False for a link to a regular file, which lets the rows tell a replaced link from one that was
// written through.
bool IsRegular(const Workdir& wd, const std::string& name) {
  return fs::is_regular_file(fs::symlink_status(wd / name));
}

// Rows from the fifth on (after the banner), up to the last non-empty one.
Lines Rows(const e2e::PtySession& s) {
  Lines rows;
  // Screen rows count from 1, and the first four belong to the banner.
  for (int r = 5; r <= s.screen().rows(); ++r) rows.push_back(s.screen().rowText(r));
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

struct Row {
  const char* what;
  const char* program;
  std::function<void(const Workdir&)> setup;  // in the scratch directory; "here" exists
  std::vector<std::string> args;              // run in "here"
  Lines lines;                                // after the banner
  // Called last, if set. On a terminal run only the status in the result is filled in, so such a
  // row can check files but not out or err.
  std::function<void(const Workdir&, const testkit::RunResult&)> check = nullptr;
  const char* answer = nullptr;  // run on a terminal and answer the question with this key
};

void RunRow(const Row& row) {
  Workdir wd;
  fs::create_directory(wd / "here");
  fs::create_directory(wd / "outside");
  // The file that the links in "here" point to; a program that wrote through such a link would
  // change it.
  wd.Write("outside/precious", "precious");
  row.setup(wd);
  // Taken after the setup and before the run, so that what the setup itself put outside "here"
  // does not count as a change.
  const auto before = Outside(wd);
  testkit::RunResult r;
  Lines lines;
  if (row.answer == nullptr) {
    r = testkit::RunKit(row.program, wd / "here", row.args);
    lines = testkit::AfterBanner(r.err);
  } else {
    e2e::PtyOptions o;
    o.argv = rob::WithBinary(row.program, row.args);
    o.cwd = wd / "here";
    e2e::PtySession s(o);
    // The key is sent only once the question is on the screen. If it does not appear in time, the
    // screen text goes into the failure message.
    EXPECT_TRUE(s.waitFor("Overwrite? (Y/N)", testkit::kKitTimeoutMs)) << row.what << "\n"
                                                                       << s.screen().text();
    s.send(row.answer);
    r.status = s.wait(testkit::kKitTimeoutMs);
    // Read after the wait, when the program has written its last line.
    lines = Rows(s);
  }
  EXPECT_FALSE(r.timedOut) << row.what;
  // The status is derived from the lines the row expects, not from those seen, so a wrong console
  // line cannot hide a wrong status.
  EXPECT_EQ(r.status, StatusFor(row.lines)) << row.what;
  EXPECT_EQ(lines, row.lines) << row.what;
  EXPECT_TRUE(NoControlBytes(r.err)) << row.what;
  EXPECT_EQ(Outside(wd), before) << row.what << ": something outside the current directory changed";
  if (row.check) row.check(wd, r);
}

TEST(Hostile, NamesLinksDirectoriesAndDevices) {
  const std::string long300(300, 'N');
  const std::string cut(255, 'N');  // a name keeps 255, though its header line is longer
  // Fits in a directory entry of at most 255 bytes, but with ".64" added it is 257 and does not.
  const std::string n254(254, 'n');
  // 200 + 1 + 99 makes a path of 300 characters in which each component stays under 255, so the
  // system accepts it.
  const std::string deepDir(200, 'd');
  const std::string deepInput = deepDir + "/" + std::string(99, 'f');  // 300 characters, exists
  const std::string outsideLink = "../outside/precious";
  auto makeDeep = [=](const Workdir& wd) {
    fs::create_directory(wd / ("here/" + deepDir));
    wd.Write("here/" + deepInput, "x");
  };
  // The factories below return functions that RunRow calls after the factory has returned, so they
  // must capture the arguments by copy; a reference would dangle.
  auto decodesTo = [](std::string name, std::string bytes) {
    return [=](const Workdir& wd, const testkit::RunResult&) {
      EXPECT_TRUE(IsRegular(wd, "here/" + name)) << name;
      EXPECT_EQ(wd.Read("here/" + name), bytes) << name;
    };
  };
  // When nothing is left of a name, the data goes to standard output. The count shows that no file
  // was made under some other name.
  auto toStandardOutput = [](const Workdir& wd, const testkit::RunResult& r) {
    EXPECT_EQ(r.out, "Man");
    size_t entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(wd / "here")) ++entries;
    EXPECT_EQ(entries, 1u) << "only t.txt";
  };
  // The directory must also be empty: nothing may have been written into it in place of replacing
  // it.
  auto stillADirectory = [](std::string name) {
    return [=](const Workdir& wd, const testkit::RunResult&) {
      EXPECT_TRUE(fs::is_directory(fs::symlink_status(wd / ("here/" + name)))) << name;
      EXPECT_TRUE(fs::is_empty(wd / ("here/" + name))) << name;
    };
  };
  auto header = [](std::string name) {
    return [=](const Workdir& wd) { wd.Write("here/t.txt", Mime(name)); };
  };
  auto headerAnd = [](std::string name, std::function<void(const Workdir&)> more) {
    return [=](const Workdir& wd) {
      wd.Write("here/t.txt", Mime(name));
      more(wd);
    };
  };
  // Both halves matter: a regular file now stands where the link was, and the link's old target
  // still has its text.
  auto linkReplaced = [](std::string name) {
    return [=](const Workdir& wd, const testkit::RunResult&) {
      EXPECT_TRUE(IsRegular(wd, "here/" + name)) << "the link itself is replaced";
      EXPECT_EQ(wd.Read("outside/precious"), "precious");
    };
  };
  // The link must outlive the run, whether the delete failed or the question was answered no.
  auto linkKept = [](std::string name) {
    return [=](const Workdir& wd, const testkit::RunResult&) {
      EXPECT_TRUE(IsLink(wd, "here/" + name)) << name;
    };
  };
  // Checks only the first line of the encoder's output, enough to tell it from an empty file or
  // from the link's target.
  auto encodedInto = [](std::string name) {
    return [=](const Workdir& wd, const testkit::RunResult&) {
      EXPECT_TRUE(IsRegular(wd, "here/" + name));
      EXPECT_EQ(
          wd.Read("here/" + name).rfind(">-=Encoded using Verrill's Base-64 Encoder=-<\r\n", 0),
          0u);
    };
  };
  // The input is a.bin, so the encoder's output, and with it the obstacle that each row places, is
  // a.64.
  auto input = [](std::function<void(const Workdir&)> more) {
    return [=](const Workdir& wd) {
      wd.Write("here/a.bin", "abc");
      more(wd);
    };
  };
  auto nothing = [](const Workdir&) {};
  auto fifo = [](std::string name) {
    return [=](const Workdir& wd) { ASSERT_EQ(mkfifo((wd / ("here/" + name)).c_str(), 0644), 0); };
  };
  // Split into pieces because a hex escape takes in all hex digits that follow: "\x01c" would be a
  // single escape. The row that uses it expects symbols in UTF-8 on the console but the raw bytes
  // in the name of the file.
  const std::string controls =
      "a\tb\x01"
      "c\x7f"
      "d\xff"
      "e\x1b[2Jf";

  // Lines must match in full and in order. The decoder prints an empty line after a deletion or an
  // answered question, the encoder prints one before them, so the two sets of rows differ there.
  const std::vector<Row> rows = {
      // Names longer than 255 characters.
      {"a header name of 300 characters",
       "unarmtxt",
       header(long300),
       {"t.txt"},
       {"Creating file: \"" + cut + "\"...", kNoMore},
       decodesTo(cut, "Man")},
      {"a header path of 287 characters: cut, then its last piece",
       "unarmtxt",
       [](const Workdir& wd) {
         // The path has 281 characters and 255 are kept: 63 times "dir/" makes 252, and the three
         // left are "dir", which becomes the name.
         std::string path;
         for (int i = 0; i < 70; ++i) path += "dir/";
         wd.Write("here/t.txt", "name=\"" + path + "x\"\r\n\r\nTWFu\r\n");
       },
       {"t.txt"},
       {"Creating file: \"dir\"...", kNoMore},
       decodesTo("dir", "Man")},
      // Command-line names are used whole: the system refuses a component over 255 bytes.
      {"a command-line output name of 300 characters",
       "unarmtxt",
       header("x"),
       {"t.txt", std::string(300, 'o'), "/K"},
       {"Error creating output file: \"" + std::string(300, 'o') + "\"."},
       [](const Workdir& wd, const testkit::RunResult&) {
         // The long name must not have been shortened to one that fits either.
         EXPECT_FALSE(wd.Exists("here/" + std::string(255, 'o')));
       }},
      {"a decoder input name of 300 characters",
       "unarmtxt",
       makeDeep,
       {deepInput},
       {"No more filename strings found in file."}},
      {"an encoder input name of 300 characters",
       "armortxt",
       makeDeep,
       {deepInput},
       Cat({"Creating file: \"" + std::string(99, 'f') + ".64\"..."}, kEncoderClosing),
       encodedInto(std::string(99, 'f') + ".64")},
      {"an encoder input of 254 characters: the output name is too long",
       "armortxt",
       [=](const Workdir& wd) { wd.Write("here/" + n254, "x"); },
       {n254},
       {"Error creating output file: " + n254 + ".64"}},
      {"an encoder input of 254 characters with /M: six of them stay",
       "armortxt",
       [=](const Workdir& wd) { wd.Write("here/" + n254, "x"); },
       {n254, "/M5"},
       Cat({"Making 1 files with 95 lines (5 kilobytes) in each.",
            "Creating file: \"nnnnnn01.64\"...", ""},
           kEncoderClosing),
       encodedInto("nnnnnn01.64")},
      // Control bytes.
      // No entry can have such a name: neither "ab" nor anything else is touched.
      {"a header name with a NUL byte cannot be created",
       "unarmtxt",
       headerAnd(std::string("ab\0cd", 5), [](const Workdir& wd) { wd.Write("here/ab", "keep"); }),
       {"t.txt", "/O"},
       {"Error creating output file: \"ab cd\"."},
       [](const Workdir& wd, const testkit::RunResult&) { EXPECT_EQ(wd.Read("here/ab"), "keep"); }},
      {"a header name with tab, ^A, DEL, 255 and an escape sequence",
       "unarmtxt",
       header(controls),
       {"t.txt"},
       {"Creating file: \"a\xe2\x97\x8b"
        "b\xe2\x98\xba"
        "c\xe2\x8c\x82"
        "d\xc2\xa0"
        "e\xe2\x86\x90[2Jf\"...",
        kNoMore},
       decodesTo("a\tb\x01"
                 "c\x7f"
                 "d\xff"
                 "e\x1b[2Jf",
                 "Man")},
      {"an encoder input name with control bytes",
       "armortxt",
       [](const Workdir& wd) { wd.Write("here/x\x01\x1b[31m.bin", "abc"); },
       {"x\x01\x1b[31m.bin", "/O"},
       Cat({"Creating file: \"x\xe2\x98\xba\xe2\x86\x90[31m.64\"..."}, kEncoderClosing),
       [](const Workdir& wd, const testkit::RunResult&) {
         // The header has "_" for each control byte, two here, while the name of the output file
         // keeps them.
         EXPECT_NE(wd.Read("here/x\x01\x1b[31m.64").find("filename=\"x__[31m.bin\"\r\n"),
                   std::string::npos);
       }},
      // Paths and drive letters that earlier tests leave out.
      {"the name \".\": a leading dot becomes \"_\"",
       "unarmtxt",
       header("."),
       {"t.txt", "/O"},
       {"Creating file: \"_\"...", kNoMore},
       decodesTo("_", "Man")},
      {"a name ending in \"/\": standard output",
       "unarmtxt",
       header("sub/"),
       {"t.txt"},
       {"Creating file: \"\"...", kNoMore},
       toStandardOutput},
      {"a drive alone: standard output",
       "unarmtxt",
       header("C:"),
       {"t.txt"},
       {"Creating file: \"\"...", kNoMore},
       toStandardOutput},
      {"a drive-relative name",
       "unarmtxt",
       header("C:x.bin"),
       {"t.txt"},
       {"Creating file: \"x.bin\"...", kNoMore},
       decodesTo("x.bin", "Man")},
      {"a network path",
       "unarmtxt",
       header("\\\\server\\share\\x.bin"),
       {"t.txt"},
       {"Creating file: \"x.bin\"...", kNoMore},
       decodesTo("x.bin", "Man")},
      {"a home-relative path",
       "unarmtxt",
       header("~/x.bin"),
       {"t.txt"},
       {"Creating file: \"x.bin\"...", kNoMore},
       decodesTo("x.bin", "Man")},
      {"three dots: each leading dot becomes \"_\"",
       "unarmtxt",
       header("..."),
       {"t.txt"},
       {"Creating file: \"___\"...", kNoMore},
       decodesTo("___", "Man")},
      // A header name that is an existing directory.
      {"an existing directory, /O",
       "unarmtxt",
       headerAnd("sub", [](const Workdir& wd) { fs::create_directory(wd / "here/sub"); }),
       {"t.txt", "/O"},
       {"Deleting: \"sub\"...", "", kDecoderDeleteError},
       stillADirectory("sub")},
      {"a directory that differs only in case is another entry, /O",
       "unarmtxt",
       headerAnd("SUB", [](const Workdir& wd) { fs::create_directory(wd / "here/Sub"); }),
       {"t.txt", "/O"},
       {"Creating file: \"SUB\"...", kNoMore},
       [](const Workdir& wd, const testkit::RunResult&) {
         // On a file system that tells case apart, the directory stays and the file is created
         // beside it.
         EXPECT_TRUE(fs::is_directory(wd / "here/Sub"));
         EXPECT_EQ(wd.Read("here/SUB"), "Man");
       }},
      {"an existing directory, no terminal to answer",
       "unarmtxt",
       headerAnd("sub", [](const Workdir& wd) { fs::create_directory(wd / "here/sub"); }),
       {"t.txt"},
       {"File already exists: \"sub\".", "Overwrite? (Y/N)n"},
       stillADirectory("sub")},
      {"an existing directory, answered yes",
       "unarmtxt",
       headerAnd("sub", [](const Workdir& wd) { fs::create_directory(wd / "here/sub"); }),
       {"t.txt"},
       {"File already exists: \"sub\".", "Overwrite? (Y/N)", "", kDecoderDeleteError},
       stillADirectory("sub"),
       "y"},
      // A symbolic link where the output goes.
      {"decoder: a link to a file elsewhere, /O",
       "unarmtxt",
       headerAnd("out.bin", [=](const Workdir& wd) { Link(wd, outsideLink, "here/out.bin"); }),
       {"t.txt", "/O"},
       {"Deleting: \"out.bin\"...", "", "Creating file: \"out.bin\"...", kNoMore},
       linkReplaced("out.bin")},
      {"decoder: a link to a file elsewhere, answered yes",
       "unarmtxt",
       headerAnd("out.bin", [=](const Workdir& wd) { Link(wd, outsideLink, "here/out.bin"); }),
       {"t.txt"},
       {"File already exists: \"out.bin\".", "Overwrite? (Y/N)", "",
        "Creating file: \"out.bin\"...", kNoMore},
       linkReplaced("out.bin"),
       "y"},
      {"decoder: a link to a file elsewhere, no terminal to answer",
       "unarmtxt",
       headerAnd("out.bin", [=](const Workdir& wd) { Link(wd, outsideLink, "here/out.bin"); }),
       {"t.txt"},
       {"File already exists: \"out.bin\".", "Overwrite? (Y/N)n"},
       linkKept("out.bin")},
      {"decoder: a dangling link, /O",
       "unarmtxt",
       headerAnd("out.bin",
                 [](const Workdir& wd) { Link(wd, "../outside/nowhere", "here/out.bin"); }),
       {"t.txt", "/O"},
       {"Deleting: \"out.bin\"...", "", kDecoderDeleteError},
       linkKept("out.bin")},
      {"decoder: a dangling link, answered yes",
       "unarmtxt",
       headerAnd("out.bin",
                 [](const Workdir& wd) { Link(wd, "../outside/nowhere", "here/out.bin"); }),
       {"t.txt"},
       {"File already exists: \"out.bin\".", "Overwrite? (Y/N)", "", kDecoderDeleteError},
       linkKept("out.bin"),
       "y"},
      {"decoder: a link to a directory elsewhere, /O",
       "unarmtxt",
       headerAnd("out.bin", [](const Workdir& wd) { Link(wd, "../outside", "here/out.bin"); }),
       {"t.txt", "/O"},
       {"Deleting: \"out.bin\"...", "", kDecoderDeleteError},
       linkKept("out.bin")},
      {"encoder: a link to a file elsewhere, /O",
       "armortxt",
       input([=](const Workdir& wd) { Link(wd, outsideLink, "here/a.64"); }),
       {"a.bin", "/O"},
       Cat({"", "Deleting: \"a.64\"...", "Creating file: \"a.64\"..."}, kEncoderClosing),
       encodedInto("a.64")},
      {"encoder: a link to a file elsewhere, answered yes",
       "armortxt",
       input([=](const Workdir& wd) { Link(wd, outsideLink, "here/a.64"); }),
       {"a.bin"},
       Cat({"", "File already exists: \"a.64\".", "Overwrite? (Y/N)", "Creating file: \"a.64\"..."},
           kEncoderClosing),
       encodedInto("a.64"),
       "y"},
      {"encoder: a link to a file elsewhere, no terminal to answer",
       "armortxt",
       input([=](const Workdir& wd) { Link(wd, outsideLink, "here/a.64"); }),
       {"a.bin"},
       {"", "File already exists: \"a.64\".", "Overwrite? (Y/N)n"},
       linkKept("a.64")},
      {"encoder: a dangling link, /O",
       "armortxt",
       input([](const Workdir& wd) { Link(wd, "../outside/nowhere", "here/a.64"); }),
       {"a.bin", "/O"},
       {"", "Deleting: \"a.64\"...", kEncoderDeleteError},
       linkKept("a.64")},
      {"encoder: a dangling link, answered yes",
       "armortxt",
       input([](const Workdir& wd) { Link(wd, "../outside/nowhere", "here/a.64"); }),
       {"a.bin"},
       {"", "File already exists: \"a.64\".", "Overwrite? (Y/N)", kEncoderDeleteError},
       linkKept("a.64"),
       "y"},
      // A FIFO or a device where the output goes: never opened, so nothing waits on it.
      {"decoder: a FIFO where the output goes, /O",
       "unarmtxt",
       headerAnd("p",
                 [](const Workdir& wd) { ASSERT_EQ(mkfifo((wd / "here/p").c_str(), 0644), 0); }),
       {"t.txt", "/O"},
       {"Deleting: \"p\"...", "", kDecoderDeleteError}},
      {"encoder: a FIFO where the output goes, /O",
       "armortxt",
       input([](const Workdir& wd) { ASSERT_EQ(mkfifo((wd / "here/a.64").c_str(), 0644), 0); }),
       {"a.bin", "/O"},
       {"", "Deleting: \"a.64\"...", kEncoderDeleteError}},
      {"encoder: a link to /dev/null where the output goes, answered yes",
       "armortxt",
       input([](const Workdir& wd) { Link(wd, "/dev/null", "here/a.64"); }),
       {"a.bin"},
       {"", "File already exists: \"a.64\".", "Overwrite? (Y/N)", kEncoderDeleteError},
       linkKept("a.64"),
       "y"},
      // Devices and FIFOs as the input.
      {"encoder: /dev/null", "armortxt", nothing, {"/dev/null"}, {"File is a system file."}},
      {"encoder: /dev/zero", "armortxt", nothing, {"/dev/zero"}, {"File is a system file."}},
      {"encoder: a link to /dev/zero",
       "armortxt",
       [](const Workdir& wd) { Link(wd, "/dev/zero", "here/zero.bin"); },
       {"zero.bin"},
       {"File is a system file."}},
      {"decoder: a FIFO", "unarmtxt", fifo("p.64"), {"p.64"}, {"File is a system file."}},
      {"decoder: /dev/null", "unarmtxt", nothing, {"/dev/null"}, {"File is a system file."}},
      {"decoder: /dev/zero", "unarmtxt", nothing, {"/dev/zero", "/K"}, {"File is a system file."}},
      {"decoder: a FIFO as the second part of a set",
       "unarmtxt",
       [=](const Workdir& wd) {
         // The first part is complete, so its bytes stay in "joined" although the FIFO then makes
         // the run fail.
         wd.Write("here/p1.64", Mime("joined"));
         ASSERT_EQ(mkfifo((wd / "here/p2.64").c_str(), 0644), 0);
       },
       {"p*.64", "/M"},
       {"Writing to \"joined\"...", "Reading/processing: \"p1.64\"...",
        "Error with \"p2.64\":", "File is a system file."},
       decodesTo("joined", "Man")},
      {"decoder: a FIFO among texts, /L",
       "unarmtxt",
       fifo("p.64"),
       {"*.64", "/L"},
       {"Error with \"p.64\":", "File is a system file."}},
  };
  // A row that fails does not stop the ones after it.
  for (const Row& row : rows) RunRow(row);
  std::cout << "hostile inputs tried: " << rows.size() << " (names, links, directories, devices)\n";
  RecordProperty("hostile_inputs", static_cast<int>(rows.size()));
}

// A file name with a line break would split the header line that names it,
// one with a Ctrl-Z end the text there, a '"' or ';' end the name, a "\" or
// ":" cut it as a directory would: each goes into the header as "_", and the
// file decodes whole under that name.
TEST(Hostile, InputNamesTheHeaderCannotCarry) {
  struct Case {
    std::string name;
    std::string decodedAs;
    Lines lines;
  };
  // Two names may turn into the same one, as the first two rows do, because each case has its own
  // scratch directory.
  const std::vector<Case> cases = {
      {"a\nlong.bin", "a_long.bin", {"Creating file: \"a_long.bin\"...", kNoMore}},
      {"a\rlong.bin", "a_long.bin", {"Creating file: \"a_long.bin\"...", kNoMore}},
      {"ab\nc", "ab_c", {"Creating file: \"ab_c\"...", kNoMore}},
      {"x\x1Ay.txt", "x_y.txt", {"Creating file: \"x_y.txt\"...", kNoMore}},
      {"say \"hi\".txt", "say _hi_.txt", {"Creating file: \"say _hi_.txt\"...", kNoMore}},
      {"a;b.txt", "a_b.txt", {"Creating file: \"a_b.txt\"...", kNoMore}},
      {"10:30 a\\b.log", "10_30 a_b.log", {"Creating file: \"10_30 a_b.log\"...", kNoMore}},
  };
  for (const Case& c : cases) {
    Workdir wd;
    // The input lives apart from "here", so the decoded file cannot meet it, and what the encoder
    // makes is the only entry there.
    fs::create_directory(wd / "src");
    fs::create_directory(wd / "here");
    const std::string data = testkit::RandomBytes(1000, 5);
    wd.Write("src/" + c.name, data);
    testkit::RunResult enc = testkit::RunKit("armortxt", wd / "here", {"../src/" + c.name});
    ASSERT_EQ(enc.status, 0);
    std::string encoded;
    // Takes the output name from the directory, so the case need not foretell how the encoder
    // spells it.
    for (auto& e : fs::directory_iterator(wd / "here")) encoded = e.path().filename().string();
    ASSERT_FALSE(encoded.empty()) << enc.err;
    testkit::RunResult dec = testkit::RunKit("unarmtxt", wd / "here", {encoded});
    EXPECT_EQ(testkit::AfterBanner(dec.err), c.lines);
    EXPECT_TRUE(NoControlBytes(enc.err + dec.err));
    EXPECT_EQ(dec.status, 0);
    EXPECT_TRUE(wd.Read("here/" + c.decodedAs) == data) << c.decodedAs;
    // The run must not have touched the input under its awkward name.
    EXPECT_EQ(wd.Read("src/" + c.name), data);
  }
  std::cout << "hostile inputs tried: " << cases.size() << " (names the header cannot carry)\n";
  RecordProperty("hostile_inputs", static_cast<int>(cases.size()));
}

// ---------------------------------------------------------------- a changing input

std::string FastRandom(size_t n, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::string s(n, '\0');
  // Fills whole groups of eight bytes from one draw each, which is quick enough for megabytes. If
  // n is not a multiple of eight, the bytes left over stay zero.
  for (size_t i = 0; i + 8 <= n; i += 8) {
    uint64_t v = random();
    std::memcpy(&s[i], &v, 8);
  }
  return s;
}

// A file that does not exist yet counts as empty, so the waiting loop can start before the encoder
// has created its output.
uint64_t SizeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

TEST(Hostile, InputThatGrowsOrShrinksWhileItIsEncoded) {
  struct Case {
    const char* what;
    std::vector<std::string> switches;
    bool grow;
  };
  // 32 MiB, or 33554432 bytes. At 62578 * 54 = 3379212 bytes in a part, a set of this size is
  // announced as 10 parts.
  constexpr size_t kStart = 32 << 20;
  const std::vector<Case> cases = {{"single, growing", {"/O", "/P"}, true},
                                   {"set, growing", {"/O", "/M3300"}, true},
                                   {"single, shrinking", {"/O"}, false},
                                   {"set, shrinking", {"/O", "/M3300"}, false}};
  for (const Case& c : cases) {
    Workdir wd;
    fs::create_directory(wd / "here");
    const std::string original = FastRandom(kStart, 77);
    wd.Write("here/in.bin", original);
    std::vector<std::string> args = {"in.bin"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    const bool multi = c.switches.size() > 1 && c.switches[1] == "/M3300";
    const std::string firstOut = wd / (multi ? "here/in01.64" : "here/in.64");
    // Catch it in the middle of the body: some output written, the input not
    // used up. A busy machine may let it finish first: then it runs again.
    std::unique_ptr<testkit::Process> child;
    for (int attempt = 0; attempt < 3 && !child; ++attempt) {
      // Output left by an earlier attempt would satisfy the size test at once, before the new run
      // has written anything.
      fs::remove(firstOut);
      child = std::make_unique<testkit::Process>("armortxt", wd / "here", args, wd / "out.txt",
                                                 wd / "err.txt");
      ASSERT_TRUE(child->started());
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      // Stops at 256 KiB of output, when the encoder ends, or after 30 seconds, whichever comes
      // first.
      while (SizeOf(firstOut) < (256 << 10) && !child->Ended() &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
      // Pausing comes before the question whether it has ended. The other way round, it could
      // finish between the answer and the change to the input. An attempt that came too late is
      // dropped with the input still unchanged.
      child->Pause();
      if (child->Ended()) child.reset();
    }
    ASSERT_TRUE(child) << c.what << ": it ended every time before the input could be changed";
    size_t truncatedTo = kStart;
    std::string final = original;
    if (c.grow) {
      const std::string more = FastRandom(4 << 20, 78);
      // The temporary stream is closed at the end of the statement, so all the new bytes are in
      // the file before the encoder goes on. They come from another seed than the original.
      std::ofstream(wd / "here/in.bin", std::ios::binary | std::ios::app) << more;
      final += more;
    } else {
      // Cutting to 16 MiB keeps the front of the file, so whatever was read before or after the
      // cut still matches the start of the original.
      truncatedTo = kStart / 2;
      ASSERT_EQ(truncate((wd / "here/in.bin").c_str(), static_cast<off_t>(truncatedTo)), 0);
    }
    child->Resume();
    // A set's part lines announce its parts: one that cannot hold the input
    // as it is now is told, and fails.
    ASSERT_EQ(child->Wait(), multi ? 1 : 0) << c.what;
    Lines lines = testkit::AfterBanner(wd.Read("err.txt"));
    ASSERT_FALSE(lines.empty()) << c.what;
    // Only the single runs may claim success; a set whose size no longer fits its announcement
    // must not.
    const bool complete =
        std::find(lines.begin(), lines.end(), "Processing complete.") != lines.end();
    EXPECT_EQ(complete, !multi) << c.what;
    if (multi) {
      // No more parts than the set was announced with.
      const size_t announced = (kStart + 62578 * 54 - 1) / (62578 * 54);
      EXPECT_EQ(lines[0], "Making " + std::to_string(announced) +
                              " files with 62578 lines (3300 kilobytes) in each.");
      EXPECT_FALSE(wd.Exists("here/in" + std::to_string(announced + 1) + ".64")) << c.what;
      // Counts the parts without a gap from 01 on, so a missing one in the middle would end the
      // count early.
      size_t made = 0;
      while (wd.Exists("here/in" + std::string(made + 1 < 10 ? "0" : "") +
                       std::to_string(made + 1) + ".64"))
        ++made;
      // The grown input of 36 MiB would need 12 parts but gets the 10 announced. The one cut to 16
      // MiB needs 5.
      EXPECT_EQ(made, c.grow ? announced : (truncatedTo + 62578 * 54 - 1) / (62578 * 54)) << c.what;
      EXPECT_EQ(lines.back(), "The input file changed while it was read: part #" +
                                  std::to_string(made) + " of #" + std::to_string(announced) +
                                  " is its last.")
          << c.what;
    }
    // Moved out of the way so that the decoder can create in.bin without a question and the
    // comparison below does not read the input itself.
    fs::rename(wd / "here/in.bin", wd / "in.bin");
    testkit::RunResult dec = testkit::RunKit(
        "unarmtxt", wd / "here",
        multi ? std::vector<std::string>{"in??.64", "/M"} : std::vector<std::string>{"in.64"});
    Lines decLines = testkit::AfterBanner(dec.err);
    ASSERT_FALSE(decLines.empty()) << c.what;
    if (multi && !c.grow) {
      // Fewer parts than their part lines announce: the decoder says which is missing.
      size_t written = 0;
      while (wd.Exists("here/in" + std::string(written + 1 < 10 ? "0" : "") +
                       std::to_string(written + 1) + ".64")) {
        ++written;
      }
      const size_t announced = (kStart + 62578 * 54 - 1) / (62578 * 54);
      // For the cut set this is 5 of 10, so the decoder has to name part #6 as the missing one.
      ASSERT_LT(written, announced) << c.what;
      ASSERT_GE(decLines.size(), 3u) << c.what;
      EXPECT_EQ(decLines[decLines.size() - 3],
                "Part #" + std::to_string(written + 1) + " of #" + std::to_string(announced) +
                    " is missing: no more files fit the search pattern.")
          << c.what << "\n"
          << dec.err;
    } else {
      // After a joined set four more lines follow "Processing complete.", so it is the fifth from
      // the end. A single text ends with the usual last line.
      EXPECT_EQ(multi ? decLines[decLines.size() - 5] : decLines.back(),
                multi ? "Processing complete." : kNoMore)
          << c.what << "\n"
          << dec.err;
    }
    const std::string decoded = wd.Read("here/in.bin");
    std::cout << c.what << ": encoded " << decoded.size() << " bytes of " << final.size()
              << " (started with " << kStart
              << (c.grow ? ")" : ", cut to " + std::to_string(truncatedTo) + ")") << "\n";
    // At least everything that was there throughout must arrive: 32 MiB for a growing input, 16
    // MiB for a shrinking one.
    EXPECT_GE(decoded.size(), std::min(kStart, truncatedTo)) << c.what << "\n" << dec.err;
    EXPECT_LE(decoded.size(), final.size()) << c.what;
    // How much of the changed part was read depends on timing, so only a prefix can be asked for.
    // For the cut input, final is still the uncut original, because bytes read before the cut may
    // be in the output.
    EXPECT_TRUE(final.compare(0, decoded.size(), decoded) == 0)
        << c.what << ": not a prefix of the input";
  }
  std::cout << "hostile inputs tried: " << cases.size() << " (inputs changed while encoded)\n";
  RecordProperty("hostile_inputs", static_cast<int>(cases.size()));
}

// ---------------------------------------------------------------- a gigabyte line

TEST(Hostile, GigabyteLinesInConstantMemory) {
  struct Case {
    const char* what;
    std::string before;  // the text before the hole
    std::string after;   // and after it
    Lines lines;
    std::string decoded;  // what the named file holds; "-" none
    const char* name;
  };
  const std::string header = "Content-Disposition: attachment; filename=\"big.out\"\r\n\r\n";
  // The small text has to come first: its memory use is the measure for the other two.
  const std::vector<Case> cases = {
      {"a small text, for comparison",
       header + "TWFu\r\n",
       "",
       {"Creating file: \"big.out\"...", kNoMore},
       "Man",
       "big.out"},
      {"a data line of 1 GiB",
       header,
       "",
       {"Creating file: \"big.out\"...", kTooLong, "", "Program written by Verrill."},
       "",
       "big.out"},
      {"a line of 1 GiB before the header",
       "",
       "\r\n" + Mime("after.out"),
       {"Creating file: \"after.out\"...", kNoMore},
       "Man",
       "after.out"},
  };
  // Zero means not measured yet.
  long baseline = 0;
  for (const Case& c : cases) {
    Workdir wd;
    fs::create_directory(wd / "here");
    {
      // Told by address: every case but the first gets the hole.
      const bool big = &c != &cases.front();
      std::ofstream f(wd / "here/t.txt", std::ios::binary);
      f << c.before;
      // Seeking past the end and then writing leaves a hole that reads as zero bytes. It holds no
      // line end, so it is one line of 1 GiB, yet takes up hardly any disk space.
      if (big) f.seekp(static_cast<std::streamoff>(c.before.size()) + (std::streamoff{1} << 30));
      f << c.after;
      // With nothing to write after the hole, the seek alone would not lengthen the file, so
      // truncate sets the full size. The stream is closed first so that the buffered header is
      // already in the file.
      if (big && c.after.empty()) {
        f.close();
        ASSERT_EQ(truncate((wd / "here/t.txt").c_str(),
                           static_cast<off_t>(c.before.size() + (size_t{1} << 30))),
                  0);
      }
    }
    auto started = std::chrono::steady_clock::now();
    testkit::Process child("unarmtxt", wd / "here", {"t.txt"}, wd / "out.txt", wd / "err.txt");
    // The data line of 1 GiB calls for status 1, since it is reported as too long. The same length
    // before the header is passed over and gives 0.
    ASSERT_EQ(child.Wait(), StatusFor(c.lines)) << c.what;
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(testkit::AfterBanner(wd.Read("err.txt")), c.lines) << c.what;
    EXPECT_EQ(wd.Read(std::string("here/") + c.name), c.decoded) << c.what;
    std::cout << c.what << ": peak RSS " << child.peakRssKiB() << " KiB, " << seconds << " s\n";
    // The first case only sets the measure and skips the limits below.
    if (baseline == 0) {
      baseline = child.peakRssKiB();
      continue;
    }
    // Allows 4 MiB more than the small text needed, far below the 1 GiB that holding the line
    // would take.
    EXPECT_LT(child.peakRssKiB() - baseline, 4096) << c.what << ": memory grew with the line";
#if !defined(__SANITIZE_ADDRESS__)
    // An upper bound of 16 MiB for the whole process. It is left out under AddressSanitizer, whose
    // own bookkeeping adds to the resident memory.
    EXPECT_LT(child.peakRssKiB(), 16384) << c.what;
#endif
  }
  // The small text is not counted, as it is there only for comparison.
  std::cout << "hostile inputs tried: " << cases.size() - 1 << " (lines of 1 GiB)\n";
  RecordProperty("hostile_inputs", static_cast<int>(cases.size() - 1));
}

}  // namespace

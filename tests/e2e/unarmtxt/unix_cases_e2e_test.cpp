// Both coders on a Unix system, run under a terminal as a user runs them:
// the entry found is the entry used, what is opened is what is judged, and
// the run's ending tells a script how it went. One table; each row sets up a
// folder, runs one command and looks at the screen, the files and the status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pty_harness.h"
#include "workdir.h"

namespace {

using e2e::kitBinary;
using e2e::PtyOptions;
using e2e::PtySession;
using testkit::Workdir;

constexpr int kWaitMs = 20000;

struct Entry {
  enum Kind { File, Fifo, Link, Folder } kind = File;
  std::string name;
  std::string content;  // a file's bytes, a link's target
};

struct Row {
  const char* name;
  std::string folder;  // where the command runs, inside the scratch folder ("" for its top)
  std::vector<Entry> entries;
  std::vector<std::string> command;  // a program of the kit and its arguments, or "sh" "-c" ...
  std::vector<std::string> screenHas;
  std::vector<std::pair<std::string, std::string>> filesAfter;  // name, exact bytes
  std::vector<std::string> absentAfter;
  int status;
};

// A MIME part whose header names the file.
std::string Part(const std::string& name, const std::string& base64) {
  return "Content-Type: application/octet-stream; name=\"" + name + "\"\r\n\r\n" + base64 + "\r\n";
}

void Make(const Workdir& wd, const Entry& e) {
  switch (e.kind) {
    case Entry::File: wd.Write(e.name, e.content); break;
    case Entry::Fifo: ASSERT_EQ(mkfifo((wd / e.name).c_str(), 0644), 0) << e.name; break;
    case Entry::Link: std::filesystem::create_symlink(e.content, wd / e.name); break;
    case Entry::Folder: std::filesystem::create_directories(wd / e.name); break;
  }
}

std::string Resolved(const std::string& word) {
  if (word == "armortxt" || word == "unarmtxt") return kitBinary(word);
  return word;
}

void RunRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    Workdir wd;
    for (const Entry& e : row.entries) Make(wd, e);
    PtyOptions o;
    for (const std::string& word : row.command) o.argv.push_back(Resolved(word));
    o.cwd = row.folder.empty() ? wd.path : wd / row.folder;
    o.env = {{"ARMORTXT", kitBinary("armortxt")}, {"UNARMTXT", kitBinary("unarmtxt")}};
    PtySession s(o);
    const int status = s.wait(kWaitMs);
    const std::string screen = s.screen().text();
    EXPECT_EQ(status, row.status) << row.name << "\n" << screen;
    for (const std::string& text : row.screenHas) {
      EXPECT_NE(screen.find(text), std::string::npos) << row.name << ": no \"" << text << "\" in\n" << screen;
    }
    for (const auto& [name, bytes] : row.filesAfter) {
      EXPECT_TRUE(wd.Exists(name)) << row.name << ": " << name;
      EXPECT_EQ(wd.Read(name), bytes) << row.name << ": " << name;
    }
    for (const std::string& name : row.absentAfter) EXPECT_FALSE(wd.Exists(name)) << row.name << ": " << name;
  }
}

TEST(FoundEntries, TheEntryFoundIsTheEntryUsed) {
  RunRows({
      {"two parts that differ only in case are each joined once",
       "",
       {{Entry::File, "P1.64", Part("out.bin", "TWFu")}, {Entry::File, "p1.64", Part("out.bin", "YWJj")}},
       {"unarmtxt", "p?.64", "/M"},
       {"Reading/processing: \"p1.64\"..."},
       {{"out.bin", "Manabc"}},
       {},
       0},
      {"the encoder reads the spelling typed, not a file that differs in case",
       "",
       {{Entry::File, "Report.DOC", "Man"}, {Entry::File, "report.doc", "abc"}},
       {"sh", "-c", "\"$ARMORTXT\" Report.DOC && \"$UNARMTXT\" report.64 back.bin /K"},
       {"Creating file: \"back.bin\"..."},
       {{"back.bin", "Man"}, {"report.doc", "abc"}},
       {},
       0},
      {"the decoder reads the spelling typed",
       "",
       {{Entry::File, "T.64", Part("upper.bin", "TWFu")}, {Entry::File, "t.64", Part("lower.bin", "YWJj")}},
       {"unarmtxt", "T.64", "/K"},
       {"Creating file: \"upper.bin\"..."},
       {{"upper.bin", "Man"}},
       {"lower.bin"},
       0},
      {"the guard deletes the entry it asked about",
       "",
       {{Entry::File, "data.txt", "Man"}, {Entry::File, "Data.64", "old"}},
       {"armortxt", "data.txt", "data.64", "/O"},
       {"Deleting: \"data.64\"..."},
       {{"data.txt", "Man"}},
       {"Data.64"},
       0},
      {"lower case covers letters beyond ASCII",
       "",
       {{Entry::File, "\xc3\x89T\xc3\x89.txt", "Man"}},  // ÉTÉ.txt
       {"sh", "-c", "\"$ARMORTXT\" \xc3\x89T\xc3\x89.txt && test -f \xc3\xa9t\xc3\xa9.64"},
       {"Creating file: \"\xc3\xa9t\xc3\xa9.64\"..."},  // été.64
       {},
       {},
       0},
  });
}

}  // namespace

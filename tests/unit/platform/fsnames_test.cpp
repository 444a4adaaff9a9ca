#include "platform/fsnames.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "fallbacks.h"
#include "workdir.h"

namespace {

void Touch(const std::string& path) { close(open(path.c_str(), O_WRONLY | O_CREAT, 0644)); }

// Runs the change in another process, as another program would make it.
void InAnotherProcess(const std::function<void()>& change) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    change();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
}

// What FindEntry finds, relative to the folder; "" for nothing.
std::string Found(const testkit::Workdir& wd, const std::string& name) {
  platform::FoundEntry found;
  if (!platform::FindEntry(wd / name, found)) return "";
  return found.path.substr(wd.path.size() + 1);
}

struct LookUpCase {
  const char* why;
  std::vector<std::string> files;                  // there before the look-ups
  std::function<void(const std::string&)> change;  // by another process, after them
  const char* name;                                // looked up before and after the change
  const char* found;                               // what the look-up after the change finds
};

TEST(FindEntry, FindsTheEntryOnDiskWhateverChangedSinceTheLastLookUp) {
  const std::vector<LookUpCase> cases = {
      {"the exact spelling wins over another case",
       {"Report.doc", "report.doc"},
       nullptr,
       "Report.doc",
       "Report.doc"},
      {"otherwise the entry found without regard to case",
       {"Report.DOC"},
       nullptr,
       "report.doc",
       "Report.DOC"},
      {"the first in byte order when several differ only in case",
       {"rePort.doc", "REPORT.doc"},
       nullptr,
       "report.doc",
       "REPORT.doc"},
      {"created meanwhile by another process",
       {"other.txt"},
       [](const std::string& dir) { Touch(dir + "/PHOTO.jpg"); },
       "photo.jpg",
       "PHOTO.jpg"},
      {"deleted meanwhile by another process",
       {"Notes.TXT"},
       [](const std::string& dir) { unlink((dir + "/Notes.TXT").c_str()); },
       "notes.txt",
       ""},
      {"deleted and made again in another case",
       {"A.txt"},
       [](const std::string& dir) {
         unlink((dir + "/A.txt").c_str());
         Touch(dir + "/a.TXT");
       },
       "a.txt",
       "a.TXT"},
      {"renamed into the folder",
       {"away/DATA.bin"},
       [](const std::string& dir) {
         rename((dir + "/away/DATA.bin").c_str(), (dir + "/DATA.bin").c_str());
       },
       "data.bin",
       "DATA.bin"},
      {"the folder replaced by another of its name",
       {"sub/x.txt"},
       [](const std::string& dir) {
         rename((dir + "/sub").c_str(), (dir + "/old").c_str());
         mkdir((dir + "/sub").c_str(), 0755);
         Touch(dir + "/sub/Q.TXT");
       },
       "sub/q.txt",
       "sub/Q.TXT"},
  };
  for (const LookUpCase& c : cases) {
    SCOPED_TRACE(c.why);
    testkit::Workdir wd;
    for (const std::string& file : c.files) {
      size_t slash = file.find('/');
      if (slash != std::string::npos) mkdir((wd / file.substr(0, slash)).c_str(), 0755);
      Touch(wd / file);
    }
    // The look-ups before, enough to learn the folder's names where they read it.
    for (unsigned i = 0; i < platform::kReadingsBeforeNameFilter; ++i) Found(wd, c.name);
    if (c.change) InAnotherProcess([&] { c.change(wd.path); });
    EXPECT_EQ(Found(wd, c.name), c.found);
  }
}

TEST(FindEntry, CreatingManyFilesReadsTheFolderOnlyAsItGrows) {
  if (kPosixFallbacks) GTEST_SKIP() << "no folder watch in the POSIX fallbacks: each look-up reads";
  // Each new file's existence test used to read the whole folder, so a
  // decoder making thousands of files in one folder was quadratic; later a
  // filter of fixed size, crowded past some 60,000 names, read it again at
  // more and more of the look-ups.
  struct Case {
    int files;
    uint64_t readings;  // at most
  };
  for (const Case& c : {Case{2000, 1}, Case{70000, 3}}) {
    testkit::Workdir wd;
    for (unsigned i = 0; i < platform::kReadingsBeforeNameFilter; ++i) Found(wd, "first.bin");
    const uint64_t before = platform::DirectoryListingsRead();
    for (int i = 0; i < c.files; ++i) {
      const std::string name = "file-" + std::to_string(i) + ".bin";
      ASSERT_EQ(Found(wd, name), "");
      Touch(wd / name);
    }
    EXPECT_EQ(Found(wd, "FILE-7.BIN"), "file-7.bin");
    EXPECT_LE(platform::DirectoryListingsRead() - before, c.readings) << c.files << " files";
  }
}

// Told that few look-ups are left, a small folder's watch ends: each look-up
// reads the folder again, and still finds what another process made since;
// a large folder keeps its watch, as reading it that often would cost more.
// (Each in a new process: the watches of a process never come back, and a
// forked one would share its parent's.)
TEST(FindEntry, FewLookUpsLeftEndTheWatchOfASmallFolderOnly) {
  if (kPosixFallbacks) GTEST_SKIP() << "no folder watch in the POSIX fallbacks";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    int files;
    uint64_t lookUps;
    bool readsAgain;
  };
  for (const Case& c : {Case{10, 8, true}, Case{2000, 40, false}}) {
    EXPECT_EXIT(
        {
          const bool ok = [&c] {
            testkit::Workdir wd;
            for (int i = 0; i < c.files; ++i) Touch(wd / (std::to_string(i) + ".txt"));
            for (unsigned i = 0; i < platform::kReadingsBeforeNameFilter; ++i)
              Found(wd, "part.bin");
            platform::EndNameWatchesIfFewLookUps(c.lookUps);
            const uint64_t before = platform::DirectoryListingsRead();
            const bool absent = Found(wd, "part.bin").empty();
            InAnotherProcess([&] { Touch(wd / "PART.BIN"); });
            const bool found = Found(wd, "part.bin") == "PART.BIN";
            const bool readsAgain = platform::DirectoryListingsRead() - before == 2;
            const bool readsOnce =
                platform::DirectoryListingsRead() - before == 1;  // the watch told of the new name
            return absent && found && (c.readsAgain ? readsAgain : readsOnce);
          }();  // the folder removed before the child ends
          _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << c.files << " files";
  }
}

}  // namespace

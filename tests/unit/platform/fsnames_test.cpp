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
    // A look-up before: nothing it read may stand in for the folder later.
    Found(wd, c.name);
    if (c.change) InAnotherProcess([&] { c.change(wd.path); });
    EXPECT_EQ(Found(wd, c.name), c.found);
  }
}

// What a new file of the name would replace: the exact spelling alone; its
// folders are found as typed names are.
TEST(FindExactEntry, FindsTheExactNameOnlyInFoldersFoundAnyCase) {
  struct Case {
    std::vector<std::string> files;
    const char* name;
    const char* found;  // "" for none
  };
  const Case cases[] = {
      {{"Photo.JPG"}, "photo.jpg", ""},
      {{"Photo.JPG"}, "Photo.JPG", "Photo.JPG"},
      {{"Photo.JPG", "photo.jpg"}, "photo.jpg", "photo.jpg"},
      {{"Sub/Photo.JPG"}, "sub/Photo.JPG", "Sub/Photo.JPG"},
      {{"Sub/Photo.JPG"}, "sub/photo.jpg", ""},
  };
  for (const Case& c : cases) {
    testkit::Workdir wd;
    for (const std::string& file : c.files) {
      size_t slash = file.find('/');
      if (slash != std::string::npos) mkdir((wd / file.substr(0, slash)).c_str(), 0755);
      Touch(wd / file);
    }
    platform::FoundEntry found;
    const bool any = platform::FindExactEntry(wd / c.name, found);
    EXPECT_EQ(any ? found.path.substr(wd.path.size() + 1) : "", c.found) << c.name;
  }
}

// Each case-blind look-up reads the folder once, and a name found as typed
// reads it not at all: no look-up leaves anything behind to keep true.
TEST(FindEntry, ReadsTheFolderOncePerCaseBlindLookUp) {
  testkit::Workdir wd;
  for (int i = 0; i < 50; ++i) Touch(wd / ("File-" + std::to_string(i) + ".bin"));
  const uint64_t before = platform::DirectoryListingsRead();
  EXPECT_EQ(Found(wd, "File-7.bin"), "File-7.bin");
  EXPECT_EQ(platform::DirectoryListingsRead() - before, 0u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Found(wd, "FILE-7.BIN"), "File-7.bin");
  EXPECT_EQ(Found(wd, "none.bin"), "");
  EXPECT_EQ(platform::DirectoryListingsRead() - before, 6u);
}

}  // namespace

// The services only Linux has, each tested on the build it is in: the Linux
// one doing its work, the POSIX fallback doing without and saying so.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "fallbacks.h"
#include "platform/folder_watch.h"
#include "platform/pipes.h"
#include "workdir.h"

namespace {

// Either end: no wait on an empty or a full pipe, and none left open in a
// program started from here.
TEST(NonBlockingPipe, NeitherEndBlocksNorPassesToAProgramStarted) {
  int ends[2] = {-1, -1};
  ASSERT_TRUE(platform::OpenNonBlockingPipe(ends));
  for (int end : ends) {
    SCOPED_TRACE(end == ends[0] ? "read end" : "write end");
    EXPECT_NE(fcntl(end, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(fcntl(end, F_GETFD) & FD_CLOEXEC, 0);
  }
  char byte = 0;
  EXPECT_EQ(read(ends[0], &byte, 1), -1);
  EXPECT_EQ(errno, EAGAIN);
  const std::vector<char> lot(1 << 20, 'x');
  EXPECT_LT(write(ends[1], lot.data(), lot.size()), static_cast<ssize_t>(lot.size()));
  EXPECT_EQ(read(ends[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'x');
  // A program started from here finds neither end open.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A redirection that fails fails the command, not the shell.
    const std::string probe = "exec 2>/dev/null; if true <&" + std::to_string(ends[0]) +
                              "; then exit 1; fi; if true >&" + std::to_string(ends[1]) +
                              "; then exit 1; fi; exit 0";
    execl("/bin/sh", "sh", "-c", probe.c_str(), static_cast<char*>(nullptr));
    _exit(2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  close(ends[0]);
  close(ends[1]);
}

void TouchInAnotherProcess(const std::string& path) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(open(path.c_str(), O_WRONLY | O_CREAT, 0644));
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
}

std::vector<platform::FolderEvent> Events(platform::FolderWatch& watch,
                                          std::vector<std::string>& names) {
  std::vector<platform::FolderEvent> events;
  watch.Drain([&](const platform::FolderEvent& e) {
    events.push_back(e);
    names.emplace_back(e.name);
  });
  return events;
}

// What another process creates or renames into the folder is told once
// the call returned; the same folder watched again is the same watch; a
// folder removed ends its watch.
TEST(FolderWatch, TellsOfEachNameComingIntoTheFolderAndOfItsEnd) {
  testkit::Workdir wd;
  ASSERT_EQ(mkdir((wd / "sub").c_str(), 0755), 0);
  const int dir = open((wd / "sub").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  platform::FolderWatch watch;
  EXPECT_FALSE(watch.Started());
  const int number = watch.Add(dir);
  if (kPosixFallbacks) {
    EXPECT_EQ(number, -1) << "the fallback watches nothing";
    EXPECT_FALSE(platform::WatchSeesEveryChange(dir));
    close(dir);
    GTEST_SKIP() << "no folder watch in the POSIX fallbacks: every look-up reads the folder";
  }
  ASSERT_GE(number, 0);
  EXPECT_TRUE(watch.Started());
  const int again = open((wd / "sub").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_EQ(watch.Add(again), number);
  close(again);
  TouchInAnotherProcess(wd / "sub/Made.TXT");
  TouchInAnotherProcess(wd / "away.bin");  // another folder: not told
  ASSERT_EQ(rename((wd / "away.bin").c_str(), (wd / "sub/moved.bin").c_str()), 0);
  std::vector<std::string> names;
  std::vector<platform::FolderEvent> events = Events(watch, names);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(names, (std::vector<std::string>{"Made.TXT", "moved.bin"}));
  for (const auto& e : events) {
    EXPECT_EQ(e.kind, platform::FolderEvent::kNewName);
    EXPECT_EQ(e.watch, number);
  }
  names.clear();
  EXPECT_TRUE(Events(watch, names).empty()) << "each told once";
  ASSERT_EQ(unlink((wd / "sub/Made.TXT").c_str()), 0);
  ASSERT_EQ(unlink((wd / "sub/moved.bin").c_str()), 0);
  close(dir);
  ASSERT_EQ(rmdir((wd / "sub").c_str()), 0);
  events = Events(watch, names);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().kind, platform::FolderEvent::kWatchGone);
  EXPECT_EQ(events.back().watch, number);
}

// A watch is trusted only where every change passes through this system.
TEST(FolderWatch, TrustsLocalFileSystemsOnly) {
  if (kPosixFallbacks) GTEST_SKIP() << "no folder watch in the POSIX fallbacks";
  struct Case {
    const char* folder;
    bool trusted;
  };
  for (const Case& c : {Case{"/tmp", true}, Case{"/proc", false}, Case{"/sys", false}}) {
    const int dir = open(c.folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0) << c.folder;
    EXPECT_EQ(platform::WatchSeesEveryChange(dir), c.trusted) << c.folder;
    close(dir);
  }
}

}  // namespace

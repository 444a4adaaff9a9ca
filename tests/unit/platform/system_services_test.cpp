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
#include "platform/brief_spin.h"
#include "platform/file_room.h"
#include "platform/pipes.h"
#include "workdir.h"

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

uint64_t BytesHeld(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_blocks) * 512 : 0;
}

uint64_t SizeOf(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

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

// Room reserved keeps the size, so a run stopped early leaves what it wrote,
// and what a shorter file did not use is given back with its bytes intact.
TEST(FileRoom, ReservedRoomKeepsTheSizeAndIsGivenBackPastTheEnd) {
  testkit::Workdir wd;
  const int fd = open((wd / "out").c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "12345678", 8), 8);
  const uint64_t before = BytesHeld(fd);
  const bool reserved = platform::ReserveRoomKeepingSize(fd, 8, 16 * kMiB);
  EXPECT_EQ(SizeOf(fd), 8u);
  if (kPosixFallbacks) {
    EXPECT_FALSE(reserved) << "the fallback reserves nothing";
    EXPECT_EQ(BytesHeld(fd), before);
  } else {
    if (!reserved && errno == EOPNOTSUPP) GTEST_SKIP() << "this file system reserves no room";
    ASSERT_TRUE(reserved) << errno;
    EXPECT_GE(BytesHeld(fd), 16 * kMiB);
  }
  // A size that reached the room's end keeps it; one below gives it back.
  EXPECT_TRUE(platform::GiveBackRoomPast(fd, 8));
  if (!kPosixFallbacks) {
    EXPECT_GE(BytesHeld(fd), 16 * kMiB);
  }
  EXPECT_TRUE(platform::GiveBackRoomPast(fd, 8 + 16 * kMiB));
  EXPECT_LT(BytesHeld(fd), kMiB);
  EXPECT_EQ(SizeOf(fd), 8u);
  char back[9] = {};
  EXPECT_EQ(pread(fd, back, 8, 0), 8);
  EXPECT_STREQ(back, "12345678");
  close(fd);
}

// The fallback counts the processors online, having no affinity to read.
TEST(Processors, TheFallbackCountsTheProcessorsOnline) {
  if (!kPosixFallbacks) GTEST_SKIP() << "the Linux build reads the affinity (BriefSpin's test)";
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  ASSERT_GE(online, 1);
  EXPECT_TRUE(platform::HasProcessorsFor(1));
  EXPECT_TRUE(platform::HasProcessorsFor(static_cast<int>(online)));
  EXPECT_FALSE(platform::HasProcessorsFor(static_cast<int>(online) + 1));
}

}  // namespace

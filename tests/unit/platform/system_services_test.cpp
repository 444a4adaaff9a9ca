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

}  // namespace

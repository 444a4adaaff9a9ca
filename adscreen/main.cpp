// ADSCREEN: a full-screen advert for the QUAYSIDE bulletin board, faded in
// and out through the palette, ending with the board's contact lines.
#include <unistd.h>

#include <cerrno>
#include <span>
#include <string>

#include "advert.h"
#include "command_line.h"
#include "platform/program_end.h"
#include "terminal_adapter.h"

namespace {

// All of text on a descriptor; false when it could not be written.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The shell's habits answer on standard output, where scripts read them;
// the terminal is not touched.
int Answer(const std::string& text) { return WriteAll(STDOUT_FILENO, text) ? 0 : 1; }

// An option of the Unix kind is a mistake the user should hear of: said on
// standard error, before the screen is touched.
int Refuse(const std::string& text) {
  (void)WriteAll(STDERR_FILENO, text);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const adscreen::CommandLine line = adscreen::ReadCommandLine(
      std::span<const char* const>(argv + 1, static_cast<size_t>(argc - 1)));
  switch (line.request) {
    case adscreen::Request::kHelp: return Answer(adscreen::HelpText());
    case adscreen::Request::kVersion: return Answer(adscreen::VersionText());
    case adscreen::Request::kUnknownOption:
      return Refuse(adscreen::UnknownOptionText(line.unknownOption));
    case adscreen::Request::kShowAdvert: break;
  }
  platform::PlatformStart();
  adscreen::TerminalPc pc;
  adscreen::RunAdvert(pc);
}

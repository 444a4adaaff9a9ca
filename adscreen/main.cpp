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

// The shell's habits answer on standard output, where scripts read them;
// the terminal is not touched.
int Answer(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 1;
    done += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  switch (
      adscreen::RequestOf(std::span<const char* const>(argv + 1, static_cast<size_t>(argc - 1)))) {
    case adscreen::Request::kHelp: return Answer(adscreen::HelpText());
    case adscreen::Request::kVersion: return Answer(adscreen::VersionLine());
    case adscreen::Request::kShowAdvert: break;
  }
  platform::PlatformStart();
  adscreen::TerminalPc pc;
  adscreen::RunAdvert(pc);
}

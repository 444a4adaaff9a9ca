// How heavy the fades are on a terminal: the bytes one palette pass sends,
// and the wall time of whole fades through the real terminal adapter onto a
// pseudo-terminal whose other end is read as fast as it comes.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "advert_image.h"
#include "palette.h"
#include "pc_services.h"
#include "platform/program_end.h"
#include "process.h"
#include "terminal_adapter.h"
#include "text_screen.h"

namespace {

using adscreen::ColourDepth;
using adscreen::PaletteTable;

struct PassBytes {
  size_t first = 0;  // the image put into text memory at black
  size_t largest = 0;
  double mean = 0;
};

// One DAC write as the adapter sends it: on the Linux console the palette
// entries that changed, then the cells that changed.
void DrawPass(const PaletteTable& dac, ColourDepth depth, adscreen::LinuxPalette& sent,
              adscreen::TerminalCells& shown, std::string& out) {
  if (depth == ColourDepth::kLinuxPalette) adscreen::LinuxPaletteChanges(dac, sent, out);
  adscreen::DrawTextMemory(adscreen::AdvertImage, dac, depth, 80, 25, shown, out);
}

const char* DepthName(ColourDepth depth) {
  switch (depth) {
    case ColourDepth::kTrueColour: return "24-bit";
    case ColourDepth::kXterm256: return "xterm 256";
    case ColourDepth::kColours16: return "16";
    case ColourDepth::kColours8: return "8";
    case ColourDepth::kLinuxPalette: return "Linux console palette";
  }
  return "?";
}

// The fade-in from black and the fade-out to black, pass by pass, as the
// adapter draws them.
PassBytes MeasurePasses(ColourDepth depth) {
  PassBytes r;
  adscreen::TerminalCells shown;
  adscreen::LinuxPalette sent;
  sent.fill(adscreen::kNoColour);
  PaletteTable saved = adscreen::VgaDefaultPalette(), dac{};
  std::string out;
  DrawPass(dac, depth, sent, shown, out);
  r.first = out.size();
  size_t total = 0, passes = 0;
  for (int direction : {+1, -1}) {
    for (int pass = 0; pass < 63; ++pass) {
      for (size_t i = 0; i < dac.size(); ++i) {
        if (direction > 0 && dac[i] < saved[i]) ++dac[i];
        if (direction < 0 && dac[i] > 0) --dac[i];
      }
      out.clear();
      DrawPass(dac, depth, sent, shown, out);
      r.largest = std::max(r.largest, out.size());
      total += out.size();
      ++passes;
    }
  }
  r.mean = static_cast<double>(total) / static_cast<double>(passes);
  return r;
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

struct FadeTimes {
  double visibleIn, visibleOut, fastIn, fastOut;
  size_t bytes;  // what the terminal received over the whole run
};

// The child's first argument: this same program, started again on the pty,
// times the fades there.
constexpr const char* kChildSwitch = "--time-fades-on-this-terminal";

// Child side: the advert's colour path without its key wait, timed.
[[noreturn]] void TimeFadesOnThisTerminal(int resultFd) {
  platform::PlatformStart();
  adscreen::TerminalPc pc;
  adscreen::Palette palette;
  adscreen::CapturePalette(palette, pc);
  pc.ConsoleBreakOff();
  adscreen::FadeOut(palette, pc, 0);
  pc.CopyToTextMemory(adscreen::AdvertImage);
  using Fade = void (*)(adscreen::Palette&, adscreen::PcServices&, uint16_t);
  auto time = [&](Fade fade, uint16_t ms) {
    auto start = std::chrono::steady_clock::now();
    fade(palette, pc, ms);
    return Seconds(std::chrono::steady_clock::now() - start);
  };
  FadeTimes t{};
  t.visibleIn = time(adscreen::FadeIn, 10);
  t.visibleOut = time(adscreen::FadeOut, 10);
  t.fastIn = time(adscreen::FadeIn, 0);
  t.fastOut = time(adscreen::FadeOut, 0);
  (void)!write(resultFd, &t, sizeof t);
  platform::ProgramEnd(0);
}

// The child is started the tests' way (testkit's StartChild): a new session
// with the pty as its terminal, default signal handling; it inherits only the
// results pipe's write end.
FadeTimes RunOnPty(bool trueColour) {
  int results[2];
  if (pipe(results) != 0) std::exit(1);
  fcntl(results[0], F_SETFD, FD_CLOEXEC);
  struct winsize ws {};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) std::exit(1);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  testkit::ChildCommand command;
  command.argv = {"/proc/self/exe", kChildSwitch, std::to_string(results[1])};
  command.env = {{"TERM", "xterm-256color"}};
  command.unsetEnv = {"NO_COLOR"};
  if (trueColour) {
    command.env.emplace_back("COLORTERM", "truecolor");
  } else {
    command.unsetEnv.emplace_back("COLORTERM");
  }
  testkit::ChildStreams streams;
  streams.ttySlave = slave;
  pid_t pid = testkit::StartChild(command, streams);
  close(slave);
  close(results[1]);
  FadeTimes t{};
  size_t got = 0, bytes = 0;
  char buf[65536];
  for (;;) {
    struct pollfd p[2] = {{master, POLLIN, 0}, {results[0], POLLIN, 0}};
    if (poll(p, 2, 5000) <= 0) break;
    if (p[0].revents & (POLLIN | POLLHUP)) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;  // the child has closed the terminal
      bytes += static_cast<size_t>(n);
    }
    if ((p[1].revents & POLLIN) && got < sizeof t) {
      ssize_t n = read(results[0], reinterpret_cast<char*>(&t) + got, sizeof t - got);
      if (n > 0) got += static_cast<size_t>(n);
    }
  }
  waitpid(pid, nullptr, 0);
  while (got < sizeof t) {  // the terminal may have closed before the result was read
    ssize_t n = read(results[0], reinterpret_cast<char*>(&t) + got, sizeof t - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(master);
  close(results[0]);
  t.bytes = bytes;
  if (got != sizeof t) std::fprintf(stderr, "the timed child gave no result\n");
  return t;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], kChildSwitch) == 0)
    TimeFadesOnThisTerminal(std::atoi(argv[2]));
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::printf("bytes per palette pass (63 passes in, 63 out, VGA default palette):\n");
  std::printf("| colours | image at black | largest pass | mean pass |\n|---|---|---|---|\n");
  for (ColourDepth depth :
       {ColourDepth::kTrueColour, ColourDepth::kXterm256, ColourDepth::kColours16,
        ColourDepth::kColours8, ColourDepth::kLinuxPalette}) {
    PassBytes b = MeasurePasses(depth);
    std::printf("| %s | %zu B | %zu B (%.1f KiB) | %.0f B |\n", DepthName(depth), b.first,
                b.largest, static_cast<double>(b.largest) / 1024.0, b.mean);
  }
  std::printf("\nwall time over a pseudo-terminal, median of %d runs:\n", runs);
  std::printf(
      "| colours | fade-in 10 ms | fade-out 10 ms | fade-in 0 ms | fade-out 0 ms | bytes a run "
      "|\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (bool trueColour : {true, false}) {
    std::vector<double> vi, vo, fi, fo;
    size_t bytes = 0;
    for (int i = 0; i < runs; ++i) {
      FadeTimes t = RunOnPty(trueColour);
      vi.push_back(t.visibleIn);
      vo.push_back(t.visibleOut);
      fi.push_back(t.fastIn);
      fo.push_back(t.fastOut);
      bytes = t.bytes;
    }
    std::printf("| %s | %.3f s | %.3f s | %.3f s | %.3f s | %zu |\n",
                trueColour ? "24-bit" : "xterm 256", Median(vi), Median(vo), Median(fi), Median(fo),
                bytes);
  }
  return 0;
}

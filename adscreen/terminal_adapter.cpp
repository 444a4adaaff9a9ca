// The PC's video adapter, console and keyboard on a terminal. Colour text
// memory is a cell buffer of our own; what it holds is drawn whenever it or
// the DAC changes. The console's own text (after a clear screen) stays in the
// terminal's own colours, which no DAC reaches.
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "pc_services.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/job_control.h"
#include "platform/keyboard.h"
#include "platform/program_end.h"
#include "platform/terminal.h"
#include "terminal_kind.h"
#include "text_screen.h"

namespace adscreen {
namespace {

struct Adapter {
  bool known = false;
  int mode = 3;
  ColourDepth depth = ColourDepth::kXterm256;
  PaletteTable dac{};
  std::array<uint8_t, 4000> text{};
  bool textShown = false;  // text memory is on the screen (not the console's text)
  TerminalCells shown;
  std::string consoleText;  // characters the console wrote since its last clear
};

Adapter g_adapter;

std::optional<std::string> Env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

std::optional<int> LookUpTerminfoColours(const std::string& term) {
  for (const std::string& file : TerminfoCandidates(term, Env("TERMINFO").value_or(""),
                                                    Env("HOME").value_or(""),
                                                    Env("TERMINFO_DIRS").value_or(""))) {
    std::ifstream in(file, std::ios::binary);
    if (!in) continue;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (auto colours = TerminfoColours(bytes)) return colours;
  }
  return std::nullopt;
}

void Redraw(Adapter& a);

// The console's characters, rows of 80 from the top-left corner as the
// monochrome path wrote them after its clear, and the cursor where it was.
void RewriteConsoleText(const Adapter& a) {
  std::string out;
  for (size_t at = 0; at < a.consoleText.size(); at += 80) {
    out += "\x1b[" + std::to_string(at / 80 + 1) + ";1H";
    for (size_t i = at; i < std::min(at + 80, a.consoleText.size()); ++i) {
      out += platform::kCp437Utf8[static_cast<uint8_t>(a.consoleText[i])];
    }
  }
  // A wrap still pending after the last character is where the rows left it.
  if (platform::ConsoleColumn() <= platform::TerminalColumns()) {
    out += "\x1b[" + std::to_string(platform::ConsoleRow()) + ";" + std::to_string(platform::ConsoleColumn()) + "H";
  }
  platform::ConsoleWriteRaw(out);
}

// Back from a stop, the screen holds what the shell wrote meanwhile: all of
// it is drawn again.
void DrawAgain(void* context) {
  Adapter& a = *static_cast<Adapter*>(context);
  platform::ConsoleWriteRaw("\x1b[0m\x1b[2J");
  if (a.textShown) {
    a.shown = TerminalCells{};
    Redraw(a);
  } else {
    RewriteConsoleText(a);
  }
  platform::ConsoleFlush();
}

Adapter& TheAdapter() {
  if (!g_adapter.known) {
    TerminalFacts facts;
    facts.haveTerminal = platform::HaveTerminal();
    facts.term = Env("TERM");
    facts.noColor = Env("NO_COLOR");
    facts.colorTerm = Env("COLORTERM");
    if (facts.term && !facts.term->empty()) facts.terminfoColours = LookUpTerminfoColours(*facts.term);
    g_adapter.mode = VideoModeFor(facts);
    g_adapter.depth = DepthFor(facts);
    g_adapter.dac = VgaDefaultPalette();
    g_adapter.known = true;
    platform::SetResumeHook(DrawAgain, &g_adapter);
  }
  return g_adapter;
}

void Redraw(Adapter& a) {
  if (!a.textShown) return;
  std::string out;
  DrawTextMemory(a.text, a.dac, a.depth, platform::TerminalColumns(), platform::TerminalRows(), a.shown, out);
  if (out.empty()) return;
  platform::ConsoleWriteRaw(out);
  platform::ConsoleFlush();
}

}  // namespace

uint8_t BiosVideoMode() { return static_cast<uint8_t>(TheAdapter().mode); }

void BiosReadDacBlock(PaletteTable& table) { table = TheAdapter().dac; }

void BiosWriteDacBlock(const PaletteTable& table) {
  Adapter& a = TheAdapter();
  a.dac = table;
  Redraw(a);
}

void CopyToTextMemory(std::span<const uint8_t> bytes) {
  Adapter& a = TheAdapter();
  std::memcpy(a.text.data(), bytes.data(), std::min(bytes.size(), a.text.size()));
  if (!a.textShown) {
    a.shown = TerminalCells{};  // the terminal shows something else there
    a.textShown = true;
  }
  Redraw(a);
}

void ConsoleDelay(uint16_t ms) {
  struct timespec left {ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  // Ctrl-C, which the advert ignores, must not cut the wait short.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

bool ConsoleKeyWaiting() { return platform::KeyWaiting(); }

unsigned char ConsoleReadKey() { return platform::ReadKey(); }

bool ConsoleHasKeyboard() { return platform::HaveKeyboard(); }

void ConsoleClear() {
  // The console now owns the screen: its blanks and lines are in the
  // terminal's own colours, not in text memory.
  Adapter& a = TheAdapter();
  if (a.textShown) platform::ConsoleWriteRaw("\x1b[0m");  // whatever the last drawing left
  a.textShown = false;
  a.consoleText.clear();
  platform::ConsoleClearScreen();
}

void ConsoleCursorTo(int column, int row) { platform::ConsoleGotoXY(column, row); }

void ConsoleWriteCharacter(unsigned char c) {
  platform::ConsoleWriteChar(c);
  TheAdapter().consoleText.push_back(static_cast<char>(c));
  // The PC's screen is 80 columns wide; a wider terminal would not wrap there.
  if (platform::ConsoleColumn() > 80 && platform::TerminalColumns() > 80) platform::ConsoleWrite("\r\n");
}

void ConsoleWriteLineText(std::string_view text) { platform::ConsoleWriteLine(text); }

// Ctrl-C still raises SIGINT; the program's terminal mode has NOFLSH, so it
// throws away neither the keys typed ahead nor the drawing not yet shown.
void ConsoleBreakOff() { platform::SetBreakHandling(false); }

void EndProgram(int exitCode) { platform::ProgramEnd(exitCode); }

}  // namespace adscreen

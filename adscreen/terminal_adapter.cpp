#include "terminal_adapter.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/job_control.h"
#include "platform/keyboard.h"
#include "platform/program_end.h"
#include "platform/terminal.h"
#include "terminal_kind.h"

namespace adscreen {
namespace {

std::optional<std::string> Env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

std::optional<int> LookUpTerminfoColours(const std::string& term) {
  for (const std::string& file :
       TerminfoCandidates(term, Env("TERMINFO").value_or(""), Env("HOME").value_or(""),
                          Env("TERMINFO_DIRS").value_or(""))) {
    std::ifstream in(file, std::ios::binary);
    if (!in) continue;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (auto colours = TerminfoColours(bytes)) return colours;
  }
  return std::nullopt;
}

TerminalFacts FactsOfThisTerminal() {
  TerminalFacts facts;
  facts.haveTerminal = platform::HaveTerminal();
  facts.term = Env("TERM");
  facts.noColor = Env("NO_COLOR");
  facts.colorTerm = Env("COLORTERM");
  if (facts.term && !facts.term->empty())
    facts.terminfoColours = LookUpTerminfoColours(*facts.term);
  return facts;
}

}  // namespace

TerminalPc::TerminalPc() {
  TerminalFacts facts = FactsOfThisTerminal();
  mode_ = VideoModeFor(facts);
  depth_ = DepthFor(facts);
  dac_ = VgaDefaultPalette();
  sentPalette_.fill(kNoColour);
  platform::SetResumeHook(DrawAgain, this);
  // The screen is closed like an open file: by whatever ends the program.
  platform::RegisterOpenFile(this, CloseScreen);
}

TerminalPc::~TerminalPc() {
  platform::SetStopText({});
  platform::UnregisterOpenFile(this);
  platform::SetResumeHook(nullptr, nullptr);
}

// An end while text memory shows (a termination signal) leaves the screen as
// the closing does: the terminal's own colours, the cursor below the advert.
// The kernel's palette comes back after every end.
void TerminalPc::CloseScreen(void* self) {
  TerminalPc& pc = *static_cast<TerminalPc*>(self);
  if (pc.textShown_) {
    platform::ConsoleWriteRaw("\x1b[0m");
    platform::ConsoleClearScreen();
    platform::ConsoleGotoXY(1, 25);
  }
  if (pc.paletteSet_) platform::ConsoleWriteRaw("\x1b]R");
}

void TerminalPc::WriteLinuxPalette() {
  std::string out;
  LinuxPaletteChanges(dac_, sentPalette_, out);
  if (out.empty()) return;
  paletteSet_ = true;
  // Stopped or killed by a fault mid-fade, the console gets its palette back too.
  platform::SetStopText("\x1b]R");
  platform::ConsoleWriteRaw(out);
  platform::ConsoleFlush();
}

void TerminalPc::Redraw() {
  if (!textShown_) return;
  std::string out;
  DrawTextMemory(text_, dac_, depth_, platform::TerminalColumns(), platform::TerminalRows(), shown_,
                 out);
  if (out.empty()) return;
  platform::ConsoleWriteRaw(out);
  platform::ConsoleFlush();
}

// The console's characters, rows of 80 from the top-left corner as the
// monochrome path wrote them after its clear, and the cursor where it was.
void TerminalPc::RewriteConsoleText() {
  std::string out;
  const size_t columns = static_cast<size_t>(std::min(platform::TerminalColumns(), 80));
  const size_t rows = static_cast<size_t>(platform::TerminalRows());
  for (size_t at = 0; at < consoleText_.size() && at / 80 < rows; at += 80) {
    out += "\x1b[" + std::to_string(at / 80 + 1) + ";1H";
    for (size_t i = at; i < std::min(at + columns, consoleText_.size()); ++i) {
      out += platform::kCp437Utf8[static_cast<uint8_t>(consoleText_[i])];
    }
  }
  // A wrap still pending after the last character is where the rows left it.
  if (platform::ConsoleColumn() <= platform::TerminalColumns()) {
    out += "\x1b[" + std::to_string(platform::ConsoleRow()) + ";" +
           std::to_string(platform::ConsoleColumn()) + "H";
  }
  platform::ConsoleWriteRaw(out);
}

// Back from a stop, the screen holds what the shell wrote meanwhile: all of
// it is drawn again.
void TerminalPc::DrawAgain(void* self) {
  TerminalPc& pc = *static_cast<TerminalPc*>(self);
  platform::ConsoleWriteRaw("\x1b[0m\x1b[2J");
  if (pc.paletteSet_) {
    pc.sentPalette_.fill(kNoColour);  // whatever ran meanwhile may have set it
    pc.WriteLinuxPalette();
  }
  if (pc.textShown_) {
    pc.shown_ = TerminalCells{};
    pc.Redraw();
  } else {
    pc.RewriteConsoleText();
  }
  platform::ConsoleFlush();
}

uint8_t TerminalPc::BiosVideoMode() { return static_cast<uint8_t>(mode_); }

void TerminalPc::BiosReadDacBlock(PaletteTable& table) { table = dac_; }

void TerminalPc::BiosWriteDacBlock(const PaletteTable& table) {
  dac_ = table;
  if (depth_ == ColourDepth::kLinuxPalette) WriteLinuxPalette();
  Redraw();
}

void TerminalPc::CopyToTextMemory(std::span<const uint8_t> bytes) {
  std::memcpy(text_.data(), bytes.data(), std::min(bytes.size(), text_.size()));
  if (!textShown_) {
    shown_ = TerminalCells{};  // the terminal shows something else there
    textShown_ = true;
    // Text memory covers 80 x 25 cells; nothing of the old screen may stay
    // beside or below it.
    if (platform::TerminalColumns() > 80 || platform::TerminalRows() > 25)
      platform::ConsoleWriteRaw("\x1b[0m\x1b[2J");
  }
  Redraw();
}

void TerminalPc::ConsoleDelay(uint16_t ms) {
  struct timespec left {
    ms / 1000, static_cast<long>(ms % 1000) * 1000000L
  };
  // Ctrl-C, which the advert ignores, must not cut the wait short; a
  // termination signal ends the program here.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) platform::PollStop();
}

bool TerminalPc::ConsoleKeyWaiting() { return platform::KeyWaiting(); }

unsigned char TerminalPc::ConsoleReadKey() { return platform::ReadKey(); }

bool TerminalPc::ConsoleHasKeyboard() { return platform::HaveKeyboard(); }

void TerminalPc::ConsoleClear() {
  // The console now owns the screen: its blanks and lines are in the
  // terminal's own colours, not in text memory.
  if (textShown_) platform::ConsoleWriteRaw("\x1b[0m");  // whatever the last drawing left
  textShown_ = false;
  consoleText_.clear();
  platform::ConsoleClearScreen();
}

void TerminalPc::ConsoleCursorTo(int column, int row) { platform::ConsoleGotoXY(column, row); }

void TerminalPc::ConsoleWriteCharacter(unsigned char c) {
  const size_t at = consoleText_.size();  // the place on the PC's screen, since the clear
  consoleText_.push_back(static_cast<char>(c));
  const int columns = platform::TerminalColumns();
  const int rows = platform::TerminalRows();
  if (platform::ConsoleIsTerminal() && (columns < 80 || rows < 25)) {
    // A smaller terminal would wrap each row into the next and scroll the
    // top away: each row gets what fits and its own start, and rows below
    // the screen are left out.
    if (static_cast<int>(at % 80) >= columns) return;
    if (static_cast<int>(at / 80) >= rows) return;
    if (at % 80 == 0) platform::ConsoleGotoXY(1, static_cast<long>(at / 80) + 1);
    platform::ConsoleWriteChar(c);
    return;
  }
  platform::ConsoleWriteChar(c);
  // The PC's screen is 80 columns wide: a wider terminal would not wrap
  // there, and without a terminal nothing would.
  bool wrapsItself = platform::ConsoleIsTerminal() && columns <= 80;
  if (platform::ConsoleColumn() > 80 && !wrapsItself) platform::ConsoleWrite("\r\n");
}

void TerminalPc::ConsoleWriteLineText(std::string_view text) { platform::ConsoleWriteLine(text); }

// Ctrl-C still raises SIGINT; the program's terminal mode has NOFLSH, so it
// throws away neither the keys typed ahead nor the drawing not yet shown.
void TerminalPc::ConsoleBreakOff() { platform::SetBreakHandling(false); }

void TerminalPc::EndProgramWith(int exitCode) {
  // What was cut off is told, now that the screen is the console's again.
  const int columns = platform::TerminalColumns(), rows = platform::TerminalRows();
  if (platform::ConsoleIsTerminal() && (columns < 80 || rows < 25)) {
    platform::ConsoleWriteLine("The advert needs 80 x 25; this terminal is " +
                               std::to_string(columns) + " x " + std::to_string(rows) + ".");
  }
  platform::ProgramEnd(exitCode);
}

}  // namespace adscreen

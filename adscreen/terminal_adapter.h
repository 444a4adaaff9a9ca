// The PC's video adapter, console and keyboard on a terminal. Colour text
// memory is a cell buffer of our own; what it holds is drawn whenever it or
// the DAC changes. The console's own text (after a clear screen) stays in the
// terminal's own colours, which no DAC reaches, but on the Linux console,
// whose palette the DAC is. A terminal smaller than the PC's 80 x 25 shows
// what fits.
#pragma once

#include <array>
#include <string>

#include "pc_services.h"
#include "text_screen.h"

namespace adscreen {

class TerminalPc final : public PcServices {
 public:
  // After the platform's start: the terminal's kind decides the video mode.
  // Draws the screen again after each stop of the job.
  TerminalPc();
  ~TerminalPc() override;
  TerminalPc(const TerminalPc&) = delete;
  TerminalPc& operator=(const TerminalPc&) = delete;

  uint8_t BiosVideoMode() override;
  void BiosReadDacBlock(PaletteTable& table) override;
  void BiosWriteDacBlock(const PaletteTable& table) override;
  void CopyToTextMemory(std::span<const uint8_t> bytes) override;
  void ConsoleDelay(uint16_t ms) override;
  bool ConsoleKeyWaiting() override;
  unsigned char ConsoleReadKey() override;
  bool ConsoleHasKeyboard() override;
  void ConsoleClear() override;
  void ConsoleCursorTo(int column, int row) override;
  void ConsoleWriteCharacter(unsigned char c) override;
  void ConsoleWriteLineText(std::string_view text) override;
  void ConsoleBreakOff() override;

 protected:
  void EndProgramWith(int exitCode) override;

 private:
  static void DrawAgain(void* self);
  static void CloseScreen(void* self);
  void Redraw();
  void WriteLinuxPalette();
  void RewriteConsoleText();

  int mode_ = 3;
  ColourDepth depth_ = ColourDepth::kXterm256;
  PaletteTable dac_{};
  std::array<uint8_t, 4000> text_{};
  bool textShown_ = false;  // text memory is on the screen (not the console's text)
  TerminalCells shown_;
  std::string consoleText_;  // characters the console wrote since its last clear
  LinuxPalette sentPalette_{};
  bool paletteSet_ = false;  // the Linux console's palette is ours
};

}  // namespace adscreen

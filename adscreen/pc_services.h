// The PC services the advert calls, as one object passed down. The program
// gives it a PC on the terminal (terminal_adapter.h); the unit tests give it
// a recording one, so the fades and both paths run the same code on either.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "palette_table.h"

namespace adscreen {

class PcServices {
 public:
  virtual ~PcServices() = default;

  // BIOS video service 0Fh: the current video mode (AL).
  virtual uint8_t BiosVideoMode() = 0;

  // BIOS video services AX = 1017h and 1012h with BX = 0, CX = 256: read or
  // set all 256 DAC registers in one call.
  virtual void BiosReadDacBlock(PaletteTable& table) = 0;
  virtual void BiosWriteDacBlock(const PaletteTable& table) = 0;

  // Copies bytes to colour text memory at B800h:0000.
  virtual void CopyToTextMemory(std::span<const uint8_t> bytes) = 0;

  // The console, keyboard and program services.
  virtual void ConsoleDelay(uint16_t ms) = 0;  // 0 returns at once
  virtual bool ConsoleKeyWaiting() = 0;        // the key is not taken
  virtual unsigned char ConsoleReadKey() = 0;  // an extended key gives 0, its code stays waiting
  virtual bool ConsoleHasKeyboard() = 0;       // false when no key can ever come
  virtual void ConsoleClear() = 0;
  virtual void ConsoleCursorTo(int column, int row) = 0;
  virtual void ConsoleWriteCharacter(unsigned char c) = 0;
  virtual void ConsoleWriteLineText(std::string_view text) = 0;
  virtual void ConsoleBreakOff() = 0;

  // Ends the program with exitCode; an end that came back would be a fault.
  [[noreturn]] void EndProgram(int exitCode) {
    EndProgramWith(exitCode);
    std::abort();
  }

 protected:
  virtual void EndProgramWith(int exitCode) = 0;  // does not return
};

}  // namespace adscreen

// The PC services the advert calls. The program links the terminal adapter
// (terminal_adapter.cpp); the unit tests link a recording one instead, so the
// fades and both paths run the same code against either.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "palette_table.h"

namespace adscreen {

// BIOS video service 0Fh: the current video mode (AL).
uint8_t BiosVideoMode();

// BIOS video services AX = 1017h and 1012h with BX = 0, CX = 256: read or set
// all 256 DAC registers in one call.
void BiosReadDacBlock(PaletteTable& table);
void BiosWriteDacBlock(const PaletteTable& table);

// Copies bytes to colour text memory at B800h:0000.
void CopyToTextMemory(std::span<const uint8_t> bytes);

// The console, keyboard and program services.
void ConsoleDelay(uint16_t ms);  // 0 returns at once
bool ConsoleKeyWaiting();        // the key is not taken
unsigned char ConsoleReadKey();  // an extended key gives 0, its code stays waiting
bool ConsoleHasKeyboard();       // false when no key can ever come
void ConsoleClear();
void ConsoleCursorTo(int column, int row);
void ConsoleWriteCharacter(unsigned char c);
void ConsoleWriteLineText(std::string_view text);
void ConsoleBreakOff();
[[noreturn]] void EndProgram(int exitCode);

}  // namespace adscreen

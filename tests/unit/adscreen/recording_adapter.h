// A PC that records what the advert asks of it: palette writes, delays, key
// questions and console output, in order. Keys arrive after a chosen number
// of palette writes, so a test can press one at any point of a fade.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "palette_table.h"
#include "pc_services.h"

namespace adscreen_test {

struct Event {
  enum Kind {
    kReadPalette,
    kWritePalette,
    kDelay,
    kKeyQuestion,
    kReadKey,
    kCopyText,
    kClear,
    kCursorTo,
    kWriteChar,
    kWriteLine,
    kBreakOff,
    kEnd
  };
  Kind kind;
  int value = 0;  // delay ms, key read, character, column*100+row, exit code, key answer
  std::string text;
};

struct TypedKey {
  int afterWrites;  // how many palette writes happen before it is there
  unsigned char code;
  int afterQuestions = 0;  // and how many key questions
};

// Thrown by EndProgram, so a test sees the program end.
struct ProgramEnded {
  int exitCode;
};

class RecordingPc final : public adscreen::PcServices {
 public:
  uint8_t videoMode = 3;
  adscreen::PaletteTable dac{};  // what the DAC holds now
  std::vector<adscreen::PaletteTable> writes;
  std::vector<Event> events;
  std::vector<TypedKey> keys;  // in typing order
  bool keyboard = true;
  int readsDone = 0;
  int questions = 0;  // key questions asked so far
  int dacReads = 0;

  uint8_t BiosVideoMode() override { return videoMode; }
  void BiosReadDacBlock(adscreen::PaletteTable& table) override;
  void BiosWriteDacBlock(const adscreen::PaletteTable& table) override;
  void CopyToTextMemory(std::span<const uint8_t> bytes) override;
  void ConsoleDelay(uint16_t ms) override;
  bool ConsoleKeyWaiting() override;
  unsigned char ConsoleReadKey() override;
  bool ConsoleHasKeyboard() override { return keyboard; }
  void ConsoleClear() override;
  void ConsoleCursorTo(int column, int row) override;
  void ConsoleWriteCharacter(unsigned char c) override;
  void ConsoleWriteLineText(std::string_view text) override;
  void ConsoleBreakOff() override;

 protected:
  void EndProgramWith(int exitCode) override;  // throws ProgramEnded

 private:
  void Record(Event::Kind kind, int value = 0, std::string text = {});
  int KeysThere() const;  // typed so far and not yet read
};

// The events as a short trace: P read palette, W write palette, D<ms> delay,
// ?y / ?n key question and answer, K<code> key read, C copy to text memory,
// X clear, G<col>,<row> cursor, L"<text>" line, c one character written,
// B break handling off, E<code> end. Runs of characters show as c*<count>.
std::string Trace(const RecordingPc& pc);

// The trace of n repeats of piece.
std::string Repeat(const std::string& piece, int n);

}  // namespace adscreen_test

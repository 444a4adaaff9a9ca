#include "recording_adapter.h"

#include <stdexcept>

#include "pc_services.h"

namespace adscreen_test {

RecordingPc& Pc() {
  static RecordingPc pc;
  return pc;
}

void ResetPc() { Pc() = RecordingPc{}; }

namespace {

void Record(Event::Kind kind, int value = 0, std::string text = {}) {
  Pc().events.push_back({kind, value, std::move(text)});
}

// Keys typed so far and not yet read.
int KeysThere() {
  RecordingPc& pc = Pc();
  int typed = 0;
  for (const TypedKey& k : pc.keys) {
    if (k.afterWrites <= static_cast<int>(pc.writes.size()) && k.afterQuestions <= pc.questions) ++typed;
  }
  return typed - pc.readsDone;
}

}  // namespace

std::string Trace() {
  std::string t;
  int chars = 0;
  // Appends piece by piece: GCC 12 warns falsely about "literal" + string.
  auto add = [&](const char* tag, const std::string& value = {}) { t.append(tag).append(value).append(" "); };
  auto number = [](int v) { return std::to_string(v); };
  auto flushChars = [&] {
    if (chars > 0) add("c*", number(chars));
    chars = 0;
  };
  for (const Event& e : Pc().events) {
    if (e.kind == Event::kWriteChar) {
      ++chars;
      continue;
    }
    flushChars();
    switch (e.kind) {
      case Event::kReadPalette: add("P"); break;
      case Event::kWritePalette: add("W"); break;
      case Event::kDelay: add("D", number(e.value)); break;
      case Event::kKeyQuestion: add(e.value ? "?y" : "?n"); break;
      case Event::kReadKey: add("K", number(e.value)); break;
      case Event::kCopyText: add("C"); break;
      case Event::kClear: add("X"); break;
      case Event::kCursorTo: add("G", number(e.value / 100).append(",").append(number(e.value % 100))); break;
      case Event::kWriteLine: add("L\"", std::string(e.text).append("\"")); break;
      case Event::kBreakOff: add("B"); break;
      case Event::kEnd: add("E", number(e.value)); break;
      case Event::kWriteChar: break;
    }
  }
  flushChars();
  return t;
}

std::string Repeat(const std::string& piece, int n) {
  std::string t;
  for (int i = 0; i < n; ++i) t += piece;
  return t;
}

}  // namespace adscreen_test

namespace adscreen {

using adscreen_test::Event;
using adscreen_test::Pc;

uint8_t BiosVideoMode() { return Pc().videoMode; }

void BiosReadDacBlock(PaletteTable& table) {
  ++Pc().dacReads;
  adscreen_test::Record(Event::kReadPalette);
  table = Pc().dac;
}

void BiosWriteDacBlock(const PaletteTable& table) {
  Pc().dac = table;
  Pc().writes.push_back(table);
  adscreen_test::Record(Event::kWritePalette, static_cast<int>(Pc().writes.size()));
}

void CopyToTextMemory(std::span<const uint8_t> bytes) {
  adscreen_test::Record(Event::kCopyText, static_cast<int>(bytes.size()));
}

void ConsoleDelay(uint16_t ms) { adscreen_test::Record(Event::kDelay, ms); }

bool ConsoleKeyWaiting() {
  // A wait that no typed key can end would never finish.
  if (Pc().events.size() > 100000) throw std::runtime_error("the advert waits for a key that never comes");
  bool waiting = adscreen_test::KeysThere() > 0;
  ++Pc().questions;
  adscreen_test::Record(Event::kKeyQuestion, waiting);
  return waiting;
}

unsigned char ConsoleReadKey() {
  adscreen_test::RecordingPc& pc = Pc();
  unsigned char code = 0;
  if (adscreen_test::KeysThere() > 0) code = pc.keys[static_cast<size_t>(pc.readsDone++)].code;
  adscreen_test::Record(Event::kReadKey, code);
  return code;
}

bool ConsoleHasKeyboard() { return Pc().keyboard; }

void ConsoleClear() { adscreen_test::Record(Event::kClear); }

void ConsoleCursorTo(int column, int row) { adscreen_test::Record(Event::kCursorTo, column * 100 + row); }

void ConsoleWriteCharacter(unsigned char c) { adscreen_test::Record(Event::kWriteChar, c); }

void ConsoleWriteLineText(std::string_view text) { adscreen_test::Record(Event::kWriteLine, 0, std::string(text)); }

void ConsoleBreakOff() { adscreen_test::Record(Event::kBreakOff); }

void EndProgram(int exitCode) {
  adscreen_test::Record(Event::kEnd, exitCode);
  throw adscreen_test::ProgramEnded{exitCode};
}

}  // namespace adscreen

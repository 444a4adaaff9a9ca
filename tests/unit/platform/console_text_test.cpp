#include <gtest/gtest.h>

#include "platform/console.h"

namespace {

using platform::CursorModel;

std::string Shown(std::string_view text, bool wholeText, CursorModel* cursorOut = nullptr) {
  CursorModel cursor;
  std::string out;
  platform::TranslateConsoleText(text, wholeText, cursor, out);
  if (cursorOut != nullptr) *cursorOut = cursor;
  return out;
}

TEST(ConsoleText, ControlBytesNeverReachTheTerminal) {
  struct Case {
    std::string text;
    const char* shown;
  };
  const Case cases[] = {
      {"\x1b[2J", "\xe2\x86\x90[2J"},  // ESC shows as its arrow glyph
      {std::string("a\0b", 3), "a b"},
      {"\x01\x09\x0c\x1a", "\xe2\x98\xba\xe2\x97\x8b\xe2\x99\x80\xe2\x86\x92"},
      {"\x7f", "\xe2\x8c\x82"},
      {"\x9b"
       "31m",
       "\xc2\xa2"
       "31m"},  // a lone C1 CSI byte is the glyph of 155
      {"\xc2\x9b"
       "31m",
       "\xe2\x94\xac\xc2\xa2"
       "31m"},  // C1 CSI as UTF-8 is refused too
  };
  for (const Case& c : cases) EXPECT_EQ(Shown(c.text, true), c.shown);
}

TEST(ConsoleText, ValidUtf8PassesOnlyInAWholeText) {
  EXPECT_EQ(Shown("caf\xc3\xa9.txt", true), "caf\xc3\xa9.txt");
  EXPECT_EQ(Shown("\xe2\x82\xac", true), "\xe2\x82\xac");
  // Single bytes are code page 437: 0xC3 is a box-drawing glyph.
  EXPECT_EQ(Shown("\xc3", false), "\xe2\x94\x9c");
  // Invalid UTF-8 shows each byte's glyph.
  EXPECT_EQ(Shown("\xc3(", true), "\xe2\x94\x9c(");
  EXPECT_EQ(Shown("\xed\xa0\x80", true), "\xcf\x86\xc3\xa1\xc3\x87");  // a surrogate is no text
}

TEST(ConsoleText, CursorModelFollowsTheText) {
  CursorModel c;
  EXPECT_EQ(Shown("abc\r\nde", true, &c), "abc\r\nde");
  EXPECT_EQ(c.column, 3);
  EXPECT_EQ(c.row, 2);
  EXPECT_EQ(Shown("abc\b\bx", true, &c), "abc\b\bx");
  EXPECT_EQ(c.column, 3);
  EXPECT_EQ(Shown("\xc3\xa9\xc3\xa9", true, &c), "\xc3\xa9\xc3\xa9");
  EXPECT_EQ(c.column, 3);  // one column a character, not a byte
  Shown(std::string(80, 'x') + "y", true, &c);
  EXPECT_EQ(c.row, 2);
  EXPECT_EQ(c.column, 2);
  Shown(std::string(80, 'x') + "\r\n", true, &c);
  EXPECT_EQ(c.row, 2);  // a full row then CR LF: the pending wrap makes no blank line
  EXPECT_EQ(c.column, 1);
}

TEST(ConsoleText, WithoutTerminalCarriageReturnsAndBellsAreDropped) {
  CursorModel cursor;
  cursor.terminal = false;
  std::string out;
  platform::TranslateConsoleText(
      "a\r\n\x07"
      "b",
      true, cursor, out);
  EXPECT_EQ(out, "a\nb");
}

TEST(ConsoleText, CursorMovesAreRelativeUntilTheScreenIsCleared) {
  CursorModel cursor;
  cursor.column = 30;
  cursor.row = 3;
  std::string out;
  platform::TranslateCursorMove(12, 2, cursor, out);
  EXPECT_EQ(out, "\x1b[1A\x1b[12G");
  out.clear();
  platform::TranslateCursorMove(5, 2, cursor, out);
  EXPECT_EQ(out, "\x1b[5G");
  cursor.absolute = true;
  out.clear();
  platform::TranslateCursorMove(1, 24, cursor, out);
  EXPECT_EQ(out, "\x1b[24;1H");
}

}  // namespace

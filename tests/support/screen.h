// The pty harness's screen model: what an xterm-like terminal shows after a
// program's output bytes, cell by cell, so tests read the screen a user sees.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace testkit {

struct Color {
  enum class Kind : std::uint8_t { Default, Indexed, Rgb };
  Kind kind = Kind::Default;
  std::uint8_t index = 0;  // 0-7 normal, 8-15 bright, up to 255 for 38;5;n
  std::uint8_t r = 0, g = 0, b = 0;

  static Color indexed(int n) { return {Kind::Indexed, static_cast<std::uint8_t>(n), 0, 0, 0}; }
  static Color rgb(int r, int g, int b) {
    return {Kind::Rgb, 0, static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
            static_cast<std::uint8_t>(b)};
  }
  bool operator==(const Color&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Color& c);

struct Attr {
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  Color fg;
  Color bg;
  bool operator==(const Attr&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Attr& a);

struct Cell {
  std::string glyph = " ";  // one UTF-8 code point
  Attr attr;
};

// Interprets the bytes a program writes to its terminal, like xterm would for
// the subset these programs use: UTF-8 text (one cell per code point), CR, LF
// (line feed only, the pty's ONLCR supplies the CR), BS, TAB, BEL (ignored),
// deferred autowrap at the last column, scrolling at the bottom row, CSI
// A B C D E F G H f d J K m s u, ESC 7 / ESC 8, ESC c. Private modes (CSI ?...),
// other CSI finals, charset designations and OSC/DCS strings are skipped.
// Erasing and scrolling fill with the current background colour, as xterm does.
// Sequences may be split across feed() calls.
class Screen {
 public:
  Screen(int rows = 25, int cols = 80);

  void feed(std::string_view bytes);

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  // Rows and columns are 1-based, like the terminal's own addressing.
  std::string rowText(int row) const;  // trailing blanks trimmed
  std::string text() const;            // every row, joined with '\n'
  int cursorRow() const { return row_ + 1; }
  int cursorCol() const { return col_ + 1; }
  const Cell& cell(int row, int col) const;
  const Attr& currentAttr() const { return attr_; }

 private:
  // OscStart and LinuxPalette: the Linux console's ESC ] P n rrggbb and
  // ESC ] R, which have no terminator.
  enum class State { Ground, Escape, EscapeSkipOne, Csi, String, OscStart, LinuxPalette };

  void feedByte(unsigned char b);
  void groundByte(unsigned char b);
  void escapeByte(unsigned char b);
  void csiByte(unsigned char b);
  void stringByte(unsigned char b);
  void oscStartByte(unsigned char b);
  void linuxPaletteByte(unsigned char b);
  void utf8Byte(unsigned char b);
  void flushBadUtf8();

  void control(unsigned char b);
  void put(std::string glyph);
  void lineFeed();
  void scrollUp();
  void dispatchCsi(char final);
  void sgr();
  void eraseDisplay(int mode);
  void eraseLine(int mode);
  void eraseCells(int row, int from, int to);
  int param(std::size_t i, int dflt) const;
  void moveTo(int row, int col);
  void reset();

  Cell blank() const;
  Cell& at(int row, int col) {
    return lines_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
  }

  int rows_, cols_;
  std::vector<std::vector<Cell>> lines_;  // one per row, so scrolling moves rows, not cells
  int row_ = 0, col_ = 0;
  bool wrapPending_ = false;
  Attr attr_;
  int savedRow_ = 0, savedCol_ = 0;
  Attr savedAttr_;

  State state_ = State::Ground;
  std::string csiParams_;
  bool csiPrivate_ = false;
  bool csiIntermediate_ = false;
  std::vector<int> params_;
  std::string utf8_;
  int utf8Need_ = 0;
  int paletteDigits_ = 0;
};

}  // namespace testkit

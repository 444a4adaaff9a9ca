// The advert's picture, kept as text art: the characters as code-page-437
// glyphs written in UTF-8, and beside them a colour map with one key a cell.
// Both are turned into the 4000 screen bytes at compile time; a short line
// ends in blanks (0Fh). Edit either picture and the build checks the result.
#include "advert_image.h"

#include <string_view>

#include "platform/cp437.h"

namespace adscreen {
namespace {

constexpr std::string_view kArt = R"(
   ╔══╗ ╦  ╦ ╔══╗ ╦  ╦ ╔══╗ ╦ ╦══╗ ╔══╕   ┌─┐  ┌─┐  ┌──┐
   ║  ║ ║  ║ ╠══╣ ╚╗╔╝ ╚══╗ ║ ║  ║ ╠═     ├─┴┐ ├─┴┐ └──┐    (207) 555-0142
   ╚══╬ ╚══╝ ╩  ╩  ╩╩  ╚══╝ ╩ ╩══╝ ╚══╛   └──┘ └──┘ └──┘
             ┌─┐ ┌─┐ ┌┬┐ ┌─┐   ┬ ┌┐┌   ┌─┐ ┌┐┌ ┬─┐   ┌┬┐ ┬─┐ ┬ ┬
             │   │ │ │││ ├┤    │ │││   ├─┤ │││ │ │    │  ├┬┘ └┬┘
             └─┘ └─┘ ┴ ┴ └─┘   ┴ ┘└┘   ┴ ┴ ┘└┘ ┴─┘    ┴  ┴└─  ┴
        ┌─┐ ┬ ┬ ┬─┐   ┌┬┐ ┌─┐ ┌─┐ ┌─┐ ┌─┐ ┌─┐ ┌─┐   ┌┐  ┌─┐ ┌─┐ ┌─┐ ┌─┐
        │ │ │ │ ├┬┘   │││ ├┤  └─┐ └─┐ ├─┤ │ ┬ ├┤    ├┴┐ ├─┤ └─┐ ├┤  └─┐
        └─┘ └─┘ ┴└─   ┴ ┴ └─┘ └─┘ └─┘ ┴ ┴ └─┘ └─┘   └─┘ ┴ ┴ └─┘ └─┘ └─┘
  ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀        Ahoy, all you callers!
     CH  2  Computers & Software    POWER   Please post many interesting and
     CH  3  Door Games               (■)    informative messages every call!
     CH  4  General Chat            SONAR      ██████████████████████████
     CH  5  Night Owl Chat          1 2 3      ██     QUAYSIDE BBS     ██
     CH  6  Wharf Rat Chat          4 5 6      ██  Portland, Maine's   ██
     CH  7  Politics & Debate       7 8 9      ██   favorite on-line   ██
     CH  8  Entertainment           ▼ 0 ▲      ██   bulletin board!    ██
     CH  9  Food & Cooking           ↑ ↓       ██    (207) 555-0142    ██
     CH 10  Travel                   VOL       ██  SysOp: Ned Halyard  ██
     CH 11  Sports                             ██████████████████████████
  ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀
     ▀▀▀▀                         ▀▀▀▀      Visit our huge shareware library!
        Screen modified by Petra Keel       Play our door game HARBOR RAIDERS
)";

// One key a cell, on the same rows and columns as the art.
constexpr std::string_view kColours = R"(
nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn
nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnyyyyyyyyyyyyyy
nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn
ggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
ggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
ggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
ggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
ggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
ggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg
..ccccccccccccccccccccccccccccccccccccccc........yyyyyyyyyyyyyyyyyyyyyy
..ccttttttttttttttttttttttttttttttccrrrrr.mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm
..ccttttttttttttttttttttttttttttttccccccc.mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm
..ccttttttttttttttttttttttttttttttccccccc......XXxxXXxxXXxxXXxxXXxxXXxxXX
..ccttttttttttttttttttttttttttttttcckkkkk......xxyyyyyyyyyyyyyyyyyyyyyyxx
..ccttttttttttttttttttttttttttttttcckkkkk......XXbbbbbbbbbbbbbbbbbbbbbbXX
..ccttttttttttttttttttttttttttttttcckkkkk......xxbbbbbbbbbbbbbbbbbbbbbbxx
..ccttttttttttttttttttttttttttttttcckkkkk......XXbbbbbbbbbbbbbbbbbbbbbbXX
..ccttttttttttttttttttttttttttttttcckkkkk......xxllllllllllllllllllllllxx
..ccttttttttttttttttttttttttttttttccccccc......XXnnnnnnnnnnnnnnnnnnnnnnXX
..ccttttttttttttttttttttttttttttttccccccc......xxXXxxXXxxXXxxXXxxXXxxXXxx
..ccccccccccccccccccccccccccccccccccccccc
.....ffff.........................ffff...yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy
......bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb......ddddddddddddddddddddddddddddddddd
)";

constexpr uint8_t AttributeOf(char key) {
  switch (key) {
    case '.':
    case ' ': return 0x0F;  // blank, white on black
    case 'n': return 0x0B;  // the board's name, the operator: light cyan
    case 'y': return 0x0E;  // telephone, greeting, sign title, shareware: yellow
    case 'g': return 0x0A;  // the slogan: light green
    case 'l': return 0x0A;  // the sign's telephone number: light green
    case 'm': return 0x0D;  // the appeal: light magenta
    case 'b': return 0x09;  // the town, the phrase, the credit: light blue
    case 'd': return 0x82;  // the door game: green, blinking
    case 'c': return 0x60;  // cabinet and its labels: black on brown
    case 'f': return 0x06;  // the feet: brown on black
    case 't': return 0x1C;  // the screen's channels: light red on blue
    case 'k': return 0x07;  // keypad and arrows: light grey
    case 'r': return 0x04;  // the power label: red
    case 'X': return 0xC3;  // the sign's blinking frame, one way round ...
    case 'x': return 0xB4;  // ... and the other, chequered
    default: throw "a colour key without an attribute";
  }
}

// The code-page-437 byte of the UTF-8 glyph at text[at]; at moves past it.
constexpr uint8_t Cp437At(std::string_view text, size_t& at) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint32_t cp = byte(at);
  size_t length = cp < 0x80 ? 1 : cp < 0xE0 ? 2 : cp < 0xF0 ? 3 : 4;
  if (length > 1) cp &= 0x3Fu >> (length - 1);
  for (size_t i = 1; i < length; ++i) cp = (cp << 6) | (byte(at + i) & 0x3Fu);
  at += length;
  if (cp >= 0x20 && cp < 0x7F) return static_cast<uint8_t>(cp);
  for (int code = 1; code < 256; ++code) {
    if ((code < 0x20 || code >= 0x7F) && platform::kCp437CodePoints[code] == cp)
      return static_cast<uint8_t>(code);
  }
  throw "a glyph that code page 437 does not have";
}

constexpr ScreenImage BuildImage() {
  ScreenImage image{};
  for (size_t cell = 0; cell < image.size() / 2; ++cell) {
    image[cell * 2] = ' ';
    image[cell * 2 + 1] = AttributeOf('.');
  }
  size_t at = 1;  // past the newline that opens the art
  for (int row = 0; at < kArt.size(); ++row, ++at) {
    if (row >= kImageRows) throw "more than 25 rows of art";
    for (int column = 0; kArt[at] != '\n'; ++column) {
      if (column >= kImageColumns) throw "an art row wider than 80 cells";
      image[static_cast<size_t>(row * kImageColumns + column) * 2] = Cp437At(kArt, at);
    }
  }
  at = 1;
  for (int row = 0; at < kColours.size(); ++row, ++at) {
    if (row >= kImageRows) throw "more than 25 rows of colours";
    for (int column = 0; kColours[at] != '\n'; ++column, ++at) {
      if (column >= kImageColumns) throw "a colour row wider than 80 cells";
      image[static_cast<size_t>(row * kImageColumns + column) * 2 + 1] = AttributeOf(kColours[at]);
    }
  }
  return image;
}

// The monochrome path writes the characters through the console, which acts
// on these four codes instead of showing them.
constexpr bool HoldsConsoleControls(const ScreenImage& image) {
  for (size_t i = 0; i < image.size(); i += 2) {
    uint8_t c = image[i];
    if (c == 7 || c == 8 || c == 10 || c == 13) return true;
  }
  return false;
}

constexpr ScreenImage kBuiltImage = BuildImage();
static_assert(!HoldsConsoleControls(kBuiltImage), "the image holds a code the console acts on");

}  // namespace

const ScreenImage AdvertImage = kBuiltImage;

}  // namespace adscreen

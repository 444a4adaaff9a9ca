// The console: the PC's screen as the programs write to it. Output goes to
// standard error, buffered, never to standard output, so a user can silence,
// log or page it; the terminal's features (the cursor model's moves, the bell,
// carriage returns) only where standard error is a terminal. Bytes 7, 8, 10
// and 13 act as bell, backspace, line feed and carriage return; every other
// byte shows its code-page-437 glyph, so nothing taken from a file can reach
// the terminal as a control sequence.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Where the console believes the cursor is. Columns and rows count from 1.
// Rows are relative to where the program started until the screen is
// cleared; after that they are the screen's own rows.
struct CursorModel {
  int width = 80;
  int height = 25;
  int column = 1;  // width + 1 while a wrap is pending, as terminals do
  long row = 1;
  bool absolute = false;  // rows are screen rows (after a clear)
  bool terminal = true;   // the sink is a terminal (else CR and BEL are dropped)
};

// Pure translation of console text to the bytes sent to the sink.
// A whole text (wholeText) may pass runs of valid UTF-8 through as such; a
// single byte written alone always shows its code-page-437 glyph.
void TranslateConsoleText(std::string_view text, bool wholeText, CursorModel& cursor,
                          std::string& out);

// The terminal sequences that put the cursor at column, row of the model.
void TranslateCursorMove(int column, long row, CursorModel& cursor, std::string& out);

void ConsoleStart();       // after TerminalStart
bool ConsoleIsTerminal();  // standard error is a terminal

void ConsoleWrite(std::string_view text);
void ConsoleWriteLine(std::string_view text = {});
void ConsoleWriteChar(unsigned char c);
void ConsoleFlush();

int ConsoleColumn();
long ConsoleRow();
int ConsoleWidth();  // the terminal's columns, as the cursor model counts them
void ConsoleGotoXY(int column, long row);
void ConsoleClearScreen();

// Raw terminal control for the advert's own drawing; never for file data.
void ConsoleWriteRaw(std::string_view bytes);

}  // namespace platform

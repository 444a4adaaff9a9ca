// UNARMTXT: decodes the files embedded in Base64-encoded texts.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decode_body.h"
#include "decoder_options.h"
#include "coderkit/endings.h"
#include "coderkit/file_guards.h"
#include "header_scan.h"
#include "coderkit/lowercase.h"
#include "platform/console.h"
#include "platform/dirsearch.h"
#include "platform/files.h"
#include "platform/out_writer.h"
#include "platform/pathsplit.h"
#include "platform/program_end.h"
#include "coderkit/prompts.h"
#include "coderkit/run_context.h"
#include "text_lines.h"

namespace unarmtxt {
namespace {

using platform::ConsoleWrite;
using platform::ConsoleWriteLine;

constexpr uint8_t kEveryEntry = 63;

DecoderOptions g_options;
platform::TextIn g_text;    // the encoded text being read
platform::OutFile g_out;    // the decoded file being written
std::string g_discardedName;
TextLines g_lines{&g_text, {}, 0};
const MessageSink kConsole{};

[[noreturn]] void End() { platform::ProgramEnd(0); }

void PrintQuoted(std::string_view before, std::string_view name, std::string_view after) {
  ConsoleWrite(before);
  ConsoleWrite(name);
  ConsoleWriteLine(after);
}

void PrintBanner() {
  ConsoleWriteLine();
  ConsoleWriteLine("UNARMTXT -- Internet Base-64 Decoder for DOS");
  ConsoleWriteLine("Program written by Verrill.");
  ConsoleWriteLine();
}

[[noreturn]] void ShowDecoderHelp() {
  for (const char* line : {
           "Command line options:",
           "",
           "UNARMTXT <input file/file mask> [output file] [/M] [/O] [/K] [/L]",
           "",
           "Items in <> are necessary, in [] are optional.",
           "",
           "<Input filename> is the name of the Base64-encoded file you wish to decode.",
           "",
           "Use an optional [output file] if you want to use a filename other than",
           "the one UNARMTXT finds in the Base64-encoded file. (Use with '/K')",
           "",
           "'/M' -- Decode multi-part files, using a <file mask> (instead of an",
           "<input file>), designating what files to decode, using standard DOS wildcard",
           "characters such as '*' and '?'. (To check if files are in correct order,",
           "use the \"DIR\" command.)",
       }) {
    ConsoleWriteLine(line);
  }
  coderkit::PressAnyKey();
  for (const char* line : {
           "",
           "'/O' -- Tells the program to automatically Overwrite any files it needs to,",
           "WITHOUT prompting. ***USE CAREFULLY***",
           "",
           "'/K' -- Do not Keep reading Base64-encoded file after the first file is",
           "decoded. By default, the program will keep reading the encoded file until",
           "all files are decoded from it, unless '/M' or '/L' is selected. Use",
           "this option with an [output filename].",
           "",
           "'/L' -- Use a <file mask> to decode Lots of Base64-encoded files, one at",
           "a time. This option does not work with the '/M' or '/K' options.",
           "",
           "See ARMORDOC.TXT for more information.",
       }) {
    ConsoleWriteLine(line);
  }
  End();
}

[[noreturn]] void ShowMultiPartHelp() {
  for (const char* line : {
           "Can't find any input files. Multiple-file input was selected, so",
           "<input file> should be a generic DOS mask designating what files should",
           "should be used to create output file. Files must also be in the correct",
           "order so that the first file read is the first file of the set.",
           "",
           "Example:",
           "",
           "UNARMTXT TEST*.64 /M",
           "",
           "Will read TEST01.64, then TEST02.64, etc, outputting to filename found in",
           "first file read. (Use \"DIR\" command to test if files are in correct order.)",
       }) {
    ConsoleWriteLine(line);
  }
  End();
}

void ReadCommandLine(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  ParsedCommandLine parsed = ParseDecoderOptions(arguments);
  if (parsed.waitAtExit) platform::SetExitProcedure(coderkit::WaitAtExit);
  if (parsed.showHelp) ShowDecoderHelp();
  g_options = parsed.options;
  coderkit::Run().askBeforeOverwrite = g_options.askBeforeOverwrite;
}

// The next embedded file's name; the run ends here when there is none.
std::string ScanHeader() {
  HeaderScanResult found = HeaderScan(g_lines, g_options.keepReading, kConsole);
  if (found.outcome == HeaderScanResult::Outcome::ReadError) coderkit::CloseFilesAndHalt();
  if (found.outcome == HeaderScanResult::Outcome::NoName) {
    g_lines.Close();
    End();
  }
  return found.name;
}

// Name from the header unless the command line fixed one; the scan runs
// either way, since it is what moves the text to its data.
void TakeOutputName() {
  if (g_options.outputName.empty()) {
    g_options.outputName = ScanHeader();
  } else {
    g_discardedName = ScanHeader();
  }
}

void DecodeOrHalt() {
  // The line that names the file shows before the long part of the work.
  platform::ConsoleFlush();
  uint8_t result;
  {
    // Written by a thread of its own while the next lines are decoded.
    platform::OutWriter writer(g_out);
    result = DecodeBody(g_lines, writer, kConsole);
    writer.Finish();
  }
  if (result == kFailure) coderkit::CloseFilesAndHalt();
}

// The data only counts as written once the close has gone through.
void CloseOutputOrHalt() {
  if (int code = g_out.Close()) {
    ReportWriteError(code, kConsole);
    coderkit::CloseFilesAndHalt();
  }
}

void CreateOutputOrEnd(std::string_view failureText) {
  coderkit::GuardOutputFile(g_options.outputName);
  if (g_out.Create(g_options.outputName) != 0) {
    PrintQuoted(failureText, g_options.outputName, "\".");
    g_lines.Close();
    End();
  }
}

std::string InDirectory(const platform::PathPieces& mask, const platform::DirEntry& match) {
  return coderkit::LowerCaseText(mask.directory + match.name);
}

[[noreturn]] void RunSingleText() {
  if (g_lines.Open(g_options.inputName) != 0) {
    ConsoleWriteLine("Error opening input file.");
    End();
  }
  for (;;) {
    TakeOutputName();
    CreateOutputOrEnd("Error creating output file: \"");
    PrintQuoted("Creating file: \"", g_options.outputName, "\"...");
    DecodeOrHalt();
    if (!g_options.keepReading) break;
    CloseOutputOrHalt();
    g_options.outputName.clear();
  }
  CloseOutputOrHalt();
  ConsoleWriteLine("Processing complete.");
  coderkit::CloseFilesAndHalt();
}

[[noreturn]] void RunLotsOfFiles() {
  const platform::PathPieces pieces = platform::SplitPath(g_options.inputName);
  const std::string mask = pieces.directory + pieces.name + pieces.extension;
  platform::DirSearch search;
  platform::DirEntry match;
  int found = platform::FindFirst(search, mask, kEveryEntry, match);
  while (found == 0 && (match.name == "." || match.name == "..")) {
    found = platform::FindNext(search, match);
  }
  if (found != 0) {
    ConsoleWriteLine("No more files found to fit search pattern.");
    coderkit::PrintClosingBlock();
    End();
  }
  bool ranOut = false;
  while (!ranOut) {
    g_options.inputName = InDirectory(pieces, match);
    coderkit::RefuseSpecialFile(match.attribute, g_options.inputName);
    g_options.outputName.clear();
    ranOut = platform::FindNext(search, match) != 0;
    if (g_lines.Open(g_options.inputName) != 0) {
      ConsoleWriteLine("Error opening input file.");
      End();
    }
    g_options.outputName = ScanHeader();
    CreateOutputOrEnd("Error creating output file: \"");
    PrintQuoted("Creating file: \"", g_options.outputName, "\"...");
    DecodeOrHalt();
    g_lines.Close();
    CloseOutputOrHalt();
  }
  ConsoleWriteLine("No more files found matching search pattern.");
  ConsoleWriteLine("Processing complete.");
  End();
}

[[noreturn]] void RunMultiPart() {
  const platform::PathPieces pieces = platform::SplitPath(g_options.inputName);
  platform::DirSearch search;
  platform::DirEntry match;
  if (platform::FindFirst(search, g_options.inputName, kEveryEntry, match) != 0) {
    ShowMultiPartHelp();
  }
  g_options.inputName = InDirectory(pieces, match);
  coderkit::RefuseSpecialFile(match.attribute, g_options.inputName);
  if (g_lines.Open(g_options.inputName) != 0) {
    PrintQuoted("Error opening file: \"", g_options.inputName, "\".");
    End();
  }
  TakeOutputName();
  CreateOutputOrEnd("Error opening output file: \"");
  PrintQuoted("Writing to \"", g_options.outputName, "\"...");
  for (;;) {
    PrintQuoted("Reading/processing: \"", g_options.inputName, "\"...");
    DecodeOrHalt();
    const bool setDone = platform::FindNext(search, match) != 0;
    g_lines.Close();
    if (setDone) break;
    g_options.inputName = InDirectory(pieces, match);
    coderkit::RefuseSpecialFile(match.attribute, g_options.inputName);
    if (g_lines.Open(g_options.inputName) != 0) {
      PrintQuoted("Error opening: \"", g_options.inputName, "\".");
      g_out.Close();
      End();
    }
    g_discardedName = ScanHeader();
  }
  CloseOutputOrHalt();
  coderkit::PrintClosingBlock();
  End();
}

}  // namespace
}  // namespace unarmtxt

int main(int argc, char** argv) {
  using namespace unarmtxt;
  platform::PlatformStart();
  coderkit::Run().coder = coderkit::Coder::Decoder;
  coderkit::Run().input = &g_text.Raw();
  coderkit::Run().output = &g_out;
  PrintBanner();
  ReadCommandLine(argc, argv);
  if (g_options.lotsOfFiles && g_options.multiPart) {
    ConsoleWriteLine("The '/L' and '/M' options cannot be used together.");
    End();
  }
  // An output name counts only in single-file mode, and with /M and /K.
  if (g_options.lotsOfFiles || g_options.keepReading) g_options.outputName.clear();
  if (g_options.lotsOfFiles) g_options.keepReading = false;
  coderkit::Run().lotsOfFiles = g_options.lotsOfFiles;
  if (g_options.multiPart) RunMultiPart();
  if (g_options.lotsOfFiles) RunLotsOfFiles();
  platform::DirSearch search;
  platform::DirEntry match;
  if (platform::FindFirst(search, g_options.inputName, kEveryEntry, match) != 0) {
    ConsoleWriteLine("File not found.");
    End();
  }
  coderkit::RefuseSpecialFile(match.attribute);
  RunSingleText();
}

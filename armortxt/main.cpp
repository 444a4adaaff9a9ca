// ARMORTXT: turns any file into Base64 text files that survive mail and
// bulletin boards, whole or cut into a numbered set.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "coderkit/command_words.h"
#include "coderkit/contact.h"
#include "encoded_writer.h"
#include "encoder_options.h"
#include "coderkit/endings.h"
#include "coderkit/file_guards.h"
#include "output_names.h"
#include "platform/console.h"
#include "platform/dirsearch.h"
#include "platform/files.h"
#include "platform/fsnames.h"
#include "platform/out_writer.h"
#include "platform/read_ahead.h"
#include "platform/program_end.h"
#include "platform/sysdate.h"
#include "coderkit/prompts.h"
#include "coderkit/exit_status.h"
#include "coderkit/run_context.h"

namespace armortxt {
namespace {

// The one way out of the run: the program end, which nothing re-enters and
// which a requested stop gives its own status.
[[noreturn]] void End(int exitCode) { platform::ProgramEnd(exitCode); }

[[noreturn]] void CloseInputAndEnd(const coderkit::RunContext& run, int exitCode) {
  coderkit::CloseInput(run);
  End(exitCode);
}

[[noreturn]] void CloseFilesAndHalt(const coderkit::RunContext& run, int exitCode) {
  coderkit::CloseFilesForHalt(run);
  End(exitCode);
}

using coderkit::kExitDone;
using coderkit::kExitFailed;
using coderkit::kExitUnusable;

using platform::ConsoleWrite;
using platform::ConsoleWriteLine;

struct EncoderRun {
  EncoderSettings settings;
  platform::PathPieces pieces;
  platform::InFile input;
  std::optional<platform::ReadAhead> reader;  // the input's bytes for the engine, once it is open
  platform::OutFile output;
  platform::OutWriter writer{{.buffers = 3}};  // for every output file of the run
  uint64_t partCount = 0;
  coderkit::RunContext context{coderkit::Coder::Encoder, true, false, &input, &output};
};

void PrintBanner() {
  ConsoleWriteLine();
  ConsoleWriteLine("ARMORTXT -- Internet Base-64 Encoder for DOS");
  ConsoleWriteLine("Program written by Verrill.");
  ConsoleWriteLine();
}

// Asked for, the help screen is what the run was for; shown for a command
// line that cannot be used, it is a refusal.
[[noreturn]] void ShowEncoderHelp(int exitCode) {
  for (const char* line : {"Command line: ",
                           "ARMORTXT <input file> [output file] [/M<kilobytes>] [/O] [/P]",
                           "         [/B<boundary>] [/H<header>]",
                           "",
                           "Items in <> are necessary, in [] are optional.",
                           "",
                           "<Input file> is the file you wish to encode. If you optionally",
                           "add an [output filename] after it, the program will attempt to use that",
                           "filename instead of the default \".64\" filename.",
                           "",
                           "Use the '/M' switch if you want multiple files outputted.",
                           "The number that comes after tells the program how many KILOBYTES of",
                           "encoded data to put into each file. (1 kilobyte = 1024 bytes)",
                           "",
                           "Use the '/O' switch to let the program overwrite any files it needs",
                           "to, without prompting for an answer. ***USE CAREFULLY***"}) {
    ConsoleWriteLine(line);
  }
  if (coderkit::PressAnyKey() == coderkit::PromptOutcome::Stopped) End(kExitUnusable);
  for (const char* line : {"",
                           "The '/P' option turns on a percentage meter.",
                           "",
                           "The '/B' option will let you define your own boundary/border string.",
                           "Print it directly after the 'B'. No spaces allowed!",
                           "",
                           "The '/H' option lets you define your own header string(s). See",
                           "ARMORDOC.TXT on how to use this.",
                           "",
                           "---",
                           "",
                           "This program requires a 386 (or above) computer!",
                           "",
                           "See ARMORDOC.TXT for more information."}) {
    ConsoleWriteLine(line);
  }
  ConsoleWrite("Bugs? Write me: ");
  ConsoleWriteLine(coderkit::kContactEmail);
  ConsoleWrite("My homepage: ");
  ConsoleWriteLine(coderkit::kContactWeb);
  End(exitCode);
}

// Arguments are taken whole: the 255-character cut is for switches only.
ParsedCommandLine ReadCommandLine(int argc, char** argv) {
  ParsedCommandLine parsed =
      ParseEncoderOptions(std::vector<std::string>(argv + 1, argv + argc), platform::IsRootDirectory);
  // One line, without the banner, so a script can read it.
  if (parsed.request == coderkit::CommandRequest::Version) {
    coderkit::PrintVersionLine("armortxt");
    End(kExitDone);
  }
  return parsed;
}

EncoderSettings TakeCommandLine(const ParsedCommandLine& parsed) {
  switch (parsed.request) {
    case coderkit::CommandRequest::Run:
    case coderkit::CommandRequest::Version:
      break;
    case coderkit::CommandRequest::Help:
      ShowEncoderHelp(kExitDone);
    case coderkit::CommandRequest::TooManyNames:
      for (const std::string& line : coderkit::TooManyNamesLines(parsed.extraNames)) {
        ConsoleWriteLine(line);
      }
      End(kExitUnusable);
  }
  // /W counts from where it stands: an ending caused by an earlier argument comes without it.
  if (parsed.settings.waitAtExit) platform::SetExitProcedure(coderkit::WaitAtExit);
  switch (parsed.outcome) {
    case ParseOutcome::Run:
      break;
    case ParseOutcome::Help:
      ShowEncoderHelp(kExitUnusable);
    case ParseOutcome::BelowMinimum:
      ConsoleWriteLine("There is a minimum number of kilobytes per text file when outputting");
      ConsoleWriteLine("to multiple files. The number of KB must be over 5!");
      End(kExitUnusable);
    case ParseOutcome::AboveMaximum:
      ConsoleWriteLine("There is a maximum number of kilobytes per text file when outputting");
      ConsoleWriteLine("to multiple files. The number of KB must not be over 65535!");
      End(kExitUnusable);
  }
  return parsed.settings;
}

void OpenInputFile(EncoderRun& run) {
  platform::DirSearch search;
  platform::DirEntry found;
  if (platform::FindFirst(search, run.settings.inputAsTyped, 63, found) != 0) {
    ConsoleWriteLine("File not found.");
    End(kExitFailed);
  }
  // The name as typed is what is opened, its own spelling first; what was
  // opened is what is judged. A name that cannot be opened (a mask) is
  // judged by what the search found, as before any open.
  const int failure = run.input.Open(run.settings.inputAsTyped);
  const uint8_t attribute = failure == 0 ? run.input.Attribute() : found.attribute;
  if (coderkit::RefuseSpecialFile(run.context, attribute) == coderkit::Verdict::Refused) {
    CloseInputAndEnd(run.context, kExitFailed);
  }
  if (failure != 0) {
    ConsoleWriteLine("Error opening input file.");
    End(kExitFailed);
  }
  run.reader.emplace(run.input, platform::ReadAhead::Options{.unit = kBytesPerLine});
}

void CountParts(EncoderRun& run) {
  uint64_t size = run.input.Size();
  run.partCount = CountPartsNeeded(size, run.settings.linesPerPart);
  if (run.partCount <= kMostParts) return;
  ConsoleWriteLine("Number of output files required for a file of " + std::to_string(size) + " bytes");
  ConsoleWriteLine("with " + std::to_string(run.settings.linesPerPart) + " lines in each file: " +
                   std::to_string(run.partCount));
  ConsoleWriteLine();
  ConsoleWriteLine("Number of output files cannot exceed 99!");
  ConsoleWriteLine();
  ConsoleWriteLine("Either raise number of lines in each file, or do not encode");
  ConsoleWriteLine("using chunking.");
  CloseInputAndEnd(run.context, kExitUnusable);
}

// Whether the name finds the file being encoded, by whatever case or path.
bool NamesTheInput(const EncoderRun& run, const std::string& name) {
  platform::FileId id, input;
  return platform::FileIdOfName(name, id) &&
         platform::FileIdOfOpen(run.input.Descriptor(), input) && id == input;
}

void CreateOutputFile(EncoderRun& run, const std::string& name) {
  // Standard output ("-") replaces no file: there is nothing to guard.
  const bool standard = run.settings.toStandardOutput;
  // Replacing the input would leave only its encoding, under its own name.
  if (!standard && NamesTheInput(run, name)) {
    ConsoleWriteLine("\"" + coderkit::LowerCaseText(name) +
                     "\" is the file being encoded: give another output name.");
    CloseInputAndEnd(run.context, kExitUnusable);
  }
  if (!standard && coderkit::GuardOutputFile(run.context, name) != coderkit::GuardOutcome::Clear) {
    CloseInputAndEnd(run.context, kExitFailed);
  }
  if (platform::PollStop()) End(kExitFailed);
  if (run.output.Create(standard ? "" : name) != 0) {
    ConsoleWrite("Error creating output file: ");
    ConsoleWriteLine(coderkit::LowerCaseText(name));
    CloseInputAndEnd(run.context, kExitFailed);
  }
}

void WriteCreatingLine(const std::string& name) {
  ConsoleWrite("Creating file: \"");
  ConsoleWrite(coderkit::LowerCaseText(name));
  ConsoleWrite("\"...");
}

EncodeRequest RequestFor(const EncoderRun& run, unsigned partNumber) {
  EncodeRequest request;
  request.multiPart = run.settings.multiPart;
  request.linesPerPart = run.settings.multiPart ? run.settings.linesPerPart : 0;
  request.partNumber = partNumber;
  request.partCount = static_cast<unsigned>(run.partCount);
  request.inputName = run.settings.inputName;
  request.percentMeter = run.settings.percentMeter;
  request.boundary = run.settings.boundary;
  request.headerTemplate = run.settings.headerTemplate;
  return request;
}

// The percent meter on the console: numbers written over each other at the
// cursor noted when it starts. Without a terminal the cursor cannot go back,
// so only the last number is written, when the body ends.
struct ConsoleMeter {
  // A number that does not fit on the row ("100" after a "%" near the
  // terminal's right edge) would wrap, and the cursor could not be put back
  // from the model: the numbers then stand at the start of the next row.
  static long StartRow() {
    const bool fits = platform::ConsoleColumn() + 2 <= platform::ConsoleWidth();
    if (platform::ConsoleIsTerminal() && !fits) ConsoleWriteLine();
    return platform::ConsoleRow();
  }

  long row = StartRow();
  int column = platform::ConsoleColumn();

  void operator()(int percent, bool bodyEnded) const {
    if (!platform::ConsoleIsTerminal()) {
      if (bodyEnded && percent >= 0) ConsoleWrite(std::to_string(percent));
      return;
    }
    if (bodyEnded) return;
    ConsoleWrite(std::to_string(percent));
    platform::ConsoleGotoXY(column, row);
    platform::ConsoleFlush();
  }
};

// Ends the run after a failed encoding, in the encoder's words.
[[noreturn]] void EncodingFailed(const EncoderRun& run, const EncodeOutcome& outcome) {
  if (outcome.status == EncodeOutcome::EmptyInput) {
    ConsoleWriteLine("Can't encode a 0-length file.");
  } else {
    ConsoleWriteLine(EncodeFailureText(outcome.code));
  }
  CloseFilesAndHalt(run.context, kExitFailed);
}

// Encodes one file's bytes into the writer. A stop cut the encoding short:
// the outcome says nothing of the file, and the program end writes out what
// the writer holds.
EncodeOutcome Encode(EncoderRun& run, unsigned partNumber) {
  EncodeRequest request = RequestFor(run, partNumber);
  MeterCallback meter;
  if (request.percentMeter) meter = ConsoleMeter{};
  EncodeOutcome outcome = WriteEncodedFile(*run.reader, run.writer, request, platform::GetSystemDate(), meter);
  if (platform::PollStop()) End(kExitFailed);
  return outcome;
}

// A file whose every byte the writer has written, closed; a failure, at the
// close too, is reported and ends the run without the closing block.
void EndOutputFile(EncoderRun& run, const EncodeOutcome& outcome, bool endMeterLine) {
  if (outcome.status != EncodeOutcome::Done) EncodingFailed(run, outcome);
  if (endMeterLine) ConsoleWriteLine();
  if (int failure = run.output.Close()) EncodingFailed(run, {EncodeOutcome::WriteFailed, failure});
}

// Waits until the writer has written the whole file (its end may have gone
// out without waiting), then ends it as EndOutputFile does.
void FinishOutputFile(EncoderRun& run, EncodeOutcome outcome, bool endMeterLine) {
  const int last = run.writer.Finish();
  if (outcome.status == EncodeOutcome::Done && last != 0) outcome = {EncodeOutcome::WriteFailed, last};
  EndOutputFile(run, outcome, endMeterLine);
}

// Encodes into the open output file and closes it.
void EncodeInto(EncoderRun& run, unsigned partNumber, bool endMeterLine) {
  // The line that names the file shows before the long part of the work.
  platform::ConsoleFlush();
  run.writer.Begin(run.output);
  FinishOutputFile(run, Encode(run, partNumber), endMeterLine);
}

void SingleFileRun(EncoderRun& run) {
  std::string name = run.settings.toStandardOutput
                         ? run.settings.outputName
                         : run.pieces.directory + run.pieces.name + run.pieces.extension;
  CreateOutputFile(run, name);
  WriteCreatingLine(name);
  if (run.settings.percentMeter) ConsoleWrite("%");
  EncodeInto(run, 0, false);
  coderkit::PrintClosingBlock(coderkit::Coder::Encoder);
  CloseFilesAndHalt(run.context, kExitDone);
}

std::string PartFileName(const EncoderRun& run, unsigned partNumber) {
  return run.pieces.directory + run.pieces.name + PartNumberText(partNumber) + run.pieces.extension;
}

// Parts of more than one of the writer's buffers.
bool LargeParts(const EncoderRun& run) {
  return static_cast<uint64_t>(run.settings.linesPerPart) * kLineBytes > run.writer.BufferSize();
}

// Whether a part may be written ahead of its guard: nothing of its name is
// there, or the disk holds it beside the entry it replaces (twice the part,
// as its room is reserved only out of half the free room, and the buffers).
bool RoomToWriteAhead(const EncoderRun& run, const std::string& name) {
  platform::FoundEntry old;
  if (!platform::FindEntry(name, old)) return true;
  const uint64_t part = static_cast<uint64_t>(run.settings.linesPerPart) * kLineBytes;
  return platform::FreeBytesFor(name) >= 2 * part + 4 * run.writer.BufferSize();
}

// Output still to come, from which the folder's watch may end: about 30 ms
// of writing, time enough for the kernel to finish with it meanwhile.
constexpr uint64_t kWatchEndLead = uint64_t{96} << 20;

// Guards and creates a part's file and shows its line.
void OpenPartFile(EncoderRun& run, unsigned partNumber) {
  const std::string name = PartFileName(run, partNumber);
  CreateOutputFile(run, name);
  // Only a set of large parts leaves the disk writing back at its end, when
  // a watch's end waits longest. Each part left is looked up twice, by its
  // guard and at its creation.
  const uint64_t partsLeft = run.partCount - partNumber;
  if (LargeParts(run) && partsLeft * run.settings.linesPerPart * kLineBytes <= kWatchEndLead) {
    platform::EndNameWatchesIfFewLookUps(2 * partsLeft);
  }
  WriteCreatingLine(name);
  if (run.settings.percentMeter) {
    ConsoleWrite("%");
  } else {
    ConsoleWriteLine();
  }
  platform::ConsoleFlush();
}

// Without the meter, each part after the first is encoded while the end of
// the part before is still being written; its file is guarded, created and
// named on the console only when its bytes are due, once the part before is
// known to be whole, so every message comes where it came before.
void MultiPartRun(EncoderRun& run) {
  ConsoleWriteLine("Making " + std::to_string(run.partCount) + " files with " +
                   std::to_string(run.settings.linesPerPart) + " lines (" +
                   std::to_string(run.settings.kilobytesPerPart) + " kilobytes) in each.");
  const bool meter = run.settings.percentMeter;
  run.writer.SetFlushWaits(meter);
  unsigned partNumber = 1;
  OpenPartFile(run, partNumber);
  run.writer.Begin(run.output);
  for (;;) {
    const EncodeOutcome outcome = Encode(run, partNumber);
    // An input that shrank while it was read ends the set too.
    const bool more = outcome.status == EncodeOutcome::Done && run.reader->Position() < run.reader->Size() &&
                      !run.reader->AtEnd();
    if (more && !meter) {
      ++partNumber;
      // A part of more than a buffer has its inode made now, unnamed, while
      // the writer thread still writes the part before, so that only its
      // name is left to give while that thread waits. (Small parts are
      // written by this thread alone: for them it would be work added.)
      // Not where an entry of its name is there to be replaced and the disk
      // has no room for both: its first bytes would take room before the
      // guard frees that entry's, and a set made again on a nearly full
      // disk would run out of the room that deleting first leaves. Its
      // bytes then wait in memory.
      const std::string next = PartFileName(run, partNumber);
      if (LargeParts(run) && !run.settings.toStandardOutput && RoomToWriteAhead(run, next)) {
        run.output.PrepareCreate(next);
      }
      run.writer.BeginAhead(
          [&run, partNumber](int lastFileResult) -> platform::OutFile& {
            EndOutputFile(run,
                          {lastFileResult == 0 ? EncodeOutcome::Done : EncodeOutcome::WriteFailed, lastFileResult},
                          false);
            OpenPartFile(run, partNumber);
            return run.output;
          },
          &run.output);
      continue;
    }
    FinishOutputFile(run, outcome, meter);
    if (!more) break;
    OpenPartFile(run, ++partNumber);
    run.writer.Begin(run.output);
  }
  coderkit::PrintClosingBlock(coderkit::Coder::Encoder);
  CloseInputAndEnd(run.context, kExitDone);
}

}  // namespace
}  // namespace armortxt

int main(int argc, char** argv) {
  using namespace armortxt;
  platform::PlatformStart();
  platform::SetStopsReturned(true);
  static EncoderRun run;

  const ParsedCommandLine parsed = ReadCommandLine(argc, argv);
  PrintBanner();
  run.settings = TakeCommandLine(parsed);
  run.context.askBeforeOverwrite = run.settings.askBeforeOverwrite;
  if (!run.settings.askBeforeOverwrite &&
      coderkit::LooksLikeExpandedMask(run.settings.inputName, run.settings.outputName,
                                      platform::IsRegularFileName(run.settings.outputName))) {
    for (const std::string& line :
         coderkit::ExpandedMaskLines(run.settings.inputName, run.settings.outputName)) {
      ConsoleWriteLine(line);
    }
    End(kExitUnusable);
  }
  // A folder is found by the name as typed: "Out" is the folder Out, though
  // a file "out" stands beside it.
  const bool intoFolder = platform::IsDirectoryName(run.settings.outputAsTyped);
  run.pieces = OutputNamePieces(run.settings.inputName,
                                intoFolder ? run.settings.outputAsTyped : run.settings.outputName,
                                run.settings.multiPart, intoFolder);
  OpenInputFile(run);
  if (run.settings.multiPart) {
    CountParts(run);
    MultiPartRun(run);
  }
  SingleFileRun(run);
}

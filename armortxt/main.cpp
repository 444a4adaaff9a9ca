// ARMORTXT: turns any file into Base64 text files that survive mail and
// bulletin boards, whole or cut into a numbered set.

#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "coderkit/command_prologue.h"
#include "coderkit/command_words.h"
#include "coderkit/contact.h"
#include "coderkit/endings.h"
#include "coderkit/exit_status.h"
#include "coderkit/file_guards.h"
#include "coderkit/prompts.h"
#include "coderkit/run_context.h"
#include "encoded_writer.h"
#include "encoder_options.h"
#include "output_names.h"
#include "platform/console.h"
#include "platform/dirsearch.h"
#include "platform/files.h"
#include "platform/fsnames.h"
#include "platform/out_writer.h"
#include "platform/program_end.h"
#include "platform/read_ahead.h"
#include "platform/sysdate.h"
#include "standard_input.h"

namespace armortxt {
namespace {

using coderkit::Closing;
using coderkit::kExitDone;
using coderkit::kExitFailed;
using coderkit::kExitUnusable;
using coderkit::RunEnd;
using coderkit::Step;

using platform::ConsoleWrite;
using platform::ConsoleWriteLine;

struct EncoderRun {
  EncoderSettings settings;
  platform::PathPieces pieces;
  platform::InFile input;
  std::optional<platform::ReadAhead> reader;  // the input's bytes for the engine, once it is open
  // The output file open, and in a set the next part's beside it while the
  // end of the one before is still being written.
  platform::OutFile outputs[2];
  int current = 0;
  platform::OutWriter writer{{.buffers = 3}};  // for every output file of the run
  uint64_t partCount = 0;
  coderkit::RunContext context{coderkit::Coder::Encoder, true, false, &input, &outputs[0]};

  platform::OutFile& Output() { return outputs[current]; }
  const platform::OutFile& Output() const { return outputs[current]; }
};

void PrintBanner() {
  ConsoleWriteLine();
  ConsoleWriteLine("ARMORTXT -- Internet Base-64 Encoder for DOS");
  ConsoleWriteLine("Program written by Verrill.");
  ConsoleWriteLine();
}

// The help screen, in its two halves around the pause.
coderkit::HelpScreenText EncoderHelp() {
  return {
      {"Command line: ", "ARMORTXT <input file> [output file] [/M<kilobytes>] [/O] [/P]",
       "         [/B<boundary>] [/H<header>]", "", "Items in <> are necessary, in [] are optional.",
       "", "<Input file> is the file you wish to encode. If you optionally",
       "add an [output filename] after it, the program will attempt to use that",
       "filename instead of the default \".64\" filename.", "",
       "Use the '/M' switch if you want multiple files outputted.",
       "The number that comes after tells the program how many KILOBYTES of",
       "the input file to put into each file. (1 kilobyte = 1024 bytes)", "",
       "Use the '/O' switch to let the program overwrite any files it needs",
       "to, without prompting for an answer. ***USE CAREFULLY***"},
      {"", "The '/P' option turns on a percentage meter.", "",
       "The '/B' option will let you define your own boundary/border string.",
       "Print it directly after the 'B'. No spaces allowed!", "",
       "The '/H' option lets you define your own header string(s). See",
       "ARMORDOC.TXT on how to use this.", "", "---", "",
       "This program requires a 386 (or above) computer!", "",
       "See ARMORDOC.TXT for more information.",
       std::string("Bugs? Write me: ") + coderkit::kContactEmail,
       std::string("My homepage: ") + coderkit::kContactWeb}};
}

// The settings, or the end the command line alone decides.
[[nodiscard]] Step TakeCommandLine(EncoderRun& run, const ParsedCommandLine& parsed) {
  if (Step end = coderkit::TakeCommandRequest(parsed.words, parsed.settings.waitAtExit)) {
    return end;
  }
  switch (parsed.outcome) {
    case ParseOutcome::Run: break;
    case ParseOutcome::Help: return RunEnd{coderkit::ShowHelpScreen(EncoderHelp())};
    case ParseOutcome::BelowMinimum:
      ConsoleWriteLine("There is a minimum number of kilobytes per text file when outputting");
      ConsoleWriteLine("to multiple files. The number of KB must be over 5!");
      return RunEnd{kExitUnusable};
    case ParseOutcome::AboveMaximum:
      ConsoleWriteLine("There is a maximum number of kilobytes per text file when outputting");
      ConsoleWriteLine("to multiple files. The number of KB must not be over 65535!");
      return RunEnd{kExitUnusable};
  }
  run.settings = parsed.settings;
  run.context.askBeforeOverwrite = run.settings.askBeforeOverwrite;
  return coderkit::RefuseExpandedMask(run.settings.askBeforeOverwrite, run.settings.inputName,
                                      run.settings.outputAsTyped, run.settings.outputAfterEnd);
}

// The input's bytes for the engine, from the open input.
[[nodiscard]] Step StartReading(EncoderRun& run) {
  run.reader.emplace(run.input, platform::ReadAhead::Options{.unit = kBytesPerLine});
  if (run.reader->OutOfMemory()) {
    coderkit::TellNoMemory();
    return RunEnd{kExitFailed, Closing::Input};
  }
  return std::nullopt;
}

// "-": standard input, kept first where it is no regular file, so its size
// is known. The header's name comes from the output name, which is needed.
[[nodiscard]] Step TakeStandardInput(EncoderRun& run) {
  const EncoderSettings& s = run.settings;
  if (s.outputName.empty() || s.toStandardOutput || platform::IsDirectoryName(s.outputAsTyped)) {
    ConsoleWriteLine("Standard input (\"-\") needs an output file name: the encoded file");
    ConsoleWriteLine("takes its name from it.");
    return RunEnd{kExitUnusable};
  }
  if (isatty(STDIN_FILENO) == 1) {
    ConsoleWriteLine("Standard input (\"-\") is the terminal: give the file through a pipe");
    ConsoleWriteLine("or \"<\".");
    return RunEnd{kExitUnusable};
  }
  run.settings.inputName = HeaderNameFromOutput(s.outputName);
  const KeptInput kept = KeepStandardInput(FolderOf(s.outputAsTyped));
  switch (kept.status) {
    case KeptInput::Ready: return std::nullopt;
    case KeptInput::Stopped: return RunEnd{kExitFailed};
    case KeptInput::CreateFailed:
      ConsoleWriteLine("Error creating output file: " +
                       coderkit::LowerCaseText(FolderOf(s.outputAsTyped)));
      break;
    case KeptInput::ReadFailed:
      ConsoleWriteLine("Disk read error: " + std::to_string(kept.ioCode));
      break;
    case KeptInput::WriteFailed: ConsoleWriteLine(EncodeFailureText(kept.ioCode)); break;
  }
  return RunEnd{kExitFailed};
}

[[nodiscard]] Step OpenInputFile(EncoderRun& run) {
  if (NamesStandardInput(run.settings.inputAsTyped)) {
    if (Step end = TakeStandardInput(run)) return end;
    if (run.input.Open("") != 0) {
      ConsoleWriteLine("Error opening input file.");
      return RunEnd{kExitFailed};
    }
    return StartReading(run);
  }
  platform::DirSearch search;
  platform::DirEntry found;
  if (platform::FindFirst(search, run.settings.inputAsTyped, 63, found) != 0) {
    ConsoleWriteLine("File not found.");
    return RunEnd{kExitFailed};
  }
  // The name as typed is what is opened, its own spelling first; what was
  // opened is what is judged. A name that cannot be opened (a mask) is
  // judged by what the search found, as before any open.
  const int failure = run.input.Open(run.settings.inputAsTyped);
  const uint8_t attribute = failure == 0 ? run.input.Attribute() : found.attribute;
  if (coderkit::RefuseSpecialFile(run.context, attribute) == coderkit::Verdict::Refused) {
    return RunEnd{kExitFailed, Closing::Input};
  }
  if (failure != 0) {
    ConsoleWriteLine("Error opening input file.");
    return RunEnd{kExitFailed};
  }
  return StartReading(run);
}

[[nodiscard]] Step CountParts(EncoderRun& run) {
  uint64_t size = run.input.Size();
  run.partCount = CountPartsNeeded(size, run.settings.linesPerPart);
  if (run.partCount <= kMostParts) return std::nullopt;
  ConsoleWriteLine("Number of output files required for a file of " + std::to_string(size) +
                   " bytes");
  ConsoleWriteLine("with " + std::to_string(run.settings.linesPerPart) +
                   " lines in each file: " + std::to_string(run.partCount));
  ConsoleWriteLine();
  ConsoleWriteLine("Number of output files cannot exceed 99!");
  ConsoleWriteLine();
  ConsoleWriteLine("Either raise number of lines in each file, or do not encode");
  ConsoleWriteLine("using chunking.");
  return RunEnd{kExitUnusable, Closing::Input};
}

// Whether the exact name is the file being encoded, by whatever path.
bool NamesTheInput(const EncoderRun& run, const std::string& name) {
  platform::FileId id, input;
  return platform::FileIdOfExactName(name, id) &&
         platform::FileIdOfOpen(run.input.Descriptor(), input) && id == input;
}

// What comes before an output file takes its name: it must not be the
// input, and an entry of that name is asked about (or, with /O, deleted).
[[nodiscard]] Step GuardOutputName(EncoderRun& run, const std::string& name) {
  // Replacing the input would leave only its encoding, under its own name.
  if (NamesTheInput(run, name)) {
    std::string line = "\"";
    line += name;
    ConsoleWriteLine(line + "\" is the file being encoded: give another output name.");
    return RunEnd{kExitUnusable, Closing::Input};
  }
  if (coderkit::GuardOutputFile(run.context, name) != coderkit::GuardOutcome::Clear) {
    return RunEnd{kExitFailed, Closing::Input};
  }
  if (platform::PollStop()) return RunEnd{kExitFailed};
  return std::nullopt;
}

RunEnd CreateFailed(const std::string& name) {
  ConsoleWrite("Error creating output file: ");
  ConsoleWriteLine(name);
  return RunEnd{kExitFailed, Closing::Input};
}

// A file made by another program between a guard and the create is met by
// the guard again; one that comes back this often is not fought further.
constexpr int kMostCreateTries = 100;

// Gives file the name with make (a create or a naming, never replacing an
// entry): where an entry has the name, there before or made since the
// guard last ran, the guard meets it and make is tried again.
template <class Make>
[[nodiscard]] Step MakeGuarded(EncoderRun& run, platform::OutFile& file, const std::string& name,
                               Make make) {
  for (int tries = 0; tries < kMostCreateTries; ++tries) {
    if (platform::PollStop()) return RunEnd{kExitFailed};
    if (make().Done()) return std::nullopt;
    if (!file.NameTaken()) break;
    if (Step end = GuardOutputName(run, name)) return end;
  }
  return CreateFailed(name);
}

[[nodiscard]] Step CreateOutputFile(EncoderRun& run, const std::string& name) {
  // Standard output ("-") replaces no file: there is nothing to guard.
  platform::OutFile& file = run.Output();
  if (run.settings.toStandardOutput) {
    if (platform::PollStop()) return RunEnd{kExitFailed};
    if (!file.Create("").Done()) return CreateFailed(name);
    return std::nullopt;
  }
  return MakeGuarded(run, file, name, [&] { return file.Create(name); });
}

void WriteCreatingLine(const std::string& name) {
  ConsoleWrite("Creating file: \"");
  ConsoleWrite(name);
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
// cursor noted when it starts. Without a terminal the cursor cannot go back
// and a log wants no numbers: none is written.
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
    if (!platform::ConsoleIsTerminal() || bodyEnded) return;
    ConsoleWrite(std::to_string(percent));
    platform::ConsoleGotoXY(column, row);
    platform::ConsoleFlush();
  }
};

// A failed encoding, in the encoder's words.
RunEnd EncodingFailed(const EncodeOutcome& outcome) {
  if (outcome.status == EncodeOutcome::EmptyInput) {
    ConsoleWriteLine("Can't encode a 0-length file.");
  } else {
    ConsoleWriteLine(EncodeFailureText(outcome.code));
  }
  return RunEnd{kExitFailed, Closing::Files};
}

// The engine over one file (one part) of the open output. After a stop the
// outcome says nothing of the file: the program end writes out what the
// writer holds.
EncodeOutcome Encode(EncoderRun& run, unsigned partNumber) {
  // The line that names the file shows before the long part of the work.
  platform::ConsoleFlush();
  MeterCallback meter;
  if (run.settings.percentMeter) meter = ConsoleMeter{};
  return WriteEncodedFile(*run.reader, run.writer, RequestFor(run, partNumber),
                          platform::GetSystemDate(), meter);
}

// A file whose bytes the writer has written (written: what that gave),
// closed. A failure, at the close too, ends the run without the closing block.
[[nodiscard]] Step EndFile(platform::OutFile& file, EncodeOutcome outcome,
                           platform::IoResult written, bool endMeterLine) {
  if (outcome.status == EncodeOutcome::Done && !written.Done())
    outcome = {EncodeOutcome::WriteFailed, written.code};
  if (outcome.status != EncodeOutcome::Done) return EncodingFailed(outcome);
  if (endMeterLine) ConsoleWriteLine();
  if (const platform::IoResult closed = file.Close(); !closed.Done()) {
    return EncodingFailed({EncodeOutcome::WriteFailed, closed.code});
  }
  return std::nullopt;
}

RunEnd SingleFileRun(EncoderRun& run) {
  std::string name = run.settings.toStandardOutput
                         ? run.settings.outputName
                         : run.pieces.directory + run.pieces.name + run.pieces.extension;
  if (Step end = CreateOutputFile(run, name)) return *end;
  WriteCreatingLine(name);
  if (run.settings.percentMeter) ConsoleWrite("%");
  run.writer.Begin(run.Output());
  const EncodeOutcome outcome = Encode(run, 0);
  if (platform::PollStop()) return RunEnd{kExitFailed};
  if (Step end = EndFile(run.Output(), outcome, run.writer.Finish(), false)) return *end;
  coderkit::PrintClosingBlock(coderkit::Coder::Encoder);
  return RunEnd{kExitDone, Closing::Files};
}

std::string PartFileName(const EncoderRun& run, unsigned partNumber) {
  return run.pieces.directory + run.pieces.name + PartNumberText(partNumber) + run.pieces.extension;
}

// Parts of more than one of the writer's buffers.
bool LargeParts(const EncoderRun& run) {
  return static_cast<uint64_t>(run.settings.linesPerPart) * kLineBytes > run.writer.BufferSize();
}

// Shows a part's line once its file is made.
void AnnouncePart(EncoderRun& run, const std::string& name) {
  WriteCreatingLine(name);
  if (run.settings.percentMeter) {
    ConsoleWrite("%");
  } else {
    ConsoleWriteLine();
  }
}

// Guards and creates a part's file and shows its line.
[[nodiscard]] Step OpenPartFile(EncoderRun& run, unsigned partNumber) {
  const std::string name = PartFileName(run, partNumber);
  if (Step end = CreateOutputFile(run, name)) return end;
  AnnouncePart(run, name);
  return std::nullopt;
}

// Whether a part may be written before its guard has run: nothing of its
// name is there, or the disk holds it beside the entry it replaces (twice
// the part, as its room is reserved only out of half the free room, and the
// buffers); else a set made again on a nearly full disk would run out of
// the room that deleting first leaves.
bool RoomToWriteAhead(const EncoderRun& run, const std::string& name) {
  platform::FoundEntry old;
  if (!platform::FindExactEntry(name, old)) return true;
  const uint64_t part = static_cast<uint64_t>(run.settings.linesPerPart) * kLineBytes;
  return platform::FreeBytesBeside(run.Output()) >= 2 * part + 4 * run.writer.BufferSize();
}

// Without the meter each part is encoded while the end of the part before
// is still being written, into a file of its own under a hidden name beside
// its own; once the part before is known to be whole, the part is guarded
// and given its name, and named on the console, so the messages come as in
// a set written part after part, and a part whose part before failed (or a
// stop) leaves nothing: its hidden file goes when it is closed. The parts
// announced are the parts written: an input that ends before the last, or
// goes on after it, has changed since its size was read.
RunEnd MultiPartRun(EncoderRun& run) {
  ConsoleWriteLine("Making " + std::to_string(run.partCount) + " files with " +
                   std::to_string(run.settings.linesPerPart) + " lines (" +
                   std::to_string(run.settings.kilobytesPerPart) + " kilobytes) in each.");
  const bool meter = run.settings.percentMeter;
  // Parts of one buffer or less are written by this thread at once: for
  // them the hidden file would be work added, and nothing overlaps.
  const bool ahead = !meter && !run.settings.toStandardOutput && LargeParts(run);
  run.writer.SetFlushWaits(!ahead);
  unsigned partNumber = 1;
  if (Step end = OpenPartFile(run, partNumber)) return *end;
  run.writer.Begin(run.Output());
  EncodeOutcome outcome = Encode(run, partNumber);
  for (;;) {
    if (platform::PollStop()) return RunEnd{kExitFailed};
    const bool lastAnnounced = partNumber >= run.partCount;
    const bool inputEnded = run.reader->AtEnd();
    const std::string next = PartFileName(run, partNumber + 1);
    platform::OutFile& nextFile = run.outputs[1 - run.current];
    if (ahead && outcome.status == EncodeOutcome::Done && !lastAnnounced && !inputEnded &&
        RoomToWriteAhead(run, next) && nextFile.CreateBeside(next).Done()) {
      run.writer.BeginNext(nextFile);
      const EncodeOutcome nextOutcome = Encode(run, partNumber + 1);
      if (platform::PollStop()) return RunEnd{kExitFailed};
      if (Step end = EndFile(run.Output(), outcome, run.writer.FinishBefore(), false)) return *end;
      if (Step end = MakeGuarded(run, nextFile, next, [&] { return nextFile.NameAs(next); })) {
        return *end;
      }
      run.current = 1 - run.current;
      run.context.output = &run.Output();
      ++partNumber;
      AnnouncePart(run, next);
      outcome = nextOutcome;
      continue;
    }
    if (Step end = EndFile(run.Output(), outcome, run.writer.Finish(), meter)) return *end;
    if (lastAnnounced != inputEnded) {
      ConsoleWriteLine("The input file changed while it was read: part #" +
                       std::to_string(partNumber) + " of #" + std::to_string(run.partCount) +
                       " is its last.");
      return RunEnd{kExitFailed, Closing::Input};
    }
    if (lastAnnounced) break;
    if (Step end = OpenPartFile(run, ++partNumber)) return *end;
    run.writer.Begin(run.Output());
    outcome = Encode(run, partNumber);
  }
  coderkit::PrintClosingBlock(coderkit::Coder::Encoder);
  return RunEnd{kExitDone, Closing::Input};
}

RunEnd Run(EncoderRun& run, int argc, char** argv) {
  // Arguments are taken whole: the 255-character cut is for switches only.
  const ParsedCommandLine parsed = ParseEncoderOptions(
      std::vector<std::string>(argv + 1, argv + argc), platform::IsRootDirectory);
  if (Step end = coderkit::TakeAnswerRequest(parsed.request, "armortxt", EncoderHelp())) {
    return *end;
  }
  PrintBanner();
  if (Step end = TakeCommandLine(run, parsed)) return *end;
  if (!run.writer.Allocated()) {
    coderkit::TellNoMemory();
    return RunEnd{kExitFailed};
  }
  // A folder is found by the name as typed: "Out" is the folder Out, though
  // a file "out" stands beside it.
  const bool intoFolder = platform::IsDirectoryName(run.settings.outputAsTyped);
  run.pieces = OutputNamePieces(run.settings.inputName,
                                intoFolder ? run.settings.outputAsTyped : run.settings.outputName,
                                run.settings.multiPart, intoFolder);
  if (Step end = OpenInputFile(run)) return *end;
  if (!run.settings.multiPart) return SingleFileRun(run);
  if (Step end = CountParts(run)) return *end;
  return MultiPartRun(run);
}

}  // namespace
}  // namespace armortxt

int main(int argc, char** argv) {
  platform::PlatformStart();
  platform::SetStopsReturned(true);
  static armortxt::EncoderRun run;
  coderkit::EndRun(run.context,
                   coderkit::WithinMemory([&] { return armortxt::Run(run, argc, argv); }));
}

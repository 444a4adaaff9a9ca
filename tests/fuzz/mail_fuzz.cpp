// Fuzzes the mail reading: the MIME reader over any text, with every file it
// hands out decoded by the engine its encoding calls for, and the name
// decoders on the same bytes. Names must never leave the current directory
// nor name a hidden file, a run over a finite text must end, and a text that
// lends its buffer to the whole-line kernels must give what it gives line by
// line: the same files, bytes, results and messages.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "decode_body.h"
#include "header_names.h"
#include "messages.h"
#include "mime_reader.h"
#include "reference_base64.h"
#include "string_sink.h"

namespace {

// The line of a broken invariant is printed, so a finding says which.
void Require(bool ok, int line = __builtin_LINE()) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken at line %d\n", line);
  abort();
}

using MemoryLines = testkit::BufferLines;

static_assert(unarmtxt::LinesInBuffer<unarmtxt::MailReader<MemoryLines>::BodyLines>);

void CheckName(const std::string& name) {
  Require(name.size() <= 255);
  Require(name.find('/') == std::string::npos);
  Require(name.find('\\') == std::string::npos);
  Require(name.find(':') == std::string::npos);
  Require(name.empty() || name[0] != '.');
}

void FuzzNames(std::string_view bytes) {
  unarmtxt::NameNotes notes;
  bool found = false;
  std::string value = unarmtxt::ParameterValue(bytes, "filename", found, notes);
  CheckName(unarmtxt::OutputName(value));
  CheckName(unarmtxt::OutputName(unarmtxt::DecodeEncodedWords(bytes, notes)));
}

// The same lines without a buffer to lend: every line goes one at a time.
struct LineByLine {
  MemoryLines lines;
  std::string_view ReadLine(size_t maxLen) { return lines.ReadLine(maxLen); }
  bool AtEnd() const { return lines.AtEnd(); }
  int TakeIoResult() { return 0; }
  bool EndedBeforeMore() const { return lines.EndedBeforeMore(); }
  void CtrlZIsData(bool on) { lines.CtrlZIsData(on); }
  std::string_view LineEnd() const { return lines.LineEnd(); }
};

struct Outcome {
  std::vector<std::string> files;  // name, result and bytes of each
  std::vector<std::string> said;
  bool operator==(const Outcome&) const = default;
};

template <class Lines>
Outcome Drive(Lines& text, size_t lines) {
  Outcome got;
  unarmtxt::MessageSink say{&got.said};
  unarmtxt::MailReader<Lines> reader(text, say);
  // A file takes at least its name's line: more files than lines is a loop.
  for (size_t files = 0;; ++files) {
    Require(files <= lines);
    unarmtxt::MailFile file = reader.Next(true);
    if (file.outcome != unarmtxt::MailFile::Outcome::Found) break;
    CheckName(file.name);
    StringSink out;
    uint8_t result = reader.Decode(file, file.name, out, say).result;
    got.files.push_back(file.name + "|" + std::to_string(result) + "|" + out.bytes);
    if (result != unarmtxt::kSuccess && !file.inMime) break;
  }
  return got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  FuzzNames(bytes.substr(0, 4096));
  size_t lines = 1;
  for (char c : bytes) lines += c == '\n' || c == '\r';
  MemoryLines buffered;
  buffered.text = bytes;
  LineByLine single;
  single.lines.text = bytes;
  // Clean lines taken from the buffer give what they give one at a time.
  Require(Drive(buffered, lines) == Drive(single, lines));
  return 0;
}

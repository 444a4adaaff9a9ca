// Bytes through the encoder's writer and back through the decoder's engines
// come out the same, for any bytes, any part size and any boundary. All in
// memory: no file is touched.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "decode_body.h"
#include "encoded_writer.h"
#include "memory_io.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte picks the lines per part (0: one file), the second the boundary.
  const int32_t linesPerPart = data[0] % 4 == 0 ? 0 : 1 + data[0] % 7;
  const std::string boundary = std::string(1 + data[1] % 30, '=') + "b";
  std::string_view payload(reinterpret_cast<const char*>(data) + 2, size - 2);
  const platform::SystemDate date{1997, 1, 3, 5};

  armortxt::MemorySource in{payload};
  std::string decoded;
  for (unsigned part = 1; part == 1 || in.Position() < in.Size(); ++part) {
    armortxt::MemorySink encoded;
    armortxt::EncodeRequest request;
    request.inputName = "dir/In.Bin";
    request.multiPart = linesPerPart != 0;
    request.linesPerPart = linesPerPart;
    request.partNumber = part;
    request.boundary = boundary;
    armortxt::EncodeOutcome written = armortxt::WriteEncodedFile(in, encoded, request, date);
    Require(encoded.preallocated == 0 || encoded.preallocated == encoded.bytes.size());
    if (payload.empty()) {
      Require(written.status == armortxt::EncodeOutcome::EmptyInput);  // refused after the header
      return 0;
    }
    Require(written.status == armortxt::EncodeOutcome::Done);

    // Read back as the program reads it; the name keeps its case.
    testkit::PlainLines lines;
    lines.text = encoded.bytes;
    std::vector<std::string> said;
    const unarmtxt::MessageSink say{&said};
    unarmtxt::MailReader<testkit::PlainLines> reader(lines, say);
    const unarmtxt::MailFile found = reader.Next(true);
    Require(found.outcome == unarmtxt::MailFile::Outcome::Found && found.name == "In.Bin");
    StringSink sink;
    const unarmtxt::DecodedFile back = reader.Decode(found, found.name, sink, say);
    Require(back.result == unarmtxt::kSuccess && !back.textLost);
    decoded += sink.bytes;
    // The text holds that file alone, and its closing boundary is seen.
    Require(reader.Next(true).outcome == unarmtxt::MailFile::Outcome::NoName);
    Require(said == std::vector<std::string>{"No more filename strings found in file."});
    if (!request.multiPart) break;
  }
  Require(decoded == payload);
  return 0;
}

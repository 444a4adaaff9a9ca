// Bytes through the encoder's writer and back through the decoder's engines
// come out the same, for any bytes, any part size and any boundary. All in
// memory: no file is touched.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "decode_body.h"
#include "encoded_writer.h"
#include "header_scan.h"
#include "memory_io.h"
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

    testkit::PlainLines lines;
    lines.text = encoded.bytes;
    unarmtxt::HeaderScanResult found = unarmtxt::HeaderScan(lines, true, unarmtxt::MessageSink{});
    Require(found.outcome == unarmtxt::HeaderScanResult::Outcome::Found && found.name == "In.Bin");
    StringSink sink;
    Require(unarmtxt::DecodeBody(lines, sink, unarmtxt::MessageSink{}) == unarmtxt::kSuccess);
    decoded += sink.bytes;
    if (!request.multiPart) break;
  }
  Require(decoded == payload);
  return 0;
}

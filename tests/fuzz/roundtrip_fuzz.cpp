// Bytes through the encoder's writer and back through the decoder's engines
// come out the same, for any bytes, any part size and any boundary.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "decode_body.h"
#include "encoded_writer.h"
#include "header_scan.h"
#include "platform/files.h"
#include "string_sink.h"
#include "text_lines.h"

namespace {

void Require(bool ok) {
  if (!ok) abort();
}

std::string Scratch(const char* what) {
  static const std::string dir = [] {
    char name[] = "/tmp/armorkit-fuzz-XXXXXX";
    return std::string(mkdtemp(name));
  }();
  return dir + "/" + what;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte picks the lines per part (0: one file), the second the boundary.
  const int32_t linesPerPart = data[0] % 4 == 0 ? 0 : 1 + data[0] % 7;
  const std::string boundary = std::string(1 + data[1] % 30, '=') + "b";
  std::string_view payload(reinterpret_cast<const char*>(data) + 2, size - 2);

  const std::string input = Scratch("in.bin");
  {
    platform::OutFile out;
    unlink(input.c_str());
    Require(out.Create(input) == 0);
    out.Write(payload);
    Require(out.Close() == 0);
  }
  platform::InFile in;
  Require(in.Open(input) == 0);
  std::string decoded;
  for (unsigned part = 1; part == 1 || in.Position() < in.Size(); ++part) {
    const std::string encoded = Scratch("part.64");
    unlink(encoded.c_str());
    platform::OutFile out;
    Require(out.Create(encoded) == 0);
    armortxt::EncodeRequest request;
    request.inputName = "dir/In.Bin";
    request.multiPart = linesPerPart != 0;
    request.linesPerPart = linesPerPart;
    request.partNumber = part;
    request.boundary = boundary;
    uint8_t written = armortxt::WriteEncodedFile(in, out, request);
    Require(out.Close() == 0);
    if (payload.empty()) {
      Require(written == 1);  // an empty input is refused after the header
      return 0;
    }
    Require(written == 0);

    static platform::TextIn text;  // one reader for every input, as the program has one
    unarmtxt::TextLines lines{&text, {}, 0};
    Require(lines.Open(encoded) == 0);
    unarmtxt::HeaderScanResult found = unarmtxt::HeaderScan(lines, true, unarmtxt::MessageSink{});
    Require(found.outcome == unarmtxt::HeaderScanResult::Outcome::Found && found.name == "in.bin");
    StringSink sink;
    Require(unarmtxt::DecodeBody(lines, sink, unarmtxt::MessageSink{}) == unarmtxt::kSuccess);
    decoded += sink.bytes;
    lines.Close();
    if (!request.multiPart) break;
  }
  Require(decoded == payload);
  return 0;
}

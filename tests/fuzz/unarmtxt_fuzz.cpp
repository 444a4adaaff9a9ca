// Fuzzes the decoder as its keep-reading run drives it: the mail reader's
// Next, then the engine the file calls for, again and again, over the real
// line reader on a file. Beside it runs a plain reading of the Base64 rules,
// line by line and group by group, for the files of texts without MIME
// structure; the names, bytes and messages of both must agree, for every
// kernel and for read sizes that put the buffer's end anywhere in a line.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "decode_body.h"
#include "kernels/kernel.h"
#include "messages.h"
#include "mime_reader.h"
#include "platform/files.h"
#include "reference_base64.h"
#include "string_sink.h"
#include "text_lines.h"

namespace {

// The line of a broken invariant is printed, so a finding says which.
void Require(bool ok, int line = __builtin_LINE()) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken at line %d\n", line);
  abort();
}

using testkit::PlainDecodeBody;
using testkit::PlainLines;

struct Run {
  std::vector<std::string> names;
  std::vector<std::string> files;
  std::vector<std::string> said;
};

// The files the reader finds, each named as found. A file of the kit's
// Base64 rules goes to decode, over the lines of its data; any other (a MIME
// part's) to the reader's own engines, as the program decodes it.
template <class Lines, class Decode>
Run KeepReading(Lines& lines, Decode decode) {
  Run run;
  unarmtxt::MessageSink say{&run.said};
  unarmtxt::MailReader<Lines> reader(lines, say);
  for (int files = 0; files < 1000; ++files) {
    unarmtxt::MailFile file = reader.Next(true);
    if (file.outcome != unarmtxt::MailFile::Outcome::Found) break;
    Require(file.name.find_first_of("/\\:") == std::string::npos);  // a bare name only
    run.names.push_back(file.name);
    run.files.emplace_back();
    bool ok = false;
    if (file.transfer == unarmtxt::Transfer::Base64 && !file.mimePart) {
      auto body = reader.Body();
      ok = decode(body, run.files.back(), run.said);
      reader.FileDone(file, ok);
    } else {
      StringSink sink;
      ok = reader.Decode(file, file.name, sink, say).result == unarmtxt::kSuccess;
      run.files.back() = sink.bytes;
    }
    if (!ok && !file.inMime) break;
  }
  return run;
}

// The run as the program reads mail: every file the reader hands out, by the
// engine its encoding calls for.
template <class Lines>
Run ReadAsMail(Lines& lines) {
  Run run;
  unarmtxt::MessageSink say{&run.said};
  unarmtxt::MailReader<Lines> reader(lines, say);
  for (int files = 0; files < 1000; ++files) {
    unarmtxt::MailFile file = reader.Next(true);
    if (file.outcome != unarmtxt::MailFile::Outcome::Found) break;
    run.names.push_back(file.name);
    StringSink sink;
    uint8_t result = reader.Decode(file, file.name, sink, say).result;
    run.files.push_back(sink.bytes);
    if (result != unarmtxt::kSuccess && !file.inMime) break;
  }
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  static int fd = memfd_create("unarmtxt-fuzz", 0);
  Require(fd >= 0);
  Require(ftruncate(fd, 0) == 0);
  Require(pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  // The program's own read size, from one reader kept for every input as the
  // program keeps its one; small read sizes cost nothing to set up.
  static platform::TextIn programsReader;
  auto decodeWith = [&](const unarmtxt::kernels::Kernel& kernel, size_t bufferSize) {
    platform::TextIn smallReader(bufferSize == platform::kTextBufferSize ? 1 : bufferSize);
    platform::TextIn& file = bufferSize == platform::kTextBufferSize ? programsReader : smallReader;
    unarmtxt::TextLines lines{&file};
    Require(lines.Open(path) == 0);
    Run run = KeepReading(lines, [&](auto& l, std::string& out, std::vector<std::string>& said) {
      StringSink sink;
      uint8_t result = unarmtxt::DecodeBody(l, sink, unarmtxt::MessageSink{&said}, kernel);
      out = sink.bytes;
      return result == unarmtxt::kSuccess;
    });
    lines.Close();
    return run;
  };
  // A small read size from the input itself, so the runs meet every place.
  size_t small = 1;
  for (size_t i = 0; i < size; i += 61) small = small * 31 + data[i];
  small = 1 + small % 181;
  PlainLines plain;
  plain.text = text;
  Run expected = KeepReading(plain, [](auto& l, std::string& out, std::vector<std::string>& said) {
    return PlainDecodeBody(l, out, said);
  });

  auto same = [&](const Run& real) {
    Require(real.names == expected.names);
    Require(real.files == expected.files);
    Require(real.said == expected.said);
  };
  same(decodeWith(unarmtxt::kernels::Chosen(), platform::kTextBufferSize));
  for (const unarmtxt::kernels::Kernel* kernel : unarmtxt::kernels::Available()) {
    same(decodeWith(*kernel, small));
  }

  // Read as mail, straight from the read buffer where the reader lets the
  // engine, and line by line from memory: the same files and messages.
  PlainLines plainMail;
  plainMail.text = text;
  const Run mail = ReadAsMail(plainMail);
  for (size_t bufferSize : {platform::kTextBufferSize, small}) {
    platform::TextIn file(bufferSize == platform::kTextBufferSize ? 1 : bufferSize);
    platform::TextIn& reader = bufferSize == platform::kTextBufferSize ? programsReader : file;
    unarmtxt::TextLines lines{&reader};
    Require(lines.Open(path) == 0);
    Run real = ReadAsMail(lines);
    lines.Close();
    Require(real.names == mail.names);
    Require(real.files == mail.files);
    Require(real.said == mail.said);
  }
  return 0;
}

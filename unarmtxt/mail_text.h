// One file's data out of an encoded text read as mail: the engine that its
// transfer encoding calls for, over the lines of its part alone.
#pragma once

#include <cstdint>
#include <string>

#include "decode_body.h"
#include "mime_base64.h"
#include "mime_reader.h"

namespace unarmtxt {

// Another program's Base64 part, as RFC 2045 6.8 reads it: irregular lines
// are told once, and the status stays 0 when every byte came back.
template <class Lines, class Body, class Sink>
[[nodiscard]] uint8_t DecodeForeignBase64(MailReader<Lines>& reader, Body& body,
                                          const std::string& made, Sink& out,
                                          const MessageSink& say) {
  MimeBase64Notes notes;
  const uint8_t result = DecodeMimeBase64(body, out, say, notes);
  if (notes.lostBits) {
    say.Line("File \"" + made + "\" may be cut short: its Base64 data ends in a lone character.");
    reader.failed = true;
  } else if (notes.irregular) {
    // Told, but not counted as a bad line: every byte came back.
    MessageSink told = say;
    told.counted = nullptr;
    told.Line("File \"" + made +
              "\" has irregular Base64 lines: every character of the alphabet "
              "in its part was decoded.");
  }
  return result;
}

// made is the name the file was created under (a numbered one, say): every
// later line about the file names it.
template <class Lines, class Sink>
[[nodiscard]] uint8_t DecodeMailFile(MailReader<Lines>& reader, const MailFile& file,
                                     const std::string& made, Sink& out, const MessageSink& say) {
  if (!file.unknownTransfer.empty()) {
    say.Line("File \"" + made + "\" is saved as it stands: its transfer encoding \"" +
             file.unknownTransfer + "\" is unknown.");
    reader.failed = true;  // not what the sender meant to send
  }
  auto body = reader.Body();
  uint8_t result = kFailure;
  switch (file.transfer) {
    case Transfer::Base64:
      result = file.mimePart ? DecodeForeignBase64(reader, body, made, out, say)
                             : DecodeBody(body, out, say);
      break;
    case Transfer::QuotedPrintable: result = DecodeQuotedPrintable(body, out, say); break;
    case Transfer::AsItStands: result = CopyTextLines(body, out, say); break;
  }
  MailFile done = file;
  done.name = made;
  reader.FileDone(done, result == kSuccess);
  return result;
}

}  // namespace unarmtxt

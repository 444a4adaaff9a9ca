// One file's data out of an encoded text read as mail: the engine that its
// transfer encoding calls for, over the lines of its part alone.
#pragma once

#include <cstdint>
#include <string>

#include "decode_body.h"
#include "mime_reader.h"

namespace unarmtxt {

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
    case Transfer::Base64: result = DecodeBody(body, out, say); break;
    case Transfer::QuotedPrintable: result = DecodeQuotedPrintable(body, out, say); break;
    case Transfer::AsItStands: result = CopyTextLines(body, out, say); break;
  }
  MailFile done = file;
  done.name = made;
  reader.FileDone(done, result == kSuccess);
  return result;
}

}  // namespace unarmtxt

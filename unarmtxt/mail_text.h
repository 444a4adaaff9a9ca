// One file's data out of an encoded text read as mail: the engine that its
// transfer encoding calls for, over the lines of its part alone.
#pragma once

#include <cstdint>

#include "decode_body.h"
#include "mime_reader.h"

namespace unarmtxt {

template <class Lines, class Sink>
[[nodiscard]] uint8_t DecodeMailFile(MailReader<Lines>& reader, const MailFile& file, Sink& out,
                                     const MessageSink& say) {
  auto body = reader.Body();
  uint8_t result = kFailure;
  switch (file.transfer) {
    case Transfer::Base64: result = DecodeBody(body, out, say); break;
    case Transfer::QuotedPrintable: result = DecodeQuotedPrintable(body, out, say); break;
    case Transfer::AsItStands: result = CopyTextLines(body, out, say); break;
  }
  reader.FileDone(file, result == kSuccess);
  return result;
}

}  // namespace unarmtxt

// The board's addresses, shown by the help screens, the closing blocks and
// the advert. A reserved example domain (RFC 2606).
#pragma once

namespace coderkit {

inline constexpr const char* kContactEmail = "sysop@quayside-bbs.example.com";
inline constexpr const char* kContactWeb = "http://www.quayside-bbs.example.com/";

}  // namespace coderkit

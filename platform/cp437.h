// The PC's character set, so bytes show as the glyphs DOS users saw.
#pragma once

namespace platform {

extern const char* const kCp437Utf8[256];

}  // namespace platform

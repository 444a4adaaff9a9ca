#include "text_lines.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && KIT_X86_KERNELS
#define UNARMTXT_SSE2_LINE_ENDS 1
#include <emmintrin.h>
#endif

namespace unarmtxt {
namespace {

bool EndsLine(char c) { return c == '\n' || c == '\r' || c == 26; }

// The place of the first LF, CR or Ctrl-Z in bytes, or bytes.size().
size_t FindLineEnd(std::string_view bytes) {
  size_t i = 0;
#if UNARMTXT_SSE2_LINE_ENDS
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i eof = _mm_set1_epi8(26);
  for (; i + 16 <= bytes.size(); i += 16) {
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(c, lf),
                               _mm_or_si128(_mm_cmpeq_epi8(c, cr), _mm_cmpeq_epi8(c, eof)));
    if (int mask = _mm_movemask_epi8(hit))
      return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  for (; i < bytes.size(); ++i) {
    if (EndsLine(bytes[i])) return i;
  }
  return bytes.size();
}

}  // namespace

int TextLines::Open(std::string_view name) {
  ahead = {};
  taken = 0;
  return text->Open(name);
}

int TextLines::OpenFound(const platform::FoundEntry& entry) {
  ahead = {};
  taken = 0;
  return text->OpenFound(entry);
}

void TextLines::Close() {
  Release();
  text->Close();
}

void TextLines::Release() {
  if (taken != 0) text->Raw().Consume(taken);
  taken = 0;
  ahead = {};
}

bool TextLines::TextAtEnd() {
  Release();
  return text->AtEnd();
}

bool TextLines::EndedBeforeMore() {
  Release();
  platform::InFile& file = text->Raw();
  std::string_view have = file.Peek();
  if (have.empty() || have[0] != 26) return false;  // the physical end
  bool more = false;
  for (; !have.empty() && !more; have = file.Peek()) {
    more = have.find_first_not_of('\x1a') != std::string_view::npos;
    if (!more) file.Consume(have.size());  // Ctrl-Zs up to the buffer's end: read on
  }
  file.TakeIoResult();  // a read that fails here leaves nothing to tell of
  return more;
}

bool TextLines::TakePlainLine(size_t maxLen, std::string_view& line) {
  if (ahead.empty()) {
    Release();
    ahead = text->Raw().Peek();
  }
  // A Ctrl-Z in front is never consumed: TextIn has ended the text there.
  if (ahead.empty() || ahead[0] == 26) return false;
  std::string_view reach = ahead.substr(0, maxLen + 2);  // the line, CR, LF
  size_t end = FindLineEnd(reach);
  size_t next = 0;
  if (end < reach.size() && reach[end] == '\n') {
    next = end + 1;
  } else if (end < reach.size() && reach[end] == '\r' && end + 1 < reach.size()) {
    // TextIn looks at the byte after a CR: it has to be at hand here.
    next = end + 1 + (reach[end + 1] == '\n');
  }
  if (next == 0 || end > maxLen) return false;
  line = ahead.substr(0, end);
  ahead.remove_prefix(next);
  taken += next;
  return true;
}

std::string_view TextLines::ReadOtherLine(size_t maxLen) {
  Release();
  return text->ReadLine(maxLen);
}

}  // namespace unarmtxt

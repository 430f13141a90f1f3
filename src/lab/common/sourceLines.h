#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "parse/CharReader.h"

// Calls line(lineNo, text, cut) for each line of the source bytes, the lines
// numbered from 1 and ended as the parser ends them (LF, CR or CR LF), with at
// most maxLen bytes of each line's text (cut: it had more). line returns false
// to stop.
template <typename LineFn>
void forEachSourceLine(std::string_view bytes, size_t maxLen, LineFn&& line) {
  int64_t lineNo = 1;
  std::string text;
  bool cut = false, open = false, more = true;  // open: a line has begun
  for (size_t i = 0; i < bytes.size() && more; ++i) {
    char c = bytes[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      more = line(lineNo++, text, cut);
      text.clear();
      cut = open = false;
    } else {
      open = true;
      if (text.size() < maxLen)
        text += c;
      else
        cut = true;
    }
  }
  if (open && more) line(lineNo, text, cut);
}

// s without the white space at either end: the parser's (blanks, CR, LF, VT, FF).
inline std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isWhiteSpace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && isWhiteSpace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

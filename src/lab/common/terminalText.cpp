/*
 * Walks text byte by byte, or by whole UTF-8 sequences where the style allows them, and rewrites
 * what may not reach a terminal. The other functions only pick a style for that one loop.
 */
#include "lab/common/terminalText.h"

#include "lab/common/utf8.h"
#include "lab/common/words.h"

std::string shownAtTerminal(std::string_view text, const TerminalStyle& style) {
  // The cut counts input bytes, not written characters, and may split a UTF-8 sequence; its
  // leftover bytes are then escaped one by one.
  std::string_view shown = text.substr(0, style.cutAfter);
  std::string out;
  for (size_t i = 0; i < shown.size();) {
    unsigned char c = static_cast<unsigned char>(shown[i]);
    size_t n = 1;
    bool plain = c >= 0x20 && c < 0x7f;
    if (c == '\t' && style.tab != TerminalStyle::Tab::Other) {
      out += style.tab == TerminalStyle::Tab::Kept ? '\t' : ' ';
      ++i;
      continue;
    }
    if (!plain && style.utf8 && c >= 0x80) {
      n = utf8Length(shown, i);
      // U+0080..U+009F are C1 controls (CSI is U+009B), encoded C2 80..C2 9F.
      bool c1 = n == 2 && c == 0xc2 && static_cast<unsigned char>(shown[i + 1]) < 0xa0;
      plain = n > 0 && !c1;
      // A rejected lead byte is escaped alone, so the loop advances even when utf8Length gave 0.
      if (!plain) n = 1;
    }
    if (plain)
      out.append(shown, i, n);
    else if (style.oneColumn)
      out += '?';
    else
      appendFormat(out, "\\x%02X", static_cast<unsigned>(c));
    i += n;
  }
  if (text.size() > shown.size()) out += "...";
  return out;
}

std::string escapedText(std::string_view text) {
  return shownAtTerminal(text, {});
}

std::string echoed(std::string_view text) {
  TerminalStyle cut;
  cut.cutAfter = 40;
  return shownAtTerminal(text, cut);
}

std::string terminalText(std::string_view s) {
  TerminalStyle utf8;
  utf8.utf8 = true;
  return shownAtTerminal(s, utf8);
}

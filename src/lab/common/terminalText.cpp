#include "lab/common/terminalText.h"

#include "lab/common/words.h"

std::string escapedText(std::string_view text) {
  std::string s;
  for (char ch : text) {
    int c = static_cast<unsigned char>(ch);
    if (c >= 32 && c < 127)
      s += ch;
    else
      appendFormat(s, "\\x%02X", static_cast<unsigned>(c));
  }
  return s;
}

std::string echoed(std::string_view text) {
  constexpr size_t ECHO_MAX = 40;
  return escapedText(text.substr(0, ECHO_MAX)) + (text.size() > ECHO_MAX ? "..." : "");
}

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// How text from outside (a source's bytes, a file's name, a list, a message
// that repeats them) is shown at a terminal, so that nothing in it can move
// the cursor, set a title or clear the screen. Printable ASCII is shown as it
// is; what else is shown as itself, and how the rest is written, is the
// style's.
struct TerminalStyle {
  // A TAB as any other byte, kept as it is, or shown as a blank.
  enum class Tab : uint8_t { Other, Kept, Blank };

  bool utf8 = false;       // valid UTF-8 shown as it is, but the C1 controls
  bool oneColumn = false;  // the rest one '?' a byte, so that columns stay a byte each; else \xNN
  Tab tab = Tab::Other;
  size_t cutAfter = SIZE_MAX;  // the bytes shown at most, "..." after them when there were more
};

// text as the style shows it.
std::string shownAtTerminal(std::string_view text, const TerminalStyle& style);

// Outside text for a message at a terminal: printable ASCII as it is, every
// other byte (control bytes, a BOM, UTF-8) as \xNN.
std::string escapedText(std::string_view text);

// A user's text as a message repeats it: escapedText, cut after 40 bytes with
// "...".
std::string echoed(std::string_view text);

// A whole message, a file's name, a finding: control bytes (0x00-0x1f, 0x7f),
// C1 controls and bytes that are not part of valid UTF-8 written as \xNN;
// valid UTF-8 stays as it is.
std::string terminalText(std::string_view s);

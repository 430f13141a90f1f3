/*
 * Reads the numbers, values, places and registers a person types, and words the refusals. The
 * readers build on readDigits, which takes bare digits up to a limit; readPlace and readRegister
 * then look the text up in the loaded program. On failure those with an error parameter fill it
 * with a message that has no line end.
 */
#include "lab/common/places.h"

#include <algorithm>

#include "lab/common/exitCodes.h"
#include "lab/common/terminalText.h"
#include "lab/common/words.h"
#include "machine/lookup.h"
#include "parse/CharReader.h"

bool readDigits(std::string_view s, int64_t max, int64_t& n) {
  // all_of is true for empty text, so that is refused separately. n changes digit by digit and may
  // already exceed max on a refusal, so it counts only after true.
  if (s.empty() ||
      !std::all_of(s.begin(), s.end(), [](char c) { return isDigit(static_cast<unsigned char>(c)); }))
    return false;
  n = 0;
  for (char c : s) {
    n = n * 10 + (c - '0');
    if (n > max) return false;
  }
  return true;
}

std::string noLabelMessage(std::string_view name) {
  return "Ni labele \"" + echoed(name) + "\".";
}

std::string noRegisterMessage(std::string_view name) {
  return "Ni registra \"" + echoed(name) + "\".";
}

std::string registerOutOfRangeMessage(std::string_view text) {
  return "Register zunaj r1..r" + std::to_string(MAX_REG) + ": \"" + echoed(text) + "\".";
}

std::string manyRegistersMessage(std::string_view name, int first, int second) {
  return "Ime \"" + echoed(name) + "\" ima vec registrov (r" + std::to_string(first) + ", r" +
         std::to_string(second) + " ...); uporabite rN.";
}

std::string noInstructionMessage(std::string_view line) {
  return "V vrstici " + echoed(line) + " ni ukaza.";
}

std::string badCountMessage(std::string_view text) {
  return "Neveljavno stevilo: \"" + echoed(text) + "\".";
}

std::string badValueMessage(std::string_view text) {
  return "Neveljavna vrednost: \"" + echoed(text) + "\".";
}

bool readCount(std::string_view text, int64_t& n, std::string& error) {
  if (readDigits(text, MAX_LAB_STEPS, n)) return true;
  error = badCountMessage(text);
  return false;
}

bool readValue(std::string_view s, int32_t& v) {
  bool negative = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  int64_t n = 0;
  // The negative side reaches one further, so max grows by 1 there: -2147483648 is read,
  // 2147483648 refused. A lone sign leaves no digits and is refused too.
  if (!readDigits(s, int64_t{INT32_MAX} + negative, n)) return false;
  v = static_cast<int32_t>(negative ? -n : n);
  return true;
}

bool readPlace(const Machine& m, std::string_view text, int32_t& at, std::string& error) {
  // Text of digits alone is taken as a line and never looked up as a label. A number too large to
  // read gets the same refusal as a line without an instruction.
  bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return isDigit(static_cast<unsigned char>(c));
  });
  if (digits) {
    int64_t line = 0;
    int32_t i = readDigits(text, INT64_MAX / 10, line) ? instructionAtLine(m, line) : -1;
    if (i >= 0) {
      at = i;
      return true;
    }
    error = noInstructionMessage(text);
    return false;
  }
  const Label* label = labelNamed(m.labels, text);
  // A label can be in the table without an instruction; it is then refused like an unknown one.
  if (label != nullptr && label->inst >= 0) {
    at = label->inst;
    return true;
  }
  error = noLabelMessage(text);
  return false;
}

bool readValue(std::string_view text, int32_t& v, std::string& error) {
  if (readValue(text, v)) return true;
  error = badValueMessage(text);
  return false;
}

bool readRegister(const Machine& m, std::string_view text, int& r, std::string& error) {
  int64_t n = 0;
  // The rN form comes before display names, so a register named "r5" cannot hide r5. Up to 999 a
  // bad number is called out of range; "r1000" goes on to the name search.
  if (text.size() >= 2 && (text[0] == 'r' || text[0] == 'R') && readDigits(text.substr(1), 999, n)) {
    if (n >= 1 && n <= MAX_REG) {
      r = static_cast<int>(n);
      return true;
    }
    error = registerOutOfRangeMessage(text);
    return false;
  }
  int found = 0;
  for (int i = 1; i <= MAX_REG; ++i) {
    // Names are compared as displayName cuts them, so two long names with the same beginning can
    // clash. The search goes on after a match to find such a second register; 0 can mean none
    // because registers start at 1.
    if (!m.regName[i] || displayName(m, i) != text) continue;
    if (found != 0) {
      error = manyRegistersMessage(text, found, i);
      return false;
    }
    found = i;
  }
  if (found == 0) {
    error = noRegisterMessage(text);
    return false;
  }
  r = found;
  return true;
}

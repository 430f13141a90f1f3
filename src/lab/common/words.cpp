/*
 * Builds the small pieces of text that messages, command lines and charts are put together from:
 * nouns that agree with a count, numbers, register names and shell words. The append functions
 * write into a caller's string through fixed local buffers, so their sizes bound what can be
 * written.
 */
#include "lab/common/words.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "lab/common/terminalText.h"

const char* agreeing(int64_t n, const char* one, const char* two, const char* few,
                     const char* many) {
  // Only the last two digits count: 101 gives 1 and takes `one`, while 11 stays 11 and takes
  // `many`.
  int64_t last = (n < 0 ? -n : n) % 100;
  return last == 1 ? one : last == 2 ? two : last == 3 || last == 4 ? few : many;
}

std::string outOf(const std::string& part, int64_t whole, CountedNoun noun) {
  return part + " od " + std::to_string(whole) + " " +
         agreeing(whole, noun.one, noun.many, noun.many, noun.many);
}

bool readCount(const std::string& text, int64_t low, int64_t high, int64_t& n, std::string& why) {
  int64_t v = -1;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, v);
  // from_chars would read "-0" as 0, hence the test for the sign; stop == end refuses trailing
  // text such as "12x". n is left alone on failure.
  if (!text.empty() && text[0] != '-' && stop == end && error == std::errc() && v >= low &&
      v <= high) {
    n = v;
    return true;
  }
  why = "\"" + escapedText(text) + "\" ni celo stevilo od " + std::to_string(low) + " do " +
        std::to_string(high);
  return false;
}

bool startsWithBom(std::string_view bytes) {
  return bytes.substr(0, 3) == "\xef\xbb\xbf";
}

std::string stepsText(int64_t n) {
  return std::to_string(n) + " " + agreeing(n, "korak", "koraka", "koraki", "korakov");
}

std::string stepsLocative(int64_t n) {
  return std::to_string(n) + " " + agreeing(n, "koraku", "korakih", "korakih", "korakih");
}

std::string displayName(const Machine& m, int r) {
  if (m.regName[r]) return m.regName[r]->substr(0, MAX_LABEL_LEN);
  return registerName(r);
}

std::string registerName(int r) {
  char name[16];
  std::snprintf(name, sizeof name, "r%d", r);
  return name;
}

void appendFormat(std::string& out, const char* format, ...) {
  char text[256];
  std::va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // vsnprintf returns the length the whole text would have had, or a negative number on error, so
  // 300 becomes 255 and -1 becomes 0.
  out.append(text, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof text) - 1)));
}

void appendInt(std::string& out, int64_t v) {
  char text[24];
  out.append(text, static_cast<size_t>(std::to_chars(text, text + sizeof text, v).ptr - text));
}

// v * 10 is within 1e-7 of its true value below 1e9, so away from a half the
// nearest integer to it is printf's; near one, printf decides.
size_t formatTenths(char* buf, double v) {
  double t = std::fabs(v * 10);
  double whole = std::trunc(t);
  // Written as a negation so that a NaN also goes to printf.
  if (!(t < 1e9) || std::fabs(t - whole - 0.5) < 1e-6)
    return static_cast<size_t>(std::snprintf(buf, TENTHS_MAX, "%.1f", v));
  // Away from a half, the nearest integer is the whole part or the next one.
  uint32_t m = static_cast<uint32_t>(whole) + (t - whole > 0.5);
  // Exactly enough for the longest case, "-100000000.0", which is 12 characters.
  char digits[12];
  char* p = digits + sizeof digits;
  *--p = static_cast<char>('0' + m % 10);
  *--p = '.';
  m /= 10;
  // The do loop writes at least one digit before the point: 0.04 gives m = 0 and "0.0", and 12.34
  // gives m = 123 and "12.3".
  do *--p = static_cast<char>('0' + m % 10);
  while ((m /= 10) != 0);
  // signbit, not v < 0, keeps the sign of a negative zero, as printf does.
  if (std::signbit(v)) *--p = '-';
  size_t n = static_cast<size_t>(digits + sizeof digits - p);
  std::memcpy(buf, p, n);
  return n;
}

void appendTenths(std::string& out, double v) {
  char text[TENTHS_MAX];
  out.append(text, formatTenths(text, v));
}

std::string shellLine(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& w : words) {
    if (!line.empty()) line += ' ';
    // An empty word must be quoted, or the shell would lose it.
    bool plain = !w.empty() && w.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTU"
                                                   "VWXYZ0123456789_./=,:+-@%") == std::string::npos;
    if (plain) {
      line += w;
      continue;
    }
    line += '\'';
    // A quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
    // opens them again: it's becomes 'it'\''s'.
    for (char c : w) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += '\'';
  }
  return line;
}

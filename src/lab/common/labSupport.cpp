/*
 * Brings a program from its source bytes to a machine ready to run, and formats text for messages
 * and charts. The longest path is loadAndApply: readSource fetches the bytes, loadBytesQuietly
 * parses them through keepingMessage, and applyLists resets the registers before it sets starting
 * values and shown flags. Each step runs only when the one before it succeeded, so a failure
 * yields a single message. The formatting helpers keep no state between calls.
 */
#include "lab/common/labSupport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "lab/formats/reportFormats.h"
#include "parse/CharReader.h"
#include "parse/parseProgram.h"
#include "run/runSimulation.h"

// bytes is emptied even when the open fails, and a read error midway leaves the part already read
// in it, so its content counts only after true.
bool readSource(const std::string& path, std::string& bytes, std::string& message) {
  bool standardInput = path == STANDARD_INPUT;
  std::FILE* f = standardInput ? stdin : openSource(path.c_str());
  bytes.clear();
  if (f != nullptr) {
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    // The error flag has to be taken before fclose, since the stream may not be used afterwards.
    // Standard input stays open for the rest of the process.
    bool failed = std::ferror(f) != 0;
    if (!standardInput) std::fclose(f);
    if (!failed) return true;
  }
  message = standardInput ? "Ne morem brati standardnega vhoda."
                          : "Ne morem odpreti datoteke \"" + path + "\".";
  return false;
}

namespace {

// Runs parse(report), a load that writes its message to the stream report,
// and keeps that message, whole, without its line end.
template <typename Parse>
bool keepingMessage(std::string& message, Parse&& parse) {
  // The parser reports to a stream, so a temporary file catches its message. When none can be
  // made, parse is not called at all, which loadStreamQuietly has to allow for.
  std::FILE* report = std::tmpfile();
  if (report == nullptr) {
    message = "Ne morem odpreti zacasne datoteke.";
    return false;
  }
  bool ok = parse(report);
  if (!ok) {
    // A stream just written must be repositioned before it is read, and the message starts at its
    // first byte. After a successful parse message keeps its old content.
    std::rewind(report);
    message.clear();
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, report)) > 0;) message.append(buf, n);
    while (!message.empty() && message.back() == '\n') message.pop_back();
  }
  std::fclose(report);
  return ok;
}

}  // namespace

bool loadBytesQuietly(std::string_view bytes, Machine& machine, std::string& message) {
  return keepingMessage(message,
                        [&](std::FILE* report) { return parseProgramBytes(machine, bytes, report); });
}

bool loadProgram(const std::string& path, Machine& machine, std::FILE* err, std::string& bytes) {
  std::string message;
  if (readSource(path, bytes, message) && loadBytesQuietly(bytes, machine, message)) return true;
  std::fprintf(err, "%s\n", terminalText(message).c_str());
  return false;
}

bool loadProgram(const char* path, Machine& machine, std::FILE* err) {
  std::string bytes;
  return loadProgram(std::string(path), machine, err, bytes);
}

bool loadQuietly(const std::string& path, Machine& machine, std::string& message) {
  std::string bytes;
  return readSource(path, bytes, message) && loadBytesQuietly(bytes, machine, message);
}

bool loadStreamQuietly(std::FILE* source, Machine& machine, std::string& message) {
  // Records whether the parser was handed the source, and with it the duty to close it. It stays
  // false only when the temporary file failed; the source is then closed here, so the caller gives
  // it up in both cases.
  bool parsed = false;
  bool ok = keepingMessage(message, [&](std::FILE* report) {
    parsed = true;
    return parseProgram(machine, source, report);
  });
  if (!parsed) std::fclose(source);
  return ok;
}

bool loadAndApply(const std::string& path, const std::optional<std::string>& initList,
                  const std::optional<std::string>& printList, Machine& machine, bool* showReg,
                  std::FILE* err, std::string& bytes) {
  return loadProgram(path, machine, err, bytes) &&
         applyLists(machine, initList, printList, showReg, err);
}

// Items are applied as they are read, so after false the ones before the bad item have already
// changed the machine and showReg.
bool applyListStrictly(const char* list, bool withValues, Machine& machine, bool* showReg,
                       std::string& badItem) {
  return forEachItemStrictly(list, withValues, badItem, [&](const RegItem& item) {
    setRegItem(item, withValues, machine, showReg);
  });
}

bool applyLists(Machine& machine, const std::optional<std::string>& initList,
                const std::optional<std::string>& printList, bool* showReg, std::FILE* err) {
  machine.setAllRegs(DEFAULT_REG_VALUE);
  // Without a starting list all flags begin true; with one they begin false and its items switch
  // on their own registers. The + 1 is there because registers count from 1 and index MAX_REG is
  // in use.
  std::fill(showReg, showReg + MAX_REG + 1, !initList);
  std::string bad;
  if (initList && !applyListStrictly(initList->c_str(), true, machine, showReg, bad)) {
    std::fputs(badItemMessage(true, bad).c_str(), err);
    return false;
  }
  if (printList) {
    // Clears what the starting list marked, so the print list alone decides what is shown, while
    // the starting values stay. With "1=5" and "2", r1 holds 5 but only r2 is shown.
    std::fill(showReg, showReg + MAX_REG + 1, false);
    if (!applyListStrictly(printList->c_str(), false, machine, showReg, bad)) {
      std::fputs(badItemMessage(false, bad).c_str(), err);
      return false;
    }
  }
  machine.ip = 0;
  return true;
}

std::string badItemMessage(bool withValues, const std::string& item) {
  return std::string(withValues ? "Neveljaven element seznama zacetnih vrednosti: \""
                                : "Neveljaven element seznama registrov za izpis: \"") +
         escapedText(item) + "\".\n";
}

const char* agreeing(int64_t n, const char* one, const char* two, const char* few,
                     const char* many) {
  // Only the last two digits decide: 101 gives 1 and takes `one`, while 11 and 111 give 11 and
  // take `many`, as 0 does.
  int64_t last = (n < 0 ? -n : n) % 100;
  return last == 1 ? one : last == 2 ? two : last == 3 || last == 4 ? few : many;
}

std::string stepsText(int64_t n) {
  return std::to_string(n) + " " + agreeing(n, "korak", "koraka", "koraki", "korakov");
}

std::string stepsLocative(int64_t n) {
  return std::to_string(n) + " " + agreeing(n, "koraku", "korakih", "korakih", "korakih");
}

std::string escapedText(std::string_view text) {
  std::string s;
  for (char ch : text) {
    // Where char is signed, a byte above 127 would be negative and print as eight hex digits.
    // Through unsigned char, the UTF-8 bytes C4 8D become \xC4\x8D.
    int c = static_cast<unsigned char>(ch);
    if (c >= 32 && c < 127)
      s += ch;
    else
      appendFormat(s, "\\x%02X", static_cast<unsigned>(c));
  }
  return s;
}

std::string displayName(const Machine& m, int r) {
  if (m.regName[r]) return m.regName[r]->substr(0, MAX_LABEL_LEN);
  return registerName(r);
}

// The result is a view into the caller's bytes, so it must not outlive them. Text of white space
// alone gives an empty view.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isWhiteSpace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && isWhiteSpace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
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
  // vsnprintf returns the length the whole text needs, which can exceed the buffer, or a negative
  // number on an error. The clamp turns these into 255 bytes and none.
  out.append(text, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof text) - 1)));
}

void appendInt(std::string& out, int64_t v) {
  // The longest value, the least int64_t, takes 20 characters. to_chars writes no terminating NUL,
  // so the length comes from its end pointer.
  char text[24];
  out.append(text, static_cast<size_t>(std::to_chars(text, text + sizeof text, v).ptr - text));
}

// v * 10 is within 1e-7 of its true value below 1e9, so away from a half the
// nearest integer to it is printf's; near one, printf decides.
size_t formatTenths(char* buf, double v) {
  double t = std::fabs(v * 10);
  // For 12.34, t is 123.4 and whole 123, which is written as "12.3". For 0.25, t is 2.5, a half,
  // so printf chooses. The negated comparison below also sends NaN to printf.
  double whole = std::trunc(t);
  if (!(t < 1e9) || std::fabs(t - whole - 0.5) < 1e-6)
    return static_cast<size_t>(std::snprintf(buf, TENTHS_MAX, "%.1f", v));
  // Away from a half, the nearest integer is the whole part or the next one.
  uint32_t m = static_cast<uint32_t>(whole) + (t - whole > 0.5);
  // Filled from the right. It is just large enough: m is at most 1000000000, so ten digits, the
  // point and a sign make 12.
  char digits[12];
  char* p = digits + sizeof digits;
  *--p = static_cast<char>('0' + m % 10);
  *--p = '.';
  m /= 10;
  do *--p = static_cast<char>('0' + m % 10);
  while ((m /= 10) != 0);
  // The sign was dropped by fabs and comes back from v itself, so -0.04 gives "-0.0" as printf
  // does. The copy below adds no NUL; callers must use the returned length.
  if (std::signbit(v)) *--p = '-';
  size_t n = static_cast<size_t>(digits + sizeof digits - p);
  std::memcpy(buf, p, n);
  return n;
}

void appendTenths(std::string& out, double v) {
  char text[TENTHS_MAX];
  out.append(text, formatTenths(text, v));
}

// The cut counts source bytes before escaping, so 40 unprintable bytes still give 160 characters.
std::string echoed(std::string_view text) {
  constexpr size_t ECHO_MAX = 40;
  return escapedText(text.substr(0, ECHO_MAX)) + (text.size() > ECHO_MAX ? "..." : "");
}

std::string shellLine(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& w : words) {
    if (!line.empty()) line += ' ';
    // An empty word is not plain, because unquoted it would vanish from the line; it is written as
    // ''.
    bool plain = !w.empty() && w.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTU"
                                                   "VWXYZ0123456789_./=,:+-@%") == std::string::npos;
    if (plain) {
      line += w;
      continue;
    }
    line += '\'';
    // Nothing can be escaped inside single quotes, so a quote closes them, adds \' and opens them
    // again: it's becomes 'it'\''s'.
    for (char c : w) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += '\'';
  }
  return line;
}

#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/Machine.h"
#include "run/regList.h"
#include "run/runSimulation.h"

// Exit statuses of plavec-lab.
constexpr int EXIT_DONE = 0;     // the run ended, the cases passed, nothing was found
constexpr int EXIT_NOT_OK = 1;   // it did not end, a case failed, something was found
constexpr int EXIT_TROUBLE = 2;  // a usage error, a source that cannot be opened or loaded

// The longest run plavec-lab makes.
constexpr int64_t MAX_LAB_STEPS = 1000000000000;

// The name that stands for standard input where a program's path is expected.
constexpr const char* STANDARD_INPUT = "-";

// Reads a program's source once into bytes: the file at path, or standard
// input when path is "-". Loading and every listing of the source then read
// these bytes, so a pipe can be a source and a file that changes meanwhile is
// seen one way throughout. False, with the simulator's message for it
// (without its line end), when it cannot be opened or read.
bool readSource(const std::string& path, std::string& bytes, std::string& message);

// Loads the program from its source bytes as the simulator does; on an error
// keeps the message (without its line end), whole.
bool loadBytesQuietly(std::string_view bytes, Machine& machine, std::string& message);

// Reads the source at path (readSource) and loads it. When it cannot be opened
// or has an error, writes the simulator's message for it to err, with its
// control bytes shown as \xNN (terminalText), since err is a terminal's, and
// returns false. The bytes read are kept in bytes.
bool loadProgram(const std::string& path, Machine& machine, std::FILE* err, std::string& bytes);
bool loadProgram(const char* path, Machine& machine, std::FILE* err);

// The same, keeping the message (without its line end) in message instead.
bool loadQuietly(const std::string& path, Machine& machine, std::string& message);

// The same from an open source stream, which the parser closes.
bool loadStreamQuietly(std::FILE* source, Machine& machine, std::string& message);

// Reads a register list strictly: calls item(RegItem) for each item, left to
// right, and stops with false at the first item that cannot be read, which it
// puts in badItem. Empty items are skipped, as the simulator skips them.
template <typename ItemFn>
bool forEachItemStrictly(const char* list, bool withValues, std::string& badItem, ItemFn&& item) {
  bool ok = true;
  forEachListItem(list, [&](const char* first, const char* end) {
    if (!ok || first == end) return;
    RegItem read;
    if (!readRegItem(first, end, withValues, read)) {
      badItem.assign(first, end);
      ok = false;
      return;
    }
    item(read);
  });
  return ok;
}

// Applies a register list as the simulator does, but strictly: an item that
// cannot be read is an error, not skipped. Empty items (a list of nothing, a
// separator at either end) are allowed, since the simulator ignores them too
// and nothing is lost. Writes no "r.. := .." lines. On an unreadable item
// returns false with the item in badItem.
bool applyListStrictly(const char* list, bool withValues, Machine& machine, bool* showReg,
                       std::string& badItem);

// Makes the machine ready to run as the simulator would with these lists (a
// missing list is nullopt): every register 2004, then the starting values, ip
// 0, and the shown registers with their display names in showReg. Without a
// print list the registers of the starting list are shown, and without either
// list all of them. Strict: on an item that cannot be read writes its message
// to err and returns false.
bool applyLists(Machine& machine, const std::optional<std::string>& initList,
                const std::optional<std::string>& printList, bool* showReg, std::FILE* err);

// The start of run, debug and report: loads the program at path (loadProgram,
// its bytes kept in bytes) and applies the lists (applyLists). False after
// writing the message to err.
bool loadAndApply(const std::string& path, const std::optional<std::string>& initList,
                  const std::optional<std::string>& printList, Machine& machine, bool* showReg,
                  std::FILE* err, std::string& bytes);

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

// The words as one line that a shell reads back as them: words of plain
// characters as they are, others in single quotes.
std::string shellLine(const std::vector<std::string>& words);

// Appends the printf-formatted text to out (at most 255 bytes of it).
void appendFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Append v as "%d" and as "%.1f" write it, faster than printf (a chart has
// thousands of them).
void appendInt(std::string& out, int64_t v);
void appendTenths(std::string& out, double v);
// The same written at buf, which has room for TENTHS_MAX bytes; returns the
// length.
constexpr size_t TENTHS_MAX = 352;
size_t formatTenths(char* buf, double v);

// The form of a Slovene noun that agrees with the count n: `one` for 1, 101,
// 201 ..., `two` for 2, 102 ..., `few` for 3 and 4, 103 ..., `many` for the
// rest ("1 korak", "2 koraka", "3 koraki", "5 korakov").
const char* agreeing(int64_t n, const char* one, const char* two, const char* few,
                     const char* many);

// "N korak(a/i/ov)" and, for "po ..." and "v ...", "N koraku/korakih".
std::string stepsText(int64_t n);
std::string stepsLocative(int64_t n);

// Outside text for a message at a terminal: printable ASCII as it is, every
// other byte (control bytes, a BOM, UTF-8) as \xNN.
std::string escapedText(std::string_view text);

// A user's text as a message repeats it: printable ASCII, other bytes as \xNN,
// cut after 40 characters with "...".
std::string echoed(std::string_view text);

// "r12" for 12.
std::string registerName(int r);

// The name register r goes by where the trace lists the shown registers: its
// display name cut to MAX_LABEL_LEN characters, or "r12".
std::string displayName(const Machine& m, int r);

// s without the white space at either end: the parser's (blanks, CR, LF, VT, FF).
std::string_view trimmed(std::string_view s);

// The message for a list item that cannot be read, ending in a line end.
std::string badItemMessage(bool withValues, const std::string& item);

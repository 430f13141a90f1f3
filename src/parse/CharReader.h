#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Where the parser's messages go: each, one line, is written to stream unless
// it is null, and kept without its line end in kept unless that is null. A
// message is formatted once, so that both hold the same text.
struct MessageSink {
  std::FILE* stream;
  std::vector<std::string>* kept;

  // Not explicit: a stream alone, as the simulator writes to, is a sink.
  MessageSink(std::FILE* to, std::vector<std::string>* keep = nullptr) : stream(to), kept(keep) {}

  // Writes the printf-formatted message, which ends in a line end.
  void write(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// Reads the source one byte at a time with one character of push-back. A
// character is a code 0..255, or -1 at end of file (a read error counts as end
// of file). Character classes are those of the "C" locale, ASCII only.
//
// The reader owns its stream from construction on and closes it when it is
// destroyed; nothing else closes it. A reader over bytes in memory reads
// them as it would read the same bytes from a file.
//
// Why readInt failed, for tools that point at the fault.
enum class NumberFault : uint8_t { NONE, NO_DIGIT, OUT_OF_RANGE };

struct CharReader {
  std::FILE* f;              // null when reading bytes in memory
  const unsigned char* at;   // the next byte in memory
  const unsigned char* end;  // the end of the bytes in memory
  int putBackCh;     // the pending character, or -1 when none is pending
  int64_t consumed;  // bytes taken so far, the pending one not counted

  explicit CharReader(std::FILE* stream);
  CharReader(const char* bytes, size_t size);
  ~CharReader();
  CharReader(const CharReader&) = delete;
  CharReader& operator=(const CharReader&) = delete;

  // The next character, the pending one first; -1 at end of file.
  int getCh();
  // Makes c the pending character; -1 leaves nothing pending. Only one may be pending.
  void putBack(int c);

  // Reads a word up to white space, end of file, a NUL byte (consumed) or one of
  // stopChars (left pending), into word, zero-terminated. False when the word is
  // longer than maxLen: word then holds its first maxLen characters, and the
  // character after them is consumed.
  bool readWord(char* word, int maxLen, const char* stopChars);
  // Skips blanks (TAB, VT, FF, space), stopping before a line end. True when at
  // least one was consumed; c receives the character that ended the skip, or -1.
  bool skipBlanks(int& c);
  // Whether the source is exhausted; consumes nothing.
  bool atEof();
  // Whether the next character is LF or CR; consumes nothing.
  bool atEol();
  // Consumes one line end (LF, CR, or CR LF) if one is next.
  bool skipEol();
  // Consumes the line end that the caller knows to be next.
  void mustSkipEol();

  // Reads a signed decimal number, an optional '-' and digits, within the 32-bit
  // range into value. On failure writes one message naming what (the operand, in
  // the genitive) and lineNo to messages and returns false; fault, when given,
  // then says why.
  bool readInt(int32_t& value, MessageSink messages, int64_t lineNo, const char* what,
               NumberFault* fault = nullptr);
};

// "C" locale classes on a character code 0..255 or -1.
inline bool isWhiteSpace(int c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
inline bool isLineEnd(int c) {
  return c == '\n' || c == '\r';
}
inline bool isBlank(int c) {
  return isWhiteSpace(c) && !isLineEnd(c);
}
inline bool isDigit(int c) {
  return c >= '0' && c <= '9';
}
inline bool isLetter(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

#include "parse/CharReader.h"

#include <cinttypes>
#include <cstdarg>
#include <utility>

#include "machine/check.h"

namespace {

// Whether c is one of stopChars, the terminating NUL included.
bool isStopChar(int c, const char* stopChars) {
  for (const char* p = stopChars;; ++p) {
    if (static_cast<unsigned char>(*p) == c) return true;
    if (*p == 0) return false;
  }
}

}  // namespace

void MessageSink::write(const char* format, ...) {
  std::va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  char buf[256];
  int n = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (text.size() < sizeof buf)
    text.assign(buf, text.size());
  else
    std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  // Written as bytes, since a character it names may be a NUL.
  if (stream != nullptr) std::fwrite(text.data(), 1, text.size(), stream);
  if (kept != nullptr) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    kept->push_back(std::move(text));
  }
}

CharReader::CharReader(std::FILE* stream)
    : f(stream), at(nullptr), end(nullptr), putBackCh(-1), consumed(0) {
  PLAVEC_CHECK(f);
}

CharReader::CharReader(const char* bytes, size_t size)
    : f(nullptr),
      at(reinterpret_cast<const unsigned char*>(bytes)),
      end(reinterpret_cast<const unsigned char*>(bytes) + size),
      putBackCh(-1),
      consumed(0) {
  PLAVEC_CHECK(bytes != nullptr || size == 0);
}

CharReader::~CharReader() {
  if (f != nullptr) std::fclose(f);
}

int CharReader::getCh() {
  if (putBackCh >= 0) {
    int c = putBackCh;
    putBackCh = -1;
    ++consumed;
    return c;
  }
  int c = f != nullptr ? std::getc(f) : at < end ? *at++ : EOF;
  if (c == EOF) return -1;
  ++consumed;
  return c;
}

void CharReader::putBack(int c) {
  PLAVEC_CHECK(putBackCh < 0);
  putBackCh = c < 0 ? -1 : c;
  if (c >= 0) --consumed;
}

bool CharReader::readWord(char* word, int maxLen, const char* stopChars) {
  int n = 0;
  for (;;) {
    int c = getCh();
    // A NUL byte always ends the word: it matches the terminator of stopChars.
    if (c < 0 || isWhiteSpace(c) || isStopChar(c, stopChars)) {
      word[n] = 0;
      if (c > 0) putBack(c);
      return true;
    }
    if (n == maxLen) {
      word[n] = 0;
      return false;
    }
    word[n++] = static_cast<char>(c);
  }
}

bool CharReader::skipBlanks(int& c) {
  bool skipped = false;
  for (;;) {
    c = getCh();
    if (c < 0) return skipped;
    if (!isBlank(c)) {
      putBack(c);
      return skipped;
    }
    skipped = true;
  }
}

bool CharReader::atEof() {
  int c = getCh();
  if (c < 0) return true;
  putBack(c);
  return false;
}

bool CharReader::atEol() {
  int c = getCh();
  putBack(c);
  return isLineEnd(c);
}

bool CharReader::skipEol() {
  int c = getCh();
  if (c == '\n') return true;
  if (c == '\r') {
    // CR LF is one line end; a CR followed by anything else is one on its own.
    int next = getCh();
    if (next != '\n') putBack(next);
    return true;
  }
  putBack(c);
  return false;
}

void CharReader::mustSkipEol() {
  bool ok = skipEol();
  PLAVEC_CHECK(ok);
}

// A negative number is built downwards from 0, so -2147483648 is reached without
// ever holding +2147483648. Before a further digit is taken in, the value must
// leave room for it: 214748364 is INT32_MAX / 10, and at that value only the
// digits 0..7 fit (0..8 below zero). The last digit of a number is never
// followed by a test, so both ends of the range are accepted.
bool CharReader::readInt(int32_t& value, MessageSink messages, int64_t lineNo, const char* what,
                         NumberFault* fault) {
  NumberFault unused;
  NumberFault& why = fault != nullptr ? *fault : unused;
  why = NumberFault::NO_DIGIT;
  value = 0;
  bool negative = false;
  int digits = 0;
  int c = getCh();
  if (c == '-')
    negative = true;
  else
    putBack(c);
  for (;;) {
    c = getCh();
    if (c < 0) {
      if (digits > 0) {
        why = NumberFault::NONE;
        return true;
      }
      messages.write("Napaka pri branju %s v %" PRId64
                     ". vrstici.  Pricakoval bi stevilo, nasel sem EOF.\n",
                     what, lineNo);
      return false;
    }
    if (!isDigit(c)) {
      putBack(c);
      if (digits > 0) {
        why = NumberFault::NONE;
        return true;
      }
      messages.write("Napaka pri branju %s v %" PRId64
                     ". vrstici.  Pricakoval bi stevilo, nasel sem znak "
                     "0x%02x.\n",
                     what, lineNo, c);
      return false;
    }
    int d = c - '0';
    if (value > 214748364 || (value == 214748364 && d > 7)) {
      why = NumberFault::OUT_OF_RANGE;
      messages.write("Napaka pri branju %s v %" PRId64
                     ". vrstici.  Stevilo je preveliko (overflow).\n",
                     what, lineNo);
      return false;
    }
    if (value < -214748364 || (value == -214748364 && d > 8)) {
      why = NumberFault::OUT_OF_RANGE;
      messages.write("Napaka pri branju %s v %" PRId64
                     ". vrstici.  Stevilo je premajhno (underflow).\n",
                     what, lineNo);
      return false;
    }
    value = value * 10 + (negative ? -d : d);
    ++digits;
  }
}

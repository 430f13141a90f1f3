#include "lab/common/CasesFile.h"

#include <cinttypes>
#include <cstdio>

#include "lab/common/labSupport.h"
#include "machine/limits.h"

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && isBlank(s[b])) ++b;
  while (e > b && isBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// A decimal number with an optional '-', within lo..hi. False for anything else.
bool readNumber(const std::string& s, int64_t lo, int64_t hi, int64_t& out, bool& outOfRange) {
  outOfRange = false;
  size_t i = 0;
  bool negative = !s.empty() && s[0] == '-';
  if (negative) ++i;
  if (i == s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    if (v <= INT64_C(999999999999999))
      v = v * 10 + (s[i] - '0');  // past that it is out of range anyway
    else
      outOfRange = true;
  }
  if (negative) v = -v;
  if (outOfRange || v < lo || v > hi) {
    outOfRange = true;
    return false;
  }
  out = v;
  return true;
}

std::string where(const std::string& name, int64_t line) {
  return name + ":" + std::to_string(line) + ": ";
}

}  // namespace

bool readCases(const std::string& text, const std::string& name, std::vector<TestCase>& cases,
               std::string& error) {
  size_t pos = 0;
  if (text.compare(0, 3, "\xef\xbb\xbf") == 0) pos = 3;  // a UTF-8 byte-order mark
  for (int64_t lineNo = 1; pos < text.size(); ++lineNo) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    line = trimmed(line.substr(0, line.find('#')));
    if (line.empty()) continue;

    size_t arrow = line.find("=>");
    if (arrow == std::string::npos) {
      error = where(name, lineNo) + "manjka \"=>\": \"" + line + "\".";
      return false;
    }
    TestCase c;
    c.line = lineNo;
    c.list = trimmed(line.substr(0, arrow));
    std::string bad;
    if (!forEachItemStrictly(c.list.c_str(), true, bad, [](const RegItem&) {})) {
      error =
          where(name, lineNo) + "neveljaven element seznama zacetnih vrednosti: \"" + bad + "\".";
      return false;
    }

    std::string rest = line.substr(arrow + 2);
    for (size_t i = 0; i < rest.size();) {
      if (isBlank(rest[i])) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < rest.size() && !isBlank(rest[j])) ++j;
      std::string word = rest.substr(i, j - i);
      i = j;
      int64_t n = 0, v = 0;
      bool outOfRange = false;
      if (word.rfind("steps<=", 0) == 0) {
        if (c.maxSteps) {
          error = where(name, lineNo) + "vec kot en \"steps<=\": \"" + word + "\".";
          return false;
        }
        if (!readNumber(word.substr(7), 0, MAX_LAB_STEPS, n, outOfRange)) {
          error = where(name, lineNo) +
                  (outOfRange ? "stevilo korakov zunaj 0..1000000000000: \""
                              : "neveljavno pricakovanje: \"") +
                  word + "\".";
          return false;
        }
        c.maxSteps = n;
        continue;
      }
      size_t eq = word.find('=');
      if ((word[0] != 'r' && word[0] != 'R') || eq == std::string::npos) {
        error = where(name, lineNo) + "neveljavno pricakovanje: \"" + word + "\".";
        return false;
      }
      if (!readNumber(word.substr(1, eq - 1), 1, MAX_REG, n, outOfRange)) {
        error = where(name, lineNo) +
                (outOfRange ? "register zunaj 1..256: \"" : "neveljavno pricakovanje: \"") + word +
                "\".";
        return false;
      }
      if (!readNumber(word.substr(eq + 1), INT32_MIN, INT32_MAX, v, outOfRange)) {
        error =
            where(name, lineNo) +
            (outOfRange ? "vrednost zunaj 32-bitnega obsega: \"" : "neveljavno pricakovanje: \"") +
            word + "\".";
        return false;
      }
      c.registers.push_back({static_cast<int32_t>(n), static_cast<int32_t>(v)});
    }
    cases.push_back(std::move(c));
  }
  return true;
}

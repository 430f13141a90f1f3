/*
 * Turns the text of a cases file into test cases, bonuses and reference lines, stopping at the
 * first fault with a message that gives the file, the line and the offending text. Each line loses
 * its comment and outer blanks, then its first word decides its form: a bonus, a reference
 * solution, a generate or search line, or else an ordinary case split at "=>". What follows the
 * arrow is cut into words that respect quotes, and shared helpers check numbers and quoted texts.
 * Lists, boxes and outputs are checked here but kept as text. Whether a reference solution was
 * named is settled only after the last line.
 */
#include "lab/common/CasesFile.h"

#include <cinttypes>
#include <cstdio>
#include <utility>
#include <vector>

#include "lab/analysis/Compare.h"
#include "lab/common/exitCodes.h"
#include "lab/common/registerLists.h"
#include "lab/common/sourceLines.h"
#include "lab/common/words.h"
#include "machine/limits.h"
#include "parse/CharReader.h"

namespace {

// White space as the parser has it; a line holds no LF, and a CR is blank.
bool isBlank(char c) {
  // The cast keeps bytes above 127 from arriving as negative values where char is signed.
  return isWhiteSpace(static_cast<unsigned char>(c));
}

// A decimal number with an optional '-', within lo..hi. False for anything else.
bool readNumber(const std::string& s, int64_t lo, int64_t hi, int64_t& out, bool& outOfRange) {
  // On failure out keeps its old value, and outOfRange lets the caller choose between a message
  // about the range and one about the form. An empty text or a lone '-' fails with outOfRange
  // false.
  outOfRange = false;
  size_t i = 0;
  bool negative = !s.empty() && s[0] == '-';
  if (negative) ++i;
  if (i == s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    // Only digits pass, so a '+', a blank or a decimal point fails; leading zeros are accepted,
    // "007" being 7.
    if (s[i] < '0' || s[i] > '9') return false;
    // The guard stops v before it can overflow: the largest v let through has 15 nines, and one
    // more digit gives at most 16 nines, well within 64 bits. Later digits are still checked but
    // no longer added.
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

// Where the comment of a line starts: at its first '#' outside a quoted text,
// or npos. In quotes, '\' takes the next byte as it is.
size_t commentStart(const std::string& line) {
  // Quotes are tracked so that a '#' in a name survives: in name="a#b" # x the first '#' is text
  // and the second starts the comment. With a quote left open, no later '#' counts, and the line
  // keeps its tail.
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (quoted && line[i] == '\\')
      ++i;
    else if (line[i] == '"')
      quoted = !quoted;
    else if (!quoted && line[i] == '#')
      return i;
  }
  return std::string::npos;
}

// The end of the word that starts at i: the next blank outside quotes. False
// when a quote is still open at the end of the line.
bool wordEnd(const std::string& s, size_t i, size_t& end) {
  bool quoted = false;
  for (; i < s.size() && (quoted || !isBlank(s[i])); ++i) {
    // The escaped byte is skipped so that \" does not close the quote. The bound on i + 1 keeps
    // end from going past the text when '\' is its last byte.
    if (quoted && s[i] == '\\' && i + 1 < s.size())
      ++i;
    else if (s[i] == '"')
      quoted = !quoted;
  }
  end = i;
  return !quoted;
}

// A text value: a word without quotes, or one quoted text with \" and \\ in it.
bool readText(const std::string& s, std::string& out) {
  out.clear();
  // An unquoted word is taken as it is, even when empty, so "name=" gives an empty name; a quote
  // further inside it is refused.
  if (s.empty() || s[0] != '"') {
    if (s.find('"') != std::string::npos) return false;
    out = s;
    return true;
  }
  for (size_t i = 1; i < s.size(); ++i) {
    // A '\' before any other byte stays in the text, so "a\b" keeps its backslash.
    if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '"' || s[i + 1] == '\\')) {
      out += s[++i];
    } else if (s[i] == '"') {
      // The closing quote must be the last byte: "a"b is refused, and so is a text whose quote
      // never closes.
      return i + 1 == s.size();
    } else {
      out += s[i];
    }
  }
  return false;
}

// The line as a message may quote it: a NUL byte shown as \x00.
std::string shownLine(const std::string& line) {
  std::string out;
  for (char c : line) {
    if (c == '\0')
      out += "\\x00";
    else
      out += c;
  }
  return out;
}

// The words after "bonus": the measure ("steps<=N", "size<=N" or "check"),
// then "points=P", in that order. False with what is wrong in error.
bool readBonus(const std::string& rest, Bonus& b, std::string& error) {
  std::vector<std::string> words;
  for (size_t i = 0; i < rest.size();) {
    if (isBlank(rest[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < rest.size() && !isBlank(rest[j])) ++j;
    words.push_back(rest.substr(i, j - i));
    i = j;
  }
  // The general message is set ahead of the checks, and only a number out of range replaces it. It
  // stays in error after success too, so callers must go by the return value.
  error =
      "neveljavna nagrada (bonus steps<=N points=P, bonus size<=N points=P ali bonus check "
      "points=P)";
  if (words.size() != 2 || words[1].rfind("points=", 0) != 0) return false;
  bool outOfRange = false;
  const std::string& measure = words[0];
  if (measure == "check") {
    b.measure = Bonus::Measure::Check;
  } else if (measure.rfind("steps<=", 0) == 0 || measure.rfind("size<=", 0) == 0) {
    // The second letter tells "steps<=" from "size<=", and with it the prefix to cut (7 or 6
    // bytes) and the upper bound. For "steps<=100 points=5" the number read is "100", so atMost is
    // 100 and points 5.
    bool steps = measure[1] == 't';
    b.measure = steps ? Bonus::Measure::Steps : Bonus::Measure::Size;
    if (!readNumber(measure.substr(steps ? 7 : 6), 0, steps ? MAX_LAB_STEPS : MAX_INST, b.atMost,
                    outOfRange)) {
      if (outOfRange)
        error = steps ? "stevilo korakov zunaj 0..1000000000000"
                      : "stevilo ukazov zunaj 0.." + std::to_string(MAX_INST);
      return false;
    }
  } else {
    return false;
  }
  if (!readNumber(words[1].substr(7), 0, MAX_CASE_POINTS, b.points, outOfRange)) {
    if (outOfRange) error = "tocke zunaj 0..1000000";
    return false;
  }
  return true;
}

// The words after "generate" or "search": the count (generate), the box up
// to "=>", then the output items and the options. False with what is wrong
// in error and the offending text in shown.
bool readReferenceLine(const std::string& rest, ReferenceLine& r, std::string& error,
                       std::string& shown) {
  // The caller must set r.kind first, since it decides whether a count is expected and which
  // options are known. For generate, "20 r1=-10..10 => r2 points=5" gives count 20, box
  // "r1=-10..10", outputs "r2" and 5 points.
  bool generate = r.kind == ReferenceLine::Kind::Generate;
  size_t arrow = rest.find("=>");
  // Starts as the whole rest and is narrowed to the part being read, so that a failure quotes the
  // piece at fault.
  shown = std::string(trimmed(rest));
  if (arrow == std::string::npos) {
    error = "manjka \"=>\"";
    return false;
  }
  std::string box(trimmed(rest.substr(0, arrow)));
  bool outOfRange = false;
  if (generate) {
    size_t blank = 0;
    while (blank < box.size() && !isBlank(box[blank])) ++blank;
    shown = box.substr(0, blank);
    if (!readNumber(shown, 1, MAX_GENERATED, r.count, outOfRange)) {
      error = outOfRange ? "stevilo primerov zunaj 1.." + std::to_string(MAX_GENERATED)
                         : "neveljavno stevilo primerov";
      return false;
    }
    // When the count stands alone, blank equals box.size() and the box becomes empty, which the
    // check below reports as a missing box.
    box = std::string(trimmed(box.substr(blank)));
  }
  r.box = box;
  if (box.empty()) {
    error = "manjka obmocje vhodov";
    shown = std::string(trimmed(rest));
    return false;
  }
  // Parsed only to find faults while the line number is known; the result is dropped and r.box
  // keeps the text.
  InputBox read;
  if (!readInputBox(box, read, error)) {
    shown = box;
    return false;
  }
  bool named = false, pointed = false, fed = false, seeded = false, shownOnce = false;
  std::string rest2 = rest.substr(arrow + 2);
  for (size_t i = 0; i < rest2.size();) {
    if (isBlank(rest2[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    bool closed = wordEnd(rest2, i, j);
    std::string word = rest2.substr(i, j - i);
    i = j;
    shown = word;
    if (!closed) return error = "narekovaj ni zaprt", false;
    auto key = [&](const char* k) { return word.rfind(k, 0) == 0; };
    // True the first time an option is seen; the exchange marks it as seen in the same step. On a
    // repeat it sets the error and returns false, and shown already holds the word.
    auto once = [&](bool& seen, const char* k) {
      if (seen) error = std::string("vec kot en \"") + k + "\"";
      return !std::exchange(seen, true);
    };
    int64_t n = 0;
    if (key("points=")) {
      if (!once(pointed, "points=")) return false;
      if (!readNumber(word.substr(7), 0, MAX_CASE_POINTS, n, outOfRange))
        return error = outOfRange ? "tocke zunaj 0..1000000" : "neveljavne tocke", false;
      r.points = n;
    } else if (key("limit=")) {
      if (r.limit) return error = "vec kot en \"limit=\"", false;
      if (!readNumber(word.substr(6), 0, MAX_LAB_STEPS, n, outOfRange))
        return error = outOfRange ? "omejitev korakov zunaj 0..1000000000000"
                                  : "neveljavna omejitev korakov",
               false;
      r.limit = n;
    } else if (key("name=")) {
      if (!once(named, "name=")) return false;
      if (!readText(word.substr(5), r.name)) return error = "neveljavno ime", false;
    } else if (key("feedback=")) {
      if (!once(fed, "feedback=")) return false;
      if (!readText(word.substr(9), r.feedback)) return error = "neveljavno sporocilo", false;
    } else if (generate && key("seed=")) {
      if (!once(seeded, "seed=")) return false;
      if (!readNumber(word.substr(5), 0, UINT32_MAX, n, outOfRange))
        return error = outOfRange ? "seme zunaj 0..4294967295" : "neveljavno seme", false;
      r.seed = static_cast<uint64_t>(n);
    } else if (generate ? word == "visible" : word == "hidden") {
      if (!once(shownOnce, generate ? "visible" : "hidden")) return false;
    } else {
      // An output item; its check is readOutputs', on the whole list below.
      if (!r.outputs.empty() && r.outputs.back() != ',' && word.front() != ',') r.outputs += ',';
      r.outputs += word;
    }
  }
  // The two kinds have opposite defaults: generated cases are hidden unless "visible" is given
  // (true != false), a search is shown unless "hidden" is given (false != true hides it).
  r.hidden = generate != shownOnce;
  std::vector<OutputRegister> outputs;
  shown = r.outputs;
  if (!readOutputs(r.outputs, outputs, error)) return false;
  return true;
}

}  // namespace

// A given name wins; otherwise the title is built from the line and the list, such as "vrstica 12
// [r1=5]", with the text in generated after the line number when there is one.
std::string caseTitle(const TestCase& c) {
  if (!c.name.empty()) return c.name;
  std::string title = "vrstica " + std::to_string(c.line);
  if (!c.generated.empty()) title += ", " + c.generated;
  return title + " [" + c.list + "]";
}

// Cases are appended as they are read, so those before a faulty line remain in the vector when
// this returns false. With bonuses null, bonus lines are still checked but not stored; with
// reference null, the three reference keywords are refused.
bool readCases(const std::string& text, const std::string& name, std::vector<TestCase>& cases,
               std::string& error, std::vector<Bonus>* bonuses, ReferenceLines* reference) {
  size_t pos = 0;
  if (startsWithBom(text)) pos = 3;  // the mark is skipped, not read as text
  for (int64_t lineNo = 1; pos < text.size(); ++lineNo) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    // Steps over the LF; after a last line without one, pos lies past the end and the loop stops.
    pos = end + 1;
    // Returns false so that callers can return it directly. The argument what may be error itself,
    // as for a bonus: the new text is complete before it is assigned.
    auto fail = [&](const std::string& what, const std::string& shown) {
      error = where(name, lineNo) + what + ": \"" + shown + "\".";
      return false;
    };
    // The list reader stops at a NUL, so whatever follows one would go unread.
    if (line.find('\0') != std::string::npos) return fail("znak NUL", shownLine(std::string(trimmed(line))));
    // The comment goes before the trimming, so blanks in front of '#' and a CR at the end go too.
    // With no comment, npos keeps the whole line.
    line = trimmed(line.substr(0, commentStart(line)));
    if (line.empty()) continue;

    if (line.rfind("bonus", 0) == 0 && (line.size() == 5 || isBlank(line[5]))) {
      Bonus b;
      if (!readBonus(line.substr(5), b, error)) return fail(error, line);
      b.line = lineNo;
      if (bonuses != nullptr) bonuses->push_back(b);
      continue;
    }
    // The word must end the line or be followed by a blank, so a longer word that merely begins
    // with a keyword is read as an ordinary case.
    auto keyword = [&](const char* k) {
      size_t n = std::char_traits<char>::length(k);
      return line.rfind(k, 0) == 0 && (line.size() == n || isBlank(line[n]));
    };
    if (keyword("reference") || keyword("generate") || keyword("search")) {
      if (reference == nullptr) return fail("referencna resitev tu ni mogoca", line);
      if (keyword("reference")) {
        std::string path;
        std::string word(trimmed(line.substr(9)));
        size_t wend = 0;
        if (!reference->path.empty()) return fail("vec kot ena vrstica \"reference\"", line);
        // The path must be a single word, so one with blanks needs quotes. An empty path is
        // refused, which lets an empty reference->path mean that no such line has been read.
        if (word.empty() || !wordEnd(word, 0, wend) || wend != word.size() ||
            !readText(word, path) || path.empty())
          return fail("neveljavna pot do referencne resitve (reference POT)", line);
        reference->path = path;
        reference->pathLine = lineNo;
        continue;
      }
      ReferenceLine r;
      r.line = lineNo;
      bool generate = keyword("generate");
      r.kind = generate ? ReferenceLine::Kind::Generate : ReferenceLine::Kind::Search;
      std::string what, shown;
      if (!readReferenceLine(line.substr(generate ? 8 : 6), r, what, shown)) {
        // compare's own messages are sentences that quote what they refuse.
        if (!what.empty() && what.back() == '.') {
          error = where(name, lineNo) + what;
          return false;
        }
        return fail(what, shown);
      }
      // Only a search becomes a case at once; a generate line is just stored in reference->lines.
      if (!generate) {
        TestCase c;
        c.line = lineNo;
        // Unnamed, it goes by its line, which has no initial-values list.
        c.name = r.name.empty() ? "iskanje " + r.box + " => " + r.outputs : r.name;
        c.points = r.points;
        c.hidden = r.hidden;
        c.limit = r.limit;
        c.feedback = r.feedback;
        // The index of the entry pushed below, so it must be taken before that push; r is also
        // moved away there, after its fields have been copied.
        c.search = static_cast<int32_t>(reference->lines.size());
        cases.push_back(std::move(c));
      }
      reference->lines.push_back(std::move(r));
      continue;
    }
    size_t arrow = line.find("=>");
    if (arrow == std::string::npos) return fail("manjka \"=>\"", line);
    TestCase c;
    c.line = lineNo;
    c.list = trimmed(line.substr(0, arrow));
    std::string bad;
    // The callback does nothing: the walk is made only to check the items and get the first bad
    // one for the message.
    if (!forEachItemStrictly(c.list, true, bad, [](const RegItem&) {}))
      return fail("neveljaven element seznama zacetnih vrednosti", bad);

    bool named = false, pointed = false, fed = false;
    // Nothing after the arrow is accepted too, and gives a case with no expectations.
    std::string rest = line.substr(arrow + 2);
    for (size_t i = 0; i < rest.size();) {
      if (isBlank(rest[i])) {
        ++i;
        continue;
      }
      size_t j = i;
      bool closed = wordEnd(rest, i, j);
      std::string word = rest.substr(i, j - i);
      i = j;
      if (!closed) return fail("narekovaj ni zaprt", word);
      int64_t n = 0, v = 0;
      bool outOfRange = false;
      auto once = [&](bool& seen, const char* key) {
        // Called for the message it leaves in error; the false it returns is ignored, as the next
        // line gives the result.
        if (seen) fail(std::string("vec kot en \"") + key + "\"", word);
        return !std::exchange(seen, true);
      };
      auto key = [&](const char* k) { return word.rfind(k, 0) == 0; };
      if (key("steps<=")) {
        if (c.maxSteps) return fail("vec kot en \"steps<=\"", word);
        if (!readNumber(word.substr(7), 0, MAX_LAB_STEPS, n, outOfRange))
          return fail(
              outOfRange ? "stevilo korakov zunaj 0..1000000000000" : "neveljavno pricakovanje",
              word);
        c.maxSteps = n;
      } else if (key("limit=")) {
        if (c.limit) return fail("vec kot en \"limit=\"", word);
        if (!readNumber(word.substr(6), 0, MAX_LAB_STEPS, n, outOfRange))
          return fail(outOfRange ? "omejitev korakov zunaj 0..1000000000000"
                                 : "neveljavna omejitev korakov",
                      word);
        c.limit = n;
      } else if (key("points=")) {
        if (!once(pointed, "points=")) return false;
        if (!readNumber(word.substr(7), 0, MAX_CASE_POINTS, n, outOfRange))
          return fail(outOfRange ? "tocke zunaj 0..1000000" : "neveljavne tocke", word);
        c.points = n;
      } else if (key("name=")) {
        if (!once(named, "name=")) return false;
        if (!readText(word.substr(5), c.name)) return fail("neveljavno ime", word);
      } else if (key("feedback=")) {
        if (!once(fed, "feedback=")) return false;
        if (!readText(word.substr(9), c.feedback)) return fail("neveljavno sporocilo", word);
      } else if (word == "hidden") {
        // The field doubles as the flag for a repeat, so the first "hidden" sets it and a second
        // one fails.
        if (!once(c.hidden, "hidden")) return false;
      } else {
        size_t eq = word.find('=');
        // Any word not recognised above must be a register's expected value. As it starts with 'r'
        // or 'R', eq is at least 1 and eq - 1 below cannot wrap; "r=5" leaves an empty number and
        // is refused.
        if ((word[0] != 'r' && word[0] != 'R') || eq == std::string::npos)
          return fail("neveljavno pricakovanje", word);
        if (!readNumber(word.substr(1, eq - 1), 1, MAX_REG, n, outOfRange))
          return fail(outOfRange ? "register zunaj 1..256" : "neveljavno pricakovanje", word);
        if (!readNumber(word.substr(eq + 1), INT32_MIN, INT32_MAX, v, outOfRange))
          return fail(outOfRange ? "vrednost zunaj 32-bitnega obsega" : "neveljavno pricakovanje",
                      word);
        // Both casts keep the value, the ranges having been checked just above: "r3=-8" is stored
        // as 3 and -8.
        c.registers.push_back({static_cast<int32_t>(n), static_cast<int32_t>(v)});
      }
    }
    cases.push_back(std::move(c));
  }
  // Checked after the loop because the reference line may stand below the lines that need it. The
  // message points to the first of those; a reference line with none of them is accepted.
  if (reference != nullptr && !reference->lines.empty() && reference->path.empty()) {
    error = where(name, reference->lines.front().line) +
            "manjka vrstica \"reference POT\" z referencno resitvijo.";
    return false;
  }
  return true;
}

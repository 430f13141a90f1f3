// An edited source checked again line by line against a whole check of the
// same bytes, over random edits of random sources.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lab/analysis/ProgramCheck.h"
#include "lab/analysis/SourceFacts.h"
#include "machine/lookup.h"

namespace {

// The names a source and its edits write: L0..L29, now and then in small
// letters (the same label, written otherwise).
constexpr int NAMES = 30;

struct Random {
  std::mt19937 rng;
  int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
  std::string name() { return (pick(8) ? "L" : "l") + std::to_string(pick(NAMES)); }
  std::string operand() {
    switch (pick(4)) {
      case 0: return "r" + std::to_string(1 + pick(4));
      case 1: return std::to_string(pick(9) - 4);
      case 2: return pick(2) ? "2147483647" : "-2147483648";
      default: return "r" + std::to_string(1 + pick(3));
    }
  }
  // An instruction that loads: label (where given) and target written as given.
  std::string instruction(const std::string& label, const std::string& target) {
    std::string t = label.empty() ? "" : label + ":" + (pick(2) ? " " : "\t");
    if (pick(4) == 0) t = "  " + t;
    t += pick(6) == 0 ? "SBN " : "sbn ";
    t += "r" + std::to_string(1 + pick(4)) + ", " + operand() + (pick(3) ? ", " : " ") + operand();
    return target.empty() ? t : t + ", " + target;
  }
  // Now and then a blank line or one that does not load.
  std::string line() {
    int kind = pick(30);
    if (kind == 0) return pick(2) ? "" : " \t";
    if (kind == 1) {
      const char* faulty[] = {"sbn r1",          "xbn r1, 2, 3",    "L3:",
                              "sbn r300, 1, 2",  "sbn r1, 2, 3 ; x", "sbn r1, 2, 3, 9z",
                              "sbn r 1, 2, 3",   "L1 sbn r1, 1, 1"};
      return faulty[pick(8)];
    }
    return instruction(pick(3) == 0 ? name() : "", pick(3) ? name() : "");
  }
  std::string lineEnd() {
    int k = pick(12);
    return k == 0 ? "\r\n" : k == 1 ? "\r" : "\n";
  }
  // Mostly a source that loads: line k defines Lk or nothing, and the jumps
  // go to defined labels.
  std::string source() {
    int n = pick(25);
    std::vector<std::string> labels;
    for (int i = 0; i < n; ++i)
      if (pick(3) == 0) labels.push_back("L" + std::to_string(i));
    std::string s;
    size_t next = 0;
    for (int i = 0; i < n; ++i) {
      std::string label =
          next < labels.size() && labels[next] == "L" + std::to_string(i) ? labels[next++] : "";
      std::string target = !labels.empty() && pick(3) ? labels[static_cast<size_t>(
                                                            pick(static_cast<int>(labels.size())))]
                                                      : "";
      s += (pick(40) == 0 ? line() : instruction(label, target)) + lineEnd();
    }
    if (pick(4) == 0 && !s.empty()) s.pop_back();
    return s;
  }
};

// Everything an editor is told, as text, so that a difference shows where it is.
std::string told(const std::string& bytes, const LoadedSource& source, const SourceCheck& check) {
  std::string out;
  auto span = [](const TokenSpan& t) {
    return std::to_string(t.column) + "-" + std::to_string(t.endColumn);
  };
  out += "loaded " + std::to_string(check.loaded) + "\n";
  for (const Diagnostic& d : check.diagnostics) {
    out += std::to_string(d.line) + ":" + span({d.column, d.endColumn}) + " " +
           (d.error ? "E " : "W ") + d.kind + " " + d.message + " | " + d.hint + " | " +
           d.fix.title;
    for (const SourceEdit& e : d.fix.edits)
      out += " [" + std::to_string(e.line) + ":" + std::to_string(e.column) + "-" +
             std::to_string(e.endLine) + ":" + std::to_string(e.endColumn) + " " + e.text + "]";
    for (int64_t l : d.relatedLines) out += " " + std::to_string(l);
    out += "\n";
  }
  const ProgramCheck& p = check.program;
  out += "program";
  for (int r : p.inputs) out += " i" + std::to_string(r);
  for (int r : p.outputs) out += " o" + std::to_string(r);
  for (uint8_t r : p.unwrittenReads) out += " " + std::to_string(r);
  for (const Finding& f : p.findings) out += " " + std::to_string(f.inst) + f.kind + f.text;
  out += "\nlines";
  for (size_t s : source.lineStarts) out += " " + std::to_string(s);
  const Machine& m = *source.machine;
  out += "\nmachine " + std::to_string(m.nInst) + "\n";
  for (int32_t i = 0; i < m.nInst; ++i) {
    const Instruction& in = m.inst[i];
    const InstructionSpans& s = source.log.spans[static_cast<size_t>(i)];
    out += std::to_string(in.line) + " " + (in.label ? in.label->name : "-") + " " +
           std::to_string(in.op1) + " " + std::to_string(in.op2IsReg) + std::to_string(in.op2) +
           " " + std::to_string(in.op3IsReg) + std::to_string(in.op3) + " " +
           (in.target ? in.target->name : "-") + " " + span(s.label) + " " + span(s.mnemonic);
    for (const TokenSpan& o : s.operand) out += " " + span(o);
    out += " " + describeInstruction(m, i) + "\n";
  }
  // The table, by every name an edit may write.
  for (int k = 0; k < NAMES; ++k) {
    const Label* l = labelNamed(m.labels, "L" + std::to_string(k));
    out += std::to_string(k) + ": " + (l ? std::string(l->name) + " " + std::to_string(l->inst) : "-");
    if (l != nullptr) {
      out += " " + describeLabel(source, l);
      for (const LabelPlace& place : labelPlaces(source, l))
        out += " " + std::to_string(place.line) + ":" + span(place.span);
    }
    out += "\n";
  }
  // Hovers and definitions: the label at each place of each line.
  for (size_t line = 1; line <= source.lineStarts.size(); ++line) {
    std::string t = lineText(bytes, source, static_cast<int64_t>(line));
    for (size_t column = 1; column <= t.size() + 1; column += 2)
      if (const Label* l = labelAt(source, static_cast<int64_t>(line), static_cast<int64_t>(column)))
        out += std::to_string(line) + ":" + std::to_string(column) + " " + l->name + "\n";
  }
  for (const SourceToken& t : sourceTokens(source, check.program))
    out += std::to_string(t.line) + ":" + span(t.span) + std::to_string(t.input) +
           std::to_string(t.declaration) + std::to_string(t.undefined) + " ";
  std::string formatted;
  if (formatSource(bytes, source, formatted)) out += "\n" + formatted;
  return out;
}

// An edit that takes back the one before.
struct Undo {
  bool any = false;
  size_t from = 0, to = 0;
  std::string text;
};

// The bytes [from, to) of s become text; undo is set to take that back.
void replace(EditedSource& s, size_t from, size_t to, const std::string& text, Undo& undo) {
  undo = {true, from, from + text.size(), s.bytes.substr(from, to - from)};
  replaceBytes(s, from, to, text);
}

// One random edit of s, as an editor sends them: half of them (or all, with
// keepLabels) keep the
// labels (blanks, operands, blank lines), the rest add, rename, take away or
// duplicate labels, make lines faulty and mend them, or replace it all.
void edit(Random& r, EditedSource& s, Undo& undo, bool keepLabels) {
  const std::vector<size_t> starts = cutLines(s);
  size_t lines = starts.size();
  size_t line = static_cast<size_t>(r.pick(static_cast<int>(lines)));
  if (r.pick(3) == 0) line = r.pick(2) ? 0 : lines - 1;  // the first or the last line
  size_t start = starts[line];
  std::string text = lineText(s.bytes, starts, static_cast<int64_t>(line) + 1);
  size_t end = start + text.size();
  auto at = [&] { return start + static_cast<size_t>(r.pick(static_cast<int>(text.size()) + 1)); };
  auto find = [&](const char* any) {
    size_t k = text.find_first_of(any, static_cast<size_t>(r.pick(static_cast<int>(text.size()) + 1)));
    return k == std::string::npos ? end : start + k;
  };
  // A source that does not load is mended as often as not: the edit before
  // taken back.
  if (!s.source.loaded() && undo.any && r.pick(2)) {
    Undo back = undo;
    replace(s, back.from, back.to, back.text, undo);
    return;
  }
  int k = r.pick(keepLabels ? 12 : 24);
  switch (k < 12 ? k / 3 : k - 8) {
    case 0: {  // a blank after a comma or at the start
      size_t p = r.pick(2) ? find(",") : start;
      replace(s, p == end ? p : p + (p != start), p == end ? p : p + (p != start), " ", undo);
      break;
    }
    case 1: {  // a digit made smaller (the number stays in range)
      size_t p = find("123456789");
      if (p < end) replace(s, p, p + 1, std::to_string(1 + r.pick(s.bytes[p] - '0')), undo);
      break;
    }
    case 2: {  // a register made a number, or the other way (not the first operand)
      size_t p = find("r-0123456789");
      if (text.find(',') == std::string::npos || p < start + text.find(',')) break;
      if (p < end && s.bytes[p] == 'r')
        replace(s, p, p + 1, "", undo);
      else if (p < end && s.bytes[p - 1] != 'r')
        replace(s, p, p, "r", undo);
      break;
    }
    case 3:  // a blank line, put in or taken out
      if (text.find_first_not_of(" \t") == std::string::npos && line + 1 < lines)
        replace(s, start, starts[line + 1], "", undo);
      else
        replace(s, start, start, r.pick(2) ? "\n" : "  \r\n", undo);
      break;
    case 4: {  // a character typed
      const char typed[] = " ,:r0123456789-abzZ;\t";
      size_t p = at();
      replace(s, p, p, std::string(1, typed[r.pick(sizeof typed - 1)]), undo);
      break;
    }
    case 5: {  // one taken back, a line end too
      size_t from = std::min(at(), s.bytes.size());
      replace(s, from, std::min(from + 1 + static_cast<size_t>(r.pick(2)), s.bytes.size()), "",
              undo);
      break;
    }
    case 6:  // a new line
      replace(s, start, start, r.line() + r.lineEnd(), undo);
      break;
    case 7:  // a line deleted
      replace(s, start, line + 1 < lines ? starts[line + 1] : end, "", undo);
      break;
    case 8: {  // a label added, or renamed
      size_t colon = text.find(':');
      if (colon == std::string::npos)
        replace(s, start, start, r.name() + ": ", undo);
      else
        replace(s, start, start + colon, r.name(), undo);
      break;
    }
    case 9: {  // a label taken away
      size_t colon = text.find(':');
      if (colon != std::string::npos) replace(s, start, start + colon + 1, "", undo);
      break;
    }
    case 10: {  // a line written again elsewhere: a label defined twice
      size_t p = starts[static_cast<size_t>(r.pick(static_cast<int>(lines)))];
      replace(s, p, p, text + "\n", undo);
      break;
    }
    case 11: {  // a line made faulty, or mended: a comment put in or taken out
      size_t semi = text.find(';');
      if (semi == std::string::npos)
        replace(s, end, end, " ; x", undo);
      else
        replace(s, start + semi, end, "", undo);
      break;
    }
    case 12: {  // a stretch over lines replaced
      size_t a = std::min(at(), s.bytes.size());
      size_t b = std::min(a + static_cast<size_t>(r.pick(40)), s.bytes.size());
      replace(s, a, b, r.pick(2) ? r.line() + "\n" + r.line() : "", undo);
      break;
    }
    case 13:
    case 14:  // the edit before taken back
      if (undo.any) {
        Undo back = undo;
        replace(s, back.from, back.to, back.text, undo);
      }
      break;
    default:  // all of it
      setBytes(s, r.source());
      undo = {};
  }
}

TEST(EditedSource, RandomEditsAsAWholeCheck) {
  int inPlace = 0;
  // Half the sources only get the edits that keep their labels: each of
  // those that leaves a source that loaded loading is checked in place.
  for (unsigned seed = 1; seed <= 12; ++seed) {
    bool keepLabels = seed % 2 == 0;
    Random r{std::mt19937(seed)};
    EditedSource s;
    Undo undo;
    setBytes(s, r.source());
    recheck(s);
    for (int k = 0; k < 30; ++k) {
      std::string before = s.bytes;
      bool loaded = s.source.loaded();  // as last checked
      edit(r, s, undo, keepLabels);
      ASSERT_EQ(cutLines(s), lineStartsOf(s.bytes)) << "seed " << seed << " edit " << k;
      // Now and then two edits are checked as one, as merged changes are,
      // the lines of the first brought up to date or not.
      if (r.pick(4) == 0) {
        if (r.pick(2)) updateLines(s);
        continue;
      }
      bool lineByLine = recheck(s);
      inPlace += lineByLine ? 1 : 0;
      LoadedSource whole = loadSource(s.bytes);
      SourceCheck check = checkSource(s.bytes, whole);
      ASSERT_EQ(told(s.bytes, s.source, s.check), told(s.bytes, whole, check))
          << "seed " << seed << " edit " << k << "\nbefore:\n" << before << "\nafter:\n" << s.bytes;
      if (keepLabels && loaded && check.loaded) {
        EXPECT_TRUE(lineByLine) << "seed " << seed << " edit " << k << "\n" << s.bytes;
      }
    }
  }
  EXPECT_GT(inPlace, 25);
}

// A long source: an edit within a line checks that line alone, and what
// the edit changes beyond it (a line's number, an endless trap) follows.
TEST(EditedSource, EditsOfALongSource) {
  std::string src;
  for (int i = 0; i < 1000; ++i)
    src += "L" + std::to_string(i) + ": sbn r1, r2, 1, L" + std::to_string((i + 1) % 1000) + "\n";
  EditedSource s;
  setBytes(s, src);
  EXPECT_FALSE(recheck(s));
  struct Case {
    size_t line;
    const char* from;
    const char* to;
  } cases[] = {
      {500, "L500: ", "L500:  "},        // a blank more
      {500, "r2, 1", "r2, -1"},            // an operand
      {0, "L0: ", "\nL0: "},               // a blank line before all
      {999, ", L0", ", L0\n\n"},           // after all
      {10, "sbn r1, r2, 1", "sbn r1, 1, 0"},  // a jump never taken: a finding more
      {20, "\n", "\r\n"},                      // a line end of another kind
      {21, "\n", "\r"},
      {22, "\n", "\n\r"},                      // LF, then a CR alone: a blank line more
      {30, "sbn r1, r2, 1", "SBN R1,\vr002\f, -2147483648"},  // case, blanks, numbers at their limits
      {31, "r2, 1", "2147483647, r256"},
  };
  for (const Case& c : cases) {
    size_t at = s.bytes.find(c.from, s.source.lineStarts[c.line]);
    replaceBytes(s, at, at + std::string(c.from).size(), c.to);
    EXPECT_TRUE(recheck(s)) << c.to;
    LoadedSource whole = loadSource(s.bytes);
    SourceCheck check = checkSource(s.bytes, whole);
    EXPECT_EQ(told(s.bytes, s.source, s.check), told(s.bytes, whole, check)) << c.to;
  }
  // A target written in another letter case is another first mention: whole.
  size_t at = s.bytes.find(", L7\n");
  replaceBytes(s, at, at + 4, ", l7");
  EXPECT_FALSE(recheck(s));
}

}  // namespace

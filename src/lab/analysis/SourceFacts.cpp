/*
 * Answers questions about a program's text: where a label stands, what a position names, what an
 * instruction or label means in Slovenian words, whether a rename can go ahead, which operand is
 * being typed, and how the text looks when laid out evenly. Facts come from two sequences, the
 * loaded instructions with their spans in source.log.spans and the lines in source.faulty. Both
 * must ascend by line, because the functions walk them side by side or search them by halves.
 * Columns count from 1, a span's endColumn lies just behind its last character, and column 0 means
 * there is no such token.
 */
#include "lab/analysis/SourceFacts.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "lab/common/words.h"
#include "machine/lookup.h"
#include "parse/parseProgram.h"

namespace {

size_t at(int32_t i) {
  return static_cast<size_t>(i);
}

// Both ends count, so a caret just behind the token still hits it: a three-letter name at column 5
// has endColumn 8 and matches columns 5 to 8.
bool within(const TokenSpan& span, int64_t column) {
  return span.column > 0 && column >= span.column && column <= span.endColumn;
}

std::string operandText(bool isReg, int32_t value) {
  return isReg ? registerName(value) : std::to_string(value);
}

}  // namespace

namespace {

// Folds ASCII letters alone, whatever the locale; bytes from 0x80 up pass unchanged.
char lowered(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equal when both names run out together: "ab" and "abc" agree for two letters, but b still has
// one left. An empty a matches only an empty b.
bool sameName(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != 0; ++i)
    if (lowered(a[i]) != lowered(b[i])) return false;
  return i == a.size() && b[i] == 0;
}

// The faulty line numbered line, or nullptr.
const FaultyLine* faultyLine(const LoadedSource& source, int64_t line) {
  // The search gives the first faulty line at or after the wanted one, so the number must still be
  // compared.
  auto found = std::lower_bound(source.faulty.begin(), source.faulty.end(), line,
                                [](const FaultyLine& f, int64_t l) { return f.line < l; });
  return found != source.faulty.end() && found->line == line ? &*found : nullptr;
}

const Label* labelNamed(const LoadedSource& source, const std::string& name) {
  return labelNamed(source.machine->labels, name);
}

// Two lists each in line order, merged into one.
std::vector<LabelPlace> merged(std::vector<LabelPlace> a, const std::vector<LabelPlace>& b) {
  std::vector<LabelPlace> out(a.size() + b.size());
  // On equal lines the entries of a come before those of b.
  std::merge(a.begin(), a.end(), b.begin(), b.end(), out.begin(),
             [](const LabelPlace& x, const LabelPlace& y) { return x.line < y.line; });
  return out;
}

}  // namespace

// Definitions come first and then the jumps, each group in line order; describeLabel relies on
// this when it looks at the first place. Places on faulty lines have instruction index -1.
std::vector<LabelPlace> labelPlaces(const LoadedSource& source, const Label* label) {
  std::vector<LabelPlace> definitions, uses, faultyDefinitions, faultyUses;
  const Machine& m = *source.machine;
  if (label == nullptr) return definitions;
  // Loaded instructions point at their label, so pointers are compared; faulty lines keep just the
  // names, which are matched with letter case aside. An instruction that jumps to its own label is
  // entered in both lists.
  for (int32_t i = 0; i < m.nInst; ++i) {
    const InstructionSpans& s = source.log.spans[at(i)];
    if (m.inst[i].label == label) definitions.push_back({i, m.inst[i].line, s.label, true});
    if (m.inst[i].target == label) uses.push_back({i, m.inst[i].line, s.operand[3], false});
  }
  for (const FaultyLine& f : source.faulty) {
    if (sameName(f.definitionName, label->name))
      faultyDefinitions.push_back({-1, f.line, f.definition, true});
    if (sameName(f.targetName, label->name)) faultyUses.push_back({-1, f.line, f.target, false});
  }
  std::vector<LabelPlace> places = merged(std::move(definitions), faultyDefinitions);
  uses = merged(std::move(uses), faultyUses);
  places.insert(places.end(), uses.begin(), uses.end());
  return places;
}

// Visits definitions in line order until take returns false. The iterator f is kept between calls
// of the inner function, so a faulty line is passed once.
void forEachLabelDefinition(const LoadedSource& source,
                            const std::function<bool(const LabelDefinition&)>& take) {
  const Machine& m = *source.machine;
  auto f = source.faulty.begin();
  auto takeFaultyBefore = [&](int64_t line) {
    for (; f != source.faulty.end() && f->line < line; ++f)
      if (const Label* l = labelNamed(source, f->definitionName))
        if (!take({l, {-1, f->line, f->definition, true}})) return false;
    return true;
  };
  for (int32_t i = 0; i < m.nInst; ++i) {
    if (m.inst[i].label == nullptr) continue;
    // The faulty lines above this instruction go first; if take stops the walk there, the
    // instruction's own definition is not offered.
    if (!takeFaultyBefore(m.inst[i].line) ||
        !take({m.inst[i].label, {i, m.inst[i].line, source.log.spans[at(i)].label, true}}))
      return;
  }
  // Hands over the faulty lines below the last labelled instruction.
  takeFaultyBefore(INT64_MAX);
}

std::vector<LabelDefinition> labelDefinitions(const LoadedSource& source) {
  std::vector<LabelDefinition> out;
  forEachLabelDefinition(source, [&](const LabelDefinition& d) {
    out.push_back(d);
    return true;
  });
  return out;
}

// A line's instruction decides when it has one; otherwise a faulty line is looked up by the name
// under the column, which gives nullptr when the label table lacks that name.
const Label* labelAt(const LoadedSource& source, int64_t line, int64_t column) {
  int32_t i = instructionAtLine(*source.machine, line);
  if (i < 0) {
    const FaultyLine* f = faultyLine(source, line);
    if (f == nullptr) return nullptr;
    if (within(f->definition, column)) return labelNamed(source, f->definitionName);
    if (within(f->target, column)) return labelNamed(source, f->targetName);
    return nullptr;
  }
  const InstructionSpans& s = source.log.spans[at(i)];
  const Instruction& in = source.machine->inst[i];
  if (in.label != nullptr && within(s.label, column)) return in.label;
  if (in.target != nullptr && within(s.operand[3], column)) return in.target;
  return nullptr;
}

std::string describeInstruction(const Machine& m, int32_t inst) {
  const Instruction& in = m.inst[inst];
  std::string text = "Shrani " + operandText(in.op2IsReg, in.op2) + " - " +
                     operandText(in.op3IsReg, in.op3) + " v " + registerName(in.op1);
  if (in.target == nullptr) return text + ".";
  std::string where = "\"" + std::string(in.target->name) + "\"";
  // A label without an instruction has a negative index, and reading its line would run outside
  // the array.
  if (in.target->inst >= 0 && in.target->inst < m.nInst)
    where += " (vrstica " + std::to_string(m.inst[in.target->inst].line) + ")";
  // With two constants the sign is known beforehand, so the text can say whether the jump is
  // taken.
  if (!in.op2IsReg && !in.op3IsReg) {
    // Subtracting as unsigned wraps around, where signed overflow would be undefined: 3 - 5 gives
    // -2 and always jumps, while -2147483648 - 1 gives 2147483647 and never does.
    int32_t r = static_cast<int32_t>(static_cast<uint32_t>(in.op2) - static_cast<uint32_t>(in.op3));
    return text + (r < 0 ? "; rezultat je vedno negativen, zato vedno skoci na " + where + "."
                         : "; rezultat ni nikoli negativen, zato nikoli ne skoci na " + where + ".");
  }
  return text + "; ce je rezultat negativen, skoci na " + where + ".";
}

// The label must not be null, since its name is read even when it has no places.
std::string describeLabel(const LoadedSource& source, const Label* label) {
  std::vector<LabelPlace> places = labelPlaces(source, label);
  int64_t jumps = 0;
  for (const LabelPlace& p : places)
    if (!p.definition) ++jumps;
  std::string text = "Labela \"" + std::string(label->name) + "\"";
  if (!places.empty() && places[0].definition)
    text += ": vrstica " + std::to_string(places[0].line);
  else
    text += ": ni definirana";
  if (jumps == 0) return text + "; nanjo ne skoci noben ukaz.";
  return text + "; nanjo " + agreeing(jumps, "skoci", "skoceta", "skocijo", "skoci") + " " +
         std::to_string(jumps) + " " + agreeing(jumps, "ukaz", "ukaza", "ukazi", "ukazov") + ".";
}

// Sets why on a refusal and leaves it alone on success.
bool canRenameTo(const std::string& bytes, const LoadedSource& source, const Label* label,
                 const std::string& name, std::string& why) {
  // The zero byte is ruled out before isLabelName, which gets a C string and would see just the
  // part in front of it.
  if (name.size() > MAX_LABEL_LEN || name.find('\0') != std::string::npos ||
      !isLabelName(name.c_str())) {
    why = "\"" + name + "\" ni ustrezno ime labele: crka ali _, nato crke, stevke in _, najvec " +
          std::to_string(MAX_LABEL_LEN) + " znakov.";
    return false;
  }
  // The table matches as the parser does, letter case aside, and holds the
  // labels of lines that did not load too.
  const Label* other = labelNamed(source.machine->labels, name);
  // Finding the label itself is no clash, so "loop" may become "Loop".
  if (other != nullptr && other != label) {
    why = "Labela \"" + std::string(other->name) + "\" ze obstaja.";
    return false;
  }
  for (const FaultyLine& f : source.faulty) {
    if (!f.readThrough) {
      // Every word of the line that could be a label.
      std::string t = lineText(bytes, source, f.line);
      // A byte that belongs to no word gives an empty word and is stepped over, so the scan always
      // advances: "sbn r1" yields "sbn", an empty word and "r1".
      for (size_t i = 0; i < t.size();) {
        size_t from = i;
        while (i < t.size() && (std::isalnum(static_cast<unsigned char>(t[i])) || t[i] == '_') &&
               static_cast<unsigned char>(t[i]) < 0x80)
          ++i;
        std::string word = t.substr(from, i - from);
        if (i == from) ++i;
        // from counts from 0 and columns from 1. A word at the known definition is certainly a
        // label, so it raises no doubt.
        bool defined = static_cast<int64_t>(from) + 1 == f.definition.column;
        if (!defined && (sameName(word, label->name) || sameName(word, name.c_str()))) {
          why = "Vrstica " + std::to_string(f.line) +
                " se ne prebere do cetrtega operanda, zato ne vem, ali je \"" + word +
                "\" v njej labela. Najprej popravi vrstico " + std::to_string(f.line) + ".";
          return false;
        }
      }
    } else if (sameName(f.targetName, name.c_str()) && !sameName(f.targetName, label->name)) {
      why = "Vrstica " + std::to_string(f.line) + " ze skoci na \"" + f.targetName + "\".";
      return false;
    }
  }
  return true;
}

// Gives the operand, counted from 0, at the end of the prefix, or -1 while a label or the mnemonic
// is still being typed. "a: sbn r1, 5" gives 1, and a further comma or blank makes it 2.
int operandAfter(const std::string& prefix) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
  size_t i = 0, n = prefix.size();
  while (i < n && blank(prefix[i])) ++i;
  // The first word, and a label before its ':'.
  while (i < n && !blank(prefix[i]) && prefix[i] != ':') ++i;
  if (i == n) return -1;
  // Blanks may stand before the colon. Without a colon the first word was the mnemonic, and i
  // stays right behind it.
  size_t j = i;
  while (j < n && blank(prefix[j])) ++j;
  if (j < n && prefix[j] == ':') {
    i = j + 1;
    while (i < n && blank(prefix[i])) ++i;
    while (i < n && !blank(prefix[i])) ++i;
    if (i == n) return -1;
  }
  // Operands: words split by blanks and commas; the one being typed counts.
  int operand = 0;
  bool inWord = false;
  for (; i < n; ++i) {
    bool separator = blank(prefix[i]) || prefix[i] == ',';
    // Counts on leaving a word, so the comma and blank in ", " together move on by one operand.
    if (separator && inWord) ++operand;
    inWord = !separator;
  }
  // Everything past the fourth operand is reported as 4.
  return std::min(operand, 4);
}

Slot slotAfter(const std::string& prefix) {
  if (operandAfter(prefix) < 0) return Slot::MNEMONIC;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
  size_t i = 0, n = prefix.size();
  while (i < n && blank(prefix[i])) ++i;
  // The first word, and a label before its ':'.
  while (i < n && !blank(prefix[i]) && prefix[i] != ':') ++i;
  if (i == n) return Slot::MNEMONIC;
  size_t j = i;
  while (j < n && blank(prefix[j])) ++j;
  if (j < n && prefix[j] == ':') {
    i = j + 1;
    while (i < n && blank(prefix[i])) ++i;
    while (i < n && !blank(prefix[i])) ++i;
    if (i == n) return Slot::MNEMONIC;
  }
  // After "sbn " the index is 0, the destination register; 1 and 2 are the operands subtracted, 3
  // is the jump target and 4 lies past the end.
  int operand = operandAfter(prefix);
  if (operand == 0) return Slot::REGISTER;
  if (operand <= 2) return Slot::OPERAND;
  if (operand == 3) return Slot::TARGET;
  return Slot::NONE;
}

// Leaves formatted untouched when the source is not loaded. A line without an instruction comes
// out empty, which keeps the line numbers as they were.
bool formatSource(const std::string& bytes, const LoadedSource& source, std::string& formatted) {
  if (!source.loaded()) return false;
  const Machine& m = *source.machine;
  size_t width = 0;
  for (int32_t i = 0; i < m.nInst; ++i)
    if (m.inst[i].label != nullptr) {
      const TokenSpan& s = source.log.spans[at(i)].label;
      // Room for the longest label with its colon and blank: labels "a" and "loop" give 6. Without
      // labels the width stays 0 and nothing is indented.
      width = std::max(width, static_cast<size_t>(s.endColumn - s.column) + 2);
    }
  size_t eol = bytes.find_first_of("\r\n");
  // The first line end found is used throughout, so mixed line ends become uniform.
  std::string lineEnd = eol == std::string::npos      ? "\n"
                        : bytes.compare(eol, 2, "\r\n") == 0 ? "\r\n"
                                                             : bytes.substr(eol, 1);
  bool finalEnd = !bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r');
  // A final line end leaves an empty last entry in lineStarts, which is not a line to write.
  size_t lines = source.lineStarts.size() - (finalEnd ? 1 : 0);
  formatted.clear();
  int32_t next = 0;
  for (size_t lineNo = 1; lineNo <= lines; ++lineNo) {
    // next moves on one instruction per matching line, so instructions must have strictly
    // ascending lines.
    if (next < m.nInst && m.inst[next].line == static_cast<int64_t>(lineNo)) {
      const Instruction& in = m.inst[next];
      const InstructionSpans& s = source.log.spans[at(next)];
      std::string text = lineText(bytes, source, static_cast<int64_t>(lineNo));
      // Labels are copied from the text, since the table's name may differ in letter case from
      // what stands here.
      auto written = [&](const TokenSpan& span) {
        return text.substr(static_cast<size_t>(span.column - 1),
                           static_cast<size_t>(span.endColumn - span.column));
      };
      std::string label = in.label != nullptr ? written(s.label) + ": " : "";
      // Pads short or missing labels; the max keeps the resize from cutting one.
      label.resize(std::max(label.size(), width), ' ');
      formatted += label + "sbn " + registerName(in.op1) + ", " + operandText(in.op2IsReg, in.op2) +
                   ", " + operandText(in.op3IsReg, in.op3);
      if (in.target != nullptr) formatted += ", " + written(s.operand[3]);
      ++next;
    }
    if (lineNo < lines || finalEnd) formatted += lineEnd;
  }
  return true;
}

// Lists tokens in line order. Their three flags say, in turn, that the operand is marked in
// unwrittenReads, that the token defines a label, and that it is a target with no instruction.
std::vector<SourceToken> sourceTokens(const LoadedSource& source, const ProgramCheck& program) {
  std::vector<SourceToken> out;
  const Machine& m = *source.machine;
  // Without one entry per instruction the check's result does not fit this program, and no
  // operands are listed.
  bool inputs = program.unwrittenReads.size() == at(m.nInst);
  auto undefined = [&](const std::string& name) {
    const Label* l = labelNamed(source, name);
    return l == nullptr || l->inst < 0;
  };
  auto f = source.faulty.begin();
  auto takeFaultyBefore = [&](int64_t line) {
    for (; f != source.faulty.end() && f->line < line; ++f) {
      if (f->definition.column > 0) out.push_back({f->line, f->definition, false, true, false});
      if (f->target.column > 0)
        out.push_back({f->line, f->target, false, false, undefined(f->targetName)});
    }
  };
  for (int32_t i = 0; i < m.nInst; ++i) {
    const Instruction& in = m.inst[i];
    const InstructionSpans& s = source.log.spans[at(i)];
    takeFaultyBefore(in.line);
    if (in.label != nullptr) out.push_back({in.line, s.label, false, true, false});
    uint8_t reads = inputs ? program.unwrittenReads[at(i)] : 0;
    // operand[0] is the destination, so op2 and op3 have their spans at 1 and 2.
    if (reads & READS_OP2) out.push_back({in.line, s.operand[1], true, false, false});
    if (reads & READS_OP3) out.push_back({in.line, s.operand[2], true, false, false});
    if (in.target != nullptr)
      out.push_back({in.line, s.operand[3], false, false, in.target->inst < 0});
  }
  takeFaultyBefore(INT64_MAX);
  return out;
}

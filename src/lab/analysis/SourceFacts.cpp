#include "lab/analysis/SourceFacts.h"

#include <algorithm>

#include "lab/common/words.h"
#include "machine/lookup.h"
#include "parse/parseProgram.h"

namespace {

size_t at(int32_t i) {
  return static_cast<size_t>(i);
}

bool within(const TokenSpan& span, int64_t column) {
  return span.column > 0 && column >= span.column && column <= span.endColumn;
}

std::string operandText(bool isReg, int32_t value) {
  return isReg ? registerName(value) : std::to_string(value);
}

}  // namespace

std::vector<LabelPlace> labelPlaces(const LoadedSource& source, const Label* label) {
  std::vector<LabelPlace> places, uses;
  const Machine& m = *source.machine;
  if (label == nullptr) return places;
  for (int32_t i = 0; i < m.nInst; ++i) {
    const InstructionSpans& s = source.log.spans[at(i)];
    if (m.inst[i].label == label) places.push_back({i, m.inst[i].line, s.label, true});
    if (m.inst[i].target == label) uses.push_back({i, m.inst[i].line, s.operand[3], false});
  }
  places.insert(places.end(), uses.begin(), uses.end());
  return places;
}

const Label* labelAt(const LoadedSource& source, int64_t line, int64_t column) {
  int32_t i = instructionAtLine(*source.machine, line);
  if (i < 0) return nullptr;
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
  if (in.target->inst >= 0 && in.target->inst < m.nInst)
    where += " (vrstica " + std::to_string(m.inst[in.target->inst].line) + ")";
  if (!in.op2IsReg && !in.op3IsReg) {
    int32_t r = static_cast<int32_t>(static_cast<uint32_t>(in.op2) - static_cast<uint32_t>(in.op3));
    return text + (r < 0 ? "; rezultat je vedno negativen, zato vedno skoci na " + where + "."
                         : "; rezultat ni nikoli negativen, zato nikoli ne skoci na " + where + ".");
  }
  return text + "; ce je rezultat negativen, skoci na " + where + ".";
}

std::string describeLabel(const LoadedSource& source, const Label* label) {
  const Machine& m = *source.machine;
  int64_t jumps = 0;
  for (int32_t i = 0; i < m.nInst; ++i)
    if (m.inst[i].target == label) ++jumps;
  std::string text = "Labela \"" + std::string(label->name) + "\"";
  if (label->inst >= 0 && label->inst < m.nInst)
    text += ": vrstica " + std::to_string(m.inst[label->inst].line);
  else
    text += ": ni definirana";
  if (jumps == 0) return text + "; nanjo ne skoci noben ukaz.";
  return text + "; nanjo " + agreeing(jumps, "skoci", "skoceta", "skocijo", "skoci") + " " +
         std::to_string(jumps) + " " + agreeing(jumps, "ukaz", "ukaza", "ukazi", "ukazov") + ".";
}

bool canRenameTo(const LoadedSource& source, const Label* label, const std::string& name,
                 std::string& why) {
  if (name.size() > MAX_LABEL_LEN || name.find('\0') != std::string::npos ||
      !isLabelName(name.c_str())) {
    why = "\"" + name + "\" ni ustrezno ime labele: crka ali _, nato crke, stevke in _, najvec " +
          std::to_string(MAX_LABEL_LEN) + " znakov.";
    return false;
  }
  // The table matches as the parser does, letter case aside, and holds the
  // labels of lines that did not load too.
  const Label* other = labelNamed(source.machine->labels, name);
  if (other != nullptr && other != label) {
    why = "Labela \"" + std::string(other->name) + "\" ze obstaja.";
    return false;
  }
  return true;
}

Slot slotAfter(const std::string& prefix) {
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
  // Operands: words split by blanks and commas; the one being typed counts.
  int operand = 0;
  bool inWord = false;
  for (; i < n; ++i) {
    bool separator = blank(prefix[i]) || prefix[i] == ',';
    if (separator && inWord) ++operand;
    inWord = !separator;
  }
  if (operand == 0) return Slot::REGISTER;
  if (operand <= 2) return Slot::OPERAND;
  if (operand == 3) return Slot::TARGET;
  return Slot::NONE;
}

bool formatSource(const std::string& bytes, const LoadedSource& source, std::string& formatted) {
  if (!source.loaded()) return false;
  const Machine& m = *source.machine;
  size_t width = 0;
  for (int32_t i = 0; i < m.nInst; ++i)
    if (m.inst[i].label != nullptr) {
      const TokenSpan& s = source.log.spans[at(i)].label;
      width = std::max(width, static_cast<size_t>(s.endColumn - s.column) + 2);
    }
  size_t eol = bytes.find_first_of("\r\n");
  std::string lineEnd = eol == std::string::npos      ? "\n"
                        : bytes.compare(eol, 2, "\r\n") == 0 ? "\r\n"
                                                             : bytes.substr(eol, 1);
  bool finalEnd = !bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r');
  size_t lines = source.lineStarts.size() - (finalEnd ? 1 : 0);
  formatted.clear();
  int32_t next = 0;
  for (size_t lineNo = 1; lineNo <= lines; ++lineNo) {
    if (next < m.nInst && m.inst[next].line == static_cast<int64_t>(lineNo)) {
      const Instruction& in = m.inst[next];
      const InstructionSpans& s = source.log.spans[at(next)];
      std::string text = lineText(bytes, source, static_cast<int64_t>(lineNo));
      auto written = [&](const TokenSpan& span) {
        return text.substr(static_cast<size_t>(span.column - 1),
                           static_cast<size_t>(span.endColumn - span.column));
      };
      std::string label = in.label != nullptr ? written(s.label) + ": " : "";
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

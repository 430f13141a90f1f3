#include "machine/lookup.h"

#include <algorithm>
#include <string>

int32_t instructionAtLine(const Machine& m, int64_t line) {
  // Loaded instructions stand in line order.
  const Instruction* begin = m.inst.get();
  const Instruction* end = begin + m.nInst;
  const Instruction* in = std::lower_bound(
      begin, end, line, [](const Instruction& i, int64_t l) { return i.line < l; });
  return in != end && in->line == line ? static_cast<int32_t>(in - begin) : -1;
}

const Label* labelNamed(const LabelTable& labels, std::string_view name) {
  // Every entry's name is a label name, at most MAX_LABEL_LEN characters.
  if (name.empty() || name.size() > static_cast<size_t>(MAX_LABEL_LEN) ||
      name.find('\0') != std::string_view::npos)
    return nullptr;
  std::string text(name);
  // A lookup that creates nothing leaves the table as it is.
  return const_cast<LabelTable&>(labels).find(text.c_str(), false);
}

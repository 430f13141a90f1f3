// plavec-lab check: what is wrong with a program, before it runs. Every line
// that does not load gets its message (the simulator's for the first) with
// the line, a caret and a hint, as a compiler reports; a program that loads
// gets the findings of its control-flow graph and its interface: the
// registers it reads before it sets them, and those it sets.
#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "lab/analysis/ProgramCheck.h"
#include "lab/commands.h"
#include "lab/common/exitCodes.h"
#include "lab/common/loading.h"
#include "lab/common/terminalText.h"
#include "lab/common/words.h"
#include "lab/formats/checkJson.h"

namespace {

std::string registerList(const std::vector<int>& regs) {
  std::string s;
  for (int r : regs) s += (s.empty() ? "" : ", ") + registerName(r);
  return s.empty() ? "(nobenih)" : s;
}

std::vector<int> bothWays(const ProgramCheck& c) {
  std::vector<int> both;
  for (int r : c.inputs)
    if (std::find(c.outputs.begin(), c.outputs.end(), r) != c.outputs.end()) both.push_back(r);
  return both;
}

// The source line as ASCII, one column a byte, and the caret under column. A
// long line is shown as a window of it around the caret, marked with "...".
void writeCaret(const std::string& text, int64_t caretColumn) {
  constexpr size_t WIDTH = 160;
  size_t column = static_cast<size_t>(caretColumn);
  size_t from = 0, to = text.size();
  if (to > WIDTH) {
    from = column > WIDTH / 2 ? std::min(column - WIDTH / 2, to - WIDTH) : 0;
    to = from + WIDTH;
  }
  TerminalStyle oneByteAColumn;
  oneByteAColumn.oneColumn = true;
  oneByteAColumn.tab = TerminalStyle::Tab::Kept;
  oneByteAColumn.cutAfter = to - from;
  std::string shown = (from > 0 ? "..." : "") +
                      shownAtTerminal(std::string_view(text).substr(from), oneByteAColumn);
  std::string under = from > 0 ? "   " : "";
  for (size_t i = from; i < to && i + 1 < column; ++i) under += text[i] == '\t' ? '\t' : ' ';
  while (under.size() + from + 1 < column + (from > 0 ? 3 : 0)) under += ' ';
  std::printf("%s\n%s^\n", shown.c_str(), under.c_str());
}

}  // namespace

int checkCommand(const CheckOptions& options) {
  std::string bytes, message;
  if (!readSource(options.program, bytes, message)) {
    if (options.json)
      std::printf("%s\n", checkJsonText(unreadableSource(message)).c_str());
    else
      std::printf("%s\n", terminalText(message).c_str());
    return EXIT_TROUBLE;
  }
  LoadedSource source = loadSource(bytes);
  SourceCheck c = checkSource(bytes, source, false);
  if (options.json) {
    std::printf("%s\n", checkJsonText(c).c_str());
  } else {
    if (c.loaded) {
      std::printf("Vhodi (registri, ki jih program bere, preden jih nastavi): %s\n",
                  registerList(c.program.inputs).c_str());
      std::printf("Izhodi (registri, ki jih program nastavlja): %s\n",
                  registerList(c.program.outputs).c_str());
      std::vector<int> both = bothWays(c.program);
      if (options.verbose && !both.empty())
        std::printf(
            "Bere in nastavlja: %s. Ce je tak register pomozni, ga program prebere, preden ga "
            "nastavi, in takrat ima 2004 ali vrednost s seznama zacetnih vrednosti: pogosta "
            "napaka.\n",
            registerList(both).c_str());
      if (c.diagnostics.empty()) std::printf("Ni najdb.\n");
    }
    for (const Diagnostic& d : c.diagnostics) {
      if (d.error)
        std::printf("%s:%" PRId64 ":%" PRId64 ": %s\n", terminalText(options.program).c_str(),
                    d.line, d.column, terminalText(d.message).c_str());
      else
        std::printf("%s:%" PRId64 ":%" PRId64 ": opozorilo [%s]: %s\n",
                    terminalText(options.program).c_str(), d.line, d.column, d.kind.c_str(),
                    terminalText(d.message).c_str());
      writeCaret(lineText(bytes, source, d.line), d.column);
      if (!d.hint.empty()) std::printf("Namig: %s\n", terminalText(d.hint).c_str());
    }
  }
  if (!c.loaded) return EXIT_TROUBLE;
  return c.program.findings.empty() ? EXIT_DONE : EXIT_NOT_OK;
}

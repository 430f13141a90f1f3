// plavec-lab check: what is wrong with a program, before it runs. A source
// that does not load gets the simulator's message with the line, a caret and
// a hint; one that loads gets the findings of its control-flow graph and its
// interface: the registers it reads before it sets them, and those it sets.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "lab/analysis/ProgramCheck.h"
#include "lab/commands.h"
#include "lab/common/labSupport.h"
#include "lab/formats/loadErrorJson.h"

namespace {

std::string registerList(const std::vector<int>& regs) {
  std::string s;
  for (int r : regs) s += (s.empty() ? "" : ", ") + registerName(r);
  return s.empty() ? "(nobenih)" : s;
}

std::vector<std::string> registerNames(const std::vector<int>& regs) {
  std::vector<std::string> names;
  for (int r : regs) names.push_back(registerName(r));
  return names;
}

std::vector<int> bothWays(const ProgramCheck& c) {
  std::vector<int> both;
  for (int r : c.inputs)
    if (std::find(c.outputs.begin(), c.outputs.end(), r) != c.outputs.end()) both.push_back(r);
  return both;
}

// The source line as ASCII, one column a byte, and the caret under column. A
// long line is shown as a window of it around the caret, marked with "...".
void writeCaret(const SourceError& e) {
  constexpr size_t WIDTH = 160;
  size_t column = static_cast<size_t>(e.column);
  size_t from = 0, to = e.text.size();
  if (to > WIDTH) {
    from = column > WIDTH / 2 ? std::min(column - WIDTH / 2, to - WIDTH) : 0;
    to = from + WIDTH;
  }
  std::string shown = from > 0 ? "..." : "", under = from > 0 ? "   " : "";
  for (size_t i = from; i < to; ++i) {
    unsigned char c = static_cast<unsigned char>(e.text[i]);
    shown += c == '\t' ? '\t' : (c < 0x20 || c >= 0x7f) ? '?' : static_cast<char>(c);
    if (i + 1 < column) under += c == '\t' ? '\t' : ' ';
  }
  if (to < e.text.size()) shown += "...";
  while (under.size() + from + 1 < column + (from > 0 ? 3 : 0)) under += ' ';
  std::printf("%s\n%s^\n", shown.c_str(), under.c_str());
}

}  // namespace

int checkCommand(const CheckOptions& options) {
  Machine machine;
  std::string bytes, message;
  if (!readSource(options.program, bytes, message) ||
      !loadBytesQuietly(bytes, machine, message)) {
    SourceError e = explainError(bytes, message);
    bool opened = e.line > 0;
    if (options.json) {
      std::printf("%s\n", loadErrorJsonText(e).c_str());
    } else {
      std::printf("%s\n", e.message.c_str());
      if (opened) writeCaret(e);
      if (!e.hint.empty()) std::printf("Namig: %s\n", e.hint.c_str());
    }
    return EXIT_TROUBLE;
  }

  ProgramCheck c = checkProgram(machine);
  if (options.json) {
    nlohmann::ordered_json j;
    j["loaded"] = true;
    j["error"] = nullptr;
    nlohmann::ordered_json findings = nlohmann::ordered_json::array();
    for (const Finding& f : c.findings)
      findings.push_back({{"line", f.line}, {"kind", f.kind}, {"text", f.text}});
    j["findings"] = findings;
    j["inputs"] = registerNames(c.inputs);
    j["outputs"] = registerNames(c.outputs);
    std::printf("%s\n", j.dump(2).c_str());
  } else {
    std::printf("Vhodi (registri, ki jih program bere, preden jih nastavi): %s\n",
                registerList(c.inputs).c_str());
    std::printf("Izhodi (registri, ki jih program nastavlja): %s\n",
                registerList(c.outputs).c_str());
    std::vector<int> both = bothWays(c);
    if (!both.empty())
      std::printf(
          "Bere in nastavlja: %s. Ce je tak register pomozni, ga program prebere, preden ga "
          "nastavi, in takrat ima 2004 ali vrednost s seznama zacetnih vrednosti: pogosta "
          "napaka.\n",
          registerList(both).c_str());
    if (c.findings.empty()) std::printf("Ni najdb.\n");
    for (const Finding& f : c.findings)
      std::printf("vrstica %" PRId64 " [%s]: %s\n", f.line, f.kind.c_str(), f.text.c_str());
  }
  return c.findings.empty() ? EXIT_DONE : EXIT_NOT_OK;
}

// plavec-lab run: a run without a trace, summed up in one screen: how it
// ended (or the proof that it never ends), the registers it changed, and what
// each line did.
#include <cinttypes>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "lab/analysis/RunAnalysis.h"
#include "lab/commands.h"
#include "lab/common/labSupport.h"
#include "lab/formats/reportFormats.h"
#include "lab/formats/checkJson.h"
#include "lab/analysis/ProgramCheck.h"

namespace {

const char* outcomeName(Outcome o) {
  switch (o) {
    case Outcome::Ends:
      return "ends";
    case Outcome::Loops:
      return "loops";
    case Outcome::Limit:
      break;
  }
  return "limit";
}

void writeJson(const Machine& m, const RunAnalysis& a) {
  nlohmann::ordered_json j;
  j["outcome"] = outcomeName(a.outcome);
  j["steps"] = a.steps;
  if (a.outcome == Outcome::Loops)
    j["loop"] = {{"from", a.loopFrom}, {"length", a.loopLength}};
  else
    j["loop"] = nullptr;
  nlohmann::ordered_json regs = nlohmann::ordered_json::object();
  for (int r = 1; r <= MAX_REG; ++r) regs[registerName(r)] = a.end.reg[r];
  j["registers"] = regs;
  nlohmann::ordered_json lines = nlohmann::ordered_json::array();
  for (int32_t i = 0; i < m.nInst; ++i) {
    const Instruction& in = m.inst[i];
    const LineCounts& c = a.lines[static_cast<size_t>(i)];
    nlohmann::ordered_json line;
    line["line"] = in.line;
    if (in.label != nullptr)
      line["label"] = in.label->name;
    else
      line["label"] = nullptr;
    line["count"] = c.count;
    line["jumps"] = c.jumps;
    line["wraps"] = c.wraps;
    lines.push_back(line);
  }
  j["lines"] = lines;
  std::printf("%s\n", j.dump(2).c_str());
}

void writeText(const Machine& m, const MachineState& start, const RunAnalysis& a) {
  std::fputs(outcomeText(m, a).c_str(), stdout);

  bool any = false;
  for (int r = 1; r <= MAX_REG; ++r) {
    if (a.end.reg[r] == start.reg[r]) continue;
    if (!any)
      std::printf("\nRegistri, ki so se spremenili (po %s):\n",
                  stepsLocative(a.outcome == Outcome::Loops ? a.loopFrom : a.steps).c_str());
    any = true;
    std::printf("  r%d = %d (na zacetku %d)\n", r, a.end.reg[r], start.reg[r]);
  }
  if (!any) std::printf("\nNoben register se ni spremenil.\n");

  if (m.nInst == 0) return;
  std::printf("\n%7s  %-20s %12s %12s %12s\n", "vrstica", "labela", "izvedena", "skokov",
              "prelivov");
  for (int32_t i = 0; i < m.nInst; ++i) {
    const Instruction& in = m.inst[i];
    const LineCounts& c = a.lines[static_cast<size_t>(i)];
    std::printf("%7" PRId64 "  %-20s %12" PRIu64 " %12" PRIu64 " %12" PRIu64 "\n", in.line,
                in.label != nullptr ? in.label->name : "-", c.count, c.jumps, c.wraps);
  }
}

}  // namespace

int runCommand(const RunOptions& options) {
  Machine machine;
  std::string bytes, message;
  bool read = readSource(options.program, bytes, message);
  if (!read || !loadBytesQuietly(bytes, machine, message)) {
    // The same document as check --json, so a script reads either one way.
    if (options.json)
      std::printf("%s\n", checkJsonText(read ? checkSource(bytes, loadSource(bytes))
                                              : unreadableSource(message))
                               .c_str());
    std::fprintf(stderr, "%s\n", terminalText(message).c_str());
    return EXIT_TROUBLE;
  }
  bool showReg[MAX_REG + 1];
  if (!applyLists(machine, options.initList, std::nullopt, showReg, stderr)) return EXIT_TROUBLE;
  MachineState start = MachineState::of(machine);
  ProgramRun run(machine);
  RunAnalysis a = analyzeRun(run, start, options.limit);
  if (options.json)
    writeJson(machine, a);
  else
    writeText(machine, start, a);
  return a.outcome == Outcome::Ends ? EXIT_DONE : EXIT_NOT_OK;
}

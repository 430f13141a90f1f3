// plavec-lab run: a run without a trace, summed up in one screen: how it
// ended (or the proof that it never ends), the registers it changed, and what
// each line did.
#include <cinttypes>
#include <cstdio>
#include <utility>

#include "lab/analysis/RunAnalysis.h"
#include "lab/commands.h"
#include "lab/slicedRun.h"
#include "lab/common/exitCodes.h"
#include "lab/common/loading.h"
#include "lab/common/terminalText.h"
#include "lab/common/words.h"
#include "lab/formats/reportCharts.h"
#include "lab/formats/reportFormats.h"
#include "lab/formats/JsonWriter.h"
#include "lab/formats/checkJson.h"
#include "lab/analysis/ProgramCheck.h"

namespace {

void writeJson(const Machine& m, const RunAnalysis& a) {
  JsonWriter j(stdout);
  j.beginObject();
  j.field("outcome", outcomeName(a.outcome));
  j.field("steps", a.steps);
  j.key("loop");
  // Both forms keep the "loop" key, so a reader finds an object for a proven loop and null for any
  // other outcome, never a missing key.
  if (a.outcome == Outcome::Loops) {
    j.beginObject();
    j.field("from", a.loopFrom);
    j.field("length", a.loopLength);
    j.key("lines");
    j.beginArray();
    // cycleInsts holds indices into m.inst, not source lines, so each is mapped to its line before
    // it is written.
    for (int32_t i : a.cycleInsts) j.value(m.inst[i].line);
    j.endArray();
    j.endObject();
  } else {
    j.null();
  }
  j.key("registers");
  j.beginObject();
  // Registers count from 1, so the loop includes MAX_REG. All of them are written here, changed or
  // not, unlike in writeText.
  for (int r = 1; r <= MAX_REG; ++r) j.field(registerName(r), a.end.reg[r]);
  j.endObject();
  j.key("lines");
  j.beginArray();
  // a.lines runs parallel to m.inst: entry i holds the counts of instruction i. Instructions are
  // listed in program order, with no filter on the count, so one that never ran still has its
  // entry.
  for (int32_t i = 0; i < m.nInst; ++i) {
    const Instruction& in = m.inst[i];
    const LineCounts& c = a.lines[static_cast<size_t>(i)];
    j.beginObject();
    j.field("line", in.line);
    j.key("label");
    if (in.label != nullptr)
      j.value(in.label->name);
    else
      j.null();
    j.field("count", c.count);
    j.field("jumps", c.jumps);
    j.field("wraps", c.wraps);
    j.endObject();
  }
  j.endArray();
  j.endObject();
  j.end();
}

void writeText(const Machine& m, const MachineState& start, const RunAnalysis& a) {
  std::fputs(outcomeText(m, a).c_str(), stdout);

  bool any = false;
  for (int r = 1; r <= MAX_REG; ++r) {
    // Only the two end points are compared: a register that goes from 5 to 7 and back to 5 is not
    // listed.
    if (a.end.reg[r] == start.reg[r]) continue;
    // The heading waits for the first changed register, so a run that changed none gets only the
    // sentence after the loop. For a loop the heading gives loopFrom, not the steps analysed: with
    // loopFrom 4 and steps 10 it says 4.
    if (!any)
      std::printf("\nRegistri, ki so se spremenili (po %s):\n",
                  stepsLocative(a.outcome == Outcome::Loops ? a.loopFrom : a.steps).c_str());
    any = true;
    std::printf("  r%d = %d (na zacetku %d)\n", r, a.end.reg[r], start.reg[r]);
  }
  if (!any) std::printf("\nNoben register se ni spremenil.\n");

  // A program without instructions gets no table, not even its header.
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

// Writes run's output for the analysed run; its exit status.
int writeRun(const Machine& m, const MachineState& start, const RunAnalysis& a, bool json) {
  if (json)
    writeJson(m, a);
  else
    writeText(m, start, a);
  // Only a run that ends gives EXIT_DONE; a proven loop, like every other outcome, gives
  // EXIT_NOT_OK although its output was written in full.
  return a.outcome == Outcome::Ends ? EXIT_DONE : EXIT_NOT_OK;
}

// Loads the program and applies the lists; on failure writes what run writes.
bool loadForRun(const std::string& program, const std::optional<std::string>& initList,
                const std::optional<std::string>& printList, bool json, Machine& machine,
                bool* showReg, ListName* badList = nullptr) {
  Loaded loaded = load(program, machine, withLists(initList, printList, showReg));
  if (loaded.ok) return true;
  // Set on every failed load, whatever the cause. The JSON below is narrower: a program that
  // parsed but still failed to load leaves standard output empty and gives only the message on
  // standard error.
  if (badList != nullptr) *badList = loaded.badList;
  // The same document as check --json, so a script reads either one way.
  if (json && !loaded.parsed)
    std::printf("%s\n", checkJsonText(
                            loaded.read ? checkSource(loaded.bytes, loadSource(loaded.bytes), false)
                                        : unreadableSource(loaded.message))
                            .c_str());
  std::fprintf(stderr, "%s\n", terminalText(loaded.message).c_str());
  return false;
}

}  // namespace

int runCommand(const RunOptions& options) {
  Machine machine;
  bool showReg[MAX_REG + 1];
  if (!loadForRun(options.program, options.initList, std::nullopt, options.json, machine, showReg))
    return EXIT_TROUBLE;
  // Taken before the analysis, since writeText later compares the end registers with these.
  MachineState start = MachineState::of(machine);
  ProgramRun run(machine);
  RunAnalysis a = analyzeRun(run, start, options.limit);
  return writeRun(machine, start, a, options.json);
}

std::unique_ptr<SlicedRun> beginRun(const RunOptions& options, int& status, ListName* badList) {
  auto r = std::make_unique<SlicedRun>();
  bool showReg[MAX_REG + 1];
  if (!loadForRun(options.program, options.initList, std::nullopt, options.json, r->machine,
                  showReg, badList)) {
    // status is written only on failure; after a successful call it still holds whatever the
    // caller put there.
    status = EXIT_TROUBLE;
    return nullptr;
  }
  // The order matters: the analysis is built from the run and the start state, and both of those
  // from the loaded machine. All live in the heap object, so handing over the unique_ptr does not
  // move them.
  r->start = MachineState::of(r->machine);
  r->run.emplace(r->machine);
  r->analysis = std::make_unique<ResumableRun>(*r->run, r->start, options.limit);
  r->json = options.json;
  return r;
}

bool advanceRun(SlicedRun& run, int64_t maxSteps) {
  // True means done; callers repeat the call until then, before finishRun asks for the result.
  return run.analysis->advance(maxSteps);
}

int finishRun(SlicedRun& run) {
  return writeRun(run.machine, run.start, run.analysis->result(), run.json);
}

std::unique_ptr<SlicedRun> beginChartedRun(const ReportOptions& options, int& status,
                                           ListName* badList) {
  auto r = std::make_unique<SlicedRun>();
  bool showReg[MAX_REG + 1];
  if (!loadForRun(options.program, options.initList, options.printList, true, r->machine,
                  showReg, badList)) {
    status = EXIT_TROUBLE;
    return nullptr;
  }
  r->start = MachineState::of(r->machine);
  r->run.emplace(r->machine);
  // Kept because finishReportRun needs the same choice startReportRun was given, and the options
  // are not stored.
  r->hasPrintList = options.printList.has_value();
  r->analysis = startReportRun(*r->run, r->start, showReg, r->hasPrintList, options.limit);
  r->json = true;
  return r;
}

int finishChartedRun(SlicedRun& r, std::string& outcome, std::string& charts,
                     std::string& startRegs, const ChartSize& chartSize) {
  ChartedRun both = finishReportRun(*r.analysis, r.hasPrintList);
  const RunAnalysis& a = both.analysis;
  writeJson(r.machine, a);
  // Moved before drawing, because chartFigures reads it from r. The reference a stays valid: it
  // points at both.analysis, which this move does not touch.
  r.chart = std::move(both.chart);
  charts = chartFigures(r.machine, *r.chart, chartSize);
  outcome = validUtf8(outcomeText(r.machine, a));
  // The registers are appended, so text left from an earlier call has to go first.
  startRegs.clear();
  for (int reg = 1; reg <= MAX_REG; ++reg) {
    // The space goes before every register but the first: values 0, 5 and 2 give "0 5 2", with
    // none at the end.
    if (reg > 1) startRegs += ' ';
    appendInt(startRegs, r.start.reg[reg]);
  }
  return a.outcome == Outcome::Ends ? EXIT_DONE : EXIT_NOT_OK;
}

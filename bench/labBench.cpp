// Times, in one process, the bare shared run loop (no observer) against the
// run analysis of plavec-lab on the same program and starting values, so the
// ratio between them holds however busy the machine is. Times are processor
// seconds.
// Usage: labBench PROGRAM INITIAL-VALUES LIMIT BARE-STEPS RUNS [narrow|wide]
// (the engine's records: by default the narrow ones where the program fits them)
// Prints: analysis seconds, bare seconds (for BARE-STEPS steps, on the Machine
// as the simulator runs it, on a ProgramRun through the shared run loop, and on
// the analysis's own engine without counts or proof), the outcome and the steps.
#include <algorithm>
#include <ctime>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lab/analysis/RunAnalysis.h"
#include "lab/common/loading.h"
#include "lab/common/registerLists.h"
#include "machine/runSteps.h"

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Processor time, not wall time: on a shared machine a run waiting for a core
// would count its wait.
double seconds(std::clock_t t0) {
  return static_cast<double>(std::clock() - t0) / CLOCKS_PER_SEC;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) {
    std::fprintf(stderr, "usage: labBench PROGRAM INITIAL-VALUES LIMIT BARE-STEPS RUNS [narrow|wide]\n");
    return 2;
  }
  EngineLayout layout = EngineLayout::Fitting;
  if (argc == 7) layout = std::string(argv[6]) == "wide" ? EngineLayout::Wide : EngineLayout::Narrow;
  Machine machine;
  LoadOptions how;
  how.err = stderr;
  if (!load(argv[1], machine, how).ok) return 2;
  machine.setAllRegs(DEFAULT_REG_VALUE);
  bool showReg[MAX_REG + 1] = {};
  std::string bad;
  if (!applyListStrictly(argv[2], true, machine, showReg, bad)) return 2;
  machine.ip = 0;
  MachineState start = MachineState::of(machine);
  int64_t limit = std::strtoll(argv[3], nullptr, 10);
  int64_t bareSteps = std::strtoll(argv[4], nullptr, 10);
  int runs = std::atoi(argv[5]);

  std::vector<double> analysis, bare, bareRun, bareEngine;
  RunAnalysis a;
  int64_t done = 0;
  ProgramRun run(machine);
  for (int i = 0; i < runs; ++i) {
    std::clock_t t0 = std::clock();
    a = analyzeRun(run, start, limit, layout);
    analysis.push_back(seconds(t0));
    start.restore(machine);
    t0 = std::clock();
    done = runSteps(machine, bareSteps, [](const StepEvent&) { return true; });
    bare.push_back(seconds(t0));
    ProgramRun fresh(machine);
    start.restore(fresh);
    t0 = std::clock();
    runSteps(fresh, bareSteps, [](const StepEvent&) { return true; });
    bareRun.push_back(seconds(t0));
    start.restore(fresh);
    t0 = std::clock();
    int64_t engineDone = runBare(fresh, bareSteps, layout);
    bareEngine.push_back(seconds(t0));
    if (engineDone != done || !(MachineState::of(fresh) == MachineState::of(machine))) {
      std::fprintf(stderr, "labBench: the engine's bare run differs from the machine's\n");
      return 2;
    }
    start.restore(machine);
  }
  // The bare loop's registers, so that the compiler cannot drop it.
  std::printf("%.6f %.6f %.6f %.6f %s %" PRId64 " %" PRId64 " %d\n", median(analysis),
              median(bare), median(bareRun), median(bareEngine),
              a.outcome == Outcome::Ends    ? "ends"
              : a.outcome == Outcome::Loops ? "loops"
                                            : "limit",
              a.steps, done, machine.reg[1]);
  return 0;
}

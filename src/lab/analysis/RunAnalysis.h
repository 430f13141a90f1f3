#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lab/analysis/RunChart.h"
#include "machine/Engine.h"
#include "machine/Machine.h"
#include "machine/runSteps.h"

// How a run without a trace turned out.
enum class Outcome {
  Ends,   // ran past its last instruction within the limit
  Loops,  // a state recurred within the limit: the program can never end
  Limit,  // neither within the limit
};

// The outcome's name in the JSON and CSV forms: "ends", "loops" or "limit".
const char* outcomeName(Outcome o);

// What one instruction did in a run.
struct LineCounts {
  uint64_t count = 0;  // times executed
  uint64_t jumps = 0;  // times its jump was taken
  uint64_t wraps = 0;  // times the true difference lay outside the 32-bit range
};

struct RunAnalysis {
  Outcome outcome = Outcome::Limit;
  // Ends: the steps executed. Loops: loopFrom + loopLength, the steps up to the
  // first repetition. Limit: the limit.
  int64_t steps = 0;
  // Loops: state loopFrom (after that many steps) is the smallest one that
  // recurs, and loopLength the smallest distance after which it does.
  int64_t loopFrom = -1;
  int64_t loopLength = 0;
  std::vector<LineCounts> lines;        // one per loaded instruction, for the first `steps` steps
  std::vector<int32_t> cycleInsts;      // Loops: the instructions the cycle executes, ascending
  bool cycleChanges[MAX_REG + 1] = {};  // Loops: registers whose value changes in the cycle
  MachineState end;                     // the state after `steps` steps; Loops: after loopFrom
  // Every step the analysis executed, its proof included: what the answer cost.
  int64_t work = 0;
};

// Whether the step of `in` that a run just executed wrapped around. regAfter
// holds the registers after it, and oldValue what its destination held before,
// so that its operands can be read back as they stood.
inline bool stepWrapped(const Instruction& in, const int32_t* regAfter, int32_t oldValue) {
  auto before = [&](bool isReg, int32_t op) {
    return !isReg ? op : op == in.op1 ? oldValue : regAfter[op];
  };
  int32_t result;
  return subtractWraps(before(in.op2IsReg, in.op2), before(in.op3IsReg, in.op3), result);
}

// Runs the loaded program from `start` for at most `limit` steps and proves
// which outcome it has. State k is the instruction index and every register
// after k steps; the program loops when state mu equals state mu + lambda for
// some lambda >= 1 with mu + lambda <= limit.
//
// No state is stored per step. Every cycle of states takes a jump, so states are
// compared only after taken jumps, with Brent's method on a hash of the
// registers that each step updates in constant time; every hash match is
// confirmed by a full comparison, and the start and the length of the cycle are
// found by running states of the program side by side. The run is left in the
// state `end`. The run is on the engine (machine/Engine.h), decoded to
// `layout`: by default the compact one where the program fits it.
RunAnalysis analyzeRun(ProgramRun& machine, const MachineState& start, int64_t limit,
                       EngineLayout layout = EngineLayout::Fitting);

// analyzeRun in slices, for a caller that must have control back now and then
// (the WebAssembly module: a long call there stays in the engine's first,
// slow code, and a page's Stop can only come between calls). Each
// advance(maxSteps) runs on for about maxSteps more steps (of the run or of
// its proof; at least one) and says whether the analysis is done; then
// result() is what analyzeRun gives for the same run and `machine` stands
// where analyzeRun leaves it. The search for a proved loop's start and its
// description run in the slice that finds the return. `machine` must
// outlive the run.
//
// Made with `charted` and `width`, it is analyzeCharted in slices: once done,
// takeCharted() is what analyzeCharted gives for the same run.
struct ChartedRun;
struct ResumableRun {
  struct State {
    virtual ~State() = default;
    virtual bool advance(int64_t budget) = 0;
    // The steps the analysis has run so far, its proof included.
    virtual int64_t stepsDone() const = 0;
    // The finished run's analysis and chart (none when not charting).
    virtual ChartedRun takeCharted();
    RunAnalysis a;
  };
  std::unique_ptr<State> state;
  bool finished = false;

  ResumableRun(ProgramRun& machine, const MachineState& start, int64_t limit,
               EngineLayout layout = EngineLayout::Fitting);
  ResumableRun(ProgramRun& machine, const MachineState& start, int64_t limit,
               const bool* charted, int width, EngineLayout layout = EngineLayout::Fitting);
  ~ResumableRun();
  ResumableRun(const ResumableRun&) = delete;
  ResumableRun& operator=(const ResumableRun&) = delete;

  bool advance(int64_t maxSteps);
  int64_t stepsDone() const { return state->stepsDone(); }
  RunAnalysis& result() { return state->a; }
  ChartedRun takeCharted();
};

// Runs the loaded program from where `machine` stands for at most maxSteps
// steps or to its end, with no counts and no proof, on the engine analyzeRun
// uses; returns the steps executed. For measuring that engine.
int64_t runBare(ProgramRun& machine, int64_t maxSteps, EngineLayout layout = EngineLayout::Fitting);

// A run's analysis and its chart.
struct ChartedRun {
  RunAnalysis analysis;
  RunChart chart;
  int64_t stepsAgain = 0;  // steps run again for the chart
};

// analyzeRun, and from the same run the chart of the registers `charted`
// over its first analysis.steps steps, in at most `width` columns: what a
// RunChart(analysis.steps, width, charted) fed every state of the run holds.
// The run is kept at points a few MB hold, and only the steps between points
// on either side of a column's edge are run again.
ChartedRun analyzeCharted(ProgramRun& machine, const MachineState& start, int64_t limit,
                          const bool* charted, int width,
                          EngineLayout layout = EngineLayout::Fitting);

// What a run's counts say of the program as a whole, as the report gives it.
struct RunCoverage {
  int32_t executed = 0;  // instructions executed at least once
  int32_t jumping = 0;   // instructions with a target
  int32_t jumped = 0;    // of those, the ones whose jump was taken at least once
  uint64_t total = 0;    // the counts of all instructions: the steps counted
  uint64_t most = 1;     // the largest count, or 1 when none ran
  uint64_t jumps = 0;    // jumps taken
  uint64_t wraps = 0;    // steps that wrapped around
  int32_t hottest = -1;  // the first of the instructions run most often; -1 when none ran
};

// The coverage of the analysed run of the program loaded in m.
inline RunCoverage coverageOf(const Machine& m, const RunAnalysis& a) {
  RunCoverage c;
  for (int32_t i = 0; i < m.nInst; ++i) {
    const LineCounts& line = a.lines[static_cast<size_t>(i)];
    if (line.count > 0) ++c.executed;
    if (line.count > 0 &&
        (c.hottest < 0 || line.count > a.lines[static_cast<size_t>(c.hottest)].count))
      c.hottest = i;
    c.most = std::max(c.most, line.count);
    c.total += line.count;
    c.jumps += line.jumps;
    c.wraps += line.wraps;
    if (m.inst[i].target == nullptr) continue;
    ++c.jumping;
    if (line.jumps > 0) ++c.jumped;
  }
  return c;
}

// How the run turned out, in the words of plavec-lab run: a line for the end,
// the limit or the proof, and for a loop its lines and changing registers.
std::string outcomeText(const Machine& m, const RunAnalysis& a);

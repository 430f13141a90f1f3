#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/Machine.h"
#include "machine/runSteps.h"

// How a run without a trace turned out.
enum class Outcome {
  Ends,   // ran past its last instruction within the limit
  Loops,  // a state recurred within the limit: the program can never end
  Limit,  // neither within the limit
};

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
};

// Runs the loaded program from `start` for at most `limit` steps and proves
// which outcome it has. State k is the instruction index and every register
// after k steps; the program loops when state mu equals state mu + lambda for
// some lambda >= 1 with mu + lambda <= limit.
//
// No state is stored per step: the cycle is found with Brent's method on a hash
// of the registers that each step updates in constant time, every hash match is
// confirmed by a full comparison, and the start of the cycle is found by
// running two states of the program side by side. The run is left in the
// state `end`.
RunAnalysis analyzeRun(ProgramRun& machine, const MachineState& start, int64_t limit);

// How the run turned out, in the words of plavec-lab run: a line for the end,
// the limit or the proof, and for a loop its lines and changing registers.
std::string outcomeText(const Machine& m, const RunAnalysis& a);

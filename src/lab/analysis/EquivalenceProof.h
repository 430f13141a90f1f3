#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lab/common/words.h"
#include "machine/Machine.h"
#include "machine/limits.h"

// Whether two loaded programs agree on every input of a box, decided by
// bounded symbolic execution over 32-bit bit-vectors with the Z3 solver.
//
// Both programs are unrolled to `depth` steps from their start, each step as
// Machine::stepRegisters takes it (the difference wraps modulo 2^32, the jump
// is taken when the stored value is negative and the instruction has a
// target, and a run ends when its index reaches nInst). A program's state
// after t steps is held for all inputs at once: for each instruction it may
// stand at, the condition on the inputs under which it stands there, and each
// register's value as a term over the inputs.
//
// The solver is asked two things, in this order:
//   1. an input on which both end within depth steps and some output differs;
//   2. an input on which one ends within depth steps and the other does not.
// A run that does not end within depth steps is, to the solver, one that has
// not ended: it may loop, or it may end at step depth + 1. So every input the
// solver gives is run again on both programs to the query's step limit, and
// only a difference those runs show is reported. A candidate of the second
// kind that the runs do not confirm (the slower program ends later, alike) is
// kept out of the next question, a few times, and then left as a note. Both
// questions are also put after 8, 16, 32 ... steps, so that a short
// difference is found in the time it takes. A difference found is asked for
// again with a bound on the sum of the inputs' absolute values, then on the
// count of those that are not 0, for a short while, so that the one reported
// is the smallest its question has, or nearer it.
//
// A bounded answer covers only the inputs on which both programs end within
// depth steps. It says nothing of an input on which either runs longer, and
// it does not say that either ends on every input.

// One input register and the values it takes, lo..hi (every 32-bit value:
// INT32_MIN..INT32_MAX).
struct ProofBox {
  int reg = 0;  // 1..MAX_REG
  int32_t lo = INT32_MIN, hi = INT32_MAX;
};

struct ProofQuery {
  // The two programs, loaded and standing at their first instruction; only
  // read, so they can be run elsewhere meanwhile.
  const Machine* program = nullptr;
  const Machine* reference = nullptr;
  std::vector<ProofBox> inputs;    // each register at most once
  const int32_t* start = nullptr;  // MAX_REG + 1 start values; the inputs' are not read
  std::vector<int> outputs;        // the registers that must agree, 1..MAX_REG
  int depth = 200;                 // steps unrolled, 1..limit
  int64_t limit = MAX_STEPS;       // the step limit of the runs that check an answer
  // The solver's budgets, 0 for none: the time for the whole proof, the
  // memory, and the work of each question in Z3's own resource count. Time
  // and memory depend on the machine; the resource count does not, so it is
  // what a test of an exhausted budget sets. The memory budget is Z3's count
  // for the whole process, so what else uses Z3 meanwhile counts too; it is
  // watched every few milliseconds, so a run can pass it by that much.
  unsigned timeoutMs = 10000;
  unsigned memoryMb = 0;
  unsigned resourceLimit = 0;
};

// How one of the two programs ran on an input, to the query's limit.
struct ProofRun {
  bool ended = false;
  int64_t steps = 0;             // executed: the steps to the end, or the limit
  std::vector<int32_t> outputs;  // the query's outputs as the run left them
};

struct ProofAnswer {
  enum Kind {
    EQUAL_WITHIN_DEPTH,  // no difference on any input where both end within depth steps
    DIFFERENT,           // inputs: a difference, confirmed by running both
    UNKNOWN,             // why: the solver did not decide within its budgets
  };
  Kind kind = UNKNOWN;
  // DIFFERENT: the counterexample, one value per input register in the
  // query's order. EQUAL_WITHIN_DEPTH with endsAlike false: an input on which
  // one program ends within depth steps and the other only later.
  std::vector<std::pair<int, int32_t>> inputs;
  // Both programs' runs on those inputs.
  ProofRun program, reference;
  // EQUAL_WITHIN_DEPTH: true when on every input where one ends within depth
  // steps the other does too. False when the second question was not settled:
  // inputs then holds an input where one ends within depth steps and the
  // other only later (a deeper bound covers it), when one was found, and why
  // says what stopped the search, when the solver did.
  bool endsAlike = true;
  // UNKNOWN, and see endsAlike: the reason, one Slovene sentence.
  std::string why;
  int checks = 0;  // questions put to the solver; 0 when the terms alone settled it
};

// The sentence of a bounded equality, for depth steps: "enake na vseh vhodih,
// kjer se oba koncata v 200 korakih". Inline, so that what has no solver (the
// WebAssembly module) can still say it.
inline std::string boundedEqualityText(int depth) {
  return "enake na vseh vhodih, kjer se oba koncata v " + stepsLocative(depth);
}

// Proves or refutes the query's equivalence within its depth (see above).
// False, with one message, when the query is malformed (a register outside
// 1..MAX_REG, an input named twice, an empty box, a depth outside 1..limit)
// or the solver fails; no exception escapes. An exhausted budget is not a
// failure: the answer is UNKNOWN.
bool proveEquivalent(const ProofQuery& query, ProofAnswer& answer, std::string& message);

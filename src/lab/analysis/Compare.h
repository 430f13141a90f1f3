#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lab/analysis/RunAnalysis.h"
#include "machine/Machine.h"
#include "machine/runSteps.h"

// Comparing a program with a reference solution: the inputs on which the two
// differ, searched for in a box of input values, and the smallest such input.

// One input register and the values it takes, lo..hi (both included).
struct InputRange {
  int32_t reg;
  int32_t lo, hi;
};

// The inputs of a comparison, in the order written; every point of the box
// is one choice of a value for each of them.
struct InputBox {
  std::vector<InputRange> inputs;
};

// Reads "r1=-1000..1000,r2=0..50": items split at ',' or ';', each a register
// (with or without its 'r') and its values: a range LO..HI, one value, or '*'
// for every 32-bit value. Values are decimal within the 32-bit range; a
// register may be named once. False with one Slovene message otherwise.
bool readInputBox(std::string_view text, InputBox& box, std::string& message);

// The number of points in the box, UINT64_MAX where there are more.
uint64_t boxPoints(const InputBox& box);

// "r1=-1000..1000, r2=0..50", as readInputBox reads it back.
std::string boxText(const InputBox& box);

// A register whose final value must agree, and the name it goes by in the
// answer (empty: "rN").
struct OutputRegister {
  int32_t reg;
  std::string name;
};

// Reads an output list in the register list syntax of plavec's print list
// ("3-5,6=povp"), an item's register also written "r3". False with one
// Slovene message for an item that cannot be read or an empty list.
bool readOutputs(std::string_view text, std::vector<OutputRegister>& outputs,
                 std::string& message);

// Every register that the reference's reachable instructions write.
std::vector<OutputRegister> defaultOutputs(const Machine& reference);

// How the box is searched. A new way plugs in as one more value here and one
// more case in compare()'s switch.
enum class SearchMethod : uint8_t {
  Auto,        // exhaustive where the box fits in the budget, else random
  Exhaustive,  // every point, in a fixed order
  Random,      // the edge values' grid, smallest first, then a seeded sample
  Proof,       // bounded symbolic execution
};

// "auto", "exhaustive", "random", "proof": the words of --by and of the JSON.
const char* methodName(SearchMethod m);

struct CompareSetup {
  const Machine* program = nullptr;
  const Machine* reference = nullptr;
  // The registers before the inputs are set: 2004 each, then an initial-values
  // list's. Both programs start from it.
  MachineState start;
  std::string initList;  // that list as given, for the command lines of the answer
  InputBox box;
  std::vector<OutputRegister> outputs;
  int64_t limit = MAX_STEPS;  // steps of one run
  SearchMethod method = SearchMethod::Auto;
  uint64_t budget = 100000000;  // the most points an exhaustive search runs
  // The points of a random search: every choice of edge values for the
  // inputs first, smallest first, where there are at most half as many (and
  // at most 2^18), then random points, each value an edge value or any of
  // its range, even odds.
  uint64_t samples = 1000000;
  uint64_t seed = 0;            // of a random search
  unsigned jobs = 0;            // threads; 0: one per core
  // A proof: both programs unrolled to `depth` steps (at most the limit), with
  // the solver's budgets (see EquivalenceProof.h).
  int depth = 200;
  unsigned proofTimeoutMs = 60000;
  unsigned proofMemoryMb = 4096;
};

// How one program ran on one point, as plavec-lab run decides it.
struct SideRun {
  Outcome outcome = Outcome::Limit;
  int64_t steps = 0;  // as RunAnalysis counts them
  MachineState end;   // the registers after the run (for a loop: where it starts)
};

// A point where the two differ, and how each program ran on it.
struct Counterexample {
  std::vector<int32_t> values;  // one per input of the box, in its order
  std::vector<int32_t> found;   // the point the search found, before shrinking
  SideRun program, reference;
  bool outcomeDiffers = false;
  std::vector<int32_t> differing;  // both end: the output registers that differ
  // No point of the box smaller than `values` (by the sum of the absolute
  // values, then the count of non-zero ones) differs: every one was run.
  bool smallest = false;
  // Run again from a fresh start, as plavec-lab run runs it, and still differs.
  bool confirmed = false;
};

struct CompareResult {
  bool ok = false;      // false: message says why nothing was searched
  std::string message;  // Slovene, without a line end
  SearchMethod method = SearchMethod::Auto;  // the one used
  uint64_t points = 0;  // of the box (UINT64_MAX: more)
  // Exhaustive: the points in the search's order up to and with the first that
  // differs, or all of them. Random: the samples up to and with it, or all.
  uint64_t tried = 0;
  uint64_t seed = 0;
  std::optional<Counterexample> difference;
  // Proof, with no difference: decided false when the solver ran out of its
  // budget (why says which), so that none was found and none ruled out.
  // Decided, the outputs agree wherever both end within the setup's depth;
  // endsAlike false when an input was found where one ends within it and
  // the other only later (slower: that input, run), or that question was left
  // open (why).
  bool decided = true;
  bool endsAlike = true;
  std::optional<Counterexample> slower;
  std::string why;
};

// Compares the two programs on the box as setup asks. The answer does not
// depend on the number of threads: the first difference is the first in the
// search's order (for random search, of the seed's samples), shrunk, then
// confirmed.
CompareResult compare(const CompareSetup& setup);

// The registers of a point: the setup's start with the inputs set.
MachineState startAt(const CompareSetup& setup, const std::vector<int32_t>& values);

// Runs one program from `start` as plavec-lab run runs it.
SideRun runSide(const Machine& machine, const MachineState& start, int64_t limit);

// The initial-values list that starts a run at the point: the setup's list,
// then "1=-1,2=0" for the inputs.
std::string pointList(const CompareSetup& setup, const std::vector<int32_t>& values);

// The values a random search favours for an input: 0, +-1, the range's
// bounds, the 32-bit ends and their neighbours, and the values around every
// constant of either program (and around its negation), those within the
// range, ascending.
std::vector<int32_t> edgeValues(const InputRange& range, const Machine& a, const Machine& b);

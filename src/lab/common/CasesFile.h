#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One line of a cases file: an initial-values list, then "=>", then what the
// program must leave behind, then what the case says about itself.
//
//   1=100,2=101  =>  r6=271 r7=1356  steps<=1000  name="mean" points=2   # a comment
//   1=7          =>  r7=8023  hidden limit=5000 feedback="Is r7 the sum?"
struct TestCase {
  int64_t line = 0;  // in the cases file, from 1
  std::string list;  // the initial-values list, blanks around it removed
  struct Register {
    int32_t reg;
    int32_t value;
  };
  std::vector<Register> registers;  // "rN=V", in the order written
  std::optional<int64_t> maxSteps;  // "steps<=K"
  std::string name;                 // "name=..."; empty: none given
  int64_t points = 1;               // "points=N"
  bool hidden = false;              // "hidden": expected values are kept from students
  std::optional<int64_t> limit;     // "limit=N": this case's own step limit
  std::string feedback;             // "feedback=...", shown when the case fails
  // A search case stands for the line of that number in ReferenceLines::lines
  // (-1: an ordinary case, generated ones too).
  int32_t search = -1;
  // A generated case: "generirani 3/50" (or "NAME 3/50" for a named generate
  // line), which its title shows after the line; empty for the others.
  std::string generated = {};
};

// Lines that grade against a reference solution:
//
//   reference ../resitve/abs-max.txt             # relative to the cases file
//   generate 50 r1=-1000..1000, r2=0..50 => r3 seed=7 points=1
//   search r1=*, r2=* => r3 points=5 name="vsi vhodi"
//
// "generate N BOX => OUTPUTS" stands for N cases at points of the box, drawn
// as the seed (0 unless given) draws them, each expecting the outputs'
// values the reference leaves there; they are hidden unless "visible" is
// written. "search BOX => OUTPUTS" is one case that passes when compare finds
// no input in the box where the program and the reference differ. BOX is as
// compare's --inputs, OUTPUTS as its --outputs (blanks between items allowed).
struct ReferenceLine {
  enum class Kind : uint8_t { Generate, Search };
  Kind kind = Kind::Generate;
  int64_t line = 0;
  int64_t count = 0;    // generate: how many cases
  std::string box;      // as written, blanks around it removed
  std::string outputs;  // the items joined with ','
  uint64_t seed = 0;    // generate
  int64_t points = 1;   // of each generated case, of the search case
  std::string name, feedback;
  bool hidden = false;  // generate: true unless "visible"
  std::optional<int64_t> limit;
};
struct ReferenceLines {
  std::string path;  // "reference PATH" as written; empty: no such line
  int64_t pathLine = 0;
  std::vector<ReferenceLine> lines;
};

// The most cases one generate line may ask for.
constexpr int64_t MAX_GENERATED = 100000;

// Points beyond the cases, written on a line of its own in a cases file, for
// programs that pass every case:
//
//   bonus steps<=5000 points=2   # at most 5000 steps over all cases together
//   bonus size<=12 points=1      # at most 12 instructions
//   bonus check points=1         # no unreachable line and no endless trap
//
// Of several lines of one measure, a program gets the most points among those
// it meets; a program's maximum grows by the most each measure may give.
struct Bonus {
  enum class Measure : uint8_t { Steps, Size, Check };
  Measure measure = Measure::Steps;
  int64_t atMost = 0;  // steps or instructions; 0 for check
  int64_t points = 0;
  int64_t line = 0;
};
constexpr size_t BONUS_MEASURES = 3;

// The most points one case may give.
constexpr int64_t MAX_CASE_POINTS = 1000000;

// Reads a cases file's text, strictly: an unreadable list item, an expectation
// of neither form, a register outside 1..256, a value outside the 32-bit range,
// a second "steps<=" (or name, points, hidden, limit, feedback), a missing
// "=>", an unclosed quote or a NUL byte is an error; so is a "bonus" line of
// another form. On an error returns false with one message, naming `name`, the
// line and the offending text, in error. The bonus lines go to bonuses where
// it is given, else they are read and left out. The reference lines go to
// reference, a search line also leaving its case in cases; where reference
// is not given, any such line is an error. A box or an output list that
// compare would not read is an error, and so is a second "reference", or a
// generate or search line without one.
bool readCases(const std::string& text, const std::string& name, std::vector<TestCase>& cases,
               std::string& error, std::vector<Bonus>* bonuses = nullptr,
               ReferenceLines* reference = nullptr);

// The case's name: the one it was given, else "vrstica N [LIST]", for a
// generated case "vrstica N, generirani K/M [LIST]".
std::string caseTitle(const TestCase& c);

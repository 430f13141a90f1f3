#pragma once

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
};

// The most points one case may give.
constexpr int64_t MAX_CASE_POINTS = 1000000;

// Reads a cases file's text, strictly: an unreadable list item, an expectation
// of neither form, a register outside 1..256, a value outside the 32-bit range,
// a second "steps<=" (or name, points, hidden, limit, feedback), a missing
// "=>", an unclosed quote or a NUL byte is an error. On an error returns false
// with one message, naming `name`, the line and the offending text, in error.
bool readCases(const std::string& text, const std::string& name, std::vector<TestCase>& cases,
               std::string& error);

// The case's name: the one it was given, else "vrstica N [LIST]".
std::string caseTitle(const TestCase& c);

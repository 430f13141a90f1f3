#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One line of a cases file: an initial-values list, then "=>", then what the
// program must leave behind.
//
//   1=100,2=101  =>  r6=271 r7=1356  steps<=1000   # a comment
struct TestCase {
  int64_t line = 0;  // in the cases file, from 1
  std::string list;  // the initial-values list, blanks around it removed
  struct Register {
    int32_t reg;
    int32_t value;
  };
  std::vector<Register> registers;  // "rN=V", in the order written
  std::optional<int64_t> maxSteps;  // "steps<=K"
};

// Reads a cases file's text, strictly: an unreadable list item, an expectation
// of neither form, a register outside 1..256, a value outside the 32-bit range,
// a second "steps<=" or a missing "=>" is an error. On an error returns false
// with one message, naming `name`, the line and the offending text, in error.
bool readCases(const std::string& text, const std::string& name, std::vector<TestCase>& cases,
               std::string& error);

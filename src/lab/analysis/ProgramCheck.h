#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/Machine.h"

// What plavec-lab check finds in a program that loads, from its control-flow
// graph alone: each instruction goes on to the next one and, when it has a
// target, to the target; when both operands are constants the jump is
// decided (always or never) and only that edge is kept.
struct Finding {
  int64_t line;
  std::string kind;  // unreachable, unused-label, never-jumps, endless, no-end
  std::string text;  // Slovene ASCII
};

struct ProgramCheck {
  std::vector<Finding> findings;  // in line order
  std::vector<int> inputs;        // registers some path reads before any instruction writes them
  std::vector<int> outputs;       // registers that reachable instructions write
};

// Linear in the number of instructions (the register sets are fixed-size
// bit sets, and the fixpoint takes few rounds on real programs).
ProgramCheck checkProgram(const Machine& machine);

// Where reading stopped in a source that did not load, and why, for the
// caret and the hint under the simulator's message.
struct SourceError {
  int64_t line = 0;     // as the message names it
  int64_t column = 0;   // from 1, in bytes
  std::string message;  // the simulator's, without its line end
  std::string text;     // that source line, without its line end
  std::string hint;     // empty when no common cause fits
};

// Loads the source's bytes a second time, counting the bytes the parser
// reads, and explains the error that the first load gave with message.
SourceError explainError(const std::string& bytes, const std::string& message);

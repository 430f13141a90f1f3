#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <memory>

#include "machine/Machine.h"
#include "parse/parseProgram.h"

// What plavec-lab check finds in a program that loads, from its control-flow
// graph alone: each instruction goes on to the next one and, when it has a
// target, to the target; when both operands are constants the jump is
// decided (always or never) and only that edge is kept.
struct Finding {
  int32_t inst;  // the instruction's index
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

// The edit distance of two words without regard to letter case, a swap of
// two neighbours counting as one edit.
size_t editDistance(const std::string& a, const std::string& b);

// A source's bytes loaded as far as they go: each faulty line is left out as
// if it were not there, so the lines after it still load.
struct LoadedSource {
  std::unique_ptr<Machine> machine;
  ParseLog log;                       // an error per faulty line, spans per instruction
  std::vector<std::string> messages;  // the message of each error, without its line end
  std::vector<size_t> lineStarts;     // the offset of each line's first byte, line 1 first
  bool loaded() const { return log.errors.empty(); }
};
LoadedSource loadSource(const std::string& bytes);

// The offset of each line's first byte in bytes, line 1 first, the lines cut
// as the parser cuts them (LF, CR, CR LF).
std::vector<size_t> lineStartsOf(const std::string& bytes);

// Line lineNo (from 1) of bytes, without its line end; empty past the end.
std::string lineText(const std::string& bytes, const LoadedSource& source, int64_t lineNo);

// One thing check says about one place in a source.
struct Diagnostic {
  int64_t line;
  int64_t column;     // from 1, in bytes: the offending token's first byte
  int64_t endColumn;  // one past its last byte
  bool error;         // a line that does not load; else a finding
  std::string kind;   // the finding's kind, or the fault's
  std::string message;
  std::string hint;  // empty when no common cause fits
};

// Every faulty line (the simulator's message first, then the others in the
// order the parser meets them), then the findings. Where a line did not load
// only the findings a single line shows are given.
struct SourceCheck {
  bool loaded = false;
  std::string unreadable;  // the message, when the source could not be read
  ProgramCheck program;  // of the lines that loaded
  std::vector<Diagnostic> diagnostics;
};
SourceCheck checkSource(const std::string& bytes, const LoadedSource& source);

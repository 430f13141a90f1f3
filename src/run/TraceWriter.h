#pragma once

#include <cstdint>
#include <cstdio>

#include "machine/Machine.h"

// Writes the trace of a run to `out`: the line of starting values, then one line
// per executed step, each followed by the shown registers. The shown set and the
// display names are taken when the writer is built; nothing of the trace is kept
// beyond the line being written. A false result means a write to `out` failed.
struct TraceWriter {
  std::FILE* out;
  const Machine& machine;
  const bool* showReg;

  TraceWriter(std::FILE* out, const Machine& machine, const bool* showReg);

  // The line "Zacetne vrednosti:" with the registers as they are now.
  bool writeInitial();
  // The line of step stepNo, which has just executed the instruction at index `at`.
  bool writeStep(int32_t stepNo, int32_t at);
  // Hands everything written so far to `out`.
  bool flush();
};

#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../tests/referenceTrace.h"
#include "machine/Machine.h"

// The program of the debugger's fuzz targets: a loop, a label, a blank line.
inline constexpr const char* LOOP_PROGRAM =
    "a: sbn r1, r1, 1\n"
    "sbn r2, 0, r1, a\n"
    "\n"
    "konec: sbn r3, r3, r1\n";

// Where the fuzz targets send reports nobody reads.
inline std::FILE* sink() {
  static std::FILE* f = std::fopen("/dev/null", "w");
  if (f == nullptr) std::abort();
  return f;
}

// Aborts when the trace writer and the plain formatter disagree by a byte on
// the first maxSteps steps of the loaded machine.
inline void checkTrace(Machine& machine, const bool* showReg, int32_t maxSteps) {
  std::string fast, plain;
  traceBothWays(machine, showReg, maxSteps, fast, plain);
  if (fast != plain) {
    std::fprintf(stderr, "trace writer and plain formatter differ\n");
    std::abort();
  }
}

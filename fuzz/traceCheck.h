#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../tests/referenceTrace.h"
#include "machine/Machine.h"
#include "run/TraceWriter.h"

// Where the fuzz targets send reports nobody reads.
inline std::FILE* sink() {
  static std::FILE* f = std::fopen("/dev/null", "w");
  if (f == nullptr) std::abort();
  return f;
}

// Runs the loaded machine for at most maxSteps steps twice, from the same
// registers, once through the trace writer and once through the plain
// formatter, and aborts when the two traces differ by a byte.
inline void checkTrace(Machine& machine, const bool* showReg, int32_t maxSteps) {
  char* text[2] = {nullptr, nullptr};
  size_t size[2] = {0, 0};
  int32_t start[MAX_REG + 1];
  std::memcpy(start, machine.reg, sizeof start);
  for (int k = 0; k < 2; ++k) {
    std::memcpy(machine.reg, start, sizeof start);
    std::FILE* out = open_memstream(&text[k], &size[k]);
    if (out == nullptr) std::abort();
    TraceWriter trace(out, machine, showReg);
    machine.ip = 0;
    for (int32_t stepNo = -1; stepNo < maxSteps && machine.ip != machine.nInst; ++stepNo) {
      if (stepNo < 0) {
        if (k == 0)
          trace.writeInitial();
        else
          referenceInitial(out, machine, showReg);
      } else {
        int32_t at = machine.ip;
        machine.step();
        if (k == 0)
          trace.writeStep(stepNo, at);
        else
          referenceStep(out, machine, showReg, stepNo, at);
      }
    }
    trace.flush();
    std::fclose(out);
  }
  if (size[0] != size[1] || std::memcmp(text[0], text[1], size[0]) != 0) {
    std::fprintf(stderr, "trace writer and plain formatter differ\n");
    std::abort();
  }
  std::free(text[0]);
  std::free(text[1]);
}

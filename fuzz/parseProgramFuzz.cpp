// Arbitrary bytes as a source file: parsed into a fresh machine and, when they
// load, run for a bounded number of steps through the trace writer, whose
// output must equal that of the plain printf formatter of the tests.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "../tests/referenceTrace.h"
#include "machine/Machine.h"
#include "parse/parseProgram.h"
#include "traceCheck.h"

namespace {

// A rewound temporary file with the bytes; parseProgram closes it.
std::FILE* sourceOf(const uint8_t* data, size_t size) {
  std::FILE* f = std::tmpfile();
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::rewind(f);
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Machine machine;
  if (!parseProgram(machine, sourceOf(data, size), sink())) return 0;
  machine.setAllRegs(DEFAULT_REG_VALUE);
  bool showReg[MAX_REG + 1];
  for (int r = 0; r <= MAX_REG; ++r) showReg[r] = (r % 3) == 1;
  checkTrace(machine, showReg, 2000);
  return 0;
}

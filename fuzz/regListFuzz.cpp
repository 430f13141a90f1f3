// Arbitrary bytes as the two register lists: up to the first NUL byte the
// initial-values list, after it the print list (absent when there is no NUL).
// They are applied to a machine holding a small program, whose first steps
// are then written through the trace writer and compared with the plain
// printf formatter of the tests.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "machine/Machine.h"
#include "parse/parseProgram.h"
#include "run/regList.h"
#include "traceCheck.h"

namespace {

// The loaded program is kept; each input starts from fresh registers and names.
Machine& loadedMachine() {
  static Machine* m = [] {
    static const char program[] =
        "top: sbn r1, r1, 1\n"
        "sbn r256, r2, r255, top\n"
        "sbn r3, -2147483648, 1, end\n"
        "end: sbn r128, r1, r3\n";
    std::FILE* f = std::tmpfile();
    if (f == nullptr) std::abort();
    std::fwrite(program, 1, sizeof program - 1, f);
    std::rewind(f);
    Machine* machine = new Machine;
    if (!parseProgram(*machine, f, sink())) std::abort();
    return machine;
  }();
  return *m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Machine& machine = loadedMachine();
  machine.setAllRegs(DEFAULT_REG_VALUE);
  for (auto& name : machine.regName) name.reset();

  std::string bytes(reinterpret_cast<const char*>(data), size);
  size_t nul = bytes.find('\0');
  std::string init = bytes.substr(0, nul);
  bool withPrint = nul != std::string::npos;
  std::string print = withPrint ? bytes.substr(nul + 1) : "";
  print = print.c_str();  // a command-line argument ends at its first NUL

  bool showReg[MAX_REG + 1] = {};
  applyRegList(init.c_str(), sink(), true, machine, showReg);
  if (withPrint) {
    std::memset(showReg, 0, sizeof showReg);
    applyRegList(print.c_str(), sink(), false, machine, showReg);
  }

  checkTrace(machine, showReg, 20);
  return 0;
}

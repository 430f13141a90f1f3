// Arbitrary bytes as a source file: parsed into a fresh machine. When they
// load, the checks of plavec-lab run over the program, and it runs for a
// bounded number of steps through the trace writer, whose output must equal
// that of the plain printf formatter of the tests; when they do not, the
// error is explained as plavec-lab check explains it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "../tests/referenceTrace.h"
#include <string>

#include "lab/analysis/ProgramCheck.h"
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
  std::FILE* report = std::tmpfile();
  if (report == nullptr) std::abort();
  bool loaded = parseProgram(machine, sourceOf(data, size), report);
  // What plavec-lab check says: the simulator's message first, every
  // diagnostic on a column of its line.
  std::string bytes(reinterpret_cast<const char*>(data), size);
  LoadedSource source = loadSource(bytes);
  SourceCheck checked = checkSource(bytes, source);
  if (checked.loaded != loaded) std::abort();
  for (const Diagnostic& d : checked.diagnostics) {
    std::string text = lineText(bytes, source, d.line);
    if (d.column < 1 || d.column > static_cast<int64_t>(text.size()) + 1 ||
        d.endColumn <= d.column)
      std::abort();
  }
  if (!loaded) {
    std::string message(512, '\0');
    std::rewind(report);
    message.resize(std::fread(message.data(), 1, message.size(), report));
    std::fclose(report);
    if (checked.diagnostics.empty() || message != checked.diagnostics[0].message + "\n")
      std::abort();
    return 0;
  }
  std::fclose(report);
  ProgramCheck c = checkProgram(machine);
  for (const Finding& f : c.findings)
    if (f.line < 1 || f.text.empty()) std::abort();
  machine.setAllRegs(DEFAULT_REG_VALUE);
  bool showReg[MAX_REG + 1];
  for (int r = 0; r <= MAX_REG; ++r) showReg[r] = (r % 3) == 1;
  checkTrace(machine, showReg, 2000);
  return 0;
}

// Arbitrary bytes as the commands of a plavec-lab debug session, one a line,
// on a small program with a loop, a label and display names. No command may
// crash or hang it, and afterwards it must stand where a fresh run of as many
// steps stands (when no register was set by hand), and undoing everything
// must bring back the starting state exactly.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lab/analysis/DebugSession.h"
#include "machine/runSteps.h"
#include "parse/parseProgram.h"
#include "traceCheck.h"

namespace {

void loadInto(Machine& m) {
  std::FILE* f = std::tmpfile();
  if (f == nullptr) std::abort();
  std::fputs(LOOP_PROGRAM, f);
  std::rewind(f);
  if (!parseProgram(m, f, sink())) std::abort();
  m.setAllRegs(DEFAULT_REG_VALUE);
  m.reg[1] = 30;
  m.regName[2] = "dva";
  m.regName[3] = "<b>&";
  m.ip = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Machine* m = new Machine;
  static Machine* fresh = new Machine;
  static bool loaded = (loadInto(*m), loadInto(*fresh), true);
  (void)loaded;
  static const MachineState start = MachineState::of(*m);
  start.restore(*m);

  bool shown[MAX_REG + 1] = {};
  shown[1] = shown[2] = shown[3] = true;
  DebugSession session(*m, shown, {"a: sbn r1, r1, 1", "sbn r2, 0, r1, a", "konec: sbn r3, r3, r1"},
                       sink());
  session.start();
  std::string_view script(reinterpret_cast<const char*>(data), size);
  int commands = 0;
  while (!script.empty() && commands++ < 64) {
    size_t end = std::min(script.find('\n'), script.size());
    // Tab at any point of the line offers whole words that begin as its last word does.
    std::string_view line = script.substr(0, end);
    size_t wordStart = line.find_last_of(" \t\v\f\r") + 1;
    for (const std::string& word : session.completions(line))
      if (word.compare(0, line.size() - wordStart, line.substr(wordStart)) != 0) std::abort();
    if (!session.execute(line)) break;
    script.remove_prefix(std::min(end + 1, script.size()));
  }

  bool setByHand = std::any_of(session.history().begin(), session.history().end(),
                               [](const UndoRecord& r) { return r.kind == UndoRecord::SET; });
  if (!setByHand) {
    start.restore(*fresh);
    int64_t done = runSteps(*fresh, session.steps(), [](const StepEvent&) { return true; });
    if (done != session.steps() || !(MachineState::of(*fresh) == MachineState::of(*m)))
      std::abort();
  }
  session.execute("goto 0");
  if (!session.history().empty())
    session.execute("back " + std::to_string(session.history().size()));
  if (session.steps() != 0 || !session.history().empty() || !(MachineState::of(*m) == start))
    std::abort();
  return 0;
}

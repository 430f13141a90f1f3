/*
 * Takes a program from its source to a finished trace. prepareSimulation loads it and settles
 * registers, display names and shown flags; the TraceWriter is built only afterwards, because its
 * constructor takes these over. runSteps then calls back after a step to have its line written,
 * and a failed write ends the run early. Lines gather in the writer's buffer, so it must be
 * flushed before anything else is printed to the same stream.
 */
#include "run/runSimulation.h"

#include <algorithm>
#include <cstdio>

#include "machine/Machine.h"
#include "machine/check.h"
#include "machine/runSteps.h"
#include "parse/parseProgram.h"
#include "run/TraceWriter.h"
#include "run/regList.h"

namespace {

// The report stream of one run: a file this run opened and closes once, or
// standard output, which is never closed.
struct ReportStream {
  // Null when the report file could not be opened.
  std::FILE* f;
  // Set even when the open failed, hence the null test in the destructor.
  bool owned;

  explicit ReportStream(const char* reportPath)
      : f(reportPath != nullptr ? std::fopen(reportPath, "w") : stdout),
        owned(reportPath != nullptr) {}
  ~ReportStream() {
    if (owned && f != nullptr) std::fclose(f);
  }
  // A copy would close the same file twice.
  ReportStream(const ReportStream&) = delete;
  ReportStream& operator=(const ReportStream&) = delete;
};

}  // namespace

// Opens the source for reading bytes. A stream whose first read fails (a
// directory, say) is no source either, and is closed again.
std::FILE* openSource(const char* sourcePath) {
  if (sourcePath == nullptr) return nullptr;
  std::FILE* f = std::fopen(sourcePath, "rb");
  if (f == nullptr) return nullptr;
  int c = std::getc(f);
  // EOF alone may just mean an empty file, which still counts as a source; ferror tells a failed
  // read apart.
  if (c == EOF && std::ferror(f)) {
    std::fclose(f);
    return nullptr;
  }
  // The probed byte goes back so that the parser starts at the first one.
  if (c != EOF) std::ungetc(c, f);
  return f;
}

bool prepareSimulation(const char* sourcePath, std::optional<std::string_view> initList,
                       std::optional<std::string_view> printList, std::FILE* fRept,
                       Machine& machine, bool* showReg) {
  std::FILE* source = openSource(sourcePath);
  if (source == nullptr) {
    std::fprintf(fRept, "Ne morem odpreti datoteke \"%s\".\n",
                 sourcePath != nullptr ? sourcePath : "");
    return false;
  }
  if (!parseProgram(machine, source, fRept)) return false;

  // Every register gets the default first, so "3=7" changes r3 and leaves the others at
  // DEFAULT_REG_VALUE.
  machine.setAllRegs(DEFAULT_REG_VALUE);
  std::fill(showReg, showReg + MAX_REG + 1, false);
  // With a list, only the registers it sets are shown, so an empty list shows none; without one,
  // all are.
  if (initList)
    applyRegList(*initList, fRept, true, machine, showReg);
  else
    std::fill(showReg, showReg + MAX_REG + 1, true);
  // The print list replaces that choice instead of adding to it: after "1-3=5", a print list of
  // "2" shows r2 alone.
  if (printList) {
    std::fill(showReg, showReg + MAX_REG + 1, false);
    applyRegList(*printList, fRept, false, machine, showReg);
  }
  machine.ip = 0;
  return true;
}

void writeLimitMessage(std::FILE* fRept) {
  std::fprintf(fRept, "Program se ne konca vedno v %d ali manj korakih.\n", MAX_STEPS);
}

namespace {

// A list from the command line: absent when null.
std::optional<std::string_view> listOf(const char* list) {
  // A string_view must not be built from a null pointer, so absence is settled first.
  if (list == nullptr) return std::nullopt;
  return std::string_view(list);
}

}  // namespace

bool runSimulation(const char* sourcePath, const char* reportPath, const char* initList,
                   const char* printList) {
  // The optional arguments select the other overload, so this is no recursion.
  return runSimulation(sourcePath, reportPath, listOf(initList), listOf(printList));
}

bool runSimulation(const char* sourcePath, const char* reportPath,
                   std::optional<std::string_view> initList,
                   std::optional<std::string_view> printList) {
  // Declared first and so destroyed last: the file is closed on every return, after the writer
  // that uses it is gone.
  ReportStream report(reportPath);
  std::FILE* fRept = report.f;
  PLAVEC_CHECK(fRept);

  Machine machine;
  // Registers count from 1; the extra element lets their numbers serve as indexes.
  bool showReg[MAX_REG + 1];
  if (!prepareSimulation(sourcePath, initList, printList, fRept, machine, showReg)) return false;

  TraceWriter trace(fRept, machine, showReg);
  // With no instructions, ip already equals nInst and the line of starting values is left out.
  if (machine.ip != machine.nInst && !trace.writeInitial()) return false;
  bool written = true;
  runSteps(machine, MAX_STEPS, [&](const StepEvent& e) {
    written = trace.writeStep(e.stepNo, e.at);
    return written;  // the report is lost: computing on is pointless
  });
  if (!written) return false;
  // The limit message goes straight to fRept, so without this flush it would land ahead of trace
  // lines still in the buffer.
  if (!trace.flush()) return false;

  // The test looks at ip, not at the step count, so a program that ends exactly on the last
  // allowed step succeeds.
  if (machine.ip == machine.nInst) return true;
  writeLimitMessage(fRept);
  return false;
}

// Arbitrary bytes as a cases file of plavec-lab test: read strictly, and when
// they are read, every case (up to a bound) is run on a small program, as the
// grader runs it, and then graded as plavec-lab test grades and written in
// every form. It must answer with one message or a grade, never crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lab/analysis/Grading.h"
#include "lab/common/CasesFile.h"
#include "lab/formats/gradeFormats.h"
#include "lab/analysis/RunAnalysis.h"
#include "lab/common/registerLists.h"
#include "parse/parseProgram.h"
#include "traceCheck.h"

namespace {

std::FILE* sourceOf(const char* text) {
  std::FILE* f = std::tmpfile();
  if (f == nullptr) std::abort();
  std::fputs(text, f);
  std::rewind(f);
  return f;
}

Machine& program() {
  static Machine* m = [] {
    Machine* machine = new Machine;
    if (!parseProgram(*machine, sourceOf("a: sbn r1, r1, 1\nsbn r2, 0, r1, a\nsbn r3, r3, r1\n"),
                      sink()))
      std::abort();
    return machine;
  }();
  return *m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<TestCase> cases;
  std::string error;
  if (!readCases(text, "fuzz.cases", cases, error)) {
    if (error.empty() || error.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  Machine& m = program();
  for (size_t i = 0; i < cases.size() && i < 20; ++i) {
    const TestCase& c = cases[i];
    if (c.line < 1 || c.registers.size() > size) std::abort();
    for (const TestCase::Register& r : c.registers)
      if (r.reg < 1 || r.reg > MAX_REG) std::abort();
    m.setAllRegs(DEFAULT_REG_VALUE);
    bool showReg[MAX_REG + 1] = {};
    std::string bad;
    if (!applyListStrictly(c.list, true, m, showReg, bad)) std::abort();  // read once
    m.ip = 0;
    ProgramRun run(m);
    analyzeRun(run, MachineState::of(m), 1000);
  }

  // Graded as test grades them, and written in every form: the JSON must
  // read back. The cases' own limits are cut, so that no run takes long.
  if (cases.size() > 20) cases.resize(20);
  for (TestCase& c : cases)
    if (c.limit && *c.limit > 1000) c.limit = 1000;
  std::vector<ProgramResult> results;
  std::vector<Submission> programs = {
      {"p.txt", std::string("a: sbn r1, r1, 1\nsbn r2, 0, r1, a\nsbn r3, r3, r1\n")},
      {"x.txt", std::string("sbn r1\n")}};
  if (!gradePrograms(programs, cases, 1000, 1, results)) std::abort();
  for (bool student : {false, true}) {
    GradeReport report{cases, results, "fuzz.cases", student};
    std::string written;
    TextSink out{nullptr, &written};
    writeGradeJson(out, report);
    if (!nlohmann::json::accept(written)) std::abort();
    written.clear();
    writeGradeText(out, report);
    writeSummaryText(out, report);
    writeSummaryCsv(out, report);
    writeGradeCsv(out, report);
    writeGradeTap(out, report);
    writeJunit(out, report);
    writeMarkdown(out, report);
    writeGradescope(out, report, 0, "hidden");
  }
  return 0;
}

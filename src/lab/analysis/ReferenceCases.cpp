/*
 * Turns the generate and search lines of a case file into graded cases, using a reference solution
 * in place of written expected values. prepareReferenceCases comes first: it loads the reference
 * and expands each generate line into ordinary cases, whose expected registers are what the
 * reference leaves for seeded inputs. gradeWithReference then grades the ordinary cases through
 * gradePrograms and, for a case whose search index is not negative, compares the submission with
 * the same reference machine, looking for an input where they differ. The two kinds of result are
 * woven back into the order of the cases.
 */
#include "lab/analysis/ReferenceCases.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <new>

#include "lab/analysis/Compare.h"
#include "lab/common/loading.h"
#include "lab/common/words.h"
#include "machine/limits.h"

namespace {

// The registers a case starts from before its inputs are set, as grading
// starts every case.
MachineState freshStart() {
  MachineState s;
  std::fill(std::begin(s.reg), std::end(s.reg), DEFAULT_REG_VALUE);
  s.ip = 0;
  return s;
}

// What compare needs of a line, read again: readCases has checked it.
void setUp(CompareSetup& setup, const ReferenceLine& line) {
  // The messages and results of both readers are dropped, which holds only for lines already
  // checked. The programs, the limit and the jobs are left for the caller to set.
  std::string unused;
  readInputBox(line.box, setup.box, unused);
  readOutputs(line.outputs, setup.outputs, unused);
  setup.start = freshStart();
}

// splitmix64: a generator whose draws are the same everywhere for a seed.
uint64_t nextDraw(uint64_t& state) {
  // The caller's state moves on with each draw, so the order of draws is part of what a seed
  // means.
  uint64_t z = (state += UINT64_C(0x9e3779b97f4a7c15));
  z = (z ^ (z >> 30)) * UINT64_C(0xbf58476d1ce4e5b9);
  z = (z ^ (z >> 27)) * UINT64_C(0x94d049bb133111eb);
  return z ^ (z >> 31);
}

// A value of the range: one of its edge values or any, even odds.
int32_t drawValue(uint64_t& state, const InputRange& range, const std::vector<int32_t>& edges) {
  uint64_t d = nextDraw(state);
  // The lowest bit chooses between edge and range, and the bits above it choose the edge. An edge
  // thus costs one draw and a range value two, so a change to the edge list also shifts the values
  // drawn later.
  if ((d & 1) != 0 && !edges.empty()) return edges[(d >> 1) % edges.size()];
  // Needs lo <= hi. Counted in 64 bits because the full int32_t range has 2^32 values, one more
  // than 32 bits can hold.
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(range.hi) - range.lo) + 1;
  uint32_t offset = static_cast<uint32_t>(nextDraw(state) % span);
  // Added as unsigned so that a wide range cannot overflow a signed sum: lo = -5 with offset 7
  // wraps round to 2.
  return static_cast<int32_t>(static_cast<uint32_t>(range.lo) + offset);
}

// The cases of one generate line, or false with what went wrong.
bool generateCases(const ReferenceLine& line, const Machine& reference, int64_t limit,
                   std::vector<TestCase>& out, std::string& error) {
  CompareSetup setup;
  setUp(setup, line);
  setup.reference = &reference;
  std::vector<std::vector<int32_t>> edges;
  // One edge list per input, in the order of the inputs. The reference fills both program
  // arguments, since no submission is at hand here.
  for (const InputRange& r : setup.box.inputs) edges.push_back(edgeValues(r, reference, reference));
  // One state runs through all the line's cases, so raising count keeps the earlier inputs and
  // only adds further ones.
  uint64_t state = line.seed;
  int64_t runLimit = line.limit.value_or(limit);
  for (int64_t k = 1; k <= line.count; ++k) {
    std::vector<int32_t> values;
    for (size_t i = 0; i < setup.box.inputs.size(); ++i)
      values.push_back(drawValue(state, setup.box.inputs[i], edges[i]));
    TestCase c;
    c.line = line.line;
    c.list = pointList(setup, values);
    SideRun run = runSide(reference, startAt(setup, values), runLimit);
    // A reference that does not end gives no expected values, so the whole line fails. Cases
    // already appended stay in out; the caller drops them.
    if (run.outcome != Outcome::Ends) {
      error =
          "referencna resitev se pri " + c.list + " ne konca v " + stepsLocative(runLimit) + ".";
      return false;
    }
    for (const OutputRegister& o : setup.outputs)
      c.registers.push_back({o.reg, run.end.reg[o.reg]});
    std::string count = std::to_string(k) + "/" + std::to_string(line.count);
    c.generated = (line.name.empty() ? std::string("generirani") : line.name) + " " + count;
    c.points = line.points;
    c.hidden = line.hidden;
    // The line's own optional limit is passed on, not runLimit, so a case without one still takes
    // the limit given at grading.
    c.limit = line.limit;
    c.feedback = line.feedback;
    out.push_back(std::move(c));
  }
  return true;
}

// One search case of one program.
CaseResult searchCase(const Machine& program, const Machine& reference, const ReferenceLine& line,
                      int64_t limit, unsigned jobs) {
  auto t0 = std::chrono::steady_clock::now();
  CompareSetup setup;
  setUp(setup, line);
  setup.program = &program;
  setup.reference = &reference;
  setup.limit = line.limit.value_or(limit);
  setup.jobs = jobs;
  CompareResult found = compare(setup);
  CaseResult r;
  r.limit = setup.limit;
  r.outcome = Outcome::Ends;
  // No difference found means no problem recorded, and so a pass. Otherwise the Differs problem
  // comes first, and the details of how the program went wrong follow it.
  if (found.difference) {
    const Counterexample& ce = *found.difference;
    CaseProblem d;
    d.kind = CaseProblem::Kind::Differs;
    d.input = pointList(setup, ce.values);
    d.referenceEnds = ce.reference.outcome == Outcome::Ends;
    r.problems.push_back(d);
    r.outcome = ce.program.outcome;
    r.steps = ce.program.steps;
    if (ce.program.outcome != Outcome::Ends) {
      // How it runs there, as grading tells of a case that does not end.
      ProgramRun run(program);
      // Run again from the counterexample's own start, because the analysis tells a loop, with
      // where it begins and its length, from a run that merely reaches the limit.
      MachineState start = startAt(setup, ce.values);
      start.restore(run);
      RunAnalysis a = analyzeRun(run, start, setup.limit);
      CaseProblem p;
      p.kind = a.outcome == Outcome::Loops ? CaseProblem::Kind::Loops : CaseProblem::Kind::Limit;
      p.steps = a.steps;
      p.limit = setup.limit;
      p.loopFrom = a.loopFrom;
      p.loopLength = a.loopLength;
      r.problems.push_back(p);
    } else if (d.referenceEnds) {
      // Registers are set side by side only when both runs ended.
      for (int32_t reg : ce.differing) {
        CaseProblem p;
        p.kind = CaseProblem::Kind::Register;
        p.reg = reg;
        p.expected = ce.reference.end.reg[reg];
        p.actual = ce.program.end.reg[reg];
        r.problems.push_back(p);
      }
    }
  }
  r.status = r.problems.empty() ? CaseStatus::Passed : CaseStatus::Failed;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return r;
}

}  // namespace

bool prepareReferenceCases(const std::string& casesPath, const std::string& shownName,
                           const ReferenceLines& lines, int64_t limit, std::vector<TestCase>& cases,
                           std::unique_ptr<Machine>& reference, std::string& error) {
  // Without a reference path there is nothing to expand: cases and reference stay as they are.
  if (lines.path.empty()) return true;
  std::filesystem::path path = lines.path;
  // A relative path counts from the case file's directory, not the working one: "ref" named in
  // "tests/cases" becomes "tests/ref".
  if (path.is_relative()) path = std::filesystem::path(casesPath).parent_path() / path;
  reference = std::make_unique<Machine>();
  LoadOptions from;
  from.dashIsInput = false;
  Loaded loaded = load(path.string(), *reference, from);
  if (!loaded.ok) {
    error = shownName + ":" + std::to_string(lines.pathLine) +
            ": referencna resitev se ne nalozi: " + loaded.message;
    return false;
  }
  std::vector<TestCase> all;
  size_t next = 0;
  for (const ReferenceLine& line : lines.lines) {
    if (line.kind != ReferenceLine::Kind::Generate) continue;
    for (; next < cases.size() && cases[next].line < line.line; ++next)
      all.push_back(std::move(cases[next]));
    if (!generateCases(line, *reference, limit, all, error)) {
      error = shownName + ":" + std::to_string(line.line) + ": " + error;
      return false;
    }
  }
  for (; next < cases.size(); ++next) all.push_back(std::move(cases[next]));
  cases = std::move(all);
  return true;
}

namespace {

bool gradeSearches(const std::vector<Submission>& submissions, const std::vector<TestCase>& cases,
                   const ReferenceLines& lines, const Machine* reference, int64_t limit,
                   unsigned jobs, std::vector<ProgramResult>& programs) {
  std::vector<TestCase> plain;
  // Copied in order, so the results of gradePrograms can be matched to the cases by counting
  // alone.
  for (const TestCase& c : cases)
    if (c.search < 0) plain.push_back(c);
  if (!gradePrograms(submissions, plain, limit, jobs, programs)) return false;

  for (size_t p = 0; p < programs.size(); ++p) {
    ProgramResult& result = programs[p];
    std::unique_ptr<Machine> program;
    if (result.loaded) {
      program = std::make_unique<Machine>();
      LoadOptions from;
      from.bytes = submissions[p].source;
      from.dashIsInput = false;
      if (!load(submissions[p].name, *program, from).ok) program.reset();
    }
    // A case that cannot run has the problem its program's other cases have.
    std::vector<CaseProblem> none;
    if (!result.cases.empty()) none = result.cases.front().problems;
    // With no ordinary case to borrow a problem from, one is made here, so that a search case
    // still tells why it did not run.
    if (none.empty() && !result.loaded) {
      none.push_back(CaseProblem{});
      if (!result.submitted) none.back().kind = CaseProblem::Kind::Missing;
    }
    std::vector<CaseResult> all;
    // Indexes the ordinary results and advances only on ordinary cases: for ordinary, search,
    // ordinary it takes results 0 and 1.
    size_t from = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
      if (cases[i].search < 0) {
        all.push_back(std::move(result.cases[from++]));
        continue;
      }
      CaseResult r;
      if (program != nullptr && reference != nullptr)
        r = searchCase(*program, *reference, lines.lines[static_cast<size_t>(cases[i].search)],
                       limit, jobs);
      else
        r.problems = none;
      // gradePrograms saw only the ordinary cases, so the points, counts and time of a search case
      // are added to its totals here.
      result.maxPoints += cases[i].points;
      if (r.status == CaseStatus::Passed) {
        ++result.passed;
        result.points += cases[i].points;
      } else if (r.status == CaseStatus::Failed) {
        ++result.failed;
      } else {
        ++result.errors;
      }
      result.seconds += r.seconds;
      all.push_back(std::move(r));
    }
    result.cases = std::move(all);
  }
  return true;
}

}  // namespace

bool gradeWithReference(const std::vector<Submission>& submissions,
                        const std::vector<TestCase>& cases, const ReferenceLines& lines,
                        const Machine* reference, int64_t limit, unsigned jobs,
                        std::vector<ProgramResult>& programs) {
  // Without a search case nothing is copied: out of memory, grading says so.
  if (std::none_of(cases.begin(), cases.end(), [](const TestCase& c) { return c.search >= 0; }))
    return gradePrograms(submissions, cases, limit, jobs, programs);
  // Copying the cases and loading machines can run out of memory. That becomes the same false that
  // a failed gradePrograms gives, and programs may then be partly filled.
  try {
    return gradeSearches(submissions, cases, lines, reference, limit, jobs, programs);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

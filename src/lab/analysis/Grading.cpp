#include "lab/analysis/Grading.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "lab/common/loading.h"
#include "lab/common/registerLists.h"
#include "lab/common/terminalText.h"
#include "lab/common/threads.h"
#include "lab/common/words.h"
#include "machine/limits.h"
#include "run/runSimulation.h"

namespace {

// Runs one case on its own registers; the machine is shared and only read.
CaseResult runCase(const Machine& machine, const TestCase& c, int64_t limit) {
  auto t0 = std::chrono::steady_clock::now();
  ProgramRun run(machine);
  for (int32_t& r : run.reg) r = DEFAULT_REG_VALUE;
  std::string bad;  // none: the cases file was read strictly already
  forEachItemStrictly(c.list, true, bad, [&](const RegItem& item) {
    for (int32_t j = item.lo; j <= item.hi; ++j) run.reg[j] = item.value;
  });
  run.ip = 0;
  CaseResult r;
  r.limit = c.limit.value_or(limit);
  RunAnalysis a = analyzeRun(run, MachineState::of(run), r.limit);
  r.outcome = a.outcome;
  r.steps = a.steps;
  CaseProblem p;
  if (a.outcome == Outcome::Loops) {
    p.kind = CaseProblem::Kind::Loops;
    p.steps = a.steps;
    p.limit = r.limit;
    p.loopFrom = a.loopFrom;
    p.loopLength = a.loopLength;
    r.problems.push_back(p);
  } else if (a.outcome == Outcome::Limit) {
    p.kind = CaseProblem::Kind::Limit;
    p.steps = a.steps;
    p.limit = r.limit;
    r.problems.push_back(p);
  } else {
    if (c.maxSteps && a.steps > *c.maxSteps) {
      p.kind = CaseProblem::Kind::Steps;
      p.steps = a.steps;
      p.limit = *c.maxSteps;
      r.problems.push_back(p);
    }
    for (const TestCase::Register& e : c.registers) {
      int32_t got = a.end.reg[e.reg];
      if (got == e.value) continue;
      CaseProblem q;
      q.kind = CaseProblem::Kind::Register;
      q.reg = e.reg;
      q.expected = e.value;
      q.actual = got;
      r.problems.push_back(q);
    }
  }
  r.status = r.problems.empty() ? CaseStatus::Passed : CaseStatus::Failed;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return r;
}

// Loads one submission; a program that does not load fails every case.
// A submission's name is a file's, "-" too: standard input lists the names.
std::unique_ptr<Machine> loadSubmission(const Submission& s, ProgramResult& program) {
  if (s.missing) {
    program.submitted = false;
    program.error = *s.missing;
    CaseProblem p;
    p.kind = CaseProblem::Kind::Missing;
    for (CaseResult& r : program.cases) r.problems = {p};
    return nullptr;
  }
  auto machine = std::make_unique<Machine>();
  LoadOptions from;
  from.bytes = s.source;
  from.dashIsInput = false;
  Loaded loaded = load(s.name, *machine, from);
  program.loaded = loaded.ok;
  program.unreadable = !loaded.read;
  program.error = loaded.message;
  // The simulator reads a byte-order mark as text and refuses the program, as
  // grading does; the message then names the cause and writes the mark's
  // bytes out, since shown as they are they are invisible.
  if (loaded.read && !loaded.parsed && startsWithBom(loaded.bytes)) {
    const std::string mark = "\xef\xbb\xbf";
    std::string shown = escapedText(mark);
    for (size_t at = 0; (at = program.error.find(mark, at)) != std::string::npos;
         at += shown.size())
      program.error.replace(at, mark.size(), shown);
    program.error += std::string(" ") + BOM_HINT;
  }
  if (program.loaded) {
    program.instructions = machine->nInst;
    for (Finding& f : checkProgram(*machine).findings)
      if (f.kind == "unreachable" || f.kind == "endless") program.findings.push_back(std::move(f));
    return machine;
  }
  CaseProblem p;
  p.kind = CaseProblem::Kind::Load;
  for (CaseResult& r : program.cases) r.problems = {p};
  return nullptr;
}

void tally(ProgramResult& p, const std::vector<TestCase>& cases) {
  for (size_t i = 0; i < cases.size(); ++i) {
    const CaseResult& r = p.cases[i];
    p.maxPoints += cases[i].points;
    if (r.status == CaseStatus::Passed) {
      ++p.passed;
      p.points += cases[i].points;
    } else if (r.status == CaseStatus::Failed) {
      ++p.failed;
    } else {
      ++p.errors;
    }
    if (r.status != CaseStatus::Error) p.steps += r.steps;
    p.seconds += r.seconds;
  }
}

}  // namespace

bool gradePrograms(const std::vector<Submission>& submissions, const std::vector<TestCase>& cases,
                   int64_t limit, unsigned jobs, std::vector<ProgramResult>& programs) {
  // More threads than cores only take memory (a stack each) from the work.
  unsigned cores = std::thread::hardware_concurrency();
  jobs = std::clamp(jobs, 1u, cores > 0 ? cores : jobs);
  programs.assign(submissions.size(), ProgramResult{});
  for (size_t i = 0; i < programs.size(); ++i) {
    programs[i].path = submissions[i].name;
    programs[i].id = submissions[i].id;
    programs[i].student = submissions[i].student;
    programs[i].leftOut = submissions[i].leftOut;
    programs[i].cases.resize(cases.size());
  }
  if (cases.empty()) {
    for (size_t p = 0; p < programs.size(); ++p) loadSubmission(submissions[p], programs[p]);
    return true;
  }
  // Every (program, case) pair in one list, handed out in chunks, so the
  // threads share a course of many small programs as well as one program of
  // many cases. A program is loaded by the first thread that needs it (the
  // others wait for that), and its machine (some 5 MB) freed by the thread
  // that finishes its last case: only the programs under way are in memory.
  struct Slot {
    std::once_flag loaded;
    std::unique_ptr<Machine> machine;
    std::atomic<size_t> left{0};
  };
  std::unique_ptr<Slot[]> slots(new Slot[programs.size()]);
  for (size_t p = 0; p < programs.size(); ++p) slots[p].left = cases.size();
  const size_t total = programs.size() * cases.size();
  // Small enough chunks that the threads end together, large enough that the
  // counter is touched seldom and each thread writes results of its own.
  const size_t chunk = std::clamp<size_t>(total / (size_t{jobs} * 64), 1, 64);
  std::atomic<size_t> next{0};
  std::atomic<bool> outOfMemory{false};
  unsigned threads = static_cast<unsigned>(std::min<size_t>(jobs, (total + chunk - 1) / chunk));
  onThreads(threads, outOfMemory, [&] {
    for (size_t k; !outOfMemory && (k = next.fetch_add(chunk)) < total;) {
      for (size_t i = k; i < std::min(total, k + chunk) && !outOfMemory; ++i) {
        size_t p = i / cases.size(), c = i % cases.size();
        Slot& slot = slots[p];
        // No exception may leave call_once: on glibc it would unwind through
        // the C library's pthread_once, which loads libgcc_s for that and
        // aborts when it cannot (as when memory ran out).
        std::call_once(slot.loaded, [&]() noexcept {
          try {
            slot.machine = loadSubmission(submissions[p], programs[p]);
          } catch (const std::bad_alloc&) {
            outOfMemory = true;
          }
        });
        if (slot.machine != nullptr) programs[p].cases[c] = runCase(*slot.machine, cases[c], limit);
        if (slot.left.fetch_sub(1) == 1) slot.machine.reset();
      }
    }
  });
  for (ProgramResult& p : programs) tally(p, cases);
  return !outOfMemory;
}

int64_t maxBonus(const std::vector<Bonus>& bonuses, Bonus::Measure measure) {
  int64_t most = 0;
  for (const Bonus& b : bonuses)
    if (b.measure == measure) most = std::max(most, b.points);
  return most;
}

void applyBonuses(std::vector<ProgramResult>& programs, const std::vector<Bonus>& bonuses) {
  int64_t most = 0;
  for (size_t m = 0; m < BONUS_MEASURES; ++m)
    most += maxBonus(bonuses, static_cast<Bonus::Measure>(m));
  for (ProgramResult& p : programs) {
    p.maxPoints += most;
    if (!p.allPassed()) continue;
    for (const Bonus& b : bonuses) {
      bool met = b.measure == Bonus::Measure::Steps  ? p.steps <= b.atMost
                 : b.measure == Bonus::Measure::Size ? p.instructions <= b.atMost
                                                     : p.findings.empty();
      int64_t& got = p.bonus[static_cast<size_t>(b.measure)];
      if (met) got = std::max(got, b.points);
    }
    for (int64_t got : p.bonus) p.points += got;
  }
}

std::string problemText(const CaseProblem& p, bool hidden) {
  // A hidden case's numbers all come of its list or its limit: a register's
  // value, and the steps, since a program may loop as often as an input says.
  switch (p.kind) {
    case CaseProblem::Kind::Register:
      if (hidden) return registerName(p.reg) + " ni pravilen";
      return registerName(p.reg) + " je " + std::to_string(p.actual) + ", pricakovano " +
             std::to_string(p.expected);
    case CaseProblem::Kind::Steps:
      if (hidden) return "prevec korakov";
      return stepsText(p.steps) + ", dovoljeno najvec " + std::to_string(p.limit);
    case CaseProblem::Kind::Loops:
      if (hidden) return "program se nikoli ne konca";
      return "program se nikoli ne konca (zanka od koraka " + std::to_string(p.loopFrom) +
             ", dolzina " + std::to_string(p.loopLength) + ")";
    case CaseProblem::Kind::Limit:
      if (hidden) return "program se ne konca v dovoljenem stevilu korakov";
      return "program se ne konca v " + stepsLocative(p.steps);
    case CaseProblem::Kind::Missing:
      return "ni oddaje";
    case CaseProblem::Kind::Differs: {
      std::string s = "razlika z referencno resitvijo";
      if (hidden) return s;
      s += " pri " + p.input;
      if (!p.referenceEnds) s += " (referencna resitev se tam ne konca)";
      return s;
    }
    case CaseProblem::Kind::Load:
      break;
  }
  return "program se ne nalozi";
}

std::string failureText(const CaseResult& r, bool hidden) {
  std::string all;
  for (const CaseProblem& p : r.problems) {
    if (!all.empty()) all += "; ";
    all += problemText(p, hidden);
  }
  return all;
}

const char* problemKindWord(CaseProblem::Kind k) {
  switch (k) {
    case CaseProblem::Kind::Register:
      return "register";
    case CaseProblem::Kind::Steps:
      return "steps";
    case CaseProblem::Kind::Loops:
      return "loops";
    case CaseProblem::Kind::Limit:
      return "limit";
    case CaseProblem::Kind::Missing:
      return "missing";
    case CaseProblem::Kind::Differs:
      return "differs";
    case CaseProblem::Kind::Load:
      break;
  }
  return "load";
}

const char* outcomeWord(const CaseResult& r) {
  return r.status == CaseStatus::Error ? "error" : outcomeName(r.outcome);
}

ClassStats classStats(const std::vector<ProgramResult>& programs) {
  ClassStats s;
  if (programs.empty()) return s;
  std::vector<int64_t> points;
  for (const ProgramResult& p : programs) {
    points.push_back(p.points);
    s.maxPoints = std::max(s.maxPoints, p.maxPoints);
    s.mean += static_cast<double>(p.points);
  }
  s.mean /= static_cast<double>(points.size());
  std::sort(points.begin(), points.end());
  size_t n = points.size();
  s.median = n % 2 == 1 ? static_cast<double>(points[n / 2])
                        : static_cast<double>(points[n / 2 - 1] + points[n / 2]) / 2;
  for (int64_t v : points) {
    size_t bin =
        s.maxPoints == 0 ? s.histogram.size() - 1 : static_cast<size_t>(v * 10 / s.maxPoints);
    ++s.histogram[std::min(bin, s.histogram.size() - 1)];
  }
  return s;
}

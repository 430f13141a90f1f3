#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lab/analysis/ProgramCheck.h"
#include "lab/analysis/RunAnalysis.h"
#include "lab/common/CasesFile.h"

// A file that is no student's program, and why ("ni program: ...").
struct LeftOut {
  std::string path, reason;
};

// One program to grade: its name in every report and, when it does not come
// from the file of that name, its source text. A student who handed in none
// has missing (why: "ni oddaje", ...) and no program.
struct Submission {
  std::string name;
  std::optional<std::string> source;
  std::optional<std::string> missing = std::nullopt;
  std::string id = {}, student = {};  // whose it is, where that is known
  std::vector<LeftOut> leftOut = {};  // the student's files that were not taken
};

enum class CaseStatus : uint8_t {
  Passed,
  Failed,  // the program ran and did not do what the case asks
  Error,   // the program did not load, so the case could not run
};

// One thing a case found wrong, in fields a program can read; the Slovene
// sentence for it is problemText's.
struct CaseProblem {
  enum class Kind : uint8_t {
    Register,  // reg holds actual, the case expects expected
    Steps,     // the run took steps, the case allows at most limit
    Loops,     // never ends: state loopFrom recurs after loopLength steps
    Limit,     // did not end within limit steps
    Load,      // the program did not load
    Missing,   // there is no program: the student handed in none
    Differs,   // a search case: at input, the program and the reference differ
  };
  Kind kind = Kind::Load;
  int32_t reg = 0, expected = 0, actual = 0;
  int64_t steps = 0, limit = 0, loopFrom = 0, loopLength = 0;
  // Differs: the shrunk counterexample as an initial-values list ("1=-1,2=0"),
  // and whether the reference ends there (else the program ends where the
  // reference does not). What differs follows as problems of the other kinds.
  std::string input = {};
  bool referenceEnds = true;
};

struct CaseResult {
  CaseStatus status = CaseStatus::Error;
  Outcome outcome = Outcome::Limit;  // when it ran
  int64_t steps = 0;                 // steps of the run (as analyzeRun counts them)
  int64_t limit = 0;                 // the step limit it ran under
  double seconds = 0;
  std::vector<CaseProblem> problems;  // empty when it passed
};

struct ProgramResult {
  std::string path;               // the submission's name
  bool loaded = false;            // false: every case is an error
  bool unreadable = false;        // the file could not be opened or read at all
  bool submitted = true;          // false: no program, error says why
  std::string id, student;        // as the submission gives them
  std::vector<LeftOut> leftOut;   // as the submission gives them
  std::string error;              // the loader's message, without its line end
  std::vector<CaseResult> cases;  // one per case, in file order
  int64_t passed = 0, failed = 0, errors = 0;
  int64_t points = 0, maxPoints = 0;
  int64_t steps = 0;         // over every case that ran
  int32_t instructions = 0;  // the program's size
  double seconds = 0;        // over its cases
  // What plavec-lab check finds that a grade may speak of: unreachable lines
  // and endless traps, in line order.
  std::vector<Finding> findings;
  // The bonus points of each measure (by Bonus::Measure), in points as well.
  std::array<int64_t, BONUS_MEASURES> bonus = {};
  // Whether every case passed, the condition of the bonuses and leaderboards.
  bool allPassed() const { return loaded && passed == static_cast<int64_t>(cases.size()); }
};

// Grades every submission on every case: each program is loaded once and runs
// each case from a fresh state (registers 2004, then the case's list) for at
// most the case's own limit, else `limit` steps. Cases run on up to `jobs`
// threads, at most one per core (fewer where the system gives no more; with
// 1, none is started); the results do not depend on them. False when memory
// ran out.
bool gradePrograms(const std::vector<Submission>& submissions, const std::vector<TestCase>& cases,
                   int64_t limit, unsigned jobs, std::vector<ProgramResult>& programs);

// Adds the bonus points of the cases file to each program's points and to
// its maximum (the most each measure may give).
void applyBonuses(std::vector<ProgramResult>& programs, const std::vector<Bonus>& bonuses);

// The most points that the bonuses of a measure may give: 0 without any.
int64_t maxBonus(const std::vector<Bonus>& bonuses, Bonus::Measure measure);

// The Slovene sentence for a problem ("r3 je 42, pricakovano 43"). For a
// hidden case (hidden) only the verdict: no value, no steps and no limit.
std::string problemText(const CaseProblem& p, bool hidden);

// Every problem of a case in one line, separated by "; ".
std::string failureText(const CaseResult& r, bool hidden);

// "register", "steps", "loops", "limit", "load", "missing" or "differs": a problem's kind in the
// reports that programs read.
const char* problemKindWord(CaseProblem::Kind k);

// "ends", "loops" or "limit"; "error" for a case that could not run.
const char* outcomeWord(const CaseResult& r);

// The class's scores at a glance.
struct ClassStats {
  double mean = 0, median = 0;
  int64_t maxPoints = 0;
  // Programs by their points' share of maxPoints: [0] below 10 %, ..., [9]
  // from 90 % up to and with 100 %.
  std::array<int64_t, 10> histogram = {};
};
ClassStats classStats(const std::vector<ProgramResult>& programs);

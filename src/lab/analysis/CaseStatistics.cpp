/*
 * Tallies, case by case, how a group of programs fared: passes, failures by kind and the commonest
 * wrong register values. Cases form the outer loop and programs the inner one, so a case's counts
 * are finished before the next begins. Failing results are sorted into one kind by a fixed
 * precedence, and that kind indexes the failure counters.
 */
#include "lab/analysis/CaseStatistics.h"

#include <algorithm>
#include <map>
#include <utility>

CaseProblem::Kind failureKind(const CaseResult& r) {
  if (r.status == CaseStatus::Error)
    return !r.problems.empty() && r.problems.front().kind == CaseProblem::Kind::Missing
               ? CaseProblem::Kind::Missing
               : CaseProblem::Kind::Load;
  // Tested before the outcome, so a run that loops and also has a Differs problem counts as
  // Differs.
  bool differs = std::any_of(r.problems.begin(), r.problems.end(), [](const CaseProblem& p) {
    return p.kind == CaseProblem::Kind::Differs;
  });
  if (differs) return CaseProblem::Kind::Differs;
  if (r.outcome == Outcome::Loops) return CaseProblem::Kind::Loops;
  if (r.outcome == Outcome::Limit) return CaseProblem::Kind::Limit;
  bool wrong = std::any_of(r.problems.begin(), r.problems.end(), [](const CaseProblem& p) {
    return p.kind == CaseProblem::Kind::Register;
  });
  // Also the fallback: a result with no problem listed counts as Steps, so callers must filter out
  // passed ones first.
  return wrong ? CaseProblem::Kind::Register : CaseProblem::Kind::Steps;
}

std::vector<CaseStatistics> caseStatistics(const std::vector<TestCase>& cases,
                                           const std::vector<ProgramResult>& programs) {
  std::vector<CaseStatistics> all(cases.size());
  for (size_t c = 0; c < cases.size(); ++c) {
    CaseStatistics& s = all[c];
    std::map<std::pair<int32_t, int32_t>, int64_t> values;
    for (const ProgramResult& p : programs) {
      // Results are matched to cases by position, so p.cases needs at least cases.size() entries.
      const CaseResult& r = p.cases[c];
      ++s.programs;
      if (r.status == CaseStatus::Passed) {
        ++s.passed;
        continue;
      }
      ++s.failing[static_cast<size_t>(failureKind(r))];
      for (const CaseProblem& q : r.problems)
        if (q.kind == CaseProblem::Kind::Register) ++values[{q.reg, q.actual}];
    }
    for (const auto& [key, n] : values) s.wrongValues.push_back({key.first, key.second, n});
    // Stable: of equal counts, the map's order (register, then value) stays.
    std::stable_sort(s.wrongValues.begin(), s.wrongValues.end(),
                     [](const auto& a, const auto& b) { return a.programs > b.programs; });
    if (s.wrongValues.size() > MOST_COMMON) s.wrongValues.resize(MOST_COMMON);
    // The first maximum wins: counts 2, 0, 2 give index 0.
    auto most = std::max_element(s.failing.begin(), s.failing.end());
    if (*most > 0) s.mostCommon = static_cast<CaseProblem::Kind>(most - s.failing.begin());
  }
  return all;
}

/*
 * Writes the class-wide parts of a grade report, the per-case statistics and the leaderboard, as
 * terminal text, Markdown and JSON, and the bonus and finding lines of one program. Each writer
 * computes its figures afresh from the report's cases and programs, then formats them with the
 * small helpers at the top, so the three forms agree on numbers and wording. The text and Markdown
 * writers send to a sink, while the JSON ones append to a string that the caller is still
 * building. Wrong values of a case that the report hides are left out in all three forms.
 */
#include "lab/formats/courseFormats.h"

#include <algorithm>
#include <cinttypes>

#include "lab/analysis/CaseStatistics.h"
#include "lab/analysis/Leaderboard.h"
#include "lab/common/terminalText.h"
#include "lab/common/words.h"
#include "lab/formats/JsonWriter.h"
#include "lab/formats/reportFormats.h"

namespace {

// How the failing runs of a case went, in the statistics' words.
const char* failureWord(CaseProblem::Kind k) {
  // Load leaves the switch for the return below it, which also gives the function a result on
  // every path. With no default label, a compiler can warn when a new kind is not handled here.
  switch (k) {
    case CaseProblem::Kind::Register:
      return "napacne vrednosti";
    case CaseProblem::Kind::Steps:
      return "prevec korakov";
    case CaseProblem::Kind::Loops:
      return "neskoncna zanka";
    case CaseProblem::Kind::Limit:
      return "omejitev korakov";
    case CaseProblem::Kind::Missing:
      return "ni oddaje";
    case CaseProblem::Kind::Differs:
      return "razlika z referencno resitvijo";
    case CaseProblem::Kind::Load:
      break;
  }
  return "program se ne nalozi";
}

// A whole number of percent: 2 of 3 gives "67 %". A whole of 0 gives "0 %" instead of dividing by
// zero.
std::string percent(int64_t part, int64_t whole) {
  std::string s;
  appendFormat(s, "%.0f %%",
               whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return s;
}

// "r3=0 (2 programa), r3=5 (1 program)"; count(n) writes the count.
template <typename Count>
std::string wrongValuesText(const CaseStatistics& s, Count count) {
  std::string out;
  for (const CaseStatistics::WrongValue& w : s.wrongValues) {
    if (!out.empty()) out += ", ";
    out += registerName(w.reg) + "=" + std::to_string(w.value) + " (" + count(w.programs) + ")";
  }
  return out;
}

// How the failing runs went, the most common first (of equals, in the order
// of the kinds): "neskoncna zanka 2, napacne vrednosti 1".
std::string failingText(const CaseStatistics& s) {
  // The positions in s.failing are the numeric values of CaseProblem::Kind, so sorting positions
  // instead of counts keeps each count tied to its kind. With counts 0, 1, 0, 2 the list is 1, 3
  // and sorts to 3, 1. Kinds with no failing run are dropped.
  std::vector<size_t> kinds;
  for (size_t k = 0; k < s.failing.size(); ++k)
    if (s.failing[k] > 0) kinds.push_back(k);
  std::stable_sort(kinds.begin(), kinds.end(),
                   [&](size_t a, size_t b) { return s.failing[a] > s.failing[b]; });
  std::string out;
  for (size_t k : kinds) {
    if (!out.empty()) out += ", ";
    out += std::string(failureWord(static_cast<CaseProblem::Kind>(k))) + " " +
           std::to_string(s.failing[k]);
  }
  return out;
}

// The four words are the Slovene forms for one, two, three or four, and five or more.
std::string ukazovText(int64_t n) {
  return std::to_string(n) + " " + agreeing(n, "ukaz", "ukaza", "ukazi", "ukazov");
}

// The same number means steps or instructions depending on the measure, so v must come from a
// board made with the same `by`.
std::string efficiencyText(Efficiency by, int64_t v) {
  return by == Efficiency::Steps ? stepsText(v) : ukazovText(v);
}

const char* boardTitle(Efficiency by) {
  return by == Efficiency::Steps ? "Lestvica po korakih" : "Lestvica po velikosti";
}

}  // namespace

std::string programsText(int64_t n) {
  return std::to_string(n) + " " + agreeing(n, "program", "programa", "programi", "programov");
}

// Whatever is neither Steps nor Size gets the last name, so a new measure needs its own branch
// here.
const char* bonusName(Bonus::Measure m) {
  return m == Bonus::Measure::Steps  ? "nagrada za korake"
         : m == Bonus::Measure::Size ? "nagrada za velikost"
                                     : "nagrada za pregled programa";
}

// all[c] belongs to report.cases[c], and the same index asks the report for the title and for
// whether the case is hidden. Each case is put together whole and sent with one put.
void writeStatisticsText(const TextSink& out, const GradeReport& report) {
  std::vector<CaseStatistics> all = caseStatistics(report.cases, report.programs);
  out.put("\nPrimeri v razredu:\n");
  for (size_t c = 0; c < all.size(); ++c) {
    const CaseStatistics& s = all[c];
    // With a roster the class is its students, those who handed in nothing too.
    std::string text =
        "  " + report.title(c) + ": " +
        (report.roster ? outOf(std::to_string(s.passed), s.programs, STUDENTS) + " pravilno ("
                       : outOf(std::to_string(s.passed), s.programs, PROGRAMS) + " pravilnih (") +
        percent(s.passed, s.programs) + ")\n";
    // A hidden case still shows its pass count and its kinds of failure; only the wrong values,
    // which would tell what the case looks at, are held back.
    if (!s.wrongValues.empty() && !report.hides(c))
      text += "    najpogostejse napacne vrednosti: " + wrongValuesText(s, programsText) + "\n";
    if (s.mostCommon) text += "    neuspesni: " + failingText(s) + "\n";
    out.put(text);
  }
}

void writeStatisticsMarkdown(const TextSink& out, const GradeReport& report) {
  std::vector<CaseStatistics> all = caseStatistics(report.cases, report.programs);
  out.put(
      "\n### Primeri v razredu\n\n| primer | pravilnih | delez | najpogostejse napacne vrednosti "
      "| neuspesni |\n|---|---:|---:|---|---|\n");
  for (size_t c = 0; c < all.size(); ++c) {
    const CaseStatistics& s = all[c];
    std::string row = "| " + markdownText(report.title(c)) + " | " + std::to_string(s.passed) +
                      " / " + std::to_string(s.programs) + " | " + percent(s.passed, s.programs) +
                      " | ";
    // The count stands bare here, as in "r3=0 (2)", to keep the cell narrow. For a hidden case the
    // cell stays empty but its separators are still written, so the row keeps the header's five
    // columns.
    if (!report.hides(c)) row += wrongValuesText(s, [](int64_t n) { return std::to_string(n); });
    row += " | ";
    if (s.mostCommon) row += failingText(s);
    out.put(row + " |\n");
  }
}

// The outer array is written by hand so that each case takes one line, indented by four spaces,
// inside the caller's document. The caller must already have written whatever comes before the
// value, such as its key.
void appendStatisticsJson(std::string& text, const GradeReport& report) {
  std::vector<CaseStatistics> all = caseStatistics(report.cases, report.programs);
  text += "[";
  for (size_t c = 0; c < all.size(); ++c) {
    const CaseStatistics& s = all[c];
    // Each case gets a new JsonWriter, which knows nothing of the elements before it, so the comma
    // between cases has to be put here.
    text += c == 0 ? "\n    " : ",\n    ";
    JsonWriter j(text, JsonWriter::Layout::OneLine);
    j.beginObject();
    j.field("line", report.cases[c].line);
    j.field("name", report.title(c));
    j.field("hidden", report.cases[c].hidden);
    j.field("programs", s.programs);
    j.field("passed", s.passed);
    // A fraction from 0 to 1, not a percentage: 3 of 4 gives 0.75. With no programs it is 0.0,
    // since 0/0 would be NaN, which JSON cannot hold.
    j.field("pass_rate", s.programs == 0
                             ? 0.0
                             : static_cast<double>(s.passed) / static_cast<double>(s.programs));
    j.key("wrong_values");
    j.beginArray();
    // The key is written for a hidden case too, with an empty array. The conditional yields a
    // temporary vector, which the range-for keeps alive until the loop ends.
    for (const CaseStatistics::WrongValue& w :
         report.hides(c) ? std::vector<CaseStatistics::WrongValue>{} : s.wrongValues) {
      j.beginObject();
      j.field("register", registerName(w.reg));
      j.field("value", w.value);
      j.field("programs", w.programs);
      j.endObject();
    }
    j.endArray();
    j.key("failing");
    j.beginObject();
    // Kinds with a count of 0 are written as well, unlike in failingText, so the object has the
    // same keys for each case.
    for (size_t k = 0; k < s.failing.size(); ++k)
      j.field(problemKindWord(static_cast<CaseProblem::Kind>(k)), s.failing[k]);
    j.endObject();
    j.key("most_common_failure");
    if (s.mostCommon)
      j.value(problemKindWord(*s.mostCommon));
    else
      j.null();
    j.endObject();
  }
  // With no cases the result is "[]"; otherwise the bracket goes on its own line, two spaces in.
  text += all.empty() ? "]" : "\n  ]";
}

// report.leaderboard is dereferenced unchecked here and in the two functions below, so a caller
// must first make sure that it holds a measure.
void writeLeaderboardText(const TextSink& out, const GradeReport& report) {
  Efficiency by = *report.leaderboard;
  std::vector<Placing> board = leaderboard(report.programs, by);
  std::string text =
      std::string("\n") + boardTitle(by) + " (programi z vsemi primeri pravilnimi):\n";
  if (board.empty()) text += "  (nobenega ni)\n";
  for (const Placing& p : board) {
    // The place is padded to three characters, so the labels line up up to place 999.
    appendFormat(text, "  %3" PRId64 ". ", p.place);
    text += terminalText(report.label(report.programs[p.program])) + ": " +
            efficiencyText(by, p.value) + "\n";
  }
  out.put(text);
}

// With no placings this writes the heading and an empty table, without the sentence that the text
// form has. The last column's title follows the measure, so its cells are bare numbers.
void writeLeaderboardMarkdown(const TextSink& out, const GradeReport& report) {
  Efficiency by = *report.leaderboard;
  std::string text = std::string("\n### ") + boardTitle(by) + "\n\n| mesto | program | " +
                     (by == Efficiency::Steps ? "korakov" : "ukazov") + " |\n|---:|---|---:|\n";
  for (const Placing& p : leaderboard(report.programs, by))
    text += "| " + std::to_string(p.place) + " | " +
            markdownText(report.label(report.programs[p.program])) + " | " +
            std::to_string(p.value) + " |\n";
  out.put(text);
}

// Appends a single one-line object with no line end. "by" tells a reader whether each "value"
// counts steps or instructions.
void appendLeaderboardJson(std::string& text, const GradeReport& report) {
  Efficiency by = *report.leaderboard;
  JsonWriter j(text, JsonWriter::Layout::OneLine);
  j.beginObject();
  j.field("by", by == Efficiency::Steps ? "steps" : "size");
  j.key("places");
  j.beginArray();
  for (const Placing& p : leaderboard(report.programs, by)) {
    j.beginObject();
    j.field("place", p.place);
    j.field("path", report.programs[p.program].path);
    j.field("value", p.value);
    j.endObject();
  }
  j.endArray();
  j.endObject();
}

std::string findingText(const Finding& f) {
  return "vrstica " + std::to_string(f.line) + ": opozorilo [" + f.kind + "]: " + f.text;
}

// The points shown are those stored in p.bonus under the measure's numeric value, out of `most`.
// The bracket explains them: a failed case comes first, whatever the measure, then the steps or
// the size that was measured. The remaining measure gets no bracket when all cases pass.
std::string bonusText(const ProgramResult& p, Bonus::Measure measure, int64_t most) {
  std::string text = std::string(bonusName(measure)) + ": " +
                     outOf(std::to_string(p.bonus[static_cast<size_t>(measure)]), most, POINTS);
  if (!p.allPassed())
    text += " (le za program z vsemi primeri pravilnimi)";
  else if (measure == Bonus::Measure::Steps)
    text += " (" + stepsText(p.steps) + ")";
  else if (measure == Bonus::Measure::Size)
    text += " (" + ukazovText(p.instructions) + ")";
  return text;
}

std::string bonusLines(const GradeReport& report, const ProgramResult& p, bool findings) {
  std::string text;
  // The null test stands in the loop's condition, so bonuses is dereferenced only when it is set.
  // A program that did not load gets no bonus lines, and a measure whose maximum is 0 is skipped.
  for (size_t m = 0; m < BONUS_MEASURES && report.bonuses != nullptr && p.loaded; ++m) {
    auto measure = static_cast<Bonus::Measure>(m);
    int64_t most = maxBonus(*report.bonuses, measure);
    if (most > 0) text += "  " + bonusText(p, measure, most) + "\n";
  }
  // Findings depend on the flag alone, so they are listed even where no bonus lines were written.
  for (const Finding& f : p.findings)
    if (findings) text += "  " + findingText(f) + "\n";
  return text;
}

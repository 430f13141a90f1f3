#include "lab/formats/gradeFormats.h"

#include <algorithm>
#include <cinttypes>
#include <type_traits>

#include "lab/analysis/Leaderboard.h"
#include "lab/common/terminalText.h"
#include "lab/common/words.h"
#include "lab/formats/JsonWriter.h"
#include "lab/formats/courseFormats.h"
#include "lab/formats/reportFormats.h"

namespace {

// Written through JsonWriter, never as a tree of the JSON library: that tree
// allocates to destroy itself, and out of memory the command must say so.
using Layout = JsonWriter::Layout;

// A writer onto the sink's stream or string.
JsonWriter writerFor(const TextSink& out, Layout layout) {
  return out.file != nullptr ? JsonWriter(out.file, layout) : JsonWriter(*out.text, layout);
}

// A number with `decimals` digits after the point (2 for scores, 6 for seconds).
std::string fixed(int decimals, double v) {
  std::string s;
  appendFormat(s, "%.*f", decimals, v);
  return s;
}

// "3 od 5 primerov pravilnih", with the points where they matter.
std::string scoreLine(const GradeReport& report, const ProgramResult& p) {
  std::string s =
      outOf(std::to_string(p.passed), static_cast<int64_t>(report.cases.size()), CASES) +
      " pravilnih";
  if (report.pointsMatter()) s += ", " + outOf(std::to_string(p.points), p.maxPoints, POINTS);
  return s;
}

const char* kindWord(CaseProblem::Kind k) {
  return problemKindWord(k);
}

// A bonus measure's name in JSON, as the cases file writes it.
const char* bonusKey(Bonus::Measure m) {
  return m == Bonus::Measure::Steps ? "steps" : m == Bonus::Measure::Size ? "size" : "check";
}

// Calls field(name, value) for each field of a problem, the kind first; a value
// is a std::string or a number. JSON and JUnit's properties share it. A hidden
// case gives what problemText says of it: the kind and the register, no value,
// no steps and no limit (a program may repeat the case's inputs in any).
template <typename Field>
void eachProblemField(const CaseProblem& p, bool hide, Field field) {
  field("kind", std::string(kindWord(p.kind)));
  if (p.kind == CaseProblem::Kind::Register) field("register", registerName(p.reg));
  if (hide) return;
  switch (p.kind) {
    case CaseProblem::Kind::Register:
      field("expected", int64_t{p.expected});
      field("actual", int64_t{p.actual});
      break;
    case CaseProblem::Kind::Steps:
    case CaseProblem::Kind::Limit:
      field("steps", p.steps);
      field("limit", p.limit);
      break;
    case CaseProblem::Kind::Loops:
      field("steps", p.steps);
      field("limit", p.limit);
      field("from", p.loopFrom);
      field("length", p.loopLength);
      break;
    case CaseProblem::Kind::Differs:
      field("input", p.input);
      field("reference_ends", p.referenceEnds);
      break;
    case CaseProblem::Kind::Load:
    case CaseProblem::Kind::Missing:
      break;
  }
}

const char* statusWord(CaseStatus s) {
  return s == CaseStatus::Passed ? "passed" : s == CaseStatus::Failed ? "failed" : "error";
}

// A JUnit class name: its readers split one at the last dot into a package
// and a class, so "oddaje/ana.txt" is given as "oddaje/ana_txt".
std::string className(const std::string& path) {
  std::string s = path;
  std::replace(s.begin(), s.end(), '.', '_');
  return s;
}

// How many characters a terminal shows for valid UTF-8 text: its code points,
// so that a name with č or ž takes the columns it is seen to take.
size_t shownLength(std::string_view s) {
  return static_cast<size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}

// "izpusceno: a/README.txt (ni program: ...)" as a terminal is shown it.
std::string leftOutText(const LeftOut& l) {
  return "izpusceno: " + terminalText(l.path) + " (" + terminalText(l.reason) + ")";
}

// Every file left out, the students' and then the course's.
template <typename Each>
void eachLeftOut(const GradeReport& report, Each each) {
  for (const ProgramResult& p : report.programs)
    for (const LeftOut& l : p.leftOut) each(l);
  if (report.leftOut != nullptr)
    for (const LeftOut& l : *report.leftOut) each(l);
}

}  // namespace

std::string GradeReport::label(const ProgramResult& p) const {
  if (!roster) return p.path;
  std::string s = p.student + " (" + p.id + ")";
  if (p.submitted) s += ", " + p.path;
  return s;
}

bool GradeReport::pointsMatter() const {
  if (bonuses != nullptr && !bonuses->empty()) return true;
  return std::any_of(cases.begin(), cases.end(), [](const TestCase& c) { return c.points != 1; });
}

std::string GradeReport::title(size_t c) const {
  if (hides(c) && cases[c].name.empty()) {
    std::string title = "vrstica " + std::to_string(cases[c].line);
    return cases[c].generated.empty() ? title : title + ", " + cases[c].generated;
  }
  return caseTitle(cases[c]);
}

void writeGradeText(const TextSink& out, const GradeReport& report) {
  int64_t passed = 0, allPassed = 0, points = 0, maxPoints = 0;
  for (const ProgramResult& p : report.programs) {
    out.put(terminalText(report.label(p)) + ": " + scoreLine(report, p) + "\n");
    passed += p.passed;
    allPassed += p.passed == static_cast<int64_t>(report.cases.size());
    points += p.points;
    maxPoints += p.maxPoints;
    if (!p.submitted) out.put("  " + terminalText(p.error) + "\n");
    for (const LeftOut& l : p.leftOut) out.put("  " + leftOutText(l) + "\n");
    if (!p.loaded) continue;
    for (size_t i = 0; i < report.cases.size(); ++i) {
      const CaseResult& r = p.cases[i];
      if (r.status == CaseStatus::Passed) continue;
      out.put("  " + report.title(i) + ": " + failureText(r, report.hides(i)) + "\n");
      if (!report.cases[i].feedback.empty()) out.put("    " + report.cases[i].feedback + "\n");
    }
    // check's findings are for the student, whose report this is with --student.
    out.put(bonusLines(report, p, report.student));
  }
  if (report.leftOut != nullptr)
    for (const LeftOut& l : *report.leftOut) out.put(leftOutText(l) + "\n");
  if (report.programs.size() < 2) return;
  // With a roster a row is a student's, handed in or not.
  std::string total = "Skupaj: " +
                      outOf(std::to_string(allPassed), static_cast<int64_t>(report.programs.size()),
                            report.roster ? STUDENTS : PROGRAMS) +
      " z vsemi primeri pravilnimi, " +
      outOf(std::to_string(passed),
            static_cast<int64_t>(report.programs.size() * report.cases.size()), CASES) +
      " pravilnih";
  if (report.pointsMatter()) total += ", " + outOf(std::to_string(points), maxPoints, POINTS);
  out.put(total + "\n");
}

void writeSummaryText(const TextSink& out, const GradeReport& report) {
  // Names as a terminal is shown them: a line end in one must not start a row.
  // Columns are counted in characters of the escaped name, which is valid UTF-8.
  std::vector<std::string> names;
  for (const ProgramResult& p : report.programs) names.push_back(terminalText(report.label(p)));
  size_t width = 7;
  for (const std::string& name : names) width = std::max(width, shownLength(name));
  std::string line;
  appendFormat(line, "%-*s %8s %8s %10s %9s %7s %12s %7s\n", static_cast<int>(width), "program",
               "tocke", "najvec", "pravilnih", "napacnih", "napak", "korakov", "ukazov");
  out.put(line);
  for (size_t i = 0; i < report.programs.size(); ++i) {
    const ProgramResult& p = report.programs[i];
    line = names[i] + std::string(width - shownLength(names[i]), ' ');
    appendFormat(line,
                 " %8" PRId64 " %8" PRId64 " %10" PRId64 " %9" PRId64 " %7" PRId64 " %12" PRId64
                 " %7d\n",
                 p.points, p.maxPoints, p.passed, p.failed, p.errors, p.steps, p.instructions);
    out.put(line);
  }
  ClassStats s = classStats(report.programs);
  line = "\nPovprecje: " + outOf(fixed(2, s.mean), s.maxPoints, POINTS) +
         ", mediana: " + fixed(2, s.median) + "\nPorazdelitev tock:\n";
  out.put(line);
  int64_t most = *std::max_element(s.histogram.begin(), s.histogram.end());
  for (size_t i = 0; i < s.histogram.size(); ++i) {
    line.clear();
    int64_t n = s.histogram[i];
    // Bars of at most 40 marks, and at least one for a bin that holds any.
    int64_t bar = most == 0 ? 0 : std::max<int64_t>(n > 0, n * 40 / most);
    appendFormat(line, "  %3zu-%3zu %%  ", i * 10, i * 10 + 10);
    line.append(static_cast<size_t>(bar), '#');
    appendFormat(line, " %" PRId64 "\n", n);
    out.put(line);
  }
  // What the rows do not say: why a student has no program, and what was left out.
  line.clear();
  for (size_t i = 0; i < report.programs.size(); ++i)
    if (!report.programs[i].submitted)
      line += "  " + names[i] + ": " + terminalText(report.programs[i].error) + "\n";
  eachLeftOut(report, [&](const LeftOut& l) { line += "  " + leftOutText(l) + "\n"; });
  if (!line.empty()) out.put("\nOpombe:\n" + line);
}

void writeSummaryCsv(const TextSink& out, const GradeReport& report) {
  // One table, one row a student, as a spreadsheet or a gradebook reads it;
  // the class's figures are writeClassCsv's.
  // With a roster, who each row is, as in writeGradeCsv.
  out.put("program,points,max_points,passed,failed,errors,steps,instructions");
  out.put(report.roster ? ",id,student\n" : "\n");
  for (const ProgramResult& p : report.programs) {
    std::string line = csvField(p.path);
    appendFormat(line,
                 ",%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64 ",%d",
                 p.points, p.maxPoints, p.passed, p.failed, p.errors, p.steps, p.instructions);
    if (report.roster) line += "," + csvField(p.id) + "," + csvField(p.student);
    out.put(line + "\n");
  }
}

void writeGradebook(const TextSink& out, const GradeReport& report) {
  out.put("id,name,points,max_points,percent\n");
  for (const ProgramResult& p : report.programs) {
    // Without a roster or an id in the folder's name, the folder's name (or
    // the file's) stands for both.
    const std::string& name = p.student.empty() ? p.path : p.student;
    std::string line = csvField(p.id.empty() ? name : p.id) + "," + csvField(name);
    double percent = p.maxPoints == 0
                         ? 0
                         : static_cast<double>(p.points) * 100 / static_cast<double>(p.maxPoints);
    appendFormat(line, ",%" PRId64 ",%" PRId64 ",", p.points, p.maxPoints);
    out.put(line + fixed(2, percent) + "\n");
  }
}

void writeClassCsv(const TextSink& out, const GradeReport& report) {
  ClassStats s = classStats(report.programs);
  std::string line = "students,max_points,mean,median";
  for (size_t i = 0; i < s.histogram.size(); ++i)
    appendFormat(line, ",p%zu_%zu", i * 10, i * 10 + 10);
  line += "\n" + std::to_string(report.programs.size()) + "," + std::to_string(s.maxPoints) + "," +
          fixed(2, s.mean) + "," + fixed(2, s.median);
  for (int64_t n : s.histogram) appendFormat(line, ",%" PRId64, n);
  out.put(line + "\n");
}

void writeGradeJson(const TextSink& out, const GradeReport& report) {
  // Each program's fields on one line, then its cases one to a line below it.
  // The document is written into one buffer, put out whenever it fills (onto
  // a string sink straight), and one writer lays out every case: a case then
  // costs no allocation of its own.
  std::string buffer;
  std::string& text = out.file != nullptr ? buffer : *out.text;
  constexpr size_t FULL = size_t{1} << 16;
  if (out.file != nullptr) buffer.reserve(FULL + 4096);
  auto flushIfFull = [&] {
    if (out.file != nullptr && buffer.size() >= FULL) {
      out.put(buffer);
      buffer.clear();
    }
  };
  JsonWriter c(text, Layout::OneLine);
  text += "{\n  \"programs\": [";
  const char* programSep = "\n";
  for (const ProgramResult& p : report.programs) {
    text += programSep;
    programSep = ",\n";
    text += "    ";
    JsonWriter head(text, Layout::OneLine);
    head.beginObject();
    head.field("path", p.path);
    head.field("loaded", p.loaded);
    head.key("error");
    if (p.loaded)
      head.null();
    else
      head.value(p.error);
    head.field("passed", p.passed);
    head.field("failed", p.failed);
    head.field("errors", p.errors);
    head.field("points", p.points);
    head.field("max_points", p.maxPoints);
    head.field("steps", p.steps);
    head.field("instructions", p.instructions);
    head.key("findings");
    head.beginArray();
    for (const Finding& f : p.findings) {
      head.beginObject();
      head.field("line", f.line);
      head.field("kind", f.kind);
      head.field("text", f.text);
      head.endObject();
    }
    head.endArray();
    if (report.bonuses != nullptr && !report.bonuses->empty()) {
      head.key("bonus");
      head.beginObject();
      for (size_t m = 0; m < BONUS_MEASURES; ++m)
        if (maxBonus(*report.bonuses, static_cast<Bonus::Measure>(m)) > 0)
          head.field(bonusKey(static_cast<Bonus::Measure>(m)), p.bonus[m]);
      head.endObject();
    }
    head.field("submitted", p.submitted);
    head.field("id", p.id);
    head.field("student", p.student);
    head.key("left_out");
    head.beginArray();
    for (const LeftOut& l : p.leftOut) {
      head.beginObject();
      head.field("path", l.path);
      head.field("reason", l.reason);
      head.endObject();
    }
    head.endArray();
    // The object stays open: its cases follow.
    text += ", \"cases\": [";
    const char* caseSep = "\n";
    for (size_t i = 0; i < report.cases.size(); ++i) {
      const TestCase& tc = report.cases[i];
      const CaseResult& r = p.cases[i];
      bool hide = report.hides(i);
      bool passed = r.status == CaseStatus::Passed, error = r.status == CaseStatus::Error;
      text += caseSep;
      caseSep = ",\n";
      text += "      ";
      c.beginObject();
      c.field("line", tc.line);
      c.field("name", report.title(i));
      c.field("passed", passed);
      c.field("status", statusWord(r.status));
      c.field("points", passed ? tc.points : 0);
      c.field("max_points", tc.points);
      c.field("hidden", tc.hidden);
      c.key("outcome");
      if (error)
        c.null();
      else
        c.value(outcomeWord(r));
      c.key("steps");
      if (hide)
        c.null();
      else
        c.value(r.steps);
      c.key("limit");
      if (error || hide)
        c.null();
      else
        c.value(r.limit);
      c.key("failures");
      c.beginArray();
      for (const CaseProblem& q : r.problems) c.value(problemText(q, hide));
      c.endArray();
      c.key("problems");
      c.beginArray();
      for (const CaseProblem& q : r.problems) {
        c.beginObject();
        eachProblemField(q, hide, [&](const char* name, const auto& v) { c.field(name, v); });
        c.endObject();
      }
      c.endArray();
      c.key("feedback");
      if (!passed && !tc.feedback.empty())
        c.value(tc.feedback);
      else
        c.null();
      c.endObject();
      flushIfFull();
    }
    text += report.cases.empty() ? "]}" : "\n    ]}";
  }
  ClassStats s = classStats(report.programs);
  text += report.programs.empty() ? "]" : "\n  ]";
  text += ",\n  \"totals\": ";
  JsonWriter totals(text, Layout::OneLine);
  totals.beginObject();
  totals.field("programs", uint64_t{report.programs.size()});
  totals.field("cases", uint64_t{report.cases.size()});
  totals.field("max_points", s.maxPoints);
  totals.field("mean", s.mean);
  totals.field("median", s.median);
  totals.key("histogram");
  totals.beginArray();
  for (int64_t n : s.histogram) totals.value(n);
  totals.endArray();
  totals.endObject();
  if (report.statistics) {
    text += ",\n  \"statistics\": ";
    appendStatisticsJson(text, report);
  }
  if (report.leaderboard) {
    text += ",\n  \"leaderboard\": ";
    appendLeaderboardJson(text, report);
  }
  text += ",\n  \"left_out\": ";
  JsonWriter left(text, Layout::OneLine);
  left.beginArray();
  if (report.leftOut != nullptr)
    for (const LeftOut& l : *report.leftOut) {
      left.beginObject();
      left.field("path", l.path);
      left.field("reason", l.reason);
      left.endObject();
    }
  left.endArray();
  text += "\n}\n";
  if (out.file != nullptr) out.put(buffer);
}

void writeGradeCsv(const TextSink& out, const GradeReport& report) {
  out.put(
      "program,line,passed,outcome,steps,name,status,points,max_points,register,expected,actual,"
      "max_steps,limit,reason");
  // With a roster, who each row is, since a student with no program has no path.
  out.put(report.roster ? ",id,student\n" : "\n");
  for (const ProgramResult& p : report.programs)
    for (size_t i = 0; i < report.cases.size(); ++i) {
      const TestCase& tc = report.cases[i];
      const CaseResult& r = p.cases[i];
      bool hide = report.hides(i);
      std::string row = csvField(p.path);
      appendFormat(row, ",%" PRId64 ",%s,%s,", tc.line,
                   r.status == CaseStatus::Passed ? "true" : "false", outcomeWord(r));
      if (!hide) row += std::to_string(r.steps);
      row += ',';
      row += csvField(report.title(i));
      appendFormat(row, ",%s,%" PRId64 ",%" PRId64 ",", statusWord(r.status),
                   r.status == CaseStatus::Passed ? tc.points : 0, tc.points);
      auto reg = std::find_if(r.problems.begin(), r.problems.end(), [](const CaseProblem& q) {
        return q.kind == CaseProblem::Kind::Register;
      });
      if (reg != r.problems.end()) {
        row += registerName(reg->reg) + ",";
        if (hide)
          row += ',';
        else
          row += std::to_string(reg->expected) + "," + std::to_string(reg->actual);
      } else {
        row += ",,";
      }
      row += ",";
      if (tc.maxSteps && !hide) row += std::to_string(*tc.maxSteps);
      row += ",";
      if (r.status != CaseStatus::Error && !hide) row += std::to_string(r.limit);
      row += ',';
      row += csvField(failureText(r, hide));
      if (report.roster) row += "," + csvField(p.id) + "," + csvField(p.student);
      row += '\n';
      out.put(row);
    }
}

void writeGradeTap(const TextSink& out, const GradeReport& report) {
  std::string line = "TAP version 13\n1..";
  line += std::to_string(report.programs.size() * report.cases.size()) + "\n";
  out.put(line);
  size_t n = 0;
  for (const ProgramResult& p : report.programs)
    for (size_t i = 0; i < report.cases.size(); ++i) {
      const CaseResult& r = p.cases[i];
      line = std::string(r.status == CaseStatus::Passed ? "ok " : "not ok ") + std::to_string(++n) +
             " - " + tapText(report.label(p)) + " " + tapText(report.title(i)) + "\n";
      if (r.status != CaseStatus::Passed) {
        line += "  ---\n  outcome: " + std::string(outcomeWord(r)) + "\n";
        if (!report.hides(i)) line += "  steps: " + std::to_string(r.steps) + "\n";
        line += "  failures:\n";
        for (const CaseProblem& q : r.problems)
          line += "    - " + yamlString(problemText(q, report.hides(i))) + "\n";
        if (!p.loaded) line += "  error: " + yamlString(p.error) + "\n";
        if (!report.cases[i].feedback.empty())
          line += "  feedback: " + yamlString(report.cases[i].feedback) + "\n";
        line += "  ...\n";
      }
      if (i + 1 == report.cases.size())
        for (const LeftOut& l : p.leftOut) line += "# " + leftOutText(l) + "\n";
      out.put(line);
    }
  if (report.leftOut != nullptr)
    for (const LeftOut& l : *report.leftOut) out.put("# " + leftOutText(l) + "\n");
}

void writeJunit(const TextSink& out, const GradeReport& report) {
  int64_t failures = 0, errors = 0;
  double seconds = 0;
  for (const ProgramResult& p : report.programs) {
    failures += p.failed;
    errors += p.errors;
    seconds += p.seconds;
  }
  out.put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  out.put("<testsuites name=\"plavec-lab test\" tests=\"" +
          std::to_string(report.programs.size() * report.cases.size()) + "\" failures=\"" +
          std::to_string(failures) + "\" errors=\"" + std::to_string(errors) +
          "\" skipped=\"0\" time=\"" + fixed(6, seconds) + "\">\n");
  for (const ProgramResult& p : report.programs) {
    out.put("  <testsuite name=\"" + xmlText(report.label(p)) + "\" tests=\"" +
            std::to_string(report.cases.size()) + "\" failures=\"" + std::to_string(p.failed) +
            "\" errors=\"" + std::to_string(p.errors) + "\" skipped=\"0\" time=\"" +
            fixed(6, p.seconds) + "\">\n");
    // What went wrong in fields as well, for readers that show properties:
    // the common schema allows them on a suite only, so each failing case's
    // fields are named "case.N.FIELD" (N its number in the cases file, from 1),
    // and its problems "case.N.problem.K" (K from 1), the kind as the value.
    std::string properties;
    auto property = [&](const std::string& name, const std::string& value) {
      properties +=
          "      <property name=\"" + xmlText(name) + "\" value=\"" + xmlText(value) + "\"/>\n";
    };
    for (size_t i = 0; i < report.cases.size(); ++i) {
      const CaseResult& r = p.cases[i];
      if (r.status == CaseStatus::Passed) continue;
      std::string at = "case." + std::to_string(i + 1) + ".";
      property(at + "name", report.title(i));
      property(at + "outcome", outcomeWord(r));
      if (r.status != CaseStatus::Error && !report.hides(i)) {
        property(at + "steps", std::to_string(r.steps));
        property(at + "limit", std::to_string(r.limit));
      }
      for (size_t k = 0; k < r.problems.size(); ++k) {
        std::string problem = at + "problem." + std::to_string(k + 1);
        eachProblemField(r.problems[k], report.hides(i), [&](std::string name, const auto& v) {
          name = name == "kind" ? problem : problem + "." + name;
          if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>)
            property(name, v);
          else
            property(name, std::to_string(v));
        });
      }
    }
    if (!properties.empty()) out.put("    <properties>\n" + properties + "    </properties>\n");
    std::string classname = xmlText(className(p.path));
    for (size_t i = 0; i < report.cases.size(); ++i) {
      const CaseResult& r = p.cases[i];
      std::string x = "    <testcase classname=\"" + classname + "\" name=\"" +
                      xmlText(report.title(i)) + "\" time=\"" + fixed(6, r.seconds) + "\"";
      if (r.status == CaseStatus::Passed) {
        out.put(x + "/>\n");
        continue;
      }
      std::string all = failureText(r, report.hides(i));
      std::string body = r.status == CaseStatus::Error ? p.error : all;
      if (!report.cases[i].feedback.empty()) body += "\n" + report.cases[i].feedback;
      if (r.status == CaseStatus::Error)
        x += ">\n      <error message=\"" + xmlText(all) + "\" type=\"" +
             kindWord(r.problems.front().kind) + "\">" + xmlText(body) +
             "</error>\n    </testcase>\n";
      else
        x += ">\n      <failure message=\"" + xmlText(all) + "\" type=\"" +
             kindWord(r.problems.front().kind) + "\">" + xmlText(body) +
             "</failure>\n    </testcase>\n";
      out.put(x);
    }
    if (!p.leftOut.empty()) {
      std::string text;
      for (const LeftOut& l : p.leftOut) text += leftOutText(l) + "\n";
      out.put("    <system-out>" + xmlText(text) + "</system-out>\n");
    }
    out.put("  </testsuite>\n");
  }
  out.put("</testsuites>\n");
}

void writeMarkdown(const TextSink& out, const GradeReport& report) {
  out.put("## plavec-lab test: " + markdownText(report.casesName) + "\n\n");
  out.put("| program | tocke | pravilnih | napacnih | napak |\n|---|---:|---:|---:|---:|\n");
  for (const ProgramResult& p : report.programs)
    out.put("| " + markdownText(report.label(p)) + " | " + std::to_string(p.points) + " / " +
            std::to_string(p.maxPoints) + " | " + std::to_string(p.passed) + " | " +
            std::to_string(p.failed) + " | " + std::to_string(p.errors) + " |\n");
  ClassStats s = classStats(report.programs);
  out.put("\nPovprecje: " + outOf(fixed(2, s.mean), s.maxPoints, POINTS) +
          ", mediana: " + fixed(2, s.median) + ".\n");
  for (const ProgramResult& p : report.programs) {
    if (p.passed == static_cast<int64_t>(report.cases.size())) continue;
    // The fold's title is raw HTML, where Markdown's escapes would show; each
    // item's text starts a line, where a name could start a block.
    out.put("\n<details><summary>" + htmlText(report.label(p)) + ": " + scoreLine(report, p) +
            "</summary>\n\n");
    if (!p.loaded) out.put("- " + markdownLineText(p.error) + "\n");
    for (size_t i = 0; i < report.cases.size() && p.loaded; ++i) {
      const CaseResult& r = p.cases[i];
      if (r.status == CaseStatus::Passed) continue;
      std::string item = "- " + markdownLineText(report.title(i)) + ": " +
                         markdownText(failureText(r, report.hides(i)));
      if (!report.cases[i].feedback.empty())
        item += " (" + markdownText(report.cases[i].feedback) + ")";
      out.put(item + "\n");
    }
    out.put("\n</details>\n");
  }
  std::string left;
  eachLeftOut(report, [&](const LeftOut& l) {
    left += "- " + markdownLineText(l.path) + ": " + markdownText(l.reason) + "\n";
  });
  if (!left.empty()) out.put("\nIzpuscene datoteke:\n\n" + left);
}

void writeGradescope(const TextSink& out, const GradeReport& report, double executionSeconds,
                     const std::string& hiddenVisibility) {
  JsonWriter j = writerFor(out, Layout::Indented);
  j.beginObject();
  bool one = report.programs.size() == 1;
  j.field("score", one ? report.programs[0].points : 0);
  j.field("execution_time", executionSeconds);
  j.field("visibility", "visible");
  j.field("stdout_visibility", "hidden");
  if (!one) {
    // Which files count, or which were handed in, as a terminal is shown them.
    std::string output =
        "Pricakovan je en program, oddanih je " + std::to_string(report.programs.size());
    if (report.programs.empty()) {
      // "datoteke .txt in .sbn", "datoteke .s, .asm in .sbn"
      output += " (programi so datoteke ";
      for (size_t i = 0; i < report.extensions.size(); ++i)
        output += (i == 0 ? "" : i + 1 == report.extensions.size() ? " in " : ", ") +
                  terminalText(report.extensions[i]);
      output += ")";
    }
    for (size_t i = 0; i < report.programs.size(); ++i)
      output += (i == 0 ? ": " : ", ") + terminalText(report.programs[i].path);
    output += ".";
    eachLeftOut(report, [&](const LeftOut& l) { output += "\n" + leftOutText(l); });
    j.field("output", output);
    j.key("tests");
    j.beginArray();
    j.endArray();
    j.endObject();
    j.end();
    return;
  }
  const ProgramResult& p = report.programs[0];
  std::string output = p.path + ": " + scoreLine(report, p);
  if (!p.loaded) output += "\n" + p.error;
  eachLeftOut(report, [&](const LeftOut& l) { output += "\n" + leftOutText(l); });
  j.field("output", output);
  j.key("tests");
  j.beginArray();
  for (size_t i = 0; i < report.cases.size(); ++i) {
    const TestCase& tc = report.cases[i];
    const CaseResult& r = p.cases[i];
    bool passed = r.status == CaseStatus::Passed;
    j.beginObject();
    j.field("name", report.title(i));
    j.field("number", std::to_string(i + 1));
    j.field("score", passed ? tc.points : 0);
    j.field("max_score", tc.points);
    j.field("status", passed ? "passed" : "failed");
    std::string text = passed ? "pravilno" : failureText(r, report.hides(i));
    if (!passed && !tc.feedback.empty()) text += "\n" + tc.feedback;
    j.field("output", text);
    j.field("visibility", tc.hidden ? hiddenVisibility : std::string("visible"));
    j.endObject();
  }
  // The bonuses, each measure a test of its own; then check's findings as a
  // test worth what the cases file gives for none (nothing where it gives no
  // bonus for that), so that it informs without a score.
  for (size_t m = 0; m < BONUS_MEASURES && p.loaded; ++m) {
    auto measure = static_cast<Bonus::Measure>(m);
    int64_t most = report.bonuses == nullptr ? 0 : maxBonus(*report.bonuses, measure);
    if (most == 0 && measure != Bonus::Measure::Check) continue;
    bool check = measure == Bonus::Measure::Check;
    std::string text;
    if (!check)
      text = bonusText(p, measure, most);
    else if (p.findings.empty())
      text = "plavec-lab check ne najde nedosegljivih vrstic in neskoncnih zank.";
    for (size_t f = 0; check && f < p.findings.size(); ++f)
      text += (f == 0 ? "" : "\n") + findingText(p.findings[f]);
    bool clean = check ? p.findings.empty() : p.bonus[m] == most;
    j.beginObject();
    j.field("name", check ? std::string("pregled programa (plavec-lab check)") : bonusName(measure));
    j.field("score", p.bonus[m]);
    j.field("max_score", most);
    j.field("status", clean ? "passed" : "failed");
    j.field("output", text);
    j.field("visibility", "visible");
    j.endObject();
  }
  j.endArray();
  // The platform ranks submissions by these where its leaderboard is on;
  // only a program that passes every case is ranked.
  if (p.allPassed()) {
    j.key("leaderboard");
    j.beginArray();
    for (Efficiency by : {Efficiency::Steps, Efficiency::Size}) {
      j.beginObject();
      j.field("name", by == Efficiency::Steps ? "koraki" : "ukazi");
      j.field("value", efficiencyOf(p, by));
      j.field("order", "asc");
      j.endObject();
    }
    j.endArray();
  }
  j.endObject();
  j.end();
}

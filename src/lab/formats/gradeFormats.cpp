#include "lab/formats/gradeFormats.h"

#include <algorithm>
#include <cinttypes>
#include <nlohmann/json.hpp>

#include "lab/common/labSupport.h"
#include "lab/formats/reportFormats.h"

namespace {

using Json = nlohmann::ordered_json;

// One JSON value on one line; bytes that are not UTF-8 become U+FFFD.
std::string dumped(const Json& j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A number with `decimals` digits after the point (2 for scores, 6 for seconds).
std::string fixed(int decimals, double v) {
  std::string s;
  appendFormat(s, "%.*f", decimals, v);
  return s;
}

// "3 od 5 primerov pravilnih", with the points where they matter.
std::string scoreLine(const GradeReport& report, const ProgramResult& p) {
  std::string s = std::to_string(p.passed) + " od " + std::to_string(report.cases.size()) +
                  " primerov pravilnih";
  if (report.pointsMatter())
    s += ", " + std::to_string(p.points) + " od " + std::to_string(p.maxPoints) + " tock";
  return s;
}

const char* kindWord(CaseProblem::Kind k) {
  switch (k) {
    case CaseProblem::Kind::Register:
      return "register";
    case CaseProblem::Kind::Steps:
      return "steps";
    case CaseProblem::Kind::Loops:
      return "loops";
    case CaseProblem::Kind::Limit:
      return "limit";
    case CaseProblem::Kind::Load:
      break;
  }
  return "load";
}

Json problemJson(const CaseProblem& p, bool hide) {
  Json j;
  j["kind"] = kindWord(p.kind);
  switch (p.kind) {
    case CaseProblem::Kind::Register:
      j["register"] = registerName(p.reg);
      if (!hide) j["expected"] = p.expected;
      j["actual"] = p.actual;
      break;
    case CaseProblem::Kind::Steps:
      j["steps"] = p.steps;
      if (!hide) j["limit"] = p.limit;
      break;
    case CaseProblem::Kind::Loops:
      j["steps"] = p.steps;
      j["limit"] = p.limit;
      j["from"] = p.loopFrom;
      j["length"] = p.loopLength;
      break;
    case CaseProblem::Kind::Limit:
      j["steps"] = p.steps;
      j["limit"] = p.limit;
      break;
    case CaseProblem::Kind::Load:
      break;
  }
  return j;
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

}  // namespace

bool GradeReport::pointsMatter() const {
  return std::any_of(cases.begin(), cases.end(), [](const TestCase& c) { return c.points != 1; });
}

std::string GradeReport::title(size_t c) const {
  if (hides(c) && cases[c].name.empty()) return "vrstica " + std::to_string(cases[c].line);
  return caseTitle(cases[c]);
}

void writeGradeText(const TextSink& out, const GradeReport& report) {
  int64_t passed = 0, allPassed = 0, points = 0, maxPoints = 0;
  for (const ProgramResult& p : report.programs) {
    out.put(p.path + ": " + scoreLine(report, p) + "\n");
    passed += p.passed;
    allPassed += p.passed == static_cast<int64_t>(report.cases.size());
    points += p.points;
    maxPoints += p.maxPoints;
    if (!p.loaded) continue;
    for (size_t i = 0; i < report.cases.size(); ++i) {
      const CaseResult& r = p.cases[i];
      if (r.status == CaseStatus::Passed) continue;
      out.put("  " + report.title(i) + ": " + failureText(r, report.hides(i)) + "\n");
      if (!report.cases[i].feedback.empty()) out.put("    " + report.cases[i].feedback + "\n");
    }
  }
  if (report.programs.size() < 2) return;
  std::string total =
      "Skupaj: " + std::to_string(allPassed) + " od " + std::to_string(report.programs.size()) +
      " programov z vsemi primeri pravilnimi, " + std::to_string(passed) + " od " +
      std::to_string(report.programs.size() * report.cases.size()) + " primerov pravilnih";
  if (report.pointsMatter())
    total += ", " + std::to_string(points) + " od " + std::to_string(maxPoints) + " tock";
  out.put(total + "\n");
}

void writeSummaryText(const TextSink& out, const GradeReport& report) {
  size_t width = 7;
  for (const ProgramResult& p : report.programs) width = std::max(width, p.path.size());
  std::string line;
  appendFormat(line, "%-*s %8s %8s %10s %9s %7s %12s %7s\n", static_cast<int>(width), "program",
               "tocke", "najvec", "pravilnih", "napacnih", "napak", "korakov", "ukazov");
  out.put(line);
  for (const ProgramResult& p : report.programs) {
    line = p.path + std::string(width - p.path.size(), ' ');
    appendFormat(line,
                 " %8" PRId64 " %8" PRId64 " %10" PRId64 " %9" PRId64 " %7" PRId64 " %12" PRId64
                 " %7d\n",
                 p.points, p.maxPoints, p.passed, p.failed, p.errors, p.steps, p.instructions);
    out.put(line);
  }
  ClassStats s = classStats(report.programs);
  line = "\nPovprecje: " + fixed(2, s.mean) + " od " + std::to_string(s.maxPoints) +
         " tock, mediana: " + fixed(2, s.median) + "\nPorazdelitev tock:\n";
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
}

void writeSummaryCsv(const TextSink& out, const GradeReport& report) {
  out.put("program,points,max_points,passed,failed,errors,steps,instructions\n");
  for (const ProgramResult& p : report.programs) {
    std::string line = csvField(p.path);
    appendFormat(line,
                 ",%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64 ",%d\n",
                 p.points, p.maxPoints, p.passed, p.failed, p.errors, p.steps, p.instructions);
    out.put(line);
  }
}

void writeGradeJson(const TextSink& out, const GradeReport& report) {
  out.put("{\n  \"programs\": [");
  const char* programSep = "\n";
  for (const ProgramResult& p : report.programs) {
    out.put(programSep);
    programSep = ",\n";
    Json head;
    head["path"] = p.path;
    head["loaded"] = p.loaded;
    head["error"] = p.loaded ? Json() : Json(p.error);
    head["passed"] = p.passed;
    head["failed"] = p.failed + p.errors;
    head["errors"] = p.errors;
    head["points"] = p.points;
    head["max_points"] = p.maxPoints;
    head["steps"] = p.steps;
    head["instructions"] = p.instructions;
    std::string text = dumped(head);
    text.pop_back();  // the closing brace: the cases follow
    out.put("    " + text + ", \"cases\": [");
    const char* caseSep = "\n";
    for (size_t i = 0; i < report.cases.size(); ++i) {
      const TestCase& tc = report.cases[i];
      const CaseResult& r = p.cases[i];
      bool hide = report.hides(i);
      Json c;
      c["line"] = tc.line;
      c["name"] = report.title(i);
      c["passed"] = r.status == CaseStatus::Passed;
      c["status"] = statusWord(r.status);
      c["points"] = r.status == CaseStatus::Passed ? tc.points : 0;
      c["max_points"] = tc.points;
      c["hidden"] = tc.hidden;
      c["outcome"] = r.status == CaseStatus::Error ? Json() : Json(outcomeWord(r));
      c["steps"] = r.steps;
      c["limit"] = r.status == CaseStatus::Error ? Json() : Json(r.limit);
      Json failures = Json::array(), problems = Json::array();
      for (const CaseProblem& q : r.problems) {
        failures.push_back(problemText(q, hide));
        problems.push_back(problemJson(q, hide));
      }
      c["failures"] = failures;
      c["problems"] = problems;
      c["feedback"] =
          r.status != CaseStatus::Passed && !tc.feedback.empty() ? Json(tc.feedback) : Json();
      out.put(caseSep);
      caseSep = ",\n";
      out.put("      " + dumped(c));
    }
    out.put(report.cases.empty() ? "]}" : "\n    ]}");
  }
  ClassStats s = classStats(report.programs);
  Json totals;
  totals["programs"] = report.programs.size();
  totals["cases"] = report.cases.size();
  totals["max_points"] = s.maxPoints;
  totals["mean"] = s.mean;
  totals["median"] = s.median;
  totals["histogram"] = s.histogram;
  out.put(std::string(report.programs.empty() ? "]" : "\n  ]") +
          ",\n  \"totals\": " + dumped(totals) + "\n}\n");
}

void writeGradeCsv(const TextSink& out, const GradeReport& report) {
  out.put(
      "program,line,passed,outcome,steps,name,status,points,max_points,register,expected,actual,"
      "max_steps,limit,reason\n");
  for (const ProgramResult& p : report.programs)
    for (size_t i = 0; i < report.cases.size(); ++i) {
      const TestCase& tc = report.cases[i];
      const CaseResult& r = p.cases[i];
      bool hide = report.hides(i);
      std::string row = csvField(p.path);
      appendFormat(row, ",%" PRId64 ",%s,%s,%" PRId64 ",", tc.line,
                   r.status == CaseStatus::Passed ? "true" : "false", outcomeWord(r), r.steps);
      row += csvField(report.title(i));
      appendFormat(row, ",%s,%" PRId64 ",%" PRId64 ",", statusWord(r.status),
                   r.status == CaseStatus::Passed ? tc.points : 0, tc.points);
      auto reg = std::find_if(r.problems.begin(), r.problems.end(), [](const CaseProblem& q) {
        return q.kind == CaseProblem::Kind::Register;
      });
      if (reg != r.problems.end()) {
        row += registerName(reg->reg) + ",";
        if (!hide) row += std::to_string(reg->expected);
        row += ',';
        row += std::to_string(reg->actual);
      } else {
        row += ",,";
      }
      row += ",";
      if (tc.maxSteps && !hide) row += std::to_string(*tc.maxSteps);
      row += ",";
      if (r.status != CaseStatus::Error) row += std::to_string(r.limit);
      row += ',';
      row += csvField(failureText(r, hide));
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
             " - " + tapText(p.path) + " " + tapText(report.title(i)) + "\n";
      if (r.status != CaseStatus::Passed) {
        line += "  ---\n  outcome: " + std::string(outcomeWord(r)) +
                "\n  steps: " + std::to_string(r.steps) + "\n  failures:\n";
        for (const CaseProblem& q : r.problems)
          line += "    - " + yamlString(problemText(q, report.hides(i))) + "\n";
        if (!p.loaded) line += "  error: " + yamlString(p.error) + "\n";
        if (!report.cases[i].feedback.empty())
          line += "  feedback: " + yamlString(report.cases[i].feedback) + "\n";
        line += "  ...\n";
      }
      out.put(line);
    }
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
    out.put("  <testsuite name=\"" + xmlText(p.path) + "\" tests=\"" +
            std::to_string(report.cases.size()) + "\" failures=\"" + std::to_string(p.failed) +
            "\" errors=\"" + std::to_string(p.errors) + "\" skipped=\"0\" time=\"" +
            fixed(6, p.seconds) + "\">\n");
    std::string classname = xmlText(className(p.path));
    for (size_t i = 0; i < report.cases.size(); ++i) {
      const CaseResult& r = p.cases[i];
      std::string x = "    <testcase classname=\"" + classname + "\" name=\"" +
                      xmlText(report.title(i)) + "\" time=\"" + fixed(6, r.seconds) + "\"";
      if (r.status == CaseStatus::Passed) {
        out.put(x + "/>\n");
        continue;
      }
      // What went wrong in fields as well, for readers that show properties.
      x += ">\n      <properties>\n";
      auto property = [&](const std::string& name, const std::string& value) {
        x += "        <property name=\"" + name + "\" value=\"" + xmlText(value) + "\"/>\n";
      };
      property("outcome", outcomeWord(r));
      if (r.status != CaseStatus::Error) {
        property("steps", std::to_string(r.steps));
        property("limit", std::to_string(r.limit));
      }
      for (const CaseProblem& q : r.problems) {
        Json fields = problemJson(q, report.hides(i));
        for (const auto& [key, value] : fields.items())
          property(key == "kind" ? "problem" : key,
                   value.is_string() ? value.get<std::string>() : value.dump());
      }
      x += "      </properties>";
      std::string all = failureText(r, report.hides(i));
      std::string body = r.status == CaseStatus::Error ? p.error : all;
      if (!report.cases[i].feedback.empty()) body += "\n" + report.cases[i].feedback;
      if (r.status == CaseStatus::Error)
        x += "\n      <error message=\"" + xmlText(all) + "\" type=\"load\">" + xmlText(body) +
             "</error>\n    </testcase>\n";
      else
        x += "\n      <failure message=\"" + xmlText(all) + "\" type=\"" +
             kindWord(r.problems.front().kind) + "\">" + xmlText(body) +
             "</failure>\n    </testcase>\n";
      out.put(x);
    }
    out.put("  </testsuite>\n");
  }
  out.put("</testsuites>\n");
}

void writeMarkdown(const TextSink& out, const GradeReport& report) {
  out.put("## plavec-lab test: " + markdownText(report.casesName) + "\n\n");
  out.put("| program | tocke | pravilnih | napacnih | napak |\n|---|---:|---:|---:|---:|\n");
  for (const ProgramResult& p : report.programs)
    out.put("| " + markdownText(p.path) + " | " + std::to_string(p.points) + " / " +
            std::to_string(p.maxPoints) + " | " + std::to_string(p.passed) + " | " +
            std::to_string(p.failed) + " | " + std::to_string(p.errors) + " |\n");
  ClassStats s = classStats(report.programs);
  out.put("\nPovprecje: " + fixed(2, s.mean) + " od " + std::to_string(s.maxPoints) +
          " tock, mediana: " + fixed(2, s.median) + ".\n");
  for (const ProgramResult& p : report.programs) {
    if (p.passed == static_cast<int64_t>(report.cases.size())) continue;
    out.put("\n<details><summary>" + markdownText(p.path) + ": " + scoreLine(report, p) +
            "</summary>\n\n");
    if (!p.loaded) out.put("- " + markdownText(p.error) + "\n");
    for (size_t i = 0; i < report.cases.size() && p.loaded; ++i) {
      const CaseResult& r = p.cases[i];
      if (r.status == CaseStatus::Passed) continue;
      std::string item = "- " + markdownText(report.title(i)) + ": " +
                         markdownText(failureText(r, report.hides(i)));
      if (!report.cases[i].feedback.empty())
        item += " (" + markdownText(report.cases[i].feedback) + ")";
      out.put(item + "\n");
    }
    out.put("\n</details>\n");
  }
}

void writeGradescope(const TextSink& out, const GradeReport& report, double executionSeconds,
                     const std::string& hiddenVisibility) {
  Json j;
  j["score"] = 0;
  j["execution_time"] = executionSeconds;
  j["visibility"] = "visible";
  j["stdout_visibility"] = "hidden";
  if (report.programs.size() != 1) {
    j["output"] =
        "Pricakovan je en program, oddanih je " + std::to_string(report.programs.size()) + ".";
    j["tests"] = Json::array();
    out.put(j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    return;
  }
  const ProgramResult& p = report.programs[0];
  j["score"] = p.points;
  std::string output = p.path + ": " + scoreLine(report, p);
  if (!p.loaded) output += "\n" + p.error;
  j["output"] = output;
  Json tests = Json::array();
  for (size_t i = 0; i < report.cases.size(); ++i) {
    const TestCase& tc = report.cases[i];
    const CaseResult& r = p.cases[i];
    Json t;
    t["name"] = report.title(i);
    t["number"] = std::to_string(i + 1);
    t["score"] = r.status == CaseStatus::Passed ? tc.points : 0;
    t["max_score"] = tc.points;
    t["status"] = r.status == CaseStatus::Passed ? "passed" : "failed";
    std::string text =
        r.status == CaseStatus::Passed ? "pravilno" : failureText(r, report.hides(i));
    if (r.status != CaseStatus::Passed && !tc.feedback.empty()) text += "\n" + tc.feedback;
    t["output"] = text;
    t["visibility"] = tc.hidden ? hiddenVisibility : "visible";
    tests.push_back(t);
  }
  j["tests"] = tests;
  out.put(j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

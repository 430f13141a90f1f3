// plavec-lab test: grades programs against a table of cases. Each program is
// loaded once per worker thread and run on every case from a fresh state;
// cases run on several threads, and the report comes in file order.
#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "lab/common/CasesFile.h"
#include "lab/analysis/RunAnalysis.h"
#include "lab/commands.h"
#include "lab/common/labSupport.h"
#include "lab/formats/reportFormats.h"
#include "parse/parseProgram.h"
#include "run/regList.h"
#include "run/runSimulation.h"

namespace {

struct CaseResult {
  bool passed = false;
  bool ran = false;  // false when the program did not load
  Outcome outcome = Outcome::Limit;
  int64_t steps = 0;
  std::vector<std::string> failures;
};

struct ProgramResult {
  std::string path;
  bool loaded = true;
  std::string error;  // the simulator's message, without its line end
  std::vector<CaseResult> cases;
  int passed = 0;
};

// Runs one case on its own registers; the machine is shared and only read.
CaseResult runCase(const Machine& machine, const TestCase& c, int64_t limit) {
  ProgramRun run(machine);
  for (int32_t& r : run.reg) r = DEFAULT_REG_VALUE;
  std::string bad;  // none: the cases file was read strictly already
  forEachItemStrictly(c.list.c_str(), true, bad, [&](const RegItem& item) {
    for (int32_t j = item.lo; j <= item.hi; ++j) run.reg[j] = item.value;
  });
  run.ip = 0;
  RunAnalysis a = analyzeRun(run, MachineState::of(run), limit);
  CaseResult r;
  r.ran = true;
  r.outcome = a.outcome;
  r.steps = a.steps;
  if (a.outcome == Outcome::Loops) {
    r.failures.push_back("program se nikoli ne konca (zanka od koraka " +
                         std::to_string(a.loopFrom) + ", dolzina " + std::to_string(a.loopLength) +
                         ")");
  } else if (a.outcome == Outcome::Limit) {
    r.failures.push_back("program se ne konca v " + std::to_string(a.steps) + " korakih");
  } else {
    if (c.maxSteps && a.steps > *c.maxSteps)
      r.failures.push_back(std::to_string(a.steps) + " korakov, dovoljeno najvec " +
                           std::to_string(*c.maxSteps));
    for (const TestCase::Register& e : c.registers) {
      int32_t got = a.end.reg[e.reg];
      if (got != e.value)
        r.failures.push_back(registerName(e.reg) + " je " + std::to_string(got) + ", pricakovano " +
                             std::to_string(e.value));
    }
  }
  r.passed = r.failures.empty();
  return r;
}

// One program at a time: loaded once, then its cases on `jobs` threads, each
// run on registers of its own over the one loaded machine.
void grade(std::vector<ProgramResult>& programs, const std::vector<TestCase>& cases, int64_t limit,
           unsigned jobs) {
  for (ProgramResult& program : programs) {
    auto machine = std::make_unique<Machine>();
    if (!loadQuietly(program.path, *machine, program.error)) {
      program.loaded = false;
      for (CaseResult& r : program.cases) r.failures = {"program se ne nalozi"};
      continue;
    }
    std::atomic<size_t> next{0};
    auto worker = [&] {
      for (size_t k; (k = next.fetch_add(1)) < cases.size();)
        program.cases[k] = runCase(*machine, cases[k], limit);
    };
    unsigned n = static_cast<unsigned>(std::min<size_t>(jobs, std::max<size_t>(cases.size(), 1)));
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < n; ++i) threads.emplace_back(worker);
    worker();
    for (std::thread& t : threads) t.join();
    program.passed = static_cast<int>(std::count_if(program.cases.begin(), program.cases.end(),
                                                    [](const CaseResult& r) { return r.passed; }));
  }
}

const char* outcomeWord(const CaseResult& r) {
  if (!r.ran) return "error";
  return r.outcome == Outcome::Ends ? "ends" : r.outcome == Outcome::Loops ? "loops" : "limit";
}

std::string caseTitle(const TestCase& c) {
  return "vrstica " + std::to_string(c.line) + " [" + c.list + "]";
}

void writeText(std::FILE* out, const std::vector<ProgramResult>& programs,
               const std::vector<TestCase>& cases) {
  for (const ProgramResult& p : programs) {
    if (!p.loaded)
      std::fprintf(out, "%s: program se ne nalozi: %s\n", p.path.c_str(), p.error.c_str());
    std::fprintf(out, "%s: %d od %zu primerov pravilnih\n", p.path.c_str(), p.passed, cases.size());
    if (!p.loaded) continue;
    for (size_t i = 0; i < cases.size(); ++i) {
      const CaseResult& r = p.cases[i];
      if (r.passed) continue;
      std::string all;
      for (const std::string& f : r.failures) all += (all.empty() ? "" : "; ") + f;
      std::fprintf(out, "  %s: %s\n", caseTitle(cases[i]).c_str(), all.c_str());
    }
  }
}

nlohmann::ordered_json toJson(const std::vector<ProgramResult>& programs,
                              const std::vector<TestCase>& cases) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const ProgramResult& p : programs) {
    nlohmann::ordered_json j;
    j["path"] = p.path;
    j["loaded"] = p.loaded;
    j["error"] = p.loaded ? nlohmann::ordered_json() : nlohmann::ordered_json(p.error);
    j["passed"] = p.passed;
    j["failed"] = static_cast<int>(cases.size()) - p.passed;
    nlohmann::ordered_json cs = nlohmann::ordered_json::array();
    for (size_t i = 0; i < cases.size(); ++i) {
      const CaseResult& r = p.cases[i];
      nlohmann::ordered_json c;
      c["line"] = cases[i].line;
      c["passed"] = r.passed;
      c["outcome"] = r.ran ? nlohmann::ordered_json(outcomeWord(r)) : nlohmann::ordered_json();
      c["steps"] = r.steps;
      c["failures"] = r.failures;
      cs.push_back(c);
    }
    j["cases"] = cs;
    list.push_back(j);
  }
  return {{"programs", list}};
}

void writeCsv(std::FILE* out, const std::vector<ProgramResult>& programs,
              const std::vector<TestCase>& cases) {
  std::fprintf(out, "program,line,passed,outcome,steps\n");
  for (const ProgramResult& p : programs)
    for (size_t i = 0; i < cases.size(); ++i) {
      const CaseResult& r = p.cases[i];
      std::fprintf(out, "%s,%" PRId64 ",%s,%s,%" PRId64 "\n", csvField(p.path).c_str(),
                   cases[i].line, r.passed ? "true" : "false", outcomeWord(r), r.steps);
    }
}

void writeTap(std::FILE* out, const std::vector<ProgramResult>& programs,
              const std::vector<TestCase>& cases) {
  std::fprintf(out, "TAP version 13\n1..%zu\n", programs.size() * cases.size());
  size_t n = 0;
  for (const ProgramResult& p : programs)
    for (size_t i = 0; i < cases.size(); ++i) {
      const CaseResult& r = p.cases[i];
      std::fprintf(out, "%s %zu - %s %s\n", r.passed ? "ok" : "not ok", ++n,
                   tapText(p.path).c_str(), tapText(caseTitle(cases[i])).c_str());
      if (r.passed) continue;
      std::fprintf(out, "  ---\n  outcome: %s\n  steps: %" PRId64 "\n  failures:\n", outcomeWord(r),
                   r.steps);
      for (const std::string& f : r.failures)
        std::fprintf(out, "    - %s\n", yamlString(f).c_str());
      if (!p.loaded) std::fprintf(out, "  error: %s\n", yamlString(p.error).c_str());
      std::fprintf(out, "  ...\n");
    }
}

std::string junitXml(const std::vector<ProgramResult>& programs,
                     const std::vector<TestCase>& cases) {
  size_t failures = 0;
  for (const ProgramResult& p : programs) failures += cases.size() - static_cast<size_t>(p.passed);
  std::ostringstream x;
  x << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  x << "<testsuites name=\"plavec-lab test\" tests=\"" << programs.size() * cases.size()
    << "\" failures=\"" << failures << "\">\n";
  for (const ProgramResult& p : programs) {
    x << "  <testsuite name=\"" << xmlText(p.path) << "\" tests=\"" << cases.size()
      << "\" failures=\"" << cases.size() - static_cast<size_t>(p.passed) << "\">\n";
    for (size_t i = 0; i < cases.size(); ++i) {
      const CaseResult& r = p.cases[i];
      x << "    <testcase classname=\"" << xmlText(p.path) << "\" name=\""
        << xmlText(caseTitle(cases[i])) << "\"";
      if (r.passed) {
        x << "/>\n";
        continue;
      }
      std::string all;
      for (const std::string& f : r.failures) all += (all.empty() ? "" : "; ") + f;
      x << ">\n      <failure message=\"" << xmlText(all) << "\">"
        << xmlText(p.loaded ? all : p.error) << "</failure>\n    </testcase>\n";
    }
    x << "  </testsuite>\n";
  }
  x << "</testsuites>\n";
  return x.str();
}

// The whole file, or false when it cannot be opened or read (a folder, say).
bool readFile(const std::string& path, std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace

int testCommand(const TestOptions& options) {
  std::string text;
  if (!readFile(options.cases, text)) {
    std::fprintf(stderr, "Ne morem odpreti datoteke \"%s\".\n", options.cases.c_str());
    return EXIT_TROUBLE;
  }
  std::vector<TestCase> cases;
  std::string error;
  if (!readCases(text, options.cases, cases, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return EXIT_TROUBLE;
  }

  std::vector<ProgramResult> programs(options.programs.size());
  for (size_t i = 0; i < programs.size(); ++i) {
    programs[i].path = options.programs[i];
    programs[i].cases.resize(cases.size());
  }
  unsigned jobs = options.jobs > 0 ? static_cast<unsigned>(options.jobs)
                                   : std::max(1u, std::thread::hardware_concurrency());
  grade(programs, cases, options.limit, jobs);

  if (options.json)
    std::printf("%s\n", toJson(programs, cases)
                            .dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
                            .c_str());
  else if (options.csv)
    writeCsv(stdout, programs, cases);
  else if (options.tap)
    writeTap(stdout, programs, cases);
  else
    writeText(stdout, programs, cases);

  if (!options.junit.empty()) {
    std::ofstream junit(options.junit, std::ios::binary | std::ios::trunc);
    junit << junitXml(programs, cases);
    junit.close();
    if (!junit) {
      std::fprintf(stderr, "Ne morem pisati datoteke \"%s\".\n", options.junit.c_str());
      return EXIT_TROUBLE;
    }
  }
  bool all = std::all_of(programs.begin(), programs.end(), [&](const ProgramResult& p) {
    return p.passed == static_cast<int>(cases.size());
  });
  return all ? EXIT_DONE : EXIT_NOT_OK;
}

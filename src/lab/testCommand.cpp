// plavec-lab test: grades a course's programs against a table of cases and
// writes the results in the forms teachers, students, grading platforms and
// CI systems read.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "lab/analysis/Grading.h"
#include "lab/analysis/ReferenceCases.h"
#include "lab/analysis/Submissions.h"
#include "lab/commands.h"
#include "lab/common/CasesFile.h"
#include "lab/common/exitCodes.h"
#include "lab/common/terminalText.h"
#include "lab/formats/courseFormats.h"
#include "lab/formats/gradeFormats.h"
#include "lab/common/outputFile.h"

namespace {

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

// Writes to the file at path ("-": standard output). False, with the message,
// when it cannot be written.
template <typename Write>
bool writeTo(const std::string& path, Write&& write) {
  if (path == "-") {
    write(TextSink{stdout, nullptr});
    return true;
  }
  return writeOutputFile(path, stderr, [&](std::FILE* f) { write(TextSink{f, nullptr}); });
}

bool readCasesText(const std::string& text, const std::string& name, std::vector<TestCase>& cases,
                   std::string& error, std::vector<Bonus>& bonuses,
                   ReferenceLines* reference = nullptr) {
  if (!readCases(text, name, cases, error, &bonuses, reference)) return false;
  // A generate line gives at least one case.
  if (!cases.empty() || (reference != nullptr && !reference->lines.empty())) return true;
  error = name + ": ni primerov.";
  return false;
}

// The next line of standard input, without its "\n"; false at its end. With
// stdio, so that iostreams (a large part of the WebAssembly module) stay out.
bool readInputLine(std::string& line) {
  line.clear();
  int c;
  while ((c = std::getchar()) != EOF && c != '\n') line += static_cast<char>(c);
  return c != EOF || !line.empty();
}

// --stats and --leaderboard after the report on standard output, in its
// form; JSON has them inside, and the other forms have none.
void writeCourseExtras(const TextSink& out, const GradeReport& report, const TestOptions& options) {
  bool markdown = options.markdown;
  bool text = !markdown && !options.json && !options.csv && !options.tap && options.junit != "-" &&
              options.gradescope != "-";
  if (!markdown && !text) return;
  if (report.statistics) (markdown ? writeStatisticsMarkdown : writeStatisticsText)(out, report);
  if (report.leaderboard) (markdown ? writeLeaderboardMarkdown : writeLeaderboardText)(out, report);
}

}  // namespace

bool testJson(const std::string& casesText, const std::vector<Submission>& programs, int64_t limit,
              std::string& json, std::string& error) {
  std::vector<TestCase> cases;
  std::vector<Bonus> bonuses;
  if (!readCasesText(casesText, "primeri", cases, error, bonuses)) return false;
  std::vector<ProgramResult> results;
  if (!gradePrograms(programs, cases, limit, 1, results)) {
    error = "Premalo pomnilnika.";
    return false;
  }
  applyBonuses(results, bonuses);
  json.clear();
  GradeReport report{cases, results, "primeri"};
  report.bonuses = &bonuses;
  writeGradeJson(TextSink{nullptr, &json}, report);
  return true;
}

int testCommand(const TestOptions& options) {
  auto t0 = std::chrono::steady_clock::now();
  int toStdout =
      (options.json || options.csv || options.tap || options.markdown || options.summary) +
      (options.junit == "-") + (options.gradescope == "-") + (options.gradebook == "-") +
      (options.classCsv == "-");
  if (toStdout > 1) {
    std::fputs("plavec-lab: na standardni izhod gre lahko le ena oblika porocila.\n", stderr);
    return EXIT_TROUBLE;
  }
  std::string text;
  if (!readFile(options.cases, text)) {
    std::fprintf(stderr, "Ne morem odpreti datoteke \"%s\".\n", terminalText(options.cases).c_str());
    return EXIT_TROUBLE;
  }
  std::vector<TestCase> cases;
  std::vector<Bonus> bonuses;
  ReferenceLines referenceLines;
  std::unique_ptr<Machine> reference;
  std::string error;
  // The messages name the file as a terminal is shown it.
  if (!readCasesText(text, terminalText(options.cases), cases, error, bonuses, &referenceLines) ||
      !prepareReferenceCases(options.cases, terminalText(options.cases), referenceLines,
                             options.limit, cases, reference, error)) {
    std::fprintf(stderr, "%s\n", terminalText(error).c_str());
    return EXIT_TROUBLE;
  }
  text = std::string();

  SubmissionRules rules;
  if (!options.extensions.empty()) {
    rules.extensions.clear();
    for (std::string e : options.extensions) {
      if (e.empty() || e[0] != '.') e.insert(0, ".");
      for (char& ch : e)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
      rules.extensions.push_back(e);
    }
  }
  rules.pick = options.pick;
  rules.idPattern = options.idPattern;
  rules.oneStudent = !options.gradescope.empty();
  std::vector<RosterEntry> roster;
  if (!options.roster.empty()) {
    if (!readFile(options.roster, text)) {
      std::fprintf(stderr, "Ne morem odpreti datoteke \"%s\".\n",
                   terminalText(options.roster).c_str());
      return EXIT_TROUBLE;
    }
    if (!readRoster(text, terminalText(options.roster), roster, error)) {
      std::fprintf(stderr, "%s\n", terminalText(error).c_str());
      return EXIT_TROUBLE;
    }
    text = std::string();
  }

  std::vector<std::string> args;
  for (const std::string& arg : options.programs) {
    if (arg != "-") {
      args.push_back(arg);
      continue;
    }
    for (std::string line; readInputLine(line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) args.push_back(line);
    }
  }
  Course course;
  std::string messages;
  bool trouble = !collectCourse(args, rules, options.roster.empty() ? nullptr : &roster, course,
                                messages);
  std::fputs(messages.c_str(), stderr);
  const std::vector<Submission>& submissions = course.students;

  unsigned jobs = options.jobs > 0 ? static_cast<unsigned>(options.jobs)
                                   : std::max(1u, std::thread::hardware_concurrency());
#ifdef __GLIBC__
  // Every program loads into a machine of some 5 MB that lives only while its
  // cases run. Left to itself, the allocator maps each anew and gives it back
  // when it is freed, so a course of small programs spends most of its time
  // faulting in zeroed pages; kept in the heap, the next load reuses them.
  mallopt(M_MMAP_THRESHOLD, 16 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
#endif
  std::vector<ProgramResult> programs;
  if (!gradeWithReference(submissions, cases, referenceLines, reference.get(), options.limit, jobs,
                          programs)) {
    std::fputs("Premalo pomnilnika.\n", stderr);
    return EXIT_TROUBLE;
  }
  // The bonuses first: --pick best keeps the program with the most points.
  applyBonuses(programs, bonuses);
  settleCourse(course, programs);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  for (const ProgramResult& p : programs) {
    if (p.loaded || !p.submitted) continue;
    // The message of a file that cannot be read is ASCII but for its name.
    if (p.unreadable)
      std::fprintf(stderr, "%s\n", terminalText(p.error).c_str());
    else
      std::fprintf(stderr, "%s: program se ne nalozi: %s\n", terminalText(p.path).c_str(),
                   terminalText(p.error).c_str());
    trouble |= p.unreadable;
  }

  GradeReport report{cases, programs, options.cases, options.student};
  report.statistics = options.stats;
  if (!options.leaderboard.empty())
    report.leaderboard = options.leaderboard == "size" ? Efficiency::Size : Efficiency::Steps;
  report.bonuses = &bonuses;
  report.leftOut = &course.leftOut;
  report.roster = !options.roster.empty();
  TextSink out{stdout, nullptr};
  if (options.json)
    writeGradeJson(out, report);
  else if (options.summary && options.csv)
    writeSummaryCsv(out, report);
  else if (options.summary)
    writeSummaryText(out, report);
  else if (options.csv)
    writeGradeCsv(out, report);
  else if (options.tap)
    writeGradeTap(out, report);
  else if (options.markdown)
    writeMarkdown(out, report);
  else if (options.junit != "-" && options.gradescope != "-" && options.gradebook != "-" &&
           options.classCsv != "-")
    writeGradeText(out, report);
  writeCourseExtras(out, report, options);

  if (!options.junit.empty() &&
      !writeTo(options.junit, [&](const TextSink& sink) { writeJunit(sink, report); }))
    trouble = true;
  if (!options.gradebook.empty() &&
      !writeTo(options.gradebook, [&](const TextSink& sink) { writeGradebook(sink, report); }))
    trouble = true;
  if (!options.classCsv.empty() &&
      !writeTo(options.classCsv, [&](const TextSink& sink) { writeClassCsv(sink, report); }))
    trouble = true;
  if (!options.gradescope.empty()) {
    GradeReport student{cases, programs, options.cases, true};
    student.bonuses = &bonuses;
    student.leftOut = &course.leftOut;
    student.extensions = rules.extensions;
    if (!writeTo(options.gradescope, [&](const TextSink& sink) {
          writeGradescope(sink, student, seconds, options.hiddenVisibility);
        }))
      trouble = true;
    if (programs.size() != 1) {
      std::fprintf(stderr, "Za --gradescope je potreben natanko en program, ne %zu.\n",
                   programs.size());
      trouble = true;
    }
  }
  if (trouble) return EXIT_TROUBLE;
  bool all = std::all_of(programs.begin(), programs.end(), [&](const ProgramResult& p) {
    return p.passed == static_cast<int64_t>(cases.size());
  });
  return all ? EXIT_DONE : EXIT_NOT_OK;
}

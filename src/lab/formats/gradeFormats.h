#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lab/analysis/Grading.h"
#include "lab/analysis/Leaderboard.h"

// The writers of plavec-lab test's results, one per format. Each writes as it
// goes, so no format holds more of its text than a program's in memory.

// Where a writer's text goes: a stream, or a string that grows.
struct TextSink {
  std::FILE* file = nullptr;
  std::string* text = nullptr;
  void put(std::string_view s) const {
    if (file != nullptr)
      std::fwrite(s.data(), 1, s.size(), file);
    else
      text->append(s);
  }
};

// The graded course as the writers see it.
struct GradeReport {
  const std::vector<TestCase>& cases;
  const std::vector<ProgramResult>& programs;
  std::string casesName;  // the cases file as named on the command line
  // For students: hidden cases show neither their list nor their expected values.
  bool student = false;
  // Also each case's statistics for the class (text, JSON, Markdown).
  bool statistics = false;
  // Also the ranking of the correct programs by this (text, JSON, Markdown).
  std::optional<Efficiency> leaderboard = std::nullopt;
  // The cases file's bonus lines, where it has any.
  const std::vector<Bonus>* bonuses = nullptr;
  // Whether some case gives other than 1 point; only then the text speaks of points.
  bool pointsMatter() const;
  // The case's title as this report shows it.
  std::string title(size_t c) const;
  bool hides(size_t c) const { return student && cases[c].hidden; }
  // The files that are no student's, for the forms that list them; null: none.
  const std::vector<LeftOut>* leftOut = nullptr;
  // Whether the students come from a roster: then the forms name them.
  bool roster = false;
  // The extensions of the files that count as programs, lower case with the
  // dot, for a report that says which files count.
  std::vector<std::string> extensions = {".txt", ".sbn"};
  // Who a program is in the reports: its path, or with a roster the student's
  // name and id and the path ("Ana Novak (1234), a/naloga.txt").
  std::string label(const ProgramResult& p) const;
};

// Each program's score and its failing cases; a totals line for more than one.
void writeGradeText(const TextSink& out, const GradeReport& report);
// One row a program, then the class's mean, median and a histogram of scores.
void writeSummaryText(const TextSink& out, const GradeReport& report);
void writeSummaryCsv(const TextSink& out, const GradeReport& report);
// One row a student for a gradebook's import: id,name,points,max_points,percent.
void writeGradebook(const TextSink& out, const GradeReport& report);
// The class's figures as one row: students, max_points, mean, median and the
// histogram's ten columns.
void writeClassCsv(const TextSink& out, const GradeReport& report);
void writeGradeJson(const TextSink& out, const GradeReport& report);
void writeGradeCsv(const TextSink& out, const GradeReport& report);
void writeGradeTap(const TextSink& out, const GradeReport& report);
void writeJunit(const TextSink& out, const GradeReport& report);
void writeMarkdown(const TextSink& out, const GradeReport& report);
// results.json of one submission (the report's only program), for a grading
// platform; hidden cases get hiddenVisibility.
void writeGradescope(const TextSink& out, const GradeReport& report, double executionSeconds,
                     const std::string& hiddenVisibility);

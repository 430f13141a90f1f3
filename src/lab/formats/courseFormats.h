#pragma once

#include <string>

#include "lab/formats/gradeFormats.h"

// What plavec-lab test --stats and --leaderboard add to a course's report:
// each case's statistics for the class and the ranking of correct programs,
// as text, Markdown and JSON. Under --student a hidden case shows no wrong
// value (one may repeat its inputs), only its counts.

void writeStatisticsText(const TextSink& out, const GradeReport& report);
void writeStatisticsMarkdown(const TextSink& out, const GradeReport& report);
// The value of "statistics" in the JSON: an array, one object a case.
void appendStatisticsJson(std::string& text, const GradeReport& report);

void writeLeaderboardText(const TextSink& out, const GradeReport& report);
void writeLeaderboardMarkdown(const TextSink& out, const GradeReport& report);
// The value of "leaderboard" in the JSON.
void appendLeaderboardJson(std::string& text, const GradeReport& report);

// The lines of a program's grade that speak of check's findings and of its
// bonuses, each starting with two blanks and ending with a line end.
std::string findingLines(const ProgramResult& p);
std::string bonusLines(const GradeReport& report, const ProgramResult& p);

// "pregled programa" and the rest: a bonus measure's name in the reports.
const char* bonusName(Bonus::Measure m);
// "2 programa", "5 programov".
std::string programsText(int64_t n);

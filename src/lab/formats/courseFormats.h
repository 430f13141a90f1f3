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

// What a program's grade says of one of check's findings ("vrstica 3:
// opozorilo [unreachable]: ...") and of a bonus measure ("nagrada za korake:
// 1 od 2 tock (6 korakov)"), on one line without its end.
std::string findingText(const Finding& f);
std::string bonusText(const ProgramResult& p, Bonus::Measure measure, int64_t most);

// The lines of the text report for them: each bonus measure of the cases
// file, then, where given, the findings; each line indented by two blanks.
std::string bonusLines(const GradeReport& report, const ProgramResult& p, bool findings);

// "pregled programa" and the rest: a bonus measure's name in the reports.
const char* bonusName(Bonus::Measure m);
// "2 programa", "5 programov".
std::string programsText(int64_t n);

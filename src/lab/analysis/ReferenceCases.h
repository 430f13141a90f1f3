#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lab/analysis/Grading.h"
#include "lab/common/CasesFile.h"
#include "machine/Machine.h"

// Grading against a reference solution: the cases a cases file's generate
// lines stand for, and its search cases, which compare decides.

// Loads the reference that the cases file at casesPath names (its path taken
// relative to that file's folder) into reference, then puts the cases of
// each generate line in cases at the place of its line: at points drawn from
// the box by the line's seed (each value one of compare's edge values or any
// of its range, even odds), each expecting the values the reference leaves
// in the outputs within `limit` steps (the line's own limit, if it has one).
// Their titles tell them apart: "vrstica L, generirani k/N [LIST]" ("NAME
// k/N" for a line with a name), the list left out where it is hidden. False with
// one message, naming shownName and the line, when the reference does not
// load or does not end at a point.
bool prepareReferenceCases(const std::string& casesPath, const std::string& shownName,
                           const ReferenceLines& lines, int64_t limit, std::vector<TestCase>& cases,
                           std::unique_ptr<Machine>& reference, std::string& error);

// Grades the programs on every case: the ordinary ones by gradePrograms, the
// search cases by compare against the reference within the case's limit,
// else `limit` (a search case of a program that does not load is an error
// like any other case). A failed search case has a Differs problem with the
// shrunk counterexample, then what differs there: the registers (expected the
// reference's values), or how the program runs where it does not end. False
// when memory ran out.
bool gradeWithReference(const std::vector<Submission>& submissions,
                        const std::vector<TestCase>& cases, const ReferenceLines& lines,
                        const Machine* reference, int64_t limit, unsigned jobs,
                        std::vector<ProgramResult>& programs);

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lab/analysis/Grading.h"

// Which files of a course's folders are its students' submissions: one program
// a student, whose it is (by a roster, or by what the platforms' folder names
// give), and every file left out, with why.

// How the files are told apart.
struct SubmissionRules {
  // A program's extensions, lower case with their dot; a file's matches in
  // any letter case ("Naloga.TXT").
  std::vector<std::string> extensions = {".txt", ".sbn"};
  // Where a student has more than one program, each rule in turn keeps those
  // it takes, while more than one is left: a glob on the file's name (`*`,
  // `?`, letter case ignored) keeps those that match, if any does; "newest"
  // the one changed last; "best" grades all that are left and keeps the one
  // with the most points (then passed cases; of equal ones the first by
  // path), the rules after it unused.
  std::vector<std::string> pick;
  // When set, the id is the first group this ECMAScript expression finds in a
  // folder's or file's name, and the name the second, if it has one; else the
  // platforms' layouts of idFromName.
  std::string idPattern;
  // A folder is one student's (as a grading platform hands in one), not a
  // course's folder of students.
  bool oneStudent = false;
};

// "(.txt, .sbn)" for the messages.
std::string extensionList(const SubmissionRules& rules);

// Whether the pattern is one that idPattern takes; false with the reason.
bool validIdPattern(const std::string& pattern, std::string& error);

// One student of a roster: the CSV's columns id, name and an optional folder.
struct RosterEntry {
  std::string id, name, folder;
};

// Reads a roster: CSV (quotes as RFC 4180 has them, a leading byte-order mark
// and CR LF taken as a spreadsheet writes them), one student a row, an
// optional header row starting with "id". False, with one message naming the
// file and line, for a row with no id or name, a repeated id or an unclosed
// quote.
bool readRoster(std::string_view text, const std::string& fileName,
                std::vector<RosterEntry>& roster, std::string& error);

// The id and name a platform's folder name gives: "Ana Novak_1234_
// assignsubmission_file_" (and a file so named) is 1234, "Ana Novak";
// "novakana_1234_5678_naloga.txt" is 1234, "novakana"; a folder "Novak, Ana"
// no id, "Ana Novak"; any other name no id and itself. With pattern, as
// SubmissionRules::idPattern says.
struct FolderId {
  std::string id, name;
};
FolderId idFromName(const std::string& entryName, const std::string& pattern, bool folder);

// Where a student's one program was found, for what grading may yet show of
// it (see settleCourse).
struct FoundIn {
  bool inFolder = false;        // found in a folder, not named on the command line
  bool besideStudents = false;  // a file of the course folder itself, with no id
  std::string entry;            // the student's folder (or that file)
  size_t bestOf = 0;            // above 0: one of the programs "best" chooses from, by group
};

// The course: a row for every student, then what belongs to nobody.
struct Course {
  std::vector<Submission> students;  // in a roster's order, else by path
  std::vector<FoundIn> found;        // one for each student
  std::vector<LeftOut> leftOut;      // files that are no student's
};

// Whether some line of the source is an sbn instruction as the parser reads
// it, right or wrong in its operands: a line that loads, or whose fault lies
// past its mnemonic. A README's prose has none.
bool hasInstruction(std::string_view bytes);

// After grading: a student's only program found in a folder that did not load
// and in which no line is an sbn instruction was no program. The student then
// has none ("ni oddaje", the file left out with why), or, for a file beside
// the students' folders, the file is nobody's and its row goes. Only the
// programs that did not load are read again. Of a student's programs that
// "best" chooses from, the best stays and the others are left out.
void settleCourse(Course& course, std::vector<ProgramResult>& programs);

// Collects the course from the arguments: a file is one student's program as
// it is; in a folder each file and each subfolder (with every file below it)
// is one student's, and ones that give the same id are one student's
// (oneStudent: the whole folder is one student's). Names starting with '.' are
// passed over. Where a student has several programs, those in which no line
// is an sbn instruction (a README.txt) are left out (for one alone, see
// settleCourse), then the pick rules apply; if more than one stays, the student gets none and the reason names
// them, and so does a message. With a roster, its students are the rows (one
// with no program: "ni oddaje") and folders of no student on it are left out.
// False, with the messages (one a line) written to err, for a folder that
// cannot be read, or has no program when there is no roster, or a student
// whose program cannot be told; the rest is collected all the same.
bool collectCourse(const std::vector<std::string>& args, const SubmissionRules& rules,
                   const std::vector<RosterEntry>* roster, Course& course, std::string& err);

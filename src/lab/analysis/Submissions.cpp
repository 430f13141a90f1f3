/*
 * Turns course folders and files named on the command line into submissions to grade, then trims
 * the graded rows. collectCourse gathers entries, merges those with the same id, matches them to a
 * roster if there is one, and has pickProgram narrow several programs to one. It fills
 * course.students and course.found in step, so one index means the same submission in both.
 * settleCourse runs after grading, on results in that same order: it keeps the best row of each
 * group and sorts out files that hold no instruction. A file that is passed over goes to a leftOut
 * list, of its student or of the course, with the reason.
 */
#include "lab/analysis/Submissions.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>

#include "lab/common/loading.h"
#include "lab/common/terminalText.h"
#include "lab/common/words.h"
#include "parse/parseProgram.h"

namespace fs = std::filesystem;

namespace {

// Shared by pickProgram, before grading, and settleCourse, after it, so a file gets the same
// reason whichever of them rules it out.
const char* const NO_INSTRUCTION = "ni program: nobena vrstica ni ukaz sbn";

// Changes A to Z only, whatever the locale; the bytes of a multibyte UTF-8 letter pass through
// unchanged.
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

// ".txt, .sbn"
std::string extensionWords(const SubmissionRules& rules) {
  std::string s;
  for (const std::string& e : rules.extensions) s += (s.empty() ? "" : ", ") + e;
  return s;
}

bool hasProgramExtension(const fs::path& p, const SubmissionRules& rules) {
  std::string ext = lowered(p.extension().string());
  return std::find(rules.extensions.begin(), rules.extensions.end(), ext) != rules.extensions.end();
}

// `*` any run of characters, `?` one byte, every other byte itself in any
// letter case.
bool globMatches(std::string_view glob, std::string_view name) {
  // Remembers only the last `*`: starG is its place, starN where the name's text after it is being
  // tried. On a mismatch that star takes one more byte. With "*ab" on "aab", 'a' matches, 'b'
  // fails against the second 'a', so the try restarts at byte 1 and succeeds.
  size_t g = 0, n = 0, starG = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    // Tested before the plain comparison, or a `*` in the name itself would use up the pattern's
    // star as an ordinary byte.
    if (g < glob.size() && glob[g] == '*') {
      starG = g++;
      starN = n;
    } else if (g < glob.size() && (glob[g] == '?' || lower(glob[g]) == lower(name[n]))) {
      ++g;
      ++n;
    } else if (starG != std::string_view::npos) {
      g = starG + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (g < glob.size() && glob[g] == '*') ++g;
  // Stars at the end may match nothing; anything else left of the pattern means the name was too
  // short, as with "a?" on "a".
  return g == glob.size();
}

// The file's bytes, as a load reads them; false when it cannot be read.
bool readBytes(const std::string& path, std::string& bytes) {
  std::string message;
  return readSource(path, bytes, message);
}

// A program file of a student, read where the rules needed its text.
struct Candidate {
  std::string path;
  // Without a value until pickProgram reads the file, and again if that read fails; a file that
  // was read but is empty holds an empty string instead.
  std::optional<std::string> bytes;
};

// One folder or file of a course folder, or a file named on the command line.
struct Entry {
  std::string path;      // as the report names it
  std::string name;      // its own name, without the folder
  bool asGiven = false;  // named on the command line: its file is taken as it is
  bool isFolder = false;
  // Set by pickProgram when it reaches the rule "best" with two or more programs left; submission
  // then makes a row of each.
  bool best = false;                // "best" is to choose among the programs left
  // collectCourse can call pickProgram twice on one entry; this keeps the second call from reading
  // the files and applying the rules again.
  bool picked = false;              // the rules have been applied
  std::vector<Candidate> programs;  // sorted by path
  std::vector<LeftOut> leftOut;
  FolderId id;
};

// Normalised for matching a roster's name: lower case, one blank between words.
std::string nameKey(std::string_view s) {
  // Blanks at the start are dropped because out is still empty, a run of them adds one, and one
  // left at the end is popped: " Ana \t NOVAK " gives "ana novak".
  std::string out;
  for (char c : s) {
    if (c == ' ' || c == '\t') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += lower(c);
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Decides by the extension alone; what the file holds is looked at only in pickProgram or after
// grading.
void addFile(Entry& e, const fs::path& p, const SubmissionRules& rules) {
  if (hasProgramExtension(p, rules))
    e.programs.push_back({p.string(), std::nullopt});
  else
    e.leftOut.push_back({p.string(), "ni program: koncnica ni ena od " + extensionWords(rules)});
}

// Every file below a folder, names starting with '.' passed over. False when
// it cannot be read.
bool addFolder(Entry& e, const std::string& folder, const SubmissionRules& rules) {
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!name.empty() && name[0] == '.') {
      // Keeps the iterator from descending at its next step, so a folder such as ".git" is passed
      // over with all it holds, not just by its own name.
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_directory(ec)) addFile(e, it->path(), rules);
  }
  return !ec;
}

std::string joinedNames(const std::vector<Candidate>& programs) {
  std::string s;
  for (const Candidate& c : programs) s += (s.empty() ? "" : ", ") + c.path;
  return s;
}

// Narrows a student's programs to one where the rules can; the others go to
// leftOut with why.
void pickProgram(Entry& e, const SubmissionRules& rules) {
  // A lone program returns before any read, so its bytes stay without a value; submission takes
  // that as the sign that settleCourse still has to check it for an instruction.
  if (e.picked || e.asGiven || e.programs.size() < 2) return;
  e.picked = true;
  // The directory order is unspecified. Sorting fixes the order in reports and also settles ties
  // under "best", where the earlier row stays.
  std::sort(e.programs.begin(), e.programs.end(),
            [](const Candidate& a, const Candidate& b) { return a.path < b.path; });
  // Splits the programs by taken, keeping their order. Callers make sure that something will be
  // kept, so a rule narrows the list but does not empty it.
  auto keep = [&](auto taken, const std::string& why) {
    std::vector<Candidate> kept;
    for (Candidate& c : e.programs)
      if (taken(c))
        kept.push_back(std::move(c));
      else
        e.leftOut.push_back({c.path, why});
    e.programs = std::move(kept);
  };
  for (Candidate& c : e.programs) {
    c.bytes.emplace();
    if (!readBytes(c.path, *c.bytes)) c.bytes.reset();
  }
  // A file that cannot be read stays: its load says so.
  auto isProgram = [](const Candidate& c) { return !c.bytes || hasInstruction(*c.bytes); };
  // If none of them holds an instruction, all stay, and the rules below choose among them as
  // usual.
  if (std::any_of(e.programs.begin(), e.programs.end(), isProgram)) keep(isProgram, NO_INSTRUCTION);
  // Rules apply in the order given, each to what the one before left. "best" ends the loop, since
  // the choice then waits for the grades and later rules have no say.
  for (const std::string& rule : rules.pick) {
    if (e.programs.size() < 2) break;
    if (rule == "best") {
      e.best = true;
      break;
    }
    if (rule == "newest") {
      std::error_code ec;
      // A file whose time cannot be read yields this same minimum, so it loses to one whose time
      // can be read.
      fs::file_time_type newest = fs::file_time_type::min();
      for (const Candidate& c : e.programs)
        newest = std::max(newest, fs::last_write_time(c.path, ec));
      // Files with the same newest time all stay, for the next rule to tell apart.
      keep([&](const Candidate& c) { return fs::last_write_time(c.path, ec) == newest; },
           "ni najnovejsi (--pick newest)");
      continue;
    }
    // The pattern sees the file name without its folders. One that matches no program is skipped:
    // "main*" narrows main.txt and test.txt to the first, "x*" leaves both.
    auto matches = [&](const Candidate& c) {
      return globMatches(rule, fs::path(c.path).filename().string());
    };
    if (std::any_of(e.programs.begin(), e.programs.end(), matches))
      keep(matches, "ne ustreza --pick " + rule);
  }
}

// Which roster row an entry is, or -1.
long matchRoster(const Entry& e, const std::vector<RosterEntry>& roster) {
  // Each kind of match goes through the whole roster before the next is tried, so a folder named
  // in the last row beats an id in the first. The order is folder, id from the name, the entry's
  // name as an id, then the student's name.
  auto find = [&](auto is) -> long {
    for (size_t i = 0; i < roster.size(); ++i)
      if (is(roster[i])) return static_cast<long>(i);
    return -1;
  };
  long i = find([&](const RosterEntry& r) { return !r.folder.empty() && r.folder == e.name; });
  if (i < 0 && !e.id.id.empty()) i = find([&](const RosterEntry& r) { return r.id == e.id.id; });
  // Lets a plain "123.txt" or a folder "123" match id 123 though its name gives no id by itself.
  std::string stem = fs::path(e.name).stem().string();
  if (i < 0) i = find([&](const RosterEntry& r) { return r.id == e.name || r.id == stem; });
  std::string key = nameKey(e.id.name);
  if (i < 0 && !key.empty()) i = find([&](const RosterEntry& r) { return nameKey(r.name) == key; });
  return i;
}

}  // namespace

// Parses past errors into a scratch machine. An entry in log.spans is enough for yes; failing
// that, the kind of error decides. The four label and not-sbn faults also arise from ordinary
// text, so they prove nothing, while another fault counts as an attempt at an instruction and
// keeps a mistyped program from passing for notes.
bool hasInstruction(std::string_view bytes) {
  if (startsWithBom(bytes)) bytes.remove_prefix(3);
  auto machine = std::make_unique<Machine>();
  ParseLog log;
  log.keepGoing = true;
  parseProgramBytes(*machine, bytes, nullptr, &log);
  if (!log.spans.empty()) return true;
  return std::any_of(log.errors.begin(), log.errors.end(), [](const ParseError& e) {
    switch (e.fault) {
      case ParseFault::LABEL_TOO_LONG:
      case ParseFault::BAD_LABEL:
      case ParseFault::DUPLICATE_LABEL:
      case ParseFault::NOT_SBN:
        return false;
      default:
        return true;
    }
  });
}

// programs, course.students and course.found must have the same length and order on entry. They
// are shortened together at the end, so they still match on return.
void settleCourse(Course& course, std::vector<ProgramResult>& programs) {
  // Which row of each group "best" keeps.
  std::map<size_t, size_t> bestRow;
  for (size_t i = 0; i < programs.size(); ++i) {
    // Group 0 means the row takes no part in "best"; real groups count from 1.
    size_t group = course.found[i].bestOf;
    if (group == 0) continue;
    // emplace leaves an existing entry alone, so the group's first row stands until a later one
    // has more points, or equal points and more passed. Of rows with 8 points and 3, 5 and 5
    // passed, the second is kept.
    auto [at, added] = bestRow.emplace(group, i);
    const ProgramResult& p = programs[i];
    const ProgramResult& q = programs[at->second];
    if (!added && (p.points > q.points || (p.points == q.points && p.passed > q.passed)))
      at->second = i;
  }
  for (size_t i = 0; i < programs.size(); ++i) {
    size_t group = course.found[i].bestOf;
    if (group == 0 || bestRow[group] == i) continue;
    ProgramResult& best = programs[bestRow[group]];
    best.leftOut.push_back({programs[i].path, "ni najboljsi (--pick best)"});
    // The student's own files left out, which the group's first row holds.
    if (i == 0 || course.found[i - 1].bestOf != group)
      for (LeftOut& l : programs[i].leftOut) best.leftOut.push_back(std::move(l));
  }
  size_t kept = 0;
  for (size_t i = 0; i < programs.size(); ++i) {
    ProgramResult& p = programs[i];
    const FoundIn& found = course.found[i];
    if (found.bestOf != 0 && bestRow[found.bestOf] != i) continue;
    std::string bytes;
    // The tests on the result come first, so only files from a folder that were readable but did
    // not load are read again here.
    bool noProgram = found.inFolder && p.submitted && !p.loaded && !p.unreadable &&
                     readBytes(p.path, bytes) && !hasInstruction(bytes);
    // A loose file that names no student is the course's own, so its whole row goes, not just its
    // path.
    if (noProgram && found.besideStudents) {
      course.leftOut.push_back({p.path, NO_INSTRUCTION});
      continue;
    }
    if (noProgram) {
      // Recorded before p.path is overwritten with the entry's path on the next line.
      p.leftOut.push_back({p.path, NO_INSTRUCTION});
      p.path = found.entry;
      p.submitted = false;
      p.error = "ni oddaje";
      CaseProblem missing;
      missing.kind = CaseProblem::Kind::Missing;
      // Replaces what the failed load left in each case, so the cases too say missing, in
      // agreement with the row.
      for (CaseResult& r : p.cases) r.problems = {missing};
    }
    // kept never passes i, so a move does not overwrite a row still to be looked at; the test
    // avoids moving a row onto itself. bestRow holds the original indices and is therefore
    // compared with i, not kept.
    if (kept != i) {
      programs[kept] = std::move(p);
      course.students[kept] = std::move(course.students[i]);
      course.found[kept] = course.found[i];
    }
    ++kept;
  }
  programs.resize(kept);
  course.students.resize(kept);
  course.found.resize(kept);
  // By path, whatever order the folders listed them in.
  auto byPath = [](const LeftOut& a, const LeftOut& b) { return a.path < b.path; };
  for (ProgramResult& p : programs) std::stable_sort(p.leftOut.begin(), p.leftOut.end(), byPath);
  std::stable_sort(course.leftOut.begin(), course.leftOut.end(), byPath);
}

std::string extensionList(const SubmissionRules& rules) {
  return "(" + extensionWords(rules) + ")";
}

// idFromName compiles the pattern without a catch and reads group 1, so a pattern has to pass here
// first. Only capturing groups count: "([0-9]+)" passes, "[0-9]+" and "(?:[0-9]+)" do not.
bool validIdPattern(const std::string& pattern, std::string& error) {
  try {
    std::regex re(pattern, std::regex::ECMAScript);
    if (re.mark_count() == 0) {
      error = "v izrazu ni skupine z oklepaji, ki bi dala id";
      return false;
    }
    return true;
  } catch (const std::regex_error&) {
    error = "izraz ni veljaven";
    return false;
  }
}

// Reads comma-separated records of id, name and an optional folder. On failure error names the
// line, and roster holds the rows read before it.
bool readRoster(std::string_view text, const std::string& fileName,
                std::vector<RosterEntry>& roster, std::string& error) {
  if (startsWithBom(text)) text.remove_prefix(3);
  roster.clear();
  size_t at = 0;
  int64_t line = 0;
  while (at < text.size()) {
    ++line;
    // A quoted field may run over several lines; errors name the line where the record began.
    int64_t startLine = line;
    std::vector<std::string> fields(1);
    // any tells a blank line, which is skipped, from a record with something in it. Even a lone
    // pair of quotes sets it, and is then refused for lacking an id.
    bool quoted = false, any = false;
    for (; at < text.size(); ++at) {
      char c = text[at];
      if (quoted) {
        // A doubled quote inside quotes stands for one, and the extra ++at steps over the second,
        // which would otherwise close the field.
        if (c == '"' && at + 1 < text.size() && text[at + 1] == '"') {
          fields.back() += '"';
          ++at;
        } else if (c == '"') {
          quoted = false;
        } else {
          if (c == '\n') ++line;
          fields.back() += c;
        }
      } else if (c == '"') {
        quoted = any = true;
      } else if (c == ',') {
        fields.emplace_back();
        any = true;
      } else if (c == '\n') {
        // break skips the loop's own ++at; without this step the outer loop would meet the same
        // newline for ever.
        ++at;
        break;
      } else if (c != '\r') {
        fields.back() += c;
        any = true;
      }
    }
    if (quoted) {
      error = fileName + ":" + std::to_string(startLine) + ": narekovaj ni zaprt.";
      return false;
    }
    if (!any) continue;
    for (std::string& f : fields) {
      while (!f.empty() && (f.back() == ' ' || f.back() == '\t')) f.pop_back();
      f.erase(0, std::min(f.find_first_not_of(" \t"), f.size()));
    }
    // A heading is recognised only on the first line and only by its first field, in any letter
    // case: "ID,Ime" is skipped.
    if (roster.empty() && startLine == 1 && lowered(fields[0]) == "id") continue;
    RosterEntry r;
    r.id = fields[0];
    if (fields.size() > 1) r.name = fields[1];
    if (fields.size() > 2) r.folder = fields[2];
    if (r.id.empty() || r.name.empty()) {
      error = fileName + ":" + std::to_string(startLine) +
              ": vrstica potrebuje id in ime (id,ime[,mapa]).";
      return false;
    }
    // matchRoster returns the first row that fits, so a second row with the same id could not be
    // reached by it.
    for (const RosterEntry& o : roster)
      if (o.id == r.id) {
        error =
            fileName + ":" + std::to_string(startLine) + ": id \"" + r.id + "\" je ze na seznamu.";
        return false;
      }
    roster.push_back(std::move(r));
  }
  return true;
}

// Gives the id and the student's name. An empty id means the name gave none, and such an entry is
// not merged with others. A pattern replaces the built-in forms altogether: if it does not match,
// they are not tried.
FolderId idFromName(const std::string& entryName, const std::string& pattern, bool folder) {
  std::smatch m;
  if (!pattern.empty()) {
    std::regex re(pattern, std::regex::ECMAScript);
    // The match may lie anywhere in the name. Group 2 is the student's name if it took part:
    // "([0-9]+)-(.+)" on "123-ana" gives 123 and "ana"; without it the whole entry name serves.
    if (std::regex_search(entryName, m, re))
      return {m[1].str(), m.size() > 2 && m[2].matched ? m[2].str() : entryName};
    return {"", entryName};
  }
  static const std::regex moodle("^(.+)_([0-9]+)_assignsubmission_[a-z]+_");
  static const std::regex canvas("^([a-z]+)_(?:late_)?([0-9]+)_[0-9]+_");
  static const std::regex lastFirst("^([^,]+),[ \t]*([^,]+)$");
  // Both forms hold the name in group 1 and the id in group 2, hence the swap:
  // "ana_late_4711_88_main.txt" gives 4711 and "ana".
  if (std::regex_search(entryName, m, moodle) || std::regex_search(entryName, m, canvas))
    return {m[2].str(), m[1].str()};
  // For folders only: "Novak, Ana" becomes "Ana Novak", still without an id.
  if (folder && std::regex_match(entryName, m, lastFirst))
    return {"", m[2].str() + " " + m[1].str()};
  return {"", entryName};
}

// An argument that fails adds its message to err and makes the result false, but the remaining
// ones are still collected.
bool collectCourse(const std::vector<std::string>& args, const SubmissionRules& rules,
                   const std::vector<RosterEntry>* roster, Course& course, std::string& err) {
  bool ok = true;
  std::vector<Entry> entries;
  for (const std::string& arg : args) {
    std::error_code ec;
    // Whatever is not a folder, even a path that does not exist, is taken as a program file
    // without a look at its extension.
    if (!fs::is_directory(arg, ec)) {
      Entry e;
      e.path = arg;
      e.name = fs::path(arg).filename().string();
      e.asGiven = true;
      e.programs.push_back({arg, std::nullopt});
      entries.push_back(std::move(e));
      continue;
    }
    std::vector<Entry> found;
    if (rules.oneStudent) {
      Entry e;
      e.path = arg;
      e.name = fs::path(arg).filename().string();
      e.isFolder = true;
      if (!addFolder(e, arg, rules)) ec = std::make_error_code(std::errc::io_error);
      found.push_back(std::move(e));
    } else {
      fs::directory_iterator it(arg, ec), end;
      for (; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        Entry e;
        e.path = it->path().string();
        e.name = name;
        if (it->is_directory(ec)) {
          e.isFolder = true;
          if (!addFolder(e, e.path, rules)) ec = std::make_error_code(std::errc::io_error);
        } else {
          addFile(e, it->path(), rules);
          // A file beside the students' that is no program and names no
          // student (notes, a cases file) is the course's.
          if (e.programs.empty() && idFromName(name, rules.idPattern, false).id.empty()) {
            course.leftOut.push_back(std::move(e.leftOut.front()));
            continue;
          }
        }
        // A file with another extension whose name does give an id stays as an entry without
        // programs, so that student still gets a row, with the reason in leftOut.
        found.push_back(std::move(e));
      }
    }
    if (ec) {
      err += "Ne morem brati mape \"" + terminalText(arg) + "\".\n";
      ok = false;
      continue;
    }
    // Also true of a folder where nothing was found. With a roster that is no error, since each
    // student on it then gets a row saying so.
    bool none =
        std::all_of(found.begin(), found.end(), [](const Entry& e) { return e.programs.empty(); });
    if (none && roster == nullptr) {
      err += "V mapi \"" + terminalText(arg) + "\" ni programov " + extensionList(rules) + ".\n";
      ok = false;
      if (rules.oneStudent)
        for (Entry& e : found)
          course.leftOut.insert(course.leftOut.end(), e.leftOut.begin(), e.leftOut.end());
      continue;
    }
    // Sorted within one argument only, so the arguments keep the order they were given in.
    std::sort(found.begin(), found.end(),
              [](const Entry& a, const Entry& b) { return a.path < b.path; });
    for (Entry& e : found) entries.push_back(std::move(e));
  }

  // The ids: entries that give the same one are one student's.
  std::vector<Entry> students;
  // Holds indices into students, which stay valid while that vector grows.
  std::map<std::string, size_t> byId;
  for (Entry& e : entries) {
    e.id = idFromName(e.name, rules.idPattern, e.isFolder);
    // Files named on the command line stay separate even when their names give the same id.
    if (e.asGiven || e.id.id.empty()) {
      students.push_back(std::move(e));
      continue;
    }
    auto [it, added] = byId.emplace(e.id.id, students.size());
    if (added) {
      students.push_back(std::move(e));
      continue;
    }
    // The first entry keeps its path and name and takes over the other's files. So
    // "ana_12_1_a.txt" and "ana_12_2_b.txt" become one student with two programs, for pickProgram
    // to narrow.
    Entry& to = students[it->second];
    for (Candidate& c : e.programs) to.programs.push_back(std::move(c));
    for (LeftOut& l : e.leftOut) to.leftOut.push_back(std::move(l));
  }

  size_t bestGroups = 0;
  // Adds as many elements to course.found as to course.students, which keeps the two in step.
  auto submission = [&](Entry& e, const RosterEntry* r) {
    pickProgram(e, rules);
    Submission s;
    s.id = r != nullptr ? r->id : e.id.id;
    s.student = r != nullptr ? r->name : e.id.name;
    // A name that gives no student's is one only as a course folder's entry:
    // a file named on the command line is nobody's in particular.
    if (r == nullptr && e.id.id.empty() && e.id.name == e.name)
      s.student = e.asGiven ? "" : e.isFolder ? e.name : fs::path(e.name).stem().string();
    // Taken only after pickProgram, which adds the programs it rejects to this list.
    s.leftOut = std::move(e.leftOut);
    FoundIn found;
    found.entry = e.path;
    if (e.programs.size() > 1 && e.best) {
      // Each is graded; settleCourse keeps the best.
      ++bestGroups;
      for (Candidate& c : e.programs) {
        Submission one = s;
        one.name = c.path;
        one.source = std::move(c.bytes);
        // Only the group's first row carries the student's leftOut. settleCourse relies on this,
        // and on the rows of a group being adjacent, when it hands the list to the best row.
        if (&c != &e.programs.front()) one.leftOut.clear();
        course.students.push_back(std::move(one));
        course.found.push_back({false, false, e.path, bestGroups});
      }
      return;
    }
    if (e.programs.size() == 1) {
      s.name = e.programs[0].path;
      // Read already where the rules had to tell programs apart, and then
      // known to be one.
      found.inFolder = !e.asGiven && !e.programs[0].bytes;
      // settleCourse looks at this only where inFolder holds.
      found.besideStudents = !e.isFolder && r == nullptr && e.id.id.empty();
      s.source = std::move(e.programs[0].bytes);
    } else {
      // Without exactly one program the row stays, named after the entry. None is an ordinary
      // missing submission; several that no rule could narrow also make the whole call fail.
      s.name = e.path;
      if (e.programs.empty()) {
        s.missing = "ni oddaje";
      } else {
        s.missing =
            "ni oddaje: vec programov (" + joinedNames(e.programs) + "), izberi enega z --pick";
        err += terminalText(e.path) + ": vec programov (" + terminalText(joinedNames(e.programs)) +
               "), izberi enega z --pick.\n";
        ok = false;
      }
    }
    course.students.push_back(std::move(s));
    course.found.push_back(found);
  };

  if (roster == nullptr) {
    for (Entry& e : students) {
      if (rules.oneStudent && !e.asGiven) {
        // The platform's own form says what is wrong with none or several.
        pickProgram(e, rules);
        if (e.programs.size() > 1 && !e.best) {
          // Each program left becomes a row of its own, outside any group, so settleCourse does
          // not choose among them.
          std::vector<Candidate> all = e.programs;
          for (Candidate& c : all) {
            Submission s;
            s.name = c.path;
            s.source = std::move(c.bytes);
            course.students.push_back(std::move(s));
            course.found.emplace_back();
          }
          course.leftOut.insert(course.leftOut.end(), e.leftOut.begin(), e.leftOut.end());
          continue;
        }
        if (e.programs.empty()) {
          course.leftOut.insert(course.leftOut.end(), e.leftOut.begin(), e.leftOut.end());
          continue;
        }
      }
      submission(e, nullptr);
    }
    return ok;
  }

  // For each roster row, the index of its entry in students, or -1. The first entry to match takes
  // the row; later ones are reported as the course's leftovers.
  std::vector<long> owner(roster->size(), -1);
  for (size_t i = 0; i < students.size(); ++i) {
    long r = matchRoster(students[i], *roster);
    if (r >= 0 && owner[static_cast<size_t>(r)] < 0) {
      owner[static_cast<size_t>(r)] = static_cast<long>(i);
      continue;
    }
    Entry& e = students[i];
    course.leftOut.push_back(
        {e.path, r >= 0
                     ? "id ali ime je ze pri drugi mapi (" +
                           students[static_cast<size_t>(owner[static_cast<size_t>(r)])].path + ")"
                     : std::string("ni na seznamu studentov")});
  }
  // Rows come out in roster order, whatever order the folders had, and a student without an entry
  // still gets one.
  for (size_t r = 0; r < roster->size(); ++r) {
    if (owner[r] >= 0) {
      submission(students[static_cast<size_t>(owner[r])], &(*roster)[r]);
      continue;
    }
    Submission s;
    s.id = (*roster)[r].id;
    s.student = (*roster)[r].name;
    s.missing = "ni oddaje";
    course.students.push_back(std::move(s));
    course.found.emplace_back();
  }
  return ok;
}

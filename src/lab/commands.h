#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "lab/analysis/RunChart.h"
#include "lab/common/registerLists.h"
#include "machine/limits.h"

// The subcommands of plavec-lab. Each returns the process exit status and
// writes its results to standard output, its errors to standard error.

struct RunOptions {
  std::string program;
  std::optional<std::string> initList;
  int64_t limit = MAX_STEPS;
  bool json = false;
};
int runCommand(const RunOptions& options);

struct TestOptions {
  std::string cases;
  std::vector<std::string> programs;  // files, folders, "-": a list of paths on standard input
  int64_t limit = MAX_STEPS;
  int jobs = 0;  // 0: one per core
  bool json = false, csv = false, tap = false, markdown = false, summary = false;
  bool student = false;    // hidden cases without their expected values
  std::string junit;       // empty: no JUnit report; "-": standard output
  std::string gradescope;  // empty: no results.json; "-": standard output
  std::string hiddenVisibility = "after_published";
  bool stats = false;       // each case's statistics for the class
  std::string leaderboard;  // empty, "steps" or "size"
  // Which files are the students' submissions, and whose (see Submissions.h).
  std::string roster;                  // empty: none
  std::vector<std::string> pick;       // globs or "newest", in order
  std::vector<std::string> extensions;  // empty: .txt, .sbn
  std::string idPattern;
  std::string gradebook;  // empty: none; "-": standard output
  std::string classCsv;   // empty: none; "-": standard output
};
int testCommand(const TestOptions& options);

struct Submission;
// The JSON that `plavec-lab test --json` prints, for a cases file's text and
// programs that may be given as text (graded on the calling thread alone).
// False, with the message in error, for a bad or empty cases text or when
// memory ran out.
bool testJson(const std::string& casesText, const std::vector<Submission>& programs,
              int64_t limit, std::string& json, std::string& error);

struct CheckOptions {
  std::string program;
  bool json = false;
  bool verbose = false;  // also the notes that most correct programs get
};
int checkCommand(const CheckOptions& options);

struct DebugOptions {
  std::string program;
  std::optional<std::string> initList, printList;
};
int debugCommand(const DebugOptions& options);

// plavec-lab dap: the debugger behind the Debug Adapter Protocol on standard
// input and output, until the client disconnects or the input ends.
int dapCommand();

// For fuzzing, which must not open files it invents nor wait for long runs:
// every launch loads fixedProgram whatever it names, and no run goes past
// maxLimit steps.
struct DapServerOptions {
  const char* fixedProgram = nullptr;
  int64_t maxLimit = MAX_STEPS;
};
// The debug adapter over any two streams.
int serveDebugAdapter(std::FILE* in, std::FILE* out, const DapServerOptions& options);

// plavec-lab lsp: the language server on standard input and output, until
// exit; status 0 after shutdown, 1 without.
int lspCommand();
// The language server over any two streams; with waitForInput it returns
// only once the input has ended (for fuzzing, whose input always does).
int serveLanguageServer(std::FILE* in, std::FILE* out, bool waitForInput);

struct CompareOptions {
  std::string program, reference;
  std::optional<std::string> initList;
  std::string inputs;                  // the input box, "r1=-10..10,r2=*"
  std::optional<std::string> outputs;  // none: every register the reference writes
  int64_t limit = MAX_STEPS;
  std::string by = "auto";  // auto, exhaustive, random, proof
  int64_t budget = 100000000;
  int64_t samples = 1000000;
  std::optional<int64_t> seed;  // none: one drawn and reported
  int jobs = 0;                 // 0: one per core
  std::optional<int> depth;     // of a proof; none: 200, or the limit where it is lower
  int proofSeconds = 60;        // the solver's time for a proof
  bool json = false;
};
// plavec-lab compare: the smallest input on which a program and a reference
// differ, searched for in a box of inputs; 0 when none was found, 1 for a
// difference, 2 for trouble.
int compareCommand(const CompareOptions& options);

struct ReportOptions {
  std::string program;
  std::optional<std::string> initList, printList;
  std::optional<std::string> output;  // none: standard output
  int64_t limit = MAX_STEPS;
  std::string commandLine;  // as a shell would take it, for the page's header
};
int reportCommand(const ReportOptions& options);

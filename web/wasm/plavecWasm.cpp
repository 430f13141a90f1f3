// The WebAssembly module's entry: the simulator's run and plavec-lab's
// subcommands, called as the command line calls them, on files in the
// module's memory file system. web/plavec.mjs writes the inputs as files
// under /plavec/io/ (the program under its own name in the working folder),
// calls one of these functions and reads what it wrote to standard output and
// standard error from /plavec/io/stdout and /plavec/io/stderr. So every result
// is the tools' own bytes, by construction.
//
// Nothing here may leave the module unusable: a C++ exception stops at these
// functions and becomes a message and an exit status, as in the tools' mains.
// The build has no threads (pages opened from disk have no shared memory), so
// grading runs its cases on the calling thread.
#include <emscripten/emscripten.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "lab/debugger/DebugConsole.h"
#include "lab/commands.h"
#include "lab/common/exitCodes.h"
#include "lab/common/registerLists.h"
#include "lab/common/loading.h"
#include "lab/common/places.h"
#include "lab/common/words.h"
#include "lab/slicedRun.h"
#include "lab/formats/JsonWriter.h"
#include "lab/formats/reportCharts.h"
#include "machine/runSteps.h"
#include "run/TraceWriter.h"
#include "run/runSimulation.h"

namespace {

constexpr const char* IO_DIR = "/plavec/io/";
constexpr int64_t CHECKPOINT_EVERY = 1024;  // steps between a trace session's saved states

std::string ioPath(const char* name) {
  return std::string(IO_DIR) + name;
}

// The input file's bytes, or nullopt when the caller wrote none (an absent list).
std::optional<std::string> readInput(const char* name) {
  std::FILE* f = std::fopen(ioPath(name).c_str(), "rb");
  if (f == nullptr) return std::nullopt;
  std::string text;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  return text;
}

std::string inputText(const char* name) {
  return readInput(name).value_or(std::string());
}

// A list as the simulator takes one from a caller that is not a command line:
// all of its bytes, a NUL among them.
std::optional<std::string_view> bytesOf(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  return std::string_view(*s);
}

// Standard output and standard error go to /plavec/io/stdout and
// /plavec/io/stderr, emptied, for as long as it lives.
struct Captured {
  int savedOut, savedErr;

  Captured() {
    std::fflush(stdout);
    std::fflush(stderr);
    savedOut = dup(STDOUT_FILENO);
    savedErr = dup(STDERR_FILENO);
    redirect(STDOUT_FILENO, "stdout");
    redirect(STDERR_FILENO, "stderr");
  }
  ~Captured() {
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut, STDOUT_FILENO);
    dup2(savedErr, STDERR_FILENO);
    close(savedOut);
    close(savedErr);
    std::clearerr(stdout);
    std::clearerr(stderr);
  }
  Captured(const Captured&) = delete;
  Captured& operator=(const Captured&) = delete;

  static void redirect(int fd, const char* name) {
    int file = open(ioPath(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (file < 0) return;
    dup2(file, fd);
    close(file);
  }
};

// Runs a command as the tools' mains do: out of memory is their message and
// exit status, and a lost output is reported. Any other exception, which the
// tools would die of, is a message too.
template <typename Command>
int guarded(int troubleStatus, Command&& command) {
  int status = troubleStatus;
  try {
    status = command();
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fputs("Premalo pomnilnika.\n", stderr);
    return troubleStatus;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "Notranja napaka: %s\n", e.what());
    return troubleStatus;
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("Napaka pri pisanju izpisa.\n", stderr);
    return troubleStatus;
  }
  return status;
}

int64_t limitOf(double limit) {
  return limit < 0 ? MAX_STEPS : static_cast<int64_t>(limit);
}

// The trace of one run, rendered on demand: the run is made once, keeping
// the state every CHECKPOINT_EVERY steps; a range of lines is rendered from
// the nearest saved state before it. Its lines go to standard output, which
// each call captures anew.
struct TraceSession {
  Machine machine;
  bool showReg[MAX_REG + 1] = {};
  bool loaded = false, ended = false;
  int64_t steps = 0;
  std::vector<MachineState> checkpoints;  // state after k * CHECKPOINT_EVERY steps
  std::unique_ptr<TraceWriter> trace;  // built once the lists have chosen what it shows
};

// A debugger's session writes to standard output too.
struct DebugHandle {
  Machine machine;
  bool showReg[MAX_REG + 1] = {};
  std::unique_ptr<DebugConsole> session;
};

std::map<int, std::unique_ptr<TraceSession>> traceSessions;
std::map<int, std::unique_ptr<DebugHandle>> debugHandles;
std::map<int, std::unique_ptr<SlicedRun>> slicedRuns;
int nextId = 1;

// The program, its lists and the limit of one run, as report and the page's
// run take them (a print list without an initial-values list is ignored, as
// on the command line).
ReportOptions reportOptions(double limit) {
  ReportOptions options;
  options.program = inputText("name");
  options.initList = readInput("init");
  options.printList = readInput("print");
  if (!options.initList) options.printList.reset();
  options.limit = limitOf(limit);
  return options;
}

// The texts of the last plavec_run_charts, read in place by the caller:
// 0 run's outcome text, 1 the report's chart figures, 2 the starting
// registers, 3 the registers' display names ("6 povp", one a line, for each
// register the lists name). Files would add the memory file system's open,
// write and read of each to the call.
constexpr int TEXTS = 4;
std::string runTexts[TEXTS];

// The last charted run that finished, kept for its charts to be drawn again
// at another width (plavec_charts_redraw); none before the first, and while
// a charted run is open.
std::unique_ptr<SlicedRun> lastCharted;

void releaseTexts() {
  for (std::string& t : runTexts) std::string().swap(t);
}

// The list whose item the last call that loaded a program could not read
// (run, runCharts, the debugger's opening), for plavec_error_list.
ListName lastBadList = ListName::None;

// The charts' size on the page: `width` pixels wide, the plot about 160
// pixels tall, the text 13 pixels high, each column's tip with it; the
// report's own size for width <= 0.
ChartSize pageChartSize(double width) {
  ChartSize size;
  if (width <= 0) return size;
  size.font = 13;
  size.width = std::max(240.0, std::min(width, 4000.0));
  size.height = 14 + 160 + 44 * size.font / 11;
  size.pixels = true;
  size.tips = true;
  return size;
}

// The display names the lists give, "6 povp" a line, as the trace shows them.
std::string namesText(const Machine& m) {
  std::string out;
  for (int r = 1; r <= MAX_REG; ++r) {
    if (!m.regName[r]) continue;
    appendInt(out, r);
    out += ' ';
    out += displayName(m, r);
    out += '\n';
  }
  return out;
}

// Finishes a charted run into the texts and keeps it for plavec_charts_redraw,
// without what it needed only while it ran.
int finishCharted(std::unique_ptr<SlicedRun>& r) {
  releaseTexts();
  int status = finishChartedRun(*r, runTexts[0], runTexts[1], runTexts[2], r->chartSize);
  runTexts[3] = namesText(r->machine);
  r->analysis.reset();
  r->run.reset();
  lastCharted = std::move(r);
  return status;
}

// --- The debugger's model, as the page drives it: each call writes the
// state it leaves to standard output as one line of JSON (see
// writeDebugState), so the caller shows what the session holds and keeps no
// copy of its own.

const char* reasonName(StopReason reason) {
  switch (reason) {
    case StopReason::None: return "none";
    case StopReason::Step: return "step";
    case StopReason::Breakpoint: return "breakpoint";
    case StopReason::Watch: return "watch";
    case StopReason::Start: return "start";
    case StopReason::End: return "end";
    case StopReason::Limit: return "limit";
    case StopReason::Loop: return "loop";
    case StopReason::Interrupted: return "interrupted";
    case StopReason::Running: return "running";
    case StopReason::Refused: return "refused";
  }
  return "none";
}

// A breakpoint's condition as the condition language writes it.
std::string conditionText(const RegisterCondition& c) {
  auto operand = [](const RegisterOperand& o) {
    return o.reg != 0 ? registerName(o.reg) : std::to_string(o.value);
  };
  static const char* const COMPARISONS[] = {"", " < ", " <= ", " > ", " >= ", " == ", " != "};
  std::string text = operand(c.left);
  if (c.comparison != RegisterCondition::NONE) text += COMPARISONS[c.comparison] + operand(c.right);
  return text;
}

// The trace line the console shows for where it stands, without its line end.
std::string traceLineOf(DebugConsole& console) {
  char* buf = nullptr;
  size_t size = 0;
  std::FILE* f = open_memstream(&buf, &size);
  if (f == nullptr) throw std::bad_alloc();
  console.writeTraceLine(f);
  std::fclose(f);
  std::string line(buf, size);
  std::free(buf);
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

// The state of a debugger: where it stands, its registers, what is set, the
// last move's stop and, after a setting, what became of it.
void writeDebugState(DebugConsole& console, const Change* change) {
  const Debugger& d = console.debugger();
  const Machine& m = d.machine();
  JsonWriter json(stdout, JsonWriter::Layout::OneLine);
  json.beginObject();
  json.field("step", d.steps());
  json.field("ip", d.ip());
  json.key("line");
  if (d.atEnd())
    json.null();
  else
    json.value(d.line());
  json.field("ended", d.atEnd());
  json.field("atLimit", d.atLimit());
  json.field("history", static_cast<uint64_t>(d.historySize()));
  json.key("registers");
  json.beginArray();
  for (int r = 0; r <= MAX_REG; ++r) json.value(d.registers()[r]);
  json.endArray();
  json.key("breakpoints");
  json.beginArray();
  for (const Breakpoint& b : d.breakpoints()) {
    json.beginObject();
    json.field("line", b.line);
    json.field("at", b.at);
    json.key("condition");
    if (b.condition)
      json.value(conditionText(*b.condition));
    else
      json.null();
    json.endObject();
  }
  json.endArray();
  json.key("watches");
  json.beginArray();
  for (int r : d.watches()) {
    json.beginObject();
    json.field("reg", r);
    json.field("name", displayName(m, r));
    json.endObject();
  }
  json.endArray();
  // The registers the program's instructions name, each under the name the
  // trace gives it, so that a view lists those and no others.
  bool named[MAX_REG + 1] = {};
  for (int32_t i = 0; i < m.nInst; ++i) {
    const Instruction& in = m.inst[i];
    named[in.op1] = true;
    if (in.op2IsReg) named[in.op2] = true;
    if (in.op3IsReg) named[in.op3] = true;
  }
  json.key("used");
  json.beginArray();
  for (int r = 1; r <= MAX_REG; ++r) {
    if (!named[r]) continue;
    json.beginObject();
    json.field("reg", r);
    json.field("name", displayName(m, r));
    json.endObject();
  }
  json.endArray();
  const Stop& s = d.lastStop();
  json.key("stop");
  json.beginObject();
  json.field("reason", reasonName(s.reason));
  if (s.reason == StopReason::Watch) {
    json.field("reg", s.reg);
    json.field("before", s.before);
    json.field("after", s.after);
  }
  if (s.reason == StopReason::Loop) {
    json.field("loopFrom", s.loopFrom);
    json.field("loopLength", s.loopLength);
  }
  if (s.refused()) json.field("message", s.message);
  json.endObject();
  if (change != nullptr) {
    static const char* const RESULTS[] = {"done", "already", "refused"};
    json.key("change");
    json.beginObject();
    json.field("result", RESULTS[change->result]);
    if (change->refused()) json.field("message", change->message);
    json.endObject();
  }
  json.field("traceLine", traceLineOf(console));
  json.endObject();
  json.end();
}

// A refusal of a setting whose argument does not read.
Change refusedChange(std::string message) {
  Change c;
  c.result = Change::Refused;
  c.message = std::move(message);
  return c;
}

// Runs body(console) on debugger id, then writes its state; -1 for no such
// debugger or a failure (stderr says why).
template <typename Body>
int onDebugger(int id, Body&& body) {
  auto it = debugHandles.find(id);
  if (it == debugHandles.end()) return -1;
  Captured captured;
  return guarded(-1, [&] {
    DebugConsole& console = *it->second->session;
    std::optional<Change> change = body(console);
    writeDebugState(console, change ? &*change : nullptr);
    return 0;
  });
}

// Opens a sliced run with begin(status) (the run, or null with run's
// status): minus its id, or the status with the run's output.
template <typename Begin>
int openSliced(Begin&& begin) {
  Captured captured;
  int status = EXIT_TROUBLE;
  std::unique_ptr<SlicedRun> r;
  status = guarded(EXIT_TROUBLE, [&] {
    r = begin(status);
    return status;
  });
  if (r == nullptr) return status;
  int id = nextId++;
  slicedRuns[id] = std::move(r);
  return -id;
}

// Runs sliced run `id` on by about maxSteps steps: -1 while it goes on; once
// done, finish(run)'s exit status and output, and the run is closed. -2 for
// no such run. A slice that goes on writes nothing, so it leaves the outputs
// alone: the files are opened only for the last one. finish may take the run
// over.
template <typename Finish>
int advanceSliced(int id, double maxSteps, Finish&& finish) {
  auto it = slicedRuns.find(id);
  if (it == slicedRuns.end()) return -2;
  bool done = false;
  std::exception_ptr failure;
  try {
    done = advanceRun(*it->second, static_cast<int64_t>(maxSteps));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!done && !failure) return -1;
  Captured captured;
  // A failure (out of memory) ends the run with its message.
  int status = guarded(EXIT_TROUBLE, [&] {
    if (failure) std::rethrow_exception(failure);
    return finish(it->second);
  });
  slicedRuns.erase(it);
  return status;
}

}  // namespace

extern "C" {

// plavec PROGRAM [INIT [PRINT]]: 1 when the program ended, 0 when not, -1 when
// it ran out of memory (the simulator's exit status 1).
EMSCRIPTEN_KEEPALIVE int plavec_trace() {
  Captured captured;
  std::string name = inputText("name");
  std::optional<std::string> init = readInput("init"), print = readInput("print");
  if (!init) print.reset();  // the simulator has no print list without a starting list
  return guarded(-1, [&] {
    return runSimulation(name.c_str(), nullptr, bytesOf(init), bytesOf(print)) ? 1 : 0;
  });
}

// plavec-lab run [--json] [--limit N] PROGRAM [INIT]; limit < 0: the default.
EMSCRIPTEN_KEEPALIVE int plavec_run(double limit, int json) {
  Captured captured;
  RunOptions options;
  options.program = inputText("name");
  options.initList = readInput("init");
  options.limit = limitOf(limit);
  options.json = json != 0;
  return guarded(EXIT_TROUBLE, [&] {
    return runCommand(options);
  });
}

// plavec-lab run as above in slices, so that no call runs long: V8 moves a
// function to its optimised code only between calls, never within one, so
// one long call would run all of its steps in the first, slow code. Opens
// the run: minus its id (< 0), or run's exit status (2) with its output when
// the program or the list does not load.
EMSCRIPTEN_KEEPALIVE int plavec_run_open(double limit, int json) {
  RunOptions options;
  options.program = inputText("name");
  options.initList = readInput("init");
  options.limit = limitOf(limit);
  options.json = json != 0;
  lastBadList = ListName::None;
  return openSliced([&](int& status) { return beginRun(options, status, &lastBadList); });
}

// Runs run `id` on by about maxSteps steps: -1 while it goes on; once done,
// run's exit status and output, and the run is closed. -2 for no such run.
// A slice that goes on writes nothing, so it leaves the outputs alone: the
// files are opened only for the last one.
EMSCRIPTEN_KEEPALIVE int plavec_run_advance(int id, double maxSteps) {
  return advanceSliced(id, maxSteps, [](std::unique_ptr<SlicedRun>& r) { return finishRun(*r); });
}

// Drops run `id` unfinished.
EMSCRIPTEN_KEEPALIVE void plavec_run_close(int id) {
  slicedRuns.erase(id);
}

// plavec-lab check [--json] PROGRAM.
EMSCRIPTEN_KEEPALIVE int plavec_check(int json) {
  Captured captured;
  CheckOptions options;
  options.program = inputText("name");
  options.json = json != 0;
  return guarded(EXIT_TROUBLE, [&] { return checkCommand(options); });
}

// plavec-lab test [--limit N] [--json|--csv|--tap] CASES PROGRAM...; format
// 0 text, 1 json, 2 csv, 3 tap.
EMSCRIPTEN_KEEPALIVE int plavec_test(double limit, int format) {
  Captured captured;
  TestOptions options;
  options.cases = inputText("cases-name");
  std::string names = inputText("programs");
  for (size_t from = 0; from <= names.size();) {
    size_t end = names.find('\n', from);
    if (end == std::string::npos) end = names.size();
    options.programs.push_back(names.substr(from, end - from));
    from = end + 1;
  }
  options.limit = limitOf(limit);
  options.jobs = 1;
  options.json = format == 1;
  options.csv = format == 2;
  options.tap = format == 3;
  return guarded(EXIT_TROUBLE, [&] { return testCommand(options); });
}

// plavec-lab report [--limit N] PROGRAM [INIT [PRINT]], the page to standard output.
EMSCRIPTEN_KEEPALIVE int plavec_report(double limit) {
  Captured captured;
  ReportOptions options = reportOptions(limit);
  // The page's header names the command that made it: here the one that
  // would make the same page.
  std::vector<std::string> words{"plavec-lab", "report"};
  if (limit >= 0) words.insert(words.end(), {"--limit", std::to_string(options.limit)});
  words.push_back(options.program);
  if (options.initList) words.push_back(*options.initList);
  if (options.printList) words.push_back(*options.printList);
  options.commandLine = shellLine(words);
  return guarded(EXIT_TROUBLE, [&] {
    return reportCommand(options);
  });
}

// What the page shows of one run of PROGRAM [INIT [PRINT]], from one
// analysis: run --json to standard output, and run's outcome text, the
// report's chart figures, the starting registers and the display names in
// the texts (all emptied first); the charts drawn for the page at chartWidth
// pixels (<= 0: as the report draws them). Status as run.
EMSCRIPTEN_KEEPALIVE int plavec_run_charts(double limit, double chartWidth) {
  Captured captured;
  ReportOptions options = reportOptions(limit);
  releaseTexts();
  lastBadList = ListName::None;
  lastCharted.reset();
  return guarded(EXIT_TROUBLE, [&] {
    int status = EXIT_TROUBLE;
    std::unique_ptr<SlicedRun> r = beginChartedRun(options, status, &lastBadList);
    if (r == nullptr) return status;
    r->chartSize = pageChartSize(chartWidth);
    while (!advanceRun(*r, std::numeric_limits<int64_t>::max())) {
    }
    return finishCharted(r);
  });
}

// The list ("init" or "print") whose item the last run, runCharts or
// debugger's opening could not read; null when its failure, if any, was
// not a list's.
EMSCRIPTEN_KEEPALIVE const char* plavec_error_list() {
  return listKey(lastBadList);
}

// What the tools are, as one line of JSON to standard output: the version
// plavec-lab --version names, the step limits (the default, and the largest
// --limit takes) and the registers.
EMSCRIPTEN_KEEPALIVE int plavec_facts() {
  Captured captured;
  return guarded(-1, [] {
    JsonWriter json(stdout, JsonWriter::Layout::OneLine);
    json.beginObject();
    json.field("version", PLAVEC_VERSION);
    json.field("versionLine", "plavec-lab " PLAVEC_VERSION);
    json.field("defaultLimit", static_cast<int64_t>(MAX_STEPS));
    json.field("maxLimit", MAX_LAB_STEPS);
    json.field("registers", MAX_REG);
    json.endObject();
    json.end();
    return 0;
  });
}

// Whether the text in /plavec/io/limit reads as --limit reads one: 0 with
// the limit on standard output, or 2 with the tools' message on standard
// error ("--limit: \"x\" ni celo stevilo od 0 do 1000000000000.").
EMSCRIPTEN_KEEPALIVE int plavec_limit_reads() {
  Captured captured;
  return guarded(EXIT_TROUBLE, [] {
    int64_t n = 0;
    std::string why;
    if (!readCount(inputText("limit"), 0, MAX_LAB_STEPS, n, why)) {
      std::fprintf(stderr, "--limit: %s.\n", why.c_str());
      return EXIT_TROUBLE;
    }
    std::printf("%lld\n", static_cast<long long>(n));
    return 0;
  });
}

// plavec_run_charts in slices, as plavec_run_open and _advance are run:
// opens the run (minus its id, or status 2 with the output), runs it on by
// about maxSteps steps (-1 while it goes on; once done, the status with the
// output and the texts, as plavec_run_charts leaves them), and how many
// steps it has run so far (-1 for no such run). plavec_run_close drops one.
EMSCRIPTEN_KEEPALIVE int plavec_run_charts_open(double limit, double chartWidth) {
  ReportOptions options = reportOptions(limit);
  releaseTexts();
  lastBadList = ListName::None;
  lastCharted.reset();
  return openSliced([&](int& status) {
    std::unique_ptr<SlicedRun> r = beginChartedRun(options, status, &lastBadList);
    if (r != nullptr) r->chartSize = pageChartSize(chartWidth);
    return r;
  });
}

EMSCRIPTEN_KEEPALIVE int plavec_run_charts_advance(int id, double maxSteps) {
  return advanceSliced(id, maxSteps, finishCharted);
}

// The charts of the last charted run that finished drawn again, `width`
// pixels wide as plavec_run_charts draws them, into text 1 (the others
// emptied): 1, or 0 when there is none (none finished, or one is open).
EMSCRIPTEN_KEEPALIVE int plavec_charts_redraw(double width) {
  releaseTexts();
  if (lastCharted == nullptr) return 0;
  Captured captured;
  return guarded(0, [&] {
    runTexts[1] = chartFigures(lastCharted->machine, *lastCharted->chart, pageChartSize(width));
    return 1;
  });
}

EMSCRIPTEN_KEEPALIVE double plavec_run_steps(int id) {
  auto it = slicedRuns.find(id);
  return it == slicedRuns.end() ? -1 : static_cast<double>(stepsDone(*it->second));
}

// Text i of the last plavec_run_charts (or plavec_charts_redraw): where its bytes are, and how many.
EMSCRIPTEN_KEEPALIVE const char* plavec_text(int i) {
  return i >= 0 && i < TEXTS ? runTexts[i].data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE int plavec_text_size(int i) {
  return i >= 0 && i < TEXTS ? static_cast<int>(runTexts[i].size()) : 0;
}

// Frees the texts once read.
EMSCRIPTEN_KEEPALIVE void plavec_texts_release() {
  releaseTexts();
}

// plavec-lab compare [--json] --inputs BOX [--outputs LIST] [--limit N]
// [--by METHOD] --budget N --samples N --seed N --jobs 1 PROGRAM REFERENCE
// [INIT]; limit < 0: the default, by 0 auto, 1 exhaustive, 2 random, 3 proof.
// The box, the output list and the reference's name are in /plavec/io/inputs,
// outputs (absent: the default) and reference-name. The module has no solver,
// so a proof is refused here, before anything is read.
EMSCRIPTEN_KEEPALIVE int plavec_compare(double limit, int json, int by, double budget,
                                        double samples, double seed) {
  Captured captured;
  if (by == 3) {
    std::fputs("Iskanje z dokazom (--by proof) v spletnem modulu ni na voljo: modul nima "
               "resevalnika. Uporabite plavec-lab compare --by proof.\n",
               stderr);
    return EXIT_TROUBLE;
  }
  CompareOptions options;
  options.program = inputText("name");
  options.reference = inputText("reference-name");
  options.initList = readInput("init");
  options.inputs = inputText("inputs");
  options.outputs = readInput("outputs");
  options.limit = limitOf(limit);
  options.by = by == 1 ? "exhaustive" : by == 2 ? "random" : "auto";
  options.budget = static_cast<int64_t>(budget);
  options.samples = static_cast<int64_t>(samples);
  options.seed = static_cast<int64_t>(seed);
  options.jobs = 1;
  options.json = json != 0;
  return guarded(EXIT_TROUBLE, [&] { return compareCommand(options); });
}

// Opens a trace session of PROGRAM [INIT [PRINT]] as plavec runs it: writes
// the trace before the first step's line to standard output and what follows
// the last to /plavec/io/tail. The session's id, or -1 (stderr says why).
EMSCRIPTEN_KEEPALIVE int plavec_trace_open() {
  Captured captured;
  int id = nextId++;
  int status = guarded(-1, [&] {
    std::string name = inputText("name");
    std::optional<std::string> init = readInput("init"), print = readInput("print");
    if (!init) print.reset();
    auto s = std::make_unique<TraceSession>();
    s->loaded =
        prepareSimulation(name.c_str(), bytesOf(init), bytesOf(print), stdout, s->machine, s->showReg);
    std::FILE* tail = std::fopen(ioPath("tail").c_str(), "wb");
    if (tail == nullptr) throw std::bad_alloc();
    if (s->loaded) {
      s->trace = std::make_unique<TraceWriter>(stdout, s->machine, s->showReg);
      if (s->machine.ip != s->machine.nInst) s->trace->writeInitial();
      s->trace->flush();
      ProgramRun run(s->machine);
      for (;;) {
        s->checkpoints.push_back(MachineState::of(run));
        int64_t n = runSteps(run, std::min<int64_t>(CHECKPOINT_EVERY, MAX_STEPS - s->steps),
                             [](const StepEvent&) { return true; });
        s->steps += n;
        if (n < CHECKPOINT_EVERY || s->steps == MAX_STEPS) break;
      }
      s->ended = run.ip == run.nInst;
      if (!s->ended) writeLimitMessage(tail);
    }
    if (std::fclose(tail) != 0) throw std::bad_alloc();
    traceSessions[id] = std::move(s);
    return 0;
  });
  return status == 0 ? id : -1;
}

EMSCRIPTEN_KEEPALIVE double plavec_trace_steps(int id) {
  auto it = traceSessions.find(id);
  return it == traceSessions.end() ? 0 : static_cast<double>(it->second->steps);
}

EMSCRIPTEN_KEEPALIVE int plavec_trace_ended(int id) {
  auto it = traceSessions.find(id);
  return it != traceSessions.end() && it->second->ended ? 1 : 0;
}

// Writes the trace lines of steps [from, from + count) to standard output;
// the caller keeps the range within the run. 0, or -1 for no such session.
EMSCRIPTEN_KEEPALIVE int plavec_trace_lines(int id, double from, double count) {
  auto it = traceSessions.find(id);
  if (it == traceSessions.end()) return -1;
  Captured captured;
  return guarded(-1, [&] {
    TraceSession& s = *it->second;
    int64_t first = static_cast<int64_t>(from), n = static_cast<int64_t>(count);
    if (s.loaded && n > 0) {
      size_t k = static_cast<size_t>(first / CHECKPOINT_EVERY);
      s.checkpoints[k].restore(s.machine);
      runSteps(s.machine, first - static_cast<int64_t>(k) * CHECKPOINT_EVERY,
               [](const StepEvent&) { return true; });
      s.trace->rereadValues();
      bool written = true;
      runSteps(
          s.machine, n,
          [&](const StepEvent& e) {
            return written = s.trace->writeStep(static_cast<int32_t>(e.stepNo), e.at);
          },
          first);
      // A writer that failed writes nothing more: the next range gets a new one.
      if (!written || !s.trace->flush())
        s.trace = std::make_unique<TraceWriter>(stdout, s.machine, s.showReg);
    }
    return 0;
  });
}

// Opens a debugger on PROGRAM [INIT [PRINT]] as plavec-lab debug does; its
// starting output goes to standard output. The id, or -1 (stderr says why).
EMSCRIPTEN_KEEPALIVE int plavec_debug_open() {
  Captured captured;
  lastBadList = ListName::None;
  int id = nextId++;
  int status = guarded(-1, [&] {
    DebugOptions options;
    options.program = inputText("name");
    options.initList = readInput("init");
    options.printList = readInput("print");
    if (!options.initList) options.printList.reset();
    auto h = std::make_unique<DebugHandle>();
    Loaded loaded = load(options.program, h->machine,
                         withLists(options.initList, options.printList, h->showReg, stderr));
    lastBadList = loaded.badList;
    if (!loaded.ok) return -1;
    h->session = std::make_unique<DebugConsole>(h->machine, h->showReg,
                                                instructionLines(loaded.bytes, h->machine), stdout);
    h->session->start();
    h->session->written();
    debugHandles[id] = std::move(h);
    return 0;
  });
  return status == 0 ? id : -1;
}

// Carries out the command line in /plavec/io/command; its output goes to
// standard output. 1 while the session goes on, 0 after quit, -1 on failure.
EMSCRIPTEN_KEEPALIVE int plavec_debug_execute(int id) {
  auto it = debugHandles.find(id);
  if (it == debugHandles.end()) return -1;
  Captured captured;
  return guarded(-1, [&] {
    DebugHandle& h = *it->second;
    std::string line = inputText("command");
    // A command is one line, as the terminal debugger reads it.
    line = line.substr(0, line.find('\n'));
    bool goesOn = h.session->execute(line);
    h.session->written();
    return goesOn ? 1 : 0;
  });
}

// Where a debugger stands, laid out for the caller: ip, nInst (int32), the
// next instruction's source line and the steps done (doubles), then the 257
// register slots. Its trace line goes to /plavec/io/stdout. Null for no such
// debugger.
struct DebugState {
  int32_t ip;
  int32_t nInst;
  double line;
  double steps;
  int32_t reg[MAX_REG + 1];
};
static_assert(offsetof(DebugState, line) == 8 && offsetof(DebugState, reg) == 24);

EMSCRIPTEN_KEEPALIVE DebugState* plavec_debug_state(int id) {
  static DebugState state;
  auto it = debugHandles.find(id);
  if (it == debugHandles.end()) return nullptr;
  Captured captured;
  int status = guarded(-1, [&] {
    DebugHandle& h = *it->second;
    const Machine& m = h.machine;
    state.ip = m.ip;
    state.nInst = m.nInst;
    state.line = m.ip < m.nInst ? static_cast<double>(m.inst[m.ip].line) : 0;
    state.steps = static_cast<double>(h.session->steps());
    std::copy(m.reg, m.reg + MAX_REG + 1, state.reg);
    h.session->writeTraceLine(stdout);
    return 0;
  });
  return status == 0 ? &state : nullptr;
}

// The debugger's moves, as its model makes them: kind 0 forward n steps,
// 1 back n records, 2 continue, 3 continue back, 4 go to step n, 5 run to
// source line `line`; a continue and a run to a line take at most `block`
// steps (records), block < 0 for no bound, and stop with "running" when
// the block ran out. The state after it goes to standard output
// (writeDebugState). 0, or -1 for no such debugger.
EMSCRIPTEN_KEEPALIVE int plavec_debug_move(int id, int kind, double n, double line, double block) {
  return onDebugger(id, [&](DebugConsole& console) -> std::optional<Change> {
    Debugger& d = console.debugger();
    int64_t count = static_cast<int64_t>(n);
    int64_t bound = block < 0 ? Debugger::NO_BOUND : static_cast<int64_t>(block);
    switch (kind) {
      case 0: d.forward(count); break;
      case 1: d.back(count); break;
      case 2: d.continueForward(bound); break;
      case 3: d.continueBack(bound); break;
      case 4: d.goToStep(count); break;
      case 5: d.runToLine(static_cast<int64_t>(line), bound); break;
      default: break;
    }
    return std::nullopt;
  });
}

// Sets (set != 0) or clears a breakpoint at the place in /plavec/io/place,
// a source line or a label, with the condition in /plavec/io/condition when
// there is one; the state after it, with the change, to standard output.
EMSCRIPTEN_KEEPALIVE int plavec_debug_breakpoint(int id, int set) {
  return onDebugger(id, [&](DebugConsole& console) -> std::optional<Change> {
    Debugger& d = console.debugger();
    std::string place = inputText("place"), error;
    std::optional<std::string> conditionText = readInput("condition");
    int32_t at = 0;
    if (!readPlace(d.machine(), place, at, error)) return refusedChange(error);
    if (!set) return d.clearBreakpointAt(at);
    std::optional<RegisterCondition> condition;
    if (conditionText) {
      condition.emplace();
      if (!parseRegisterCondition(*conditionText, d.machine(), false, *condition, error))
        return refusedChange(error);
    }
    return d.setBreakpointAt(at, std::move(condition));
  });
}

// Watches (set != 0) or stops watching the register named in
// /plavec/io/register; the state after it, with the change, to standard output.
EMSCRIPTEN_KEEPALIVE int plavec_debug_watch(int id, int set) {
  return onDebugger(id, [&](DebugConsole& console) -> std::optional<Change> {
    Debugger& d = console.debugger();
    std::string error;
    int r = 0;
    if (!readRegister(d.machine(), inputText("register"), r, error)) return refusedChange(error);
    return set ? d.setWatch(r) : d.clearWatch(r);
  });
}

// Sets the register named in /plavec/io/register to the value in
// /plavec/io/value; the state after it, with the change, to standard output.
EMSCRIPTEN_KEEPALIVE int plavec_debug_set_register(int id) {
  return onDebugger(id, [&](DebugConsole& console) -> std::optional<Change> {
    Debugger& d = console.debugger();
    std::string error, value = inputText("value");
    int r = 0;
    int32_t v = 0;
    if (!readRegister(d.machine(), inputText("register"), r, error)) return refusedChange(error);
    if (!readValue(value, v)) return refusedChange(badValueMessage(value));
    return d.setRegister(r, v);
  });
}

// The state of a debugger to standard output, as after a move.
EMSCRIPTEN_KEEPALIVE int plavec_debug_model(int id) {
  return onDebugger(id, [](DebugConsole&) -> std::optional<Change> { return std::nullopt; });
}

EMSCRIPTEN_KEEPALIVE void plavec_close(int id) {
  traceSessions.erase(id);
  debugHandles.erase(id);
}

}  // extern "C"

// plavec-lab dap: the debugger of plavec-lab debug behind the Debug Adapter
// Protocol, over standard input and output, for editors. The requests become
// the debugger's own commands, so stops, limits and messages are the same;
// the answers are read back from its state. The trace lines of the steps taken
// are written by a second machine that follows the first, so the editor's
// output is the simulator's trace, byte for byte, up to a bound per move.
//
// Requests are read on a thread of their own, so that a long run, which goes
// in blocks of steps, sees a pause (or the end of the session) between two
// blocks; everything is written by the main thread.
#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lab/analysis/DebugSession.h"
#include "lab/analysis/ProgramCheck.h"
#include "lab/analysis/RegisterCondition.h"
#include "lab/analysis/RunAnalysis.h"
#include "lab/commands.h"
#include "lab/common/exitCodes.h"
#include "lab/common/loading.h"
#include "lab/common/registerLists.h"
#include "lab/common/terminalText.h"
#include "lab/common/words.h"
#include "lab/protocol/dapMessages.h"
#include "lab/protocol/transport.h"
#include "machine/runSteps.h"
#include "parse/parseProgram.h"
#include "run/TraceWriter.h"

using nlohmann::json;

namespace {

constexpr int THREAD_ID = 1;
constexpr int FRAME_ID = 1;
// The scopes' variablesReference.
constexpr int SHOWN_SCOPE = 1, ALL_SCOPE = 2, LAST_STEP_SCOPE = 3;
constexpr size_t OUTPUT_CHUNK = 1 << 20;  // bytes of trace in one output event
// The trace lines of one move that go to the editor, unless the launch sets it.
constexpr int64_t TRACE_LINES = 1000;
// Steps of a run between two looks at the requests: small while trace lines
// are written (each may be 2.5 kB, which the client must read first), large after.
constexpr int64_t TRACED_BLOCK = 256, BLOCK = 1 << 16;

// The requests as the reader thread takes them from the input, and the
// requests among them that stop a run: a pause, or the end of the session.
struct Incoming {
  ReadStatus status = ReadStatus::End;
  bool ok = false;  // a request was read; otherwise error says why not
  DapRequest request;
  std::string error;
};
struct Inbox {
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<Incoming> items;
  std::atomic<int> pauses{0}, ends{0};  // read and not yet handled
};

bool endsSession(const std::string& command) {
  return command == "terminate" || command == "disconnect";
}

void readRequests(MessageReader reader, Inbox& inbox) {
  for (;;) {
    Incoming item;
    std::string body;
    item.status = readMessage(reader, body, item.error);
    if (item.status == ReadStatus::Message) item.ok = readDapRequest(body, item.request, item.error);
    bool end = item.status == ReadStatus::End;
    if (item.ok && item.request.command == "pause") ++inbox.pauses;
    if (end || (item.ok && endsSession(item.request.command))) ++inbox.ends;
    {
      std::lock_guard<std::mutex> lock(inbox.mutex);
      inbox.items.push_back(std::move(item));
    }
    inbox.arrived.notify_one();
    if (end) return;
  }
}

// What a writer writes to a temporary file, taken out after each request.
struct Capture {
  std::FILE* f = std::tmpfile();
  Capture() = default;
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  ~Capture() {
    if (f != nullptr) std::fclose(f);
  }
  std::string take() {
    std::string text;
    std::fflush(f);
    long n = std::ftell(f);
    if (n <= 0) return text;
    text.resize(static_cast<size_t>(n));
    std::rewind(f);
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::rewind(f);
    return text;
  }
};

std::string withoutLineEnds(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// A breakpoint's condition; none stops always.
using BreakCondition = std::optional<RegisterCondition>;

struct Adapter {
  DapServerOptions options;
  DapSender* sender = nullptr;
  Inbox* inbox = nullptr;
  std::vector<std::pair<std::string, json>> events;  // sent after the response
  bool live = false;  // the response is out: events go out at once
  std::function<void(Adapter&)> then;  // what a request does once it is answered
  bool done = false;                   // disconnected
  bool ended = false;                  // terminated, or a noDebug run is over
  bool clientTakesInvalidated = false;  // the client refreshes views on "invalidated"

  // The launched program; everything below is there once launch succeeded.
  std::string program;
  std::unique_ptr<Machine> machine;
  std::unique_ptr<Machine> shadow;  // follows the session's machine, for the trace lines
  bool showReg[MAX_REG + 1] = {};
  std::unique_ptr<Capture> sessionText, traceText;
  std::unique_ptr<DebugSession> session;
  std::unique_ptr<TraceWriter> trace;
  bool shadowBehind = false;  // the session went back or set a register
  bool stopOnEntry = false;
  bool noDebug = false;
  int64_t limit = MAX_STEPS;
  int64_t traceLines = TRACE_LINES;
  MachineState startState;   // after the lists, before the first step
  int64_t linesLeft = 0;     // trace lines the move being made may still write
  int64_t linesOmitted = 0;  // and those it left out
  std::string startText;  // what the debugger said at the start
  // Breakpoints by instruction index, from the source's lines and from labels.
  std::map<int32_t, std::vector<BreakCondition>> lineBreaks, labelBreaks;
  std::set<int32_t> breakSet;  // the instructions with a breakpoint in the session
  std::set<int> watchSet;      // the registers the session watches

  void event(std::string name, json body = nullptr) {
    if (live)
      sendEvent(*sender, name, std::move(body));
    else
      events.emplace_back(std::move(name), std::move(body));
  }
  void sendEvents() {
    for (auto& [name, body] : events) sendEvent(*sender, name, std::move(body));
    events.clear();
  }
  void output(const char* category, const std::string& text) {
    for (size_t at = 0; at < text.size();) {
      size_t end = std::min(text.size(), at + OUTPUT_CHUNK);
      if (end < text.size()) {
        size_t lineEnd = text.rfind('\n', end - 1);
        if (lineEnd != std::string::npos && lineEnd >= at) end = lineEnd + 1;
      }
      event("output", {{"category", category}, {"output", text.substr(at, end - at)}});
      at = end;
    }
  }
  // Carries out a command of the debugger; its text is returned.
  std::string command(const std::string& line) {
    if (!line.empty()) session->execute(line);  // an empty line would repeat a move
    session->written();
    return sessionText->take();
  }
};

// Why a request that needs the launched program cannot be carried out, if it cannot.
std::optional<Reply> notReady(const Adapter& a) {
  if (a.ended) return replyError(rpc::INVALID_REQUEST, "Seja je koncana.");
  if (!a.session)
    return replyError(rpc::SERVER_NOT_INITIALIZED, "Program se ni zagnan; najprej launch.");
  return std::nullopt;
}

// The lines of a move's text that are neither the trace line it starts with
// nor the next line to run ("-> 9: ...").
std::string messagesOf(const std::string& text) {
  std::string kept;
  size_t at = text.find('\n');
  while (at != std::string::npos && at + 1 < text.size()) {
    size_t end = text.find('\n', at + 1);
    std::string line = text.substr(at + 1, end == std::string::npos ? end : end - at);
    if (line.rfind("-> ", 0) != 0) kept += line;
    at = end;
  }
  return kept;
}

// The index of the instruction on source line lineNo, or -1.
int32_t instructionOnLine(const Machine& m, int64_t lineNo) {
  const Instruction* begin = m.inst.get();
  const Instruction* end = begin + m.nInst;
  const Instruction* in = std::lower_bound(
      begin, end, lineNo, [](const Instruction& i, int64_t l) { return i.line < l; });
  return in != end && in->line == lineNo ? static_cast<int32_t>(in - begin) : -1;
}

// The registers of a scope, in order.
std::vector<int> registersOf(const Adapter& a, int scope) {
  std::vector<int> regs;
  if (scope == SHOWN_SCOPE || scope == ALL_SCOPE) {
    for (int r = 1; r <= MAX_REG; ++r)
      if (scope == ALL_SCOPE || a.showReg[r]) regs.push_back(r);
  } else if (scope == LAST_STEP_SCOPE) {
    const std::vector<UndoRecord>& history = a.session->history();
    auto last = std::find_if(history.rbegin(), history.rend(),
                             [](const UndoRecord& r) { return r.kind != UndoRecord::SET; });
    if (last != history.rend()) regs.push_back(last->reg);
  }
  return regs;
}

// A variable's name in its scope: the register's name in all of them, its
// display name elsewhere.
std::string variableName(const Adapter& a, int scope, int r) {
  return scope == ALL_SCOPE ? registerName(r) : displayName(*a.machine, r);
}

// The register a variable of a scope names; false with a message.
bool findVariable(const Adapter& a, int scope, const std::string& name, int& reg,
                  std::string& error) {
  reg = 0;
  for (int r : registersOf(a, scope)) {
    if (variableName(a, scope, r) != name) continue;
    if (reg != 0) {
      error = "Ime \"" + echoed(name) + "\" ima vec registrov; uporabite rN.";
      return false;
    }
    reg = r;
  }
  if (reg != 0) return true;
  error = "Ni registra \"" + echoed(name) + "\".";
  return false;
}

// The session's breakpoints made the union of the line and label ones.
void syncBreakpoints(Adapter& a) {
  std::set<int32_t> wanted;
  for (const auto& [at, conditions] : a.lineBreaks) wanted.insert(at);
  for (const auto& [at, conditions] : a.labelBreaks) wanted.insert(at);
  for (int32_t at : a.breakSet)
    if (!wanted.count(at)) a.command("d " + std::to_string(a.machine->inst[at].line));
  for (int32_t at : wanted)
    if (!a.breakSet.count(at)) a.command("b " + std::to_string(a.machine->inst[at].line));
  a.breakSet = std::move(wanted);
}

// Whether a run stops at the breakpoint before instruction at: when one of
// its breakpoints has no condition or a condition that holds.
bool breakHolds(const Adapter& a, int32_t at) {
  for (const auto* breaks : {&a.lineBreaks, &a.labelBreaks}) {
    auto found = breaks->find(at);
    if (found == breaks->end()) continue;
    for (const BreakCondition& c : found->second)
      if (!c || evaluateCondition(*c, *a.machine) != 0) return true;
  }
  return false;
}

// The tool's status for where the run stands: 0 at the program's end, 1
// anywhere else (it has not ended).
int statusOf(const Adapter& a) {
  return a.machine->ip == a.machine->nInst ? EXIT_DONE : EXIT_NOT_OK;
}

// The end of the session, once: the debuggee's status, then terminated.
void endSession(Adapter& a) {
  if (a.ended) return;
  if (a.session) {
    a.ended = true;
    a.event("exited", {{"exitCode", statusOf(a)}});
  }
  a.event("terminated");
}

const char* stopReasonText(DebugSession::StopReason reason) {
  switch (reason) {
    case DebugSession::StopReason::Breakpoint: return "breakpoint";
    case DebugSession::StopReason::Watch: return "data breakpoint";
    case DebugSession::StopReason::Start: return "entry";
    default: return "step";
  }
}

// The trace lines of the steps the session took from step `from` on, as far
// as the move's bound lets them; the shadow then stands where the session does.
void traceSteps(Adapter& a, int64_t from) {
  int64_t steps = a.session->steps() - from;
  int64_t shown = std::min(steps, a.linesLeft);
  if (shown > 0) {
    runSteps(
        *a.shadow, shown,
        [&](const StepEvent& e) {
          a.trace->writeStep(static_cast<int32_t>(e.stepNo), e.at);
          return true;
        },
        from);
    a.trace->flush();
    a.output("stdout", a.traceText->take());
  }
  a.linesLeft -= shown;
  if (shown < steps) {
    a.linesOmitted += steps - shown;
    MachineState::of(*a.machine).restore(*a.shadow);
    a.trace->rereadValues();
  }
}

// The line that tells how many trace lines a move left out, and how to see them.
void reportOmitted(Adapter& a) {
  if (a.linesOmitted == 0) return;
  a.output("console", "Izpuscenih vrstic sledi: " + std::to_string(a.linesOmitted) +
                          ". Vse pokaze vecji traceLines v launch.json (zdaj " +
                          std::to_string(a.traceLines) + ") ali plavec v terminalu.\n");
}

// At the step limit: the run's proof that its state recurs, as a stop says it,
// or "" when the state does not recur within the limit. The run is the whole
// one from the start, as plavec-lab run makes it, unless a register was set
// by hand; then it is the one from where the move began.
std::string loopProof(const Adapter& a, const MachineState& moveFrom, int64_t moveFromStep) {
  const std::vector<UndoRecord>& history = a.session->history();
  bool set = std::any_of(history.begin(), history.end(),
                         [](const UndoRecord& r) { return r.kind == UndoRecord::SET; });
  int64_t fromStep = set ? moveFromStep : 0;
  ProgramRun run(*a.machine);
  RunAnalysis proof = analyzeRun(run, set ? moveFrom : a.startState, a.limit - fromStep);
  if (proof.outcome != Outcome::Loops) return "";
  std::string text;
  appendFormat(text, "zanka: stanje po koraku %" PRId64 " se ponovi po ", fromStep + proof.loopFrom);
  return text + stepsLocative(proof.loopLength);
}

// The moves. Continue and the run without debugging go in blocks of steps.
enum class Move { Step, Back, Continue, ReverseContinue, Goto, Run };

struct Block {
  bool moved = false;  // the session moved or set something; otherwise text says why not
  std::string text;    // what the debugger wrote
};

// One block of a move: a continue or a run goes at most `steps` steps.
Block moveBlock(Adapter& a, Move kind, const std::string& line, int64_t steps) {
  int64_t stepsBefore = a.session->steps();
  size_t historyBefore = a.session->history().size();
  Block block;
  if (kind == Move::Continue || kind == Move::Run) {
    a.session->setStepLimit(std::min(a.limit, stepsBefore + steps));
    block.text = a.command(kind == Move::Continue ? "c" : "s " + std::to_string(steps));
    a.session->setStepLimit(a.limit);
  } else {
    block.text = a.command(kind == Move::Step              ? "s"
                           : kind == Move::Back            ? "rs"
                           : kind == Move::ReverseContinue ? "rc"
                                                           : line);
  }
  block.moved = a.session->steps() != stepsBefore || a.session->history().size() != historyBefore;
  if (a.session->steps() > stepsBefore)
    traceSteps(a, stepsBefore);
  else if (block.moved)
    a.shadowBehind = true;
  return block;
}

// Whether a continue or a run stopped only because its block was over.
bool blockOver(const Adapter& a) {
  DebugSession::StopReason reason = a.session->lastStop().reason;
  return a.machine->ip != a.machine->nInst && a.session->steps() < a.limit &&
         (reason == DebugSession::StopReason::Limit || reason == DebugSession::StopReason::Step);
}

int64_t blockSize(const Adapter& a) {
  return a.linesLeft > 0 ? TRACED_BLOCK : BLOCK;
}

// Where a move stopped: the debugger's messages, and a stop with its reason;
// at the limit also the simulator's line and, where the run is proved to
// loop, the proof. A run without debugging ends the session instead.
void tellStop(Adapter& a, Move kind, const std::string& text, const char* reason,
              const MachineState& moveFrom, int64_t moveFromStep) {
  reportOmitted(a);
  std::string messages = messagesOf(text);
  bool atEnd = a.machine->ip == a.machine->nInst;
  bool atLimit = !atEnd && a.session->steps() == a.limit;
  std::string proof;
  if (atLimit) {
    std::string line;
    appendFormat(line, "Program se ne konca vedno v %" PRId64 " ali manj korakih.\n", a.limit);
    a.output("stdout", line);
    proof = loopProof(a, moveFrom, moveFromStep);
    if (!proof.empty()) messages += proof + "\n";
  }
  if (!messages.empty()) a.output("console", messages);
  if (kind == Move::Run) {
    endSession(a);
    return;
  }
  if (reason == nullptr)
    reason = atEnd              ? "end"
             : !proof.empty()   ? "loop"
             : atLimit          ? "limit"
                                : stopReasonText(a.session->lastStop().reason);
  json body = {{"reason", reason}, {"threadId", THREAD_ID}, {"allThreadsStopped", true}};
  std::string description = !proof.empty() ? proof : withoutLineEnds(messages);
  if (!description.empty()) body["text"] = body["description"] = description;
  a.event("stopped", std::move(body));
}

// A continue or a run after its first block, once the request is answered:
// block by block until it stops, a pause comes (not to a run), or the session
// is to end.
void runOn(Adapter& a, Move kind, const MachineState& moveFrom, int64_t moveFromStep) {
  for (;;) {
    if (a.inbox->ends > 0 || a.sender->failed) {
      reportOmitted(a);
      return;
    }
    if (kind == Move::Continue && a.inbox->pauses > 0) {
      reportOmitted(a);
      a.event("stopped", {{"reason", "pause"}, {"threadId", THREAD_ID}, {"allThreadsStopped", true}});
      return;
    }
    Block block = moveBlock(a, kind, "", blockSize(a));
    if (!blockOver(a)) {
      tellStop(a, kind, block.text, nullptr, moveFrom, moveFromStep);
      return;
    }
  }
}

// Moves (s, rs, c, rc, goto, or a run without stops), then tells what
// happened: the trace lines of the steps taken, the debugger's messages, and
// the stop. A move that cannot be made answers with its message.
Reply move(Adapter& a, Move kind, const std::string& line = "", const char* reason = nullptr) {
  if (auto refused = notReady(a)) return *refused;
  if (a.shadowBehind) {
    MachineState::of(*a.machine).restore(*a.shadow);
    a.trace->rereadValues();
    a.shadowBehind = false;
  }
  a.linesLeft = a.traceLines;
  a.linesOmitted = 0;
  MachineState moveFrom = MachineState::of(*a.machine);
  int64_t moveFromStep = a.session->steps();
  Block first = moveBlock(a, kind, line, blockSize(a));
  if (!first.moved) return replyError(rpc::REQUEST_FAILED, withoutLineEnds(first.text));
  if ((kind == Move::Continue || kind == Move::Run) && blockOver(a))
    a.then = [kind, moveFrom, moveFromStep](Adapter& adapter) {
      runOn(adapter, kind, moveFrom, moveFromStep);
    };
  else
    tellStop(a, kind, first.text, reason, moveFrom, moveFromStep);
  return replyResult(nullptr);
}

Reply initialize(Adapter& a, const json& params) {
  a.clientTakesInvalidated = params.is_object() && params.value("supportsInvalidatedEvent", false);
  return replyResult({{"supportsConfigurationDoneRequest", true},
                      {"supportsStepBack", true},
                      {"supportsSetVariable", true},
                      {"supportsDataBreakpoints", true},
                      {"supportsConditionalBreakpoints", true},
                      {"supportsFunctionBreakpoints", true},
                      {"supportsEvaluateForHovers", true},
                      {"supportsGotoTargetsRequest", false},
                      {"supportsTerminateRequest", true}});
}

// The source and the lists loaded into machine as plavec-lab loads them; on
// failure the tool's message.
bool loadWithLists(const std::string& path, const std::optional<std::string>& initList,
                   const std::optional<std::string>& printList, Machine& m, bool* showReg,
                   std::string& error) {
  Loaded loaded = load(path, m, withLists(initList, printList, showReg));
  if (!loaded.ok) error = loaded.message;
  return loaded.ok;
}

// The fields of the launch configuration. One that is missing (or null) keeps
// its default; one of another type is refused with a message that names it.
std::string fieldError(const char* name, const char* what) {
  return std::string("Polje \"") + name + "\" v launch.json mora biti " + what + ".";
}

bool stringField(const json& params, const char* name, std::optional<std::string>& value,
                 std::string& error) {
  auto field = params.find(name);
  if (field == params.end() || field->is_null()) return true;
  if (!field->is_string()) {
    error = fieldError(name, "niz");
    return false;
  }
  value = field->get<std::string>();
  return true;
}

bool boolField(const json& params, const char* name, bool& value, std::string& error) {
  auto field = params.find(name);
  if (field == params.end() || field->is_null()) return true;
  if (!field->is_boolean()) {
    error = fieldError(name, "true ali false");
    return false;
  }
  value = field->get<bool>();
  return true;
}

bool countField(const json& params, const char* name, int64_t& value, std::string& error) {
  auto field = params.find(name);
  if (field == params.end() || field->is_null()) return true;
  if (!field->is_number_integer() ||
      (field->is_number_unsigned() && field->get<uint64_t>() > uint64_t{INT64_MAX})) {
    error = fieldError(name, "celo stevilo");
    return false;
  }
  value = field->get<int64_t>();
  return true;
}

Reply launch(Adapter& a, const json& params) {
  if (a.ended) return replyError(rpc::INVALID_REQUEST, "Seja je koncana.");
  if (a.session) return replyError(rpc::INVALID_REQUEST, "Program ze tece.");
  std::optional<std::string> program, initList, printList;
  bool stopOnEntry = false, noDebug = false;
  int64_t limit = MAX_STEPS, traceLines = TRACE_LINES;
  std::string error;
  if (!params.is_object())
    return replyError(rpc::INVALID_PARAMS, "Manjka program (pot do datoteke s programom).");
  if (!stringField(params, "program", program, error) ||
      !stringField(params, "initialValues", initList, error) ||
      !stringField(params, "shownRegisters", printList, error) ||
      !boolField(params, "stopOnEntry", stopOnEntry, error) ||
      !boolField(params, "noDebug", noDebug, error) ||
      !countField(params, "limit", limit, error) ||
      !countField(params, "traceLines", traceLines, error))
    return replyError(rpc::INVALID_PARAMS, error);
  if (!program)
    return replyError(rpc::INVALID_PARAMS, "Manjka program (pot do datoteke s programom).");
  if (limit < 0 || limit > MAX_STEPS)
    return replyError(rpc::INVALID_PARAMS, "Meja korakov (limit) mora biti med 0 in 1000000.");
  if (traceLines < 0 || traceLines > MAX_STEPS)
    return replyError(rpc::INVALID_PARAMS, fieldError("traceLines", "celo stevilo od 0 do 1000000"));
  std::string path = a.options.fixedProgram != nullptr ? a.options.fixedProgram : *program;
  limit = std::min(limit, a.options.maxLimit);

  auto machine = std::make_unique<Machine>();
  auto shadow = std::make_unique<Machine>();
  if (!loadWithLists(path, initList, printList, *machine, a.showReg, error) ||
      !loadWithLists(path, initList, printList, *shadow, a.showReg, error)) {
    a.event("terminated");
    return replyError(rpc::REQUEST_FAILED, error);
  }
  // Without a list, the registers that the program writes, as the check finds them.
  if (!printList) {
    std::fill(std::begin(a.showReg), std::end(a.showReg), false);
    for (int r : checkProgram(*machine).outputs) a.showReg[r] = true;
  }
  auto sessionText = std::make_unique<Capture>();
  auto traceText = std::make_unique<Capture>();
  if (sessionText->f == nullptr || traceText->f == nullptr) {
    a.event("terminated");
    return replyError(rpc::INTERNAL_ERROR, "Ne morem odpreti zacasne datoteke.");
  }
  // The simulator's lines of the starting values, from its own list code.
  if (initList) {
    bool ignored[MAX_REG + 1] = {};
    applyRegList(*initList, traceText->f, true, *shadow, ignored);
    bool shown[MAX_REG + 1];
    std::string loadedAlready;  // the lists were read when the program loaded
    applyLists(*shadow, initList, printList, shown, loadedAlready);
  }

  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  a.program = ec ? path : absolute.lexically_normal().string();
  a.machine = std::move(machine);
  a.shadow = std::move(shadow);
  a.sessionText = std::move(sessionText);
  a.traceText = std::move(traceText);
  a.stopOnEntry = stopOnEntry;
  a.noDebug = noDebug;
  a.limit = limit;
  a.traceLines = traceLines;
  a.startState = MachineState::of(*a.machine);
  a.session = std::make_unique<DebugSession>(
      *a.machine, a.showReg, readInstructionLines(path.c_str(), *a.machine), a.sessionText->f);
  a.session->setStepLimit(limit);
  Adapter* adapter = &a;
  a.session->setBreakCondition([adapter](int32_t at) { return breakHolds(*adapter, at); });
  a.trace = std::make_unique<TraceWriter>(a.traceText->f, *a.shadow, a.showReg);
  a.session->start();
  a.session->written();
  a.startText = a.sessionText->take();
  if (a.shadow->nInst > 0) a.trace->writeInitial();
  a.trace->flush();
  a.output("stdout", a.traceText->take());
  a.event("initialized");
  return replyResult(nullptr);
}

// The first stop: at the start when the run cannot go on or is asked to stop
// there, else where the run first stops.
Reply configurationDone(Adapter& a, const json&) {
  if (auto refused = notReady(a)) return *refused;
  bool atEnd = a.machine->ip == a.machine->nInst;
  if (atEnd || a.limit == 0) {
    // The start's text has no trace line before its message when there are no instructions.
    tellStop(a, a.noDebug ? Move::Run : Move::Step,
             a.machine->nInst > 0 ? a.startText : "\n" + a.startText, nullptr, a.startState, 0);
  } else if (a.noDebug) {
    move(a, Move::Run);
  } else if (a.stopOnEntry) {
    a.event("stopped", {{"reason", "entry"}, {"threadId", THREAD_ID}, {"allThreadsStopped", true}});
  } else if (a.breakSet.count(0) != 0 && breakHolds(a, 0)) {
    // A run stops before a breakpoint's line, and the first line comes before any step.
    a.event("stopped",
            {{"reason", "breakpoint"}, {"threadId", THREAD_ID}, {"allThreadsStopped", true}});
  } else {
    move(a, Move::Continue);
  }
  return replyResult(nullptr);
}

bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) || a == b;
}

Reply setBreakpoints(Adapter& a, const json& params) {
  if (auto refused = notReady(a)) return *refused;
  std::string path = params.at("source").value("path", "");
  bool ours = sameFile(path, a.program);
  json breakpoints = json::array();
  std::map<int32_t, std::vector<BreakCondition>> lines;
  for (const json& b : params.value("breakpoints", json::array())) {
    int64_t lineNo = b.at("line").get<int64_t>();
    json answer = {{"verified", false}, {"line", lineNo}};
    int32_t at = ours ? instructionOnLine(*a.machine, lineNo) : -1;
    BreakCondition condition;
    std::string error;
    if (!ours) {
      error = "V tej datoteki ni programa, ki tece.";
    } else if (at < 0) {
      error = withoutLineEnds(a.command("b " + std::to_string(lineNo)));
    } else if (b.contains("condition") && !b.at("condition").get<std::string>().empty()) {
      RegisterCondition c;
      if (parseRegisterCondition(b.at("condition").get<std::string>(), *a.machine, true, c, error))
        condition = c;
    }
    if (at >= 0 && error.empty()) {
      answer["verified"] = true;
      lines[at].push_back(condition);
    } else {
      answer["message"] = error;
    }
    breakpoints.push_back(std::move(answer));
  }
  if (ours) {
    a.lineBreaks = std::move(lines);
    syncBreakpoints(a);
  }
  return replyResult({{"breakpoints", std::move(breakpoints)}});
}

// Breakpoints on labels by their names, as the debugger's "b LABEL".
Reply setFunctionBreakpoints(Adapter& a, const json& params) {
  if (auto refused = notReady(a)) return *refused;
  json breakpoints = json::array();
  std::map<int32_t, std::vector<BreakCondition>> labels;
  for (const json& b : params.value("breakpoints", json::array())) {
    std::string name = b.at("name").get<std::string>();
    json answer = {{"verified", false}};
    Label* label = name.size() <= static_cast<size_t>(MAX_LABEL_LEN) &&
                           name.find('\0') == std::string::npos && isLabelName(name.c_str())
                       ? a.machine->labels.find(name.c_str(), false)
                       : nullptr;
    BreakCondition condition;
    std::string error;
    if (label == nullptr || label->inst < 0) {
      error = "Ni labele \"" + echoed(name) + "\".";
    } else if (b.contains("condition") && !b.at("condition").get<std::string>().empty()) {
      RegisterCondition c;
      if (parseRegisterCondition(b.at("condition").get<std::string>(), *a.machine, true, c, error))
        condition = c;
    }
    if (error.empty()) {
      answer["verified"] = true;
      answer["line"] = a.machine->inst[label->inst].line;
      labels[label->inst].push_back(condition);
    } else {
      answer["message"] = error;
    }
    breakpoints.push_back(std::move(answer));
  }
  a.labelBreaks = std::move(labels);
  syncBreakpoints(a);
  return replyResult({{"breakpoints", std::move(breakpoints)}});
}

Reply dataBreakpointInfo(Adapter& a, const json& params) {
  if (auto refused = notReady(a)) return *refused;
  std::string name = params.at("name").get<std::string>();
  int reg = 0;
  std::string error;
  if (params.contains("variablesReference") && !params.at("variablesReference").is_null()) {
    findVariable(a, params.at("variablesReference").get<int>(), name, reg, error);
  } else {
    RegisterCondition c;
    if (parseRegisterCondition(name, *a.machine, false, c, error) && c.left.reg == 0)
      error = "Ni registra \"" + echoed(name) + "\".";
    reg = error.empty() ? c.left.reg : 0;
  }
  if (reg == 0) return replyResult({{"dataId", nullptr}, {"description", error}});
  return replyResult({{"dataId", registerName(reg)},
                      {"description", displayName(*a.machine, reg)},
                      {"accessTypes", {"write"}},
                      {"canPersist", false}});
}

// Data breakpoints are the debugger's watched registers: a run either way
// stops where one of them changes.
Reply setDataBreakpoints(Adapter& a, const json& params) {
  if (auto refused = notReady(a)) return *refused;
  json breakpoints = json::array();
  std::set<int> wanted;
  for (const json& b : params.at("breakpoints")) {
    std::string id = b.at("dataId").get<std::string>();
    RegisterCondition c;
    std::string error;
    json answer = {{"verified", false}};
    if (parseRegisterCondition(id, *a.machine, false, c, error) && c.left.reg != 0 &&
        c.comparison == RegisterCondition::NONE) {
      wanted.insert(c.left.reg);
      answer["verified"] = true;
      answer["description"] = displayName(*a.machine, c.left.reg);
    } else {
      answer["message"] = error.empty() ? "Ni registra \"" + echoed(id) + "\"." : error;
    }
    breakpoints.push_back(std::move(answer));
  }
  for (int r : a.watchSet)
    if (!wanted.count(r)) a.command("unwatch " + registerName(r));
  for (int r : wanted)
    if (!a.watchSet.count(r)) a.command("w " + registerName(r));
  a.watchSet = std::move(wanted);
  return replyResult({{"breakpoints", std::move(breakpoints)}});
}

Reply threads(Adapter&, const json&) {
  return replyResult({{"threads", {{{"id", THREAD_ID}, {"name", "plavec"}}}}});
}

// One frame, at the line to run next, named after the step it will be; at
// the program's end, at the line of the last step, named after the end.
Reply stackTrace(Adapter& a, const json&) {
  if (auto refused = notReady(a)) return *refused;
  json frames = json::array();
  const Machine& m = *a.machine;
  int64_t line = 0;
  std::string name;
  if (m.ip != m.nInst) {
    line = m.inst[m.ip].line;
    name = "Korak " + std::to_string(a.session->steps());
  } else if (m.nInst > 0) {
    const std::vector<UndoRecord>& history = a.session->history();
    auto last = std::find_if(history.rbegin(), history.rend(),
                             [](const UndoRecord& r) { return r.kind != UndoRecord::SET; });
    line = m.inst[last != history.rend() ? last->ip : m.nInst - 1].line;
    name = "Konec po " + stepsLocative(a.session->steps());
  }
  if (line > 0)
    frames.push_back(
        {{"id", FRAME_ID},
         {"name", name},
         {"source",
          {{"name", std::filesystem::path(a.program).filename().string()}, {"path", a.program}}},
         {"line", line},
         {"column", 1}});
  int64_t total = static_cast<int64_t>(frames.size());
  return replyResult({{"stackFrames", std::move(frames)}, {"totalFrames", total}});
}

Reply scopes(Adapter& a, const json&) {
  if (auto refused = notReady(a)) return *refused;
  auto scope = [&](const char* name, int reference) {
    return json{{"name", name},
                {"variablesReference", reference},
                {"namedVariables", registersOf(a, reference).size()},
                {"expensive", false}};
  };
  return replyResult({{"scopes",
                       {scope("Registri v sledi", SHOWN_SCOPE), scope("Vsi registri", ALL_SCOPE),
                        scope("Zadnji korak", LAST_STEP_SCOPE)}}});
}

Reply variables(Adapter& a, const json& params) {
  if (auto refused = notReady(a)) return *refused;
  int scope = params.at("variablesReference").get<int>();
  json vars = json::array();
  for (int r : registersOf(a, scope))
    vars.push_back({{"name", variableName(a, scope, r)},
                    {"value", std::to_string(a.machine->reg[r])},
                    {"type", "int32"},
                    {"evaluateName", registerName(r)},
                    {"variablesReference", 0}});
  return replyResult({{"variables", std::move(vars)}});
}

// The debugger's "set rN=V", which going back undoes like a step.
Reply setVariable(Adapter& a, const json& params) {
  if (auto refused = notReady(a)) return *refused;
  int scope = params.at("variablesReference").get<int>();
  std::string name = params.at("name").get<std::string>();
  std::string value = params.at("value").get<std::string>();
  int reg = 0;
  std::string error;
  if (!findVariable(a, scope, name, reg, error)) return replyError(rpc::REQUEST_FAILED, error);
  if (value.find_first_of("\r\n") != std::string::npos)
    return replyError(rpc::REQUEST_FAILED, "Neveljavna vrednost.");
  size_t before = a.session->history().size();
  std::string text = a.command("set " + registerName(reg) + "=" + value);
  if (a.session->history().size() == before)
    return replyError(rpc::REQUEST_FAILED, withoutLineEnds(text));
  a.shadowBehind = true;
  // The register shows in more than one scope.
  if (a.clientTakesInvalidated) a.event("invalidated", {{"areas", {"variables"}}});
  return replyResult({{"value", std::to_string(a.machine->reg[reg])}, {"type", "int32"}});
}

// A register, a number or a comparison; in the debug console also the
// debugger's "goto STEP", which moves to the state after that many steps.
Reply evaluate(Adapter& a, const json& params) {
  if (auto refused = notReady(a)) return *refused;
  std::string expression = params.at("expression").get<std::string>();
  if (params.value("context", "") == "repl" && expression.rfind("goto", 0) == 0 &&
      (expression.size() == 4 || expression[4] == ' ')) {
    Reply reply = move(a, Move::Goto, expression, "goto");
    if (reply.ok)
      reply.result = {{"result", "Korak " + std::to_string(a.session->steps())},
                      {"variablesReference", 0}};
    return reply;
  }
  RegisterCondition c;
  std::string error;
  if (!parseRegisterCondition(expression, *a.machine, false, c, error))
    return replyError(rpc::REQUEST_FAILED, error);
  return replyResult(
      {{"result", std::to_string(evaluateCondition(c, *a.machine))}, {"variablesReference", 0}});
}

Reply next(Adapter& a, const json&) {
  return move(a, Move::Step);
}
Reply stepBack(Adapter& a, const json&) {
  return move(a, Move::Back);
}
Reply continueRun(Adapter& a, const json&) {
  Reply reply = move(a, Move::Continue);
  if (reply.ok) reply.result = {{"allThreadsContinued", true}};
  return reply;
}
Reply reverseContinue(Adapter& a, const json&) {
  return move(a, Move::ReverseContinue);
}

// An editor shows Step Out whatever the adapter says; sbn has no calls to
// step out of.
Reply stepOut(Adapter&, const json&) {
  return replyError(rpc::REQUEST_FAILED, "Program nima podprogramov; izstopiti ni iz cesa.");
}

// A continue that is running stops at its next block and says so; otherwise
// there is nothing to pause.
Reply pause(Adapter&, const json&) {
  return replyResult(nullptr);
}

Reply terminate(Adapter& a, const json&) {
  endSession(a);
  return replyResult(nullptr);
}

// The session's end goes out before the answer, after which the client may
// stop listening.
Reply disconnect(Adapter& a, const json&) {
  if (a.session) endSession(a);
  a.sendEvents();
  a.done = true;
  return replyResult(nullptr);
}

const Method<Adapter> METHODS[] = {
    {"initialize", initialize},
    {"launch", launch},
    {"configurationDone", configurationDone},
    {"setBreakpoints", setBreakpoints},
    {"setFunctionBreakpoints", setFunctionBreakpoints},
    {"setExceptionBreakpoints",
     [](Adapter&, const json&) { return replyResult({{"breakpoints", json::array()}}); }},
    {"dataBreakpointInfo", dataBreakpointInfo},
    {"setDataBreakpoints", setDataBreakpoints},
    {"threads", threads},
    {"stackTrace", stackTrace},
    {"scopes", scopes},
    {"variables", variables},
    {"setVariable", setVariable},
    {"evaluate", evaluate},
    {"next", next},
    {"stepIn", next},
    {"stepOut", stepOut},
    {"stepBack", stepBack},
    {"continue", continueRun},
    {"reverseContinue", reverseContinue},
    {"pause", pause},
    {"terminate", terminate},
    {"disconnect", disconnect},
};

}  // namespace

namespace {

// Serves until the client disconnects or the input ends. The reader thread is
// waited for when waitForReader says so, which needs an input that ends.
int serve(std::FILE* in, std::FILE* out, const DapServerOptions& options, bool waitForReader) {
  Inbox inbox;
  std::thread reader(readRequests, MessageReader{in}, std::ref(inbox));
  DapSender sender{out};
  Adapter adapter;
  adapter.options = options;
  adapter.sender = &sender;
  adapter.inbox = &inbox;
  while (!adapter.done && !sender.failed) {
    Incoming item;
    {
      std::unique_lock<std::mutex> lock(inbox.mutex);
      inbox.arrived.wait(lock, [&] { return !inbox.items.empty(); });
      item = std::move(inbox.items.front());
      inbox.items.pop_front();
    }
    if (item.status == ReadStatus::End) break;
    DapRequest& request = item.request;
    if (item.ok && request.command == "pause") --inbox.pauses;
    if (item.ok && endsSession(request.command)) --inbox.ends;
    if (item.status == ReadStatus::Malformed) {
      sendResponse(sender, request, replyError(rpc::PARSE_ERROR, item.error));
      continue;
    }
    if (!item.ok) {
      sendResponse(sender, request, replyError(rpc::INVALID_REQUEST, item.error));
      continue;
    }
    sendResponse(sender, request, dispatch(METHODS, request.command, adapter, request.arguments));
    adapter.sendEvents();
    if (adapter.then) {
      auto work = std::move(adapter.then);
      adapter.then = nullptr;
      adapter.live = true;
      work(adapter);
      adapter.live = false;
    }
  }
  if (waitForReader)
    reader.join();
  else
    reader.detach();
  return sender.failed ? EXIT_TROUBLE : EXIT_DONE;
}

}  // namespace

int serveDebugAdapter(std::FILE* in, std::FILE* out, const DapServerOptions& options) {
  return serve(in, out, options, true);
}

// An editor may keep the adapter's standard input open after it disconnected,
// so the reader thread is left where it waits, and the process ends at once.
int dapCommand() {
  int status = serve(stdin, stdout, DapServerOptions{}, false);
  std::fflush(stdout);
  std::_Exit(status);
}

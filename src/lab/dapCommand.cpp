// plavec-lab dap: the debugger of plavec-lab debug behind the Debug Adapter
// Protocol, over standard input and output, for editors. The requests are the
// moves and settings of the debugger's model (lab/debugger/Debugger.h), so
// stops, limits and refusals are the terminal debugger's; every answer is read
// back from the model, which holds the breakpoints, the watches and the run.
// The simulator's trace writer writes each step's line as the model takes it,
// so the editor's output is plavec's trace, byte for byte, up to a bound per
// move.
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
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lab/analysis/ProgramCheck.h"
#include "lab/analysis/RegisterCondition.h"
#include "lab/commands.h"
#include "lab/common/exitCodes.h"
#include "lab/common/loading.h"
#include "lab/common/places.h"
#include "lab/common/words.h"
#include "lab/debugger/DebugConsole.h"
#include "lab/debugger/Debugger.h"
#include "lab/protocol/dapMessages.h"
#include "lab/protocol/transport.h"
#include "run/TraceWriter.h"
#include "run/regList.h"

using nlohmann::json;

namespace {

constexpr int THREAD_ID = 1;
constexpr int FRAME_ID = 1;
// The scopes' variablesReference.
constexpr int SHOWN_SCOPE = 1, ALL_SCOPE = 2, LAST_STEP_SCOPE = 3;
constexpr size_t OUTPUT_CHUNK = 1 << 20;  // bytes of trace in one output event
// The trace lines of one move that go to the editor, unless the launch sets it.
constexpr int64_t TRACE_LINES = 1000;
// Steps of a run between two looks at the requests: few while trace lines
// are written (each may be 2.5 kB, which the client must read first), many after.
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
    if (item.status == ReadStatus::Message)
      item.ok = readDapRequest(body, item.request, item.error);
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

std::string withoutLineEnds(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

struct Adapter {
  DapServerOptions options;
  DapSender* sender = nullptr;
  Inbox* inbox = nullptr;
  std::vector<std::pair<std::string, json>> events;  // sent after the response
  bool live = false;                                 // the response is out: events go out at once
  std::function<void(Adapter&)> then;                // what a request does once it is answered
  bool done = false;                                 // disconnected
  bool ended = false;                                // terminated, or a noDebug run is over
  bool clientTakesInvalidated = false;               // the client refreshes views on "invalidated"

  // The launched program; everything below is there once launch succeeded.
  std::string program;
  std::unique_ptr<Machine> machine;
  std::unique_ptr<Debugger> debugger;
  bool showReg[MAX_REG + 1] = {};
  std::string traceText;  // what the trace writer wrote and the editor has not had yet
  std::unique_ptr<TraceWriter> trace;
  bool stopOnEntry = false;
  bool noDebug = false;
  // The output of a move: at most traceLines trace lines, the rest counted.
  int64_t traceLines = TRACE_LINES;
  int64_t linesLeft = 0, linesOmitted = 0;
  bool valuesRead = false;  // the trace writer has the registers as they are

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
  // The trace lines written since the last call go out.
  void outputTrace() {
    trace->flush();
    if (traceText.empty()) return;
    output("stdout", traceText);
    traceText.clear();
  }
  // One step's trace line while the move's bound allows, else it is counted.
  void traceStep(int64_t stepNo, const UndoRecord& step) {
    if (linesLeft == 0) {
      ++linesOmitted;
      valuesRead = false;
      return;
    }
    --linesLeft;
    if (!valuesRead) trace->rereadValues();
    valuesRead = true;
    trace->writeStep(stepNo, step.ip);
    if (traceText.size() >= OUTPUT_CHUNK) outputTrace();
  }
};

// Why a request that needs the launched program cannot be carried out, if it cannot.
std::optional<Reply> notReady(const Adapter& a) {
  if (a.ended) return replyError(rpc::INVALID_REQUEST, "Seja je koncana.");
  if (!a.debugger)
    return replyError(rpc::SERVER_NOT_INITIALIZED, "Program se ni zagnan; najprej launch.");
  return std::nullopt;
}

// The registers of a scope, in order.
std::vector<int> registersOf(const Adapter& a, int scope) {
  std::vector<int> regs;
  if (scope == SHOWN_SCOPE || scope == ALL_SCOPE) {
    for (int r = 1; r <= MAX_REG; ++r)
      if (scope == ALL_SCOPE || a.showReg[r]) regs.push_back(r);
  } else if (scope == LAST_STEP_SCOPE) {
    if (const UndoRecord* last = a.debugger->lastStep()) regs.push_back(last->reg);
  }
  return regs;
}

// A variable's name in its scope: the register's name in all of them, its
// display name elsewhere.
std::string variableName(const Adapter& a, int scope, int r) {
  return scope == ALL_SCOPE ? registerName(r) : displayName(*a.machine, r);
}

// The tool's status for where the run stands: 0 at the program's end, 1
// anywhere else (it has not ended).
int statusOf(const Adapter& a) {
  return a.debugger->atEnd() ? EXIT_DONE : EXIT_NOT_OK;
}

// The end of the session, once: the debuggee's status, then terminated.
void endSession(Adapter& a) {
  if (a.ended) return;
  if (a.debugger) {
    a.ended = true;
    a.event("exited", {{"exitCode", statusOf(a)}});
  }
  a.event("terminated");
}

// The line that tells how many trace lines a move left out, and how to see them.
void reportOmitted(Adapter& a) {
  if (a.linesOmitted == 0) return;
  a.output("console", "Izpuscenih vrstic sledi: " + std::to_string(a.linesOmitted) +
                          ". Vse pokaze vecji traceLines v launch.json (zdaj " +
                          std::to_string(a.traceLines) + ") ali plavec v terminalu.\n");
}

// The moves. Continue and the run without debugging go in blocks of steps.
enum class Move { Step, Back, Continue, ReverseContinue, Goto, Run };

Stop moveBlock(Adapter& a, Move kind, int64_t target) {
  Debugger& d = *a.debugger;
  int64_t steps = a.linesLeft > 0 ? TRACED_BLOCK : BLOCK;
  Stop stop;
  switch (kind) {
    case Move::Step:
      stop = d.forward(1);
      break;
    case Move::Back:
      stop = d.back(1);
      break;
    case Move::Continue:
    case Move::Run:
      stop = d.continueForward(steps);
      break;
    case Move::ReverseContinue:
      stop = d.continueBack(BLOCK);
      break;
    case Move::Goto:
      // Forwards a block at a time, as a continue; back at once, which is
      // no more than undoing records.
      if (target > d.steps() && target <= d.stepLimit() && target - d.steps() > steps) {
        stop = d.goToStep(d.steps() + steps);
        if (stop.reason == StopReason::Step) stop = Stop::of(StopReason::Running);
      } else {
        stop = d.goToStep(target);
      }
      break;
  }
  a.outputTrace();
  return stop;
}

const char* stopReasonText(StopReason reason) {
  switch (reason) {
    case StopReason::Breakpoint:
      return "breakpoint";
    case StopReason::Watch:
      return "data breakpoint";
    case StopReason::Start:
      return "entry";
    case StopReason::End:
      return "end";
    case StopReason::Limit:
      return "limit";
    case StopReason::Loop:
      return "loop";
    case StopReason::Interrupted:
      return "pause";
    default:
      return "step";
  }
}

// Where a move stopped: the debugger's words for it, and a stop with its
// reason; at the limit also the simulator's line and, where the run is
// proved to loop, the proof. A run without debugging ends the session instead.
void tellStop(Adapter& a, Move kind, const Stop& stop, const char* reason = nullptr) {
  const Debugger& d = *a.debugger;
  reportOmitted(a);
  std::string messages;
  for (const std::string& line :
       {stopText(d, stop, kind == Move::ReverseContinue), standingText(d)})
    if (!line.empty()) messages += line + "\n";
  std::string proof;
  if (stop.reason == StopReason::Loop) {
    appendFormat(proof, "zanka: stanje po koraku %" PRId64 " se ponovi po ", stop.loopFrom);
    proof += stepsLocative(stop.loopLength);
    messages += proof + "\n";
  }
  if (d.atLimit() && !d.atEnd()) {
    std::string line;
    appendFormat(line, "Program se ne konca vedno v %" PRId64 " ali manj korakih.\n",
                 d.stepLimit());
    a.output("stdout", line);
  }
  if (!messages.empty()) a.output("console", messages);
  if (kind == Move::Run) {
    endSession(a);
    return;
  }
  // Where the run can go no further, that is the reason, whatever else the
  // move met on its last step (a watched register's change, say) and
  // whatever the move is called (a goto).
  StopReason why = d.atEnd()                                        ? StopReason::End
                   : d.atLimit() && stop.reason != StopReason::Loop ? StopReason::Limit
                                                                    : stop.reason;
  if (reason == nullptr || why == StopReason::End || why == StopReason::Limit)
    reason = stopReasonText(why);
  json body = {{"reason", reason}, {"threadId", THREAD_ID}, {"allThreadsStopped", true}};
  std::string description = !proof.empty() ? proof : withoutLineEnds(messages);
  if (!description.empty()) body["text"] = body["description"] = description;
  a.event("stopped", std::move(body));
}

// A move after its first block (a continue either way, a goto forwards, a
// run), once the request is answered: block by block until it stops, a pause
// comes (not to a run), or the session is to end.
void runOn(Adapter& a, Move kind, int64_t target, const char* reason) {
  for (;;) {
    if (a.inbox->ends > 0 || a.sender->failed) {
      reportOmitted(a);
      return;
    }
    if (kind != Move::Run && a.inbox->pauses > 0) {
      tellStop(a, kind, Stop::of(StopReason::Interrupted));
      return;
    }
    Stop stop = moveBlock(a, kind, target);
    if (stop.reason != StopReason::Running) {
      tellStop(a, kind, stop, reason);
      return;
    }
  }
}

// Makes a move, then tells what happened: the trace lines of the steps taken,
// the debugger's words, and the stop. A move that cannot be made answers
// with the model's refusal.
Reply move(Adapter& a, Move kind, int64_t target = 0, const char* reason = nullptr) {
  if (auto refused = notReady(a)) return *refused;
  a.linesLeft = a.traceLines;
  a.linesOmitted = 0;
  a.valuesRead = false;
  Stop first = moveBlock(a, kind, target);
  if (first.refused()) return replyError(rpc::REQUEST_FAILED, first.message);
  if (first.reason == StopReason::Running)
    a.then = [kind, target, reason](Adapter& adapter) { runOn(adapter, kind, target, reason); };
  else
    tellStop(a, kind, first, reason);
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

// The simulator's lines of the starting values, from its own list code, as
// a value: the list applied once more, to a machine of no use after.
std::string startingLines(const std::string& initList) {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* lines = open_memstream(&text, &size);
  if (lines == nullptr) return "";
  Machine scratch;  // the list's values go here; only its lines are wanted
  bool ignored[MAX_REG + 1] = {};
  applyRegList(initList, lines, true, scratch, ignored);
  std::fclose(lines);
  std::string result(text, size);
  std::free(text);
  return result;
}

Reply launch(Adapter& a, const json& params) {
  if (a.ended) return replyError(rpc::INVALID_REQUEST, "Seja je koncana.");
  if (a.debugger) return replyError(rpc::INVALID_REQUEST, "Program ze tece.");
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
      !boolField(params, "noDebug", noDebug, error) || !countField(params, "limit", limit, error) ||
      !countField(params, "traceLines", traceLines, error))
    return replyError(rpc::INVALID_PARAMS, error);
  if (!program)
    return replyError(rpc::INVALID_PARAMS, "Manjka program (pot do datoteke s programom).");
  if (limit < 0 || limit > MAX_STEPS)
    return replyError(rpc::INVALID_PARAMS,
                      "Meja korakov (limit) mora biti med 0 in " + std::to_string(MAX_STEPS) + ".");
  if (traceLines < 0 || traceLines > MAX_STEPS)
    return replyError(rpc::INVALID_PARAMS,
                      fieldError("traceLines", "celo stevilo od 0 do 1000000"));
  std::string path = a.options.fixedProgram != nullptr ? a.options.fixedProgram : *program;
  limit = std::min(limit, a.options.maxLimit);

  auto machine = std::make_unique<Machine>();
  Loaded loaded = load(path, *machine, withLists(initList, printList, a.showReg));
  if (!loaded.ok) {
    a.event("terminated");
    return replyError(rpc::REQUEST_FAILED, loaded.message);
  }
  // Without a list, the registers that the program writes, as the check finds them.
  if (!printList) {
    std::fill(std::begin(a.showReg), std::end(a.showReg), false);
    for (int r : checkProgram(*machine).outputs) a.showReg[r] = true;
  }

  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  a.program = ec ? path : absolute.lexically_normal().string();
  a.machine = std::move(machine);
  a.stopOnEntry = stopOnEntry;
  a.noDebug = noDebug;
  a.traceLines = traceLines;
  a.debugger = std::make_unique<Debugger>(*a.machine);
  a.debugger->setStepLimit(limit);
  Adapter* adapter = &a;
  a.debugger->setStepObserver(
      [adapter](int64_t stepNo, const UndoRecord& step) { adapter->traceStep(stepNo, step); });
  a.trace = std::make_unique<TraceWriter>(a.traceText, *a.machine, a.showReg);
  if (initList) a.output("stdout", startingLines(*initList));
  if (a.machine->nInst > 0) a.trace->writeInitial();
  a.outputTrace();
  a.event("initialized");
  return replyResult(nullptr);
}

// The first stop: at the start when the run cannot go on or is asked to stop
// there, else where the run first stops.
Reply configurationDone(Adapter& a, const json&) {
  if (auto refused = notReady(a)) return *refused;
  const Debugger& d = *a.debugger;
  if (d.atEnd() || d.atLimit()) {
    tellStop(a, a.noDebug ? Move::Run : Move::Step, Stop::of(StopReason::Step));
  } else if (a.noDebug) {
    move(a, Move::Run);
  } else if (a.stopOnEntry) {
    a.event("stopped", {{"reason", "entry"}, {"threadId", THREAD_ID}, {"allThreadsStopped", true}});
  } else if (d.hasBreakpoint(0) && d.breakpointHolds(0)) {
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

// A breakpoint's condition from the editor; none when it is empty. False with
// the refusal.
bool readCondition(const Adapter& a, const json& b, std::optional<RegisterCondition>& condition,
                   std::string& error) {
  if (!b.contains("condition") || b.at("condition").get<std::string>().empty()) return true;
  RegisterCondition c;
  if (!parseRegisterCondition(b.at("condition").get<std::string>(), *a.machine, true, c, error))
    return false;
  condition = c;
  return true;
}

// The editor's list of breakpoints of one kind (on lines, or on labels by
// name) replaces the model's of that kind. A run without debugging has none.
template <typename SetOne>
json replaceBreakpoints(Adapter& a, bool byLabel, const json& wanted, SetOne setOne) {
  a.debugger->clearBreakpoints(byLabel);
  json answers = json::array();
  for (const json& b : wanted) {
    json answer = {{"verified", false}};
    std::optional<RegisterCondition> condition;
    std::string error;
    if (a.noDebug) {
      answer["message"] = "Tek brez razhroscevanja se ne ustavlja.";
    } else if (!readCondition(a, b, condition, error)) {
      answer["message"] = error;
    } else if (Change c = setOne(b, condition); c.refused()) {
      answer["message"] = c.message;
    } else {
      answer["verified"] = true;
      answer["line"] = c.line;
    }
    answers.push_back(std::move(answer));
  }
  return answers;
}

Reply setBreakpoints(Adapter& a, const json& params) {
  if (auto refused = notReady(a)) return *refused;
  std::string path = params.at("source").value("path", "");
  json wanted = params.value("breakpoints", json::array());
  if (!sameFile(path, a.program)) {
    json answers = json::array();
    for (const json& b : wanted)
      answers.push_back({{"verified", false},
                         {"line", b.at("line")},
                         {"message", "V tej datoteki ni programa, ki tece."}});
    return replyResult({{"breakpoints", std::move(answers)}});
  }
  json answers = replaceBreakpoints(a, false, wanted, [&](const json& b, auto condition) {
    return a.debugger->setBreakpoint(b.at("line").get<int64_t>(), std::move(condition));
  });
  // An unverified breakpoint stays on the line it was set on.
  for (size_t i = 0; i < answers.size(); ++i)
    if (!answers[i]["verified"].get<bool>()) answers[i]["line"] = wanted[i].at("line");
  return replyResult({{"breakpoints", std::move(answers)}});
}

// Breakpoints on labels by their names, as the debugger's "b LABEL".
Reply setFunctionBreakpoints(Adapter& a, const json& params) {
  if (auto refused = notReady(a)) return *refused;
  json answers = replaceBreakpoints(a, true, params.value("breakpoints", json::array()),
                                    [&](const json& b, auto condition) {
                                      return a.debugger->setBreakpointAtLabel(
                                          b.at("name").get<std::string>(), std::move(condition));
                                    });
  return replyResult({{"breakpoints", std::move(answers)}});
}

// The register a data breakpoint names: rN or a display name.
Reply dataBreakpointInfo(Adapter& a, const json& params) {
  if (auto refused = notReady(a)) return *refused;
  int reg = 0;
  std::string error;
  if (!readRegister(*a.machine, params.at("name").get<std::string>(), reg, error))
    return replyResult({{"dataId", nullptr}, {"description", error}});
  return replyResult({{"dataId", registerName(reg)},
                      {"description", displayName(*a.machine, reg)},
                      {"accessTypes", {"write"}},
                      {"canPersist", false}});
}

// Data breakpoints are the debugger's watched registers: a run either way
// stops where one of them changes. The editor's list replaces the model's.
Reply setDataBreakpoints(Adapter& a, const json& params) {
  if (auto refused = notReady(a)) return *refused;
  for (int r : a.debugger->watches()) a.debugger->clearWatch(r);
  json answers = json::array();
  for (const json& b : params.at("breakpoints")) {
    json answer = {{"verified", false}};
    int reg = 0;
    std::string error;
    if (a.noDebug) {
      answer["message"] = "Tek brez razhroscevanja se ne ustavlja.";
    } else if (!readRegister(*a.machine, b.at("dataId").get<std::string>(), reg, error)) {
      answer["message"] = error;
    } else if (Change c = a.debugger->setWatch(reg); c.refused()) {
      answer["message"] = c.message;
    } else {
      answer["verified"] = true;
      answer["description"] = displayName(*a.machine, reg);
    }
    answers.push_back(std::move(answer));
  }
  return replyResult({{"breakpoints", std::move(answers)}});
}

Reply threads(Adapter&, const json&) {
  return replyResult({{"threads", {{{"id", THREAD_ID}, {"name", "plavec"}}}}});
}

// One frame, at the line to run next, named after the step it will be; at
// the program's end, at the line of the last step, named after the end.
Reply stackTrace(Adapter& a, const json&) {
  if (auto refused = notReady(a)) return *refused;
  const Debugger& d = *a.debugger;
  const Machine& m = *a.machine;
  json frames = json::array();
  int64_t line = d.line();
  std::string name = "Korak " + std::to_string(d.steps());
  if (d.atEnd() && m.nInst > 0) {
    const UndoRecord* last = d.lastStep();
    line = m.inst[last != nullptr ? last->ip : m.nInst - 1].line;
    name = "Konec po " + stepsLocative(d.steps());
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
                    {"value", std::to_string(a.debugger->registers()[r])},
                    {"type", "int32"},
                    {"evaluateName", registerName(r)},
                    {"variablesReference", 0}});
  return replyResult({{"variables", std::move(vars)}});
}

// Sets a register by hand, which going back undoes like a step.
Reply setVariable(Adapter& a, const json& params) {
  if (auto refused = notReady(a)) return *refused;
  int reg = 0;
  int32_t value = 0;
  std::string error;
  if (!readRegister(*a.machine, params.at("name").get<std::string>(), reg, error) ||
      !readValue(params.at("value").get<std::string>(), value, error))
    return replyError(rpc::REQUEST_FAILED, error);
  if (Change c = a.debugger->setRegister(reg, value); c.refused())
    return replyError(rpc::REQUEST_FAILED, c.message);
  // The register shows in more than one scope.
  if (a.clientTakesInvalidated) a.event("invalidated", {{"areas", {"variables"}}});
  return replyResult({{"value", std::to_string(a.debugger->registers()[reg])}, {"type", "int32"}});
}

// A register, a number or a comparison; in the debug console also the
// debugger's "goto STEP", which moves to the state after that many steps.
Reply evaluate(Adapter& a, const json& params) {
  if (auto refused = notReady(a)) return *refused;
  std::string expression = params.at("expression").get<std::string>();
  if (params.value("context", "") == "repl" && expression.rfind("goto", 0) == 0 &&
      (expression.size() == 4 || expression[4] == ' ')) {
    std::string arg = expression.substr(std::min<size_t>(5, expression.size()));
    arg.erase(0, arg.find_first_not_of(' '));
    arg.erase(arg.find_last_not_of(' ') + 1);
    int64_t target = 0;
    std::string error;
    if (!readCount(arg, target, error)) return replyError(rpc::REQUEST_FAILED, error);
    Reply reply = move(a, Move::Goto, target, "goto");
    // A goto that goes on after the answer tells where it stopped with its stop.
    if (reply.ok)
      reply.result = {
          {"result", a.then ? std::string() : "Korak " + std::to_string(a.debugger->steps())},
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
  if (a.debugger) endSession(a);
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
     [](Adapter&, const json&) {
       return replyResult({{"breakpoints", json::array()}});
     }},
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

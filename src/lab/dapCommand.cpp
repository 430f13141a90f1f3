// plavec-lab dap: the debugger of plavec-lab debug behind the Debug Adapter
// Protocol, over standard input and output, for editors. The requests become
// the debugger's own commands, so stops, limits and messages are the same;
// the answers are read back from its state. The trace lines of the steps taken
// are written by a second machine that follows the first, so the editor's
// output is the simulator's trace, byte for byte.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lab/analysis/DebugSession.h"
#include "lab/analysis/RegisterCondition.h"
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
  std::vector<std::pair<std::string, json>> events;  // sent after the response
  bool done = false;                                 // disconnected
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
  int64_t limit = MAX_STEPS;
  std::string startText;  // what the debugger said at the start
  // Breakpoints by instruction index, from the source's lines and from labels.
  std::map<int32_t, std::vector<BreakCondition>> lineBreaks, labelBreaks;
  std::set<int32_t> breakSet;  // the instructions with a breakpoint in the session
  std::set<int> watchSet;      // the registers the session watches

  void event(std::string name, json body = nullptr) {
    events.emplace_back(std::move(name), std::move(body));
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

Reply notLaunched() {
  return replyError(rpc::SERVER_NOT_INITIALIZED, "Program se ni zagnan; najprej launch.");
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

// The program's end or the step limit: the limit's line as the simulator
// writes it, then the end of the debuggee and of the session.
void finish(Adapter& a, DebugSession::StopReason reason) {
  bool limit = reason == DebugSession::StopReason::Limit;
  if (limit) {
    std::string line;
    appendFormat(line, "Program se ne konca vedno v %" PRId64 " ali manj korakih.\n", a.limit);
    a.output("stdout", line);
  }
  a.event("exited", {{"exitCode", limit ? EXIT_NOT_OK : EXIT_DONE}});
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

// Moves with a command of the debugger (s, rs, c, rc, goto), then tells what
// happened: the trace lines of the steps taken, the debugger's messages, and
// a stop or the end. A move that cannot be made answers with its message.
Reply move(Adapter& a, const std::string& line, const char* reason = nullptr) {
  if (!a.session) return notLaunched();
  if (a.shadowBehind) {
    MachineState::of(*a.machine).restore(*a.shadow);
    a.trace->rereadValues();
    a.shadowBehind = false;
  }
  int64_t stepsBefore = a.session->steps();
  size_t historyBefore = a.session->history().size();
  std::string text = a.command(line);
  if (a.session->steps() == stepsBefore && a.session->history().size() == historyBefore)
    return replyError(rpc::REQUEST_FAILED, withoutLineEnds(text));
  if (a.session->steps() > stepsBefore) {
    runSteps(
        *a.shadow, a.session->steps() - stepsBefore,
        [&](const StepEvent& e) {
          a.trace->writeStep(static_cast<int32_t>(e.stepNo), e.at);
          return true;
        },
        stepsBefore);
    a.trace->flush();
    a.output("stdout", a.traceText->take());
  } else {
    a.shadowBehind = true;
  }
  std::string messages = messagesOf(text);
  if (!messages.empty()) a.output("console", messages);
  DebugSession::StopReason stopped = a.session->lastStop().reason;
  // A step that changes a watched register may also be the last one.
  if (a.machine->ip == a.machine->nInst) {
    finish(a, DebugSession::StopReason::End);
  } else if (a.session->steps() == a.limit) {
    finish(a, DebugSession::StopReason::Limit);
  } else {
    json body = {{"reason", reason != nullptr ? reason : stopReasonText(stopped)},
                 {"threadId", THREAD_ID},
                 {"allThreadsStopped", true}};
    if (!messages.empty()) body["text"] = body["description"] = withoutLineEnds(messages);
    a.event("stopped", std::move(body));
  }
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

Reply launch(Adapter& a, const json& params) {
  if (a.session) return replyError(rpc::INVALID_REQUEST, "Program ze tece.");
  if (!params.is_object() || !params.contains("program"))
    return replyError(rpc::INVALID_PARAMS, "Manjka program (pot do datoteke s programom).");
  std::string path = params.at("program").get<std::string>();
  if (a.options.fixedProgram != nullptr) path = a.options.fixedProgram;
  std::optional<std::string> initList, printList;
  if (params.contains("initialValues")) initList = params.at("initialValues").get<std::string>();
  if (params.contains("shownRegisters"))
    printList = params.at("shownRegisters").get<std::string>();
  bool stopOnEntry = params.value("stopOnEntry", false);
  int64_t limit = params.value("limit", int64_t{MAX_STEPS});
  if (limit < 0 || limit > MAX_STEPS)
    return replyError(rpc::INVALID_PARAMS, "Meja korakov (limit) mora biti med 0 in 1000000.");
  limit = std::min(limit, a.options.maxLimit);

  auto machine = std::make_unique<Machine>();
  auto shadow = std::make_unique<Machine>();
  std::string error;
  if (!loadWithLists(path, initList, printList, *machine, a.showReg, error) ||
      !loadWithLists(path, initList, printList, *shadow, a.showReg, error)) {
    a.event("terminated");
    return replyError(rpc::REQUEST_FAILED, error);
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
  a.limit = limit;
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

Reply configurationDone(Adapter& a, const json&) {
  if (!a.session) return notLaunched();
  if (a.machine->ip == a.machine->nInst) {
    a.output("console", a.startText);
    finish(a, DebugSession::StopReason::End);
  } else if (a.limit == 0) {
    finish(a, DebugSession::StopReason::Limit);
  } else if (a.stopOnEntry) {
    a.event("stopped", {{"reason", "entry"}, {"threadId", THREAD_ID}, {"allThreadsStopped", true}});
  } else if (a.breakSet.count(0) != 0 && breakHolds(a, 0)) {
    // A run stops before a breakpoint's line, and the first line comes before any step.
    a.event("stopped",
            {{"reason", "breakpoint"}, {"threadId", THREAD_ID}, {"allThreadsStopped", true}});
  } else {
    move(a, "c");
  }
  return replyResult(nullptr);
}

bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) || a == b;
}

Reply setBreakpoints(Adapter& a, const json& params) {
  if (!a.session) return notLaunched();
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
  if (!a.session) return notLaunched();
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
  if (!a.session) return notLaunched();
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
  if (!a.session) return notLaunched();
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

// One frame, at the line to run next, named after the step it will be.
Reply stackTrace(Adapter& a, const json&) {
  if (!a.session) return notLaunched();
  json frames = json::array();
  const Machine& m = *a.machine;
  if (m.ip != m.nInst) {
    frames.push_back(
        {{"id", FRAME_ID},
         {"name", "Korak " + std::to_string(a.session->steps())},
         {"source",
          {{"name", std::filesystem::path(a.program).filename().string()}, {"path", a.program}}},
         {"line", m.inst[m.ip].line},
         {"column", 1}});
  }
  int64_t total = static_cast<int64_t>(frames.size());
  return replyResult({{"stackFrames", std::move(frames)}, {"totalFrames", total}});
}

Reply scopes(Adapter& a, const json&) {
  if (!a.session) return notLaunched();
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
  if (!a.session) return notLaunched();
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
  if (!a.session) return notLaunched();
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
  if (!a.session) return notLaunched();
  std::string expression = params.at("expression").get<std::string>();
  if (params.value("context", "") == "repl" && expression.rfind("goto", 0) == 0 &&
      (expression.size() == 4 || expression[4] == ' ')) {
    Reply reply = move(a, expression, "goto");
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
  return move(a, "s");
}
Reply stepBack(Adapter& a, const json&) {
  return move(a, "rs");
}
Reply continueRun(Adapter& a, const json&) {
  Reply reply = move(a, "c");
  if (reply.ok) reply.result = {{"allThreadsContinued", true}};
  return reply;
}
Reply reverseContinue(Adapter& a, const json&) {
  return move(a, "rc");
}

// An editor shows Step Out whatever the adapter says; sbn has no calls to
// step out of.
Reply stepOut(Adapter&, const json&) {
  return replyError(rpc::REQUEST_FAILED, "Program nima podprogramov; izstopiti ni iz cesa.");
}

// Every run is bounded and done before the next request is read, so there is
// never a running program to pause.
Reply pause(Adapter&, const json&) {
  return replyResult(nullptr);
}

Reply terminate(Adapter& a, const json&) {
  a.event("terminated");
  return replyResult(nullptr);
}

Reply disconnect(Adapter& a, const json&) {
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

int serveDebugAdapter(std::FILE* in, std::FILE* out, const DapServerOptions& options) {
  MessageReader reader{in};
  DapSender sender{out};
  Adapter adapter;
  adapter.options = options;
  std::string body, error;
  while (!adapter.done && !sender.failed) {
    ReadStatus status = readMessage(reader, body, error);
    if (status == ReadStatus::End) break;
    DapRequest request;
    if (status == ReadStatus::Malformed) {
      sendResponse(sender, request, replyError(rpc::PARSE_ERROR, error));
      continue;
    }
    if (!readDapRequest(body, request, error)) {
      sendResponse(sender, request, replyError(rpc::INVALID_REQUEST, error));
      continue;
    }
    sendResponse(sender, request, dispatch(METHODS, request.command, adapter, request.arguments));
    for (auto& [name, eventBody] : adapter.events) sendEvent(sender, name, std::move(eventBody));
    adapter.events.clear();
  }
  return sender.failed ? EXIT_TROUBLE : EXIT_DONE;
}

int dapCommand() {
  return serveDebugAdapter(stdin, stdout, DapServerOptions{});
}

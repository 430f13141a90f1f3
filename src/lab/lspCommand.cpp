// plavec-lab lsp: a language server (LSP 3.17) over standard input and
// output. Each open document is loaded as check loads it, on every change:
// its diagnostics are check's, and labels, hovers, completion and formatting
// come from the parser's view of the lines that loaded (SourceFacts). The
// messages are read by a thread of their own, so that a request still waiting
// behind a slow one can be cancelled.
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "lab/analysis/ProgramCheck.h"
#include "lab/analysis/SourceFacts.h"
#include "lab/commands.h"
#include "lab/common/exitCodes.h"
#include "lab/common/words.h"
#include "lab/protocol/jsonRpc.h"
#include "lab/protocol/transport.h"
#include "machine/lookup.h"

using nlohmann::json;

namespace {

struct Document {
  std::string text;
  int64_t version = 0;
  // Of text, or empty (no machine) while text is not loaded: a change that
  // stopped half way, or a load that ran out of memory. The handlers answer
  // for such a document as for one that is not open.
  LoadedSource source;
  SourceCheck check;
};

bool loaded(const Document& d) {
  return d.source.machine != nullptr;
}

struct Server {
  RpcSender sender;
  bool initialized = false, shuttingDown = false, exited = false;
  bool utf8 = false;  // positions count bytes, else UTF-16 code units
  std::map<std::string, Document> documents;
};

// --- Positions: the protocol's (line from 0, a character in its encoding)
// against the lab's (line from 1, a byte column from 1).

std::string lineOf(const Document& d, int64_t line) {
  return lineText(d.text, d.source, line);
}

// The code units of the first bytes of text.
int64_t unitsOf(const Server& s, const std::string& text, size_t bytes) {
  if (s.utf8) return static_cast<int64_t>(bytes);
  int64_t units = 0;
  for (size_t i = 0; i < bytes && i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c & 0xc0) == 0x80) continue;  // a continuation byte
    units += c >= 0xf0 ? 2 : 1;        // beyond the BMP: a surrogate pair
  }
  return units;
}

// The bytes of text before character (clamped to the line).
size_t bytesOf(const Server& s, const std::string& text, int64_t character) {
  if (character <= 0) return 0;
  if (s.utf8) {
    // Inside a character: at its end, as a UTF-16 position inside a
    // surrogate pair is.
    size_t i = std::min(text.size(), static_cast<size_t>(character));
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xc0) == 0x80) ++i;
    return i;
  }
  int64_t units = 0;
  size_t i = 0;
  while (i < text.size() && units < character) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    units += c >= 0xf0 ? 2 : 1;
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xc0) == 0x80) ++i;
  }
  return i;
}

json position(const Server& s, const Document& d, int64_t line, int64_t column) {
  std::string text = lineOf(d, line);
  return {{"line", line - 1},
          {"character", unitsOf(s, text, static_cast<size_t>(std::max<int64_t>(column, 1) - 1))}};
}

json range(const Server& s, const Document& d, int64_t line, const TokenSpan& span) {
  return {{"start", position(s, d, line, span.column)},
          {"end", position(s, d, line, span.endColumn)}};
}

// A position's line or character, a whole number, clamped to the protocol's
// 0..2^31-1 so that no sum of it can overflow. Another type is a type error
// (invalid params).
int64_t coordinateOf(const json& pos, const char* key) {
  const json& value = pos.at(key);
  if (value.is_number_unsigned())
    return static_cast<int64_t>(std::min<uint64_t>(value.get<uint64_t>(), INT32_MAX));
  return std::clamp<int64_t>(value.get_ref<const json::number_integer_t&>(), 0, INT32_MAX);
}

// (line from 1, byte column from 1) of a protocol position.
std::pair<int64_t, int64_t> placeOf(const Server& s, const Document& d, const json& pos) {
  int64_t line = coordinateOf(pos, "line") + 1;
  int64_t character = coordinateOf(pos, "character");
  return {line, static_cast<int64_t>(bytesOf(s, lineOf(d, line), character)) + 1};
}

// The byte offset in text, cut into lines at lines.lineStarts, of a protocol
// position: past the end of its line at the line's end, past the last line
// at the end of the text.
size_t offsetOf(const Server& s, const std::string& text, const LoadedSource& lines,
                const json& pos) {
  int64_t line = coordinateOf(pos, "line");
  if (static_cast<size_t>(line) >= lines.lineStarts.size()) return text.size();
  return lines.lineStarts[static_cast<size_t>(line)] +
         bytesOf(s, lineText(text, lines, line + 1), coordinateOf(pos, "character"));
}

json location(const Server& s, const std::string& uri, const Document& d, int64_t line,
              const TokenSpan& span) {
  return {{"uri", uri}, {"range", range(s, d, line, span)}};
}

// --- Documents.

// Loads the document's text as check does. The old analysis goes first, so
// that the two are never in memory at once; out of memory, the document is
// left not loaded (never with the analysis of another text).
void analyse(Document& d) {
  d.source = LoadedSource{};
  d.check = SourceCheck{};
  try {
    LoadedSource source = loadSource(d.text);
    d.check = checkSource(d.text, source);
    d.source = std::move(source);
  } catch (const std::bad_alloc&) {
    // Nothing was assigned: the document stays not loaded.
  }
}

void publishDiagnostics(Server& s, const std::string& uri, const Document* d) {
  json list = json::array();
  if (d != nullptr && !loaded(*d))
    list.push_back({{"range", range(s, *d, 1, {1, 1})},
                    {"severity", 1},
                    {"code", "out-of-memory"},
                    {"source", "plavec-lab"},
                    {"message", "Premalo pomnilnika."}});
  else if (d != nullptr)
    for (const Diagnostic& diag : d->check.diagnostics) {
      json item = {{"range", range(s, *d, diag.line, {diag.column, diag.endColumn})},
                   {"severity", diag.error ? 1 : 2},
                   {"code", diag.kind},
                   {"source", "plavec-lab"},
                   {"message", diag.hint.empty() ? diag.message
                                                 : diag.message + "\nNamig: " + diag.hint}};
      if (!diag.hint.empty()) item["data"] = {{"hint", diag.hint}};
      list.push_back(item);
    }
  json params = {{"uri", uri}, {"diagnostics", list}};
  if (d != nullptr) params["version"] = d->version;
  sendRpcNotification(s.sender, "textDocument/publishDiagnostics", params);
}

// The open document that params name, if it is loaded; else nullptr.
Document* documentOf(Server& s, const json& params) {
  auto found = s.documents.find(params.at("textDocument").at("uri").get<std::string>());
  return found == s.documents.end() || !loaded(found->second) ? nullptr : &found->second;
}

std::string uriOf(const json& params) {
  return params.at("textDocument").at("uri").get<std::string>();
}

// --- Lifecycle.

Reply initialize(Server& s, const json& params) {
  if (s.initialized) return replyError(rpc::INVALID_REQUEST, "the server is already initialized");
  s.initialized = true;
  const json* encodings = nullptr;
  if (params.contains("capabilities") && params["capabilities"].contains("general") &&
      params["capabilities"]["general"].contains("positionEncodings"))
    encodings = &params["capabilities"]["general"]["positionEncodings"];
  if (encodings != nullptr && encodings->is_array())
    for (const json& e : *encodings)
      if (e == "utf-8") s.utf8 = true;
  return replyResult(
      {{"capabilities",
        {{"positionEncoding", s.utf8 ? "utf-8" : "utf-16"},
         {"textDocumentSync", {{"openClose", true}, {"change", 2}}},
         {"definitionProvider", true},
         {"referencesProvider", true},
         {"renameProvider", {{"prepareProvider", true}}},
         {"documentHighlightProvider", true},
         {"documentSymbolProvider", true},
         {"completionProvider", {{"triggerCharacters", json::array({",", " "})}}},
         {"hoverProvider", true},
         {"documentFormattingProvider", true}}},
       {"serverInfo", {{"name", "plavec-lab"}, {"version", PLAVEC_VERSION}}}});
}

Reply initialized(Server&, const json&) {
  return replyResult(nullptr);
}

Reply shutdown(Server& s, const json&) {
  s.shuttingDown = true;
  return replyResult(nullptr);
}

Reply exitServer(Server& s, const json&) {
  s.exited = true;
  return replyResult(nullptr);
}

Reply ignore(Server&, const json&) {
  return replyResult(nullptr);
}

// --- Document sync.

Reply didOpen(Server& s, const json& params) {
  const json& item = params.at("textDocument");
  std::string uri = item.at("uri").get<std::string>();
  std::string text = item.at("text").get<std::string>();
  int64_t version = item.value("version", int64_t{0});
  Document& d = s.documents[uri];
  d.text = std::move(text);
  d.version = version;
  analyse(d);
  publishDiagnostics(s, uri, &d);
  return replyResult(nullptr);
}

Reply didChange(Server& s, const json& params) {
  auto found = s.documents.find(uriOf(params));
  if (found == s.documents.end()) return replyError(rpc::INVALID_PARAMS, "the document is not open");
  Document& d = found->second;
  const json& changes = params.at("contentChanges");
  int64_t version = params.at("textDocument").value("version", d.version + 1);
  // Read through first, so that a list that cannot be read changes nothing.
  for (const json& change : changes) {
    static_cast<void>(change.at("text").get_ref<const std::string&>());
    if (change.contains("range"))
      for (const char* end : {"start", "end"}) {
        coordinateOf(change["range"].at(end), "line");
        coordinateOf(change["range"].at(end), "character");
      }
  }
  // Out of memory half way through the list, the document is not loaded
  // until a later change loads.
  d.source = LoadedSource{};
  d.check = SourceCheck{};
  for (const json& change : changes) {
    const std::string& text = change.at("text").get_ref<const std::string&>();
    if (!change.contains("range")) {
      d.text = text;
      continue;
    }
    // Each change counts its positions in the text the ones before it left.
    LoadedSource lines;
    lines.lineStarts = lineStartsOf(d.text);
    size_t from = offsetOf(s, d.text, lines, change["range"].at("start"));
    size_t to = std::max(from, offsetOf(s, d.text, lines, change["range"].at("end")));
    d.text.replace(from, to - from, text);
  }
  d.version = version;
  analyse(d);
  publishDiagnostics(s, found->first, &d);
  return replyResult(nullptr);
}

Reply didClose(Server& s, const json& params) {
  std::string uri = uriOf(params);
  s.documents.erase(uri);
  publishDiagnostics(s, uri, nullptr);
  return replyResult(nullptr);
}

// --- Labels.

const Label* labelUnder(Server& s, Document& d, const json& params) {
  auto [line, column] = placeOf(s, d, params.at("position"));
  return labelAt(d.source, line, column);
}

Reply definition(Server& s, const json& params) {
  Document* d = documentOf(s, params);
  if (d == nullptr) return replyResult(nullptr);
  for (const LabelPlace& p : labelPlaces(d->source, labelUnder(s, *d, params)))
    if (p.definition) return replyResult(location(s, uriOf(params), *d, p.line, p.span));
  return replyResult(nullptr);
}

Reply references(Server& s, const json& params) {
  Document* d = documentOf(s, params);
  if (d == nullptr) return replyResult(nullptr);
  bool declaration = params.contains("context") &&
                     params["context"].value("includeDeclaration", false);
  json list = json::array();
  for (const LabelPlace& p : labelPlaces(d->source, labelUnder(s, *d, params)))
    if (declaration || !p.definition) list.push_back(location(s, uriOf(params), *d, p.line, p.span));
  return replyResult(list);
}

Reply documentHighlight(Server& s, const json& params) {
  Document* d = documentOf(s, params);
  if (d == nullptr) return replyResult(nullptr);
  json list = json::array();
  for (const LabelPlace& p : labelPlaces(d->source, labelUnder(s, *d, params)))
    list.push_back({{"range", range(s, *d, p.line, p.span)}, {"kind", p.definition ? 3 : 2}});
  return replyResult(list);
}

Reply prepareRename(Server& s, const json& params) {
  Document* d = documentOf(s, params);
  const Label* label = d != nullptr ? labelUnder(s, *d, params) : nullptr;
  if (label == nullptr) return replyResult(nullptr);
  auto [line, column] = placeOf(s, *d, params.at("position"));
  for (const LabelPlace& p : labelPlaces(d->source, label))
    if (p.line == line && column >= p.span.column && column <= p.span.endColumn)
      return replyResult({{"range", range(s, *d, p.line, p.span)}, {"placeholder", label->name}});
  return replyResult(nullptr);
}

Reply rename(Server& s, const json& params) {
  Document* d = documentOf(s, params);
  const Label* label = d != nullptr ? labelUnder(s, *d, params) : nullptr;
  if (label == nullptr) return replyError(rpc::REQUEST_FAILED, "Tu ni labele.");
  std::string name = params.at("newName").get<std::string>(), why;
  if (!canRenameTo(d->source, label, name, why)) return replyError(rpc::REQUEST_FAILED, why);
  json edits = json::array();
  for (const LabelPlace& p : labelPlaces(d->source, label))
    edits.push_back({{"range", range(s, *d, p.line, p.span)}, {"newText", name}});
  return replyResult({{"changes", {{uriOf(params), edits}}}});
}

Reply documentSymbol(Server& s, const json& params) {
  Document* d = documentOf(s, params);
  if (d == nullptr) return replyResult(nullptr);
  json list = json::array();
  const Machine& m = *d->source.machine;
  for (int32_t i = 0; i < m.nInst; ++i) {
    if (m.inst[i].label == nullptr) continue;
    const InstructionSpans& spans = d->source.log.spans[static_cast<size_t>(i)];
    TokenSpan whole = spans.label;
    whole.endColumn = spans.operand[3].column > 0 ? spans.operand[3].endColumn
                                                  : spans.operand[2].endColumn;
    list.push_back({{"name", m.inst[i].label->name},
                    {"detail", "vrstica " + std::to_string(m.inst[i].line)},
                    {"kind", 20},
                    {"range", range(s, *d, m.inst[i].line, whole)},
                    {"selectionRange", range(s, *d, m.inst[i].line, spans.label)}});
  }
  return replyResult(list);
}

// --- Completion, hover, formatting.

Reply completion(Server& s, const json& params) {
  Document* d = documentOf(s, params);
  if (d == nullptr) return replyResult(nullptr);
  auto [line, column] = placeOf(s, *d, params.at("position"));
  std::string prefix = lineOf(*d, line).substr(0, static_cast<size_t>(column - 1));
  json items = json::array();
  switch (slotAfter(prefix)) {
    case Slot::MNEMONIC:
      items.push_back({{"label", "sbn"}, {"kind", 14}, {"detail", "odstej in skoci, ce je negativno"}});
      break;
    case Slot::REGISTER:
    case Slot::OPERAND:
      for (int r = 1; r <= MAX_REG; ++r)
        items.push_back({{"label", registerName(r)}, {"kind", 6}, {"sortText", std::to_string(1000 + r)}});
      break;
    case Slot::TARGET: {
      const Machine& m = *d->source.machine;
      for (int32_t i = 0; i < m.nInst; ++i)
        if (m.inst[i].label != nullptr)
          items.push_back({{"label", m.inst[i].label->name},
                           {"kind", 18},
                           {"detail", "vrstica " + std::to_string(m.inst[i].line)}});
      break;
    }
    case Slot::NONE:
      break;
  }
  return replyResult({{"isIncomplete", false}, {"items", items}});
}

Reply hover(Server& s, const json& params) {
  Document* d = documentOf(s, params);
  if (d == nullptr) return replyResult(nullptr);
  auto [line, column] = placeOf(s, *d, params.at("position"));
  std::string text;
  if (const Label* label = labelAt(d->source, line, column))
    text = describeLabel(d->source, label);
  else if (int32_t i = instructionAtLine(*d->source.machine, line); i >= 0)
    text = describeInstruction(*d->source.machine, i);
  if (text.empty()) return replyResult(nullptr);
  return replyResult({{"contents", {{"kind", "plaintext"}, {"value", text}}}});
}

Reply formatting(Server& s, const json& params) {
  Document* d = documentOf(s, params);
  std::string formatted;
  if (d == nullptr || !formatSource(d->text, d->source, formatted) || formatted == d->text)
    return replyResult(json::array());
  int64_t last = static_cast<int64_t>(d->source.lineStarts.size());
  json whole = {{"start", {{"line", 0}, {"character", 0}}},
                {"end", position(s, *d, last, static_cast<int64_t>(lineOf(*d, last).size()) + 1)}};
  return replyResult(json::array({{{"range", whole}, {"newText", formatted}}}));
}

const Method<Server> METHODS[] = {
    {"initialize", initialize},
    {"initialized", initialized},
    {"shutdown", shutdown},
    {"exit", exitServer},
    {"$/cancelRequest", ignore},
    {"$/setTrace", ignore},
    {"textDocument/didOpen", didOpen},
    {"textDocument/didChange", didChange},
    {"textDocument/didClose", didClose},
    {"textDocument/didSave", ignore},
    {"textDocument/definition", definition},
    {"textDocument/references", references},
    {"textDocument/documentHighlight", documentHighlight},
    {"textDocument/prepareRename", prepareRename},
    {"textDocument/rename", rename},
    {"textDocument/documentSymbol", documentSymbol},
    {"textDocument/completion", completion},
    {"textDocument/hover", hover},
    {"textDocument/formatting", formatting},
};

// --- Messages, read ahead by their own thread.

struct Incoming {
  bool ok = false;  // a message; else code and error say what was wrong with it
  RpcMessage message;
  int code = 0;
  std::string error;
};

struct Inbox {
  std::mutex lock;
  std::condition_variable ready;
  std::deque<Incoming> queue;
  bool ended = false;
};

void readAll(std::FILE* in, std::shared_ptr<Inbox> inbox) {
  MessageReader reader;
  reader.in = in;
  std::string body, error;
  for (;;) {
    Incoming next;
    ReadStatus status = ReadStatus::End;
    try {
      status = readMessage(reader, body, error);
      if (status == ReadStatus::Message)
        next.ok = readRpcMessage(body, next.message, next.code, next.error);
    } catch (const std::bad_alloc&) {
      status = ReadStatus::Malformed;
      error = "out of memory";
    }
    if (status == ReadStatus::Malformed) {
      next.code = rpc::PARSE_ERROR;
      next.error = error;
    }
    std::lock_guard<std::mutex> guard(inbox->lock);
    if (status == ReadStatus::End)
      inbox->ended = true;
    else
      inbox->queue.push_back(std::move(next));
    inbox->ready.notify_one();
    if (status == ReadStatus::End) return;
  }
}

// Whether a cancellation of id waits in the inbox; it is taken out.
bool cancelledMeanwhile(Inbox& inbox, const json& id) {
  std::lock_guard<std::mutex> guard(inbox.lock);
  for (auto it = inbox.queue.begin(); it != inbox.queue.end(); ++it)
    if (it->ok && it->message.kind == RpcKind::NOTIFICATION &&
        it->message.method == "$/cancelRequest" && it->message.params.is_object() &&
        it->message.params.value("id", json()) == id) {
      inbox.queue.erase(it);
      return true;
    }
  return false;
}

void handle(Server& s, Inbox& inbox, const Incoming& in) {
  if (!in.ok) {
    sendRpcResponse(s.sender, in.message.id, replyError(in.code, in.error));
    return;
  }
  const RpcMessage& m = in.message;
  if (m.kind == RpcKind::RESPONSE) return;  // the server asks nothing
  if (m.kind == RpcKind::NOTIFICATION) {
    if (m.method == "exit" || (s.initialized && !s.shuttingDown && findMethod(METHODS, m.method)))
      dispatch(METHODS, m.method, s, m.params);
    return;
  }
  Reply reply;
  if (cancelledMeanwhile(inbox, m.id))
    reply = replyError(rpc::REQUEST_CANCELLED, "the request was cancelled");
  else if (!s.initialized && m.method != "initialize")
    reply = replyError(rpc::SERVER_NOT_INITIALIZED, "initialize comes first");
  else if (s.shuttingDown)
    reply = replyError(rpc::INVALID_REQUEST, "the server is shutting down");
  else
    reply = dispatch(METHODS, m.method, s, m.params);
  sendRpcResponse(s.sender, m.id, reply);
}

}  // namespace

int serveLanguageServer(std::FILE* in, std::FILE* out, bool waitForInput) {
  Server s;
  s.sender.out = out;
  auto inbox = std::make_shared<Inbox>();
  std::thread reader(readAll, in, inbox);
  while (!s.exited) {
    Incoming next;
    {
      std::unique_lock<std::mutex> guard(inbox->lock);
      inbox->ready.wait(guard, [&] { return !inbox->queue.empty() || inbox->ended; });
      if (inbox->queue.empty()) break;
      next = std::move(inbox->queue.front());
      inbox->queue.pop_front();
    }
    try {
      handle(s, *inbox, next);
    } catch (const std::bad_alloc&) {
      // The documents are dropped, so that the server can go on.
      s.documents.clear();
    }
  }
  // Past exit the rest of the input is no one's: a client may keep the pipe
  // open, so the reader is left to the end of the process.
  if (waitForInput || inbox->ended)
    reader.join();
  else
    reader.detach();
  return s.exited && s.shuttingDown ? EXIT_DONE : EXIT_NOT_OK;
}

int lspCommand() {
  int status = serveLanguageServer(stdin, stdout, false);
  std::fflush(stdout);
  // The reader thread may still wait on standard input; nothing of the
  // process needs tearing down.
  std::_Exit(status);
}

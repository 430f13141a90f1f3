// plavec-lab lsp: a language server (LSP 3.17) over standard input and
// output. Each open document is checked as check checks it, on every change
// (again only the lines the change touched, where that gives the same as a
// whole check: EditedSource): its diagnostics are check's, with the quick
// fixes of their hints, and labels, hovers, completion, signature help,
// semantic tokens and formatting come from the parser's view of the lines
// that loaded and of the labels of those that did not (SourceFacts,
// lspFeatures). The messages are read by a thread of their own, so that a
// request still waiting behind a slow one can be cancelled, and so that
// changes that have already arrived are merged before a document is
// analysed: a change only edits the text (and the changed lines of the
// machine, where they stay in place), and the analysis (and its diagnostics)
// waits until every message that has arrived has been read, so that a text
// that a later change has overtaken is never analysed. A request is answered
// against the latest text: the document changes that arrived after it are
// applied first.
#include <algorithm>
#include <chrono>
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
#include <unordered_map>

#include "lab/analysis/ProgramCheck.h"
#include "lab/analysis/SourceFacts.h"
#include "lab/commands.h"
#include "lab/common/exitCodes.h"
#include "lab/common/words.h"
#include "lab/protocol/jsonRpc.h"
#include "lab/protocol/lspFeatures.h"
#include "lab/protocol/transport.h"
#include "machine/lookup.h"

using nlohmann::json;

namespace {

struct Document {
  // The text, and its analysis: of the text once it is analysed, empty (no
  // machine) after a load that ran out of memory. The handlers answer for a
  // document whose analysis is not of its text as for one that is not open.
  EditedSource edit;
  int64_t version = 0;
  bool stale = false;  // text changed since it was analysed: analyse, then publish
};

bool loaded(const Document& d) {
  return d.edit.source.machine != nullptr;
}

struct Server {
  RpcSender sender;
  bool initialized = false, shuttingDown = false, exited = false;
  bool utf8 = false;  // positions count bytes, else UTF-16 code units
  std::map<std::string, Document> documents;
  RegisterNames names;  // the display names of the plavec.shownRegisters setting
};

// --- Positions: the protocol's (line from 0, a character in its encoding)
// against the lab's (line from 1, a byte column from 1).

std::string lineOf(const Document& d, int64_t line) {
  return lineText(d.edit.bytes, d.edit.source, line);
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

// The byte offset in text, cut into lines at lineStarts, of a protocol
// position: past the end of its line at the line's end, past the last line
// at the end of the text.
size_t offsetOf(const Server& s, const std::string& text, const std::vector<size_t>& lineStarts,
                const json& pos) {
  int64_t line = coordinateOf(pos, "line");
  if (static_cast<size_t>(line) >= lineStarts.size()) return text.size();
  return lineStarts[static_cast<size_t>(line)] +
         bytesOf(s, lineText(text, lineStarts, line + 1), coordinateOf(pos, "character"));
}

json location(const Server& s, const std::string& uri, const Document& d, int64_t line,
              const TokenSpan& span) {
  return {{"uri", uri}, {"range", range(s, d, line, span)}};
}

// From its first token to its last.
TokenSpan instructionSpan(const Document& d, int32_t inst) {
  const InstructionSpans& spans = d.edit.source.log.spans[static_cast<size_t>(inst)];
  TokenSpan whole = spans.label.column > 0 ? spans.label : spans.mnemonic;
  whole.endColumn = spans.operand[3].column > 0 ? spans.operand[3].endColumn
                                                : spans.operand[2].endColumn;
  return whole;
}

// --- Diagnostics, and what the editor does with them.

// The most lines of an endless trap that a diagnostic points to.
constexpr size_t RELATED_LINES = 100;

// A check's diagnostic as the protocol's: unreachable lines as unnecessary
// (an editor fades them); a label defined again with the first definition
// (from firsts, by label), which its message names too; a trap with its
// lines. data holds the hint and the title of its fix, where it has one.
json diagnosticJson(const Server& s, const std::string& uri, const Document& d,
                    const Diagnostic& diag,
                    const std::unordered_map<const Label*, LabelPlace>& firsts) {
  std::string message = diag.message;
  json related = json::array();
  if (diag.kind == "duplicate-label") {
    auto first = firsts.find(labelAt(d.edit.source, diag.line, diag.column));
    if (first != firsts.end() && first->second.line != diag.line) {
      const LabelPlace& p = first->second;
      message += "\nPrvic je definirana v vrstici " + std::to_string(p.line) + ".";
      related.push_back({{"location", location(s, uri, d, p.line, p.span)},
                         {"message", "prva definicija"}});
    }
  }
  for (size_t k = 0; k < diag.relatedLines.size() && k < RELATED_LINES; ++k) {
    int64_t line = diag.relatedLines[k];
    int32_t i = instructionAtLine(*d.edit.source.machine, line);
    if (i < 0) continue;
    related.push_back({{"location", location(s, uri, d, line, instructionSpan(d, i))},
                       {"message", "vrstica " + std::to_string(line) + " te zanke"}});
  }
  if (!diag.hint.empty()) message += "\nNamig: " + diag.hint;
  json item = {{"range", range(s, d, diag.line, {diag.column, diag.endColumn})},
               {"severity", diag.error ? 1 : 2},
               {"code", diag.kind},
               {"source", "plavec-lab"},
               {"message", message}};
  if (diag.kind == "unreachable") item["tags"] = json::array({1});
  if (!related.empty()) item["relatedInformation"] = related;
  if (!diag.hint.empty()) {
    item["data"] = {{"hint", diag.hint}};
    if (!diag.fix.edits.empty()) item["data"]["fix"] = diag.fix.title;
  }
  return item;
}

json diagnosticsOf(const Server& s, const std::string& uri, const Document& d) {
  std::unordered_map<const Label*, LabelPlace> firsts;
  for (const Diagnostic& diag : d.edit.check.diagnostics)
    if (diag.kind == "duplicate-label") {
      for (const LabelDefinition& def : labelDefinitions(d.edit.source))
        firsts.emplace(def.label, def.place);
      break;
    }
  json list = json::array();
  for (const Diagnostic& diag : d.edit.check.diagnostics)
    list.push_back(diagnosticJson(s, uri, d, diag, firsts));
  return list;
}

// The quick fixes of the diagnostics on the lines of params' range: each
// hint's edits, as the check gives them, in one WorkspaceEdit.
json quickFixes(const Server& s, const std::string& uri, const Document& d, const json& params) {
  json actions = json::array();
  if (params.contains("context") && params["context"].contains("only")) {
    bool wanted = false;
    for (const json& kind : params["context"]["only"])
      if (kind == "quickfix" || kind == "") wanted = true;
    if (!wanted) return actions;
  }
  const json& r = params.at("range");
  int64_t from = coordinateOf(r.at("start"), "line") + 1;
  int64_t to = coordinateOf(r.at("end"), "line") + 1;
  const std::unordered_map<const Label*, LabelPlace> none;
  for (const Diagnostic& diag : d.edit.check.diagnostics) {
    if (diag.fix.edits.empty() || diag.line < from || diag.line > to) continue;
    json edits = json::array();
    for (const SourceEdit& e : diag.fix.edits)
      edits.push_back({{"range",
                        {{"start", position(s, d, e.line, e.column)},
                         {"end", position(s, d, e.endLine, e.endColumn)}}},
                       {"newText", e.text}});
    actions.push_back({{"title", diag.fix.title},
                       {"kind", "quickfix"},
                       {"diagnostics", json::array({diagnosticJson(s, uri, d, diag, none)})},
                       {"isPreferred", true},
                       {"edit", {{"changes", {{uri, edits}}}}}});
  }
  return actions;
}

// The SemanticTokens of sourceTokens, in the legend's types and modifiers.
json semanticTokensOf(const Server& s, const Document& d) {
  std::vector<int64_t> data;
  int64_t lastLine = 1, lastStart = 0, textLine = 0;
  std::string text;
  for (const SourceToken& t : sourceTokens(d.edit.source, d.edit.check.program)) {
    if (t.line != textLine) {
      text = lineOf(d, t.line);
      textLine = t.line;
    }
    int64_t start = unitsOf(s, text, static_cast<size_t>(t.span.column - 1));
    int64_t end = unitsOf(s, text, static_cast<size_t>(t.span.endColumn - 1));
    data.insert(data.end(), {t.line - lastLine, t.line == lastLine ? start - lastStart : start,
                             end - start, t.input ? 1 : 0,
                             (t.declaration ? 1 : 0) | (t.undefined ? 2 : 0)});
    lastLine = t.line;
    lastStart = start;
  }
  return {{"data", data}};
}

// --- Documents.

// Checks the document's text as check does: again only the lines that
// changed where that gives the same, else as a whole, the old analysis freed
// first; out of memory, the document is left not loaded (never with the
// analysis of another text).
void analyse(Document& d) {
  try {
    recheck(d.edit);
  } catch (const std::bad_alloc&) {
    d.edit.source = LoadedSource{};
    d.edit.check = SourceCheck{};
    d.edit.whole = true;
  }
}

void publishDiagnostics(Server& s, const std::string& uri, const Document* d);

// Analyses the document, if its text changed since, and publishes its
// diagnostics.
void analyseIfStale(Server& s, const std::string& uri, Document& d) {
  if (!d.stale) return;
  d.stale = false;
  analyse(d);
  publishDiagnostics(s, uri, &d);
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
    list = diagnosticsOf(s, uri, *d);
  json params = {{"uri", uri}, {"diagnostics", list}};
  if (d != nullptr) params["version"] = d->version;
  sendRpcNotification(s.sender, "textDocument/publishDiagnostics", params);
}

// The open document that params name, if it is loaded; else nullptr.
Document* documentOf(Server& s, const json& params) {
  auto found = s.documents.find(params.at("textDocument").at("uri").get<std::string>());
  return found == s.documents.end() || !loaded(found->second) || found->second.stale
             ? nullptr
             : &found->second;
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
  if (params.contains("initializationOptions")) readSettings(s.names, params["initializationOptions"]);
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
         {"signatureHelpProvider",
          {{"triggerCharacters", json::array({" ", ","})}, {"retriggerCharacters", json::array({","})}}},
         {"codeActionProvider", {{"codeActionKinds", json::array({"quickfix"})}}},
         {"semanticTokensProvider", {{"legend", semanticTokensLegend()}, {"full", true}}},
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

// The settings of the "plavec" section, where the client sends them.
Reply didChangeConfiguration(Server& s, const json& params) {
  if (params.contains("settings") && params["settings"].is_object() &&
      params["settings"].contains("plavec"))
    readSettings(s.names, params["settings"]["plavec"]);
  return replyResult(nullptr);
}

// --- Document sync.

Reply didOpen(Server& s, const json& params) {
  const json& item = params.at("textDocument");
  std::string uri = item.at("uri").get<std::string>();
  std::string text = item.at("text").get<std::string>();
  int64_t version = item.value("version", int64_t{0});
  Document& d = s.documents[uri];
  d.edit.source = LoadedSource{};
  d.edit.check = SourceCheck{};
  setBytes(d.edit, std::move(text));
  d.version = version;
  d.stale = true;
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
  // until a later change loads: stale, it answers as one not open.
  d.stale = true;
  for (const json& change : changes) {
    const std::string& text = change.at("text").get_ref<const std::string&>();
    if (!change.contains("range")) {
      setBytes(d.edit, text);
      continue;
    }
    // Each change counts its positions in the text the ones before it left.
    const std::vector<size_t>& lines = cutLines(d.edit);
    size_t from = offsetOf(s, d.edit.bytes, lines, change["range"].at("start"));
    size_t to = std::max(from, offsetOf(s, d.edit.bytes, lines, change["range"].at("end")));
    replaceBytes(d.edit, from, to, text);
    // The lines in place now, so that changes far apart stay cheap together;
    // the check and the diagnostics wait for the analysis.
    updateLines(d.edit);
  }
  d.version = version;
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
  return labelAt(d.edit.source, line, column);
}

Reply definition(Server& s, const json& params) {
  Document* d = documentOf(s, params);
  if (d == nullptr) return replyResult(nullptr);
  for (const LabelPlace& p : labelPlaces(d->edit.source, labelUnder(s, *d, params)))
    if (p.definition) return replyResult(location(s, uriOf(params), *d, p.line, p.span));
  return replyResult(nullptr);
}

Reply references(Server& s, const json& params) {
  Document* d = documentOf(s, params);
  if (d == nullptr) return replyResult(nullptr);
  bool declaration = params.contains("context") &&
                     params["context"].value("includeDeclaration", false);
  json list = json::array();
  for (const LabelPlace& p : labelPlaces(d->edit.source, labelUnder(s, *d, params)))
    if (declaration || !p.definition) list.push_back(location(s, uriOf(params), *d, p.line, p.span));
  return replyResult(std::move(list));
}

Reply documentHighlight(Server& s, const json& params) {
  Document* d = documentOf(s, params);
  if (d == nullptr) return replyResult(nullptr);
  json list = json::array();
  for (const LabelPlace& p : labelPlaces(d->edit.source, labelUnder(s, *d, params)))
    list.push_back({{"range", range(s, *d, p.line, p.span)}, {"kind", p.definition ? 3 : 2}});
  return replyResult(std::move(list));
}

Reply prepareRename(Server& s, const json& params) {
  Document* d = documentOf(s, params);
  const Label* label = d != nullptr ? labelUnder(s, *d, params) : nullptr;
  if (label == nullptr) return replyResult(nullptr);
  auto [line, column] = placeOf(s, *d, params.at("position"));
  for (const LabelPlace& p : labelPlaces(d->edit.source, label))
    if (p.line == line && column >= p.span.column && column <= p.span.endColumn)
      return replyResult({{"range", range(s, *d, p.line, p.span)}, {"placeholder", label->name}});
  return replyResult(nullptr);
}

Reply rename(Server& s, const json& params) {
  Document* d = documentOf(s, params);
  const Label* label = d != nullptr ? labelUnder(s, *d, params) : nullptr;
  if (label == nullptr) return replyError(rpc::REQUEST_FAILED, "Tu ni labele.");
  std::string name = params.at("newName").get<std::string>(), why;
  if (!canRenameTo(d->edit.bytes, d->edit.source, label, name, why)) return replyError(rpc::REQUEST_FAILED, why);
  json edits = json::array();
  for (const LabelPlace& p : labelPlaces(d->edit.source, label))
    edits.push_back({{"range", range(s, *d, p.line, p.span)}, {"newText", name}});
  return replyResult({{"changes", {{uriOf(params), edits}}}});
}

Reply documentSymbol(Server& s, const json& params) {
  Document* d = documentOf(s, params);
  if (d == nullptr) return replyResult(nullptr);
  json list = json::array();
  for (const LabelDefinition& def : labelDefinitions(d->edit.source)) {
    TokenSpan whole = def.place.span;
    if (def.place.inst >= 0) {
      whole.endColumn = instructionSpan(*d, def.place.inst).endColumn;
    } else {
      whole.endColumn = static_cast<int64_t>(lineOf(*d, def.place.line).size()) + 1;
    }
    list.push_back({{"name", def.label->name},
                    {"detail", "vrstica " + std::to_string(def.place.line)},
                    {"kind", 20},
                    {"range", range(s, *d, def.place.line, whole)},
                    {"selectionRange", range(s, *d, def.place.line, def.place.span)}});
  }
  return replyResult(std::move(list));
}

// --- Completion, signature, hover, formatting, quick fixes, tokens.

Reply completion(Server& s, const json& params) {
  Document* d = documentOf(s, params);
  if (d == nullptr) return replyResult(nullptr);
  auto [line, column] = placeOf(s, *d, params.at("position"));
  return replyResult(completionsAt(d->edit.source, s.names, lineOf(*d, line), column));
}

Reply signatureHelp(Server& s, const json& params) {
  Document* d = documentOf(s, params);
  if (d == nullptr) return replyResult(nullptr);
  auto [line, column] = placeOf(s, *d, params.at("position"));
  return replyResult(signatureAt(lineOf(*d, line), column));
}

Reply hover(Server& s, const json& params) {
  Document* d = documentOf(s, params);
  if (d == nullptr) return replyResult(nullptr);
  auto [line, column] = placeOf(s, *d, params.at("position"));
  std::string text;
  if (const Label* label = labelAt(d->edit.source, line, column))
    text = describeLabel(d->edit.source, label);
  else if (int32_t i = instructionAtLine(*d->edit.source.machine, line); i >= 0)
    text = describeInstruction(*d->edit.source.machine, i);
  if (text.empty()) return replyResult(nullptr);
  return replyResult({{"contents", {{"kind", "plaintext"}, {"value", text}}}});
}

Reply formatting(Server& s, const json& params) {
  Document* d = documentOf(s, params);
  std::string formatted;
  if (d != nullptr && !d->edit.source.loaded()) {
    // Said, not left to look as if the layout were already right.
    sendRpcNotification(s.sender, "window/showMessage",
                        {{"type", 2}, {"message", unformattedWhy(d->edit.source)}});
    return replyResult(json::array());
  }
  if (d == nullptr || !formatSource(d->edit.bytes, d->edit.source, formatted) || formatted == d->edit.bytes)
    return replyResult(json::array());
  int64_t last = static_cast<int64_t>(d->edit.source.lineStarts.size());
  json whole = {{"start", {{"line", 0}, {"character", 0}}},
                {"end", position(s, *d, last, static_cast<int64_t>(lineOf(*d, last).size()) + 1)}};
  return replyResult(json::array({{{"range", whole}, {"newText", formatted}}}));
}

Reply codeAction(Server& s, const json& params) {
  Document* d = documentOf(s, params);
  if (d == nullptr) return replyResult(json::array());
  return replyResult(quickFixes(s, uriOf(params), *d, params));
}

Reply semanticTokens(Server& s, const json& params) {
  Document* d = documentOf(s, params);
  if (d == nullptr) return replyResult(nullptr);
  return replyResult(semanticTokensOf(s, *d));
}

const Method<Server> METHODS[] = {
    {"initialize", initialize},
    {"initialized", initialized},
    {"shutdown", shutdown},
    {"exit", exitServer},
    {"$/cancelRequest", ignore},
    {"$/setTrace", ignore},
    {"workspace/didChangeConfiguration", didChangeConfiguration},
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
    {"textDocument/signatureHelp", signatureHelp},
    {"textDocument/codeAction", codeAction},
    {"textDocument/semanticTokens/full", semanticTokens},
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
  // The reader has framed every byte that had arrived when it queued its
  // last message: what is queued is all there is for now.
  bool caughtUp = false;
};

// How long the server waits for a frame that has begun to arrive before it
// checks a changed document (or answers a request) without it: a client that
// stops half way through a message must not hold up the answers to the ones
// before it.
constexpr std::chrono::seconds FRAME_PATIENCE{2};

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
    bool waiting = status != ReadStatus::End && inputWaiting(reader);
    std::lock_guard<std::mutex> guard(inbox->lock);
    if (status == ReadStatus::End)
      inbox->ended = true;
    else
      inbox->queue.push_back(std::move(next));
    inbox->caughtUp = !waiting;
    inbox->ready.notify_one();
    if (status == ReadStatus::End) return;
  }
}

bool anyStale(const Server& s) {
  for (const auto& [uri, d] : s.documents)
    if (d.stale) return true;
  return false;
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

void handleNotification(Server& s, const RpcMessage& m) {
  if (m.method == "exit" || (s.initialized && !s.shuttingDown && findMethod(METHODS, m.method)))
    dispatch(METHODS, m.method, s, m.params);
}

// Before a request: waits until the reader has framed what has arrived, then
// applies the changes of open documents among it, in their order, up to the
// first open, close, shutdown or exit (which stay where they are), so that
// the request is answered against the latest text, not the one it was sent
// against. The document it names is analysed if it changed.
void catchUp(Server& s, Inbox& inbox, const RpcMessage& request) {
  if (!s.initialized || s.shuttingDown || request.method == "shutdown") return;
  std::deque<Incoming> changes;
  {
    std::unique_lock<std::mutex> guard(inbox.lock);
    inbox.ready.wait_for(guard, FRAME_PATIENCE, [&] { return inbox.caughtUp || inbox.ended; });
    for (auto it = inbox.queue.begin(); it != inbox.queue.end();) {
      const std::string& method = it->message.method;
      if (it->ok && (method == "shutdown" || method == "exit" ||
                     method == "textDocument/didOpen" || method == "textDocument/didClose"))
        break;
      if (it->ok && it->message.kind == RpcKind::NOTIFICATION &&
          method == "textDocument/didChange") {
        changes.push_back(std::move(*it));
        it = inbox.queue.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const Incoming& change : changes) handleNotification(s, change.message);
  if (request.params.is_object() && request.params.contains("textDocument") &&
      request.params["textDocument"].is_object()) {
    auto found = s.documents.find(request.params["textDocument"].value("uri", std::string()));
    if (found != s.documents.end()) analyseIfStale(s, found->first, found->second);
  }
}

void handle(Server& s, Inbox& inbox, const Incoming& in) {
  if (!in.ok) {
    sendRpcResponse(s.sender, in.message.id, replyError(in.code, in.error));
    return;
  }
  const RpcMessage& m = in.message;
  if (m.kind == RpcKind::RESPONSE) return;  // the server asks nothing
  if (m.kind == RpcKind::NOTIFICATION) {
    handleNotification(s, m);
    return;
  }
  bool cancelled = cancelledMeanwhile(inbox, m.id);
  if (!cancelled) {
    catchUp(s, inbox, m);
    cancelled = cancelledMeanwhile(inbox, m.id);
  }
  Reply reply;
  if (cancelled)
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
    bool idle = false;
    {
      std::unique_lock<std::mutex> guard(inbox->lock);
      // Changed documents are analysed only once nothing else has arrived.
      auto arrived = [&] { return !inbox->queue.empty() || inbox->ended; };
      if (anyStale(s))
        inbox->ready.wait_for(guard, FRAME_PATIENCE, [&] { return arrived() || inbox->caughtUp; });
      else
        inbox->ready.wait(guard, arrived);
      if (inbox->queue.empty()) {
        if (!anyStale(s)) break;
        idle = true;
      } else {
        next = std::move(inbox->queue.front());
        inbox->queue.pop_front();
      }
    }
    try {
      if (idle) {
        // One at a time, so that a message arriving meanwhile comes first.
        for (auto& [uri, d] : s.documents)
          if (d.stale) {
            analyseIfStale(s, uri, d);
            break;
          }
        continue;
      }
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

#include "lab/formats/checkJson.h"

#include "lab/common/labSupport.h"
#include "lab/formats/JsonWriter.h"

namespace {

void registerNames(JsonWriter& j, const std::vector<int>& regs) {
  j.beginArray();
  for (int r : regs) j.value(registerName(r));
  j.endArray();
}

void error(JsonWriter& j, const Diagnostic* d, const std::string& message) {
  j.beginObject();
  j.key("line");
  d != nullptr ? j.value(d->line) : j.null();
  j.key("column");
  d != nullptr ? j.value(d->column) : j.null();
  j.key("message");
  j.value(message);
  j.key("hint");
  j.stringOrNull(d != nullptr ? d->hint : "");
  j.endObject();
}

}  // namespace

SourceCheck unreadableSource(const std::string& message) {
  SourceCheck c;
  c.unreadable = message;
  return c;
}

std::string checkJsonText(const SourceCheck& c) {
  std::string text;
  JsonWriter j(text);
  j.beginObject();
  j.key("loaded");
  j.value(c.loaded);
  j.key("error");
  if (!c.unreadable.empty())
    error(j, nullptr, c.unreadable);
  else if (!c.diagnostics.empty() && c.diagnostics[0].error)
    error(j, &c.diagnostics[0], c.diagnostics[0].message);
  else
    j.null();
  j.key("findings");
  j.beginArray();
  for (const Finding& f : c.program.findings) {
    j.beginObject();
    j.key("line");
    j.value(f.line);
    j.key("kind");
    j.value(f.kind);
    j.key("text");
    j.value(f.text);
    j.endObject();
  }
  j.endArray();
  j.key("inputs");
  registerNames(j, c.program.inputs);
  j.key("outputs");
  registerNames(j, c.program.outputs);
  j.key("diagnostics");
  j.beginArray();
  for (const Diagnostic& d : c.diagnostics) {
    j.beginObject();
    j.key("line");
    j.value(d.line);
    j.key("column");
    j.value(d.column);
    j.key("endColumn");
    j.value(d.endColumn);
    j.key("severity");
    j.value(d.error ? "error" : "warning");
    j.key("kind");
    j.value(d.kind);
    j.key("message");
    j.value(d.message);
    j.key("hint");
    j.stringOrNull(d.hint);
    j.endObject();
  }
  j.endArray();
  j.endObject();
  return text;
}

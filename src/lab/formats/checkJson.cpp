/*
 * Turns the result of checking a source into one indented JSON document, built directly onto a
 * string. The keys are written in a fixed order whatever the outcome, so a reader finds the same
 * shape for a source that loads, one that fails and one that could not be read. An unreadable
 * source carries just its message, which ends up in the error object.
 */
#include "lab/formats/checkJson.h"

#include "lab/common/words.h"
#include "lab/formats/JsonWriter.h"

namespace {

void registerNames(JsonWriter& j, const std::vector<int>& regs) {
  j.beginArray();
  for (int r : regs) j.value(registerName(r));
  j.endArray();
}

// The message comes separately because an unreadable source has no Diagnostic: d is then null, and
// line, column and hint are written as null.
void error(JsonWriter& j, const Diagnostic* d, const std::string& message) {
  j.beginObject();
  j.key("line");
  d != nullptr ? j.value(d->line) : j.null();
  j.key("column");
  d != nullptr ? j.value(d->column) : j.null();
  j.field("message", message);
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
  j.field("loaded", c.loaded);
  j.key("error");
  // An unreadable message wins over the diagnostics. Otherwise only the first diagnostic is looked
  // at, so a list that starts with a warning gives null here.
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
    j.field("line", f.line);
    j.field("kind", f.kind);
    j.field("text", f.text);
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
    j.field("line", d.line);
    j.field("column", d.column);
    j.field("endColumn", d.endColumn);
    j.field("severity", d.error ? "error" : "warning");
    j.field("kind", d.kind);
    j.field("message", d.message);
    j.key("hint");
    j.stringOrNull(d.hint);
    j.endObject();
  }
  j.endArray();
  j.endObject();
  return text;
}

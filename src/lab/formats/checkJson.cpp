#include "lab/formats/checkJson.h"

#include "lab/common/labSupport.h"

namespace {

nlohmann::ordered_json orNull(const std::string& s) {
  return s.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(s);
}

nlohmann::ordered_json registerNames(const std::vector<int>& regs) {
  nlohmann::ordered_json names = nlohmann::ordered_json::array();
  for (int r : regs) names.push_back(registerName(r));
  return names;
}

}  // namespace

SourceCheck unreadableSource(const std::string& message) {
  SourceCheck c;
  c.unreadable = message;
  return c;
}

nlohmann::ordered_json checkJson(const SourceCheck& c) {
  nlohmann::ordered_json j;
  j["loaded"] = c.loaded;
  if (!c.unreadable.empty())
    j["error"] = {{"line", nullptr}, {"column", nullptr}, {"message", c.unreadable}, {"hint", nullptr}};
  else if (!c.diagnostics.empty() && c.diagnostics[0].error)
    j["error"] = {{"line", c.diagnostics[0].line},
                  {"column", c.diagnostics[0].column},
                  {"message", c.diagnostics[0].message},
                  {"hint", orNull(c.diagnostics[0].hint)}};
  else
    j["error"] = nullptr;
  nlohmann::ordered_json findings = nlohmann::ordered_json::array();
  for (const Finding& f : c.program.findings)
    findings.push_back({{"line", f.line}, {"kind", f.kind}, {"text", f.text}});
  j["findings"] = findings;
  j["inputs"] = registerNames(c.program.inputs);
  j["outputs"] = registerNames(c.program.outputs);
  nlohmann::ordered_json diagnostics = nlohmann::ordered_json::array();
  for (const Diagnostic& d : c.diagnostics)
    diagnostics.push_back({{"line", d.line},
                           {"column", d.column},
                           {"endColumn", d.endColumn},
                           {"severity", d.error ? "error" : "warning"},
                           {"kind", d.kind},
                           {"message", d.message},
                           {"hint", orNull(d.hint)}});
  j["diagnostics"] = diagnostics;
  return j;
}

std::string checkJsonText(const SourceCheck& c) {
  return checkJson(c).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

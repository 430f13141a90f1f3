/*
 * Builds the JSON object first and its indented text from that, with keys kept in the order they
 * are assigned.
 */
#include "lab/formats/loadErrorJson.h"

nlohmann::ordered_json loadErrorJson(const SourceError& e) {
  bool opened = e.line > 0;
  nlohmann::ordered_json j;
  j["loaded"] = false;
  j["error"] = {
      {"line", opened ? nlohmann::ordered_json(e.line) : nlohmann::ordered_json()},
      {"column", opened ? nlohmann::ordered_json(e.column) : nlohmann::ordered_json()},
      {"message", e.message},
      {"hint", e.hint.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(e.hint)}};
  j["findings"] = nlohmann::ordered_json::array();
  j["inputs"] = nlohmann::ordered_json::array();
  j["outputs"] = nlohmann::ordered_json::array();
  return j;
}

// The replace handler matters because dump's default one throws on invalid UTF-8, which the
// message might contain.
std::string loadErrorJsonText(const SourceError& e) {
  return loadErrorJson(e).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

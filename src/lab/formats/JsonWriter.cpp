#include "lab/formats/JsonWriter.h"

#include <nlohmann/json.hpp>

void JsonWriter::put(std::string_view s) {
  if (file != nullptr)
    std::fwrite(s.data(), 1, s.size(), file);
  else
    text->append(s);
}

void JsonWriter::element() {
  if (afterKey) {
    afterKey = false;
    return;
  }
  if (counts.empty()) return;
  if (layout == Layout::OneLine) {
    if (counts.back()++ > 0) put(",");
    return;
  }
  put(counts.back()++ > 0 ? ",\n" : "\n");
  put(std::string(2 * counts.size(), ' '));
}

void JsonWriter::open(char bracket) {
  element();
  put(std::string_view(&bracket, 1));
  counts.push_back(0);
}

void JsonWriter::close(char bracket) {
  bool empty = counts.back() == 0;
  counts.pop_back();
  if (!empty && layout == Layout::Indented) {
    put("\n");
    put(std::string(2 * counts.size(), ' '));
  }
  put(std::string_view(&bracket, 1));
}

void JsonWriter::putString(std::string_view s) {
  // A JSON string on its own holds no tree, so nothing allocates to free it.
  put(nlohmann::json(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void JsonWriter::key(std::string_view name) {
  element();
  putString(name);
  put(layout == Layout::OneLine ? ":" : ": ");
  afterKey = true;
}

void JsonWriter::value(std::string_view s) {
  element();
  putString(s);
}

void JsonWriter::value(int64_t n) {
  element();
  put(std::to_string(n));
}

void JsonWriter::value(uint64_t n) {
  element();
  put(std::to_string(n));
}

void JsonWriter::value(bool b) {
  element();
  put(b ? "true" : "false");
}

void JsonWriter::value(double d) {
  element();
  // The library's shortest form that reads back the same; a number holds no tree.
  put(nlohmann::json(d).dump());
}

void JsonWriter::null() {
  element();
  put("null");
}

void JsonWriter::stringOrNull(std::string_view s) {
  if (s.empty())
    null();
  else
    value(s);
}

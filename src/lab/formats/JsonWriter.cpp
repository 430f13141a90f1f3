#include "lab/formats/JsonWriter.h"

#include <algorithm>
#include <charconv>

#include <nlohmann/json.hpp>

namespace {

// Whether the library would write s between its quotes unchanged: printable
// ASCII with no quote or backslash. Most strings of a report are, and they
// are put out as they are instead of through a string the library builds.
bool plainAscii(std::string_view s) {
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') return false;
  }
  return true;
}

// Indents of up to this many levels are cut from one string of blanks.
constexpr std::string_view BLANKS = "                                                                ";

}  // namespace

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
  indent();
}

void JsonWriter::indent() {
  for (size_t n = 2 * counts.size(); n > 0;) {
    size_t part = std::min(n, BLANKS.size());
    put(BLANKS.substr(0, part));
    n -= part;
  }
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
    indent();
  }
  put(std::string_view(&bracket, 1));
}

void JsonWriter::putString(std::string_view s) {
  if (plainAscii(s)) {
    put("\"");
    put(s);
    put("\"");
    return;
  }
  // A JSON string on its own holds no tree, so nothing allocates to free it.
  put(nlohmann::json(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void JsonWriter::putInteger(int64_t n) {
  char digits[24];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, n);
  put(std::string_view(digits, static_cast<size_t>(end - digits)));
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
  putInteger(n);
}

void JsonWriter::value(uint64_t n) {
  element();
  char digits[24];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, n);
  put(std::string_view(digits, static_cast<size_t>(end - digits)));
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

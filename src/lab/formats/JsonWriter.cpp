#include "lab/formats/JsonWriter.h"

#include <algorithm>
#include <charconv>

#include <nlohmann/json.hpp>

namespace {

// Indents of up to this many levels are cut from one string of blanks.
constexpr std::string_view BLANKS = "                                                                ";

}  // namespace

void JsonWriter::indentedElement() {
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

void JsonWriter::putEscaped(std::string_view s) {
  // A JSON string on its own holds no tree, so nothing allocates to free it.
  put(nlohmann::json(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void JsonWriter::putInteger(int64_t n) {
  char digits[24];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, n);
  put(std::string_view(digits, static_cast<size_t>(end - digits)));
}

void JsonWriter::value(uint64_t n) {
  element();
  char digits[24];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, n);
  put(std::string_view(digits, static_cast<size_t>(end - digits)));
}

void JsonWriter::value(double d) {
  element();
  // The library's shortest form that reads back the same; a number holds no tree.
  put(nlohmann::json(d).dump());
}

void JsonWriter::stringOrNull(std::string_view s) {
  if (s.empty())
    null();
  else
    value(s);
}

#pragma once

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// A JSON document written as it goes, laid out as nlohmann::json's dump(2)
// lays it out, to a stream or onto a string. No tree of values is built: the
// library's tree allocates to destroy itself, so when memory runs out one
// bad_alloc while a tree is alive ends the process, and the command could not
// say "Premalo pomnilnika." as the text forms do. Strings are escaped by the
// library, with bytes that are not UTF-8 replaced by U+FFFD.
//
// Inside an object, key() comes before each value; begin and end pair up.
// OneLine lays a document out as dump() with no indent does: no spaces at all.
struct JsonWriter {
  enum class Layout : uint8_t { Indented, OneLine };
  explicit JsonWriter(std::FILE* out, Layout how = Layout::Indented) : file(out), layout(how) {}
  explicit JsonWriter(std::string& out, Layout how = Layout::Indented) : text(&out), layout(how) {}

  void beginObject() { open('{'); }
  void endObject() { close('}'); }
  void beginArray() { open('['); }
  void endArray() { close(']'); }
  void key(std::string_view name) {
    element();
    putString(name);
    if (layout == Layout::OneLine)
      putChar(':');
    else
      put(": ");
    afterKey = true;
  }
  // A key written in the source: on one line its comma, quotes and colon go
  // out with it in one piece where it needs no escaping. Its length is the
  // literal's, known where it is written: no array with a shorter string.
  template <size_t N>
  void key(const char (&name)[N]) {
    std::string_view s(name, N - 1);
    assert(s.find('\0') == std::string_view::npos);
    if (layout != Layout::OneLine || afterKey || !plainAscii(s)) {
      key(s);
      return;
    }
    char piece[N + 3];
    size_t n = 0;
    if (!counts.empty() && counts.back()++ > 0) piece[n++] = ',';
    piece[n++] = '"';
    std::memcpy(piece + n, s.data(), s.size());
    n += s.size();
    piece[n++] = '"';
    piece[n++] = ':';
    put(std::string_view(piece, n));
    afterKey = true;
  }

  void value(std::string_view s) {
    element();
    putString(s);
  }
  void value(const char* s) { value(std::string_view(s)); }
  void value(int64_t n) {
    element();
    putInteger(n);
  }
  void value(uint64_t n);
  void value(int32_t n) { value(int64_t{n}); }
  void value(bool b) {
    element();
    if (b)
      put("true");
    else
      put("false");
  }
  void value(double d);
  void null() {
    element();
    put("null");
  }
  // A string, or null when it is empty.
  void stringOrNull(std::string_view s);
  // key(name), then value(v).
  template <typename T>
  void field(std::string_view name, const T& v) {
    key(name);
    value(v);
  }
  template <size_t N, typename T>
  void field(const char (&name)[N], const T& v) {
    key(name);
    value(v);
  }

  // The line end after the document.
  void end() { put("\n"); }

 private:
  std::FILE* file = nullptr;
  std::string* text = nullptr;
  Layout layout = Layout::Indented;
  std::vector<size_t> counts;  // elements so far in each open object or array
  bool afterKey = false;

  // Most of a report is short pieces: these are inline, so that a piece of
  // a known length is copied as such onto a string.
  void put(std::string_view s) {
    if (file != nullptr)
      std::fwrite(s.data(), 1, s.size(), file);
    else
      text->append(s);
  }
  void putChar(char c) {
    if (file != nullptr)
      std::fputc(c, file);
    else
      text->push_back(c);
  }
  // Whether the library would write s between its quotes unchanged: printable
  // ASCII with no quote or backslash. Most strings of a report are, and they
  // are put out as they are instead of through a string the library builds.
  static bool plainAscii(std::string_view s) {
    for (char ch : s) {
      unsigned char c = static_cast<unsigned char>(ch);
      if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') return false;
    }
    return true;
  }
  void putString(std::string_view s) {
    if (!plainAscii(s)) {
      putEscaped(s);
      return;
    }
    putChar('"');
    put(s);
    putChar('"');
  }
  void putEscaped(std::string_view s);  // through the library
  void putInteger(int64_t n);
  void indent();
  // The separator and the indent before an element.
  void element() {
    if (afterKey) {
      afterKey = false;
      return;
    }
    if (counts.empty()) return;
    if (layout == Layout::OneLine) {
      if (counts.back()++ > 0) putChar(',');
      return;
    }
    indentedElement();
  }
  void indentedElement();
  void open(char bracket);
  void close(char bracket);
};

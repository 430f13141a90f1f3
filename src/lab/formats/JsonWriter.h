#pragma once

#include <cstdint>
#include <cstdio>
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
  void key(std::string_view name);

  void value(std::string_view s);
  void value(const char* s) { value(std::string_view(s)); }
  void value(int64_t n);
  void value(uint64_t n);
  void value(int32_t n) { value(int64_t{n}); }
  void value(bool b);
  void value(double d);
  void null();
  // A string, or null when it is empty.
  void stringOrNull(std::string_view s);
  // key(name), then value(v).
  template <typename T>
  void field(std::string_view name, const T& v) {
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

  void put(std::string_view s);
  void putString(std::string_view s);
  void putInteger(int64_t n);
  void indent();
  void element();  // the separator and the indent before an element
  void open(char bracket);
  void close(char bracket);
};

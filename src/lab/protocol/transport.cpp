#include "lab/protocol/transport.h"

#include <cstdint>

namespace {

// Reads one header line without its line end into line; at most 1,000 bytes of
// it are kept (no header of ours is longer). False at the end of the stream
// before any byte.
bool readHeaderLine(std::FILE* in, std::string& line, bool& cut) {
  line.clear();
  cut = false;
  int c = std::getc(in);
  if (c == EOF) return false;
  for (; c != EOF && c != '\n'; c = std::getc(in)) {
    if (line.size() < 1000)
      line += static_cast<char>(c);
    else
      cut = true;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

bool equalsIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return i == a.size() && b[i] == '\0';
}

// The value of "Content-Length: 123": decimal digits only, blanks around them
// allowed; false for anything else or a value past 2^53.
bool readLength(const std::string& value, uint64_t& length) {
  size_t i = 0;
  while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
  if (i == value.size()) return false;
  length = 0;
  size_t digits = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i, ++digits) {
    if (length > (uint64_t{1} << 53) / 10) return false;
    length = length * 10 + static_cast<uint64_t>(value[i] - '0');
  }
  while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
  return digits > 0 && i == value.size();
}

}  // namespace

ReadStatus readMessage(MessageReader& reader, std::string& body, std::string& error) {
  body.clear();
  std::string line;
  bool cut = false, any = false, haveLength = false, badLength = false;
  uint64_t length = 0;
  while (true) {
    if (!readHeaderLine(reader.in, line, cut)) {
      if (!any) return ReadStatus::End;
      error = "the stream ended inside a message's headers";
      return ReadStatus::Malformed;
    }
    if (line.empty()) {
      if (!any) continue;  // stray blank lines between messages
      break;
    }
    any = true;
    size_t colon = line.find(':');
    if (colon == std::string::npos || cut) continue;  // not a header we know: ignored
    std::string name = line.substr(0, colon);
    if (!equalsIgnoringCase(name, "content-length")) continue;
    uint64_t value = 0;
    if (!readLength(line.substr(colon + 1), value)) {
      badLength = true;
    } else {
      haveLength = true;
      length = value;
    }
  }
  if (badLength || !haveLength) {
    error = badLength ? "a Content-Length header that is not a number"
                      : "a message without a Content-Length header";
    return ReadStatus::Malformed;
  }
  if (length > reader.maxBody) {
    // Skipped unread, so the next frame is found where this one ends.
    for (uint64_t i = 0; i < length; ++i)
      if (std::getc(reader.in) == EOF) break;
    error = "a message longer than " + std::to_string(reader.maxBody) + " bytes";
    return ReadStatus::Malformed;
  }
  body.resize(static_cast<size_t>(length));
  size_t got = length == 0 ? 0 : std::fread(body.data(), 1, body.size(), reader.in);
  if (got != body.size()) {
    body.clear();
    error = "the stream ended inside a message's body";
    return ReadStatus::Malformed;
  }
  return ReadStatus::Message;
}

bool writeMessage(std::FILE* out, const std::string& body) {
  if (std::fprintf(out, "Content-Length: %zu\r\n\r\n", body.size()) < 0) return false;
  if (!body.empty() && std::fwrite(body.data(), 1, body.size(), out) != body.size()) return false;
  return std::fflush(out) == 0;
}

#include "lab/protocol/transport.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

constexpr size_t READ_SIZE = size_t{64} << 10;

// Fills the reader's buffer anew from its descriptor; false at the end of
// the stream (or when it cannot be read).
bool refill(MessageReader& reader, int fd) {
  reader.buffer.resize(READ_SIZE);
  reader.at = 0;
  ssize_t got;
  do {
    got = ::read(fd, reader.buffer.data(), READ_SIZE);
  } while (got < 0 && errno == EINTR);
  reader.buffer.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return got > 0;
}

int nextByte(MessageReader& reader) {
  if (reader.at < reader.buffer.size())
    return static_cast<unsigned char>(reader.buffer[reader.at++]);
  int fd = ::fileno(reader.in);
  if (fd < 0) return std::getc(reader.in);
  if (!refill(reader, fd)) return EOF;
  return static_cast<unsigned char>(reader.buffer[reader.at++]);
}

// Reads up to size bytes into out: what is buffered first, then the rest
// straight from the stream. The count read; short only at the end.
size_t readBytes(MessageReader& reader, char* out, size_t size) {
  size_t have = std::min(size, reader.buffer.size() - reader.at);
  if (have > 0) std::memcpy(out, reader.buffer.data() + reader.at, have);
  reader.at += have;
  int fd = ::fileno(reader.in);
  if (fd < 0) return have + std::fread(out + have, 1, size - have, reader.in);
  while (have < size) {
    ssize_t got = ::read(fd, out + have, size - have);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    have += static_cast<size_t>(got);
  }
  return have;
}

// Reads one header line without its line end into line; at most 1,000 bytes of
// it are kept (no header of ours is longer). False at the end of the stream
// before any byte.
bool readHeaderLine(MessageReader& reader, std::string& line, bool& cut) {
  line.clear();
  cut = false;
  int c = nextByte(reader);
  if (c == EOF) return false;
  for (; c != EOF && c != '\n'; c = nextByte(reader)) {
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
    if (!readHeaderLine(reader, line, cut)) {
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
      if (nextByte(reader) == EOF) break;
    error = "a message longer than " + std::to_string(reader.maxBody) + " bytes";
    return ReadStatus::Malformed;
  }
  body.resize(static_cast<size_t>(length));
  size_t got = length == 0 ? 0 : readBytes(reader, body.data(), body.size());
  if (got != body.size()) {
    body.clear();
    error = "the stream ended inside a message's body";
    return ReadStatus::Malformed;
  }
  return ReadStatus::Message;
}

bool inputWaiting(MessageReader& reader) {
  if (reader.at < reader.buffer.size()) return true;
  int fd = ::fileno(reader.in);
  if (fd < 0) return true;
  pollfd p{fd, POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&p, 1, 0);
  } while (ready < 0 && errno == EINTR);
  return ready != 0;
}

bool writeMessage(std::FILE* out, const std::string& body) {
  if (std::fprintf(out, "Content-Length: %zu\r\n\r\n", body.size()) < 0) return false;
  if (!body.empty() && std::fwrite(body.data(), 1, body.size(), out) != body.size()) return false;
  return std::fflush(out) == 0;
}
